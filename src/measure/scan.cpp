#include "measure/scan.h"

#include "link/commands.h"
#include "link/transport.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <cmath>

namespace {

void (*subsidiaryMeasurement)() = nullptr;

constexpr int SettleMs = 500; // the scanner's settling time per point without position marks

} // namespace

void setSubsidiaryMeasurement(void (*addMeas)()) {
    subsidiaryMeasurement = addMeas;
}

DataReading decodeReading(const std::uint8_t* b) {
    DataReading r;
    r.channel = b[3] >> 4;
    if (r.channel == 0)
        r.channel = 4;
    r.value = (b[3] & 0x0F) * 256 + b[4] - DarkOffset;
    r.reference = (b[5] & 0x0F) * 256 + b[6] - DarkOffset;
    r.hasValue = b[3] + b[4] > 0;
    return r;
}

namespace {

// Stores a channel's value of the run at index n: truncated for the curve, less the run's base
// from index 1 on (the base is the first value stored there).
bool storeValue(DecodeTarget target, int c, int n, double value) {
    auto& m = measureState();
    const bool curve = target == DecodeTarget::Curve;
    if (curve ? (!m.CurveData || !CurveBuffer::inside(c, n))
              : (!m.KinData || !KinBuffer::inside(c, n)))
        return false;
    if (curve)
        value = std::trunc(value);
    // The point before index 1 keeps its own value rather than a difference from the base.
    if (n >= 1 && !m.readings.baseTaken[c]) {
        m.ChannelBase[c] = value;
        m.readings.baseTaken[c] = true;
    }
    if (m.BaseMode == 2 && n >= 1)
        value -= m.ChannelBase[c];
    if (curve)
        m.CurveData->set(c, n, static_cast<std::int32_t>(std::trunc(value)));
    else
        m.KinData->set(c, n, value);
    return true;
}

} // namespace

std::optional<int> DecodeData(const std::uint8_t* reply, DecodeTarget target, int n) {
    auto& m = measureState();
    const DataReading r = decodeReading(reply);
    if (m.FirstReference == 0)
        m.FirstReference = r.reference;
    if (!r.hasValue)
        return std::nullopt;
    // Only the two measuring channels have rows; channels 3 and 4 are seen only in calibration.
    const int c = r.channel;
    if (c != 1 && c != 2)
        return std::nullopt;
    double value;
    if (settings().LaserControl) {
        if (r.reference == 0)
            return std::nullopt; // no laser power reading: nothing to normalise by
        // The reading as the first laser power would have given it, then the same divisor as
        // without laser control: a shift reads the same either way.
        value = static_cast<double>(m.FirstReference) * r.value / r.reference;
    } else {
        value = r.value;
    }
    value /= m.ChannelDivisor[c];
    RunReadings& run = m.readings;
    if (target == DecodeTarget::Curve ? !CurveBuffer::inside(c, n) : !KinBuffer::inside(c, n))
        return std::nullopt;
    // Points lost before this channel's first good reply take its value, in order, so that the
    // base is the first value of the run.
    if (run.firstWaiting[c] >= 0) {
        for (int i = run.firstWaiting[c]; i < n; ++i)
            storeValue(target, c, i, value);
        run.firstWaiting[c] = -1;
    }
    if (!storeValue(target, c, n, value))
        return std::nullopt;
    run.have[c] = true;
    run.last[c] = value;
    return c;
}

bool keepPreviousValue(DecodeTarget target, int c, int n) {
    RunReadings& run = measureState().readings;
    if (c < 1 || c > 2)
        return false;
    if (run.have[c])
        return storeValue(target, c, n, run.last[c]);
    if (target == DecodeTarget::Kinetics && n > 0)
        return false;
    if (run.firstWaiting[c] < 0)
        run.firstWaiting[c] = n;
    return true;
}

std::optional<DataReply> readChannelData(int channel, int timeOut) {
    if (!SelectAndReadData(channel, timeOut))
        return std::nullopt;
    if (auto reply = dataReplyFor(exchange(), channel))
        return reply;
    if (measureState().Stopped)
        return std::nullopt;
    exchange().ErrorCode = 83;
    DataRead(timeOut);
    if (Transport::instance().isPortLost())
        return std::nullopt;
    auto reply = dataReplyFor(exchange(), channel);
    // A reply that came but did not count is reported as before; a missing one was reported by
    // the watchdog.
    if (!reply && exchange().ReplyCount > 0 && !settings().RepairMode)
        platform::showMessage(QString::fromLatin1(scantext::ReplyError));
    return reply;
}

QString lostPointsNote(const RunReadings& readings) {
    if (readings.lost <= 0)
        return {};
    return QString::fromLatin1(scantext::PointsLost).arg(readings.lost).arg(readings.points);
}

