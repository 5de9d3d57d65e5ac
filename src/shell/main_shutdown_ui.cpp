// Save and Exit and the main window's close handler.
#include "shell/main_window.h"

#include "auxiliary/notes_window.h"
#include "auxiliary/splash_window.h"
#include "link/commands.h"
#include "link/transport.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "shell/main_window_texts.h"
#include "shell/status_bar_widget.h"
#include "shell/status_panels.h"
#include "state/app_state.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QTimer>

#include <exception>

void TForm1::CloseClick() {
    if (closePending_ || closed_ || finalClose_)
        return;
    appState().CycleDone = true;
    if (aMonitor->isChecked() || monitorState().MonitorOn) {
        aMonitor->setChecked(false);
        try {
            aMonitorExecute(false);
        } catch (...) {
        }
    }
    if (!SBStopClick())
        return;
    if (runDepth_ > 0) {
        // The stopped loop is still below this handler; it returns at its next check, and the
        // close goes on from there (runMeasurement).
        closePending_ = true;
        return;
    }
    continueClose();
}

void TForm1::continueClose() {
    closePending_ = false;
    platform::pumpUntil([] { return measureState().Stopped; });
    setStatus(aClose->statusTip());
    saveFilterIndex = 1;

    // Called off: the program goes on, and the status no longer says it is closing.
    const auto stay = [this] { setStatus(statusbar::IdleReady); };
    if (!askToSaveKinetics())
        return stay();
    if (hooks.saveResults && !hooks.saveResults())
        return stay();
    if (!askToSaveNotes())
        return stay();
    if (appState().DebugMode)
        Transport::instance().closeCommandLog();

    try {
        finalForm_ = std::make_unique<TFinalForm>();
        finalForm_->show();
        lbChange = true;
        finalClose_ = true;
        // Inside the close event the event itself is accepted.
        if (!inCloseEvent_)
            close();
    } catch (const std::exception& e) {
        platform::messageBox(mainwindowtext::CloseError + QString::fromLocal8Bit(e.what()),
                             platform::OkButton, platform::Icon::Error);
    }
}

// The notes window keeps what the operator typed only until the program ends: text that is in
// no file is not dropped without a question. False: the operator stays in the program.
bool TForm1::askToSaveNotes() {
    TFormNotes* notes = auxiliaryState().FormNotes;
    if (!notes || !notes->hasUnsavedText())
        return true;
    const auto answer = platform::messageBox(mainwindowtext::SaveNotes, platform::YesNoCancel,
                                             platform::Icon::Question);
    if (answer == platform::Button::No)
        return true;
    if (answer != platform::Button::Yes)
        return false;
    try {
        return hooks.saveNotes && hooks.saveNotes();
    } catch (...) {
        return false;
    }
}

bool TForm1::askBeforeReplacingKinetics() {
    return askToSaveKinetics();
}

bool TForm1::askBeforeReplacingNotes() {
    return askToSaveNotes();
}

bool TForm1::askToSaveKinetics() {
    AppState& app = appState();
    if (!app.kineticsUnsaved)
        return true;
    const auto answer = platform::messageBox(mainwindowtext::SaveKinetics, platform::YesNoCancel,
                                             platform::Icon::Question);
    if (answer == platform::Button::Cancel || answer == platform::Button::None)
        return false;
    if (answer == platform::Button::Yes) {
        if (hooks.saveKinetics) {
            try {
                hooks.saveKinetics();
            } catch (...) {
            }
        }
        // The save clears the mark; a cancelled file dialog or a failed save leaves it, and the
        // run is not thrown away by the close.
        if (app.kineticsUnsaved)
            return false;
    }
    app.kineticsUnsaved = false;
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close button, and the end of the session, close as Save and Exit does: the run is
    // stopped and has returned, and unsaved kinetics are asked about, before anything is freed.
    if (!closed_ && !finalClose_ && !inCloseEvent_) {
        inCloseEvent_ = true;
        CloseClick();
        inCloseEvent_ = false;
    }
    if (!closed_ && finalClose_) {
        closed_ = true;
        FormCloseQuery();
        emit closed();
    }
    if (closed_)
        event->accept();
    else
        event->ignore();
}

// The close handler always lets the window close.
void TForm1::FormCloseQuery() {
    Settings& s = settings();
    MeasureState& m = measureState();
    Exchange& x = exchange();
    x.ErrorCode = 45;

    // Loops still running below this handler end at their next check instead of working on
    // the buffers freed here.
    m.Stopped = true;
    m.ScanActive = false;
    m.Paused = false;

    Transport::instance().releaseWaitingSender();

    try {
        m.freeBuffers();
    } catch (const std::exception& e) {
        platform::messageBox(mainwindowtext::DisposeError + QString::fromLocal8Bit(e.what()),
                             platform::OkButton, platform::Icon::Error);
    }

    SetTemperature(0, 0);
    SetTemperature(1, 0);
    if (s.DeviceSet)
        LaserOff();
    closing_ = true;

    if (isMaximized()) {
        s.mainMaximized = true;
    } else {
        s.mainMaximized = false;
        s.mainLeft = pos().x();
        s.mainTop = pos().y();
        s.mainWidth = width();
        s.mainHeight = height();
    }

    if (hooks.closeToolWindows)
        hooks.closeToolWindows();
    Timer1.stop();
    TimerMonitor.stop();
    saveToolBarLayout();
    Transport::instance().stopWatchdog();
    Transport::instance().closePort();
}
