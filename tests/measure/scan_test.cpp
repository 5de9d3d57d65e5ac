#include "curve/dip.h"
#include "link/commands.h"
#include "link/transport.h"
#include "measure/scan.h"
#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes reply(int channelNibble, int value, int reference) {
    return {0x55,
            0,
            3,
            static_cast<std::uint8_t>(channelNibble << 4 | ((value >> 8) & 0x0F)),
            static_cast<std::uint8_t>(value & 0xFF),
            static_cast<std::uint8_t>((reference >> 8) & 0x0F),
            static_cast<std::uint8_t>(reference & 0xFF),
            0x33,
            2};
}

class MeasureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        auto& m = measureState();
        m.allocateBuffers();
        m.beginRun();
        m.BaseMode = 0;
        m.ChannelDivisor[1] = m.ChannelDivisor[2] = 1.0;
        m.Stopped = false;
        m.MeasMode = ModeScan;
        settings().LaserControl = false;
        settings().RepairMode = true;
        settings().ForLabel = false;
        settings().fullCurve = false;
        settings().subsidiaryOn = false;
        settings().ChannelOn = {};
        settings().ChannelOn[1] = settings().ChannelOn[2] = true;
        settings().BothChannels = true;
    }
    void TearDown() override {
        settings() = saved_;
        measureState().freeBuffers();
        measureState().MeasMode = ModeIdle;
    }
    Settings saved_;
};

using DecodeDataTest = MeasureFixture;

TEST_F(DecodeDataTest, StoresByTheChannelNibble) {
    auto& m = measureState();
    EXPECT_EQ(DecodeData(reply(2, 1234, 2000).data(), DecodeTarget::Curve, 5), 2);
    EXPECT_EQ(m.CurveData->at(2, 5), 1234);
    EXPECT_EQ(m.CurveData->at(1, 5), 0);
    EXPECT_EQ(m.FirstReference, 2000);

    // Channels 3 and 4 (nibble 0) have no row: nothing is stored anywhere.
    EXPECT_FALSE(DecodeData(reply(3, 999, 2000).data(), DecodeTarget::Curve, 6));
    EXPECT_FALSE(DecodeData(reply(0, 999, 2000).data(), DecodeTarget::Curve, 6));
    EXPECT_EQ(decodeReading(reply(0, 999, 2000).data()).channel, 4);
    EXPECT_EQ(m.CurveData->at(1, 6) + m.CurveData->at(2, 6), 0);

    // An index past the buffer is refused.
    EXPECT_FALSE(DecodeData(reply(1, 100, 2000).data(), DecodeTarget::Curve, BufferPoints));

    // A reading of zero in both bytes leaves what the buffer held.
    m.CurveData->set(1, 7, 77);
    EXPECT_FALSE(DecodeData(reply(0, 0, 2000).data(), DecodeTarget::Curve, 7));
    EXPECT_EQ(m.CurveData->at(1, 7), 77);
}

TEST_F(DecodeDataTest, LaserControlNormalisesByTheFirstReference) {
    auto& m = measureState();
    settings().LaserControl = true;
    DecodeData(reply(1, 3000, 1000).data(), DecodeTarget::Curve, 0);
    DecodeData(reply(1, 3000, 2000).data(), DecodeTarget::Curve, 1);
    EXPECT_EQ(m.CurveData->at(1, 0), 3000);
    EXPECT_EQ(m.CurveData->at(1, 1), 1500); // the laser power doubled: the value is halved
    // No reference at all: nothing to divide by, nothing stored.
    m.CurveData->set(1, 2, 55);
    EXPECT_FALSE(DecodeData(reply(1, 3000, 0).data(), DecodeTarget::Curve, 2));
    EXPECT_EQ(m.CurveData->at(1, 2), 55);
}

