#include "analysis/binding_windows_ui.h"

#include "app/main_window.h"

void connectBindingWindows(TForm1& form) {
    (void)form;
}
