#include "app/kinetics_program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "curve/dip.h"
#include "kinetics/follow_signal_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "kinetics/subsidiary_window.h"
#include "kinetics/temperature_window.h"
#include "measure/kinetics.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"
#include "state/kinetics_state.h"
#include "state/monitor_state.h"

#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <functional>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// A single measurement, then a short slope kinetics through the "Kinetic" action.
class KineticsWindowTest : public KineticsProgramTest {
protected:
    // A scan, then kinetics until `points` points are in, stopped by the stop action.
    void runKinetics(int points, bool subsidiary = false) {
        ASSERT_NO_FATAL_FAILURE(prepareKinetics());
        auto& m = measureState();
        settings().subsidiaryOn = subsidiary;
        // These tests look at the window's own ranges; "Follow signal" has tests of its own.
        settings().followSignal[FollowKinetics] = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (m.KinPointIndex >= points && !m.Stopped) {
                poll.stop();
                form().aStoped->trigger();
            }
        });
        poll.start();
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
        texts_ = yes.texts();
    }

    TSPR2* window() { return kineticsWindows() ? kineticsWindows()->window() : nullptr; }
    platform::Chart& chart() { return *window()->chart(); }

    // A mouse event on the chart at the pixel showing `value`, as the operator's mouse gives it.
    void mouse(QEvent::Type type, const QPointF& value, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
        QWidget* viewport = chart().findChild<QGraphicsView*>()->viewport();
        const QPointF at =
            chart().pixelOf(value) - QPointF(viewport->mapTo(&chart(), QPoint(0, 0)));
        QMouseEvent e(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }

    // Runs a point-taking tool through its action; `click(step)` answers each assignment.
    QStringList runTool(QAction* action, const std::function<void(int)>& click) {
        QStringList notices;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!window()->PointAssign)
                return;
            notices << form().noticePanel()->text();
            click(window()->pointStep);
        });
        driver.start();
        action->trigger();
        return notices;
    }

    double minutes(int i) const { return measureState().KinData->at(0, i) / 600.0; }

    QStringList texts_;
};

TEST_F(KineticsWindowTest, ARunDrawsBothChannelsWithConstants) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(6));
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(texts_, QStringList{"Are You Sure?"});
    const auto& m = measureState();
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_GE(m.KinPointIndex, 6);
    EXPECT_EQ(chart().pointCount(TSPR2::Series1), m.KinPointIndex);
    EXPECT_EQ(chart().pointCount(TSPR2::Series2), m.KinPointIndex);
    // Minutes on the t / 600 base, degrees (unit 2) from the stored positions, one arc minute
    // each as on the curve.
    const QPointF p = chart().point(TSPR2::Series1, 2);
    EXPECT_DOUBLE_EQ(p.x(), m.KinData->at(0, 3) / 600.0);
    EXPECT_DOUBLE_EQ(p.y(), m.KinData->at(1, 3) / 60.0);
    EXPECT_EQ(chart().axisTitle(platform::ChartAxis::Left), "degree");
    EXPECT_TRUE(window()->LabelK1->text().startsWith("K1= "));
    EXPECT_TRUE(window()->LabelK2->text().startsWith("K2= "));
    EXPECT_TRUE(window()->labelK3->text().startsWith("K3= "));
    ASSERT_NE(curveWindows()->window(), nullptr);
    EXPECT_TRUE(appState().kineticsUnsaved);
    EXPECT_EQ(kineticsDisplay().KinAxisTitle, "degree");
}

