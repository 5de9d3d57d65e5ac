#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_windows_ui.h"
#include "kinetics/kinetics_windows_ui.h"
#include "kinetics/subsidiary_window.h"
#include "platform/chart_widget.h"
#include "platform/event_pump.h"
#include "platform/messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The subsidiary window opened while the program is idle: it samples the simulator's auxiliary
// input on its own timer (independent mode).
class SubsidiaryWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        options_.connectWindows = connectProgramWindows;
        {
            ScopedMessageResponder quiet;
            ASSERT_TRUE(startProgram({}));
        }
        settings().subsidiaryPeriod = 1; // 100 ms
        ASSERT_TRUE(form().aSubsidiary->isEnabled());
        form().aSubsidiary->trigger();
        ASSERT_NE(window(), nullptr);
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? Button::No : Button::Yes;
            });
            closeProgram();
        }
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        ProgramTest::TearDown();
    }

    TSubsidiary* window() { return kineticsWindows() ? kineticsWindows()->subsidiary() : nullptr; }
    platform::Chart& chart() { return *window()->chart(); }
    int points() { return chart().pointCount(TSubsidiary::Series1); }
    double lastValue() { return chart().point(TSubsidiary::Series1, points() - 1).y(); }

    // Waits for `more` new points; a guard against a hang, not a measure of speed.
    void waitPoints(int more) {
        const int target = points() + more;
        QElapsedTimer guard;
        guard.start();
        QTimer tick; // wakes the pump even if nothing else happens
        tick.start(20);
        platform::pumpUntil([&] { return points() >= target || guard.elapsed() > 15000; });
        ASSERT_GE(points(), target) << "no subsidiary points";
    }

    // Auxiliary input 0 reads the program sent.
    int auxReads() {
        int n = 0;
        for (const Bytes& f : frames())
            if (f.size() >= 3 && f[1] == 11 && f[2] == 0)
                ++n;
        return n;
    }

    QAction* menuItem(const QString& text) {
        for (QAction* a : window()->PopupMenu2->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

    void mouseMove(const QPointF& value) {
        QWidget* viewport = chart().findChild<QGraphicsView*>()->viewport();
        const QPointF at =
            chart().pixelOf(value) - QPointF(viewport->mapTo(&chart(), QPoint(0, 0)));
        QMouseEvent e(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
};

TEST_F(SubsidiaryWindowTest, IndependentModeSamplesOnItsOwnTimer) {
    EXPECT_TRUE(settings().subsidiaryIndependent);
    EXPECT_TRUE(window()->TimerPeriod.isActive());
    EXPECT_EQ(window()->TimerPeriod.interval(), 100);
    EXPECT_EQ(window()->windowTitle(), "Subsidiary");
    server_->clearTrace();
    waitPoints(3);
    const auto& m = measureState();
    // Idle: every reading is written at point 0, its time in seconds, plotted in minutes.
    EXPECT_EQ(m.KinPointIndex, 0);
    const QPointF last = chart().point(TSubsidiary::Series1, points() - 1);
    EXPECT_DOUBLE_EQ(last.y(), m.KinData->at(3, 0));
    EXPECT_DOUBLE_EQ(last.x(), m.KinData->at(0, 0) / 60.0);
    for (int i = 1; i < points(); ++i)
        EXPECT_GT(chart().point(TSubsidiary::Series1, i).x(),
                  chart().point(TSubsidiary::Series1, i - 1).x());
    // Gain 1, no pedestal: minus the simulator's slow signal of at most 0.45 V.
    EXPECT_LE(std::abs(last.y()), 0.45);
    EXPECT_EQ(window()->Lab->text(), "V= " + QString::number(last.y(), 'f', 3));
    EXPECT_TRUE(
        QRegularExpression("^\\d+h \\d\\dm \\d\\ds$").match(window()->Lab1->text()).hasMatch())
        << window()->Lab1->text().toStdString();
    // One reading per point without averaging.
    EXPECT_EQ(auxReads(), points());
}

TEST_F(SubsidiaryWindowTest, AveragingReadsSeveralTimesPerPoint) {
    settings().subsidiaryAverNumber = 3;
    QAction* averaging = menuItem("Averaging");
    ASSERT_NE(averaging, nullptr);
    EXPECT_FALSE(window()->Panel1->isVisible());
    averaging->trigger();
    EXPECT_TRUE(settings().subsidiaryAveraging);
    EXPECT_EQ(window()->Panel1->text(), "Aver. 3");
    EXPECT_TRUE(window()->Panel1->isVisible());
    waitPoints(1);
    server_->clearTrace();
    const int before = points();
    waitPoints(2);
    EXPECT_EQ(auxReads(), 3 * (points() - before));

    averaging->trigger();
    EXPECT_FALSE(window()->Panel1->isVisible());
    server_->clearTrace();
    const int after = points();
    waitPoints(2);
    EXPECT_EQ(auxReads(), points() - after);
}

// Pedestal and clipping on the stored value: the simulator's signal stays within 0.45 V, so a
// pedestal of 7 V puts the value beyond the clipping limit.
TEST_F(SubsidiaryWindowTest, PedestalAndClipping) {
    struct Case {
        double pedestal;
        bool clip;
        double low, high;
    };
    for (const Case& c : {Case{7, true, -5, -5}, Case{-7, true, 5, 5}, Case{7, false, -7.45, -6.55},
                          Case{0, true, -0.45, 0.45}}) {
        settings().subsidiaryPedestal = c.pedestal;
        settings().subsidiaryErrorCorr = c.clip;
        waitPoints(2); // the first may have been read before the change
        EXPECT_GE(lastValue(), c.low) << c.pedestal << " " << c.clip;
        EXPECT_LE(lastValue(), c.high) << c.pedestal << " " << c.clip;
        EXPECT_DOUBLE_EQ(measureState().KinData->at(3, 0), lastValue());
    }
}

TEST_F(SubsidiaryWindowTest, AxisAutoFollowsTheData) {
    using platform::ChartAxis;
    // "Axis Auto" decides the range while the window does not follow the signal.
    QAction* follow = menuItem("Follow signal");
    ASSERT_NE(follow, nullptr);
    ASSERT_TRUE(follow->isChecked());
    follow->trigger();
    EXPECT_DOUBLE_EQ(chart().axisMinimum(ChartAxis::Left), -5.0);
    EXPECT_DOUBLE_EQ(chart().axisMaximum(ChartAxis::Left), 5.0);
    QAction* axisAuto = menuItem("Axis Auto");
    ASSERT_NE(axisAuto, nullptr);
    axisAuto->trigger();
    EXPECT_TRUE(settings().subsidiaryAxisAuto);
    waitPoints(3);
    double low = 1e9, high = -1e9;
    for (const QPointF& p : chart().points(TSubsidiary::Series1))
        low = std::min(low, p.y()), high = std::max(high, p.y());
    // The automatic range holds the readings of at most 0.45 V and is far narrower than 10 V.
    EXPECT_LE(chart().axisMinimum(ChartAxis::Left), low);
    EXPECT_GE(chart().axisMaximum(ChartAxis::Left), high);
    EXPECT_LT(chart().axisMaximum(ChartAxis::Left) - chart().axisMinimum(ChartAxis::Left), 2.0);
    axisAuto->trigger();
    EXPECT_DOUBLE_EQ(chart().axisMinimum(ChartAxis::Left), -5.0);
    EXPECT_DOUBLE_EQ(chart().axisMaximum(ChartAxis::Left), 5.0);
}

// In independent mode the tools use the mouse position; the gradient needs recorded kinetic
// points and so does not start.
TEST_F(SubsidiaryWindowTest, ToolsInIndependentMode) {
    waitPoints(2);
    QStringList notices;
    const QPointF clicks[] = {{0.5, 0.25}, {2.0, -1.0}};
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!window()->PointAssign)
            return;
        notices << form().noticePanel()->text();
        const QPointF c = clicks[window()->pointStep - 1];
        window()->seriesClick(c.x(), c.y());
    });
    driver.start();
    form().aSubDeltaPoint->trigger();
    EXPECT_EQ(notices, (QStringList{" Assign first point. ", " Assign second point. "}));
    EXPECT_EQ(window()->PanX->text(), "dX=1.5000");
    EXPECT_EQ(window()->PanY->text(), "dY=-1.2500");
    EXPECT_TRUE(window()->PanX->isVisible());
    EXPECT_EQ(chart().pointCount(TSubsidiary::Series3), 2);
    EXPECT_FALSE(form().aSubDeltaPoint->isChecked());

    notices.clear();
    form().aSubGradient->trigger();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(form().aSubGradient->isChecked());

    // Without a tool a click marks the mouse position and reads it out as point 0.
    window()->seriesClick(1.0, 0.125);
    EXPECT_EQ(window()->Lab->text(), "Curve# 0");
    EXPECT_EQ(window()->Lab1->text(), "Value = 0.1250");
    ASSERT_EQ(chart().pointCount(TSubsidiary::Series3), 1);
    EXPECT_DOUBLE_EQ(chart().arrowEnd(TSubsidiary::Series3, 0).y(), 0.125);

    // The coordinates read-out follows the mouse.
    form().aSubCoordinate->trigger();
    EXPECT_TRUE(window()->PanX->isVisible());
    chart().flush();
    mouseMove({chart().axisMaximum(platform::ChartAxis::Bottom) / 2, 1.0});
    EXPECT_TRUE(window()->PanX->text().startsWith("X= "));
    EXPECT_NEAR(window()->PanY->text().mid(3).toDouble(), 1.0, 0.05);
    EXPECT_EQ(window()->PanY->text().section('.', 1).size(), 4);
}

TEST_F(SubsidiaryWindowTest, DeleteWindowStopsTheReadings) {
    waitPoints(1);
    QAction* remove = menuItem("Delete Window");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(settings().subsidiaryOn);
    EXPECT_FALSE(form().aSubsidiary->isChecked());
    server_->clearTrace();
    // Several periods later no reading has been asked for.
    bool waited = false;
    QTimer::singleShot(500, [&] { waited = true; });
    platform::pumpUntil([&] { return waited; });
    EXPECT_EQ(auxReads(), 0);
    // Switched on again, it comes back empty and samples again.
    form().aSubsidiary->trigger();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(settings().subsidiaryOn);
    waitPoints(1);
}

} // namespace
