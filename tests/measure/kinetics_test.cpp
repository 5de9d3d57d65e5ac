#include "curve/dip.h"
#include "link/commands.h"
#include "link/transport.h"
#include "measure/kinetics.h"
#include "measure/scan.h"
#include "platform/messages.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"
#include "support/headless_measurement.h"
#include "support/simulated_link.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// Stands in for the windows: records what the run shows and lets a test act at each point.
class RecordingKinetics : public KineticDisplay {
public:
    int w = 0;
    std::function<void(int shown)> onPoint;
    std::vector<int> shown;
    std::vector<int> newest; // KinPointIndex when each point was shown
    std::vector<double> extendedTo;
    std::vector<double> subsidiary;
    int started = 0, ended = 0;

    int workingIndex() override { return w; }
    void runStarting() override { ++started; }
    void runEnded() override { ++ended; }
    void showPoint(int k) override {
        shown.push_back(k);
        newest.push_back(measureState().KinPointIndex);
        if (onPoint)
            onPoint(k);
    }
    void extendTimeAxis(double minutes) override { extendedTo.push_back(minutes); }
    void subsidiaryPoint(int, double, double value) override { subsidiary.push_back(value); }
};

// The simulated instrument on a pseudo-terminal, a scan taken with position marks (fast), and
// the working index at the steepest part of channel 1's falling slope.
class KineticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        measureState() = MeasureState{};
        auto& s = settings();
        useTwoChannelRun(s);
        s.kineticPeriod = 1;
        s.kineticTime = 10;
        s.autoIncrement = true;
        kineticsDisplay() = KineticsDisplayState{};
    }
    void TearDown() override {
        setWorkingPointHook({});
        setKineticDisplay(nullptr);
        settings() = saved_;
        measureState().freeBuffers();
        measureState() = MeasureState{};
    }

    void connect(const std::string& scenario = {}, int prismType = 1) {
        sim::InstrumentConfig config;
        config.forLabel = true;
        config.scenarioText = scenario;
        config.prismType = prismType;
        settings().Pr_index = prismType;
        link_ = std::make_unique<SimulatedLink>(sim::ServerOptions{}, config);
        ASSERT_TRUE(link_->ok()) << link_->error();
        setWorkingPointHook([this](double p0) {
            link_->server().withInstrument(
                [p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
        });
        settings().ForLabel = true;
        measureState().MeasMode = ModeScan;
        measureState().Stopped = false;
        NoScanDisplay curve;
        Scan(false, curve);
        LaserOff(); // the end of the single measurement: the scanner goes to rest
        measureState().MeasMode = ModeIdle;
        display_.w = steepestFall(measureState());
    }

    // Stops the run once `count` points have been shown.
    void stopAfter(int count) {
        display_.onPoint = [count](int) {
            if (measureState().KinPointIndex >= count)
                measureState().Stopped = true;
        };
    }

    Settings saved_;
    std::unique_ptr<SimulatedLink> link_;
    RecordingKinetics display_;
};

TEST_F(KineticsTest, SlopeFromTheLastCurveAndValuesAsShiftsFromPointOne) {
    connect();
    measureState().BaseMode = 2;
    stopAfter(4);
    ScopedMessageResponder boxes;
    KineticStart(display_);

    const auto& m = measureState();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    const int w = display_.w;
    EXPECT_EQ(settings().slopePosition, w);
    // Five central differences 2k + 2 positions wide around w, averaged.
    const auto& c = *m.CurveData;
    double expected = 0;
    for (int k = 1; k <= 5; ++k)
        expected += double(c.at(1, w - k - 1) - c.at(1, w + k + 1)) / (6.0 * k + 6.0);
    EXPECT_NEAR(m.ChannelDivisor[1], expected / 5, 1e-9);
    EXPECT_GT(m.ChannelDivisor[1], 0); // the falling side of the dip

    const double p0 = c.at(0, w);
    EXPECT_DOUBLE_EQ(kineticRun().p0, p0);
    ASSERT_EQ(m.KinPointIndex, 4);
    // Point 1 is the base: its shift is 0, so it holds the channel's resonance position, the
    // bottom of its dip in the curve (within a sample of the lowest one).
    for (int ch = 1; ch <= 2; ++ch) {
        const double resonance = kineticRun().resonance[ch];
        EXPECT_DOUBLE_EQ(m.KinData->at(ch, 1), resonance);
        int lowest = 1;
        for (int i = 1; i < m.CurvePointCount; ++i)
            if (c.at(ch, i) < c.at(ch, lowest))
                lowest = i;
        EXPECT_NEAR(resonance, c.at(0, lowest), 3.0) << ch;
    }
    // The scanner rests at the working point and nothing changes there: the later points stay
    // at the resonance.
    for (int k = 2; k <= 4; ++k)
        EXPECT_NEAR(m.KinData->at(1, k), kineticRun().resonance[1], 1.0) << k;
    // Times in tenths of a second, a period apart (taken after the reads, so within a little).
    for (int k = 1; k <= 4; ++k)
        EXPECT_GT(m.KinData->at(0, k) - m.KinData->at(0, k - 1), 0.5) << k;
    EXPECT_EQ(display_.shown, (std::vector<int>{1, 2, 3, 4}));

    EXPECT_EQ(display_.started, 1);
    EXPECT_EQ(display_.ended, 1);
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_TRUE(m.Stopped);
    EXPECT_FALSE(m.ScanActive);
    // The laser goes off at the end.
    EXPECT_EQ(link_->server().trace().back().bytes, (std::vector<std::uint8_t>{0x55, 0x05}));
}

TEST_F(KineticsTest, RecordsTheSimulatedResonanceShiftOfAStep) {
    // A refractive-index step on channel 1 two seconds into the run; channel 2 stays.
    connect("injection 1 2 1000 0 0.0004\n");
    measureState().BaseMode = 2;
    std::optional<double> before, after;
    display_.onPoint = [&](int) {
        auto& m = measureState();
        if (m.KinPointIndex == 1)
            link_->server().withInstrument(
                [&](sim::Instrument& i, double now) { before = i.dipPosition(1, now); });
        if (m.KinData->at(0, m.KinPointIndex) > 40) { // 4 s: well past the step
            link_->server().withInstrument(
                [&](sim::Instrument& i, double now) { after = i.dipPosition(1, now); });
            m.Stopped = true;
        }
    };
    ScopedMessageResponder boxes;
    KineticStart(display_);
    ASSERT_TRUE(before && after);
    // The true shift is where the simulated dip moved to; the recorded one is the reading's
    // change over the slope of the last curve at the working point (positions, as the scan's).
    const double truth = *after - *before;
    ASSERT_GT(std::abs(truth), 1.0);
    const auto& m = measureState();
    const double recorded = m.KinData->at(1, m.KinPointIndex) - m.KinData->at(1, 1);
    EXPECT_NEAR(recorded, truth, 0.1 * std::abs(truth));
    // The reference channel saw no step.
    EXPECT_NEAR(m.KinData->at(2, m.KinPointIndex) - m.KinData->at(2, 1), 0, 0.1 * std::abs(truth));
}

TEST_F(KineticsTest, RawReadingsWithoutTheSlopeMethod) {
    connect();
    measureState().BaseMode = 0;
    stopAfter(2);
    KineticStart(display_);
    const auto& m = measureState();
    EXPECT_DOUBLE_EQ(m.ChannelDivisor[1], 1.0);
    EXPECT_GT(m.KinData->at(1, 2), 100); // a 12-bit reading, not a shift
    EXPECT_TRUE(m.dataValid);
}

TEST_F(KineticsTest, WorkingPointTooCloseToTheEndIsRefused) {
    connect();
    measureState().BaseMode = 2;
    for (int w : {0, 5, measureState().CurvePointCount - 6}) {
        display_.w = w;
        display_.shown.clear();
        ScopedMessageResponder boxes;
        KineticStart(display_);
        EXPECT_EQ(boxes.texts(), QStringList{kinetictext::NoWorkingPoint}) << w;
        EXPECT_TRUE(display_.shown.empty());
        EXPECT_EQ(measureState().MeasMode, ModeIdle);
    }
    // A flat curve has no slope to divide by.
    auto& c = *measureState().CurveData;
    for (int i = 0; i < measureState().CurvePointCount; ++i)
        c.set(1, i, 1000);
    display_.w = 30;
    ScopedMessageResponder boxes;
    KineticStart(display_);
    EXPECT_EQ(boxes.texts(), QStringList{kinetictext::ZeroSlope});
    EXPECT_TRUE(display_.shown.empty());
}

TEST_F(KineticsTest, PeakFilterAndAveragingHoldTheShownPointBack) {
    connect();
    measureState().BaseMode = 2;
    settings().kineticPeakFilter = true;
    settings().slopeAveraging = true;
    settings().slopeAverLength = 1; // 1 s at 0.2 s per point: a window of 5
    stopAfter(8);
    KineticStart(display_);
    EXPECT_EQ(kineticRun().averaging, 5);
    ASSERT_EQ(display_.shown.size(), 8u);
    // Until the window is full the mean ends at the newest point.
    EXPECT_EQ(display_.shown[0], 1); // b = 1, n = 1
    // b = 8: peak filter leaves b - 1; the window of 5 ends there and centres at b - 3.
    EXPECT_EQ(display_.shown[7], 8 - 2 - 1);
    EXPECT_TRUE(settings().slopeAveraging);

    // A window below two points switches averaging off.
    settings().kineticPeriod = 10;
    display_.shown.clear();
    stopAfter(1);
    KineticStart(display_);
    EXPECT_FALSE(settings().slopeAveraging);
}

TEST_F(KineticsTest, StopDuringTheWaitEndsAfterAtMostOneMorePoint) {
    connect();
    measureState().BaseMode = 2;
    settings().kineticPeriod = 10; // one second between points
    int atStop = -1;
    display_.onPoint = [&](int) {
        if (measureState().KinPointIndex == 2)
            QTimer::singleShot(300, [&] {
                atStop = measureState().KinPointIndex;
                measureState().Stopped = true;
            });
    };
    KineticStart(display_);
    ASSERT_GE(atStop, 2);
    EXPECT_LE(measureState().KinPointIndex, atStop + 1);
}

TEST_F(KineticsTest, PauseHoldsTheLoop) {
    connect();
    measureState().BaseMode = 2;
    int duringPause = -1;
    display_.onPoint = [&](int) {
        auto& m = measureState();
        if (m.KinPointIndex == 2) {
            m.Paused = true;
            QTimer::singleShot(500, [&] {
                duringPause = measureState().KinPointIndex;
                measureState().Paused = false;
            });
        }
        if (m.KinPointIndex >= 4)
            m.Stopped = true;
    };
    KineticStart(display_);
    // The loop took the next index but read nothing until the pause ended.
    EXPECT_EQ(duringPause, 3);
    EXPECT_EQ(display_.shown, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(KineticsTest, OperatingTimeEndExtendsOrAsks) {
    struct Case {
        bool autoIncrement;
        Button answer;
        bool extended;
    };
    for (const Case& c : {Case{true, Button::Yes, true}, Case{false, Button::Yes, true},
                          Case{false, Button::No, false}}) {
        SCOPED_TRACE(c.autoIncrement ? "auto" : c.answer == Button::Yes ? "yes" : "no");
        if (!link_)
            connect();
        measureState().BaseMode = 2;
        settings().kineticTime = 1;
        settings().autoIncrement = c.autoIncrement;
        display_.extendedTo.clear();
        display_.shown.clear();
        // Pretend the first minute has passed after point 2.
        display_.onPoint = [](int) {
            auto& m = measureState();
            if (m.KinPointIndex == 2)
                kineticRun().startTime -= std::chrono::seconds(61);
            if (m.KinPointIndex >= 8)
                m.Stopped = true;
        };
        ScopedMessageResponder boxes(c.answer);
        KineticStart(display_);
        if (c.extended) {
            EXPECT_EQ(display_.extendedTo, std::vector<double>{2.0});
            EXPECT_EQ(settings().kineticTime, 2);
            EXPECT_EQ(kineticsDisplay().KinAxisRange[1], 2.0);
            EXPECT_EQ(display_.shown.size(), 8u); // the run went on
        } else {
            EXPECT_TRUE(display_.extendedTo.empty());
            EXPECT_LT(display_.shown.size(), 8u); // the run ended at the time
        }
        EXPECT_EQ(boxes.texts().contains(kinetictext::EndOfTime), !c.autoIncrement);
    }
}

TEST_F(KineticsTest, OperatingTimeIsCutToWhatTheBufferHolds) {
    connect();
    measureState().BaseMode = 2;
    settings().kineticPeriod = 10;
    settings().kineticTime = 2000;
    settings().autoIncrement = true;
    stopAfter(1);
    ScopedMessageResponder boxes;
    KineticStart(display_);
    EXPECT_EQ(
        boxes.texts(),
        QStringList{"Max. operating time must be no more than 1467 min.\rOperating time = 1467"});
    EXPECT_EQ(settings().kineticTime, 1467);
    EXPECT_FALSE(settings().autoIncrement);
}

TEST_F(KineticsTest, FiveMinuteWarningOnceAndDataAreaFull) {
    connect();
    measureState().BaseMode = 2;
    // Jump close to the end of the buffer instead of recording 80 000 points.
    display_.onPoint = [](int) {
        auto& m = measureState();
        if (m.KinPointIndex == 1)
            m.KinPointIndex = 79995;
    };
    ScopedMessageResponder boxes;
    KineticStart(display_);
    EXPECT_EQ(boxes.texts(), (QStringList{kinetictext::FiveMinutes, kinetictext::DataAreaFull}));
    EXPECT_EQ(measureState().KinPointIndex, 80000);
    EXPECT_FALSE(measureState().ScanActive);
}

TEST_F(KineticsTest, SubsidiaryReadingWithGainPedestalAveragingAndClipping) {
    connect();
    auto& s = settings();
    s.subsidiaryOn = true;
    s.subsidiaryIndependent = false;
    s.subsidiaryErrorCorr = false;
    auto& m = measureState();
    m.MeasMode = ModeIdle;
    m.Stopped = true;
    m.KinPointIndex = 3;

    link_->server().clearTrace();
    AddMeas(display_);
    ASSERT_EQ(display_.subsidiary.size(), 1u);
    const double plain = m.KinData->at(3, 3);
    EXPECT_EQ(display_.subsidiary[0], plain);
    EXPECT_EQ(link_->server().trace().size(), 1u);

    struct Case {
        double gain, pedestal;
        bool clip;
        double expected;
    };
    for (const Case& c : {Case{2, 0.5, false, 2 * plain - 0.5}, Case{1, 7, false, plain - 7},
                          Case{1, 7, true, -5.0}, Case{1, -7, true, 5.0}}) {
        s.subsidiaryGain = c.gain;
        s.subsidiaryPedestal = c.pedestal;
        s.subsidiaryErrorCorr = c.clip;
        AddMeas(display_);
        // The simulated signal drifts slowly; one count of the converter is 1.2 mV.
        EXPECT_NEAR(m.KinData->at(3, 3), c.expected, 0.01) << c.gain << " " << c.pedestal;
    }

    // Averaging reads several times per point.
    s.subsidiaryAveraging = true;
    s.subsidiaryAverNumber = 3;
    link_->server().clearTrace();
    AddMeas(display_);
    EXPECT_EQ(link_->server().trace().size(), 3u);

    // Nothing during a pause.
    m.Paused = true;
    const auto count = display_.subsidiary.size();
    AddMeas(display_);
    EXPECT_EQ(display_.subsidiary.size(), count);
}

TEST_F(KineticsTest, RestartStartsANewTimeBase) {
    connect();
    measureState().BaseMode = 2;
    bool restarted = false;
    display_.onPoint = [&restarted](int) {
        auto& m = measureState();
        if (m.KinPointIndex == 3 && !restarted) {
            restarted = true;
            RecordingKinetics other;
            Restart(other);
        }
        if (m.KinPointIndex >= 2 && restarted)
            m.Stopped = true;
    };
    KineticStart(display_);
    const auto& m = measureState();
    // After the restart the indexes start again from 1 and the times from 0.
    EXPECT_EQ(display_.shown, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_LT(m.KinData->at(0, 1), m.KinData->at(0, 3));
    EXPECT_NEAR(m.KinData->at(1, 1), kineticRun().resonance[1], 1.0);
}

// A known refractive-index step reads the same shift whether the readings are normalised by the
// laser power or not: the normalised reading is divided by the curve's slope as well.
TEST_F(KineticsTest, LaserControlReadsTheSameShiftOfAStep) {
    connect("injection 1 2 1000 0 0.0004\n");
    measureState().BaseMode = 2;
    double shift[2] = {0, 0};
    double truth = 0;
    for (bool laserControl : {false, true}) {
        settings().LaserControl = laserControl;
        std::optional<double> before, after;
        display_.onPoint = [&](int) {
            auto& m = measureState();
            if (m.KinPointIndex == 1)
                link_->server().withInstrument(
                    [&](sim::Instrument& i, double now) { before = i.dipPosition(1, now); });
            if (m.KinData->at(0, m.KinPointIndex) > 40) {
                link_->server().withInstrument(
                    [&](sim::Instrument& i, double now) { after = i.dipPosition(1, now); });
                m.Stopped = true;
            }
        };
        ScopedMessageResponder boxes;
        KineticStart(display_);
        ASSERT_TRUE(before && after);
        truth = *after - *before;
        // Means over the points well before and well after the step, so that the readings'
        // noise (2 counts, a twentieth of a position) hardly shows.
        const auto& m = measureState();
        double sum[2] = {0, 0};
        int count[2] = {0, 0};
        for (int k = 1; k <= m.KinPointIndex; ++k) {
            const double t = m.KinData->at(0, k);
            const int side = t < 15 ? 0 : t > 28 ? 1 : -1;
            if (side < 0)
                continue;
            sum[side] += m.KinData->at(1, k);
            ++count[side];
        }
        ASSERT_GE(count[0], 4);
        ASSERT_GE(count[1], 4);
        shift[laserControl] = sum[1] / count[1] - sum[0] / count[0];
    }
    ASSERT_GT(std::abs(truth), 1.0);
    EXPECT_NEAR(shift[0], truth, 0.1 * std::abs(truth));
    EXPECT_NEAR(shift[1], truth, 0.1 * std::abs(truth));
    EXPECT_NEAR(shift[1], shift[0], 0.05 * std::abs(truth));
}

// The refractive-index read-out of a run on the simulated instrument, for each prism the program
// has a calibration for: water reads 1.3330, the reference channel's 1.3332 its own index, and a
// step of 0.0010 on channel 1 reads 1.3340.
TEST_F(KineticsTest, TheRefractiveIndexReadOutReadsTheSimulatedSamples) {
    for (int prism : {0, 2, 3}) {
        SCOPED_TRACE(prism);
        link_.reset();
        connect("injection 1 3 1000 0 0.0010\n", prism);
        measureState().BaseMode = 2;
        display_.onPoint = [](int) {
            auto& m = measureState();
            if (m.KinData->at(0, m.KinPointIndex) > 50)
                m.Stopped = true;
        };
        ScopedMessageResponder boxes;
        KineticStart(display_);
        const auto& m = measureState();
        auto index = [&m](int channel, int k) {
            return ToAxisUnit(m.KinData->at(channel, k), UnitRefractiveIndex);
        };
        ASSERT_GT(m.KinPointIndex, 20);
        for (int k = 1; k <= 10; ++k) {
            EXPECT_NEAR(index(1, k), 1.3330, 0.0005) << k;
            EXPECT_NEAR(index(2, k), 1.3332, 0.0005) << k;
        }
        EXPECT_NEAR(index(1, m.KinPointIndex), 1.3340, 0.0005);
        EXPECT_NEAR(index(2, m.KinPointIndex), 1.3332, 0.0005);
    }
}

// A point's temperature is read with it, whether or not the monitor was ever opened: no point
// of the run holds the 0 that the cell's temperature is before anything was read.
TEST_F(KineticsTest, EveryPointHasAMeasuredTemperature) {
    connect();
    measureState().BaseMode = 2;
    monitorState() = MonitorState{};
    ASSERT_FALSE(monitorState().MonitorOn);
    stopAfter(6);
    KineticStart(display_);
    const auto& m = measureState();
    ASSERT_EQ(m.KinPointIndex, 6);
    // The simulated cell sits at 22 C with its heaters off; the program adds its correction.
    for (int k = 0; k <= 6; ++k)
        EXPECT_NEAR(m.KinData->at(4, k), 22.0 + settings().TemperCorr, 0.05) << k;
}

// Kinetics started before any scan read at the resting scanner, not along a sweep: the readings
// stay level instead of tracing the SPR curve.
TEST_F(KineticsTest, KineticsWithoutAScanBeforeThemReadAtRest) {
    sim::InstrumentConfig config;
    config.forLabel = true;
    link_ = std::make_unique<SimulatedLink>(sim::ServerOptions{}, config);
    ASSERT_TRUE(link_->ok()) << link_->error();
    measureState().BaseMode = 0;
    measureState().CurvePointCount = 0;
    class WithoutCurve : public RecordingKinetics {
    public:
        bool ensureCurveWindow() override { return true; }
    } display;
    display.onPoint = [](int) {
        if (measureState().KinPointIndex >= 20)
            measureState().Stopped = true;
    };
    ScopedMessageResponder boxes;
    KineticStart(display);
    const auto& m = measureState();
    ASSERT_EQ(m.KinPointIndex, 20);
    // The pair was selected first, as a scan's set-up does.
    EXPECT_EQ(link_->server().trace().front().bytes, (std::vector<std::uint8_t>{0x55, 3, 0x03}));
    for (int ch = 1; ch <= 2; ++ch) {
        double low = 5000, high = 0;
        for (int k = 1; k <= 20; ++k) {
            low = std::min(low, m.KinData->at(ch, k));
            high = std::max(high, m.KinData->at(ch, k));
        }
        EXPECT_LT(high - low, 15) << ch;
        EXPECT_GT(low, 100) << ch;
    }
}

} // namespace
