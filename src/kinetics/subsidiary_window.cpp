/*
 * TSubsidiary plots the subsidiary voltage against time, takes tool clicks and offers a context
 * menu whose choices are written to settings() and applied at once. Points arrive through
 * addPoint, either from the kinetic run or, when independent, from TimerPeriod, which stamps the
 * current time into KinData and calls AddMeas. Unless independent, clicks snap to the nearest
 * measured point. They then feed the Distance/Gradient state set by
 * KineticsWindows::subsidiaryTool, and clearing PointAssign releases that loop.
 */
#include "kinetics/subsidiary_window.h"

#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "kinetics/follow_signal_ui.h"
#include "kinetics/kinetics_view.h"
#include "kinetics/readout_panels_widget.h"
#include "measure/kinetic_filters.h"
#include "measure/kinetics.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "state/auxiliary_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// Left axis range used while Axis Auto is off: -5 to 5.
constexpr double FixedAxisVolts = 5.0;

} // namespace

TSubsidiary::TSubsidiary(TForm1& form, QWidget* parent) : QWidget(parent), form_(form) {
    setWindowTitle(QStringLiteral("Subsidiary"));
    Chart_ = new platform::Chart(this);
    Chart_->setTitle(QStringLiteral("Subsidiary"));
    Chart_->setAxisTitle(platform::ChartAxis::Left, QStringLiteral("V"));
    Chart_->setAxisLabelFormat(platform::ChartAxis::Left, QStringLiteral("%.4f"));
    Chart_->setZoomEnabled(true);
    // The order of addSeries fixes Series1..Series3: the kinetic line, an inactive marker line and
    // the arrow series.
    Chart_->addSeries(platform::SeriesKind::Line, QStringLiteral("Kinetic"), Qt::red);
    Chart_->addSeries(platform::SeriesKind::Line, QStringLiteral("Marker"), QColor(0, 128, 0));
    Chart_->addSeries(platform::SeriesKind::Arrow, QString(), Qt::red);
    Chart_->setSeriesPointStyle(Series1, platform::PointStyle::Triangle);
    Chart_->setSeriesPointStyle(Series2, platform::PointStyle::Rectangle);
    Chart_->setSeriesActive(Series2, false);
    Chart_->setSeriesCursor(Series1, Qt::PointingHandCursor);

    Lab = new QLabel(Chart_);
    Lab1 = new QLabel(Chart_);
    readout_ = new ReadoutPanels(Chart_);
    PanX = readout_->PanX;
    PanY = readout_->PanY;
    // The filter turns a click on either panel into a note line.
    for (QLabel* p : {PanX, PanY})
        p->installEventFilter(this);
    Panel1 = new QLabel(Chart_);
    Panel1->setFrameShape(QFrame::Panel);

    connect(&TimerPeriod, &QTimer::timeout, this, &TSubsidiary::TimerPeriodTimer);
    connect(Chart_, &platform::Chart::seriesClicked, this,
            [this](int series, int, const platform::ChartMouseEvent& e) {
                // Only left or middle clicks on the kinetic series count; others are dropped.
                if (series == Series1 &&
                    (e.button == Qt::LeftButton || e.button == Qt::MiddleButton))
                    seriesClick(e.value.x(), e.value.y());
            });
    connect(Chart_, &platform::Chart::mouseMoved, this,
            [this](const platform::ChartMouseEvent& e) { mouseMove(e.value.x(), e.value.y()); });
    createMenu();

    // Creation.
    const auto& s = settings();
    Chart_->setLegendVisible(s.legend[3]);
    Chart_->setBackgroundGradient(platform::colorFromStored(s.subsidiaryColors[0]),
                                  platform::colorFromStored(s.subsidiaryColors[1]));
    Chart_->setPlotAreaColor(platform::colorFromStored(s.subsidiaryColors[2]));
    Chart_->setSeriesPenWidth(Series1, s.lineWidth);
    Chart_->setSeriesPointsVisible(Series1, s.subsidiaryMarks);
    DelCurve();
    Chart_->clearSeries(Series3);
    PeriodSet();
    // Creating the window while idle restarts the run clock, so independent samples count from
    // zero.
    if (measureState().MeasMode == ModeIdle)
        kineticRun().startTime = KineticRun::Clock::now();
    measureState().allocateBuffers();
    FormRes();
    Lab->setText(QStringLiteral("         "));
    setAxisAuto(s.subsidiaryAxisAuto);
}

