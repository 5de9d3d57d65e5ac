/*
 * Builds the instrument's commands from a shared exchange record, filled by prepare or by hand,
 * and hands each one to RunMC or to the transport as a raw frame. It also converts between
 * physical units and the instrument's codes: temperatures, pump rates, auxiliary volts and
 * calibration words. Pump commands first wait until any earlier exchange is marked done or timed
 * out. Temperature readings are filtered per sensor with a counter of invalid readings in a row,
 * and set points are passed to an optional listener before they are sent.
 */
#include "link/commands.h"

#include "link/frame.h"
#include "link/transport.h"
#include "platform/cursor.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::uint32_t HeaterOffCode = 90000;
constexpr int CalibrationWriteTimeOut = 500;

void (*pumpHaltHandler)(std::uint8_t) = nullptr;

// Consecutive invalid temperature readings, per sensor.
std::array<int, 2> invalidTemperatureCount{};

// Only the command code, the expected reply length and the time-out are set here; the command
// bytes go as RunMC arguments.
void prepare(std::uint8_t code, std::uint16_t replyLength, int timeOut) {
    Exchange& x = exchange();
    x.CommandCode = code;
    x.ReplyLength = replyLength;
    x.CommandTimeOut = timeOut;
}

// Pump commands must not start while another exchange is still open.
void awaitPreviousExchange() {
    const Exchange& x = exchange();
    platform::pumpUntil([&x] { return x.ReplyDone || x.ReplyTimedOut; });
}

bool isOn(const QString& state) {
    return state == QLatin1String("On") || state == QLatin1String("on");
}

} // namespace

void releaseStaleExchange() {
    if (!Transport::instance().exchangeInProgress())
        exchange().ReplyTimedOut = true;
}

bool ScanStep(std::uint8_t flags, std::uint16_t steps, std::uint16_t replyLength, int timeOut) {
    prepare(2, replyLength, timeOut);
    // The 16-bit step count goes low byte first, then high byte.
    return RunMC(flags, static_cast<std::uint8_t>(steps & 0xFF),
                 static_cast<std::uint8_t>(steps >> 8), 0, timeOut);
}

bool DataRead(int timeOut) {
    return ScanStep(0x01, 0, DataReplyLength, timeOut);
}

bool MoveScanner(int steps, bool withData) {
    bool result = true;
    if (measureState().ScanActive) {
        // The step count goes out in 16 bits; a longer move is cut to the longest one there is.
        const int count = std::min(std::abs(steps), 65535);
        std::uint8_t flags = steps < 0 ? 0x80 : 0x00;
        if (withData)
            flags |= 0x01;
        // Seven reply bytes per step plus two. For example, steps -10 with data gives count 10,
        // flags 0x81, a reply length of 72 and a 5000 ms time-out.
        const int replyLength = withData ? std::min(7 * count + 2, 65535) : 2;
        result = ScanStep(flags, static_cast<std::uint16_t>(count),
                          static_cast<std::uint16_t>(replyLength), 500 * count);
    }
    // Runs even when no scan is active, so the cursor is reset and the laser switched off either
    // way.
    platform::setCursor(platform::Cursor::Default);
    LaserOff();
    return result;
}

std::uint8_t channelMask(int first, int second) {
    const auto& on = settings().ChannelOn;
    std::uint8_t mask = 0;
    for (int c : {first, second})
        if (c >= 1 && c <= 8 && on[static_cast<std::size_t>(c)])
            mask |= static_cast<std::uint8_t>(1u << (c - 1));
    return mask;
}

void SelectChannels(int first, int second) {
    prepare(3, 2, 392);
    RunMC(channelMask(first, second), 0, 0, 0, 392);
}

bool SelectAndReadData(int channel, int timeOut) {
    SelectChannels(channel, 0);
    exchange().ErrorCode = 83;
    DataRead(timeOut);
    return !Transport::instance().isPortLost();
}

void Laser(const QString& state) {
    prepare(isOn(state) ? 4 : 5, 2, 393);
    RunMC(0, 0, 0, 0, 393);
}

