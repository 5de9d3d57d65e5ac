// Save and Exit and the main window's close handler.
#include "app/main_window.h"

#include "app/app_state.h"
#include "app/main_window_texts.h"
#include "app/settings.h"
#include "app/status_bar_widget.h"
#include "app/status_panels.h"
#include "auxiliary/splash_window.h"
#include "link/commands.h"
#include "link/transport.h"
#include "measure/state.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "temperature/monitor_state.h"

#include <QAction>
#include <QCloseEvent>
#include <QTimer>

#include <exception>

// Save and Exit runs in this order: end the cycle, switch the monitor off, stop the measurement,
// ask about kinetics, save results, then close. Any early return leaves the program running.
void TForm1::CloseClick() {
    appState().CycleDone = true;
    if (aMonitor->isChecked() || monitorState().MonitorOn) {
        aMonitor->setChecked(false);
        try {
            // A throw from the monitor's own stop is swallowed, so it cannot block the exit.
            aMonitorExecute(false);
        } catch (...) {
        }
    }
    if (!SBStopClick())
        return;
    // Only reached after a successful stop. Events are pumped until the measurement reports
    // Stopped, so the saves below never run during a scan.
    platform::pumpUntil([] { return measureState().Stopped; });
    setStatus(aClose->statusTip());
    saveFilterIndex = 1;

    AppState& app = appState();
    if (app.kineticsUnsaved) {
        const auto answer = platform::messageBox(mainwindowtext::SaveKinetics,
                                                 platform::YesNoCancel, platform::Icon::Question);
        // Cancel or a dismissed box (None) abandons the exit. No discards the unsaved kinetics,
        // and a throwing save hook is ignored; in both cases the flag is cleared.
        if (answer == platform::Button::Cancel || answer == platform::Button::None)
            return;
        if (answer == platform::Button::Yes && hooks.saveKinetics) {
            try {
                hooks.saveKinetics();
            } catch (...) {
            }
        }
        app.kineticsUnsaved = false;
    }
    // A results save that returns false keeps the program open.
    if (hooks.saveResults && !hooks.saveResults())
        return;
    if (app.DebugMode)
        Transport::instance().closeCommandLog();

    try {
        finalForm_ = std::make_unique<TFinalForm>();
        finalForm_->show();
        // lbChange tells closeEvent that results were already asked about, so it does not ask
        // again. The final form is held in finalForm_, so it is not destroyed when this method
        // returns.
        lbChange = true;
        close();
    } catch (const std::exception& e) {
        platform::messageBox(mainwindowtext::CloseError + QString::fromLocal8Bit(e.what()),
                             platform::OkButton, platform::Icon::Error);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closed other than by Save and Exit: results not yet saved are asked about all the same.
    if (!closed_ && !lbChange && hooks.saveResults && !hooks.saveResults()) {
        event->ignore();
        return;
    }
    if (!closed_) {
        closed_ = true;
        FormCloseQuery();
        emit closed();
    }
    event->accept();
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

    // Both temperature channels are set to 0, and the laser is switched off only when a device is
    // set up. All of this happens before the port is closed last.
    SetTemperature(0, 0);
    SetTemperature(1, 0);
    if (s.DeviceSet)
        LaserOff();
    closing_ = true;

    // A maximized window stores only the flag and keeps the normal bounds stored earlier.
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