TSubsidiary::~TSubsidiary() {
    emit deleted();
}

void TSubsidiary::createMenu() {
    PopupMenu2 = new QMenu(this);
    independenceItem = PopupMenu2->addAction(QStringLiteral("Independence"));
    independenceItem->setCheckable(true);
    connect(independenceItem, &QAction::triggered, this, &TSubsidiary::setIndependent);
    QMenu* tools = PopupMenu2->addMenu(QStringLiteral("Tools"));
    for (QAction* a : {form_.aSubCoordinate, form_.aSubDeltaPoint, form_.aSubGradient})
        if (a)
            tools->addAction(a);
    if (form_.aMarkerSub)
        PopupMenu2->addAction(form_.aMarkerSub);
    legendItem_ = PopupMenu2->addAction(QStringLiteral("Legend"));
    legendItem_->setCheckable(true);
    connect(legendItem_, &QAction::triggered, this, [this](bool on) {
        settings().legend[3] = on;
        Chart_->setLegendVisible(on);
    });
    axisAutoItem_ = PopupMenu2->addAction(QStringLiteral("Axis Auto"));
    axisAutoItem_->setCheckable(true);
    connect(axisAutoItem_, &QAction::triggered, this, &TSubsidiary::setAxisAuto);
    followItem =
        addFollowSignalItem(*PopupMenu2, *Chart_, settings().followSignal[FollowSubsidiary]);
    averagingItem_ = PopupMenu2->addAction(QStringLiteral("Averaging"));
    averagingItem_->setCheckable(true);
    connect(averagingItem_, &QAction::triggered, this, &TSubsidiary::setAveraging);
    QMenu* align = PopupMenu2->addMenu(QStringLiteral("Align"));
    for (QAction* a : {form_.aNormalWin, form_.aTileHWin, form_.aCascadeWin, form_.aArrangeWin})
        if (a)
            align->addAction(a);
    saveItem = PopupMenu2->addAction(QStringLiteral("Save file"), this, [this] {
        if (form_.aSavefile)
            form_.aSavefile->trigger();
    });
    if (form_.aCopy2Clipboard)
        PopupMenu2->addAction(form_.aCopy2Clipboard);
    if (form_.aPrinting)
        PopupMenu2->addAction(form_.aPrinting);
    PopupMenu2->addAction(QStringLiteral("Delete Window"), this, &TSubsidiary::deleteWindow);
    Chart_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on the chart runs the same handler, so menu checks are refreshed before each
    // popup.
    connect(Chart_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, Chart_->mapToGlobal(pos));
        contextMenuEvent(&e);
    });
}

void TSubsidiary::contextMenuEvent(QContextMenuEvent* event) {
    setFocus();
    const auto& s = settings();
    const auto mode = measureState().MeasMode;
    averagingItem_->setChecked(s.subsidiaryAveraging);
    independenceItem->setChecked(s.subsidiaryIndependent);
    // Independence can change only when MeasMode is below 2 or above 4; "Save file" is shown only
    // when it cannot.
    independenceItem->setEnabled(mode < 2 || mode > 4);
    saveItem->setVisible(!independenceItem->isEnabled());
    legendItem_->setChecked(s.legend[3]);
    axisAutoItem_->setChecked(s.subsidiaryAxisAuto);
    PopupMenu2->popup(event->globalPos());
}

void TSubsidiary::keyPressEvent(QKeyEvent* event) {
    // Ignored keys pass on to the parent widget.
    event->ignore();
}

bool TSubsidiary::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == PanX || watched == PanY) && event->type() == QEvent::MouseButtonPress) {
        // A click on either panel appends both texts; returning true consumes the click.
        appendNoteLine(QStringLiteral("Subsidiary  ") + PanX->text() + QStringLiteral("   ") +
                       PanY->text());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSubsidiary::deleteWindow() {
    settings().subsidiaryOn = false;
    if (form_.aSubsidiary)
        form_.aSubsidiary->setChecked(false);
    TimerPeriod.stop();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // The property lets ChartSubWindow accept the close; WA_DeleteOnClose then deletes the
        // frame and this window with it. Without a frame, deleteLater frees the window.
        frame->setProperty("deleting", true);
        frame->close();
    } else {
        deleteLater();
    }
}

