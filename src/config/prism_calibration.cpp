/*
 * Runs the SPR position calibration. A scan records the reference-mark channel into row 1 and the
 * laser channel into row 2 of the curve buffer. The operator then marks a search window on the
 * chart, and the distance between the extremes found in the two rows becomes the position
 * correction. SBCal1Click loops over calibrationScan and searchAfterScan, then restores the
 * channel selection. State is shared through measureState, settings and the function-static
 * prismCalibration, and CalibrationDisplay carries all window work. The remaining functions serve
 * single buttons of the tool.
 */
#include "config/prism_calibration.h"

#include "link/commands.h"
#include "link/reply.h"
#include "link/transport.h"
#include "measure/scan.h"
#include "platform/cursor.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr int SettleMs = 500;       // the scanner's settling time per point without position marks
constexpr int ReperChannel = 3;     // stored in row 1
constexpr int LaserChannel = 4;     // stored in row 2
constexpr int ToEndStepTimeOut = 3; // ms per step

// One data read of a calibration channel into its row at the current point. The reply's
// terminator, when a good reply came; a lost one leaves the row as the point before left it.
std::optional<std::uint8_t> readCalibrationChannel(int channel, int n, const ScanCursor& cursor) {
    auto& m = measureState();
    // The timeout depends on the channel. Without position labels, the reper read is followed by
    // the settling wait whether or not a reply came.
    const auto reply = readChannelData(channel, channel == ReperChannel ? DataReadTimeOutChannel1
                                                                        : DataReadTimeOutChannel2);
    const bool forLabel = settings().ForLabel;
    if (!forLabel && channel == ReperChannel)
        platform::waitProcessing(SettleMs);
    const int row = channel == ReperChannel ? 1 : 2;
    // A lost reply repeats the previous point's value in the row, so the curve has no gap. At
    // point 0 the row is left untouched.
    if (!reply) {
        if (m.CurveData && n > 0)
            m.CurveData->set(row, n, m.CurveData->at(row, n - 1));
        return std::nullopt;
    }
    // With position labels, a status equal to the cursor's last one returns without storing a
    // value, leaving the row as it was.
    if (forLabel && reply->status == cursor.lastStatus)
        return reply->status;
    const DataReading r = decodeReading(reply->bytes.data());
    if (r.hasValue && m.CurveData)
        m.CurveData->set(row, n, r.value);
    return reply->status;
}

void readCalibrationPoint(ScanCursor& cursor) {
    auto& m = measureState();
    if (m.Stopped)
        return;
    const int n = m.CurvePointCount;
    const auto reper = readCalibrationChannel(ReperChannel, n, cursor);
    // The checks between the reads mean the laser channel is not read after a stop or a lost port,
    // and the cursor does not advance.
    if (m.Stopped || Transport::instance().isPortLost())
        return;
    const auto laser = readCalibrationChannel(LaserChannel, n, cursor);
    if (m.Stopped || Transport::instance().isPortLost())
        return;
    // The laser's status advances the cursor; the reper's is used when the laser read was lost,
    // and lostPointStatus when both were. A point that advances with either read lost also counts
    // as lost.
    const auto status = laser ? laser : reper;
    if (advanceScanPoint(cursor, status ? *status : lostPointStatus(cursor))) {
        ++m.readings.points;
        if (!reper || !laser)
            ++m.readings.lost;
    }
}

bool askRepeatAfterNotFound(const QString& text, CalibrationDisplay& display) {
    // Only Yes repeats; No, Escape and a closed box end the procedure.
    if (platform::messageBox(text, platform::YesNo, platform::Icon::Error) !=
        platform::Button::Yes) {
        // Setting Stopped here makes SBCal1Click skip the correction, even though the caller
        // returns Result.
        measureState().Stopped = true;
        return false;
    }
    display.clearMarkers();
    return true;
}

enum class Step { Repeat, Abandon, Result };

