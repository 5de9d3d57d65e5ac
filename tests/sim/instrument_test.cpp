/*
 * Tests drive a simulated instrument by passing it frames of a code byte and argument bytes, then
 * check the reply bytes and the state the instrument reports. The helpers send, read and sweep
 * build up in that order. send wraps one call to handle. read selects nothing itself: it sends a
 * data read and decodes the reply for whichever channel is selected. sweep replays the selection
 * and read order of a two-channel scan. Each test builds its own instrument, so position,
 * selection and heater state never carry between tests.
 */
#include "sim/instrument.h"
#include "sim/optics.h"
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fields decoded from one data reply by read.
struct Reading {
    int channel;
    int value;
    int reference;
    int position;
    bool endMarker;
};

// now defaults to 0, so unless a test passes a time, every frame lands at the start of the
// simulated clock.
Bytes send(sim::Instrument& instrument, std::uint8_t code, Bytes args, double now = 0) {
    return instrument.handle(sim::Frame{code, std::move(args)}, now);
}

// Position is bytes 1 and 2, big-endian. The high nibble of byte 3 is the channel, with nibble 0
// mapped to 4. Value and reference are 12-bit numbers, taken from the low nibble of bytes 3 and 5
// and the byte after each. For example, a byte 3 of 0x2A followed by 0x10 gives channel 2 and
// value 10 * 256 + 16 = 2576. endMarker holds only for a 12-byte reply ending in 0xFF.
Reading read(sim::Instrument& instrument, double now = 0) {
    const Bytes r = send(instrument, 2, {0x01, 0, 0}, now);
    EXPECT_GE(r.size(), 9u);
    EXPECT_EQ(r[0], 0x55);
    const int nibble = r[3] >> 4;
    return {nibble == 0 ? 4 : nibble, (r[3] & 0x0F) * 256 + r[4], (r[5] & 0x0F) * 256 + r[6],
            r[1] * 256 + r[2], r.size() == 12 && r.back() == 0xFF};
}

// A single measurement as the program runs it: both channels selected by the scan's set-up and
// again by its acquisition, then per point channel 1 and channel 2 each selected and read.
std::vector<std::pair<Reading, Reading>> sweep(sim::Instrument& instrument, int points) {
    send(instrument, 3, {0x03});
    send(instrument, 3, {0x03});
    std::vector<std::pair<Reading, Reading>> out;
    for (int i = 0; i < points; ++i) {
        send(instrument, 3, {0x01});
        const Reading a = read(instrument);
        send(instrument, 3, {0x02});
        const Reading b = read(instrument);
        out.emplace_back(a, b);
    }
    return out;
}

TEST(SimInstrument, AcknowledgesEveryCommandWithItsEcho) {
    sim::Instrument instrument;
    const std::pair<std::uint8_t, Bytes> commands[] = {
        {4, {}},
        {5, {}},
        {18, {1, 0, 0x2C, 1}},
        {21, {1}},
        {24, {1, 18, 0}},
        {25, {1, 0}},
        {32, {0x81, 2, 0x58}},
        {33, {0, 1, 0xBE, 0x6C}},
        {38, {2, 0}},
        {1, {}},
        {6, {}},
        {8, {1, 2}},
        {42, {}},
    };
    for (const auto& [code, args] : commands)
        EXPECT_EQ(send(instrument, code, args), (Bytes{0x33, code})) << int(code);
    // Selection frames do not echo code 3: the second byte follows the argument, 2 for 0x02 and 1
    // for 0x00.
    EXPECT_EQ(send(instrument, 3, {0x02}), (Bytes{0x33, 2}));
    EXPECT_EQ(send(instrument, 3, {0x00}), (Bytes{0x33, 1}));
    // A code 2 frame whose first argument is 0 moves without data and gets only the short
    // acknowledgement.
    EXPECT_EQ(send(instrument, 2, {0x00, 5, 0}), (Bytes{0x33, 2})); // a move without data
}