void TSubsidiary::Clear() {
    Chart_->clearSeries(Series1);
    Chart_->setSeriesActive(Series1, true);
}

void TSubsidiary::DelCurve() {
    Chart_->clearSeries(Series1);
    Chart_->clearSeries(Series2);
}

void TSubsidiary::setAxisAuto(bool on) {
    settings().subsidiaryAxisAuto = on;
    if (on)
        Chart_->setAxisAutomatic(platform::ChartAxis::Left, true);
    else
        Chart_->setAxisRange(platform::ChartAxis::Left, -FixedAxisVolts, FixedAxisVolts);
}

void TSubsidiary::setAveraging(bool on) {
    settings().subsidiaryAveraging = on;
    FormResize();
}

void TSubsidiary::setIndependent(bool on) {
    settings().subsidiaryIndependent = on;
    PeriodSet();
}

void TSubsidiary::PeriodSet() {
    const auto& s = settings();
    // The interval is subsidiaryPeriod times 100 ms with a floor of 100 ms: 0 gives 100 ms, 5
    // gives 500 ms.
    TimerPeriod.setInterval(std::max(1, s.subsidiaryPeriod) * 100);
    if (s.subsidiaryIndependent) {
        kineticsDisplay().KinTimeTitle = QStringLiteral("min");
        TimerPeriod.start();
    } else {
        TimerPeriod.stop();
    }
}

void TSubsidiary::IndependOn(bool on) {
    settings().subsidiaryIndependent = on;
    independenceItem->setEnabled(on);
    PeriodSet();
}

void TSubsidiary::TimerPeriodTimer() {
    auto& m = measureState();
    // Writes the elapsed tenths divided by ten into row 0 at the current KinPointIndex before the
    // reading is taken.
    if (m.KinData)
        m.KinData->set(0, m.KinPointIndex, kineticRun().elapsedTenths() / 10.0);
    if (settings().subsidiaryIndependent && kineticDisplay())
        AddMeas(*kineticDisplay());
    else if (!settings().subsidiaryIndependent)
        TimerPeriod.stop();
}

// The index is not used; the point is appended at the given minutes.
void TSubsidiary::addPoint(int, double minutes, double value) {
    Chart_->appendPoint(Series1, minutes, value);
    Lab->setText(QStringLiteral("V= ") + fixed(value, 3));
    if (settings().subsidiaryIndependent)
        Lab1->setText(elapsedText(static_cast<int>(kineticRun().elapsedTenths() / 10.0)));
    FormResize();
}

void TSubsidiary::FormRes() {
    try {
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        QWidget* area = form_.mdiArea ? form_.mdiArea->viewport() : nullptr;
        if (frame && area) {
            TSPR1* curve = curveWindows() ? curveWindows()->window() : nullptr;
            // Places the frame right of the visible curve window and below the visible kinetics
            // window, at that window's height; otherwise it fills the area. A 1000-pixel viewport
            // beside a 400-pixel curve frame gives left 401 and width 594.
            int left = 0;
            int width = area->width() - 5;
            if (curve && curve->isVisible() && curve->parentWidget()) {
                left = curve->parentWidget()->width() + 1;
                width = area->width() - left - 5;
            }
            QMdiSubWindow* kinetics = nullptr;
            for (QMdiSubWindow* w : form_.mdiArea->subWindowList())
                if (w->widget() && w->widget()->inherits("TSPR2") && w->isVisible())
                    kinetics = w;
            int top, height;
            if (kinetics) {
                top = kinetics->y() + kinetics->height() + 1;
                height = kinetics->height();
            } else {
                top = 0;
                height = area->height() - 5;
            }
            const auto mode = measureState().LastMode;
            if (mode == ModeScan || mode == 7)
                frame->showMinimized();
            else if (!frame->isMinimized())
                frame->setGeometry(left, top, std::max(100, width), std::max(60, height));
        }
        const auto& k = kineticsDisplay();
        Chart_->setAxisTitle(platform::ChartAxis::Bottom, k.KinTimeTitle);
        // With autoIncrement off, the bottom axis uses stored range slots 0 and 1.
        if (settings().autoIncrement)
            Chart_->setAxisAutomatic(platform::ChartAxis::Bottom, true);
        else
            Chart_->setAxisRange(platform::ChartAxis::Bottom, k.KinAxisRange[0], k.KinAxisRange[1]);
        FormResize();
        update();
    } catch (const std::exception& e) {
        platform::showMessage(QStringLiteral("Error of SPR2-form resize - \r") +
                              QString::fromLocal8Bit(e.what()));
    }
}