// Steps 6 to 9 of one pass: the operator's choice after a scan and the two searches.
Step searchAfterScan(CalibrationDisplay& display, CalibrationResult& result) {
    auto& m = measureState();
    auto& st = prismCalibration();
    const auto again =
        platform::messageBox(prismtext::AskRepeat, platform::YesNoCancel, platform::Icon::Question);
    if (again == platform::Button::Yes)
        return Step::Repeat;
    // Cancel, Escape or a closed box lands here. The link is tested and the pass ends without
    // setting Stopped.
    if (again != platform::Button::No) {
        TestLink();
        return Step::Abandon;
    }

    if (platform::messageBox(prismtext::MarkSearchWindow,
                             platform::YesButton | platform::CancelButton,
                             platform::Icon::Question) != platform::Button::Yes) {
        TestLink();
        m.Stopped = true;
        return Step::Abandon;
    }
    const auto range = display.awaitSearchWindow();
    if (!range) {
        m.Stopped = true;
        return Step::Abandon;
    }
    const SearchWindow window = searchWindowFromChart(range->first, range->second);

    // The reper is searched for a minimum or a maximum as chosen on the first question, while the
    // laser is always searched for a minimum.
    const auto reper = findExtremum(*m.CurveData, m.CurvePointCount, 1, window, st.ReperMinimum);
    if (!reper) {
        const QString text =
            st.ReperMinimum ? prismtext::ReperMinimumNotFound : prismtext::ReperMaximumNotFound;
        // Yes repeats the scan with the markers cleared. Any other answer gives Result with found
        // still false.
        return askRepeatAfterNotFound(text, display) ? Step::Repeat : Step::Result;
    }
    st.ReperPos = reper->position;
    display.markPosition(1, curveAngle(st.ReperPos, CurveSource::Scan));

    const auto laser = findExtremum(*m.CurveData, m.CurvePointCount, 2, window, true);
    if (!laser)
        return askRepeatAfterNotFound(prismtext::LaserNotFound, display) ? Step::Repeat
                                                                         : Step::Result;
    st.LaserPos = laser->position;
    display.markPosition(2, curveAngle(st.LaserPos, CurveSource::Scan));
    result.found = true;
    result.ReperPos = st.ReperPos;
    result.LaserPos = st.LaserPos;
    return Step::Result;
}

} // namespace

PrismCalibrationState& prismCalibration() {
    static PrismCalibrationState state;
    return state;
}

QString correctionQuestion(int correction) {
    const QString n = QString::number(correction);
    return prismtext::Correction + n + '\n' + prismtext::AskWrite + '\n' +
           prismtext::CorrectionEnglish.arg(n);
}

SearchWindow searchWindowFromChart(double minDegrees, double maxDegrees) {
    return {static_cast<int>(std::lround(scanPosition(minDegrees))),
            static_cast<int>(std::lround(scanPosition(maxDegrees)))};
}

std::optional<Extremum> findExtremum(const CurveBuffer& curve, int count, int row,
                                     SearchWindow window, bool minimum) {
    // Clamping bounds the loops to the buffer, and a negative count becomes 0, which yields
    // nothing.
    count = std::clamp(count, 0, BufferPoints);
    int start = 0;
    // start is the first index from 1 whose position in row 0 reaches window.first. Index 0 is
    // never tested, and when no point reaches the window the search begins at 0.
    for (int i = 1; i < count; ++i) {
        if (curve.at(0, i) >= window.first) {
            start = i;
            break;
        }
    }
    // Comparisons are strict, so a minimum must lie below FullScaleIntensity and a maximum above
    // 1. Of equal extreme values, the first one wins.
    int best = minimum ? FullScaleIntensity : 1;
    int m = -1;
    for (int i = start; i < count && curve.at(0, i) <= window.last; ++i) {
        const int v = curve.at(row, i);
        if (minimum ? v < best : v > best) {
            best = v;
            m = i;
        }
    }
    // Rejects an extreme at index 0 or 1 or at the last index count - 1, and also the case where
    // no value beat the starting value.
    if (m < 2 || m > count - 2)
        return std::nullopt;
    // The flat run of the extremum: a later equal value behind a step is another feature.
    int last = m;
    const int limit = std::min(m + FlatRunLimit, count - 1);
    while (last < limit && curve.at(row, last + 1) == best)
        ++last;
    // The position is midway between the run's two positions in row 0. For example, 300 at m and
    // 312 at last give 306.
    return Extremum{m, last, (curve.at(0, last) + curve.at(0, m)) / 2.0};
}

