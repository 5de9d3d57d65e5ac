#include "app/window_wiring_ui.h"

#include "analysis/binding_windows_ui.h"
#include "analysis/series_windows_ui.h"
#include "app/chart_output_ui.h"
#include "app/main_window.h"
#include "config/calibration_windows_ui.h"
#include "config/options_windows_ui.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "fluidics/fluidics_windows_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "temperature/monitor_connect_ui.h"

#include <memory>

void connectProgramWindows(TForm1& form) {
    // The windows' managers live as long as the program; a new main window (tests make several)
    // gets new ones.
    static std::unique_ptr<CurveWindows> curves;
    curves = std::make_unique<CurveWindows>(form);
    setCurveWindows(curves.get());
    curves->connect();

    // Kinetics, subsidiary and temperature windows, and the kinetic measurement.
    static std::unique_ptr<KineticsWindows> kinetics;
    kinetics = std::make_unique<KineticsWindows>(form);
    setKineticsWindows(kinetics.get());
    kinetics->connect();

    // Saving, auto-saving and reading data files, and the View window.
    static std::unique_ptr<FileWindows> files;
    files = std::make_unique<FileWindows>(form);
    setFileWindows(files.get());
    files->connect();
    // The kinetics window's value axis follows the curve window's zoom and scroll.
    curves->viewChanged = [k = kinetics.get()] {
        if (TSPR2* w = k->window())
            w->FormRes();
    };
    // A kinetics file that was read is drawn by the kinetics window.
    files->plotReadKinetics = [k = kinetics.get()](const QString& caption, bool temperature,
                                                   bool showTemperatureWindow) {
        k->showStoredKinetics(temperature, showTemperatureWindow);
        if (TSPR2* w = k->window())
            w->setWindowTitle(caption);
    };

    // Pump, purge and rotary pump windows; owned by the main window.
    (new FluidicsWindows(form))->connect();

    // The monitor, made on first show; it refreshes through the main window's hooks.
    connectMonitor(form);

    // Options dialog and its auto-save timer.
    connectOptionsDialog(form);

    // Adjustment mode, position calibration and amplification tools.
    connectCalibrationTools(form);

    // The association and dissociation wizard.
    connectBindingWindows(form);

    // Copy clipboard and Print of the chart windows.
    connectChartOutput(form);

    // Measurement, "Concentration series".
    static std::unique_ptr<SeriesWindows> series;
    series = std::make_unique<SeriesWindows>(form);
    setSeriesWindows(series.get());
    series->connect();
}
