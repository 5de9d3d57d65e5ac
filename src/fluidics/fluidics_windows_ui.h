#pragma once

#include <QObject>
#include <QPointer>

class TForm1;
class TPumpMainForm;
class TPumpPeristForm;
class TPurge;

// The fluidics windows as the main window reaches them: "Pump control" opens the syringe or the
// peristaltic pump window by the pump type, "Purge" shows the purge, and the main window's close
// handler closes them. Each window is created on first use and then only shown and hidden.
class FluidicsWindows : public QObject {
    Q_OBJECT
public:
    explicit FluidicsWindows(TForm1& form);

    // Sets the main window's pumpWindow, purgeWindow and closeToolWindows hooks (a
    // closeToolWindows hook already set still runs first).
    void connect();

    // aPump: open (true) or close the pump window of the pump type. Unchecking closes the
    // window of every pump type, 4 included.
    void pumpWindow(bool open);
    // aPurge: show the purge window, or stop the purge and hide it.
    void purgeWindow(bool show);
    // At program exit: pump windows close (stopping their pumps and storing the settings), the
    // purge stops and the rotary pump controller switches its motors off.
    void closeToolWindows();

    // The windows, or nullptr before their first use.
    TPumpMainForm* syringeWindow() const;
    TPumpPeristForm* peristalticWindow() const;
    TPurge* purge() const;

private:
    TForm1& form_;
    QPointer<TPumpMainForm> syringe_;
    QPointer<TPumpPeristForm> peristaltic_;
    QPointer<TPurge> purge_;
};
