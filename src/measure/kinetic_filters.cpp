/*
 * Arithmetic helpers for slope kinetics: run limits from the period, in-place filters on a
 * KinBuffer row, subsidiary clipping and elapsed-time text; PeakFilter and Average overwrite
 * buffer points and return the newest final index.
 */
#include "measure/kinetic_filters.h"

#include "state/measure_state.h"

#include <cmath>

int maximumOperatingTime(int period) {
    // Example: period 5 gives (6 × 80000 / 600) = 800 minutes.
    return static_cast<int>(std::lround((period + 1) * 80000.0 / 600.0));
}

int averagingWindow(int slopeValue, int period) {
    // Example: 10 seconds at period 4 gives 10 / 0.5 = 20 points.
    return static_cast<int>(std::lround(slopeValue / ((period + 1) / 10.0)));
}

int PeakFilter(KinBuffer& kin, int row, int b) {
    if (b <= 3)
        return b;
    const double before = kin.at(row, b - 2);
    const double after = kin.at(row, b);
    // Only when the outer neighbours agree within 20 is a middle point more than 50 from their
    // mean replaced.
    if (std::abs(before - after) < 20) {
        const double m = (before + after) / 2;
        if (std::abs(kin.at(row, b - 1) - m) > 50)
            kin.set(row, b - 1, m);
    }
    return b - 1;
}

namespace {
double meanOf(const KinBuffer& kin, int row, int from, int to) {
    double sum = 0;
    for (int i = from; i <= to; ++i)
        sum += kin.at(row, i);
    return sum / (to - from + 1);
}
} // namespace

int Average(KinBuffer& kin, int row, int n, int b, bool peakFilterOn) {
    if (b < 1)
        return b;
    if (n >= b)
        n = b;
    n = std::max(n, 1);
    const int h = n / 2;
    // With the peak filter on, the newest point is not final yet: the window ends one earlier.
    if (peakFilterOn && n < b) {
        kin.set(row, b - h - 1, meanOf(kin, row, b - n, b - 1));
        return b - h - 1;
    }
    kin.set(row, b - h, meanOf(kin, row, b - n + 1, b));
    return b - h;
}

double subsidiaryValue(double mean, bool errorCorrection) {
    if (errorCorrection) {
        if (mean > 5)
            return 5.0;
        if (mean < -5)
            return -5.0;
    }
    return mean;
}

// Example: 3723 seconds gives "1h 02m 03s".
QString elapsedText(int seconds) {
    const int h = seconds / 3600;
    const int m = seconds / 60 % 60;
    const int s = seconds % 60;
    return QStringLiteral("%1h %2m %3s")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}
