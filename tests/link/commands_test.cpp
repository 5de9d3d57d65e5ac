/*
 * Drives each instrument command against a SimulatedLink and compares the frames the simulated
 * server traced with the bytes each command must send. The fixture saves the global settings, pump
 * settings and monitor state, fills them with known values so the frame contents are predictable,
 * and restores them afterwards. Pure helpers such as the temperature, aux, version and pump-rate
 * codecs are checked directly. Fault options on the simulated server, dropped replies and stray
 * bytes, drive the timeout and error paths, and a scoped responder answers any message boxes those
 * paths show.
 */
#include "link/commands.h"
#include "link/transport.h"
#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class CommandsTest : public ::testing::Test {
protected:
    // The frame cases depend on these values. With only channels 1 and 2 switched on, selecting 1
    // and 2 gives mask 0x03 and selecting 3 gives 0x00. TemperCorr -0.1 is the correction the
    // temperature codes below are computed with. PumpVolPerStep 5/11 is the value for which a rate
    // of 1000 gives code 18.
    void SetUp() override {
        saved_ = settings();
        savedPump_ = pumpSettings();
        savedMonitor_ = monitorState();
        settings().RepairMode = true;
        settings().TemperCorr = -0.1;
        settings().ChannelOn = {};
        settings().ChannelOn[1] = settings().ChannelOn[2] = true;
        pumpSettings().PumpVolPerStep = 5.0 / 11.0;
        monitorState().CellStab = {false, false};
        measureState().ScanActive = false;
        // Clears the per-sensor temperature counters so that a test calling noteTemperature starts
        // its run of invalid readings from zero, with nothing left over from an earlier test.
        resetTemperatureCounters();
    }
    void TearDown() override {
        settings() = saved_;
        pumpSettings() = savedPump_;
        monitorState() = savedMonitor_;
        // MeasureState is not saved, so ScanActive is forced back to false after tests that set
        // it.
        measureState().ScanActive = false;
    }

    // Collects the raw bytes of every frame the simulated server received, in arrival order, so
    // that a whole command sequence compares in one EXPECT_EQ.
    static std::vector<Bytes> framesOf(SimulatedLink& link) {
        std::vector<Bytes> frames;
        for (const auto& entry : link.server().trace())
            frames.push_back(entry.bytes);
        return frames;
    }

private:
    Settings saved_;
    PumpSettings savedPump_;
    MonitorState savedMonitor_;
};

// One command call with the frames it must produce; run may also hold its own expectations, as the
// presence and amplification cases do.
struct FrameCase {
    const char* name;
    std::function<void()> run;
    std::vector<Bytes> frames;
};

// Multi-byte values are checked byte by byte. Pump run 300 sends 0x2C, 0x01, since 300 = 0x012C
// with the low byte first. The heater codes go as three bytes with the high byte first: 0x01BE6C =
// 114284 for 37 C and 0x015F90 = 90000 for 0 C, matching temperatureCode below. The calibration
// value -2 goes as 0xFF 0xFF 0xFF 0xFE. The rotary cases expect channel byte 0x81 for Left and
// 0x02 for right, and speeds 100 and 10 sent as 0x0258 and 60.
TEST_F(CommandsTest, EveryOperationSendsItsFrames) {
    const FrameCase cases[] = {
        {"select 1 and 2", [] { SelectChannels(1, 2); }, {{0x55, 3, 0x03}}},
        {"select 3 (off)", [] { SelectChannels(3, 0); }, {{0x55, 3, 0x00}}},
        {"laser on", [] { Laser("on"); }, {{0x55, 4}}},
        {"laser off", [] { Laser("Off"); }, {{0x55, 5}}},
        {"presence", [] { EXPECT_TRUE(TestLink()); }, {{0x55, 4}}},
        {"data read", [] { DataRead(DataReadTimeOutChannel1); }, {{0x55, 2, 0x01, 0, 0}}},
        {"move, not scanning", [] { MoveScanner(5, true); }, {{0x55, 5}}},
        {"aux 0", [] { ReadAux(0); }, {{0x55, 11, 0}}},
        {"temperature read", [] { ReadTemperature(0); }, {{0x55, 36, 0, 0}}},
        {"pump halt 2", [] { PumpHalt(2); }, {{0x55, 25, 2, 0}, {0x55, 18, 2, 0x80, 0, 0}}},
        {"pump run 300",
         [] { PumpRun(1, 300); },
         {{0x55, 25, 1, 0}, {0x55, 18, 1, 0x00, 0x2C, 0x01}}},
        {"pump stop", [] { PumpStop(1); }, {{0x55, 21, 1}, {0x55, 25, 1, 1}}},
        {"pump rate", [] { PumpRate(1, 1000); }, {{0x55, 24, 1, 18, 0}}},
        {"rotary on", [] { RotaryRun("On", "Left", 1, 100); }, {{0x55, 32, 0x81, 0x02, 0x58}}},
        {"rotary off", [] { RotaryRun("Off", "Left", 1, 100); }, {{0x55, 32, 0x81, 0x00, 0x00}}},
        {"rotary right", [] { RotaryRun("on", "right", 2, 10); }, {{0x55, 32, 0x02, 0x00, 60}}},
        {"heater 37", [] { SetTemperature(0, 37.0); }, {{0x55, 33, 0, 0x01, 0xBE, 0x6C}}},
        {"heater off", [] { SetTemperature(1, 0); }, {{0x55, 33, 1, 0x01, 0x5F, 0x90}}},
        {"calibration write",
         [] { WriteCalibration(1, -2, 0x01020304); },
         {{0x55, 35, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4}}},
        {"amplification", [] { EXPECT_TRUE(SetAmplification(3)); }, {{0x55, 38, 3, 0}}},
    };
    // A fresh SimulatedLink per case keeps each trace to that one command. ok() is checked first
    // so that a link that failed to start does not show up as a frame mismatch.
    for (const auto& c : cases) {
        SimulatedLink link;
        ASSERT_TRUE(link.ok()) << link.error();
        c.run();
        EXPECT_EQ(framesOf(link), c.frames) << c.name;
        // Every one of them got its acknowledgement rather than ending by the watchdog.
        EXPECT_FALSE(exchange().ReplyTimedOut) << c.name;
    }
}

