#pragma once

class TForm1;
class TPagesDlgShort;

// The options dialog and its auto-save timer, reached through the main window's hooks. The
// dialog lives as long as the main window; the chart windows connect to its signals.
TPagesDlgShort& connectOptionsDialog(TForm1& form);