// Each workflow's frames, as the program sends them, and the positions its data reads get: a
// sweep from the start of the range for the scans, the resting scanner for everything else.
TEST(SimInstrument, SweepFollowsTheCommandsOfEachWorkflow) {
    struct Step {
        std::uint8_t code;
        Bytes args;
    };
    // read here is the same frame the read helper sends; the other steps are selections, laser
    // off, link test and an auxiliary input query.
    const Step select1{3, {0x01}}, select2{3, {0x02}}, selectBoth{3, {0x03}}, read{2, {0x01, 0, 0}};
    const Step laserOff{5, {}}, testLink{4, {}}, aux{11, {0}};
    // repeat appends point to prefix times times. The kinetics-after-a-scan case nests it: scan
    // prefix, two points, laser off once, then two more points.
    auto repeat = [](std::vector<Step> prefix, const std::vector<Step>& point, int times) {
        for (int i = 0; i < times; ++i)
            prefix.insert(prefix.end(), point.begin(), point.end());
        return prefix;
    };
    // A sentinel, replaced after the frames run by the instrument's own rounded resting position,
    // since that value is not fixed by the test.
    constexpr int Rest = -1;
    struct Case {
        const char* name;
        std::vector<Step> frames;
        std::vector<int> positions; // of the data reads, in order; Rest: the resting scanner
    };
    const std::vector<Step> twoChannelPoint{select1, read, select2, read, aux};
    // Scan positions advance by 3 per point from 3. In a two-channel point both reads share one
    // position, so the list repeats each value.
    const Case cases[] = {
        {"scan of both channels",
         repeat({selectBoth, selectBoth}, twoChannelPoint, 3),
         {3, 3, 6, 6, 9, 9}},
        {"scan of channel 1 alone", repeat({select1, select1}, {select1, read}, 3), {3, 6, 9}},
        {"scan of channel 2 alone", repeat({select2, select2}, {select2, read}, 3), {3, 6, 9}},
        {"a read asked again without a new selection stays at its point",
         repeat({selectBoth, selectBoth}, {select1, read, read, select2, read}, 2),
         {3, 3, 3, 6, 6, 6}},
        {"kinetics without a scan before them",
         repeat({selectBoth}, twoChannelPoint, 3),
         {Rest, Rest, Rest, Rest, Rest, Rest}},
        {"kinetics after a scan",
         repeat(repeat(repeat({selectBoth, selectBoth}, twoChannelPoint, 2), {laserOff}, 1),
                twoChannelPoint, 2),
         {3, 3, 6, 6, Rest, Rest, Rest, Rest}},
        {"calibration: reference mark and laser",
         repeat({testLink, {3, {0x00}}, {3, {0x0C}}}, {{3, {0x04}}, read, {3, {0x08}}, read}, 2),
         {3, 3, 6, 6}},
        {"adjustment",
         repeat({}, {select1, read, select2, read, {3, {0x04}}, read, {3, {0x08}}, read, aux}, 2),
         {Rest, Rest, Rest, Rest, Rest, Rest, Rest, Rest}},
    };
    // A fresh instrument per case, so no case inherits another's position or selection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Instrument instrument;
        std::vector<int> positions;
        for (const Step& step : c.frames) {
            const Bytes r = send(instrument, step.code, step.args);
            // Only code 2 replies carry a position, in bytes 1 and 2, the same layout read
            // decodes.
            if (step.code == 2)
                positions.push_back(r[1] * 256 + r[2]);
        }
        // Taken after all frames, so Rest stands for wherever the scanner rests once the workflow
        // ends.
        const int rest = static_cast<int>(std::lround(instrument.snapshot(0).position));
        std::vector<int> expected = c.positions;
        for (int& p : expected)
            if (p == Rest)
                p = rest;
        EXPECT_EQ(positions, expected);
    }

    // A minimum search keeps sweeping: after the last position it starts at the first again.
    sim::Instrument search;
    // 62 points reach 3 * 62 = 186, so index 61 is the last position and index 62 wraps back to 3.
    const auto points = sweep(search, 64);
    EXPECT_EQ(points[61].first.position, 186);
    EXPECT_EQ(points[62].first.position, 3);
    EXPECT_EQ(points[63].second.position, 6);
}