// With channel 1 switched off, channelMask keeps only channel 2's bit, the echo code follows that
// mask as 2, and the acknowledgement still arrives. Channels 0 and 9 are not switched on, so they
// give an empty mask.
TEST_F(CommandsTest, ChannelSelectionFollowsTheChannelsSwitchedOn) {
    settings().ChannelOn[1] = false;
    EXPECT_EQ(channelMask(1, 2), 0x02);
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    SelectChannels(1, 2);
    EXPECT_EQ(exchange().EchoCode, 2);
    EXPECT_TRUE(exchange().ReplyDone);
    EXPECT_EQ(channelMask(0, 9), 0x00);
}

// With a scan active and data wanted, a move of -5 is sent as code 2 carrying 0x81 and the step
// count 5. MoveScanner reports success once that exchange ends, and then a laser-off frame
// follows.
TEST_F(CommandsTest, MoveWithDataWhileScanningEndsOnTheEndMarker) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    measureState().ScanActive = true;
    EXPECT_TRUE(MoveScanner(-5, true));
    const auto frames = framesOf(link);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Bytes{0x55, 2, 0x81, 5, 0}));
    EXPECT_EQ(frames[1], (Bytes{0x55, 5})); // the laser goes off after every move
}

// The test expects a set point on sensor 0 to mark CellStab[1] and one on sensor 1 to mark
// CellStab[0]. Set points of 0 and 15 leave both flags false.
TEST_F(CommandsTest, HeaterSetPointMarksStabilisationBySensor) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    SetTemperature(0, 37.0);
    EXPECT_FALSE(monitorState().CellStab[0]);
    EXPECT_TRUE(monitorState().CellStab[1]);
    SetTemperature(1, 37.0);
    EXPECT_TRUE(monitorState().CellStab[0]);
    monitorState().CellStab = {false, false};
    SetTemperature(1, 0);
    SetTemperature(0, 15);
    EXPECT_FALSE(monitorState().CellStab[0]);
    EXPECT_FALSE(monitorState().CellStab[1]);
    // The reply was awaited: the exchange ended by the acknowledgement.
    EXPECT_TRUE(exchange().ReplyDone);
    // Status 2 is the acknowledgement ending; the reply tests below give status 1 for the
    // end-marker ending.
    EXPECT_EQ(exchange().ReplyStatus, 2);
}

// The layer above hears of each set point before its frame goes out (a running kinetics marks
// it); with no listener nothing is told.
TEST_F(CommandsTest, SetPointListenerHearsEachSetPointBeforeItIsSent) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    std::vector<std::pair<int, double>> heard;
    // Starts at 99 so that a listener that was never called fails the check. Each call overwrites
    // it, so it ends with the count seen at the second set point, after sensor 1's frame had gone
    // out.
    std::size_t framesWhenHeard = 99;
    setSetPointListener([&](int sensor, double celsius) {
        heard.emplace_back(sensor, celsius);
        framesWhenHeard = framesOf(link).size();
    });
    SetTemperature(1, 25.0);
    SetTemperature(0, 0);
    // An empty function removes the listener: the third set point is still sent, making three
    // frames, but it is not heard.
    setSetPointListener({});
    SetTemperature(1, 30.0);
    EXPECT_EQ(heard, (std::vector<std::pair<int, double>>{{1, 25.0}, {0, 0.0}}));
    EXPECT_EQ(framesWhenHeard, 1u) << "the second set point was heard after one frame";
    EXPECT_EQ(framesOf(link).size(), 3u);
}

