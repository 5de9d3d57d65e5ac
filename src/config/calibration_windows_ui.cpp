/*
 * Fills the main window's hooks for the adjustment mode, the prism calibration tool, the set-prism
 * step and the amplification tool. Adjustment and calibration each get a display object built on
 * the stack for that one call. AdjustmentPanel draws bars on the main window's chart panel.
 * CurveCalibration draws on the curve window, which it looks up again on every call because that
 * window may not exist. The tool windows are direct children of the main window and are found by
 * type, and a hook creates one only when none is found.
 */
#include "config/calibration_windows_ui.h"

#include "config/amplific_window.h"
#include "config/ini_dialog.h"
#include "config/prism_calibration.h"
#include "config/prism_tools_window.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "measure/adjustment.h"
#include "platform/chart_widget.h"
#include "platform/cursor.h"
#include "platform/event_pump.h"
#include "shell/main_window.h"
#include "shell/status_panels.h"
#include "state/settings.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QProgressBar>

namespace {

// Marker 1 is drawn in the first colour and any other marker in the second.
const QColor FirstChannelColor(255, 0, 0);
const QColor SecondChannelColor(0, 0, 255);

// The main window's chart panel as the adjustment mode's display: one horizontal bar per series,
// each at its own height.
class AdjustmentPanel : public AdjustmentDisplay {
public:
    explicit AdjustmentPanel(TForm1& form) : form_(form) {}

    void startMode() override {
        form_.mdiArea->hide();
        form_.PanelChart->show();
        platform::Chart* chart = form_.chart();
        // The series are rebuilt only when their count is wrong, so starting the mode again keeps
        // the chart. The left axis runs from -1 to the bar count, which leaves room around the
        // bars at heights 0..count-1.
        if (chart->seriesCount() != AdjustmentBarCount) {
            chart->removeAllSeries();
            for (const QString& title : adjustmenttext::BarTitles) {
                const int series = chart->addSeries(platform::SeriesKind::HorizontalBar, title);
                chart->setSeriesValueMarks(series, true, 0);
            }
            chart->setAxisRange(platform::ChartAxis::Left, -1, AdjustmentBarCount);
        }
        form_.aKinetic->setEnabled(false);
        form_.aAdjustment->setChecked(true);
        form_.setStatus(form_.aAdjustment->statusTip());
    }

    void beginCycles() override {
        // The busy cursor set here stays on until endMode is called with closePanel.
        form_.ProgressBar1->setRange(0, AdjustmentCycles);
        form_.ProgressBar1->setValue(1);
        platform::setCursor(platform::Cursor::Busy);
        platform::Chart* chart = form_.chart();
        for (int series = 0; series < chart->seriesCount(); ++series) {
            chart->setSeriesActive(series, true);
            chart->clearSeries(series);
        }
    }

    // An out-of-range series is ignored; each bar is a single point whose height is its own series
    // index.
    void setBar(int series, double value, bool marks) override {
        platform::Chart* chart = form_.chart();
        if (series < 0 || series >= chart->seriesCount())
            return;
        chart->clearSeries(series);
        chart->setSeriesValueMarks(series, marks, 0);
        chart->appendPoint(series, value, series);
    }

    void setProgress(int position) override { form_.ProgressBar1->setValue(position); }

    // Without closePanel only kinetics and the idle status come back, and the chart panel and the
    // busy cursor stay.
    void endMode(bool closePanel) override {
        form_.aKinetic->setEnabled(true);
        form_.setStatus(statusbar::IdleReady);
        if (!closePanel)
            return;
        form_.aAdjustment->setChecked(false);
        form_.PanelChart->hide();
        form_.mdiArea->show();
        platform::setCursor(platform::Cursor::Default);
    }

private:
    TForm1& form_;
};

// The curve window as the calibration's display.
class CurveCalibration : public CalibrationDisplay {
public:
    explicit CurveCalibration(TForm1& form) : form_(form) {}

    void prepareScan() override {
        if (CurveWindows* curves = curveWindows()) {
            curves->prepareScan();
            curves->applyScanAxes();
        }
    }

    void restartCurves() override {
        if (TSPR1* w = window()) {
            w->DelCurve();
            w->AddCurve();
        }
    }

