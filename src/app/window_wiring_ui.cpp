#include "app/window_wiring_ui.h"

#include "analysis/binding_windows_ui.h"
#include "app/chart_output_ui.h"
#include "config/calibration_windows_ui.h"
#include "config/options_dialog.h"
#include "config/options_windows_ui.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "files/view_window.h"
#include "fluidics/fluidics_windows_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "kinetics/subsidiary_window.h"
#include "platform/chart_widget.h"
#include "series/series_windows_ui.h"
#include "shell/main_window.h"
#include "state/kinetics_state.h"
#include "state/settings.h"
#include "temperature/monitor_connect_ui.h"

#include <memory>

namespace {

void connectOptionsToWindows(TPagesDlgShort& dialog, CurveWindows* curves,
                             KineticsWindows* kinetics, FileWindows* files) {
    // Open windows take their colours the way each applies them when it is made.
    QObject::connect(&dialog, &TPagesDlgShort::colorsChanged, &dialog, [=] {
        const Settings& s = settings();
        if (TSPR1* w = curves->window()) {
            w->chart()->setBackgroundColor(platform::colorFromStored(s.curveColors[0]));
            w->chart()->setBackgroundGradient(platform::colorFromStored(s.curveColors[1]),
                                              platform::colorFromStored(s.curveColors[2]));
        }
        if (TSPR2* w = kinetics->window()) {
            w->chart()->setBackgroundGradient(platform::colorFromStored(s.kineticsColors[0]),
                                              platform::colorFromStored(s.kineticsColors[1]));
            w->chart()->setPlotAreaColor(platform::colorFromStored(s.kineticsColors[2]));
        }
        if (TSubsidiary* w = kinetics->subsidiary()) {
            w->chart()->setBackgroundGradient(platform::colorFromStored(s.subsidiaryColors[0]),
                                              platform::colorFromStored(s.subsidiaryColors[1]));
            w->chart()->setPlotAreaColor(platform::colorFromStored(s.subsidiaryColors[2]));
        }
        if (TKineticGraph* w = files->viewWindow())
            w->chart()->setBackgroundColor(platform::colorFromStored(s.viewColor));
    });
    QObject::connect(&dialog, &TPagesDlgShort::subsidiaryPeriodChanged, &dialog, [=] {
        if (TSubsidiary* w = kinetics->subsidiary())
            w->PeriodSet();
    });
    QObject::connect(&dialog, &TPagesDlgShort::displaySettingsChanged, &dialog, [=] {
        const Settings& s = settings();
        if (TSubsidiary* w = kinetics->subsidiary())
            w->chart()->setLegendVisible(s.legend[3]);
        if (TSPR1* w = curves->window()) {
            w->setLegendShown(s.legend[0]);
            w->Chart1ReDraw();
        }
        if (TSPR2* w = kinetics->window()) {
            platform::Chart* c = w->chart();
            c->setLegendVisible(s.legend[1]);
            for (int series : {TSPR2::Series1, TSPR2::Series2})
                c->setSeriesPenWidth(series, s.lineWidth);
            w->diff12Item->setChecked(s.difference12);
            w->diff21Item->setChecked(s.difference21);
            const bool diff = kineticsDisplay().DiffMode;
            c->setSeriesActive(TSPR2::Series1, !diff && s.ChannelOn[1]);
            c->setSeriesActive(TSPR2::Series2, !diff && s.ChannelOn[2]);
        }
    });
    QObject::connect(&dialog, &TPagesDlgShort::cancelled, &dialog, [=] {
        if (TSPR1* w = curves->window())
            w->FormRes();
        if (TSPR2* w = kinetics->window())
            w->FormRes();
    });
    QObject::connect(&dialog, &TPagesDlgShort::autoSaveDue, &dialog,
                     [=] { files->autoSaveRequested = true; });
}

} // namespace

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
    // A kinetic point is followed by the save auto-save asked for meanwhile.
    kinetics->autoSaveWhenRequested = [f = files.get()] {
        if (f->autoSaveRequested)
            f->AutoSave();
    };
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

    // Options dialog and its auto-save timer; what it changes reaches the open chart windows.
    connectOptionsToWindows(connectOptionsDialog(form), curves.get(), kinetics.get(), files.get());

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
