#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "curve/dip.h"
#include "kinetics/kinetics_state.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "kinetics/temperature_window.h"
#include "measure/kinetics.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"

#include <QLabel>
#include <QTimer>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The whole program on a simulated instrument that marks its scan positions: a single
// measurement, then a short slope kinetics through the "Kinetic" action.
class KineticsWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        sim::InstrumentConfig config;
        config.forLabel = true;
        instrument_ = std::make_unique<sim::Instrument>(config);
        server_ = std::make_unique<sim::PtyServer>(*instrument_);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        storeDeviceSetUp();
        store(QStringLiteral("Device"), QStringLiteral("for_label"), 1);
        options_.connectWindows = connectProgramWindows;
        // The simulated scanner rests where the program computed its slope.
        setWorkingPointHook([this](double p0) {
            server_->withInstrument([p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
        });
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            // Keep the kinetics unsaved: no file dialog in a test.
            ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? Button::No : Button::Yes;
            });
            closeProgram();
        }
        setWorkingPointHook({});
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        ProgramTest::TearDown();
    }

    // A scan, then kinetics until `points` points are in, stopped by the stop action.
    void runKinetics(int points) {
        {
            ScopedMessageResponder quiet;
            ASSERT_TRUE(startProgram({}));
        }
        form().aSingleMeas->trigger();
        auto& m = measureState();
        int best = 10;
        double drop = 0;
        for (int i = 10; i < m.CurvePointCount - 10; ++i) {
            const double d = m.CurveData->at(1, i - 2) - m.CurveData->at(1, i + 2);
            if (d > drop)
                drop = d, best = i;
        }
        settings().slopePosition = static_cast<quint16>(best);
        settings().kineticPeriod = 1;
        settings().kineticTime = 10;
        m.BaseMode = 2;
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
    QStringList texts_;
};

TEST_F(KineticsWindowTest, ARunDrawsBothChannelsWithConstants) {
    runKinetics(6);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(texts_, QStringList{"Are You Sure?"});
    const auto& m = measureState();
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_GE(m.KinPointIndex, 6);
    EXPECT_EQ(chart().pointCount(TSPR2::Series1), m.KinPointIndex);
    EXPECT_EQ(chart().pointCount(TSPR2::Series2), m.KinPointIndex);
    // Minutes on the t / 600 base, degrees (unit 2) from the stored 1/360-degree values.
    const QPointF p = chart().point(TSPR2::Series1, 2);
    EXPECT_DOUBLE_EQ(p.x(), m.KinData->at(0, 3) / 600.0);
    EXPECT_DOUBLE_EQ(p.y(), m.KinData->at(1, 3) / 360.0);
    EXPECT_EQ(chart().axisTitle(platform::ChartAxis::Left), "degree");
    EXPECT_TRUE(window()->LabelK1->text().startsWith("K1= "));
    EXPECT_TRUE(window()->LabelK2->text().startsWith("K2= "));
    EXPECT_TRUE(window()->labelK3->text().startsWith("K3= "));
    ASSERT_NE(curveWindows()->window(), nullptr);
    EXPECT_TRUE(appState().kineticsUnsaved);
    EXPECT_EQ(kineticsDisplay().KinAxisTitle, "degree");
}

TEST_F(KineticsWindowTest, UnitChangeAndDifferenceModeRedraw) {
    runKinetics(5);
    ASSERT_NE(window(), nullptr);
    const auto& m = measureState();
    const double v = m.KinData->at(1, 2);

    window()->setUnit(UnitArcSecond);
    EXPECT_EQ(chart().axisTitle(platform::ChartAxis::Left), "sec");
    EXPECT_EQ(kineticsDisplay().KinAxisTitle, "Angle sec.");
    // The redraw covers points 1 .. KinPointIndex - 1.
    ASSERT_EQ(chart().pointCount(TSPR2::Series1), m.KinPointIndex - 1);
    EXPECT_DOUBLE_EQ(chart().point(TSPR2::Series1, 1).y(), v * 10);

    const double minBefore = chart().axisMinimum(platform::ChartAxis::Left);
    window()->setDifference(1, true);
    EXPECT_TRUE(kineticsDisplay().DiffMode);
    EXPECT_EQ(window()->windowTitle(), "SPR 2 - difference mode 1-2");
    EXPECT_TRUE(chart().seriesActive(TSPR2::Series5));
    EXPECT_FALSE(chart().seriesActive(TSPR2::Series1));
    ASSERT_EQ(chart().pointCount(TSPR2::Series5), m.KinPointIndex - 1);
    EXPECT_NEAR(chart().point(TSPR2::Series5, 1).y(), (v - m.KinData->at(2, 2)) * 10, 1e-6);
    // The value axis moved by channel 2's value at KinPointIndex - 2, in arc-seconds.
    const double shift = m.KinData->at(2, m.KinPointIndex - 2) / 360.0 * 3600;
    EXPECT_NEAR(chart().axisMinimum(platform::ChartAxis::Left), minBefore - shift, 1e-6);

    // Checking the other one unchecks the first.
    window()->setDifference(2, true);
    EXPECT_FALSE(settings().difference12);
    EXPECT_TRUE(settings().difference21);
    EXPECT_FALSE(window()->diff12Item->isChecked());
    EXPECT_EQ(window()->windowTitle(), "SPR 2 - difference mode 2-1");
}

TEST_F(KineticsWindowTest, AClickSelectsTheNearestPoint) {
    runKinetics(5);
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
    runKinetics(5);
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

// The temperature window alone: a click picks the nearest recorded point.
TEST(TemperatureWindowTest, ClickReadsTheNearestPointsTemperature) {
    auto& m = measureState();
    m = MeasureState{};
    m.allocateBuffers();
    m.MeasMode = ModeKinetic;
    m.KinPointIndex = 3;
    for (int i = 0; i <= 3; ++i) {
        m.KinData->set(0, i, i * 600.0); // one minute apart
        m.KinData->set(4, i, 20.0 + i * 1.25);
    }
    TTemper t;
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

    // Outside slope kinetics the times are seconds.
    m.MeasMode = ModeIdle;
    t.seriesClick(0.05); // 3 s: nearest is point 0 -> at least 1
    EXPECT_EQ(t.Lab->text(), "t= " + QString::number(21.25, 'f', 1));

    t.write(1, 30);
    t.clear();
    EXPECT_EQ(t.chart()->pointCount(TTemper::Series1), 0);
    m.freeBuffers();
}

} // namespace
