#pragma once

#include <QString>

#include <functional>

class TFormNotes;
class TTim;
class TAboutBox;

// The auxiliary windows as the rest of the program reaches them. Each reference is empty until
// its window exists; a window clears its own reference when it goes.
struct AuxiliaryState {
    // The operating-time clock writes into the timer window instead of the kinetics window's
    // timer label. Set by a double click on that label, cleared by one on the timer window.
    bool TimerWindowOn = false;

    TFormNotes* FormNotes = nullptr; // created by the notes action on first use
    TTim* Tim = nullptr;             // created hidden at start-up
    TAboutBox* AboutBox = nullptr;   // the newest about box
};

AuxiliaryState& auxiliaryState();

// Appends a line at the end of the notes, for windows and procedures that drop values there.
// Nothing happens (and false is returned) while there is no notes window.
bool appendNoteLine(const QString& line);

// The notes window installs where appended lines go, and removes it (empty function) when it
// goes.
using NoteSink = std::function<void(const QString& line)>;
void setNoteSink(NoteSink sink);
