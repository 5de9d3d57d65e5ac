#include "app/settings.h"
#include "curve/dip.h"
#include "kinetics/kinetics_state.h"
#include "kinetics/kinetics_view.h"
#include "measure/state.h"

#include <gtest/gtest.h>

namespace {

// Kinetics of three points on the slope time base, channel 1 rising by 36 (0.1 degree) per point
// and channel 2 constant.
class KineticsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        measureState() = MeasureState{};
        kineticsDisplay() = KineticsDisplayState{};
        auto& m = measureState();
        m.allocateBuffers();
        m.LastMode = ModeKinetic;
        m.BaseMode = 2;
        m.KinPointIndex = 3;
        for (int i = 0; i <= 3; ++i) {
            m.KinData->set(0, i, i * 150.0); // a quarter minute apart
            m.KinData->set(1, i, 3600 + 36.0 * i);
            m.KinData->set(2, i, 3600);
        }
        auto& s = settings();
        s.ChannelOn = {};
        s.ChannelOn[1] = s.ChannelOn[2] = true;
        s.AxisUnit = UnitDegree;
        s.difference12 = false;
        s.difference21 = false;
        s.Pr_index = 0;
    }
    void TearDown() override {
        settings() = saved_;
        measureState() = MeasureState{};
        kineticsDisplay() = KineticsDisplayState{};
    }
    Settings saved_;
};

TEST_F(KineticsViewTest, NearestPointTakesTheLaterAtHalfway) {
    struct Case {
        double x;
        std::optional<int> point;
    };
    for (const Case& c : {Case{0.375, 2}, Case{0.37, 1}, Case{0.25, 1}, Case{0.0, 1}, Case{-1, 1},
                          Case{0.75, 3}, Case{0.76, std::nullopt}}) {
        EXPECT_EQ(nearestPoint(c.x, 3, kineticMinutes), c.point) << c.x;
    }
    // Seconds outside the slope modes.
    measureState().LastMode = ModeIdle;
    EXPECT_DOUBLE_EQ(kineticMinutes(2), 5.0);
}

TEST_F(KineticsViewTest, PlottedValuesByUnitAndMode) {
    struct Case {
        int unit;
        double channel1At2;
    };
    for (const Case& c :
         {Case{UnitDegree, 3672 / 360.0}, Case{UnitArcMinute, 3672 / 6.0},
          Case{UnitArcSecond, 36720.0}, Case{UnitRefractiveIndex, degree2index(3672 / 360.0)}}) {
        settings().AxisUnit = static_cast<quint8>(c.unit);
        const PlottedPoint p = plottedPoint(2);
        EXPECT_DOUBLE_EQ(p.minutes, 0.5);
        ASSERT_TRUE(p.channel1);
        EXPECT_DOUBLE_EQ(*p.channel1, c.channel1At2) << c.unit;
        EXPECT_FALSE(p.difference);
    }
    settings().AxisUnit = UnitDegree;
    // Relative units are plotted raw whatever the unit says, and titled "r.u.".
    measureState().BaseMode = 0;
    EXPECT_DOUBLE_EQ(*plottedPoint(2).channel1, 3672);
    EXPECT_EQ(kineticsAxisTitle(), "r.u.");
    measureState().BaseMode = 2;
    EXPECT_EQ(kineticsAxisTitle(), "degree");

    // Difference 2-1 after converting each channel; no series of their own.
    settings().difference21 = true;
    normaliseDifference();
    const PlottedPoint d = plottedPoint(2);
    ASSERT_TRUE(d.difference);
    EXPECT_DOUBLE_EQ(*d.difference, 3600 / 360.0 - 3672 / 360.0);
    EXPECT_FALSE(d.channel1);

    // Outside the slope modes only positive values are drawn, on the seconds base.
    measureState().LastMode = ModeIdle;
    settings().difference21 = false;
    normaliseDifference();
    measureState().KinData->set(2, 2, -5);
    const PlottedPoint o = plottedPoint(2);
    EXPECT_DOUBLE_EQ(o.minutes, 5.0);
    EXPECT_TRUE(o.channel1);
    EXPECT_FALSE(o.channel2);
}

TEST_F(KineticsViewTest, BothDifferenceFlagsKeepOnlyOneTwo) {
    settings().difference12 = true;
    settings().difference21 = true;
    EXPECT_TRUE(normaliseDifference());
    EXPECT_TRUE(settings().difference12);
    EXPECT_FALSE(settings().difference21);
    settings().difference12 = false;
    EXPECT_FALSE(normaliseDifference());
}

TEST_F(KineticsViewTest, DifferenceAxisShift) {
    settings().difference12 = true;
    // Channel 2 at KinPointIndex - 2 = 1: 3600 / 360 = 10 degrees.
    struct Case {
        int unit;
        double shift;
    };
    for (const Case& c :
         {Case{UnitDegree, 10}, Case{UnitArcMinute, 600}, Case{UnitArcSecond, 36000},
          Case{UnitRefractiveIndex, degree2index(10)}}) {
        settings().AxisUnit = static_cast<quint8>(c.unit);
        EXPECT_DOUBLE_EQ(differenceAxisShift(), c.shift) << c.unit;
    }
    // Raw slope kinetics move by the raw value.
    measureState().BaseMode = 0;
    EXPECT_DOUBLE_EQ(differenceAxisShift(), 3600);
    // Fewer than two points: 2 in slope modes, 1000 otherwise (then converted).
    measureState().KinPointIndex = 1;
    EXPECT_DOUBLE_EQ(differenceAxisShift(), 2);
    measureState().LastMode = ModeIdle;
    settings().AxisUnit = UnitDegree;
    EXPECT_DOUBLE_EQ(differenceAxisShift(), 1000);
}

TEST_F(KineticsViewTest, RegionDeltaAveragesRawValuesThenConverts) {
    // Means of channel 1 over points 0..1 (3618) and 2..3 (3690): 72 raw units apart.
    struct Case {
        int channel, unit;
        double delta;
    };
    for (const Case& c :
         {Case{1, UnitDegree, 0.2}, Case{1, UnitRefractiveIndex, 0.2}, Case{1, UnitArcMinute, 12},
          Case{1, UnitArcSecond, 720}, Case{2, UnitDegree, 0}, Case{0, UnitDegree, 0.2}}) {
        EXPECT_NEAR(regionDelta(c.channel, 0, 1, 2, 3, c.unit), c.delta, 1e-12)
            << c.channel << " " << c.unit;
    }
    EXPECT_EQ(firstPointAtOrAfter(0.375, 3), 2);
    EXPECT_EQ(firstPointAtOrAfter(5, 3), 4);
}

} // namespace