TEST_F(KineticsWindowTest, UnitChangeAndDifferenceModeRedraw) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(5));
    ASSERT_NE(window(), nullptr);
    const auto& m = measureState();
    const double v = m.KinData->at(1, 2);

    window()->setUnit(UnitArcSecond);
    EXPECT_EQ(chart().axisTitle(platform::ChartAxis::Left), "sec");
    EXPECT_EQ(kineticsDisplay().KinAxisTitle, "Angle sec.");
    // The redraw covers the points the run drew, the newest included.
    ASSERT_EQ(m.KinShown, m.KinPointIndex);
    ASSERT_EQ(chart().pointCount(TSPR2::Series1), m.KinShown);
    EXPECT_DOUBLE_EQ(chart().point(TSPR2::Series1, 1).y(), v * 60); // a position is 60 arc-sec

    const double minBefore = chart().axisMinimum(platform::ChartAxis::Left);
    window()->setDifference(1, true);
    EXPECT_TRUE(kineticsDisplay().DiffMode);
    EXPECT_EQ(window()->windowTitle(), "SPR 2 - difference mode 1-2");
    EXPECT_TRUE(chart().seriesActive(TSPR2::Series5));
    EXPECT_FALSE(chart().seriesActive(TSPR2::Series1));
    ASSERT_EQ(chart().pointCount(TSPR2::Series5), m.KinShown);
    EXPECT_NEAR(chart().point(TSPR2::Series5, 1).y(), (v - m.KinData->at(2, 2)) * 60, 1e-6);
    // The value axis moved by channel 2's value at KinPointIndex - 2, in arc-seconds.
    const double shift = m.KinData->at(2, m.KinPointIndex - 2) / 60.0 * 3600;
    EXPECT_NEAR(chart().axisMinimum(platform::ChartAxis::Left), minBefore - shift, 1e-6);

    // Checking the other one unchecks the first.
    window()->setDifference(2, true);
    EXPECT_FALSE(settings().difference12);
    EXPECT_TRUE(settings().difference21);
    EXPECT_FALSE(window()->diff12Item->isChecked());
    EXPECT_EQ(window()->windowTitle(), "SPR 2 - difference mode 2-1");

    // Off again: each channel drawn once, from its first point to its last.
    window()->setDifference(2, false);
    EXPECT_FALSE(kineticsDisplay().DiffMode);
    for (int series : {TSPR2::Series1, TSPR2::Series2}) {
        ASSERT_EQ(chart().pointCount(series), m.KinShown) << "series " << series;
        EXPECT_DOUBLE_EQ(chart().point(series, 0).x(), minutes(1));
        EXPECT_DOUBLE_EQ(chart().point(series, m.KinShown - 1).x(), minutes(m.KinShown));
    }
}

TEST_F(KineticsWindowTest, AClickSelectsTheNearestPoint) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(5));
    ASSERT_NE(window(), nullptr);
    const auto& m = measureState();
    const double t2 = m.KinData->at(0, 2) / 600.0;
    const double t3 = m.KinData->at(0, 3) / 600.0;
    struct Case {
        double x;
        int expected;
    };
    for (const Case& c : {Case{t2 + (t3 - t2) * 0.6, 3}, Case{t2 + (t3 - t2) * 0.4, 2}, Case{t3, 3},
                          Case{0.0, 1}}) {
        window()->seriesClick(TSPR2::Series1, c.x, 0.5);
        EXPECT_EQ(window()->LabPoint->text(), QStringLiteral("Point # %1").arg(c.expected)) << c.x;
        // With angle values the read-out is the value under the mouse.
        EXPECT_EQ(window()->LabVal->text(), "Val= 0.500");
        ASSERT_EQ(chart().pointCount(TSPR2::Series3), 1);
        EXPECT_DOUBLE_EQ(chart().point(TSPR2::Series3, 0).x(),
                         m.KinData->at(0, c.expected) / 600.0);
    }
    // Past the last point nothing happens.
    window()->LabPoint->clear();
    window()->seriesClick(TSPR2::Series1, 1e6, 0.5);
    EXPECT_TRUE(window()->LabPoint->text().isEmpty());
}

