#pragma once

class TForm1;

// The options dialog and its auto-save timer, reached through the main window's hooks.
void connectOptionsDialog(TForm1& form);
