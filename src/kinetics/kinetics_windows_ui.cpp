/*
 * KineticsWindows creates the kinetics and subsidiary chart windows on demand, each inside an MDI
 * frame, and is the display the kinetic measurement calls at each stage of a run. connect()
 * registers it as the kinetic display and the run-event display. It also fills the main window's
 * hooks with lambdas that reach the windows only through QPointer members, which become null once
 * a window is deleted. The tool methods run a point-assignment loop: they set pointStep and
 * PointAssign on the window and pump events until the window's click handler clears PointAssign or
 * the window is destroyed. The single instance is reachable through kineticsWindows() once
 * setKineticsWindows has stored it.
 */
#include "kinetics/kinetics_windows_ui.h"

#include "auxiliary/notes_window.h"
#include "auxiliary/timer_window.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "kinetics/kinetics_view.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/subsidiary_window.h"
#include "kinetics/temperature_window.h"
#include "measure/run_events.h"
#include "measure/scan.h"
#include "platform/chart_widget.h"
#include "platform/cursor.h"
#include "platform/event_pump.h"
#include "shell/main_window.h"
#include "shell/status_panels.h"
#include "state/auxiliary_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <utility>

namespace {

// Null until setKineticsWindows runs, so callers of kineticsWindows() must check it.
KineticsWindows* instance = nullptr;

namespace text {
// Indexed by the point step minus one; the four entries cover the four points of DeltaRegion.
const QString Notices[] = {
    QStringLiteral(" Assign first point. "), QStringLiteral(" Assign second point. "),
    QStringLiteral(" Assign third point. "), QStringLiteral(" Assign fourth point. ")};
const QString PointLabel = QStringLiteral("Point# ");
} // namespace text

// A chart child window minimises on close; only its "Delete Window" frees it.
class ChartSubWindow : public QMdiSubWindow {
public:
    using QMdiSubWindow::QMdiSubWindow;

protected:
    // deleteWindow sets "deleting" just before close(). Without it the close is ignored and the
    // frame only minimises, so WA_DeleteOnClose never frees it.
    void closeEvent(QCloseEvent* event) override {
        if (!property("deleting").toBool()) {
            event->ignore();
            showMinimized();
            return;
        }
        QMdiSubWindow::closeEvent(event);
    }
};

// The window becomes the frame's child, so deleting the frame on close also deletes the window and
// nulls the QPointer that refers to it. Later title changes of the window are copied to the frame.
QMdiSubWindow* addFrame(TForm1& form, QWidget* window) {
    auto* frame = new ChartSubWindow;
    window->setParent(frame);
    frame->setWidget(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(window->windowTitle());
    form.mdiArea->addSubWindow(frame);
    QObject::connect(window, &QWidget::windowTitleChanged, frame, &QWidget::setWindowTitle);
    frame->show();
    return frame;
}

// Does nothing while no kinetic display is registered, for example after the destructor has
// cleared it.
void subsidiaryReading() {
    if (KineticDisplay* d = kineticDisplay())
        AddMeas(*d);
}

} // namespace

KineticsWindows* kineticsWindows() {
    return instance;
}
void setKineticsWindows(KineticsWindows* windows) {
    instance = windows;
}

KineticsWindows::KineticsWindows(TForm1& form) : form_(form) {}

// Unregisters only when this object is the current display, so destroying another instance leaves
// the live one in place.
KineticsWindows::~KineticsWindows() {
    if (kineticDisplay() == this) {
        setKineticDisplay(nullptr);
        setRunEventDisplay({});
    }
}

TSPR2* KineticsWindows::window() const {
    return window_;
}

// window_ is a QPointer, so a window freed through "Delete Window" is created again, with a new
// frame, on the next call. Double-clicking its timer label shows the timer window only if one
// exists.
TSPR2& KineticsWindows::ensure() {
    if (!window_) {
        auto* w = new TSPR2(form_);
        addFrame(form_, w);
        QObject::connect(w, &TSPR2::timerDoubleClicked, &form_, [] {
            if (TTim* tim = auxiliaryState().Tim)
                tim->show();
        });
        window_ = w;
        w->FormRes();
        w->showEventMarks();
    }
    return *window_;
}

TSubsidiary* KineticsWindows::subsidiary() const {
    return subsidiary_;
}

// Same on-demand creation as ensure(), for the subsidiary window.
TSubsidiary& KineticsWindows::ensureSubsidiary() {
    if (!subsidiary_) {
        auto* w = new TSubsidiary(form_);
        addFrame(form_, w);
        subsidiary_ = w;
        w->FormRes();
    }
    return *subsidiary_;
}

void KineticsWindows::connect() {
    setKineticDisplay(this);
    // One callback adds a single new event mark and the other redraws all of them; both skip while
    // no kinetics window exists.
    setRunEventDisplay({[this](const RunEvent& e) {
                            if (window_)
                                window_->addEventMark(e);
                        },
                        [this] {
                            if (window_)
                                window_->showEventMarks();
                        }});
    setSubsidiaryMeasurement(&subsidiaryReading);
    auto& h = form_.hooks;
    h.kinetic = [this] { KineticStart(*this); };
    h.kineticRestart = [this] { Restart(*this); };
    h.kineticsTimerLabel = [this](const QString& time) {
        if (!window_)
            return;
        window_->LabTimer->setText(time);
        window_->LabTimer->show();
        window_->FormResize();
    };
    h.kineticsTool = [this](int tool) { kineticsTool(tool); };
    h.subsidiaryTool = [this](int tool) { subsidiaryTool(tool); };
    // Switching on while idle restarts the run clock and clears the curve, so sampled times count
    // from zero; PeriodSet then starts or stops the sampling timer. Switching off stops the timer
    // and deletes the window through its own deleteWindow.
    h.subsidiaryWindow = [this](bool on) {
        if (on) {
            TSubsidiary& w = ensureSubsidiary();
            if (measureState().MeasMode == ModeIdle) {
                kineticRun().startTime = KineticRun::Clock::now();
                w.DelCurve();
            }
            w.PeriodSet();
            if (auto* frame = w.parentWidget())
                frame->show();
        } else if (subsidiary_) {
            subsidiary_->TimerPeriod.stop();
            subsidiary_->deleteWindow();
        }
    };
    h.temperatureWindow = [this](bool show) {
        // Shown only when the monitor settings allow a temperature window; otherwise any existing
        // one is hidden.
        if (show && monitorState().ShowTemperature) {
            TTemper& t = ensureTemperatureWindow();
            form_.showAction(form_.aTemper, true);
            // Closed by its own button: the Window menu's check follows.
            QObject::connect(&t, &TTemper::closedByOperator, form_.aTemper, &QAction::setChecked,
                             Qt::UniqueConnection);
            t.show();
        } else if (TTemper* t = temperatureWindow()) {
            t->hide();
        }
    };
    // The hook already set is captured and called first, so whatever other code installed there
    // keeps running.
    auto previousMarks = h.markersChanged;
    h.markersChanged = [this, previousMarks] {
        if (previousMarks)
            previousMarks();
        if (window_)
            window_->setMarks(settings().kineticsMarks);
        if (subsidiary_)
            subsidiary_->chart()->setSeriesPointsVisible(TSubsidiary::Series1,
                                                         settings().subsidiaryMarks);
    };
    auto previousLayout = h.layoutChildren;
    h.layoutChildren = [this, previousLayout] {
        if (previousLayout)
            previousLayout();
        if (window_)
            window_->FormRes();
        if (subsidiary_)
            subsidiary_->FormRes();
    };
    // Connected only when the timer window already exists at the time connect() runs.
    if (TTim* tim = auxiliaryState().Tim)
        QObject::connect(tim, &TTim::clockReturned, &form_, [this] {
            if (window_) {
                window_->LabTimer->clear();
                window_->LabTimer->show();
            }
        });
}

void KineticsWindows::kineticsTool(int tool) {
    if (!window_)
        return;
    // The order matches the KineticsTool values, so the tool number indexes both this array and
    // the enum.
    QAction* actions[] = {form_.aSPR2Coordinate, form_.aSPR2DeltaPoint, form_.aSPR2DeltaLine,
                          form_.aSPR2DeltaRegion, form_.aSPR2Gradient};
    if (tool < 0 || tool > 4)
        return;
    QAction* action = actions[tool];
    TSPR2& w = *window_;
    // A result shown stays until this next use of a tool.
    const bool resultShown = std::exchange(w.toolResultShown, false);
    if (tool == 0) {
        // Over a result the coordinates come back on rather than going off.
        w.ToolCoordinates = resultShown || !w.ToolCoordinates;
        if (action)
            action->setChecked(w.ToolCoordinates);
        w.PanX->setVisible(w.ToolCoordinates);
        w.PanY->setVisible(w.ToolCoordinates);
        return;
    }
    const auto kind = static_cast<KineticsTool>(tool);
    // Distance and DeltaLine need more than 2 measured points, the others more than 5. For
    // example, KinPointIndex 4 allows Distance but refuses Gradient. A tool is also refused while
    // another still waits for points, so the loops never nest.
    const int needed = kind == KineticsTool::Distance || kind == KineticsTool::DeltaLine ? 2 : 5;
    if (measureState().KinPointIndex <= needed || w.activeTool != KineticsTool::None) {
        if (action)
            action->setChecked(false);
        return;
    }
    if (action)
        action->setChecked(true);
    w.activeTool = kind;
    w.ToolCoordinates = true;
    w.PanX->show();
    w.PanY->show();
    const bool line = kind == KineticsTool::DeltaLine;
    // During DeltaLine the channel and difference series show an arrow cursor; the pointing hand
    // comes back after the loop.
    if (line)
        for (int s : {TSPR2::Series1, TSPR2::Series2, TSPR2::Series5})
            w.chart()->setSeriesCursor(s, Qt::ArrowCursor);
    const int points = kind == KineticsTool::DeltaRegion ? 4 : 2;
    // pumpUntil runs the event loop, during which the window can be deleted. The guard ends the
    // loop and keeps w from being touched afterwards.
    QPointer<TSPR2> guard(&w);
    for (int p = 1; p <= points && guard; ++p) {
        form_.showNotice(text::Notices[p - 1]);
        w.pointStep = p;
        w.PointAssign = true;
        // Returns once the click handler has cleared PointAssign for this step, or once the window
        // is gone.
        platform::pumpUntil([&guard] { return !guard || !guard->PointAssign; });
    }
    // The notice and the action belong to the form, so they are reset even when the window was
    // deleted.
    form_.hideNotice();
    if (action)
        action->setChecked(false);
    if (!guard)
        return;
    w.activeTool = KineticsTool::None;
    w.pointStep = 0;
    if (line)
        for (int s : {TSPR2::Series1, TSPR2::Series2, TSPR2::Series5})
            w.chart()->setSeriesCursor(s, Qt::PointingHandCursor);
}

void KineticsWindows::subsidiaryTool(int tool) {
    if (!subsidiary_)
        return;
    // The subsidiary has three tools and always takes two points.
    QAction* actions[] = {form_.aSubCoordinate, form_.aSubDeltaPoint, form_.aSubGradient};
    if (tool < 0 || tool > 2)
        return;
    QAction* action = actions[tool];
    TSubsidiary& w = *subsidiary_;
    const bool resultShown = std::exchange(w.toolResultShown, false);
    if (tool == 0) {
        // Gives the same result as the kinetics rule: if coordinates are on and a result is shown
        // they stay on; otherwise they toggle.
        w.ToolCoordinates = (resultShown && w.ToolCoordinates) || !w.ToolCoordinates;
        if (action)
            action->setChecked(w.ToolCoordinates);
        w.PanX->setVisible(w.ToolCoordinates);
        w.PanY->setVisible(w.ToolCoordinates);
        return;
    }
    // More than two measured points are needed, except that Distance (tool 1) works at any count
    // when the subsidiary samples on its own timer.
    const bool enough =
        measureState().KinPointIndex > 2 || (tool == 1 && settings().subsidiaryIndependent);
    if (!enough || w.activeTool != SubsidiaryTool::None) {
        if (action)
            action->setChecked(false);
        return;
    }
    if (action)
        action->setChecked(true);
    w.activeTool = static_cast<SubsidiaryTool>(tool);
    QPointer<TSubsidiary> guard(&w);
    for (int p = 1; p <= 2 && guard; ++p) {
        form_.showNotice(text::Notices[p - 1]);
        w.pointStep = p;
        w.PointAssign = true;
        platform::pumpUntil([&guard] { return !guard || !guard->PointAssign; });
    }
    form_.hideNotice();
    if (action)
        action->setChecked(false);
    if (guard) {
        w.activeTool = SubsidiaryTool::None;
        w.pointStep = 0;
    }
}

void KineticsWindows::showStoredKinetics(bool temperature, bool showTemperatureWindow) {
    TSPR2& w = ensure();
    w.DelCurve();
    // As for a run: the curve window makes room for slope kinetics before the kinetics window
    // takes its place beside it.
    if (CurveWindows* curves = curveWindows())
        if (TSPR1* c = curves->window())
            c->FormRes();
    w.FormRes();
    w.RedrawKinetics();

    const auto& m = measureState();
    if (!m.KinData)
        return;
    const KinBuffer& kin = *m.KinData;
    const int last = m.KinShown;
    // Row 0 of KinData is divided by 600 on the slope time base and otherwise by 60; a stored 1200
    // plots at 2 or at 20.
    const double minutesPerUnit = slopeTimeBase() ? 600.0 : 60.0;

    if (showTemperatureWindow) {
        ensureTemperatureWindow().show();
        form_.aTemper->setChecked(true);
    }
    // Builds the points 1..KinShown of one KinData row against the converted time; row 4 feeds
    // temperature and row 3 the subsidiary.
    auto points = [&](int row) {
        QList<QPointF> out;
        out.reserve(last);
        for (int i = 1; i <= last; ++i)
            out.append({kin.at(0, i) / minutesPerUnit, kin.at(row, i)});
        return out;
    };
    if (TTemper* t = temperatureWindow()) {
        t->clear();
        if (temperature)
            t->chart()->appendPoints(TTemper::Series1, points(4));
    }

    // Sampling on its own timer would write into the file's newest point.
    auto& s = settings();
    // Turning independence off before PeriodSet stops the subsidiary's timer.
    s.subsidiaryIndependent = false;
    if (subsidiary_)
        subsidiary_->PeriodSet();
    bool subsidiary = false;
    // Stops at the first nonzero row-3 value. If all are zero, Subsidiary is not switched on, but
    // an existing subsidiary window is still cleared and refilled.
    for (int i = 1; i <= last && !subsidiary; ++i)
        subsidiary = kin.at(3, i) != 0.0;
    if (subsidiary) {
        s.subsidiaryOn = true;
        form_.aSubsidiary->setChecked(true);
        ensureSubsidiary();
        form_.applyAlignment(1);
    }
    if (subsidiary_) {
        subsidiary_->DelCurve();
        subsidiary_->chart()->appendPoints(TSubsidiary::Series1, points(3));
    }
}

// --- the kinetic measurement's display ---------------------------------------------------------

void KineticsWindows::runStarting() {
    // Order: the notes page, auto-save and the subsidiary's independence are set up before the
    // idle actions are disabled and the monitor timer stops.
    kineticsDisplay().kineticsFromFile = false;
    // The notes of the run before stay with it; this run's notes begin a page of their own.
    if (TFormNotes* notes = auxiliaryState().FormNotes)
        notes->beginRunPage();
    if (form_.hooks.startAutoSave)
        form_.hooks.startAutoSave();
    if (subsidiary_)
        subsidiary_->IndependOn(false);
    form_.setStatus(form_.aKinetic->statusTip());
    form_.enableIdleActions(false);
    platform::setCursor(platform::Cursor::Busy);
    form_.TimerMonitor.stop();
}

void KineticsWindows::runEnded() {
    if (TFormNotes* notes = auxiliaryState().FormNotes)
        notes->runEnded();
    platform::setCursor(platform::Cursor::Default);
    form_.enableIdleActions(true);
    form_.aClearSPR1->setEnabled(true);
    if (subsidiary_)
        subsidiary_->IndependOn(true);
    if (form_.hooks.stopAutoSave)
        form_.hooks.stopAutoSave();
    form_.TimerMonitor.start();
    form_.aKinetic->setEnabled(true);
}

// True only when this call created the curve window; false when it already existed or when no
// curve windows object is set.
bool KineticsWindows::ensureCurveWindow() {
    CurveWindows* curves = curveWindows();
    if (!curves || curves->window())
        return false;
    curves->create();
    return true;
}

void KineticsWindows::hideCurveTools() {
    if (CurveWindows* curves = curveWindows())
        if (TSPR1* c = curves->window())
            c->setLegendShown(false);
}

int KineticsWindows::workingIndex() {
    return settings().slopePosition;
}

void KineticsWindows::prepareWindows() {
    // A new run: the events of the last one (or of a file) go with its points.
    clearRunEvents();
    // Clears the windows for a new run and makes the kinetics window the active subwindow last.
    TSPR2& w = ensure();
    if (settings().subsidiaryOn)
        ensureSubsidiary().DelCurve();
    w.setUnitMenuEnabled(false);
    w.DelCurve();
    if (TTemper* t = temperatureWindow())
        t->clear();
    w.hidePanels();
    w.clearConstants();
    w.LabPoint->clear();
    w.LabVal->clear();
    if (CurveWindows* curves = curveWindows())
        if (TSPR1* c = curves->window()) {
            c->Lab1->clear();
            c->Lab2->clear();
            c->FormRes();
        }
    w.FormRes();
    if (QWidget* frame = w.parentWidget())
        form_.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frame));
}

