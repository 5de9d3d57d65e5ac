/*
 * Turns loaded kinetics into association and dissociation constants and writes the numbers of the
 * report. loadSlot fills a slot, and autoPoints and markerIndex pick its interval. CalcPointSet
 * turns each interval into an observed rate K_s and stops at the first slot that cannot give one.
 * CalcConstants then averages the slopes and intercepts of lines through fixed pairs of
 * (concentration, K_s). Slot points are 1-based, and texts number slot q as q + 1.
 */
#include "analysis/rate_constants.h"

#include "state/measure_state.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace analysis {

namespace {

// A division that gives no usable number (zero or non-finite divisor or result) counts as failed.
std::optional<double> divide(double a, double b) {
    if (b == 0.0 || !std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    const double q = a / b;
    if (!std::isfinite(q))
        return std::nullopt;
    return q;
}

// Point indices are kept inside the slot's loaded points, whatever a previous run left in them.
int clampIndex(int index, const AssSlot& slot) {
    return std::clamp(index, 0, slot.n);
}

// Under a comma locale, for example, "1.25" is shown as "1,25".
QString withLocaleSeparator(QString text) {
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

} // namespace

AssSlot::AssSlot() : t(SlotPoints + 1, 0.0), v(SlotPoints + 1, 0.0) {}

// Times come from row 0 of the buffer, and values from row 2 for channel 2 and row 1 for any other
// channel. Points past n are zeroed, so nothing of an earlier load survives. Example:
// kinPointIndex 25001 gives 25000 available points, n = 20000 and a return of 5000.
int loadSlot(AssSlot& slot, const KinBuffer& kin, int kinPointIndex, int channel, bool scaled) {
    const int available = std::max(0, kinPointIndex - 1);
    const int n = std::min(available, SlotPoints);
    const int row = channel == 2 ? 2 : 1;
    const double scale = scaled ? ValueScale : 1.0;
    for (int i = 1; i <= SlotPoints; ++i) {
        slot.t[i] = i <= n ? kin.at(0, i) : 0.0;
        slot.v[i] = i <= n ? kin.at(row, i) * scale : 0.0;
    }
    slot.n = n;
    return available - n;
}

QString cutReportLine(int q, int dropped) {
    return QStringLiteral("  Concentration #%1  cut to its first %2 points, %3 points dropped  \r")
        .arg(q + 1)
        .arg(SlotPoints)
        .arg(dropped);
}

QString formatF(double x, int precision, int digits) {
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    precision = std::clamp(precision, 1, 17);
    digits = std::clamp(digits, 0, 18);

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, x);
    const char* e = std::strchr(buffer, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    // Exponent form needs an integer part longer than precision, so the exponent here is always
    // positive. Example: 123456789 at precision 5 prints "1.2346e+08", with exponent 8; since 9 >
    // 5, the result is "1.2346E8".
    if (x != 0.0 && exponent + 1 > precision) {
        // Mantissa without trailing zeros, then the exponent without a plus sign or padding.
        QString mantissa = QString::fromLatin1(buffer, e - buffer);
        if (mantissa.contains(QLatin1Char('.'))) {
            while (mantissa.endsWith(QLatin1Char('0')))
                mantissa.chop(1);
            if (mantissa.endsWith(QLatin1Char('.')))
                mantissa.chop(1);
        }
        return withLocaleSeparator(mantissa + QLatin1Char('E') + QString::number(exponent));
    }
    // Reading the rounded text back applies the significant-digit rounding before the decimals.
    // For example, 3.14159 at precision 3 gives 3.14, then "3.140" with 3 digits. At most 17
    // integer digits reach this point, so the text fits the buffer.
    const double rounded = std::strtod(buffer, nullptr);
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, rounded);
    QString text = QString::fromLatin1(buffer);
    // A value that rounds to zero is shown without a sign.
    if (text.startsWith(QLatin1Char('-')) &&
        std::all_of(text.begin() + 1, text.end(), [](QChar c) { return c == '0' || c == '.'; }))
        text.remove(0, 1);
    return withLocaleSeparator(text);
}

// d[j] is the forward slope from point j to j + 1, or 0 where the division fails. pointStart takes
// the first strictly largest positive slope. pointEnd takes the first smallest nonzero |slope|
// below 1000000 from pointStart on. With n <= 1, both keep their values.
void autoPoints(const AssSlot& slot, int& pointStart, int& pointEnd) {
    const int n = slot.n;
    std::vector<double> d(static_cast<std::size_t>(std::max(n, 1)), 0.0);
    for (int j = 1; j <= n - 1; ++j)
        d[j] = divide(slot.v[j] - slot.v[j + 1], slot.t[j] - slot.t[j + 1]).value_or(0.0);

    double maximum = 0.0;
    for (int j = 1; j <= n - 1; ++j) {
        if (d[j] > maximum) {
            maximum = d[j];
            pointStart = j;
        }
    }
    double minimum = 1000000.0;
    for (int j = std::max(pointStart, 1); j <= n - 1; ++j) {
        if (d[j] != 0.0 && std::abs(d[j]) < minimum) {
            minimum = std::abs(d[j]);
            pointEnd = j;
        }
    }
}

int markerIndex(const AssSlot& slot, double markerTime) {
    // Example: markerTime 1.5 on a tenths slot gives a limit of 900. With no point that late, or
    // with n = 0, the result is n.
    const double limit = markerTime * slot.unitsPerMinute();
    for (int p = 1; p <= slot.n; ++p)
        if (slot.t[p] >= limit)
            return p;
    return slot.n;
}

QString pointReportLine(int q, double conc, const AssSlot& slot, int start, int end,
                        const QString& timeTitle, const QString& axisTitle) {
    // Indices are clamped to the vectors, not to n, and values are divided back by ValueScale.
    start = std::clamp(start, 0, SlotPoints);
    end = std::clamp(end, 0, SlotPoints);
    return QStringLiteral("  Point #") + QString::number(q + 1) +
           QStringLiteral("  Concentration= ") + formatF(conc, 5, 3) +
           QStringLiteral("    Start= ") + formatF(slot.minutes(start), 6, 2) + timeTitle +
           QLatin1Char('/') + formatF(slot.v[start] / ValueScale, 6, 2) + axisTitle +
           QStringLiteral("    End= ") + formatF(slot.minutes(end), 6, 2) + timeTitle +
           QLatin1Char('/') + formatF(slot.v[end] / ValueScale, 6, 2) + axisTitle +
           QStringLiteral("  ") + QLatin1Char('\r');
}

namespace {

struct Sample {
    double T = 0;
    double R = 0;
};

// The rate (dR/dt) / (v_end - v) at point i of a slot, from the segment i .. i+1.
std::optional<double> localRate(const AssSlot& slot, int i, double vEnd) {
    // Fails on equal times, on v[i] equal to vEnd, and on non-finite values.
    const auto derivative = divide(slot.v[i] - slot.v[i + 1], slot.t[i] - slot.t[i + 1]);
    if (!derivative)
        return std::nullopt;
    return divide(*derivative, vEnd - slot.v[i]);
}

// Drops the largest R (first on ties, searched from -1000 upwards) and then the smallest (first
// on ties, searched from 10000 downwards; the first sample when none lies below).
void trim(std::vector<Sample>& samples) {
    // With index 0 as the default, the first sample is dropped when no R exceeds -1000.
    std::size_t largest = 0;
    double maximum = -1000.0;
    for (std::size_t k = 0; k < samples.size(); ++k)
        if (samples[k].R > maximum) {
            maximum = samples[k].R;
            largest = k;
        }
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(largest));
    std::size_t smallest = 0;
    double minimum = 10000.0;
    for (std::size_t k = 0; k < samples.size(); ++k)
        if (samples[k].R < minimum) {
            minimum = samples[k].R;
            smallest = k;
        }
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(smallest));
}

} // namespace

