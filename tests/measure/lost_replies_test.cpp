// Replies that are lost, cut short, late or preceded by a stray byte, at the first points of a run
// and later, on the simulated instrument over a pseudo-terminal: what is stored is always a reading
// of the channel at its own point, a lost point keeps the channel's previous value, and the run
// counts it.
#include "link/commands.h"
#include "link/transport.h"
#include "measure/kinetics.h"
#include "measure/scan.h"
#include "platform/messages.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/headless_measurement.h"
#include "support/simulated_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using sim::ReplyFault;

class StopAfter : public KineticDisplay {
public:
    int w = 0;
    int points = 0;
    int lostCalls = 0;
    int workingIndex() override { return w; }
    void showPoint(int) override {
        if (measureState().KinPointIndex >= points)
            measureState().Stopped = true;
    }
    void pointsLost() override { ++lostCalls; }
};

class LostRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        measureState() = MeasureState{};
        auto& s = settings();
        useTwoChannelRun(s);
        s.kineticPeriod = 1;
        s.kineticTime = 10;
        s.autoIncrement = true;
        s.ForLabel = true;
        kineticsDisplay() = KineticsDisplayState{};
        sim::InstrumentConfig config;
        config.forLabel = true;
        // Faults that make a reply late hold it back this long: far past both watchdogs of a
        // data read (2 x 102 ms) and its repetition.
        sim::ServerOptions options;
        options.faults.lateMs = 700;
        link_ = std::make_unique<SimulatedLink>(options, config);
        ASSERT_TRUE(link_->ok()) << link_->error();
        setWorkingPointHook([this](double p0) {
            link_->server().withInstrument(
                [p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
        });
    }
    void TearDown() override {
        link_.reset();
        setKineticDisplay(nullptr);
        setWorkingPointHook({});
        settings() = saved_;
        measureState().freeBuffers();
        measureState() = MeasureState{};
    }

    // The faults of a case on the data reads (code 2) counted from now: the read of `channel`
    // at `point` (both channels are read per point), and its repetition when `twice`.
    void faultRead(ReplyFault fault, int point, int channel, bool twice, int readsPerPoint = 2) {
        const int read = readsPerPoint * point + (channel - 1);
        link_->server().faultReply(2, read, fault);
        if (twice)
            link_->server().faultReply(2, read + 1, fault);
    }

    void scan(ScanDisplay& display) {
        auto& m = measureState();
        m.MeasMode = ModeScan;
        m.Stopped = false;
        Scan(false, display);
        LaserOff();
        m.MeasMode = ModeIdle;
    }

    Settings saved_;
    std::unique_ptr<SimulatedLink> link_;
};

struct FaultCase {
    const char* name;
    ReplyFault fault;
    int point;
    int channel;
    bool twice; // the repetition of the read fails too
    int lost;   // points counted lost; -1: at least one
};

const FaultCase Cases[] = {
    {"dropped once at point 5: the read asked again answers", ReplyFault::Drop, 5, 1, false, 0},
    {"dropped twice at point 5", ReplyFault::Drop, 5, 1, true, 1},
    {"dropped twice at point 5, channel 2", ReplyFault::Drop, 5, 2, true, 1},
    {"cut short twice at point 5", ReplyFault::Cut, 5, 1, true, 1},
    {"a stray byte first at point 5", ReplyFault::Stray, 5, 1, false, 0},
    {"late at point 5", ReplyFault::Late, 5, 1, false, -1},
    {"dropped twice at the first point", ReplyFault::Drop, 0, 1, true, 1},
    {"dropped twice at the base point", ReplyFault::Drop, 1, 1, true, 1},
    {"cut short twice at the base point", ReplyFault::Cut, 1, 2, true, 1},
    {"a stray byte first at the first point", ReplyFault::Stray, 0, 1, false, 0},
    {"late at the first point", ReplyFault::Late, 0, 1, false, -1},
};

// Kinetics in relative units at the resting scanner: every point of a channel is a reading of that
// channel there, within the noise, however the link failed; a point whose replies were both lost
// repeats the channel's value before it; nothing is zero.
TEST_F(LostRepliesTest, KineticsStoreOnlyReadingsOfTheirOwnChannel) {
    NoScanDisplay curve;
    scan(curve);
    const int w = steepestFall(measureState());
    for (const FaultCase& c : Cases) {
        SCOPED_TRACE(c.name);
        measureState().BaseMode = 0;
        faultRead(c.fault, c.point, c.channel, c.twice);
        StopAfter display;
        display.w = w;
        display.points = 12;
        platform::ScopedMessageResponder boxes;
        KineticStart(display);

        const auto& m = measureState();
        ASSERT_EQ(m.KinPointIndex, 12);
        if (c.lost >= 0)
            EXPECT_EQ(m.readings.lost, c.lost);
        else
            EXPECT_GE(m.readings.lost, 1);
        // The note follows every point from the first one lost on.
        EXPECT_EQ(display.lostCalls > 0, m.readings.lost > 0);
        // The channels rest on the slope with different samples (1.3330 and 1.3332, some 35
        // counts apart there): each row keeps to its own level (the noise is 2 counts), or
        // repeats its point before.
        // In relative units the run tells the instrument no working point: it reads where
        // its scanner rests.
        double now = 0, rest = 0;
        link_->server().withInstrument([&](sim::Instrument& i, double t) {
            now = t;
            rest = i.snapshot(t).position;
        });
        const double truth[3] = {0, link_->instrument().intensity(1, rest, now),
                                 link_->instrument().intensity(2, rest, now)};
        ASSERT_GT(std::abs(truth[1] - truth[2]), 25);
        int kept = 0;
        for (int ch = 1; ch <= 2; ++ch)
            for (int k = 0; k <= m.KinPointIndex; ++k) {
                const double v = m.KinData->at(ch, k);
                const bool own = std::abs(v - truth[ch]) < 10;
                const bool repeated = k > 0 && v == m.KinData->at(ch, k - 1);
                kept += !own && repeated;
                EXPECT_TRUE(own || repeated)
                    << "channel " << ch << " point " << k << ": " << v << " for " << truth[ch];
            }
        EXPECT_LE(kept, m.readings.lost);
        if (c.twice && c.point > 0) {
            EXPECT_EQ(m.KinData->at(c.channel, c.point), m.KinData->at(c.channel, c.point - 1));
        }
        link_->server().clearTrace();
    }
}