TEST(SimInstrument, SweepPutsTheWaterDipInTheMiddleThird) {
    sim::Instrument instrument;
    const auto points = sweep(instrument, 62);
    // minValue starts above 4095, the largest 12-bit reading, so the first point always replaces
    // it.
    int minPosition = 0, minValue = 5000, maxValue = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& [a, b] = points[i];
        EXPECT_EQ(a.channel, 1);
        EXPECT_EQ(b.channel, 2);
        // Point i sits at 3 * (i + 1), so the 62 points cover 3 to 186 and the middle third is 62
        // to 124.
        EXPECT_EQ(a.position, 3 * static_cast<int>(i + 1));
        EXPECT_EQ(b.position, a.position);
        EXPECT_LE(a.value, 4095);
        if (a.value < minValue) {
            minValue = a.value;
            minPosition = a.position;
        }
        maxValue = std::max(maxValue, a.value);
    }
    EXPECT_GE(minPosition, 62);
    EXPECT_LE(minPosition, 124);
    EXPECT_LT(minValue, 300);  // a deep resonance
    EXPECT_GT(maxValue, 1200); // both walls of the dip rise well above it within the scan
    // Both ends of the scan must stand at least six times above the minimum, so the dip lies
    // wholly inside the scan.
    EXPECT_GT(points.front().first.value, 6 * minValue);
    EXPECT_GT(points.back().first.value, 6 * minValue);
    EXPECT_NEAR(points[0].first.reference, 2000, 40);
}

// With forLabel set, the 0xFF terminator appears on odd-indexed points only, and on both channels'
// reads of such a point.
TEST(SimInstrument, ForLabelAlternatesTheTerminatorPerPoint) {
    sim::InstrumentConfig config;
    config.forLabel = true;
    sim::Instrument instrument(config);
    const auto points = sweep(instrument, 6);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].first.endMarker, i % 2 == 1) << i;
        EXPECT_EQ(points[i].second.endMarker, i % 2 == 1) << i;
    }
}

