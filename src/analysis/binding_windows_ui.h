#pragma once

class TAssotiation;
class TForm1;
class TResultF;

// The association and dissociation wizard and its results window, opened by the main window's
// action.
void connectBindingWindows(TForm1& form);

// The main window's wizard, nullptr when there is none; the results window, nullptr before the
// wizard was first opened.
TAssotiation* associationWizard(TForm1& form);
TResultF* resultsWindow(TForm1& form);