int correctionFromPositions(double reperPos, double laserPos) {
    // Rounds half away from zero. For example, reper 600 and laser 633 give 33 / 6 = 5.5, so 6. A
    // laser before the reper gives a negative correction.
    return static_cast<int>(std::lround((laserPos - reperPos) / CorrectionPositionsPerUnit));
}

QString markLabel(double degrees) {
    const double magnitude = std::abs(degrees);
    // Magnitudes below 1 count as one integer digit. For example, 0.5 and 12.3456 get 3 decimals
    // (12.346), 1234.5 gets 1, and 12345 or more gets 0.
    const int integerDigits =
        magnitude < 1 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::clamp(5 - integerDigits, 0, 3);
    return prismtext::MinLabel + QString::number(degrees, 'f', decimals);
}

QString scrollPositionText(int position) {
    // The scroll bar counts scanner steps of one scan point (3 positions) each.
    return QString::number(curveAngle(position * 3, CurveSource::Scan), 'g',
                           QLocale::FloatingPointShortest);
}

void calibrationScan(CalibrationDisplay& display) {
    auto& m = measureState();
    Exchange& x = exchange();
    m.allocateBuffers();
    auto& curve = curveDisplay();
    // The x axis spans the whole scan range in degrees, and the y axis spans the intensity scale
    // from 0.
    curve.CurveAxisRange = {0, ScanRange, 0, FullScaleIntensity};
    curve.CurveXTitle = QStringLiteral("degree");
    x.ErrorCode = 64;
    SelectChannels(1, 2);
    m.beginRun();

    m.ScanActive = true;
    x.ErrorCode = 100;
    SelectChannels(LaserChannel, ReperChannel);
    m.CurvePointCount = 0;
    m.dataValid = false;
    x.ErrorCode = 60;
    ScanCursor cursor;
    // At 60 positions per degree, the loop ends once the cursor passes the end of the range. A
    // stop or a full buffer ends it earlier.
    const int lastPosition = ScanRange * 60;
    for (;;) {
        readCalibrationPoint(cursor);
        display.drawPoint(m.CurvePointCount);
        if (m.Stopped || m.CurvePointCount >= BufferPoints || cursor.lastPos > lastPosition)
            break;
    }
    // Once the loop ends, the watchdog and the measurement timer stop and the buffer is marked
    // valid for the searches.
    Transport::instance().stopWatchdog();
    Transport::instance().stopMeasurementTimer();
    x.TimerExpired = false;
    x.ErrorCode = 20;
    m.dataValid = true;
    m.ScanActive = false;
}

