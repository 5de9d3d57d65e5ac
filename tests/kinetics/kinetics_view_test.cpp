#include "curve/dip.h"
#include "kinetics/kinetics_view.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <gtest/gtest.h>

namespace {

// Kinetics of three points on the slope time base, channel 1 rising by 6 positions (0.1 degree)
// per point from position 90 and channel 2 constant at 90. Prism type 0: the scan is centred on
// water, which degree2index of that prism puts at 71.67289 degrees (worked out by hand), so that
// position p lies at 71.67289 + (p - 93) / 60 degrees.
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
            m.KinData->set(1, i, 90 + 6.0 * i);
            m.KinData->set(2, i, 90);
        }
        auto& s = settings();
        s.ChannelOn = {};
        s.ChannelOn[1] = s.ChannelOn[2] = true;
        s.AxisUnit = UnitDegree;
        s.difference12 = false;
        s.difference21 = false;
        s.Pr_index = 0;
        s.DeviceName = QStringLiteral("Korvane-9");
        s.prismCorrection = 0;
    }
    // degree2index of prism type 0 at the angle of position p, written out.
    static double indexAt(double p) {
        const double x = 71.67289 + (p - 93) / 60;
        return 0.03222 * x - 0.07264 - 0.000175912 * x * x;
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
    // Point 2 of channel 1 is position 102: 1.7 degrees on the curve's scale.
    for (const Case& c : {Case{UnitDegree, 1.7}, Case{UnitArcMinute, 102},
                          Case{UnitArcSecond, 6120}, Case{UnitRefractiveIndex, indexAt(102)}}) {
        settings().AxisUnit = static_cast<quint8>(c.unit);
        const PlottedPoint p = plottedPoint(2);
        EXPECT_DOUBLE_EQ(p.minutes, 0.5);
        ASSERT_TRUE(p.channel1);
        EXPECT_NEAR(*p.channel1, c.channel1At2, c.unit == UnitRefractiveIndex ? 2e-5 : 1e-9)
            << c.unit;
        EXPECT_FALSE(p.difference);
    }
    settings().AxisUnit = UnitDegree;
    // Relative units are plotted raw whatever the unit says, and titled "r.u.".
    measureState().BaseMode = 0;
    EXPECT_DOUBLE_EQ(*plottedPoint(2).channel1, 102);
    EXPECT_EQ(kineticsAxisTitle(), "r.u.");
    measureState().BaseMode = 2;
    EXPECT_EQ(kineticsAxisTitle(), "degree");

    // Difference 2-1 after converting each channel; no series of their own.
    settings().difference21 = true;
    normaliseDifference();
    const PlottedPoint d = plottedPoint(2);
    ASSERT_TRUE(d.difference);
    EXPECT_NEAR(*d.difference, 90 / 60.0 - 102 / 60.0, 1e-12);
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
    // Channel 2 at KinPointIndex - 2 = 1: position 90, 1.5 degrees.
    struct Case {
        int unit;
        double shift;
    };
    for (const Case& c : {Case{UnitDegree, 1.5}, Case{UnitArcMinute, 90}, Case{UnitArcSecond, 5400},
                          Case{UnitRefractiveIndex, indexAt(90)}}) {
        settings().AxisUnit = static_cast<quint8>(c.unit);
        EXPECT_NEAR(differenceAxisShift(), c.shift, c.unit == UnitRefractiveIndex ? 2e-5 : 1e-9)
            << c.unit;
    }
    // Raw slope kinetics move by the raw value.
    measureState().BaseMode = 0;
    EXPECT_DOUBLE_EQ(differenceAxisShift(), 90);
    // Fewer than two points: 2 in slope modes, 1000 otherwise (then converted).
    measureState().KinPointIndex = 1;
    EXPECT_DOUBLE_EQ(differenceAxisShift(), 2);
    measureState().LastMode = ModeIdle;
    settings().AxisUnit = UnitDegree;
    EXPECT_DOUBLE_EQ(differenceAxisShift(), 1000);
}

TEST_F(KineticsViewTest, RegionDeltaAveragesRawValuesThenConverts) {
    // Means of channel 1 over points 0..1 (93) and 2..3 (105): 12 positions apart, 0.2 degree;
    // in refractive index the difference of the indices there.
    struct Case {
        int channel, unit;
        double delta;
    };
    for (const Case& c :
         {Case{1, UnitDegree, 0.2}, Case{1, UnitRefractiveIndex, indexAt(105) - indexAt(93)},
          Case{1, UnitArcMinute, 12}, Case{1, UnitArcSecond, 720}, Case{2, UnitDegree, 0},
          Case{0, UnitDegree, 0.2}}) {
        EXPECT_NEAR(regionDelta(c.channel, 0, 1, 2, 3, c.unit), c.delta, 1e-6)
            << c.channel << " " << c.unit;
    }
    EXPECT_EQ(firstPointAtOrAfter(0.375, 3), 2);
    EXPECT_EQ(firstPointAtOrAfter(5, 3), 4);
    // "spr2" kinetics of a file hold 1/360 degree.
    measureState().LastMode = ModeIdle;
    EXPECT_NEAR(regionDelta(1, 0, 1, 2, 3, UnitDegree), 12 / 360.0, 1e-12);
}

} // namespace
