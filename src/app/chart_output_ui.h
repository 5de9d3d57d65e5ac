#pragma once

class TForm1;

// "Copy clipboard" and "Print" of the main window (also in the chart windows' and the notes'
// context menus): the chart of the current chart window, copied to the clipboard as a picture or
// printed on the printer chosen in "Print Setup", scaled to the page in its own proportions.
void connectChartOutput(TForm1& form);
