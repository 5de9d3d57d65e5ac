#pragma once

#include <QString>

#include <array>

// What the kinetics window shows, shared by the kinetic measurement, the kinetics window and the
// data-file reader and writer.
struct KineticsDisplayState {
    // Time minimum, time maximum (minutes), value minimum, value maximum.
    std::array<double, 4> KinAxisRange{0.0, 1.0, 0.0, 3700.0};
    // The value-axis title, at most 18 characters (copied from the window at the start of a run,
    // stored in kinetics files).
    QString KinAxisTitle = QStringLiteral("degree");
    QString KinTimeTitle = QStringLiteral("min");
    // "Difference1-2" or "Difference2-1" is set: the window shows the difference series.
    bool DiffMode = false;
    // A data file was loaded by the reader.
    bool FileLoaded = false;
    // KinData holds kinetics read from a file (until a run starts): saving writes back the
    // columns the file had, whatever the channel and subsidiary settings say.
    bool kineticsFromFile = false;
    // That file had a temperature column.
    bool fileTemperature = false;
    // Its values are angles (scanner positions; value title "degree"), not relative units.
    bool fileAngles = false;
    // K labels visible (from the "ShowConst" flags by mode, or the menu item).
    bool ShowConst = true;
};

KineticsDisplayState& kineticsDisplay();

// Longest value-axis title kept.
constexpr int KinAxisTitleLength = 18;

// The difference flags of the settings: at most one may be set; when both are, "Difference2-1"
// is cleared. Updates DiffMode and returns it.
bool normaliseDifference();