TEST_F(KineticsWindowTest, DistanceToolTakesTwoPointsWithNotices) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(5));
    ASSERT_NE(window(), nullptr);
    TSPR2* w = window();
    const auto& m = measureState();
    const double t1 = m.KinData->at(0, 1) / 600.0;
    const double t4 = m.KinData->at(0, 4) / 600.0;
    QStringList notices;
    int clicks = 0;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!w->PointAssign)
            return;
        notices << form().noticePanel()->text();
        ++clicks;
        if (w->pointStep == 1)
            w->seriesClick(TSPR2::Series2, t1, 0.25);
        else
            w->seriesClick(TSPR2::Series2, t4, 1.0);
    });
    driver.start();
    form().aSPR2DeltaPoint->trigger();
    driver.stop();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(notices, (QStringList{" Assign first point. ", " Assign second point. "}));
    EXPECT_EQ(w->PanX->text(), "dX_2=" + QString::number(t4 - t1, 'f', 4));
    EXPECT_EQ(w->PanY->text(), "dY_2=0.7500");
    EXPECT_TRUE(w->PanX->isVisible());
    EXPECT_FALSE(form().aSPR2DeltaPoint->isChecked());
    EXPECT_EQ(w->activeTool, KineticsTool::None);
    EXPECT_EQ(chart().pointCount(TSPR2::Series4), 2); // an arrow at each point
}

// The gradient and region tools on each channel: the clicks land on recorded points, the read-out
// follows from the stored values (the value under the mouse for the gradient on angle units, the
// raw means over the two regions for the region tool).
TEST_F(KineticsWindowTest, GradientAndRegionReadOuts) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(9));
    ASSERT_NE(window(), nullptr);
    const auto& m = measureState();
    ASSERT_EQ(settings().AxisUnit, UnitDegree);
    auto mean = [&m](int row, int a, int b) {
        double sum = 0;
        for (int i = a; i <= b; ++i)
            sum += m.KinData->at(row, i);
        return sum / (b - a + 1);
    };
    struct Case {
        const char* name;
        QAction* action;
        int series;
        std::vector<int> points; // the recorded points clicked, in order
        std::vector<double> ys;  // the value under the mouse at each click
        QString label;
        double expected;
    };
    const double gradient1 = (0.75 - 0.25) / (minutes(6) - minutes(2));
    const double gradient2 = (-1.0 - 0.5) / (minutes(7) - minutes(1));
    const double region1 = (mean(1, 5, 7) - mean(1, 1, 3)) / 60.0;
    const double region2 = (mean(2, 6, 8) - mean(2, 2, 4)) / 60.0;
    const Case cases[] = {
        {"gradient 1",
         form().aSPR2Gradient,
         TSPR2::Series1,
         {2, 6},
         {0.25, 0.75},
         "Gradient_1=",
         gradient1},
        {"gradient 2",
         form().aSPR2Gradient,
         TSPR2::Series2,
         {1, 7},
         {0.5, -1.0},
         "Gradient_2=",
         gradient2},
        {"region 1",
         form().aSPR2DeltaRegion,
         TSPR2::Series1,
         {1, 3, 5, 7},
         {0, 0, 0, 0},
         "Delta Y_1 (r)=",
         region1},
        {"region 2",
         form().aSPR2DeltaRegion,
         TSPR2::Series2,
         {2, 4, 6, 8},
         {0, 0, 0, 0},
         "Delta Y_2 (r)=",
         region2},
    };
    const QStringList allNotices{" Assign first point. ", " Assign second point. ",
                                 " Assign third point. ", " Assign fourth point. "};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList notices = runTool(c.action, [&](int step) {
            const auto k = static_cast<std::size_t>(step - 1);
            // A little after the point: the click snaps back to it.
            window()->seriesClick(c.series, minutes(c.points[k]) + 1e-6, c.ys[k]);
        });
        EXPECT_EQ(notices, allNotices.mid(0, int(c.points.size())));
        EXPECT_EQ(window()->PanX->text(), c.label);
        EXPECT_EQ(window()->PanY->text(), QString::number(c.expected, 'f', 4));
        EXPECT_FALSE(c.action->isChecked());
        EXPECT_EQ(window()->activeTool, KineticsTool::None);
        const int markers = c.series == TSPR2::Series1 ? TSPR2::Series3 : TSPR2::Series4;
        ASSERT_EQ(chart().pointCount(markers), int(c.points.size()));
        EXPECT_DOUBLE_EQ(chart().arrowEnd(markers, 0).x(), minutes(c.points[0]));
    }
    // Two clicks on the same point give no gradient: the error is reported (unless in repair
    // mode), not a division by zero.
    for (bool repair : {false, true}) {
        settings().RepairMode = repair;
        ScopedMessageResponder ok(Button::Ok);
        window()->PanY->clear();
        runTool(form().aSPR2Gradient,
                [&](int) { window()->seriesClick(TSPR2::Series1, minutes(4), 0.1); });
        EXPECT_TRUE(window()->PanY->text().isEmpty());
        EXPECT_FALSE(window()->PointAssign);
        EXPECT_EQ(window()->activeTool, KineticsTool::None);
        ASSERT_EQ(ok.texts().size(), repair ? 0 : 1) << repair;
        if (!repair) {
            EXPECT_TRUE(ok.texts()[0].startsWith("Error of calculate.\r"));
        }
    }
}