// Arguments {0x01, 4, 0} ask for 4 steps. The reply is four 7-byte records, each starting 0x55,
// then five 0xFF bytes: 4 * 7 + 5 = 33 bytes.
TEST(SimInstrument, MoveWithDataSendsSevenBytesPerStepAndTheEndMarker) {
    sim::Instrument instrument;
    send(instrument, 3, {0x01});
    const Bytes r = send(instrument, 2, {0x01, 4, 0});
    ASSERT_EQ(r.size(), 7u * 4 + 5);
    for (int step = 0; step < 4; ++step)
        EXPECT_EQ(r[7 * step], 0x55);
    EXPECT_TRUE(std::all_of(r.end() - 5, r.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

// After a scan and laser off, setHoldPosition fixes where reads happen. The reading must match the
// optical model at that position and time within 10 counts.
TEST(SimInstrument, RestsAtTheWorkingPointAfterTheLaserGoesOff) {
    sim::Instrument instrument;
    sweep(instrument, 62);
    send(instrument, 5, {});
    instrument.setHoldPosition(75.0);
    send(instrument, 3, {0x01});
    const Reading r = read(instrument, 1.0);
    EXPECT_EQ(r.position, 75);
    EXPECT_NEAR(r.value, instrument.intensity(1, 75.0, 1.0), 10);
}

// No scan precedes the laser-off frame, so reads come from the default working point, as the
// comment below explains.
TEST(SimInstrument, KineticsFollowTheScenarioAtTheWorkingPoint) {
    sim::Instrument instrument;
    send(instrument, 5, {});
    send(instrument, 3, {0x01});
    // The default working point lies on the falling wall before the dip: more refractive index
    // moves the dip to higher positions, so the intensity there rises with binding.
    const int base = read(instrument, 0.0).value;
    const int bound = read(instrument, 150.0).value;
    const int washed = read(instrument, 600.0).value;
    EXPECT_GT(bound, base + 100);
    EXPECT_LT(washed, bound - 100);
    EXPECT_NEAR(washed, base, 60);

    // The reference channel sees only the bulk shift, which is gone after the injection.
    send(instrument, 3, {0x02});
    const int ref0 = read(instrument, 0.0).value;
    const int ref600 = read(instrument, 600.0).value;
    EXPECT_NEAR(ref600, ref0, 40);
}

// Code 36 returns a 24-bit code in bytes 2 to 4, converted as (code / 1000 - 100) / 0.385. For
// example, 22 C corresponds to (22 * 0.385 + 100) * 1000 = 108470.
TEST(SimInstrument, CellApproachesTheSetPointAndCoolsWhenSwitchedOff) {
    sim::Instrument instrument;
    auto temperature = [&](double now) {
        const Bytes r = send(instrument, 36, {0, 0}, now);
        EXPECT_EQ(r.size(), 5u);
        const int code = r[2] << 16 | r[3] << 8 | r[4];
        return (code / 1000.0 - 100.0) / 0.385;
    };
    EXPECT_NEAR(temperature(0), 22.0, 0.01);
    // The three code bytes use the same scale: 0x01BE6C is 114284, which gives (114.284 - 100) /
    // 0.385 = 37.1.
    send(instrument, 33, {1, 0x01, 0xBE, 0x6C}, 0); // heater 1: 37.1 C, read by sensor 0
    EXPECT_GT(temperature(20), 30.0);
    EXPECT_NEAR(temperature(200), 37.1, 0.05);
    // 0x015F90 is 90000, the heater code the snapshot is expected to report afterwards.
    send(instrument, 33, {1, 0x01, 0x5F, 0x90}, 200); // off
    EXPECT_NEAR(temperature(500), 22.0, 0.1);
    EXPECT_EQ(instrument.snapshot(500).heaterCode[0], 90000u);
}

// Code 11 returns five bytes: byte 2 echoes the input asked for, and bytes 3 and 4 hold a raw
// count.
TEST(SimInstrument, BatteryAndSubsidiaryInputs) {
    sim::Instrument instrument;
    const Bytes battery = send(instrument, 11, {1});
    ASSERT_EQ(battery.size(), 5u);
    EXPECT_EQ(battery[2], 1);
    // 5 / 2 * 1.2 is 3, the same factor the low-voltage check below uses, so 12.4 V is a count
    // near 12.4 / 3 * 819 = 3385.
    const double volts = (battery[3] * 256 + battery[4]) / 819.0 * 5 / 2 * 1.2;
    EXPECT_NEAR(volts, 12.4, 0.01);

    instrument.setBatteryVoltage(7.5);
    const Bytes low = send(instrument, 11, {1});
    EXPECT_NEAR((low[3] * 256 + low[4]) / 819.0 * 3.0, 7.5, 0.01);

    const Bytes aux = send(instrument, 11, {0}, 30.0);
    // Input 0 is read as centred on 2048 counts with 819 counts per unit, so its signal must stay
    // within one unit of zero.
    const double signal = ((aux[3] * 256 + aux[4]) - 2048) / 819.0;
    EXPECT_LT(std::abs(signal), 1.0);
}

// Code 35 stores twelve bytes, and code 7 replies with 33 bytes: the acknowledgement pair, eight
// text bytes, then the stored values at offsets 16 to 27. Each 4-byte group comes back in reversed
// byte order, so 0, 0, 0, 1 reads as 1, 0, 0, 0.
TEST(SimInstrument, StoresCalibrationValuesAndReportsThemWithTheVersion) {
    sim::Instrument instrument;
    send(instrument, 35, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4});
    const Bytes r = send(instrument, 7, {});
    ASSERT_EQ(r.size(), 33u);
    EXPECT_EQ(r[0], 0x33);
    EXPECT_EQ(r[1], 7);
    const std::string text(r.begin() + 2, r.begin() + 10);
    EXPECT_EQ(text, "PR v1.25");
    EXPECT_EQ((Bytes{r.begin() + 16, r.begin() + 28}),
              (Bytes{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
}

// Code 38 with {2, 0} multiplies the modelled intensity by exactly 1.5.
TEST(SimInstrument, AmplificationScalesTheReadings) {
    sim::Instrument instrument;
    const double plain = instrument.intensity(1, 3.0, 0);
    send(instrument, 38, {2, 0});
    EXPECT_NEAR(instrument.intensity(1, 3.0, 0), plain * 1.5, 1e-9);
}

TEST(SimInstrument, CalibrationChannelsShowTheMarkAndTheLaserMinimumADegreeApart) {
    sim::Instrument instrument;
    // Walks positions 0 to 186 in steps of 1 and keeps the first position holding the smallest
    // value. The minima of channels 3 and 4 must lie 60 positions apart.
    auto minimumOf = [&](int channel) {
        double best = 1e9, where = 0;
        for (double p = 0; p <= 186; p += 1) {
            const double v = instrument.intensity(channel, p, 0);
            if (v < best) {
                best = v;
                where = p;
            }
        }
        return where;
    };
    const double mark = minimumOf(3);
    const double laser = minimumOf(4);
    EXPECT_NEAR(laser - mark, 60.0, 1.0);

    // Channel 4 answers with the nibble 0.
    send(instrument, 3, {0x08});
    // read maps nibble 0 to channel 4, so the raw byte is checked here to see the nibble itself.
    const Bytes r = send(instrument, 2, {0x01, 0, 0});
    EXPECT_EQ(r[3] >> 4, 0);
}

} // namespace