TEST_F(DecodeDataTest, BaseModeSubtractsTheFirstPointAndKineticsKeepFractions) {
    auto& m = measureState();
    m.BaseMode = 2;
    m.ChannelDivisor[1] = 4.0;
    DecodeData(reply(1, 1001, 2000).data(), DecodeTarget::Kinetics, 0);
    DecodeData(reply(1, 1001, 2000).data(), DecodeTarget::Kinetics, 1);
    DecodeData(reply(1, 1011, 2000).data(), DecodeTarget::Kinetics, 2);
    EXPECT_DOUBLE_EQ(m.KinData->at(1, 0), 250.25); // index 0 keeps its value
    EXPECT_DOUBLE_EQ(m.KinData->at(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(m.KinData->at(1, 2), 2.5);

    m.ChannelDivisor[2] = 3.0;
    DecodeData(reply(2, 1000, 2000).data(), DecodeTarget::Curve, 1);
    DecodeData(reply(2, 1100, 2000).data(), DecodeTarget::Curve, 2);
    EXPECT_EQ(m.CurveData->at(2, 1), 0);
    EXPECT_EQ(m.CurveData->at(2, 2), 33); // 366 - 333, truncated
}

// Stands in for the curve window: counts what the scan asks of it and locates the dip as the
// window does after a scan.
class RecordingDisplay : public ScanDisplay {
public:
    std::function<void(int)> onPoint;
    int points = 0;
    int prepared = 0, ended = 0;
    std::vector<int> dipIndexes;

    void prepareScan() override { ++prepared; }
    void applyScanAxes() override {}
    void beginAcquisition(bool) override {}
    void drawPoint(int n) override {
        ++points;
        if (onPoint)
            onPoint(n);
    }
    void redrawDip() override {
        const auto& m = measureState();
        LocateDip(*m.CurveData, m.CurvePointCount, 1, 100,
                  [this](int i) { dipIndexes.push_back(i - 3); });
    }
    void endScan() override { ++ended; }
};

using ScanTest = MeasureFixture;

TEST_F(ScanTest, SingleMeasurementReadsBothChannelsAt62Points) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    RecordingDisplay display;
    Scan(false, display);

    const auto& m = measureState();
    ASSERT_EQ(m.CurvePointCount, 62);
    for (int i = 0; i < 62; ++i)
        EXPECT_EQ(m.CurveData->at(0, i), 3 * (i + 1));
    EXPECT_TRUE(m.dataValid);
    EXPECT_FALSE(m.ScanActive);
    EXPECT_EQ(display.prepared, 1);
    EXPECT_EQ(display.ended, 1);

    // Selection of both channels twice, then per point: channel 1, read, (pause), channel 2,
    // read.
    const auto trace = link.server().trace();
    ASSERT_EQ(trace.size(), 2u + 62u * 4u);
    EXPECT_EQ(trace[0].bytes, (Bytes{0x55, 3, 0x03}));
    EXPECT_EQ(trace[1].bytes, (Bytes{0x55, 3, 0x03}));
    for (int p = 0; p < 62; ++p) {
        const auto& f = trace.begin() + 2 + 4 * p;
        EXPECT_EQ(f[0].bytes, (Bytes{0x55, 3, 0x01}));
        EXPECT_EQ(f[1].bytes, (Bytes{0x55, 2, 0x01, 0, 0}));
        EXPECT_EQ(f[2].bytes, (Bytes{0x55, 3, 0x02}));
        EXPECT_EQ(f[3].bytes, (Bytes{0x55, 2, 0x01, 0, 0}));
        EXPECT_GE(f[2].ms - f[1].ms, 500.0) << "the settling pause after channel 1, point " << p;
    }

    // The dip found in the stored curve covers where the simulated resonance really is.
    ASSERT_FALSE(display.dipIndexes.empty());
    const auto truth = link.instrument().dipPosition(1, 0);
    ASSERT_TRUE(truth);
    const int first = m.CurveData->at(0, display.dipIndexes.front());
    const int last = m.CurveData->at(0, display.dipIndexes.back());
    EXPECT_LE(first, *truth);
    EXPECT_GE(last, *truth);
}

TEST_F(ScanTest, WithPositionMarksAPointIsStoredOnlyWhenTheTerminatorAlternates) {
    sim::InstrumentConfig config;
    config.forLabel = true;
    SimulatedLink link({}, config);
    ASSERT_TRUE(link.ok()) << link.error();
    settings().ForLabel = true;
    RecordingDisplay display;
    Scan(false, display);
    EXPECT_EQ(measureState().CurvePointCount, 62);

    // Against a controller that never alternates, a single scan would store only the first
    // point; the search takes every reply.
    SimulatedLink plain;
    ASSERT_TRUE(plain.ok()) << plain.error();
    int reads = 0;
    display.onPoint = [&](int) {
        if (++reads == 10)
            measureState().Stopped = true;
    };
    Scan(false, display);
    EXPECT_EQ(measureState().CurvePointCount, 1);
}

TEST_F(ScanTest, MinimumSearchRepeatsUntilStopped) {
    sim::InstrumentConfig config;
    config.forLabel = true;
    SimulatedLink link({}, config);
    ASSERT_TRUE(link.ok()) << link.error();
    settings().ForLabel = true;
    RecordingDisplay display;
    display.onPoint = [](int n) {
        if (n == 100)
            measureState().Stopped = true;
    };
    Scan(true, display);
    const auto& m = measureState();
    EXPECT_EQ(m.CurvePointCount, 100);
    EXPECT_EQ(m.CurveData->at(0, 99), 300); // past the end of one sweep
}

TEST_F(ScanTest, MinimumSearchEndsWhenTheBufferIsFull) {
    sim::InstrumentConfig config;
    config.forLabel = true;
    SimulatedLink link({}, config);
    ASSERT_TRUE(link.ok()) << link.error();
    settings().ForLabel = true;
    RecordingDisplay display;
    // Jump to the last few points of the buffer instead of measuring 80 000 of them.
    display.onPoint = [](int n) {
        if (n == 1)
            measureState().CurvePointCount = BufferPoints - 3;
    };
    platform::ScopedMessageResponder boxes;
    Scan(true, display);
    EXPECT_EQ(measureState().CurvePointCount, BufferPoints);
    EXPECT_EQ(boxes.texts(), QStringList{"Data area full!"});
    EXPECT_FALSE(measureState().Stopped);
}

// A scan of one channel sweeps as a scan of both does: the curve of the channel that is on shows
// its dip where the simulated resonance lies, and the other row stays untouched.
TEST_F(ScanTest, ScanOfOneChannelSweepsToo) {
    sim::InstrumentConfig config;
    config.forLabel = true;
    SimulatedLink link({}, config);
    ASSERT_TRUE(link.ok()) << link.error();
    settings().ForLabel = true;
    for (int on : {1, 2}) {
        SCOPED_TRACE(on);
        settings().ChannelOn = {};
        settings().ChannelOn[static_cast<std::size_t>(on)] = true;
        settings().BothChannels = false;
        RecordingDisplay display;
        // A scan that never moves on would never end: a stop after many more reads than points.
        display.onPoint = [&display](int) {
            if (display.points > 200)
                measureState().Stopped = true;
        };
        Scan(false, display);
        LaserOff();
        const auto& m = measureState();
        ASSERT_EQ(m.CurvePointCount, 62);
        int lowest = 0, highest = 0;
        for (int i = 0; i < 62; ++i) {
            if (m.CurveData->at(on, i) < m.CurveData->at(on, lowest))
                lowest = i;
            if (m.CurveData->at(on, i) > m.CurveData->at(on, highest))
                highest = i;
            EXPECT_EQ(m.CurveData->at(3 - on, i), 0) << i;
        }
        EXPECT_LT(m.CurveData->at(on, lowest), m.CurveData->at(on, highest) / 4);
        const auto truth = link.instrument().dipPosition(on, 0);
        ASSERT_TRUE(truth);
        EXPECT_NEAR(m.CurveData->at(0, lowest), *truth, 3.0);
    }
}

// Without position marks the scanner's settling time is waited in the event loop: a stop given
// from a timer during the wait ends the scan at that point, and the frames of the points before
// it are those of a scan (the pause between a point's two reads included).
TEST_F(ScanTest, SettlingWaitLetsAStopThrough) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    RecordingDisplay display;
    int stoppedAt = -1;
    display.onPoint = [&](int n) {
        if (n == 5)
            QTimer::singleShot(100, [&] {
                stoppedAt = measureState().CurvePointCount;
                measureState().Stopped = true;
            });
    };
    Scan(false, display);
    const auto& m = measureState();
    ASSERT_EQ(stoppedAt, 5);
    // The point being read when the stop came is left out: five points, not six.
    EXPECT_EQ(m.CurvePointCount, 5);
    const auto trace = link.server().trace();
    ASSERT_GE(trace.size(), 2u + 5u * 4u);
    for (int p = 0; p < 5; ++p) {
        const auto& f = trace.begin() + 2 + 4 * p;
        EXPECT_EQ(f[0].bytes, (Bytes{0x55, 3, 0x01}));
        EXPECT_EQ(f[1].bytes, (Bytes{0x55, 2, 0x01, 0, 0}));
        EXPECT_EQ(f[2].bytes, (Bytes{0x55, 3, 0x02}));
        EXPECT_EQ(f[3].bytes, (Bytes{0x55, 2, 0x01, 0, 0}));
        EXPECT_GE(f[2].ms - f[1].ms, 500.0) << p;
    }
    // The sixth point read channel 1 and no further.
    EXPECT_EQ(trace.size(), 2u + 5u * 4u + 2u);
}

} // namespace
