#pragma once

#include <QString>

#include <array>

// The program's persistent settings, read once before any window exists and written back once
// after the message loop. Windows and tools work on these fields; only the device setup writes
// the store directly.

// Colours as the store keeps them: red in the low byte, then green, then blue.
inline constexpr int kGreyColor = 216 | 216 << 8 | 216 << 16;
inline constexpr int kWhiteColor = 255 | 255 << 8 | 255 << 16;

// Temperature correction in effect when the store holds none (a stored 0 means "none").
inline constexpr double kInitialTemperCorr = -0.1;

struct PrismType {
    double angleDegrees;
    double refractiveIndex;
};

// Indexed by "Pr_index".
inline constexpr std::array<PrismType, 5> kPrismTable{{
    {50.0, 1.5136},
    {65.0, 1.6415},
    {65.0, 1.616},
    {65.0, 1.5136},
    {0.0, 1.0},
}};

struct Settings {
    // Software\Norvik\Norvik09
    QString ProgramPath;
    bool DeviceSet = false;
    QString DeviceChannels = QStringLiteral("11000000"); // character i: the device has channel i

    // \Device
    bool ForLabel = false;
    QString DeviceName = QStringLiteral("Korvane-9");
    int ComPortNumber = 0; // 0: no port configured
    QString deviceNumber;
    int positionCorrection = 0;
    int reperPosition = 0;
    quint8 deviceChannelCount = 4;
    double TemperCorr = kInitialTemperCorr; // degrees C

    // \Optic
    int Pr_index = 1;
    int prismCorrection = 0; // arc minutes
    std::array<double, 5> immersionIndex{1.46, 1.61, 0.0, 0.0, 0.0};
    int immersionIndexSelected = 1;
    std::array<double, 5> glassIndex{1.52, 1.616, 1.57, 0.0, 0.0};
    int glassIndexSelected = 1;

    // \General
    bool computeConstants = true;
    QString lastDataFile = QStringLiteral("*.sp*");
    QString autoSaveCurveFile = QStringLiteral("*.sp1");
    QString autoSaveKineticsFile = QStringLiteral("spr2.sp2");
    std::array<bool, 6> soundEventOn{}; // index 1..5: start, end, error, point, ring
    bool soundOn = false;
    QString soundStartFile;
    QString soundEndFile;
    QString soundErrorFile;
    QString soundPointFile;
    QString soundRingFile;
    QString soundRainFile;
    quint16 autoSavePeriod = 60; // minutes
    bool autoSaveOn = false;

    // \Multi
    quint16 optionsPeriod = 5;
    int kineticTime = 1; // minutes

    // \Slope
    quint16 kineticPeriod = 10; // tenths of a second
    quint16 slopePosition = 50;

    // \Advanced
    bool RepairMode = true;
    bool autoIncrement = true;
    QString ChannelSelect =
        QStringLiteral("11010000"); // character i: operator switched channel i on
    bool LaserControl = false;
    bool kineticPeakFilter = false;
    bool slopeAveraging = false;
    bool minimumAveraging = false;
    quint16 slopeAverLength = 1;
    quint16 minimumAverLength = 1;
    bool difference12 = true;
    bool difference21 = false;
    int cutting = 100;
    std::array<bool, 4> constantShown{false, true, true, true}; // index 1..3: K1, K2, K3

    // \Forms
    bool curveMarks = false;
    quint8 AxisUnit = 2;
    bool viewAxisAuto = false;
    quint8 windowAlign = 0;
    bool mainMaximized = false;
    int mainLeft = 165;
    int mainTop = 91;
    int mainHeight = 380;
    int mainWidth = 601;
    std::array<bool, 5> legend{true, false, false, false, false};
    bool fullFileNames = false;
    quint8 lineWidth = 1;
    bool kineticsMarks = false;
    bool subsidiaryMarks = false;
    // "Follow signal" of the kinetics, subsidiary and temperature windows.
    std::array<bool, 3> followSignal{true, true, true};
    std::array<int, 3> curveColors{kGreyColor, kGreyColor, kWhiteColor};
    std::array<int, 3> kineticsColors{kGreyColor, kGreyColor, kWhiteColor};
    std::array<int, 3> subsidiaryColors{kGreyColor, kGreyColor, kWhiteColor};
    int viewColor = kWhiteColor;

    // \Subsidiary
    bool subsidiaryOn = false;
    bool subsidiaryAveraging = false;
    bool subsidiaryIndependent = false;
    int subsidiaryPeriod = 10; // tenths of a second
    double subsidiaryPedestal = 0.0;
    double subsidiaryGain = 1.0;
    quint16 subsidiaryAverNumber = 2;
    bool subsidiaryErrorCorr = true;
    bool subsidiaryAxisAuto = false;

    // \Tools
    QString wizardSaveFile = QStringLiteral("*.txt");
    quint8 wizardPoints = 2;
    qint8 wizardMethod = 2;
    quint8 wizardAverage = 5;

    // \7
    bool fullCurve = true;

    // \Purge
    bool purgeAvailable = true;
    bool purgeAuto = false;
    int purgeInterval = 1;
    int purgeSpeed = 10;

    // From ChannelSelect and DeviceChannels at reading; "channel" is written back from it.
    std::array<bool, 9> ChannelOn{}; // index 1..8
    bool BothChannels = false;

    // Amplification tool, reset at every reading.
    std::array<int, 2> CurveShift{};
    qint16 AmplLevel = 1;

    // Prism values from "Pr_index" and "prism correction" (ApplyPrism).
    float prismAngle = 0.0f; // radians
    double prismIndex = 1.0;
    bool prismValid = false;
};

Settings& settings();

// Character i (1-based) of a channel or sound flag string is '1'; false beyond its end.
bool flagAt(const QString& flags, int i);

void ReadSettings();
// False when the store could not be written; the values stay in memory.
bool WriteSettings();
void ApplyPrism();