bool advanceScanPoint(ScanCursor& cursor, std::uint8_t status) {
    auto& m = measureState();
    if (status == cursor.lastStatus && settings().ForLabel)
        return false;
    if (m.CurvePointCount > 0 && m.CurveData)
        cursor.lastPos = m.CurveData->at(0, m.CurvePointCount - 1);
    if (m.CurveData)
        m.CurveData->set(0, m.CurvePointCount, cursor.lastPos + 3);
    cursor.lastStatus = status;
    ++m.CurvePointCount;
    return true;
}

std::uint8_t lostPointStatus(const ScanCursor& cursor) {
    return cursor.lastStatus == 2 ? 1 : 2;
}

bool Read_data2(bool search, ScanCursor& cursor) {
    auto& m = measureState();
    if (m.Stopped)
        return false;
    const auto& on = settings().ChannelOn;
    const bool forLabel = settings().ForLabel;
    const int n = m.CurvePointCount;
    bool lost[3] = {false, false, false};
    std::optional<std::uint8_t> status;
    for (int c = 1; c <= 2; ++c) {
        if (!on[static_cast<std::size_t>(c)])
            continue;
        const auto reply =
            readChannelData(c, c == 1 ? DataReadTimeOutChannel1 : DataReadTimeOutChannel2);
        if (Transport::instance().isPortLost())
            return false;
        // The scanner settles at every point; the window keeps working meanwhile.
        if (!forLabel && c == 1)
            platform::waitProcessing(SettleMs);
        // A stop before the point's reads are done: the point is left out, not half stored.
        if (m.Stopped)
            return false;
        if (!reply) {
            lost[c] = true;
            continue;
        }
        status = reply->status;
        if ((search || reply->status != cursor.lastStatus || !forLabel) &&
            !DecodeData(reply->bytes.data(), DecodeTarget::Curve, n))
            lost[c] = true;
    }

    if (advanceScanPoint(cursor, status ? *status : lostPointStatus(cursor))) {
        ++m.readings.points;
        if (lost[1] || lost[2]) {
            ++m.readings.lost;
            for (int c = 1; c <= 2; ++c)
                if (lost[c])
                    keepPreviousValue(DecodeTarget::Curve, c, n);
        }
    }
    if (settings().subsidiaryOn && !settings().subsidiaryIndependent && subsidiaryMeasurement)
        subsidiaryMeasurement();
    return true;
}

namespace {

std::pair<int, int> channelPairFor(std::uint8_t mode) {
    switch (mode) {
    case ModeCalibration:
        return {4, 3};
    case 7:
        return {3, 0};
    default:
        return {1, 2};
    }
}

void acquire(bool search, ScanDisplay& display) {
    auto& m = measureState();
    Exchange& x = exchange();
    display.beginAcquisition(search);
    m.ScanActive = true;
    x.ErrorCode = 100;
    const auto [first, second] = channelPairFor(m.MeasMode);
    m.ChannelDivisor[1] = 1.0;
    m.ChannelDivisor[2] = 1.0;
    SelectChannels(first, second);

    m.CurvePointCount = 0;
    m.dataValid = false;
    x.ErrorCode = 60;
    ScanCursor cursor;
    const int lastPosition = ScanRange * 60;
    bool full = false;
    if (m.CurveData)
        m.CurveData->clear();
    for (;;) {
        Read_data2(search, cursor);
        display.drawPoint(m.CurvePointCount);
        // Once a point was lost the note follows every point, so that its counts stay current.
        if (m.readings.lost > 0)
            display.pointsLost();
        // A minimum search has no end of its own; it ends where the buffer does.
        full = m.CurvePointCount >= BufferPoints;
        if (m.Stopped || full || (!search && cursor.lastPos > lastPosition))
            break;
    }
    if (!settings().fullCurve)
        display.redrawDip();
    Transport::instance().stopWatchdog();
    Transport::instance().stopMeasurementTimer();
    x.TimerExpired = false;
    if (full)
        platform::showMessage(QString::fromLatin1(scantext::DataAreaFull));
    x.ErrorCode = 20;
    m.dataValid = true;
    m.ScanActive = false;
}

} // namespace

void Scan(bool search, ScanDisplay& display) {
    auto& m = measureState();
    m.CurvePointCount = 0;
    m.KinPointIndex = 1;
    display.prepareScan();
    m.allocateBuffers();
    auto& curve = curveDisplay();
    curve.CurveAxisRange = {0, ScanRange, 0, FullScaleIntensity};
    curve.CurveXTitle = QStringLiteral("degree");
    display.applyScanAxes();
    exchange().ErrorCode = 64;
    SelectChannels(1, 2);
    m.beginRun();
    acquire(search, display);
    display.endScan();
}