void TSubsidiary::FormResize() {
    const int w = Chart_->width();
    const int h = Chart_->height();
    // The two labels are right-aligned 5 pixels from the edge, at 6 and 22 pixels from the top.
    for (auto [label, top] : {std::pair{Lab, 6}, std::pair{Lab1, 22}}) {
        label->adjustSize();
        label->move(std::max(0, w - label->width() - 5), top);
    }
    readout_->anchor();
    const auto& s = settings();
    if (s.subsidiaryAveraging) {
        Panel1->setText(QStringLiteral("Aver. %1").arg(s.subsidiaryAverNumber));
        Panel1->adjustSize();
        // The averaging count sits in the bottom-right corner, 2 pixels from the edges.
        Panel1->move(w - Panel1->width() - 2, h - Panel1->height() - 2);
        Panel1->show();
    } else {
        Panel1->hide();
    }
}

void TSubsidiary::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The chart always fills the whole window.
    Chart_->setGeometry(rect());
    FormResize();
}

void TSubsidiary::addArrow(double x, double y) {
    // The arrow runs from the top of the left axis down to the point.
    Chart_->appendArrow(Series3, x, Chart_->axisMaximum(platform::ChartAxis::Left), x, y);
}

void TSubsidiary::seriesClick(double x, double y) {
    const auto& m = measureState();
    int r = 0;
    if (!settings().subsidiaryIndependent) {
        // The time base the points were plotted on: it stays t / 600 after a slope kinetics
        // has ended, when the measuring mode is already back to idle.
        const auto found = nearestPoint(x, m.KinPointIndex, kineticMinutes);
        if (!found || !m.KinData)
            return;
        r = *found;
        x = kineticMinutes(r);
        // The value comes from KinData row 3, not from the mouse position.
        y = m.KinData->at(3, r);
    }
    if (activeTool == SubsidiaryTool::Distance || activeTool == SubsidiaryTool::Gradient) {
        Chart_->setSeriesPointSize(Series3, 20);
        // Step 1 removes the previous arrows, stores the first point and releases the loop without
        // computing anything.
        if (pointStep == 1)
            Chart_->clearSeries(Series3);
        Chart_->setSeriesPointSize(Series3, 16);
        if (pointStep == 1) {
            PointsX1 = x, PointsY1 = y;
            addArrow(x, y);
            PointAssign = false;
            return;
        }
        addArrow(x, y);
        PanX->show();
        PanY->show();
        if (activeTool == SubsidiaryTool::Gradient) {
            // Equal x values give an error message unless RepairMode is on, and then no result is
            // marked as shown. For points (1, 0.2) and (3, 0.6) the gradient is 0.4 / 2 = 0.200.
            if (x == PointsX1) {
                if (!settings().RepairMode)
                    platform::showMessage(QStringLiteral("Error of Gradient calculate.\r") +
                                          QStringLiteral("Division by zero"));
            } else {
                PanX->setText(QStringLiteral("Gradient= "));
                PanY->setText(fixed((y - PointsY1) / (x - PointsX1), 3));
                toolResultShown = true;
            }
        } else {
            PanX->setText(QStringLiteral("dX=") + fixed(x - PointsX1, 4));
            PanY->setText(QStringLiteral("dY=") + fixed(y - PointsY1, 4));
            toolResultShown = true;
        }
        FormResize();
        PointAssign = false;
        return;
    }
    // Without a tool, the click leaves a single small arrow; r is 0 when independent.
    Chart_->clearSeries(Series3);
    Chart_->setSeriesPointSize(Series3, 8);
    addArrow(x, y);
    if (m.LastMode < ModeKinetic) {
        Lab->setText(QStringLiteral("Curve# %1").arg(r));
        Lab1->setText(QStringLiteral("Value = ") + fixed(y, 4));
        FormResize();
    }
}

void TSubsidiary::mouseMove(double x, double y) {
    // A shown result is not overwritten by the mouse position until the next tool use clears it.
    if (!ToolCoordinates || toolResultShown)
        return;
    PanX->setText(QStringLiteral("X= ") + fixed(x, 3));
    PanY->setText(QStringLiteral("Y= ") + fixed(y, 4));
}