// With angle values the base of the run is its first good reply. Channel 1 answers neither at
// point 0 nor at point 1: point 0 waits for the first good value, and point 1, which has no value
// before it to keep, is left out rather than stored as a zero or a whole intensity off.
TEST_F(LostRepliesTest, TheBaseIsTheFirstGoodReply) {
    NoScanDisplay curve;
    scan(curve);
    const int w = steepestFall(measureState());
    measureState().BaseMode = 2;
    // Data reads: point 0 channel 1, again, channel 2; point 1 channel 1, again, channel 2; ...
    for (int read : {0, 1, 3, 4})
        link_->server().faultReply(2, read, ReplyFault::Drop);
    StopAfter display;
    display.w = w;
    display.points = 8;
    platform::ScopedMessageResponder boxes;
    KineticStart(display);

    const auto& m = measureState();
    ASSERT_EQ(m.KinPointIndex, 8);
    EXPECT_EQ(m.readings.lost, 2);
    EXPECT_EQ(m.readings.points, 1 + 1 + 8); // point 0, the one left out, points 1 to 8
    // Point 1 holds the first good reply of channel 1, the base: its shift is 0, so it is the
    // resonance position itself, and the later points stay within the noise of the resting
    // scanner (a fraction of a position).
    const double resonance = kineticRun().resonance[1];
    EXPECT_DOUBLE_EQ(m.KinData->at(1, 1), resonance);
    for (int k = 2; k <= 8; ++k)
        EXPECT_NEAR(m.KinData->at(1, k), resonance, 1.0) << k;
    // Point 0 keeps its own value, which is that first good reply (the base).
    EXPECT_DOUBLE_EQ(m.KinData->at(1, 0), m.ChannelBase[1]);
    EXPECT_GT(m.ChannelBase[1], 1.0);
    // The point left out took no time slot of its own: the times rise point by point.
    for (int k = 1; k <= 8; ++k)
        EXPECT_GT(m.KinData->at(0, k), m.KinData->at(0, k - 1)) << k;
}

// A scan with position marks: every stored intensity is the simulated curve at that point's
// position (a stale or foreign reply would put a neighbour's value there), a lost point repeats
// the point before it, and the scan still ends after 62 points.
TEST_F(LostRepliesTest, ScanPointsAreTheirOwnPositionsReadings) {
    const FaultCase scanCases[] = {
        {"dropped twice at point 20", ReplyFault::Drop, 20, 1, true, 1},
        {"cut short twice at point 20, channel 2", ReplyFault::Cut, 20, 2, true, 1},
        {"a stray byte first at point 20", ReplyFault::Stray, 20, 1, false, 0},
        {"dropped once at point 20", ReplyFault::Drop, 20, 1, false, 0},
        {"dropped twice at the first point", ReplyFault::Drop, 0, 1, true, 1},
        {"late at point 20", ReplyFault::Late, 20, 1, false, -1},
    };
    for (const FaultCase& c : scanCases) {
        SCOPED_TRACE(c.name);
        faultRead(c.fault, c.point, c.channel, c.twice);
        NoScanDisplay display;
        platform::ScopedMessageResponder boxes;
        scan(display);
        const auto& m = measureState();
        EXPECT_EQ(m.CurvePointCount, 62);
        if (c.lost >= 0)
            EXPECT_EQ(m.readings.lost, c.lost);
        else
            EXPECT_GE(m.readings.lost, 1);
        EXPECT_EQ(m.readings.points, 62);
        for (int i = 0; i < m.CurvePointCount; ++i) {
            const int position = m.CurveData->at(0, i);
            EXPECT_EQ(position, 3 * (i + 1));
            for (int ch = 1; ch <= 2; ++ch) {
                const double stored = m.CurveData->at(ch, i);
                const double truth =
                    link_->instrument().intensity(ch, position, link_->server().now());
                const bool own = std::abs(stored - truth) < 0.015 * truth + 8;
                // A lost point repeats its neighbour: the one before, or for the first point
                // the first one read.
                const bool repeated =
                    stored == m.CurveData->at(ch, i > 0 ? i - 1 : 1) && m.readings.lost > 0;
                EXPECT_TRUE(own || repeated)
                    << "channel " << ch << " point " << i << ": " << stored << " for " << truth;
            }
        }
        if (c.twice) {
            EXPECT_EQ(m.CurveData->at(c.channel, c.point),
                      m.CurveData->at(c.channel, c.point > 0 ? c.point - 1 : 1));
        }
    }
}

} // namespace
