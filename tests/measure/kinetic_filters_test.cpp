/*
 * Checks the kinetic filters and helpers on small KinBuffer rows built by withValues: the
 * operating-time and averaging-window limits, the lone-spike filter, the centred running mean, the
 * subsidiary clipping and the elapsed-time text. Each filter case pins both the index the filter
 * returns and the value it leaves there.
 */
#include "measure/kinetic_filters.h"
#include "state/measure_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills one row of an otherwise empty buffer starting at index from, so a filter sees points only
// where the case puts them.
KinBuffer withValues(int row, int from, const std::vector<double>& values) {
    KinBuffer kin;
    for (std::size_t i = 0; i < values.size(); ++i)
        kin.set(row, from + static_cast<int>(i), values[i]);
    return kin;
}

TEST(KineticLimits, MaximumTimeAndAveragingWindow) {
    EXPECT_EQ(maximumOperatingTime(10), 1467);
    EXPECT_EQ(maximumOperatingTime(0), 133);
    EXPECT_EQ(averagingWindow(1, 10), 1); // round(1 / 1.1): averaging switches itself off
    EXPECT_EQ(averagingWindow(10, 10), 9);
    EXPECT_EQ(averagingWindow(5, 0), 50);
}

TEST(PeakFilter, ReplacesALoneSpikeBetweenAgreeingNeighbours) {
    struct Case {
        double before, spike, after, expected;
    };
    const Case cases[] = {
        {100, 200, 104, 102}, // neighbours agree within 20: the spike goes
        {100, 200, 130, 200}, // neighbours differ by 20 or more: kept
        {100, 140, 104, 140}, // not more than 50 off the mean: kept
        {100, 40, 100, 100},  // a dip is a spike too
    };
    for (const auto& c : cases) {
        KinBuffer kin = withValues(1, 8, {c.before, c.spike, c.after});
        // The filter returns 9, the point before the newest index 10, and judges it against points
        // 8 and 10; in the first case 102 is the mean of 100 and 104.
        EXPECT_EQ(PeakFilter(kin, 1, 10), 9);
        EXPECT_DOUBLE_EQ(kin.at(1, 9), c.expected) << c.before << " " << c.spike << " " << c.after;
    }
    KinBuffer early = withValues(1, 1, {100, 900, 100});
    // With the newest index at 3, the filter returns 3 itself and leaves the 900 at point 2
    // untouched.
    EXPECT_EQ(PeakFilter(early, 1, 3), 3);
    EXPECT_DOUBLE_EQ(early.at(1, 2), 900);
}

TEST(Average, CentredRunningMean) {
    KinBuffer kin = withValues(2, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The window of 5 ends at the newest point 10, so the returned index is its centre, 8.
    EXPECT_EQ(Average(kin, 2, 5, 10, false), 8);
    EXPECT_DOUBLE_EQ(kin.at(2, 8), 8.0); // mean of points 6..10

    KinBuffer withPeak = withValues(2, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // With the peak filter on, the window ends one point earlier, at 9, and is centred at 7.
    EXPECT_EQ(Average(withPeak, 2, 5, 10, true), 7);
    EXPECT_DOUBLE_EQ(withPeak.at(2, 7), 7.0); // mean of points 5..9

    KinBuffer shortRun = withValues(1, 1, {4, 8});
    EXPECT_EQ(Average(shortRun, 1, 5, 2, true), 1); // the window shrinks to the points there are
    EXPECT_DOUBLE_EQ(shortRun.at(1, 1), 6.0);

    KinBuffer none;
    // With no points, 0 is returned.
    EXPECT_EQ(Average(none, 1, 5, 0, false), 0);
}

TEST(Subsidiary, ClippingAndElapsedText) {
    EXPECT_DOUBLE_EQ(subsidiaryValue(-1.0, true), -1.0);
    EXPECT_DOUBLE_EQ(subsidiaryValue(7.0, true), 5.0);
    EXPECT_DOUBLE_EQ(subsidiaryValue(-7.0, true), -5.0);
    EXPECT_DOUBLE_EQ(subsidiaryValue(-7.0, false), -7.0);
    // 3723 s is 1 h, 2 min and 3 s, with minutes and seconds padded to two digits.
    EXPECT_EQ(elapsedText(3723), "1h 02m 03s");
    EXPECT_EQ(elapsedText(59), "0h 00m 59s");
}

} // namespace
