#include "config/options_windows_ui.h"

#include "app/main_window.h"

void connectOptionsDialog(TForm1& form) {
    (void)form;
}