TEST_F(KineticsWindowTest, ToolsNeedEnoughPoints) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(3));
    ASSERT_NE(window(), nullptr);
    auto& m = measureState();
    // Region and gradient need more than five points; distance and the line more than two.
    struct Case {
        QAction* action;
        int points;
        bool runs;
    };
    for (const Case& c :
         {Case{form().aSPR2Gradient, 5, false}, Case{form().aSPR2DeltaRegion, 5, false},
          Case{form().aSPR2DeltaPoint, 2, false}, Case{form().aSPR2DeltaPoint, 3, true}}) {
        m.KinPointIndex = c.points;
        bool asked = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (window()->PointAssign) {
                asked = true;
                window()->seriesClick(TSPR2::Series1, minutes(1), 0);
            }
        });
        driver.start();
        c.action->trigger();
        EXPECT_EQ(asked, c.runs) << c.action->text().toStdString() << " " << c.points;
        EXPECT_FALSE(c.action->isChecked());
    }
}

// The Delta Y line: the operator hovers the first kinetics point's level, drags the dashed line
// with the left button and confirms it; the second line likewise; the read-out is the distance
// between the two levels. A "No" leaves the line to be dragged again.
TEST_F(KineticsWindowTest, DeltaYLineIsDraggedWithTheMouse) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(5));
    ASSERT_NE(window(), nullptr);
    window()->parentWidget()->resize(900, 600);
    QApplication::processEvents();
    chart().flush();
    using platform::ChartAxis;
    const double reference = chart().point(TSPR2::Series1, 0).y();
    const double span = chart().axisMaximum(ChartAxis::Left) - chart().axisMinimum(ChartAxis::Left);
    ASSERT_GT(chart().plotArea().height(), 100);
    const double x =
        (chart().axisMinimum(ChartAxis::Bottom) + chart().axisMaximum(ChartAxis::Bottom)) / 2;
    // First line dragged up, refused once and dragged again; second line dragged down.
    const double levels[] = {reference + 0.2 * span, reference + 0.3 * span,
                             reference - 0.2 * span};
    QList<Button> answers{Button::No, Button::Yes, Button::Yes};
    ScopedMessageResponder responder([&](const platform::MessageRequest&) {
        return answers.isEmpty() ? Button::No : answers.takeFirst();
    });
    int drags = 0;
    int farLine = -1;
    runTool(form().aSPR2DeltaLine, [&](int) {
        if (drags >= 3)
            return;
        if (farLine < 0) {
            mouse(QEvent::MouseMove, {x, reference - 0.4 * span}, Qt::NoButton, Qt::NoButton);
            mouse(QEvent::MouseMove, {x, reference - 0.45 * span}, Qt::NoButton, Qt::LeftButton);
            farLine = chart().pointCount(TSPR2::Series6);
        }
        const double to = levels[drags++];
        mouse(QEvent::MouseMove, {x, reference}, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, {x, reference}, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {x, (reference + to) / 2}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {x, to}, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {x, to}, Qt::LeftButton, Qt::NoButton);
    });
    EXPECT_EQ(drags, 3);
    EXPECT_EQ(responder.texts(), QStringList(3, "          Ok?           "));
    // One pixel of the value axis is the precision of a drag.
    const double pixel = span / chart().plotArea().height();
    EXPECT_NEAR(window()->PointsX1, levels[1], pixel);
    EXPECT_EQ(window()->PanX->text(), "Delta Y (l)=");
    EXPECT_NEAR(window()->PanY->text().toDouble(), levels[1] - levels[2], 2 * pixel);
    EXPECT_EQ(window()->PanY->text(),
              QString::number(window()->PointsX1 - chart().point(TSPR2::Series7, 0).y(), 'f', 4));
    // Each line spans the time axis at its level.
    for (auto [series, level] :
         {std::pair{TSPR2::Series6, levels[1]}, std::pair{TSPR2::Series7, levels[2]}}) {
        ASSERT_EQ(chart().pointCount(series), 2);
        EXPECT_NEAR(chart().point(series, 0).y(), level, pixel);
        EXPECT_DOUBLE_EQ(chart().point(series, 1).y(), chart().point(series, 0).y());
        EXPECT_DOUBLE_EQ(chart().point(series, 0).x(), chart().axisMinimum(ChartAxis::Bottom));
        EXPECT_DOUBLE_EQ(chart().point(series, 1).x(), chart().axisMaximum(ChartAxis::Bottom));
    }
    EXPECT_FALSE(form().aSPR2DeltaLine->isChecked());
    // Far from the reference level a drag with the left button held did not take the line.
    EXPECT_EQ(farLine, 0);
}