    void drawPoint(int n) override {
        if (CurveWindows* curves = curveWindows())
            curves->drawPoint(n);
    }

    std::optional<std::pair<double, double>> awaitSearchWindow() override {
        // The QPointer becomes null if the window is deleted while events are pumped. The zoom
        // flag is reset and the user's zoom on the chart then gives the bottom axis range as the
        // search window. Closing the window or the main window gives nothing.
        QPointer<TSPR1> w = window();
        if (!w)
            return std::nullopt;
        w->chartZoomed = false;
        platform::pumpUntil(
            [&] { return !w || w->chartZoomed || form_.isClosing() || form_.closePending(); });
        if (!w || !w->chartZoomed)
            return std::nullopt;
        const platform::Chart* chart = w->chart();
        return std::pair{chart->axisMinimum(platform::ChartAxis::Bottom),
                         chart->axisMaximum(platform::ChartAxis::Bottom)};
    }

    void markPosition(int k, double x) override {
        TSPR1* w = window();
        if (!w)
            return;
        platform::Chart* chart = w->chart();
        // Each marker is a vertical line on its own series, from height 10 to the top of the left
        // axis.
        const int series = k == 1 ? 0 : 1;
        chart->clearSeries(series);
        chart->setSeriesActive(series, true);
        chart->setSeriesColor(series, k == 1 ? FirstChannelColor : SecondChannelColor);
        chart->appendPoint(series, x, 10);
        chart->appendPoint(series, x, chart->axisMaximum(platform::ChartAxis::Left));
        w->Lab1->setText(markLabel(x));
        w->FormResize();
    }

    void clearMarkers() override {
        if (TSPR1* w = window())
            w->clearMarkerLines();
    }

    void showIniDialog() override {
        TIniDlg dialog(&form_);
        dialog.exec();
    }

    void finish() override {
        form_.Refr();
        platform::setCursor(platform::Cursor::Default);
    }

private:
    static TSPR1* window() { return curveWindows() ? curveWindows()->window() : nullptr; }
    TForm1& form_;
};

TPrismTools* ensurePrismTools(TForm1& form) {
    TPrismTools* tools = prismToolsWindow(form);
    return tools ? tools : new TPrismTools(&form);
}

// Passed to the amplification window; it does nothing while no curve window is open.
void redrawCurves() {
    if (CurveWindows* curves = curveWindows())
        if (TSPR1* w = curves->window())
            w->Chart1ReDraw();
}

} // namespace

// Only direct children are searched, and any object name matches.
TPrismTools* prismToolsWindow(TForm1& form) {
    return form.findChild<TPrismTools*>(QString(), Qt::FindDirectChildrenOnly);
}

TAmplific* amplificationWindow(TForm1& form) {
    return form.findChild<TAmplific*>(QString(), Qt::FindDirectChildrenOnly);
}

void connectCalibrationTools(TForm1& form) {
    form.hooks.adjustment = [&form] {
        AdjustmentPanel panel(form);
        adjust(panel);
    };
    form.hooks.reperAdjustment = [&form](bool on) {
        // Both turning the mode on and turning it off set 8 channels; turning it off deletes the
        // tools window.
        settings().deviceChannelCount = 8;
        if (on) {
            ensurePrismTools(form)->show();
        } else if (TPrismTools* tools = prismToolsWindow(form)) {
            delete tools;
        }
    };
    form.hooks.toEnd = [&form] {
        // The tools window must exist before SB1Click runs; only its creation is needed, and it is
        // not shown here.
        ensurePrismTools(form);
        SB1Click();
    };
    form.hooks.calibrationScan = [&form] {
        CurveCalibration display(form);
        SBCal1Click(display);
    };
    form.hooks.setPrism = [&form] {
        SBSetPrClick([&form] {
            TIniDlg dialog(&form);
            dialog.exec();
        });
    };
    form.hooks.amplificationTool = [&form] {
        TAmplific* tool = amplificationWindow(form);
        if (!tool)
            tool = new TAmplific(redrawCurves, &form);
        // A newly made window is not visible yet, so the first call shows it and each later call
        // toggles it.
        tool->setVisible(!tool->isVisible());
    };
}