bool TestLink() {
    platform::setCursor(platform::Cursor::Busy);
    auto& m = measureState();
    const bool wasActive = m.ScanActive;
    // The scan flag is cleared for the test. On no answer the function returns before restoring
    // it, so it stays false.
    m.ScanActive = false;
    prepare(4, 2, 200);
    RunMC(0, 0, 0, 0, 200);
    const Exchange& x = exchange();
    // The normal cursor comes back either way: an instrument that is absent is no reason to
    // leave the program looking busy.
    platform::setCursor(platform::Cursor::Default);
    if (!x.ReplyDone && x.ReplyTimedOut)
        return false;
    m.ScanActive = wasActive;
    return true;
}

QString versionFromReply(const std::uint8_t* reply, int expectedLength) {
    QString version;
    // Each position where "PR" occurs is checked. The three characters at offsets 4 to 6 from the
    // 'P' follow the prefix.
    for (int i = 0; i < expectedLength - 1; ++i) {
        if (reply[i] == 'P' && reply[i + 1] == 'R') {
            version = commandtext::VersionPrefix;
            for (int k = 4; k <= 6; ++k)
                version += QChar::fromLatin1(static_cast<char>(reply[i + k]));
            break;
        }
    }
    if (version.isEmpty()) {
        // A reply without "PR" gives "X.XX" if any of its first four bytes is nonzero. A reply of
        // all zeros gives "0.00", which is then reported as UnknownVersion.
        const bool any = reply[0] || reply[1] || reply[2] || reply[3];
        version =
            commandtext::VersionPrefix + (any ? QStringLiteral("X.XX") : QStringLiteral("0.00"));
    }
    if (version == commandtext::VersionPrefix + QStringLiteral("0.00"))
        return commandtext::UnknownVersion;
    return version;
}

std::array<std::int32_t, 3> calibrationFromReply(const std::uint8_t* reply) {
    std::array<std::int32_t, 3> values{};
    for (std::size_t k = 0; k < 3; ++k) {
        std::uint32_t v = 0;
        // Each value is four bytes at offsets 16, 20 and 24, least significant byte first. The
        // loop starts at the highest offset and shifts each byte in below it.
        for (int b = 3; b >= 0; --b)
            v = (v << 8) | reply[16 + 4 * k + static_cast<std::size_t>(b)];
        values[k] = static_cast<std::int32_t>(v);
    }
    return values;
}

QString ReadVersion() {
    constexpr int expected = 21;
    Exchange& x = exchange();
    // Zeroing the buffer first makes a missing reply read as all zeros, which ends as
    // UnknownVersion rather than text from an earlier reply.
    std::fill_n(x.ReplyBuffer.begin(), 33, 0);
    prepare(7, expected, 201);
    RunMC(0, 0, 0, 0, 201);
    return versionFromReply(x.ReplyBuffer.data(), expected);
}

bool ReadCalibration(std::array<std::int32_t, 3>& values) {
    constexpr int expected = 33;
    prepare(7, expected, 201);
    RunMC(0, 0, 0, 0, 201);
    // Values are taken only from a reply that really reached them, never from older bytes.
    if (exchange().ReplyCount < 28) {
        platform::showMessage(commandtext::InfoError);
        return false;
    }
    values = calibrationFromReply(exchange().ReplyBuffer.data());
    return true;
}

double auxValue(std::uint8_t input, int raw) {
    switch (input) {
    case 0:
        // Input 0 is centred on raw 2048: raw 2867 gives (819 / 819.0) * 2.0 = 2.0 V.
        return (raw - 2048) / 819.0 * 2.0;
    case 1:
        // The battery voltage is also stored in the monitor state. Raw 819 gives 1 * 5.0 / 2.0 *
        // 1.2 = 3.0 V.
        monitorState().BatteryVoltage = raw / 819.0 * 5.0 / 2.0 * 1.2;
        return monitorState().BatteryVoltage;
    default:
        return 1000;
    }
}

double ReadAux(std::uint8_t input) {
    prepare(11, 5, 372);
    RunMC(input, 0, 0, 0, 372);
    Exchange& x = exchange();
    const auto& b = x.ReplyBuffer;
    double result = 1000;
    // A reply counts only if it has the marker, echoes command 11 and echoes the requested input;
    // anything else keeps the result at 1000.
    if (x.ReplyCount >= 5 && b[0] == ReplyMarkerByte && b[1] == 11 && b[2] == input) {
        x.ReplyDone = true;
        result = auxValue(input, b[3] * 256 + b[4]);
    } else if (!settings().RepairMode) {
        platform::showMessage(commandtext::AuxError);
    }
    // The watchdog is stopped whether or not the reply was valid.
    Transport::instance().stopWatchdog();
    return result;
}