// The coordinates read-out follows the mouse, with the decimals of the unit.
TEST_F(KineticsWindowTest, CoordinatesFollowTheMouse) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(4));
    ASSERT_NE(window(), nullptr);
    form().aSPR2Coordinate->trigger();
    EXPECT_TRUE(window()->PanX->isVisible());
    using platform::ChartAxis;
    struct Case {
        int unit;
        int decimals;
    };
    for (const Case& c : {Case{UnitDegree, 4}, Case{UnitArcSecond, 0}}) {
        window()->setUnit(c.unit);
        chart().flush();
        const double x = chart().axisMinimum(ChartAxis::Bottom) * 0.3 +
                         chart().axisMaximum(ChartAxis::Bottom) * 0.7;
        const double y =
            chart().axisMinimum(ChartAxis::Left) * 0.6 + chart().axisMaximum(ChartAxis::Left) * 0.4;
        mouse(QEvent::MouseMove, {x, y}, Qt::NoButton, Qt::NoButton);
        const double px = window()->PanX->text().mid(3).toDouble();
        const double py = window()->PanY->text().mid(3).toDouble();
        EXPECT_TRUE(window()->PanX->text().startsWith("X= "));
        EXPECT_EQ(window()->PanY->text().section('.', 1).size(), c.decimals) << c.unit;
        const double span =
            chart().axisMaximum(ChartAxis::Left) - chart().axisMinimum(ChartAxis::Left);
        EXPECT_NEAR(px, x,
                    1e-3 + (chart().axisMaximum(ChartAxis::Bottom) -
                            chart().axisMinimum(ChartAxis::Bottom)) /
                               100);
        EXPECT_NEAR(py, y, 1 + span / 100);
    }
    form().aSPR2Coordinate->trigger();
    EXPECT_FALSE(window()->PanX->isVisible());
    const QString kept = window()->PanX->text();
    mouse(QEvent::MouseMove, {chart().axisMinimum(ChartAxis::Bottom), 0}, Qt::NoButton,
          Qt::NoButton);
    EXPECT_EQ(window()->PanX->text(), kept);
}

