#include "measure/adjustment.h"

#include "link/commands.h"
#include "link/reply.h"
#include "link/transport.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int SelectTimeOut = 91;
constexpr int ReadTimeOut = 104;
constexpr double MaxTemperatureShown = 370;
constexpr double MarkedTemperatureBelow = 100;

void selectOneChannel(int channel) {
    Exchange& x = exchange();
    x.CommandCode = 3;
    // The acknowledgement is two bytes: with its own length the selection ends on its reply
    // instead of waiting for the watchdog.
    x.ReplyLength = 2;
    x.CommandTimeOut = SelectTimeOut;
    RunMC(static_cast<std::uint8_t>(1u << (channel - 1)), 0, 0, 0, SelectTimeOut);
}

// Takes the 7-byte frames of the data reply that has been received, and no more than the
// expected reply holds, so the loop always ends with the exchange.
void takeFrames(AdjustmentDisplay& display) {
    const Exchange& x = exchange();
    const int available = std::min<int>(x.ReplyCount, x.ReplyLength);
    for (int i = 0; i + AdjustmentFrameLength <= available; i += AdjustmentFrameLength) {
        platform::pumpOnce();
        const std::uint8_t* frame = x.ReplyBuffer.data() + i;
        if (frame[0] != 0x55) {
            if (!measureState().Stopped && !settings().RepairMode)
                platform::showMessage(adjustmenttext::ReplyError);
            continue;
        }
        if (const auto r = adjustmentReading(frame); r && adjustmentReadingShown(r->value))
            display.setBar(r->series, r->value, true);
    }
}

void readChannels(AdjustmentDisplay& display, int cycle) {
    for (int channel = 1; channel <= 4; ++channel) {
        selectOneChannel(channel);
        DataRead(ReadTimeOut);
        takeFrames(display);
        display.setProgress(cycle + 1);
    }
}

void readAuxiliaries(AdjustmentDisplay& display) {
    const Settings& s = settings();
    display.setBar(BarSubsidiary, subsidiaryBar(ReadAux(0), s.subsidiaryGain, s.subsidiaryPedestal),
                   true);
    display.setBar(BarBattery, std::round(ReadAux(1) * 10), true);
    for (auto [sensor, bar] : {std::pair{0, BarTemperature1}, std::pair{1, BarTemperature2}}) {
        const TemperatureBar t = temperatureBar(ReadTemperature(static_cast<std::uint8_t>(sensor)));
        display.setBar(bar, t.value, t.marks);
    }
}

// The end of the mode, by the action or by the loop: nothing runs any more and the laser is off.
void endSteps(int errorCode) {
    auto& m = measureState();
    m.Stopped = true;
    m.MeasMode = ModeIdle;
    exchange().ErrorCode = errorCode;
    LaserOff();
}

} // namespace

std::optional<AdjustmentReading> adjustmentReading(const std::uint8_t* frame) {
    if (frame[0] != 0x55)
        return std::nullopt;
    const int nibble = frame[3] >> 4;
    if (nibble > BarAngleLabel)
        return std::nullopt; // no bar for it: never a series outside the chart
    return AdjustmentReading{nibble, (frame[3] & 0x0F) * 256 + frame[4] - DarkOffset};
}

bool adjustmentReadingShown(int value) {
    return value < 270 || value > 273;
}

TemperatureBar temperatureBar(double celsius) {
    const double t = std::min(celsius, MaxTemperatureShown);
    return {std::round(t * 10), t < MarkedTemperatureBelow};
}

double subsidiaryBar(double volts, double gain, double offset) {
    return -(gain * volts + offset) * 100;
}

int Show_all(AdjustmentDisplay& display) {
    auto& m = measureState();
    display.beginCycles();
    int cycles = 0;
    while (!m.Stopped) {
        platform::pumpOnce();
        readChannels(display, cycles);
        readAuxiliaries(display);
        if (++cycles >= AdjustmentCycles)
            break;
    }
    endSteps(44);
    display.endMode(true);
    return cycles;
}

void adjust(AdjustmentDisplay& display) {
    auto& m = measureState();
    if (m.MeasMode == ModeAdjustment) {
        endSteps(44);
        display.endMode(true);
        return;
    }
    display.startMode();
    m.Stopped = false;
    m.MeasMode = ModeAdjustment;
    m.LastMode = ModeAdjustment;
    exchange().ErrorCode = 42;
    Show_all(display);
    endSteps(43);
    display.endMode(false);
}