PointSetResult CalcPointSet(const AssData& data, int numberOfPoint,
                            const std::array<int, SlotCount>& pointStart,
                            const std::array<int, SlotCount>& pointEnd, int average,
                            std::array<double, SlotCount>& K_s) {
    PointSetResult result;
    // N + 2 is at least three. Only slots 0..min(numberOfPoint, 7) are processed, and later slots
    // keep their K_s.
    const int N = std::max(1, average);
    const int last = std::min(numberOfPoint, SlotCount - 1);
    for (int q = 0; q <= last; ++q) {
        const AssSlot& slot = data.slot[q];
        const int s = clampIndex(pointStart[q], slot);
        const int e = clampIndex(pointEnd[q], slot);
        // step is 0 whenever the interval holds fewer than N + 2 points; for example, e - s = 4
        // with N = 3 gives step 0.
        const int step = (e - s) / (N + 2);
        const auto notEnough = [&] {
            result.messages << texts::NotEnoughPoints + QString::number(q + 1);
            result.notEnough = true;
            result.samples[q].clear();
        };
        // An end before the start leaves no interval at all, whatever the division gives.
        if (step <= 0) {
            notEnough();
            // Stopping leaves computed at q. Earlier slots keep their new K_s, while this slot and
            // later ones keep their old values.
            return result;
        }
        const double vEnd = slot.v[e];
        const auto failed = [&] {
            result.messages << texts::PointErrorBegin + QString::number(q + 1) +
                                   texts::PointErrorEnd;
        };

        std::vector<Sample> samples;
        // A sample is taken where i - s + 1 is a multiple of step, up to N + 2 samples, and the
        // loop runs at least once. Example: s = 10, e = 110 and N = 3 give step 20 and samples at
        // i = 29, 49, 69 and 89, ending with i = 90.
        int i = s + 1;
        do {
            if ((i - s + 1) % step == 0 && static_cast<int>(samples.size()) < N + 2) {
                if (const auto rate = localRate(slot, i, vEnd))
                    samples.push_back({slot.t[i], *rate});
                else
                    failed();
            }
            ++i;
        } while (i + step <= e - 1);
        // The added sample takes its rate from segment x - 1 .. x and its time from t[x]. In the
        // example above, x = 90 and the rate is that of segment 89..90, which makes five samples.
        if (static_cast<int>(samples.size()) <= N + 1) {
            const int x = i;
            if (const auto rate = localRate(slot, x - 1, vEnd))
                samples.push_back({slot.t[x], *rate});
            else
                failed();
        }

        // Missing samples are not replaced: trimming needs three, the mean uses what remains.
        if (samples.size() < 3) {
            notEnough();
            return result;
        }
        // Trimming leaves at least one sample, and the remaining samples are stored with their
        // times in minutes.
        trim(samples);
        double sum = 0;
        for (const Sample& sample : samples) {
            sum += sample.R;
            result.samples[q].emplace_back(sample.T / slot.unitsPerMinute(), sample.R);
        }
        K_s[q] = sum / static_cast<double>(samples.size());
        result.computed = q + 1;
    }
    return result;
}