// "Window -> Temperature" shows the window while checked and hides it when unchecked; the window
// has a close button of its own, which unchecks the action.
TEST_F(KineticsWindowTest, TemperatureActionFollowsItsCheckAndTheWindowCloses) {
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    QAction* a = form().aTemper;
    // Without the monitor's "Graph" the action only flips its check.
    a->trigger();
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(temperatureWindow() == nullptr || !temperatureWindow()->isVisible());
    a->trigger();
    EXPECT_FALSE(a->isChecked());

    monitorState().ShowTemperature = true;
    a->trigger();
    ASSERT_TRUE(a->isChecked());
    ASSERT_NE(temperatureWindow(), nullptr);
    TTemper* t = temperatureWindow();
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(form().isActionShown(a)) << "the Window menu offers it once there is a window";
    a->trigger();
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(t->isVisible()) << "unchecked hides the window";
    a->trigger();
    EXPECT_TRUE(t->isVisible());

    EXPECT_TRUE(t->windowFlags() & Qt::WindowCloseButtonHint);
    t->write(1.0, 25.0);
    EXPECT_TRUE(t->close());
    EXPECT_FALSE(t->isVisible());
    EXPECT_FALSE(a->isChecked()) << "closing the window unchecks its action";
    EXPECT_EQ(temperatureWindow(), t) << "hidden, not destroyed";
    EXPECT_EQ(t->chart()->pointCount(TTemper::Series1), 1) << "with its points";
    a->trigger();
    EXPECT_TRUE(t->isVisible());
    a->trigger();
}

// A zoom or scroll of the curve window's chart lays the kinetics window out again: its value
// axis follows the curve's angle range.
TEST_F(KineticsWindowTest, KineticsValueAxisFollowsTheCurveZoom) {
    settings().difference12 = false;
    settings().difference21 = false;
    ASSERT_NO_FATAL_FAILURE(runKinetics(4));
    ASSERT_NE(window(), nullptr);
    TSPR1* curve = curveWindows()->window();
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(settings().AxisUnit, UnitDegree);
    using platform::ChartAxis;
    platform::Chart& c = *curve->chart();
    curve->parentWidget()->resize(700, 500);
    QApplication::processEvents();
    c.flush();
    const double a = c.axisMinimum(ChartAxis::Bottom);
    const double b = c.axisMaximum(ChartAxis::Bottom);
    ASSERT_LT(a, b);
    // The middle fifth of the angles, the whole height.
    const double from = a + (b - a) * 0.4;
    const double to = a + (b - a) * 0.6;
    c.zoomTo(QRectF(QPointF(from, c.axisMaximum(ChartAxis::Left)),
                    QPointF(to, c.axisMinimum(ChartAxis::Left))));
    ASSERT_TRUE(c.isZoomed());
    const double pixel = (b - a) / std::max(1.0, c.plotArea().width());
    EXPECT_NEAR(chart().axisMinimum(ChartAxis::Left), from, 2 * pixel);
    EXPECT_NEAR(chart().axisMaximum(ChartAxis::Left), to, 2 * pixel);

    c.undoZoom();
    EXPECT_NEAR(chart().axisMinimum(ChartAxis::Left), a, 2 * pixel);
    EXPECT_NEAR(chart().axisMaximum(ChartAxis::Left), b, 2 * pixel);
}

