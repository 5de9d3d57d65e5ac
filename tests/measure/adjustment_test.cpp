#include "link/reply.h"
#include "measure/adjustment.h"
#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frame(int nibble, int value, int start = 0x55) {
    return {static_cast<std::uint8_t>(start),
            0,
            0,
            static_cast<std::uint8_t>(nibble << 4 | ((value >> 8) & 0x0F)),
            static_cast<std::uint8_t>(value & 0xFF),
            0,
            0};
}

TEST(AdjustmentReading, TheNibbleNamesTheBarAndReadingsOf270To273AreNotShown) {
    struct Case {
        Bytes frame;
        std::optional<int> series;
        int value;
        bool shown;
    };
    const Case cases[] = {
        {frame(1, 269), 1, 269, true},
        {frame(2, 270), 2, 270, false},
        {frame(3, 271), 3, 271, false},
        {frame(0, 273), 0, 273, false},
        {frame(1, 274), 1, 274, true},
        {frame(0, 4095), 0, 4095, true},
        {frame(3, 0), 3, 0, true},
        {frame(4, 1000), std::nullopt, 0, false},
        {frame(15, 1000), std::nullopt, 0, false},
        {frame(1, 1000, 0x33), std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        const auto r = adjustmentReading(c.frame.data());
        ASSERT_EQ(r.has_value(), c.series.has_value()) << int(c.frame[3]);
        if (!r)
            continue;
        EXPECT_EQ(r->series, *c.series);
        EXPECT_EQ(r->value, c.value);
        EXPECT_EQ(adjustmentReadingShown(r->value), c.shown) << r->value;
    }
}

TEST(AdjustmentBars, TemperaturesAreLimitedAndMarkedOnlyBelow100) {
    struct Case {
        double celsius;
        double bar;
        bool marks;
    };
    const Case cases[] = {
        {37.24, 372, true},   {99.96, 1000, true},   {100.0, 1000, false},
        {370.0, 3700, false}, {1000.0, 3700, false}, {0.0, 0, true},
    };
    for (const auto& c : cases) {
        const TemperatureBar t = temperatureBar(c.celsius);
        EXPECT_DOUBLE_EQ(t.value, c.bar) << c.celsius;
        EXPECT_EQ(t.marks, c.marks) << c.celsius;
    }
    EXPECT_DOUBLE_EQ(subsidiaryBar(0.5, 2.0, 0.25), -125.0);
    EXPECT_DOUBLE_EQ(subsidiaryBar(-0.1, 1.0, 0.0), 10.0);
}

// Records what the mode shows; a callback at a chosen progress position plays the operator.
class RecordingPanel : public AdjustmentDisplay {
public:
    void startMode() override { ++started; }
    void beginCycles() override {
        ++begun;
        bars.clear();
    }
    void setBar(int series, double value, bool marks) override {
        bars[series].push_back(value);
        lastMarks[series] = marks;
    }
    void setProgress(int position) override {
        progress = position;
        if (onProgress)
            onProgress(position);
    }
    void endMode(bool closePanel) override { ends.push_back(closePanel); }

    int started = 0;
    int begun = 0;
    int progress = 0;
    std::map<int, std::vector<double>> bars;
    std::map<int, bool> lastMarks;
    std::vector<bool> ends;
    std::function<void(int)> onProgress;
};

class AdjustmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        measureState().MeasMode = ModeIdle;
        measureState().Stopped = true;
        settings().RepairMode = false; // every time-out and reply error would show
        settings().subsidiaryGain = 1.0;
        settings().subsidiaryPedestal = 0.0;
    }
    void TearDown() override {
        settings() = saved_;
        measureState().MeasMode = ModeIdle;
    }
    Settings saved_;
};

