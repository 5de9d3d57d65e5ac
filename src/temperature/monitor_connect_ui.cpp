/*
 * Wires the monitor window to the main window through hooks and link callbacks. The monitorWindow
 * hook creates the monitor once, as a child of the form, then shows or hides it; monitorRefresh
 * does nothing until that window exists.
 */
#include "temperature/monitor_connect_ui.h"

#include "shell/main_window.h"
#include "state/monitor_state.h"
#include "temperature/monitor_window.h"

#include <QAction>

namespace {

// Each callback captures the form by reference; the monitor holding them is a child of that form,
// so Qt deletes it with the form.
MonitorLinks linksTo(TForm1& form) {
    MonitorLinks links;
    links.switchCellStabilisation = [&form] { form.mmStab1Click(); };
    links.showNotice = [&form](const QString& text) { form.showNotice(text); };
    links.hideNotice = [&form] { form.hideNotice(); };
    links.setRefreshPeriod = [&form](int ms) {
        // Setting the interval restarts a running timer; only a new period should.
        if (form.TimerMonitor.interval() != ms)
            form.TimerMonitor.setInterval(ms);
    };
    // The monitor's Graph box calls this, so the menu check and the temperature window follow the
    // box.
    links.showTemperatureWindow = [&form](bool show) {
        // The Window menu's check follows the window.
        form.aTemper->setChecked(show);
        if (form.hooks.temperatureWindow)
            form.hooks.temperatureWindow(show);
    };
    return links;
}

} // namespace

TMonitor* monitorWindow(TForm1& form) {
    // Finds the monitor among the form's direct children; this is how the hooks reach it without a
    // stored pointer.
    return form.findChild<TMonitor*>(QString(), Qt::FindDirectChildrenOnly);
}

void connectMonitor(TForm1& form) {
    // MonitorOn is stored before the window is touched; hiding keeps the window and its script
    // runner alive for the next show.
    form.hooks.monitorWindow = [&form](bool show) {
        monitorState().MonitorOn = show;
        TMonitor* monitor = monitorWindow(form);
        if (show) {
            if (!monitor)
                monitor = new TMonitor(linksTo(form), &form);
            monitor->show();
        } else if (monitor) {
            monitor->hide();
        }
    };
    form.hooks.monitorRefresh = [&form] {
        if (TMonitor* monitor = monitorWindow(form))
            monitor->Monitoring();
    };
}
