/*
 * Creates and reaches the syringe, peristaltic and purge windows for the main window through its
 * hooks. The windows are held in QPointers, so a window deleted elsewhere reads as null and is
 * created again on next use. Each window's closed signal unchecks the matching main-window action.
 */
#include "fluidics/fluidics_windows_ui.h"

#include "fluidics/perist_window.h"
#include "fluidics/pump_window.h"
#include "fluidics/purge_window.h"
#include "shell/main_window.h"
#include "state/pump_settings.h"

#include <QAction>

FluidicsWindows::FluidicsWindows(TForm1& form) : QObject(&form), form_(form) {}

TPumpMainForm* FluidicsWindows::syringeWindow() const {
    return syringe_;
}

TPumpPeristForm* FluidicsWindows::peristalticWindow() const {
    return peristaltic_;
}

TPurge* FluidicsWindows::purge() const {
    return purge_;
}

void FluidicsWindows::connect() {
    form_.hooks.pumpWindow = [this](bool open) { pumpWindow(open); };
    form_.hooks.purgeWindow = [this](bool show) { purgeWindow(show); };
    // The earlier hook is copied into the new one so both run, the earlier one first.
    auto before = form_.hooks.closeToolWindows;
    form_.hooks.closeToolWindows = [this, before] {
        if (before)
            before();
        closeToolWindows();
    };
}

namespace {

template <typename Window> void raise(Window* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

template <typename Window> void closeIfShown(const QPointer<Window>& w) {
    // Only a shown window is closed, so hidden windows get no close event.
    if (w && w->isVisible())
        w->close();
}

} // namespace

void FluidicsWindows::pumpWindow(bool open) {
    if (!open) {
        closeIfShown(syringe_);
        closeIfShown(peristaltic_);
        return;
    }
    const quint8 type = pumpSettings().PumpType;
    // Type 1 is served by the syringe window, and types 3 and 4 by the peristaltic one. The other
    // window is closed first, so at most one pump window is open.
    if (type == 1) {
        closeIfShown(peristaltic_);
        if (!syringe_) {
            syringe_ = new TPumpMainForm(&form_);
            QObject::connect(syringe_, &TPumpMainForm::closed, this,
                             [this] { form_.aPump->setChecked(false); });
        }
        raise(syringe_.data());
    } else if (type == 3 || type == 4) {
        closeIfShown(syringe_);
        if (!peristaltic_) {
            peristaltic_ = new TPumpPeristForm(&form_);
            QObject::connect(peristaltic_, &TPumpPeristForm::closed, this,
                             [this] { form_.aPump->setChecked(false); });
        }
        raise(peristaltic_.data());
    } else {
        // No window serves this pump type.
        form_.aPump->setChecked(false);
    }
}

void FluidicsWindows::purgeWindow(bool show) {
    if (show) {
        if (!purge_) {
            purge_ = new TPurge(&form_);
            QObject::connect(purge_, &TPurge::closed, this,
                             [this] { form_.aPurge->setChecked(false); });
        }
        raise(purge_.data());
        return;
    }
    if (!purge_)
        return;
    // The purge is stopped before it is hidden, because hiding alone does not close the window.
    purge_->SButtonStopClick();
    purge_->hide();
}

void FluidicsWindows::closeToolWindows() {
    closeIfShown(syringe_);
    closeIfShown(peristaltic_);
    if (purge_) {
        closeIfShown(purge_);
        // The rotary controller is closed even when the purge window was hidden, as long as it was
        // ever created.
        purge_->rotaryForm()->FormClose();
    }
}