CalibrationResult SBCal1Click(CalibrationDisplay& display) {
    auto& m = measureState();
    auto& s = settings();
    auto& st = prismCalibration();

    // Asked before anything changes: Escape or a closed box (Cancel) leaves everything as it
    // was, where a No would start a scan for the minimum.
    const auto search = platform::messageBox(prismtext::AskReperMaximum, platform::YesNoCancel,
                                             platform::Icon::Question);
    // Yes searches the reper for a maximum and No for a minimum. Anything else returns a result
    // with found false before any state changes.
    if (search != platform::Button::Yes && search != platform::Button::No)
        return {};

    m.MeasMode = ModeCalibration;
    m.LastMode = ModeCalibration;
    m.Stopped = false;

    const auto savedOn = s.ChannelOn;
    const bool savedBoth = s.BothChannels;
    // Channels 1 to 4 are switched on and 5 to 8 off for the run. The previous selection and
    // BothChannels are saved here and put back at the end.
    for (int c = 1; c <= 8; ++c)
        s.ChannelOn[static_cast<std::size_t>(c)] = c <= 4;
    s.BothChannels = true;

    m.allocateBuffers();
    auto& curve = curveDisplay();
    curve.CurveAxisRange[2] = 0;
    curve.CurveAxisRange[3] = FullScaleIntensity;
    curve.CurveXTitle = QStringLiteral("degree");
    display.prepareScan();

    st.ReperMinimum = search == platform::Button::No;

    CalibrationResult result;
    Step step = Step::Repeat;
    while (step == Step::Repeat) {
        display.restartCurves();
        platform::setCursor(platform::Cursor::Busy);
        m.CurvePointCount = 0;
        m.KinPointIndex = 1;
        TestLink();
        // Each pass turns channels 1 and 2 off before scanning, leaving 3 and 4 on.
        s.ChannelOn[1] = false;
        s.ChannelOn[2] = false;
        calibrationScan(display);
        platform::setCursor(platform::Cursor::Default);
        step = searchAfterScan(display, result);
    }

    // The correction reaches the settings only after a pass found both extremes and nothing
    // stopped the run. The initialisation dialog opens only on Yes.
    if (step == Step::Result && result.found && !m.Stopped) {
        result.correction = correctionFromPositions(result.ReperPos, result.LaserPos);
        s.positionCorrection = result.correction;
        if (platform::messageBox(correctionQuestion(result.correction), platform::YesNo,
                                 platform::Icon::Error) == platform::Button::Yes)
            display.showIniDialog();
    }

    // Every channel comes back as it was (the subsidiary channel 5 included), except the laser
    // channel, which is left off.
    s.ChannelOn = savedOn;
    s.ChannelOn[4] = false;
    s.BothChannels = savedBoth;
    // Nothing runs any more: the stop action must not think a measurement is still going.
    m.Stopped = true;
    display.finish();
    platform::setCursor(platform::Cursor::Default);
    return result;
}

void SB1Click() {
    platform::setCursor(platform::Cursor::Busy);
    TestLink();
    // Each scan point is 3 positions at 60 positions per degree. For example, a range of 20 would
    // give 400 steps and a timeout of 1200 ms.
    const int steps = static_cast<int>(std::lround(ScanRange * 60.0 / 3.0));
    // The reply length stays that of the presence test: the move is acknowledged in two bytes.
    ScanStep(0x00, static_cast<std::uint16_t>(steps), 2, ToEndStepTimeOut * steps);
    platform::setCursor(platform::Cursor::Default);
}

void SBar1KeyDown(int position) {
    platform::setCursor(platform::Cursor::Busy);
    // MoveScanner sends only inside an acquisition; the operator's move is one.
    auto& m = measureState();
    const bool wasActive = m.ScanActive;
    m.ScanActive = true;
    MoveScanner(position, false);
    // The previous flag is put back, so an acquisition that was running keeps ScanActive set.
    m.ScanActive = wasActive;
    platform::setCursor(platform::Cursor::Default);
}

void SBSetPrClick(const std::function<void()>& showIniDialog) {
    platform::messageBox(prismtext::SetPrism, platform::OkButton, platform::Icon::Information);
    // An empty function skips the dialog, but the message box is shown either way.
    if (showIniDialog)
        showIniDialog();
}

bool sbReadClick(std::array<std::int32_t, 3>& values) {
    return ReadCalibration(values);
}

bool sbWriteClick(const std::array<std::int32_t, 3>& values) {
    // Only Yes sends the values, and the return value tells whether they were sent.
    if (platform::messageBox(prismtext::Question, platform::YesNo, platform::Icon::Question) !=
        platform::Button::Yes)
        return false;
    WriteCalibration(values[0], values[1], values[2]);
    return true;
}