std::optional<std::pair<double, double>> PairLine(double ci, double ki, double cj, double kj) {
    // Example: (1, 3) and (3, 7) give slope 2 and intercept 1.
    const auto slope = divide(ki - kj, ci - cj);
    if (!slope)
        return std::nullopt;
    const double intercept = ki - *slope * ci;
    if (!std::isfinite(intercept))
        return std::nullopt;
    return std::make_pair(*slope, intercept);
}

std::vector<std::pair<int, int>> constantPairs(int kineticsCount) {
    // For 5 and 7 kinetics, the last kinetics is in no pair.
    switch (kineticsCount) {
    case 2:
        return {{1, 2}};
    case 3:
        return {{1, 3}, {2, 3}};
    case 4:
    case 5:
        return {{1, 3}, {2, 4}};
    case 6:
    case 7:
        return {{1, 4}, {2, 5}, {3, 6}};
    case 8:
        return {{1, 5}, {2, 6}, {3, 7}, {4, 8}};
    default:
        return {};
    }
}

ConstantsResult CalcConstants(const std::array<double, SlotCount>& conc,
                              const std::array<double, SlotCount>& K_s, int numberOfPoint) {
    ConstantsResult result;
    double slopes = 0;
    double intercepts = 0;
    // numberOfPoint is the last 0-based slot, hence the count numberOfPoint + 1 and the - 1
    // applied to the 1-based pairs.
    for (const auto& [i, j] : constantPairs(numberOfPoint + 1)) {
        const auto line = PairLine(conc[i - 1], K_s[i - 1], conc[j - 1], K_s[j - 1]);
        if (!line) {
            result.messages << texts::PairError;
            continue;
        }
        slopes += line->first;
        intercepts += line->second;
        ++result.pairsUsed;
    }
    // With no usable pair, valid stays false, both constants stay 0 and reportLine stays empty,
    // but the messages are kept.
    if (result.pairsUsed == 0)
        return result;
    result.valid = true;
    result.K_ass = slopes / result.pairsUsed;
    result.K_diss = intercepts / result.pairsUsed;
    result.reportLine = QStringLiteral("\r  K_diss = ") + formatF(result.K_diss, 7, 2) +
                        QStringLiteral("    K_ass = ") + formatF(result.K_ass, 7, 2);
    return result;
}

} // namespace analysis
