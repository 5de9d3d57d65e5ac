#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The adjustment mode: a live display of the four optical channels, the subsidiary input, the
// supply voltage and both temperatures as horizontal bars, for aligning the instrument.

constexpr int AdjustmentCycles = 300;
constexpr int AdjustmentBarCount = 8;
constexpr int AdjustmentFrameLength = 7;

// Bar series, in the order of the chart.
enum AdjustmentBar : int {
    BarLaserPower = 0,
    BarChannel1 = 1,
    BarChannel2 = 2,
    BarAngleLabel = 3,
    BarSubsidiary = 4,
    BarBattery = 5,
    BarTemperature1 = 6,
    BarTemperature2 = 7,
};

namespace adjustmenttext {
inline const std::array<QString, AdjustmentBarCount> BarTitles{
    QStringLiteral("Laser Power"),     QStringLiteral("Channel 1"),
    QStringLiteral("Channel 2"),       QStringLiteral("Angle Label"),
    QStringLiteral("Subsidiary *100"), QStringLiteral("Battery *10"),
    QStringLiteral("Temper.1 *10"),    QStringLiteral("Temper.2 *10"),
};
inline const QString ReplyError =
    QStringLiteral("Error answer from SPR on command $02 in Show_all");
} // namespace adjustmenttext

// What the adjustment mode needs of the main window's chart panel. The main window implements
// it; tests put a recorder there.
class AdjustmentDisplay {
public:
    virtual ~AdjustmentDisplay() = default;
    // The mode starts: the panel fills the client area and is shown, the kinetic action is
    // disabled, the adjustment action checked, the status shows its hint.
    virtual void startMode() = 0;
    // The display loop starts: progress bar 0..300 at 1, hourglass, the eight series cleared.
    virtual void beginCycles() = 0;
    // Replaces the one value of a bar series; marks: whether its value mark is drawn.
    virtual void setBar(int series, double value, bool marks) = 0;
    virtual void setProgress(int position) = 0;
    // The mode ends: the kinetic action enabled, the status " Ready"; with closePanel also the
    // adjustment action unchecked, the panel hidden and the cursor restored.
    virtual void endMode(bool closePanel) = 0;
};

// One 7-byte data frame of the adjustment mode: the bar series named by the channel nibble and
// the reading. Nothing for a frame that is not a data frame or names no bar of the four
// channels.
struct AdjustmentReading {
    int series = 0;
    int value = 0;
};
std::optional<AdjustmentReading> adjustmentReading(const std::uint8_t* frame);
// Readings of 270 to 273 leave the bar as it is.
bool adjustmentReadingShown(int value);

// A temperature bar: at most 370 degrees, marks only below 100 (a failed reading of 1000 shows
// as a full bar without a number).
struct TemperatureBar {
    double value = 0;
    bool marks = true;
};
TemperatureBar temperatureBar(double celsius);
// The subsidiary bar: the signal through the subsidiary gain and offset, x 100, sign inverted.
double subsidiaryBar(double volts, double gain, double offset);

// The aAdjustment action: starts the mode and runs it to its end, or, when it is running (this
// call is then nested in the running loop), ends it.
void adjust(AdjustmentDisplay& display);

// The display loop; returns the number of cycles completed.
int Show_all(AdjustmentDisplay& display);
