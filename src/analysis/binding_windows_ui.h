#pragma once

class TForm1;

// The association and dissociation wizard and its results window, opened by the main window's
// action.
void connectBindingWindows(TForm1& form);