void PumpPower(std::uint8_t pump, const QString& state) {
    prepare(25, 2, 594);
    // The exchange is prepared before the wait, so the wait watches the flags of the exchange that
    // was open before.
    awaitPreviousExchange();
    RunMC(pump, isOn(state) ? 0 : 1, 0, 0, 594);
}

bool PumpRun(std::uint8_t pump, int amount) {
    PumpPower(pump, QStringLiteral("On"));
    int magnitude = std::min(std::abs(amount), 65535);
    // The sign sets bit 0x80 of the direction byte. The magnitude goes low byte first and is
    // capped at 65535.
    const std::uint8_t direction = amount < 0 ? 0x80 : 0x00;
    if (magnitude == 4095)
        magnitude = 0; // run until stopped
    prepare(18, 2, 205);
    awaitPreviousExchange();
    return RunMC(pump, direction, static_cast<std::uint8_t>(magnitude & 0xFF),
                 static_cast<std::uint8_t>(magnitude >> 8), 205);
}

void PumpHalt(std::uint8_t pump) {
    // -4095 means backwards with magnitude 0, after the pump's power has been switched on by
    // PumpRun. The handler runs after the command.
    PumpRun(pump, -4095);
    if (pumpHaltHandler)
        pumpHaltHandler(pump);
}

void setPumpHaltHandler(void (*handler)(std::uint8_t)) {
    pumpHaltHandler = handler;
}

void PumpStop(std::uint8_t pump) {
    prepare(21, 2, 201);
    RunMC(pump, 0, 0, 0, 201);
    // Power is switched off only after the stop command has been sent.
    PumpPower(pump, QStringLiteral("Off"));
}

std::uint16_t pumpRateCode(double volPerStep, unsigned rate) {
    // A rate of 0 would divide by zero: it gets the slowest code there is.
    if (rate == 0)
        return std::numeric_limits<std::uint16_t>::max();
    // For example, volPerStep 1.0 and rate 392 give the code 39200 / 392 = 100. A larger rate
    // gives a smaller code, and results outside 0 to 65535 are clamped.
    const double code = std::nearbyint(39200.0 * volPerStep / static_cast<double>(rate));
    return static_cast<std::uint16_t>(std::clamp(code, 0.0, 65535.0));
}

bool PumpRate(std::uint8_t pump, unsigned rate) {
    const std::uint16_t code = pumpRateCode(pumpSettings().PumpVolPerStep, rate);
    prepare(24, 2, 205);
    awaitPreviousExchange();
    return RunMC(pump, static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>(code >> 8),
                 0, 205);
}

void RotaryRun(const QString& state, const QString& direction, std::uint8_t number, int speed) {
    const bool left = direction == QLatin1String("left") || direction == QLatin1String("Left");
    const auto first = static_cast<std::uint8_t>((left ? 0x80 : 0x00) + number);
    // The value is six times the speed and goes high byte first, unlike the scan and pump counts.
    // Speed 100 gives 600, sent as 0x02 then 0x58. Any state other than "On" or "on" sends 0.
    const int value = (isOn(state) ? speed : 0) * 6;
    prepare(32, 2, 1084);
    RunMC(first, static_cast<std::uint8_t>((value >> 8) & 0xFF),
          static_cast<std::uint8_t>(value & 0xFF), 0, 1084);
}

std::uint32_t temperatureCode(double celsius, double temperCorr) {
    // Only a set point of exactly 0 gives the heater-off code. For example, 25 degrees C with no
    // correction gives (25 * 0.385 + 100) * 1000 = 109625.
    if (celsius == 0)
        return HeaterOffCode;
    return static_cast<std::uint32_t>(
        std::lround(((celsius - temperCorr) * 0.385 + 100.0) * 1000.0));
}

double temperatureFromCode(std::uint32_t code, double temperCorr) {
    // Inverse of temperatureCode: 109625 with no correction gives back 25.
    return (code / 1000.0 - 100.0) / 0.385 + temperCorr;
}

namespace {

std::function<void(int, double)>& setPointListener() {
    static std::function<void(int, double)> listener;
    return listener;
}

} // namespace