void KineticsWindows::setTimeAxis(double maxMinutes) {
    if (!window_)
        return;
    window_->chart()->setAxisTitle(platform::ChartAxis::Bottom, kineticsDisplay().KinTimeTitle);
    window_->chart()->setAxisRange(platform::ChartAxis::Bottom, 0, maxMinutes);
    form_.applyAlignment(1);
}

void KineticsWindows::clearCurveLabels() {
    if (CurveWindows* curves = curveWindows())
        if (TSPR1* c = curves->window()) {
            c->Lab1->clear();
            c->Lab2->clear();
        }
}

void KineticsWindows::startOperatingClock() {
    form_.startOperatingClock();
}

void KineticsWindows::pointsLost() {
    form_.showLostPoints();
}

// Only the exact slope-mode text is replaced; every other text passes through unchanged.
void KineticsWindows::setStatus(const QString& text) {
    // The loop names its method ("Slope mode "); the operator is told what the instrument does.
    form_.setStatus(text == kinetictext::SlopeMode ? statusbar::Recording : text);
}

void KineticsWindows::runEndReason(const QString& reason) {
    form_.setRunEndReason(reason);
}

void KineticsWindows::storeAxisRange() {
    if (!window_)
        return;
    auto& k = kineticsDisplay();
    platform::Chart* c = window_->chart();
    // Slots 2 and 3 hold the left axis range; the title is cut to KinAxisTitleLength characters.
    k.KinAxisRange[2] = c->axisMinimum(platform::ChartAxis::Left);
    k.KinAxisRange[3] = c->axisMaximum(platform::ChartAxis::Left);
    k.KinAxisTitle = c->axisTitle(platform::ChartAxis::Left).left(KinAxisTitleLength);
}

