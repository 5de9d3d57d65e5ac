#pragma once

#include <complex>
#include <optional>
#include <vector>

// Optics of the simulated sensor: p-polarised light in a glass prism meets the gold-coated base of
// the prism (Kretschmann arrangement); on the far side of the gold film is the sample. The
// reflected intensity has a sharp minimum where the light couples to the surface plasmon of the
// gold/sample interface, and that angle moves with the sample's refractive index.
//
// Geometry of the simulated instrument (angles in degrees): its scan is built to the program's
// angle scale, so that what the program reads off a scan is what the optics put there.
//
//   - A scan position p is the scan angle x(p) = x0 + p / 60: one arc minute per position, as the
//     program counts it. The scanner mount is set the way a technician sets it: the resonance of
//     a sample of index alignIndex (water) lies at alignPosition (mid-scan).
//   - For the prism types the program holds a calibration for (types 0, 2 and 3: a quadratic
//     n(x) of the scan angle, calibratedIndex below) the instrument is built to it: at scan angle x
//     the light meets the gold film at the internal angle where a sample of index n(x) has its
//     reflectivity minimum. A dip found at x therefore means a sample of index n(x), and x0 puts
//     n(x0 + alignPosition / 60) = alignIndex.
//   - For the other prism types (the default type 1 among them) the internal angle itself moves
//     one arc minute per position, the dip of alignIndex at alignPosition.
//
// For the default prism (type 1: 65 degrees, n = 1.6415) at 650 nm with 48 nm of gold this puts
// internal angles of about 59.5 to 62.6 degrees under positions 0 to 186, the dip of water
// (n = 1.333, at about 61.0 degrees) at position 93, and moves the dip by about 5.3 positions per
// 0.001 refractive-index units.
namespace sim {

struct Prism {
    double angleDeg = 65.0;
    double index = 1.6415;
};

// The fixed prism table of the instrument, indexed by prism type 0..4. Any other type is taken as
// type 1, the default prism.
Prism prismForType(int type);

// Relative permittivity of gold at a vacuum wavelength in nanometres, from the optical constants
// n + ik measured by P. B. Johnson and R. W. Christy, "Optical constants of the noble metals",
// Phys. Rev. B 6, 4370 (1972), interpolated linearly in n and k between their tabulated points
// from 582.1 nm to 704.5 nm (wavelengths outside that range take the nearest end). At 650 nm:
// n = 0.156, k = 3.60, eps = n^2 - k^2 + 2nk i = -12.95 + 1.12i.
std::complex<double> goldPermittivity(double wavelengthNm);

// Reflectance (0..1) for p-polarised light of a single absorbing film between two transparent
// half-spaces: the Airy sum of the film's multiple reflections, which is what the 2x2 transfer
// matrix of the three media reduces to. angleDeg is the angle of incidence in the first medium.
// A film thickness of 0 gives the bare interface between the two outer media.
double filmReflectanceP(double incidentIndex, std::complex<double> filmPermittivity, double filmNm,
                        double exitIndex, double angleDeg, double wavelengthNm);

// The instrument's calibration of its scan angle for a prism type, as the program holds it: the
// sample index whose resonance lies at scan angle x (degrees), n = a x + b - q x^2, and its
// inverse. Nothing for prism types without one, and outside the rising branch of the quadratic.
std::optional<double> calibratedIndex(int prismType, double angleDeg);
std::optional<double> calibratedAngle(int prismType, double index);

// Arc minutes per scan position: the scan angle is position / 60 degrees.
constexpr double PositionsPerDegree = 60.0;

struct OpticsParams {
    int prismType = 1;         // index into the prism table, as in the program's settings
    double wavelengthNm = 650; // laser
    double goldNm = 48;        // gold film thickness
    double alignIndex = 1.333; // the sample the scanner mount is set for
    double alignPosition = 93; // where that sample's dip lies: the middle of positions 0..186
};

class SprOptics {
public:
    explicit SprOptics(OpticsParams params = {});

    const OpticsParams& params() const { return params_; }
    Prism prism() const { return prism_; }
    std::complex<double> goldEps() const { return goldEps_; }

    // The scan angle of a position (degrees): x0 + position / 60.
    double scanAngleDeg(double position) const;
    // Internal angle of incidence at the gold film for a scan position.
    double incidenceAngleDeg(double position) const;
    // The scan position at which the beam meets the film at a given internal angle, if the
    // entry face lets the beam reach that angle at all.
    std::optional<double> positionForAngle(double incidenceDeg) const;

    // Reflectivity 0..1 at a scan position for a sample of the given refractive index. Indices are
    // kept within 1.0..3.0; a non-finite input gives 1 (nothing couples).
    double reflectivity(double position, double sampleIndex) const;
    double reflectivityAtAngle(double incidenceDeg, double sampleIndex) const;

    // Internal angle of the reflectivity minimum over all angles 0..90 degrees.
    double dipAngleDeg(double sampleIndex) const;
    // Scan position of that minimum (it may lie outside 0..186), or nothing when the scan cannot
    // bring the light to that angle.
    std::optional<double> dipPosition(double sampleIndex) const;

private:
    double dipAngleNear(double sampleIndex, double from, double to) const;
    // The dip angle against the sample index, from a table over the indices the scan can reach
    // (calibrated prism types), and its inverse.
    double tabledDipAngle(double sampleIndex) const;
    std::optional<double> indexOfDipAngle(double incidenceDeg) const;

    OpticsParams params_;
    Prism prism_;
    std::complex<double> goldEps_;
    bool calibrated_ = false;
    double x0_ = 0;           // scan angle of position 0
    double alignDipDeg_ = 0;  // internal angle of the alignment sample's dip
    double tableFirst_ = 1.0; // sample index of the first table entry
    std::vector<double> dipTable_;
};

} // namespace sim
