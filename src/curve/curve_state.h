#pragma once

#include <QString>

#include <array>

// What the curve window shows, shared by the scan, the file reader and the tools that draw into
// the curve chart.
struct CurveDisplayState {
    // x minimum, x maximum, y minimum, y maximum.
    std::array<int, 4> CurveAxisRange{0, 3, 0, 3700};
    QString CurveXTitle = QStringLiteral("degree");
    QString CurveYTitle;
    QString CurveFileCaption = QStringLiteral(" SPR 1");
};

CurveDisplayState& curveDisplay();

// Full-scale intensity of the curve chart and its level bars.
constexpr int FullScaleIntensity = 3700;
