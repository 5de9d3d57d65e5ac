#include "config/calibration_windows_ui.h"

#include "app/main_window.h"

void connectCalibrationTools(TForm1& form) {
    (void)form;
}
