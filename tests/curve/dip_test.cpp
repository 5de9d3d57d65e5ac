#include "curve/dip.h"
#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Degree2Index, ConstantsByPrismTypeAndDevice) {
    struct Case {
        double x;
        int prism;
        const char* device;
        double expected;
    };
    const Case cases[] = {
        {72, 0, "Korvane-9", 0.03222 * 72 - 0.07264 - 0.000175912 * 72 * 72}, // about 1.33527
        {72, 2, "Korvane-71", 0.03733 * 72 - 0.15427 - 0.000204024 * 72 * 72},
        {72, 2, "Korvane-9", 0.03349 * 72 - 0.05401 - 0.000182407 * 72 * 72},
        {72, 2, "korvane-71", 0.03349 * 72 - 0.05401 - 0.000182407 * 72 * 72}, // exact name only
        {65, 3, "Korvane-9", 0.03558 * 65 - 0.16175 - 0.000194874 * 65 * 65},
        {100, 0, "Korvane-9", 0},
        {100, 3, "Korvane-9", 0},
        {100, 1, "Korvane-9", 100},
        {61.5, 1, "Korvane-9", 61.5},
        {61.5, 7, "Korvane-9", 61.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(degree2index(c.x, c.prism, c.device), c.expected)
            << c.x << " " << c.prism << " " << c.device;
    EXPECT_NEAR(degree2index(72, 0, "Korvane-9"), 1.33527, 0.00001);
}

// Kinetic angle values are scanner positions, one arc minute each, as on the curve: a shift of
// one position is one arc minute in the kinetics too.
TEST(ToAxisUnit, Conversions) {
    EXPECT_DOUBLE_EQ(ToAxisUnit(3600, UnitArcSecond), 216000);
    EXPECT_DOUBLE_EQ(ToAxisUnit(3600, UnitArcMinute), 3600);
    EXPECT_DOUBLE_EQ(ToAxisUnit(3600, UnitDegree), 60);
    EXPECT_DOUBLE_EQ(ToAxisUnit(94, UnitArcMinute) - ToAxisUnit(93, UnitArcMinute), 1);
    EXPECT_DOUBLE_EQ(curveAngle(93, CurveSource::Scan), 1.55);
    EXPECT_DOUBLE_EQ(ToAxisUnit(-12.5, UnitRelative), -12.5);
}

// The refractive index of a kinetic value: the scan is centred on the resonance of water
// (1.3330) at position 93, where degree2index of prism type 0 gives 1.3330 at the angle worked
// out by hand, 71.67289 degrees (the smaller root of q x^2 - a x + (1.3330 - b) = 0). The setting
// "prism correction" moves the scale by its arc minutes.
TEST(ToAxisUnit, RefractiveIndexOfTheScanAngle) {
    const Settings saved = settings();
    settings().Pr_index = 0;
    settings().DeviceName = QStringLiteral("Korvane-9");
    settings().prismCorrection = 0;
    const double water = 71.67289;
    EXPECT_NEAR(scanAngleOrigin(), water - 93.0 / 60.0, 1e-5);
    EXPECT_NEAR(ToAxisUnit(93, UnitRefractiveIndex), 1.3330, 1e-5);
    const double x = water + 1.0; // a degree further
    EXPECT_NEAR(ToAxisUnit(153, UnitRefractiveIndex), 0.03222 * x - 0.07264 - 0.000175912 * x * x,
                2e-5);
    for (double n : {1.0, 1.3330, 1.38})
        EXPECT_NEAR(degree2index(*index2degree(n, 0, QStringLiteral("Korvane-9"))), n, 1e-12);
    EXPECT_FALSE(index2degree(1.3330, 1, QStringLiteral("Korvane-9")).has_value());

    settings().prismCorrection = 60;
    EXPECT_NEAR(ToAxisUnit(33, UnitRefractiveIndex), 1.3330, 1e-5);
    // Prisms without a formula pass the scan angle through, from the scan's start.
    settings().Pr_index = 1;
    EXPECT_DOUBLE_EQ(scanAngleOrigin(), 0.0);
    EXPECT_DOUBLE_EQ(ToAxisUnit(93, UnitRefractiveIndex), 1.55);
    settings() = saved;
}

class LocateDipTest : public ::testing::Test {
protected:
    CurveBuffer curve;
    void fill(int row, const std::vector<int>& y) {
        for (std::size_t i = 0; i < y.size(); ++i)
            curve.set(row, static_cast<int>(i), y[i]);
    }
    std::vector<int> plotted(int count, int channel, DipLimits* limits = nullptr) {
        std::vector<int> out;
        const DipLimits l = LocateDip(curve, count, channel, 100, [&](int i) { out.push_back(i); });
        if (limits)
            *limits = l;
        return out;
    }
};

TEST_F(LocateDipTest, FindsTheWallsOfADip) {
    // A V-shaped dip: falling by 100 a sample to index 30, then rising again.
    std::vector<int> y;
    for (int i = 0; i < 62; ++i)
        y.push_back(3500 - 100 * std::max(0, std::min(i, 30) - 0) + 100 * std::max(0, i - 30));
    fill(1, y);
    DipLimits limits;
    const auto points = plotted(62, 1, &limits);
    ASSERT_FALSE(points.empty());
    // The first window that lies wholly on measured samples is 7 (the one at 6 would need the
    // sample before the first); it already falls, so the dip's left limit is 7 + 7.
    EXPECT_EQ(limits.leftLimit, 14);
    EXPECT_EQ(points.front(), 14);
    // D(i) stops being negative once the rise outweighs the fall: the bottom lies near 30 - 1.5.
    EXPECT_GE(limits.bottonLimit, 28);
    EXPECT_LE(limits.bottonLimit, 30);
    // Consecutive indices, and none needs a sample past the measured ones.
    for (std::size_t k = 1; k < points.size(); ++k)
        EXPECT_EQ(points[k], points[k - 1] + 1);
    EXPECT_LE(points.back() + 8, 61);
}

TEST_F(LocateDipTest, TooFewSamplesPlotNothing) {
    fill(1, {3000, 2000, 1000});
    DipLimits limits;
    EXPECT_TRUE(plotted(3, 1, &limits).empty());
    EXPECT_EQ(limits.leftLimit, 7);
    EXPECT_EQ(limits.bottonLimit, 0);
}

TEST_F(LocateDipTest, MonotonicRisingCurveHasNoDip) {
    std::vector<int> y;
    for (int i = 0; i < 62; ++i)
        y.push_back(1000 + 30 * i);
    fill(2, y);
    EXPECT_TRUE(plotted(62, 2).empty());
}

TEST_F(LocateDipTest, Channel1RisesThroughSmallDropsChannel2StopsAtThem) {
    // A steep fall, a step up of 20 that starts the rising part, a flat top, and at sample 45 a
    // drop of a single count, which the windows at 37..40 see as a fall of 1.
    std::vector<int> y(62, 520);
    for (int i = 0; i < 20; ++i)
        y[static_cast<std::size_t>(i)] = 3500 - 150 * i;
    y[20] = 500;
    y[45] = 519;
    fill(1, y);
    fill(2, y);
    const auto one = plotted(62, 1);
    const auto two = plotted(62, 2);
    ASSERT_FALSE(two.empty());
    EXPECT_EQ(two.back(), 36);
    EXPECT_GT(one.back(), 40);
    EXPECT_EQ(std::vector<int>(one.begin(), one.begin() + static_cast<long>(two.size())), two);
}

TEST(RateConstants, TextsAndTheirConditions) {
    KinBuffer kin;
    kin.set(0, 4, 10), kin.set(0, 5, 20);
    kin.set(1, 4, 1.0), kin.set(1, 5, 2.5);
    kin.set(2, 4, 3.0), kin.set(2, 5, 2.0);
    auto t = rateConstants(kin, 5, true, true, true);
    EXPECT_EQ(t.text[0], QString("K1= 0.150"));
    EXPECT_EQ(t.text[1], QString("K2= -0.100"));
    EXPECT_EQ(t.text[2], QString("K3= -0.250"));

    t = rateConstants(kin, 5, true, false, true);
    EXPECT_EQ(t.text[1], QString());
    EXPECT_EQ(t.text[2], QString()); // K3 needs both channels
    t = rateConstants(kin, 5, true, true, false);
    EXPECT_EQ(t.text[0], QString());

    // Equal times: the division by zero leaves every computed label as it was.
    kin.set(0, 5, 10);
    t = rateConstants(kin, 5, true, true, true);
    EXPECT_FALSE(t.text[0].has_value());
    EXPECT_FALSE(t.text[2].has_value());
}

} // namespace
