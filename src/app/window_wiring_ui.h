#pragma once

class TForm1;

// Connects every window of the program to the main window's hooks, once the main window exists.
// Each subsystem adds its own connection here.
void connectProgramWindows(TForm1& form);