// These are the codes the heater frames carry. temperatureCodeFromReply expects 0x33, then command
// 36, then three code bytes with the high byte first. A leading stray byte is skipped and a
// different command byte is refused. A length that ends before the last code byte gives no value.
TEST_F(CommandsTest, TemperatureCodesBothWays) {
    EXPECT_EQ(temperatureCode(37.0, -0.1), 114284u);
    EXPECT_EQ(temperatureCode(0.0, -0.1), 90000u);
    EXPECT_NEAR(temperatureFromCode(114284, -0.1), 37.0, 0.002);

    const std::uint8_t plain[] = {0x33, 36, 0x01, 0xBE, 0x6C};
    const std::uint8_t stray[] = {0xA5, 0x33, 36, 0x01, 0xBE, 0x6C};
    const std::uint8_t wrong[] = {0x33, 11, 0x01, 0xBE, 0x6C};
    EXPECT_EQ(temperatureCodeFromReply(plain, 5), 114284u);
    EXPECT_EQ(temperatureCodeFromReply(stray, 6), 114284u);
    EXPECT_FALSE(temperatureCodeFromReply(wrong, 5));
    EXPECT_FALSE(temperatureCodeFromReply(stray, 5)); // the last code byte has not arrived
}

TEST_F(CommandsTest, TemperatureReadDecodesTheSimulatedCell) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    // The simulated cell sits at 22 C ambient; the program's correction (-0.1) applies on top.
    const double t = ReadTemperature(0);
    EXPECT_NEAR(t, 21.9, 0.01);
    // ReadTemperature also stores its result as that sensor's CellTemp.
    EXPECT_DOUBLE_EQ(monitorState().CellTemp[0], t);
}

TEST_F(CommandsTest, TemperatureReplyWithAStrayByteIsStillDecoded) {
    sim::ServerOptions options;
    // Every reply gets a stray byte, so this relies on the skipping that temperatureCodeFromReply
    // is shown to do above.
    options.faults.strayPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    EXPECT_NEAR(ReadTemperature(0), 21.9, 0.01);
}

// Six invalid readings in a row keep the last good value and the seventh sets the reading to 0. A
// value of 110 counts as invalid, and any sensor number other than 0 writes the second slot.
TEST_F(CommandsTest, SevenInvalidTemperaturesInARowClearTheReading) {
    noteTemperature(0, 36.5);
    for (int i = 0; i < 6; ++i)
        noteTemperature(0, 1000);
    EXPECT_DOUBLE_EQ(monitorState().CellTemp[0], 36.5);
    noteTemperature(0, 1000);
    EXPECT_DOUBLE_EQ(monitorState().CellTemp[0], 0.0);
    noteTemperature(0, 110.0); // not below 110: invalid too
    noteTemperature(3, 25.0);  // every other sensor number is the second sensor
    EXPECT_DOUBLE_EQ(monitorState().CellTemp[0], 0.0);
    EXPECT_DOUBLE_EQ(monitorState().CellTemp[1], 25.0);
    noteTemperature(0, 0.0);
    EXPECT_DOUBLE_EQ(monitorState().CellTemp[0], 0.0);
}

// With every reply dropped, ReadTemperature returns what CellTemp already held for that sensor
// instead of a new reading.
TEST_F(CommandsTest, LostTemperatureReplyKeepsTheLastValue) {
    sim::ServerOptions options;
    options.faults.dropPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    monitorState().CellTemp = {31.5, 29.0};
    EXPECT_DOUBLE_EQ(ReadTemperature(0), 31.5);
    EXPECT_DOUBLE_EQ(ReadTemperature(1), 29.0);
}

// auxValue converts a raw reading per channel. On channel 0, 2048 gives 0. Channel 1's value is
// stored as the battery voltage as well as returned. Channel 2 gives 1000, the same value ReadAux
// gives for channel 7 and for the malformed reply below.
TEST_F(CommandsTest, AuxiliaryInputs) {
    EXPECT_DOUBLE_EQ(auxValue(0, 2048), 0.0);
    EXPECT_NEAR(auxValue(0, 4095), 4.9988, 0.0001);
    EXPECT_NEAR(auxValue(1, 3385), 12.399, 0.001);
    EXPECT_NEAR(monitorState().BatteryVoltage, 12.399, 0.001);
    EXPECT_DOUBLE_EQ(auxValue(2, 1234), 1000.0);

    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    // The simulated subsidiary input sits near zero and the battery near 12.4 V, so only ranges
    // are checked.
    const double subsidiary = ReadAux(0);
    EXPECT_GT(subsidiary, -1.0);
    EXPECT_LT(subsidiary, 1.0);
    EXPECT_NEAR(ReadAux(1), 12.4, 0.05);
    EXPECT_DOUBLE_EQ(ReadAux(7), 1000.0);
}