// A tool's result stays in the read-out while the mouse moves on; the next use of a tool gives
// the read-out back to the coordinates.
TEST_F(KineticsWindowTest, ToolResultsStayUntilTheNextToolUse) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(7));
    ASSERT_NE(window(), nullptr);
    TSPR2* w = window();
    w->parentWidget()->resize(900, 600);
    QApplication::processEvents();
    chart().flush();
    using platform::ChartAxis;
    const QPointF middle(
        (chart().axisMinimum(ChartAxis::Bottom) + chart().axisMaximum(ChartAxis::Bottom)) / 2,
        (chart().axisMinimum(ChartAxis::Left) + chart().axisMaximum(ChartAxis::Left)) / 2);
    struct Case {
        const char* name;
        QAction* action;
        std::vector<int> points;
        QString label;
    };
    const Case cases[] = {
        {"distance", form().aSPR2DeltaPoint, {1, 4}, "dX_1="},
        {"gradient", form().aSPR2Gradient, {2, 5}, "Gradient_1="},
        {"region", form().aSPR2DeltaRegion, {1, 2, 4, 6}, "Delta Y_1 (r)="},
    };
    for (const Case& c : cases) {
        runTool(c.action, [&](int step) {
            w->seriesClick(TSPR2::Series1, minutes(c.points[std::size_t(step - 1)]), 0.5);
        });
        ASSERT_TRUE(w->PanX->text().startsWith(c.label)) << c.name;
        const QString x = w->PanX->text();
        const QString y = w->PanY->text();
        mouse(QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseMove, middle * 0.9, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(w->PanX->text(), x) << c.name;
        EXPECT_EQ(w->PanY->text(), y) << c.name;
    }
    // "Coordinates" is the next tool use: the read-out follows the mouse again.
    form().aSPR2Coordinate->trigger();
    EXPECT_TRUE(w->ToolCoordinates);
    EXPECT_TRUE(w->PanX->isVisible());
    mouse(QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(w->PanX->text().startsWith("X= ")) << w->PanX->text().toStdString();
}

// The subsidiary row fills during the run, one reading per kinetic point on the run's time base;
// after the run a click on the subsidiary window still finds its points on that base.
TEST_F(KineticsWindowTest, SubsidiaryDuringKinetics) {
    ASSERT_NO_FATAL_FAILURE(runKinetics(6, true));
    TSubsidiary* sub = kineticsWindows()->subsidiary();
    ASSERT_NE(sub, nullptr);
    const auto& m = measureState();
    EXPECT_EQ(m.MeasMode, ModeIdle);
    // Back to its own timer once the run has ended.
    EXPECT_TRUE(settings().subsidiaryIndependent);
    sub->TimerPeriod.stop();
    settings().subsidiaryIndependent = false;
    platform::Chart& c = *sub->chart();
    ASSERT_GE(c.pointCount(TSubsidiary::Series1), m.KinPointIndex);
    for (int i = 0; i < m.KinPointIndex; ++i)
        EXPECT_LE(std::abs(m.KinData->at(3, i)), 0.45) << i;
    bool found = false;
    for (const QPointF& p : c.points(TSubsidiary::Series1))
        found = found || (p.x() == minutes(3) && p.y() == m.KinData->at(3, 3));
    EXPECT_TRUE(found);

    sub->seriesClick(minutes(3) + 1e-6, 99.0);
    ASSERT_EQ(c.pointCount(TSubsidiary::Series3), 1);
    EXPECT_DOUBLE_EQ(c.arrowEnd(TSubsidiary::Series3, 0).x(), minutes(3));
    EXPECT_DOUBLE_EQ(c.arrowEnd(TSubsidiary::Series3, 0).y(), m.KinData->at(3, 3));

    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (sub->PointAssign)
            sub->seriesClick(minutes(sub->pointStep == 1 ? 1 : 5), 0);
    });
    driver.start();
    form().aSubGradient->trigger();
    EXPECT_EQ(sub->PanX->text(), "Gradient= ");
    const double gradient = (m.KinData->at(3, 5) - m.KinData->at(3, 1)) / (minutes(5) - minutes(1));
    EXPECT_EQ(sub->PanY->text(), QString::number(gradient, 'f', 3));
}

