#include "analysis/rate_constants.h"

#include "state/measure_state.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace analysis;

namespace {

// The default locale is process-wide; each test that formats numbers pins it.
class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// A slot holding an association curve v = a (1 - exp(-k t)) at t = 10, 20, ... (raw units).
void fillAssociation(AssSlot& slot, int n, double a = 500.0, double k = 0.004) {
    slot.n = n;
    for (int i = 1; i <= n; ++i) {
        slot.t[i] = 10.0 * i;
        slot.v[i] = a * (1.0 - std::exp(-k * slot.t[i]));
    }
}

// The local rate at i as the calculation defines it, written out here from the definition.
double rateAt(const AssSlot& slot, int i, int e) {
    const double d = (slot.v[i] - slot.v[i + 1]) / (slot.t[i] - slot.t[i + 1]);
    return d / (slot.v[e] - slot.v[i]);
}

} // namespace

TEST(FormatF, RoundsToSignificantDigitsThenToDecimals) {
    LocaleGuard c(QLocale::c());
    struct Case {
        double x;
        int p, d;
        const char* text;
    };
    const Case cases[] = {
        {0.2, 7, 2, "0.20"},
        {123.456, 5, 3, "123.460"}, // five significant digits, then three decimals
        {1.23456, 6, 2, "1.23"},    // decimals cut what the precision kept
        {-12.345678, 5, 3, "-12.346"},
        {0.0, 5, 3, "0.000"},
        {-0.001, 7, 2, "0.00"}, // rounds to zero: no sign
        {99999.4, 5, 2, "99999.00"},
        {123456789.0, 5, 2, "1.2346E8"}, // integer part longer than the precision
        {99999.6, 5, 1, "1E5"},          // rounding carries into a sixth digit
        {-2500000.0, 3, 2, "-2.5E6"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(formatF(k.x, k.p, k.d), QString::fromLatin1(k.text)) << k.x;
    EXPECT_EQ(formatF(std::nan(""), 5, 2), "NAN");
    EXPECT_EQ(formatF(-INFINITY, 5, 2), "-INF");
}

TEST(FormatF, UsesTheLocaleDecimalSeparator) {
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatF(0.2, 7, 2), "0,20");
    EXPECT_EQ(formatF(1234.5, 6, 1), "1234,5"); // no group separators
    EXPECT_EQ(formatF(1.5e9, 5, 2), "1,5E9");
}

TEST(LoadSlot, CopiesPointsBeforeTheNewestIndexScaled) {
    auto kin = std::make_unique<KinBuffer>();
    for (int i = 1; i <= 10; ++i) {
        kin->set(0, i, 100.0 * i);
        kin->set(1, i, 0.5 * i);
        kin->set(2, i, -2.0 * i);
    }
    AssSlot slot;
    slot.v[7] = 99; // left from an earlier kinetics
    EXPECT_EQ(loadSlot(slot, *kin, 6, 1, true), 0);
    ASSERT_EQ(slot.n, 5);
    EXPECT_DOUBLE_EQ(slot.t[5], 500.0);
    EXPECT_DOUBLE_EQ(slot.v[5], 0.5 * 5 * 360.0);
    EXPECT_DOUBLE_EQ(slot.v[7], 0.0);

    EXPECT_EQ(loadSlot(slot, *kin, 11, 2, false), 0);
    ASSERT_EQ(slot.n, 10);
    EXPECT_DOUBLE_EQ(slot.v[10], -20.0);

    EXPECT_EQ(loadSlot(slot, *kin, 0, 1, true), 0);
    EXPECT_EQ(slot.n, 0);
}

TEST(LoadSlot, CutsALongKineticsToTheSlotAndSaysHowMuch) {
    auto kin = std::make_unique<KinBuffer>();
    for (int i = 1; i <= 30000; ++i) {
        kin->set(0, i, i);
        kin->set(1, i, i);
    }
    AssSlot slot;
    EXPECT_EQ(loadSlot(slot, *kin, 30001, 1, false), 10000);
    EXPECT_EQ(slot.n, SlotPoints);
    EXPECT_EQ(slot.t.size(), std::size_t(SlotPoints + 1));
    EXPECT_DOUBLE_EQ(slot.t[SlotPoints], SlotPoints);
    EXPECT_EQ(cutReportLine(2, 10000),
              "  Concentration #3  cut to its first 20000 points, 10000 points dropped  \r");
}

TEST(AutoPoints, StartAtFirstSteepestRiseEndAtFirstFlattestSegment) {
    struct Case {
        const char* name;
        std::vector<double> t, v;
        int startBefore, endBefore;
        int start, end;
    };
    const Case cases[] = {
        // Rates 0 0 10 5 2 1 .5 0 .1: the zero segment does not count as flattest.
        {"rise",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {0, 0, 0, 10, 15, 17, 18, 18.5, 18.5, 18.6},
         0,
         0,
         3,
         9},
        // Two equally steep segments: the first wins; the end search starts at the start.
        {"ties", {1, 2, 3, 4, 5, 6}, {0, 4, 5, 9, 9.5, 9.5}, 0, 0, 1, 4},
        // Falling only: the start keeps its value, the end is searched from it on.
        {"falling", {1, 2, 3, 4, 5}, {10, 8, 7, 6.5, 6.4}, 2, 0, 2, 4},
        // Equal times give no rate (0): neither steepest nor flattest.
        {"equal times", {1, 2, 2, 3, 4}, {0, 1, 50, 52, 52.5}, 0, 0, 3, 4},
        // Nothing moves: both keep their values.
        {"flat", {1, 2, 3, 4}, {5, 5, 5, 5}, 7, 9, 7, 9},
    };
    for (const Case& k : cases) {
        AssSlot slot;
        slot.n = static_cast<int>(k.t.size());
        for (int i = 1; i <= slot.n; ++i) {
            slot.t[i] = k.t[i - 1];
            slot.v[i] = k.v[i - 1];
        }
        int start = k.startBefore, end = k.endBefore;
        autoPoints(slot, start, end);
        EXPECT_EQ(start, k.start) << k.name;
        EXPECT_EQ(end, k.end) << k.name;
    }
}

TEST(MarkerIndex, FirstPointAtOrAfterTheMarkerButAtMostN) {
    AssSlot slot;
    fillAssociation(slot, 30); // t = 10 .. 300
    struct Case {
        bool tenths; // the same times read as tenths of a second: a tenth of the minutes
        double minutes;
        int p;
    };
    const Case cases[] = {
        {false, 0.0, 1},         {false, 120.0 / 60, 12},  {false, 121.0 / 60, 13},
        {false, 300.0 / 60, 30}, {false, 1000.0 / 60, 30}, {true, 120.0 / 600, 12},
        {true, 121.0 / 600, 13}, {true, 120.0 / 60, 30},
    };
    for (const Case& k : cases) {
        slot.tenths = k.tenths;
        EXPECT_EQ(markerIndex(slot, k.minutes), k.p) << k.minutes << (k.tenths ? " tenths" : "");
    }
}

TEST(PointReportLine, ShowsMinutesAndUnscaledValues) {
    LocaleGuard c(QLocale::c());
    AssSlot slot;
    slot.n = 3;
    slot.t = std::vector<double>(SlotPoints + 1, 0.0);
    slot.t[1] = 90, slot.v[1] = 36;
    slot.t[3] = 1500, slot.v[3] = 7200;
    EXPECT_EQ(pointReportLine(1, 2.5, slot, 1, 3, "min", "r.u."),
              "  Point #2  Concentration= 2.500    Start= 1.50min/0.10r.u.    End= "
              "25.00min/20.00r.u.  \r");
    // Slope kinetics count tenths of a second: the same times are a tenth of the minutes.
    slot.tenths = true;
    EXPECT_EQ(pointReportLine(1, 2.5, slot, 1, 3, "min", "r.u."),
              "  Point #2  Concentration= 2.500    Start= 0.15min/0.10r.u.    End= "
              "2.50min/20.00r.u.  \r");
}

TEST(CalcPointSet, FiftyPointIntervalWithThreeForAverage) {
    AssData data;
    fillAssociation(data.slot[0], 120);
    const int s = 20, e = 70;
    std::array<int, SlotCount> start{}, end{};
    start[0] = s, end[0] = e;
    std::array<double, SlotCount> K_s{};
    K_s.fill(-1);

    const PointSetResult r = CalcPointSet(data, 0, start, end, 3, K_s);
    EXPECT_EQ(r.computed, 1);
    EXPECT_FALSE(r.notEnough);
    EXPECT_TRUE(r.messages.isEmpty());
    // Samples at s+9, s+19, s+29, s+39 and a fifth at t[s+40] with the rate of s+39. The rates
    // grow towards the end, so the fourth (first of the two largest) and the first are dropped.
    const AssSlot& slot = data.slot[0];
    ASSERT_EQ(r.samples[0].size(), 3u);
    EXPECT_DOUBLE_EQ(r.samples[0][0].first, slot.t[s + 19] / 60);
    EXPECT_DOUBLE_EQ(r.samples[0][1].first, slot.t[s + 29] / 60);
    EXPECT_DOUBLE_EQ(r.samples[0][2].first, slot.t[s + 40] / 60);
    EXPECT_DOUBLE_EQ(r.samples[0][2].second, rateAt(slot, s + 39, e));
    const double expected =
        (rateAt(slot, s + 19, e) + rateAt(slot, s + 29, e) + rateAt(slot, s + 39, e)) / 3;
    EXPECT_DOUBLE_EQ(K_s[0], expected);
    EXPECT_EQ(K_s[1], -1);

    // Read as tenths of a second the samples sit at a tenth of the minutes; K_s stays per raw
    // time unit.
    data.slot[0].tenths = true;
    const PointSetResult tenths = CalcPointSet(data, 0, start, end, 3, K_s);
    ASSERT_EQ(tenths.samples[0].size(), 3u);
    EXPECT_DOUBLE_EQ(tenths.samples[0][0].first, slot.t[s + 19] / 600);
    EXPECT_DOUBLE_EQ(K_s[0], expected);
}

TEST(CalcPointSet, ShortIntervalStopsAtThatKinetics) {
    AssData data;
    for (auto& slot : data.slot)
        fillAssociation(slot, 100);
    std::array<int, SlotCount> start{}, end{};
    start.fill(10);
    end.fill(60);
    end[1] = 10 + 6; // N + 2 = 7 points needed between start and end
    end[2] = 5;      // the end before the start
    std::array<double, SlotCount> K_s{};
    K_s.fill(-1);

    PointSetResult r = CalcPointSet(data, 3, start, end, 5, K_s);
    EXPECT_EQ(r.computed, 1);
    EXPECT_TRUE(r.notEnough);
    EXPECT_EQ(r.messages, QStringList{"Not enough of points in curve# 2"});
    EXPECT_GT(K_s[0], 0);
    EXPECT_EQ(K_s[1], -1);
    EXPECT_EQ(K_s[2], -1);
    EXPECT_TRUE(r.samples[1].empty());

    end[1] = 60;
    r = CalcPointSet(data, 3, start, end, 5, K_s);
    EXPECT_EQ(r.computed, 2);
    EXPECT_EQ(r.messages, QStringList{"Not enough of points in curve# 3"});
}

TEST(CalcPointSet, AFailedRateIsReportedAndLeftOut) {
    AssData data;
    AssSlot& slot = data.slot[0];
    fillAssociation(slot, 120);
    const int s = 20, e = 70;
    slot.v[s + 19] = slot.v[e]; // that sample divides by v_end - v = 0
    std::array<int, SlotCount> start{}, end{};
    start[0] = s, end[0] = e;
    std::array<double, SlotCount> K_s{};

    const PointSetResult r = CalcPointSet(data, 0, start, end, 3, K_s);
    EXPECT_EQ(r.computed, 1);
    EXPECT_EQ(r.messages, QStringList{"Error of point #1 calculate."});
    // Left: s+9, s+29, s+39 and the extra one; the largest and the smallest go, two remain.
    ASSERT_EQ(r.samples[0].size(), 2u);
    EXPECT_DOUBLE_EQ(K_s[0], (rateAt(slot, s + 29, e) + rateAt(slot, s + 39, e)) / 2);
}

TEST(CalcPointSet, FlatKineticsHasNoRateAtAll) {
    AssData data;
    AssSlot& slot = data.slot[0];
    fillAssociation(slot, 60, 0.0); // all values 0
    std::array<int, SlotCount> start{}, end{};
    start[0] = 1, end[0] = 60;
    std::array<double, SlotCount> K_s{};
    K_s[0] = 7;
    const PointSetResult r = CalcPointSet(data, 0, start, end, 5, K_s);
    EXPECT_EQ(r.computed, 0);
    EXPECT_TRUE(r.notEnough);
    EXPECT_EQ(r.messages.count("Error of point #1 calculate."), 7);
    EXPECT_EQ(r.messages.last(), "Not enough of points in curve# 1");
    EXPECT_EQ(K_s[0], 7);
}

TEST(ConstantPairs, FixedPairsForTwoToEightKinetics) {
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(constantPairs(1), P{});
    EXPECT_EQ(constantPairs(2), (P{{1, 2}}));
    EXPECT_EQ(constantPairs(3), (P{{1, 3}, {2, 3}}));
    EXPECT_EQ(constantPairs(4), (P{{1, 3}, {2, 4}}));
    EXPECT_EQ(constantPairs(5), (P{{1, 3}, {2, 4}}));
    EXPECT_EQ(constantPairs(6), (P{{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_EQ(constantPairs(7), (P{{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_EQ(constantPairs(8), (P{{1, 5}, {2, 6}, {3, 7}, {4, 8}}));
    EXPECT_EQ(constantPairs(9), P{});
}

TEST(CalcConstants, TwoKineticsGiveOneLine) {
    LocaleGuard c(QLocale::c());
    std::array<double, SlotCount> conc{1, 3}, K_s{0.2, 0.6};
    const ConstantsResult r = CalcConstants(conc, K_s, 1);
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.K_ass, 0.2, 1e-15);
    EXPECT_NEAR(r.K_diss, 0.0, 1e-15);
    EXPECT_EQ(r.reportLine, "\r  K_diss = 0.00    K_ass = 0.20");
    EXPECT_TRUE(r.messages.isEmpty());
}

TEST(CalcConstants, MeansOverThePairsOfTheTable) {
    // K_s on one line except where a kinetics takes no part: its value must not matter.
    for (int count = 2; count <= 8; ++count) {
        std::array<double, SlotCount> conc{}, K_s{};
        for (int q = 0; q < count; ++q) {
            conc[q] = 0.5 + q;
            K_s[q] = 0.03 * conc[q] + 0.01;
        }
        if (count == 5 || count == 7)
            K_s[count - 1] = 1000; // left out by the table
        const ConstantsResult r = CalcConstants(conc, K_s, count - 1);
        EXPECT_NEAR(r.K_ass, 0.03, 1e-12) << count;
        EXPECT_NEAR(r.K_diss, 0.01, 1e-12) << count;
        EXPECT_EQ(r.pairsUsed, int(constantPairs(count).size()));
    }
}

TEST(CalcConstants, EqualConcentrationsReportedAndLeftOutOfTheMeans) {
    std::array<double, SlotCount> conc{1, 2, 4, 2}, K_s{0.1, 0.5, 0.9, 0.4};
    // Four kinetics: pairs (1,3) and (2,4); the second has equal concentrations.
    ConstantsResult r = CalcConstants(conc, K_s, 3);
    EXPECT_EQ(r.messages,
              QStringList{"Error of K_diss calculate\rConcentrations must be not equivalent"});
    EXPECT_EQ(r.pairsUsed, 1);
    const auto line = PairLine(1, 0.1, 4, 0.9);
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(r.K_ass, line->first);
    EXPECT_DOUBLE_EQ(r.K_diss, line->second);

    conc = {2, 2};
    r = CalcConstants(conc, K_s, 1);
    EXPECT_FALSE(r.valid);
    EXPECT_TRUE(r.reportLine.isEmpty());
    EXPECT_EQ(r.messages.size(), 1);
    EXPECT_FALSE(PairLine(3, 1, 3, 2));
}
