#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What the options dialog edits, apart from its window: the private copies that OK commits,
// the ranges and step rules of its spin edits, the refractive-index lists and the defaults.

namespace options {

namespace text {
inline const QString Caption = QStringLiteral(" Options");
inline const QString ZeroIndex = QStringLiteral("Refractive index must be not \"0\"");
inline const QString DeviceNotFound =
    QStringLiteral("Device not found.\n Check device and repeat search.");
inline const QString DeviceDetermined = QStringLiteral(" was determined");
inline const QString AutoPort = QStringLiteral("Auto");
inline const QString NotANumber = QStringLiteral("\"%1\" is not a valid number");
} // namespace text

struct SpinRange {
    int minimum;
    int maximum;
};

inline constexpr SpinRange DelayRange{1, 1200};            // "Delay, S x10"
inline constexpr SpinRange AutoPeriodRange{1, 120};        // "Period, min"
inline constexpr SpinRange LineWidthRange{1, 7};           // "Lines width"
inline constexpr SpinRange KinAverTimeRange{1, 100};       // "Averaging Time, s"
inline constexpr SpinRange SinglePointsRange{2, 20};       // Single page "Number of points"
inline constexpr SpinRange SubPeriodRange{1, 2000};        // " Period, S x10"
inline constexpr SpinRange SubPointsRange{2, 20};          // subsidiary "Number of points"
inline constexpr SpinRange AmplificationRange{8, 20};      // "Amplification x10"
inline constexpr SpinRange PedestalRange{-500, 500};       // "Pedestal, mV "
inline constexpr SpinRange TemperSetRange{200, 600};       // "Temper set, C x10"
inline constexpr SpinRange PowerRange{90, 130};            // "Alarm set, V x10"
inline constexpr SpinRange TempCorrRange{-10000, 1000000}; // "Temper. corr *1000"

// Spin edits that step by 1 up to 10 (text red) and by 10 above it (black).
enum class StepRule {
    Delay,      // 11 is replaced by 20
    AutoPeriod, // 11 falls back to 10, and the next step up gives 20
};

struct SpinState {
    int value;
    int step;
    bool red;
};

// The state of a stepped spin edit after its value became `value`.
SpinState applyStepRule(StepRule rule, int value);

// Lowest subsidiary period: the averaged points while averaging is on, else 10.
int subsidiaryPeriodMinimum(bool averaging, int averPoints);

// "Cutting sensitivity": positions 0..4 stand for these cuttings.
inline constexpr std::array<int, 5> CuttingSteps{0, 10, 50, 100, 200};
// The position of a cutting; `current` when the cutting is none of the steps.
int cuttingPosition(int cutting, int current);

// "Prism type" items, in the order of the prism table; the fifth is empty.
inline constexpr std::array<const char*, 5> PrismItems{"K8-50 (gas)", "TF1-65 (water)",
                                                       "F1-65 (water)", "K8-65 (water)", ""};

// A refractive-index list: five values (0 = empty entry) and the selected entry.
struct IndexList {
    std::array<double, 5> values{};
    int selected = 0;
};

QString formatIndex(double value); // "0.0000"
QStringList indexItems(const IndexList& list);
// A typed index: the local decimal separator, or a point.
std::optional<double> parseIndex(const QString& text);
// A typed value: an entry within 1e-4 is selected; otherwise the value goes into the first
// entry of 0 or less, or, when all five hold values, replaces the selected entry.
void takeTypedIndex(IndexList& list, double value);

// Everything OK commits: the private copies and the boxes committed with them.
struct Values {
    quint16 l_st_s = 0;  // "period" of \Multi, no control edits it
    quint16 l_st_sl = 0; // kinetic period, tenths of a second
    quint16 l_i_auto = 0;
    bool l_can1 = false;
    bool l_can2 = false;
    qint32 l_SubPeriod = 0;
    quint16 l_NumberAverSPR2 = 0;
    bool l_t_filter = false;
    bool l_t_KinAver = false;
    quint16 l_t_averSPR2 = 0;
    bool l_gbSubAver = false;
    quint16 l_numberAverSub = 0;
    bool LegShow1 = false;
    bool LegShow2 = false; // never committed
    bool LegShow3 = false;
    quint8 l_LWidth = 1;
    bool l_a_fas2 = false;
    std::array<double, 2> l_gfTemper{};
    double l_gfPower = 0.0;
    double l_TemperCorr = 0.0;

    bool showConst3 = false;
    bool forLabel = false;
    bool fullName = false;
    bool repair = false;
    bool laserControl = false;
    int prismIndex = 0;
    // Shown x10 and x1000. Committed only when edited: the store keeps them finer than the spin
    // edits, and the device setup may give values outside their ranges.
    int amplificationX10 = 10;
    bool amplificationEdited = false;
    int pedestalMv = 0;
    bool pedestalEdited = false;
    IndexList immersion;
    IndexList glass;
};

// From the settings and the monitor state (Start).
Values load();

// OK's commit of the copies and boxes to the settings, before the port and the windows.
void commitSettings(const Values& v);
// The refractive indices from the lists' typed texts, then the prism constants. On a text that
// is not a number the message is returned and nothing from that list on is committed.
std::optional<QString> commitIndices(Values& v, const QString& immersionText,
                                     const QString& glassText);

// The closing check: the message when a selected index is not above 0. Otherwise switches
// channel 1 on when neither channel 1 nor 2 is on.
std::optional<QString> closingCheck(const Values& v);

// "&Default" (the colours are applied separately by "Color &Default").
struct Defaults {
    static constexpr int delay = 10;
    static constexpr bool autoSave = false;
    static constexpr int autoPeriod = 20;
    static constexpr int tempCorr = 0;
    static constexpr bool repair = true;
    static constexpr bool laserControl = false;
    static constexpr int subPeriod = 10;
    static constexpr bool singleAveraging = false;
    static constexpr int singlePoints = 3;
    static constexpr bool peakFilter = true;
    static constexpr bool kinAveraging = false;
    static constexpr int kinAverTime = 1;
    static constexpr bool subAveraging = true;
    static constexpr bool legends = false;
    static constexpr bool adjustmentLegend = true;
    static constexpr int lineWidth = 1;
};

// "Color &Default": the colours of every chart window into the settings.
void applyDefaultColors();

// The auto-save period in milliseconds.
int autoSaveIntervalMs(int minutes);

} // namespace options