void setSetPointListener(std::function<void(int sensor, double celsius)> listener) {
    setPointListener() = std::move(listener);
}

void SetTemperature(std::uint8_t sensor, double t) {
    // The listener hears the set point before the frame is sent, including the value 0.
    if (const auto& listener = setPointListener())
        listener(sensor, t);
    const std::uint32_t code = temperatureCode(t, settings().TemperCorr);
    Exchange& x = exchange();
    x.CommandCode = 33;
    x.EchoCode = 33;
    x.ReplyLength = 2;
    x.CommandTimeOut = 298;
    QByteArray frame;
    // A six-byte frame: the start byte, command 33, the sensor, and the code in three bytes, most
    // significant byte first. Only the low 24 bits of the code are sent.
    for (int b : {0x55, 33, int(sensor), int((code >> 16) & 0xFF), int((code >> 8) & 0xFF),
                  int(code & 0xFF)})
        frame.append(static_cast<char>(b));
    Transport::instance().exchangeFrame(frame, 298);
    auto& m = monitorState();
    // A set point above 20 degrees C sets a CellStab entry. Sensor 1 sets entry 0 and sensor 0
    // sets entry 1.
    if (sensor == 1 && t > 20)
        m.CellStab[0] = true;
    if (sensor == 0 && t > 20)
        m.CellStab[1] = true;
    Transport::instance().stopWatchdog();
}

std::optional<std::uint32_t> temperatureCodeFromReply(const std::uint8_t* b, int count) {
    if (count >= 5 && b[0] == ReplyMarkerByte && b[1] == 36)
        return (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 8) | b[4];
    // The same layout, shifted by one byte when a stray byte comes before the marker.
    if (count >= 6 && b[1] == ReplyMarkerByte && b[2] == 36)
        return (std::uint32_t(b[3]) << 16) | (std::uint32_t(b[4]) << 8) | b[5];
    return std::nullopt;
}

void noteTemperature(std::uint8_t sensor, double result) {
    // Sensor 0 uses slot 0; every other sensor number shares slot 1.
    const std::size_t slot = sensor == 0 ? 0 : 1;
    int& invalid = invalidTemperatureCount[slot];
    auto& cellTemp = monitorState().CellTemp[slot];
    // A valid reading also clears the counter, so only invalid readings in a row count. From the
    // seventh one on, CellTemp stays 0.
    if (result >= 0 && result < 110) {
        cellTemp = result;
        invalid = 0;
    } else if (++invalid >= 7) {
        cellTemp = 0;
    }
}

void resetTemperatureCounters() {
    invalidTemperatureCount = {};
}

double ReadTemperature(std::uint8_t sensor) {
    Delay(50);
    prepare(36, 5, 271);
    // A failed exchange returns the last stored temperature without touching the invalid-reading
    // counter.
    if (!RunMC(sensor, 0, 0, 0, 271))
        return monitorState().CellTemp[sensor == 0 ? 0 : 1];

    Exchange& x = exchange();
    double result = 1000;
    // A reply that does not parse leaves 1000, which noteTemperature counts as invalid.
    if (const auto code = temperatureCodeFromReply(x.ReplyBuffer.data(), x.ReplyCount)) {
        result = temperatureFromCode(*code, settings().TemperCorr);
        x.ReplyDone = true;
    }
    noteTemperature(sensor, result);
    return result;
}

void WriteCalibration(std::int32_t pro, std::int32_t dif, std::int32_t integral) {
    Exchange& x = exchange();
    x.CommandCode = 35;
    x.EchoCode = 35;
    x.ReplyLength = 2;
    x.CommandTimeOut = CalibrationWriteTimeOut;
    QByteArray frame;
    frame.append(static_cast<char>(0x55));
    frame.append(static_cast<char>(35));
    // Each value goes as four bytes, most significant first, giving a 14-byte frame. Negative
    // values are sent in two's complement.
    for (std::int32_t value : {pro, dif, integral}) {
        const auto v = static_cast<std::uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            frame.append(static_cast<char>((v >> shift) & 0xFF));
    }
    Transport::instance().exchangeFrame(frame, CalibrationWriteTimeOut);
    Transport::instance().stopWatchdog();
}

bool SetAmplification(std::uint8_t level) {
    prepare(38, 2, 1005);
    return RunMC(level, 0, 0, 0, 1005);
}
