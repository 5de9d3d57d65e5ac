#pragma once

#include <QString>

#include <array>

// Where the curve in CurveData came from: a scan holds its samples at 0 .. CurvePointCount - 1,
// a "spr1" file at 1 .. CurvePointCount.
enum class CurveSource { Scan, File };

// The angle in degrees of a stored position of the given source, the one angle scale of the
// program: a scanner position (a scan, the angle values of slope kinetics, the calibration tool)
// counts one arc minute; "spr1" files of other versions hold 1/360 degree. Everything that shows,
// exports or converts such angles takes them from here.
double curveAngle(double position, CurveSource source);
// The scanner position at an angle of the scan (the inverse of curveAngle for CurveSource::Scan).
double scanPosition(double degrees);

// What the curve window shows, shared by the scan, the file reader and the tools that draw into
// the curve chart.
struct CurveDisplayState {
    // x minimum, x maximum, y minimum, y maximum.
    std::array<int, 4> CurveAxisRange{0, 3, 0, 3700};
    QString CurveXTitle = QStringLiteral("degree");
    QString CurveYTitle;
    QString CurveFileCaption = QStringLiteral(" SPR 1");
    // What CurveData holds now: set by a scan's start and by the file reader.
    CurveSource CurveDataSource = CurveSource::Scan;
};

CurveDisplayState& curveDisplay();

// Full-scale intensity of the curve chart and its level bars.
constexpr int FullScaleIntensity = 3700;