// The temperature window alone: a click picks the nearest drawn point. The points go in as the
// slope kinetics writes them (t / 600 minutes).
TEST(TemperatureWindowTest, ClickReadsTheNearestPointsTemperature) {
    auto& m = measureState();
    m = MeasureState{};
    m.allocateBuffers();
    m.MeasMode = ModeKinetic;
    m.LastMode = ModeKinetic;
    m.KinPointIndex = 3;
    // The window's own range (0 .. 65), not the one that follows the signal.
    settings().followSignal[FollowTemperature] = false;
    TTemper t;
    for (int i = 1; i <= 3; ++i) {
        m.KinData->set(0, i, i * 600.0); // one minute apart
        m.KinData->set(4, i, 20.0 + i * 1.25);
        t.write(m.KinData->at(0, i) / 600.0, m.KinData->at(4, i));
    }
    t.resize(309, 205);
    EXPECT_EQ(t.windowTitle(), " Temperature");
    EXPECT_DOUBLE_EQ(t.chart()->axisMaximum(platform::ChartAxis::Left), 65.0);
    struct Case {
        double x;
        int point;
    };
    for (const Case& c : {Case{1.5, 2}, Case{1.49, 1}, Case{0.2, 1}, Case{3.0, 3}}) {
        t.seriesClick(c.x);
        const double temp = 20.0 + c.point * 1.25;
        EXPECT_EQ(t.Lab->text(), "t= " + QString::number(temp, 'f', 1)) << c.x;
        ASSERT_EQ(t.chart()->pointCount(TTemper::Series3), 1);
        EXPECT_DOUBLE_EQ(t.chart()->arrowEnd(TTemper::Series3, 0).y(), temp + 1);
        EXPECT_DOUBLE_EQ(t.chart()->arrowEnd(TTemper::Series3, 0).x(), c.point);
    }
    t.Lab->clear();
    t.seriesClick(3.5); // beyond the last point
    EXPECT_TRUE(t.Lab->text().isEmpty());

    t.write(1, 30);
    t.clear();
    EXPECT_EQ(t.chart()->pointCount(TTemper::Series1), 0);
    m.freeBuffers();
    settings().followSignal[FollowTemperature] = true;
}

// After a live run the measuring mode is idle again, but the points are still on the run's
// t / 600 base: a click reads the temperature of the point under it, not of another.
TEST(TemperatureWindowTest, AfterALiveRunAClickReadsThePointUnderIt) {
    auto& m = measureState();
    m = MeasureState{};
    m.allocateBuffers();
    m.MeasMode = ModeKinetic;
    m.LastMode = ModeKinetic;
    TTemper t;
    t.resize(309, 205);
    // Ten points, one every 6 s (60 tenths), warming by 0.5 degrees a point.
    for (int i = 1; i <= 10; ++i) {
        m.KinData->set(0, i, i * 60.0);
        m.KinData->set(4, i, 25.0 + i * 0.5);
        t.write(m.KinData->at(0, i) / 600.0, m.KinData->at(4, i));
    }
    m.KinPointIndex = 11;
    m.MeasMode = ModeIdle; // the run has ended

    t.seriesClick(0.7); // 42 s: point 7
    EXPECT_EQ(t.Lab->text(), QStringLiteral("t= 28.5"));
    ASSERT_EQ(t.chart()->pointCount(TTemper::Series3), 1);
    EXPECT_DOUBLE_EQ(t.chart()->arrowEnd(TTemper::Series3, 0).x(), 0.7);

    // A kinetics read from a file of seconds is drawn on t / 60: the click follows the drawing.
    t.clear();
    for (int i = 1; i <= 10; ++i)
        t.write(i * 6.0 / 60.0, 30.0 + i);
    t.seriesClick(0.3); // 18 s: point 3
    EXPECT_EQ(t.Lab->text(), QStringLiteral("t= 33.0"));
    m.freeBuffers();
}

} // namespace