void KineticsWindows::restoreAfterRun() {
    if (window_)
        window_->setUnitMenuEnabled(true);
    if (CurveWindows* curves = curveWindows())
        if (TSPR1* c = curves->window())
            c->setLegendShown(settings().legend[0]);
}

void KineticsWindows::beginLoop(bool bothChannels) {
    TSPR2& w = ensure();
    w.Clear();
    w.setDifferenceItemsEnabled(bothChannels);
}

// The plot uses the shown index, but the rate constants use the newest measured index. The
// temperature time is always divided by 600, and KinData must be allocated whenever a temperature
// window exists.
void KineticsWindows::showPoint(int shown) {
    if (window_) {
        window_->plotPoint(shown);
        window_->UpdateRateConstants(measureState().KinPointIndex);
    }
    const auto& m = measureState();
    if (TTemper* t = temperatureWindow())
        t->write(m.KinData->at(0, shown) / 600.0, m.KinData->at(4, shown));
}

void KineticsWindows::pointLabel(int index) {
    if (CurveWindows* curves = curveWindows())
        if (TSPR1* c = curves->window()) {
            c->Lab->setText(text::PointLabel + QString::number(index));
            c->Lab->adjustSize();
            c->FormResize();
        }
}

void KineticsWindows::extendTimeAxis(double maxMinutes) {
    if (!window_)
        return;
    window_->chart()->setAxisMaximum(platform::ChartAxis::Bottom, maxMinutes);
    window_->FormResize();
}

void KineticsWindows::refreshStatusBar() {
    form_.Refr();
}

void KineticsWindows::monitorRefresh() {
    if (form_.hooks.monitorRefresh)
        form_.hooks.monitorRefresh();
}

void KineticsWindows::autoSaveIfDue() {
    if (autoSaveWhenRequested)
        autoSaveWhenRequested();
}

// Ignored while Subsidiary is off; otherwise the window is created if needed before the point is
// added.
void KineticsWindows::subsidiaryPoint(int index, double minutes, double value) {
    if (!settings().subsidiaryOn)
        return;
    ensureSubsidiary().addPoint(index, minutes, value);
}

// Unlike prepareWindows, this keeps existing windows and creates none.
void KineticsWindows::restartDisplay() {
    clearRunEvents();
    if (form_.hooks.startAutoSave)
        form_.hooks.startAutoSave();
    if (window_) {
        window_->DelCurve();
        window_->FormRes();
        window_->clearConstants();
        window_->hidePanels();
    }
    if (subsidiary_) {
        subsidiary_->DelCurve();
        subsidiary_->FormRes();
    }
}
