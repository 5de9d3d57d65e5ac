#include "config/options_windows_ui.h"

#include "config/options_dialog.h"
#include "shell/main_window.h"

TPagesDlgShort& connectOptionsDialog(TForm1& form) {
    // A child of the main window: it lives as long as the window, and so does its auto-save
    // timer.
    auto* dialog = new TPagesDlgShort(form);
    setOptionsDialog(dialog);
    auto& h = form.hooks;
    h.optionsDialog = [dialog] { dialog->Start(); };
    h.startAutoSave = [dialog] { dialog->startAutoSave(); };
    h.stopAutoSave = [dialog] { dialog->stopAutoSave(); };
    return *dialog;
}
