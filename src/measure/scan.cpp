#include "measure/scan.h"

#include "app/settings.h"
#include "curve/curve_state.h"
#include "link/commands.h"
#include "link/transport.h"
#include "measure/state.h"
#include "platform/messages.h"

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
        value = static_cast<double>(m.FirstReference) * r.value / r.reference;
    } else {
        value = r.value / m.ChannelDivisor[c];
    }
    // The base is the run's value at index 1; the point before it keeps its own value rather
    // than a difference from the previous run's base.
    if (target == DecodeTarget::Curve) {
        if (!m.CurveData || !CurveBuffer::inside(c, n))
            return std::nullopt;
        value = std::trunc(value);
        if (n == 1)
            m.ChannelBase[c] = value;
        if (m.BaseMode == 2 && n >= 1)
            value = std::trunc(value - m.ChannelBase[c]);
        m.CurveData->set(c, n, static_cast<std::int32_t>(value));
    } else {
        if (!m.KinData || !KinBuffer::inside(c, n))
            return std::nullopt;
        if (n == 1)
            m.ChannelBase[c] = value;
        if (m.BaseMode == 2 && n >= 1)
            value -= m.ChannelBase[c];
        m.KinData->set(c, n, value);
    }
    return c;
}

namespace {

void readChannel(int channel, bool search, const ScanCursor& cursor) {
    if (!SelectAndReadData(channel,
                           channel == 1 ? DataReadTimeOutChannel1 : DataReadTimeOutChannel2))
        return;
    const Exchange& x = exchange();
    const bool forLabel = settings().ForLabel;
    if (!(search || x.ReplyStatus != cursor.lastStatus || !forLabel))
        return;
    if (!forLabel && channel == 1)
        Delay(SettleMs);
    if (x.ReplyBuffer[0] == 0x55)
        DecodeData(x.ReplyBuffer.data(), DecodeTarget::Curve, measureState().CurvePointCount);
    else if (!settings().RepairMode)
        platform::showMessage(QString::fromLatin1(scantext::ReplyError));
}

} // namespace

void advanceScanPoint(ScanCursor& cursor) {
    auto& m = measureState();
    const Exchange& x = exchange();
    if (x.ReplyStatus != cursor.lastStatus || !settings().ForLabel) {
        if (m.CurvePointCount > 0 && m.CurveData)
            cursor.lastPos = m.CurveData->at(0, m.CurvePointCount - 1);
        if (m.CurveData)
            m.CurveData->set(0, m.CurvePointCount, cursor.lastPos + 3);
        cursor.lastStatus = x.ReplyStatus;
        ++m.CurvePointCount;
    }
}

void Read_data2(bool search, ScanCursor& cursor) {
    auto& m = measureState();
    if (m.Stopped)
        return;
    const auto& on = settings().ChannelOn;
    if (on[1])
        readChannel(1, search, cursor);
    if (on[2])
        readChannel(2, search, cursor);

    advanceScanPoint(cursor);
    if (settings().subsidiaryOn && !settings().subsidiaryIndependent && subsidiaryMeasurement)
        subsidiaryMeasurement();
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
    for (;;) {
        Read_data2(search, cursor);
        display.drawPoint(m.CurvePointCount);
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
    m.FirstReference = 0;
    acquire(search, display);
    display.endScan();
}
