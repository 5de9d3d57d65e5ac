#pragma once

#include <QList>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

// Events of a kinetic run: pauses, pump script lines that inject or wait, temperature set
// points and the operator's notes, each at its time on the run's time axis. The kinetics window
// marks them on its chart; they travel with a saved kinetics file as lines of its notes side
// file, from which they come back when the file is opened.

// Each kind is written to the side file by its word (runEventName) and read back by it: a new
// kind gets a new word (letters and spaces) in the table of run_events.cpp and a colour in the
// kinetics window; the words already stored stay as they are. Kinds are added at the end.
enum class RunEventKind {
    Pause,
    Continue,
    Inject,
    PumpPause,
    SetPoint,
    Note,
    // Where an injection reached the sensor and where it ended there (a concentration series
    // records them for each cycle, so that its analysis needs no times of its own).
    InjectionStart,
    InjectionEnd,
};

struct RunEvent {
    double minutes = 0.0; // on the run's time axis (the kinetics chart's x)
    QTime clock;          // wall-clock time of day, as the notes' time stamps
    RunEventKind kind = RunEventKind::Note;
    QString text; // what happened: the script line, the set point, the note

    bool operator==(const RunEvent&) const = default;
};

// The events of the kinetics in the buffer now, in the order they happened.
QList<RunEvent>& runEvents();

// Records an event at `minutes` now, when a kinetic run is recording (nothing otherwise), and
// tells the display. The time is taken from the run's clock when `minutes` is not given.
void recordRunEvent(RunEventKind kind, const QString& text = {},
                    std::optional<double> minutes = std::nullopt);
// The text of a set point event: the heater ("cell" for sensor 1) and the value, or "off".
QString setPointEventText(int sensor, double celsius);
// True while a slope kinetics records (also while it is paused).
bool runRecording();
// A run starts or restarts its time base, or a file without events is read.
void clearRunEvents();
// Replaces the events (a file's), and tells the display to draw them all again.
void setRunEvents(const QList<RunEvent>& events);

// The word an event is called by on the chart and in its line.
QString runEventName(RunEventKind kind);
// The short label of its mark on the chart: the name, and the first words of the text.
QString runEventLabel(const RunEvent& event);
// The points, among first .. last, before which a kinetics has a gap: for each pause (from its
// Pause to its Continue) the later point of the neighbouring pair whose interval covers most of
// it, or holds it when it has no length (a run that ended in its pause). Times of the points
// come from `minutes` and must not decrease; times read back from a file are rounded, so the
// pair is chosen by how much of the pause it covers rather than by where one end falls.
QList<int> pauseGapPoints(const QList<RunEvent>& events, int first, int last,
                          const std::function<double(int)>& minutes);

// One line of the notes side file:
//   "***  Event  10:12:03  t= 5.2500 min  Pause"
//   "***  Event  10:14:00  t= 7.2000 min  Inject: 1   Run   100   50   0"
QString runEventLine(const RunEvent& event);
// An event read back from such a line; nothing for any other line.
std::optional<RunEvent> parseRunEventLine(const QString& line);

// The lines of a side file: the notes without any event lines they hold (those come again from
// the events, in order), then one line per event.
QStringList sideFileLines(const QStringList& notes, const QList<RunEvent>& events);

// The injection the events record at the sensor: the first InjectionStart and the first
// InjectionEnd after it, in minutes of the run's time axis. Nothing when either is missing.
struct RecordedInjection {
    double startMinutes = 0;
    double endMinutes = 0;
};
std::optional<RecordedInjection> recordedInjection(const QList<RunEvent>& events);

// The display of the events: the kinetics windows install it. `added` is told of each new event,
// `reset` when the whole list changed.
struct RunEventDisplay {
    std::function<void(const RunEvent&)> added;
    std::function<void()> reset;
};
void setRunEventDisplay(RunEventDisplay display);