TEST_F(CommandsTest, MalformedAuxReplyGives1000AndAMessageOutsideRepairMode) {
    sim::ServerOptions options;
    options.faults.strayPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    // The fixture turns RepairMode on, and these messages are expected only with it off.
    settings().RepairMode = false;
    int timeouts = 0;
    // Answers Ok to each box and records its text. Exactly one box must begin with "Out of range",
    // and the last one names the aux command.
    platform::ScopedMessageResponder boxes([&timeouts](const platform::MessageRequest& r) {
        timeouts += r.text.startsWith("Out of range") ? 1 : 0;
        return platform::Button::Ok;
    });
    EXPECT_DOUBLE_EQ(ReadAux(0), 1000.0);
    ASSERT_FALSE(boxes.texts().isEmpty());
    EXPECT_EQ(boxes.texts().last(), "Error answer from SPR on command \"$0b\" in Peli.AddMeas");
    EXPECT_EQ(timeouts, 1);
}

// versionFromReply takes the reply buffer and the expected reply length. The text after "PR v"
// gives one digit, the dot and one more digit, so 1.25 becomes v1.2 and 2.0a becomes v2.0. Without
// that text, the third case still gives "PelionSPR vX.XX", an all-zero reply gives "Unknown", and
// so does a 'P' at index expected - 1.
TEST_F(CommandsTest, VersionText) {
    struct Case {
        std::string reply;
        int expected;
        QString text;
    };
    const Case cases[] = {
        {std::string("\x33\x07PR v1.25", 10), 21, "PelionSPR v1.2"},
        {std::string("xxxxxxxxPR v2.0a", 16), 21, "PelionSPR v2.0"},
        {std::string("\x01\0\0\0nothing", 11), 21, "PelionSPR vX.XX"},
        {std::string(33, '\0'), 21, "Unknown"},
        {std::string("\0\0\0\0PR v9.99", 12), 5, "Unknown"}, // 'P' at the last index: not found
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> reply(c.reply.begin(), c.reply.end());
        // Padding with zeros to 64 bytes lets the search read past the given text without leaving
        // the vector.
        reply.resize(64, 0);
        EXPECT_EQ(versionFromReply(reply.data(), c.expected), c.text) << c.reply;
    }
}

// The simulator keeps what WriteCalibration sent, so ReadCalibration returns the same three signed
// values, the negative one included.
TEST_F(CommandsTest, VersionAndCalibrationValuesFromTheInstrument) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    EXPECT_EQ(ReadVersion(), "PelionSPR v1.2");

    WriteCalibration(123456, -42, 7);
    std::array<std::int32_t, 3> values{};
    ASSERT_TRUE(ReadCalibration(values));
    EXPECT_EQ(values, (std::array<std::int32_t, 3>{123456, -42, 7}));
}

// With no answer, ReadCalibration returns false, shows one message naming the command and leaves
// the caller's array unchanged.
TEST_F(CommandsTest, NoCalibrationAnswerIsReported) {
    sim::ServerOptions options;
    options.faults.dropPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder boxes;
    std::array<std::int32_t, 3> values{1, 2, 3};
    EXPECT_FALSE(ReadCalibration(values));
    EXPECT_EQ(boxes.texts(), QStringList{"No answer from SPR on cmd 07"});
    EXPECT_EQ(values, (std::array<std::int32_t, 3>{1, 2, 3}));
}

// A presence test with no answer also clears ScanActive. Once the faults are cleared, the same
// call succeeds and leaves ScanActive set.
TEST_F(CommandsTest, PresenceTestFailsWithoutAnswerAndLeavesTheScanInactive) {
    sim::ServerOptions options;
    options.faults.dropPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    measureState().ScanActive = true;
    EXPECT_FALSE(TestLink());
    EXPECT_FALSE(measureState().ScanActive);

    link.server().setFaults({});
    measureState().ScanActive = true;
    EXPECT_TRUE(TestLink());
    EXPECT_TRUE(measureState().ScanActive);
}

// Higher rates give smaller codes (1000 gives 18, 8000 gives 2), and a rate of 0 gives 65535
// rather than dividing by zero.
TEST_F(CommandsTest, PumpRateCodes) {
    EXPECT_EQ(pumpRateCode(5.0 / 11.0, 1000), 18);
    EXPECT_EQ(pumpRateCode(5.0 / 11.0, 8000), 2);
    EXPECT_EQ(pumpRateCode(5.0 / 264.0, 1), 742);
    EXPECT_EQ(pumpRateCode(5.0 / 11.0, 0), 65535); // no division by zero: the slowest rate
}

} // namespace