TEST_F(AdjustmentTest, ShowsTheFourChannelsAndEndsAfter300Cycles) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder;
    RecordingPanel panel;
    adjust(panel);

    const auto& m = measureState();
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_TRUE(m.Stopped);
    EXPECT_EQ(m.LastMode, ModeAdjustment);
    EXPECT_EQ(panel.started, 1);
    EXPECT_EQ(panel.begun, 1);
    EXPECT_EQ(panel.progress, AdjustmentCycles);
    // The loop's own end closes the panel, then the action's end steps follow.
    EXPECT_EQ(panel.ends, (std::vector<bool>{true, false}));
    // Every exchange ended on its reply: no time-out and no reply error was reported.
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();

    // Each of the eight bars got a value in every cycle.
    for (int series = 0; series < AdjustmentBarCount; ++series)
        EXPECT_EQ(panel.bars[series].size(), std::size_t(AdjustmentCycles)) << series;

    // The readings are those of the simulated channels at the scanner's resting place.
    const auto snap = link.instrument().snapshot(0);
    const double mark = link.instrument().intensity(3, snap.position, 0);
    EXPECT_NEAR(panel.bars[BarAngleLabel].back(), mark, 12);
    EXPECT_NEAR(panel.bars[BarBattery].back(), std::round(snap.batteryVolts * 10), 1.0);
    EXPECT_NEAR(panel.bars[BarTemperature1].back(), snap.temperature[0] * 10, 3.0);
    EXPECT_TRUE(panel.lastMarks[BarTemperature1]);
    // The simulated subsidiary signal stays within 0.45 V, read as at most 0.9 (gain 1, no offset).
    EXPECT_LE(std::abs(panel.bars[BarSubsidiary].back()), 91.0);

    // One cycle on the link: each channel selected alone and read, then the auxiliary inputs
    // and the temperatures; the laser goes off at the end.
    const auto trace = link.server().trace();
    ASSERT_GE(trace.size(), std::size_t(12 * AdjustmentCycles + 1));
    const std::vector<Bytes> cycle{
        {0x55, 3, 0x01}, {0x55, 2, 0x01, 0, 0}, {0x55, 3, 0x02},  {0x55, 2, 0x01, 0, 0},
        {0x55, 3, 0x04}, {0x55, 2, 0x01, 0, 0}, {0x55, 3, 0x08},  {0x55, 2, 0x01, 0, 0},
        {0x55, 11, 0},   {0x55, 11, 1},         {0x55, 36, 0, 0}, {0x55, 36, 1, 0},
    };
    for (std::size_t k = 0; k < cycle.size(); ++k) {
        EXPECT_EQ(trace[k].bytes, cycle[k]) << k;
        EXPECT_EQ(trace[12 * (AdjustmentCycles - 1) + k].bytes, cycle[k]) << k;
    }
    EXPECT_EQ(trace[12 * AdjustmentCycles].bytes, (Bytes{0x55, 5}));
}

TEST_F(AdjustmentTest, ExecutingTheActionAgainEndsTheModeAfterThatCycle) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder;
    RecordingPanel panel;
    int cyclesSeen = 0;
    panel.onProgress = [&](int position) {
        cyclesSeen = position;
        // In the third cycle, after the second channel, the operator ends the mode.
        if (position == 3 && panel.bars[BarChannel2].size() == 3 && panel.ends.empty()) {
            adjust(panel);
            // The nested execution ends the mode at once: panel closed, nothing running.
            EXPECT_EQ(panel.ends, (std::vector<bool>{true}));
            EXPECT_EQ(measureState().MeasMode, ModeIdle);
            EXPECT_TRUE(measureState().Stopped);
        }
    };
    adjust(panel);

    EXPECT_EQ(cyclesSeen, 3);
    // The running cycle was completed: all four channels and the temperatures of cycle 3.
    EXPECT_EQ(panel.bars[BarLaserPower].size(), 3u);
    EXPECT_EQ(panel.bars[BarTemperature2].size(), 3u);
    EXPECT_EQ(measureState().MeasMode, ModeIdle);
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
}

} // namespace
