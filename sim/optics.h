#pragma once

#include <complex>
#include <optional>

// Optics of the simulated sensor: p-polarised light in a glass prism meets the gold-coated base of
// the prism (Kretschmann arrangement); on the far side of the gold film is the sample. The
// reflected intensity has a sharp minimum where the light couples to the surface plasmon of the
// gold/sample interface, and that angle moves with the sample's refractive index.
//
// Geometry of the simulated instrument (angles in degrees):
//
//   - The scanner turns the beam outside the prism. A scan position p is p / 60 degrees of scanner
//     travel; the beam's angle of incidence on the prism's entry face, measured from that face's
//     normal, is phi(p) = phiAlign + beamDegPerScanDeg * (p - alignPosition) / 60.
//   - The beam refracts at the entry face: sin(phi) = nPrism * sin(phi'), with phi' measured from
//     the same normal inside the glass.
//   - The entry face is tilted by the prism angle A against the base, so a beam entering along the
//     entry face's normal meets the base at A, and in general the internal angle of incidence at
//     the gold film is theta = A + phi'. Larger positions mean larger theta, so the dip moves to
//     higher positions as the sample's index grows.
//   - The scanner mount (phiAlign) is set the way a technician sets it: so that the reflectivity
//     minimum of a sample of index alignIndex (water) lies at alignPosition (mid-scan).
//
// For the default prism (type 1: 65 degrees, n = 1.6415) at 650 nm with 48 nm of gold this puts
// internal angles of about 60.1 to 62.0 degrees under positions 0 to 186, the dip of water
// (n = 1.333, at about 61.0 degrees) at position 93, and moves the dip by about 8.7 positions per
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

struct OpticsParams {
    int prismType = 1;              // index into the prism table, as in the program's settings
    double wavelengthNm = 650;      // laser
    double goldNm = 48;             // gold film thickness
    double alignIndex = 1.333;      // the sample the scanner mount is set for
    double alignPosition = 93;      // where that sample's dip lies: the middle of positions 0..186
    double beamDegPerScanDeg = 1.0; // 2.0 would model a scanning mirror (the beam turns twice)
};

class SprOptics {
public:
    explicit SprOptics(OpticsParams params = {});

    const OpticsParams& params() const { return params_; }
    Prism prism() const { return prism_; }
    std::complex<double> goldEps() const { return goldEps_; }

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
    // Scan position of that minimum (it may lie outside 0..186), or nothing when the entry face
    // cannot bring the beam to that angle.
    std::optional<double> dipPosition(double sampleIndex) const;

private:
    OpticsParams params_;
    Prism prism_;
    std::complex<double> goldEps_;
    double phiAlignDeg_ = 0;
};

} // namespace sim
