#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

class KinBuffer;

// The association and dissociation rate constants of a binding pair from kinetics measured at
// several concentrations: the observed rate constant K_s of each kinetics inside its chosen
// interval, then K_ass and K_diss from K_s against concentration by lines through fixed pairs.
// Plain logic; the wizard draws and shows what these return.
namespace analysis {

constexpr int SlotCount = 8;
constexpr int SlotPoints = 20000;    // points 1..20000 of a slot; index 0 holds no point
constexpr double ValueScale = 360.0; // v is stored x360 (cancels in every result)

// One kinetics of AssData: times in the raw unit of the source, values (scaled) at 1..n.
struct AssSlot {
    std::vector<double> t, v; // size SlotPoints + 1 each, index 0 unused
    int n = 0;                // num_ass
    bool tenths = false;      // t counts tenths of a second (slope kinetics), else seconds
    // The injection as the run recorded it (its notes side file), in seconds; NaN: not known.
    double injectionStart = std::numeric_limits<double>::quiet_NaN();
    double injectionEnd = std::numeric_limits<double>::quiet_NaN();
    AssSlot();
    // Raw time units in a minute, and the time of point i in minutes (charts and reports).
    double unitsPerMinute() const { return tenths ? 600.0 : 60.0; }
    double minutes(int i) const { return t[static_cast<std::size_t>(i)] / unitsPerMinute(); }
};
struct AssData {
    std::array<AssSlot, SlotCount> slot; // not "slots": that is a Qt keyword macro
    AssSlot& operator[](int q) { return slot[q]; }
    const AssSlot& operator[](int q) const { return slot[q]; }
};

// Copies points 1 .. kinPointIndex - 1 of a kinetics (channel 1 or 2) into a slot, the values
// times ValueScale when `scaled`. A longer kinetics is cut to its first SlotPoints points;
// returns how many points were dropped so that the report can say so.
int loadSlot(AssSlot& slot, const KinBuffer& kin, int kinPointIndex, int channel, bool scaled);

// The report line that says a kinetics was cut (q: slot index, 0-based).
QString cutReportLine(int q, int dropped);

// F(x, p, d) of the reports: x rounded to p significant digits, written with d decimals; in
// exponent notation ("1.2346E8") when the integer part has more than p digits. The decimal
// separator is the default QLocale's.
QString formatF(double x, int precision, int digits);

// The automatic interval: start at the first steepest rise, end at the first flattest segment
// from the start on. Either keeps its previous value when nothing qualifies.
void autoPoints(const AssSlot& slot, int& pointStart, int& pointEnd);
// A marker at chart abscissa markerTime (minutes of raw time / 60): the first p from 1 on with
// t[p] >= markerTime * 60, but at most n.
int markerIndex(const AssSlot& slot, double markerTime);

// The report line of slot q (0-based): "  Point #" ... "  \r".
QString pointReportLine(int q, double conc, const AssSlot& slot, int start, int end,
                        const QString& timeTitle, const QString& axisTitle);

struct PointSetResult {
    int computed = 0;       // slots 0..computed-1 got a new K_s
    bool notEnough = false; // stopped at slot `computed`
    std::array<std::vector<std::pair<double, double>>, SlotCount> samples; // (minutes, R) per slot
    QStringList messages; // in the order they are shown
};

// K_s of slots 0..numberOfPoint: a trimmed mean of the local (dR/dt) / (R_end - R) at N + 2
// samples of the interval, the largest and the smallest dropped. A sample whose rate cannot be
// computed is reported and left out; the trimming and the mean then use the samples there are.
// Fewer than three usable samples, or an interval too short for N + 2 samples, stop at that slot
// with "Not enough of points in curve# ".
PointSetResult CalcPointSet(const AssData& data, int numberOfPoint,
                            const std::array<int, SlotCount>& pointStart,
                            const std::array<int, SlotCount>& pointEnd, int average,
                            std::array<double, SlotCount>& K_s);

// Slope and intercept of the line through (ci, ki) and (cj, kj); nothing for equal
// concentrations.
std::optional<std::pair<double, double>> PairLine(double ci, double ki, double cj, double kj);
// The pairs of kinetics (1-based) whose lines give the constants; empty outside 2..8.
std::vector<std::pair<int, int>> constantPairs(int kineticsCount);

struct ConstantsResult {
    double K_ass = 0, K_diss = 0;
    bool valid = false; // at least one pair gave a line
    int pairsUsed = 0;  // failed pairs are left out of the means
    QString reportLine; // "\r  K_diss = ...    K_ass = ..."; empty when nothing was valid
    QStringList messages;
};
ConstantsResult CalcConstants(const std::array<double, SlotCount>& conc,
                              const std::array<double, SlotCount>& K_s, int numberOfPoint);

namespace texts {
inline const QString NotEnoughPoints = QStringLiteral("Not enough of points in curve# ");
inline const QString PointErrorBegin = QStringLiteral("Error of point #");
inline const QString PointErrorEnd = QStringLiteral(" calculate.");
inline const QString PairError =
    QStringLiteral("Error of K_diss calculate\rConcentrations must be not equivalent");
} // namespace texts

} // namespace analysis
