#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class CurveBuffer;

// The SPR position calibration: one scan of the reference mark ("reper", channel 3) and of the
// laser (channel 4); their distance becomes the device correction.

// Chart values of the curve window are positions / 60 (degrees, curveAngle). The search
// window read from the chart and the marker lines drawn into it use the same scale, so that both
// lie over the points they mean.
// Position units per unit of the correction.
constexpr double CorrectionPositionsPerUnit = 6.0;
// A flat extremum is followed for at most this many points past its first point.
constexpr int FlatRunLimit = 100;

namespace prismtext {
// The tool's questions were written in Russian; each keeps its text and gains an English line.
inline const QString Caption = QStringLiteral("SPR position");
inline const QString SetPrism =
    QStringLiteral("Установите призму и произведите калибровку установки\n"
                   "Put the prism in and calibrate the instrument.");
inline const QString AskReperMaximum =
    QStringLiteral("Ищем максимум репера?\n"
                   "Search for a maximum of the reference mark? (No: a minimum)");
inline const QString AskRepeat = QStringLiteral("     Повторить?\nRepeat the scan?");
inline const QString MarkSearchWindow =
    QStringLiteral("Нажмите \"Yes\" и \nОтметьте окно поиска\n"
                   "Press \"Yes\", then mark the search window (zoom the curve chart).");
inline const QString ReperMinimumNotFound =
    QStringLiteral("Minimum of reper not found.\nRepeat search?");
inline const QString ReperMaximumNotFound =
    QStringLiteral("Maximum of reper not found.\nRepeat search?");
inline const QString LaserNotFound = QStringLiteral("Minimum of laser not found.\nRepeat search?");
inline const QString Correction = QStringLiteral("Коррекция = ");
inline const QString AskWrite = QStringLiteral("Записываем?");
inline const QString CorrectionEnglish = QStringLiteral("Correction = %1. Write it?");
inline const QString Question = QStringLiteral("Are You Sure?");
inline const QString MinLabel = QStringLiteral("Min= ");
} // namespace prismtext

// "Коррекция = " + the correction, "Записываем?", and the same in English.
QString correctionQuestion(int correction);

// The search window in buffer positions, from the chart's position axis in degrees.
struct SearchWindow {
    int first = 0;
    int last = 0;
};
SearchWindow searchWindowFromChart(double minDegrees, double maxDegrees);

// An extremum of one row of the curve buffer inside the search window: the first index that
// reaches it, the last index of its flat run (at most FlatRunLimit points on) and the position
// midway between the two. Nothing when the window holds none, or when it lies at the first two
// or the last two points of the scan.
struct Extremum {
    int first = 0;
    int last = 0;
    double position = 0;
};
std::optional<Extremum> findExtremum(const CurveBuffer& curve, int count, int row,
                                     SearchWindow window, bool minimum);

int correctionFromPositions(double reperPos, double laserPos);
// "Min= " and the marker's chart value, 3 decimals and at most 5 significant digits.
QString markLabel(double degrees);
// The scroll bar's position in degrees, as short as it can be written.
QString scrollPositionText(int position);

// What the calibration needs of the windows. The curve window and the main window implement it;
// tests put a recorder there.
class CalibrationDisplay {
public:
    virtual ~CalibrationDisplay() = default;
    // The curve window exists and is laid out for a scan, its earlier curves gone.
    virtual void prepareScan() = 0;
    // A fresh curve for the next scan; the marker lines are cleared.
    virtual void restartCurves() = 0;
    virtual void drawPoint(int n) = 0;
    // Waits, processing events, until the operator zooms or scrolls the curve chart; then the
    // chart's position axis in degrees. Nothing when the wait was abandoned (window closed).
    virtual std::optional<std::pair<double, double>> awaitSearchWindow() = 0;
    // Marker line k (1 or 2) at the chart value x, and the "Min= " label.
    virtual void markPosition(int k, double x) = 0;
    virtual void clearMarkers() = 0;
    // The initialisation dialog, modal (it shows the correction and writes the data file).
    virtual void showIniDialog() = 0;
    // The main window refreshes and the cursor returns to normal.
    virtual void finish() = 0;
};

struct CalibrationResult {
    bool found = false;
    double ReperPos = 0;
    double LaserPos = 0;
    int correction = 0;
};

// The module's positions of the last calibration and the search flag.
struct PrismCalibrationState {
    double ReperPos = 0;
    double LaserPos = 0;
    bool ReperMinimum = true;
};
PrismCalibrationState& prismCalibration();

// "aC1": the calibration with its dialogs. Escape, Cancel or closing a question box ends it; on
// the first question nothing has been changed yet.
CalibrationResult SBCal1Click(CalibrationDisplay& display);

// One calibration scan over the range: per point channel 3 into row 1 and channel 4 into row 2.
void calibrationScan(CalibrationDisplay& display);

// "To end": the scanner to the end of its range.
void SB1Click();
// A key on the scroll bar: the scanner moves by the bar's position in steps.
void SBar1KeyDown(int position);
// "SetPrism": the operator is asked to put the prism in; then the initialisation dialog.
void SBSetPrClick(const std::function<void()>& showIniDialog);

// PID values of the controller: "Read" gives them, "Write" asks first and sends them.
bool sbReadClick(std::array<std::int32_t, 3>& values);
bool sbWriteClick(const std::array<std::int32_t, 3>& values);
