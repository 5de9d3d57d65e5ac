#pragma once

class TForm1;
class TMonitor;

// Connects the monitor to the main window: the monitor action shows and hides it (the main
// window starts and stops its refresh timer); the monitorRefresh hook, run by that timer and by
// the kinetic loop after each point, refreshes it once it exists; and the monitor reaches the
// notice panel, the stabilisation command, the refresh period and the temperature window
// through the main window.
void connectMonitor(TForm1& form);

// The monitor window once the monitor action has made it; null before.
TMonitor* monitorWindow(TForm1& form);
