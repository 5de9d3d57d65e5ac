#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

class CurveBuffer;
class KinBuffer;

// Kinetics axis unit codes (setting "SPR2 Axis").
enum AxisUnitCode : int {
    UnitRelative = 0,
    UnitRefractiveIndex = 1,
    UnitDegree = 2,
    UnitArcMinute = 3,
    UnitArcSecond = 4,
};

// Refractive index of the sample for a resonance angle in degrees, by prism type; prism types
// other than 0, 2 and 3 pass the angle through.
double degree2index(double degrees, int prismType, const QString& deviceName);
// The same with the program's current prism type and device name.
double degree2index(double degrees);

// The inverse of degree2index on its rising branch: the angle whose index is n; nothing for
// prism types without a formula or an index it never reaches.
std::optional<double> index2degree(double n, int prismType, const QString& deviceName);

// Where the scan lies on the angle scale of degree2index: the scan is set up with the resonance
// of water (ReferenceIndex) at its middle position (ReferencePosition), and the setting "prism
// correction" (arc minutes) moves it. 0 for prism types without a formula.
constexpr double ReferenceIndex = 1.3330;
constexpr double ReferencePosition = 93.0; // the middle of the positions 0 .. 186 of a scan
double scanAngleOrigin();
// The refractive index for a scan angle in degrees (a position / 60).
double scanAngleToIndex(double scanDegrees);

// A kinetic angle value (scanner positions, one arc minute each) in the given axis unit.
double ToAxisUnit(double value, int unit);

// Where the dip of one channel lies in a scan, as sample indices.
struct DipLimits {
    int leftLimit = 7;
    int bottonLimit = 0;
};

// Finds the dip of channel c (1 or 2) in the first `count` samples of `curve` and hands every
// window index that belongs to it, in increasing order, to plot(i); the point to draw is that
// of sample i - 3. `cutting` is the falling threshold. Never reads past the measured samples:
// a window that would need a sample at or beyond `count` ends the pass.
DipLimits LocateDip(const CurveBuffer& curve, int count, int channel, int cutting,
                    const std::function<void(int index)>& plot);

// K1..K3 of the newest kinetic point: the label texts ("K1= 0.123"), or nothing where a label
// is to be emptied. A division by zero leaves the remaining texts unchanged (nullopt of the
// optional outer value means "keep the previous text").
struct RateConstantTexts {
    // For each of K1, K2, K3: unset = keep the previous text; set = the new text (may be empty).
    std::array<std::optional<QString>, 3> text;
};
RateConstantTexts rateConstants(const KinBuffer& kin, int newest, bool channel1On, bool channel2On,
                                bool constShow);
