/*
 * Drives the temperature script runner against a simulated link, recording every frame that
 * reaches the link's server along with the runner's status texts and the set points it reports.
 * Most tests call step by hand and only inspect Timer1's armed interval; the last test lets the
 * real timers run. Settings and monitor state are saved in SetUp and restored in TearDown once the
 * runner has been stopped.
 */
#include "temperature/temp_script_runner.h"

#include "link/commands.h"
#include "link/reply.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "state/monitor_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes heaterFrame(double celsius) {
    // Uses the same correction the runner reads, so it must be called after SetUp has set
    // TemperCorr. The frame is 0x55, 33, 1, then the low 24 bits of the code, high byte first.
    const std::uint32_t code = temperatureCode(celsius, settings().TemperCorr);
    return {0x55,
            33,
            1,
            std::uint8_t(code >> 16),
            std::uint8_t((code >> 8) & 0xFF),
            std::uint8_t(code & 0xFF)};
}

// Dispatches events until done() or the deadline; a ticking timer wakes the wait to look again.
bool waitFor(const std::function<bool()>& done, int deadlineMs) {
    // Keeps the event loop waking, so the deadline is checked even when no other event arrives.
    QTimer tick;
    tick.start(10);
    QElapsedTimer t;
    t.start();
    platform::pumpUntil([&] { return done() || t.elapsed() >= deadlineMs; });
    // Evaluated again, so a wait that ended on the deadline returns false.
    return done();
}

class TempScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = settings();
        savedMonitor_ = monitorState();
        // Fixed values, so the expected frames do not depend on the stored settings.
        settings().RepairMode = true;
        settings().TemperCorr = -0.1;
        // Both flags start off, so a test can see the runner switch the first one on.
        monitorState().CellStab = {false, false};
        ASSERT_TRUE(link_.ok()) << link_.error();
        QObject::connect(&runner_, &TempScriptRunner::statusChanged,
                         [this](const QString& s) { statuses_ << s; });
        QObject::connect(&runner_, &TempScriptRunner::setPointSent,
                         [this](double t) { setPoints_.push_back(t); });
    }
    void TearDown() override {
        // The runner is stopped before anything is restored, so no armed timer steps into restored
        // state.
        runner_.stop();
        settings() = savedSettings_;
        monitorState() = savedMonitor_;
    }
    std::vector<Bytes> frames() {
        std::vector<Bytes> out;
        for (const auto& entry : link_.server().trace())
            out.push_back(entry.bytes);
        return out;
    }

    // Declared before runner_, so the runner is destroyed before the link.
    SimulatedLink link_;
    TempScriptRunner runner_;
    QStringList statuses_;
    std::vector<double> setPoints_;

private:
    Settings savedSettings_;
    MonitorState savedMonitor_;
};

// Each step sends one line and arms the timer with its duration; the step after the last line
// ends the run. The steps are taken here by hand, so nothing depends on the clock.
TEST_F(TempScriptRunnerTest, EachStepSendsALineAndArmsItsDuration) {
    platform::ScopedMessageResponder boxes;
    // Start sends nothing by itself; it arms Timer1 at 10 ms for the first step.
    runner_.start({"1   10   25.0", "2   20   37.5", "3   30   0"});
    EXPECT_TRUE(runner_.ScriptRun);
    EXPECT_TRUE(runner_.Timer1.isActive());
    EXPECT_EQ(runner_.Timer1.interval(), 10);
    // With three lines, Run is disabled and Stop enabled.
    EXPECT_FALSE(runner_.runEnabled());
    EXPECT_TRUE(runner_.stopEnabled());

    const struct {
        const char* status;
        double sent;
        int intervalMs;
    } steps[] = {
        {"Script - line 1  - 25.0C  - 10s", 25.0, 10000},
        {"Script - line 2  - 37.5C  - 20s", 37.5, 20000},
        {"Script - line 3  - 0.0C  - 30s", 0.0, 30000},
    };
    std::vector<Bytes> expected;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.status);
        // Each step adds exactly one frame and re-arms the timer for the line's seconds times
        // 1000.
        runner_.step();
        expected.push_back(heaterFrame(s.sent));
        // The status text has two blanks after the line number and after the temperature.
        EXPECT_EQ(statuses_.last().toStdString(), s.status);
        EXPECT_EQ(setPoints_.back(), s.sent);
        EXPECT_TRUE(runner_.Timer1.isActive());
        EXPECT_EQ(runner_.Timer1.interval(), s.intervalMs);
        EXPECT_EQ(frames(), expected);
    }
    // A line above 20 degrees switched the cell's stabilisation flag on.
    EXPECT_TRUE(monitorState().CellStab[0]);

    // The step after the last line ends the run: it sends no frame, stops the timer and re-enables
    // Run.
    runner_.step();
    EXPECT_EQ(statuses_.last(), QStringLiteral("End of Script. "));
    EXPECT_TRUE(runner_.isIdle());
    EXPECT_FALSE(runner_.ScriptRun);
    EXPECT_FALSE(runner_.Timer1.isActive());
    EXPECT_TRUE(runner_.runEnabled());
    EXPECT_FALSE(runner_.stopEnabled());
    EXPECT_EQ(frames(), expected);
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// With fewer than three lines the buttons keep their idle states, even though ScriptRun is set.
TEST_F(TempScriptRunnerTest, ButtonsChangeOnlyForThreeLinesOrMore) {
    const struct {
        QStringList lines;
        bool runEnabled;
        bool stopEnabled;
    } cases[] = {
        {{"1   5   20"}, true, false},
        {{"1   5   20", "2   5   21"}, true, false},
        {{"1   5   20", "2   5   21", "3   5   22"}, false, true},
    };
    for (const auto& c : cases) {
        // A fresh runner for each case, not connected to the fixture's recorders.
        TempScriptRunner runner;
        runner.start(c.lines);
        EXPECT_EQ(runner.runEnabled(), c.runEnabled) << c.lines.size();
        EXPECT_EQ(runner.stopEnabled(), c.stopEnabled) << c.lines.size();
        EXPECT_TRUE(runner.ScriptRun);
    }
}

// A line of 0 s holds the run: no timer is armed, so waiting changes nothing until Stop.
TEST_F(TempScriptRunnerTest, ZeroDurationHoldsUntilStop) {
    runner_.start({"1   0   30.0", "2   5   31.0"});
    runner_.step();
    EXPECT_EQ(frames(), std::vector<Bytes>{heaterFrame(30.0)});
    EXPECT_FALSE(runner_.Timer1.isActive());

    waitFor([] { return false; }, 300);
    EXPECT_TRUE(runner_.ScriptRun);
    EXPECT_EQ(runner_.countScript, 2);
    EXPECT_EQ(frames().size(), 1u);

    runner_.stop();
    EXPECT_EQ(statuses_.last(), QStringLiteral("End of Script. "));
    EXPECT_TRUE(runner_.isIdle());
    // The set point last sent stays: Stop sends nothing.
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(TempScriptRunnerTest, MisnumberedLineIsReportedAndStillSent) {
    platform::ScopedMessageResponder boxes;
    runner_.start({"1   5   21.0", "5   5   22.0"});
    runner_.step();
    runner_.step();
    EXPECT_EQ(boxes.texts(), QStringList{"Script error in line # 2"});
    EXPECT_EQ(frames(), (std::vector<Bytes>{heaterFrame(21.0), heaterFrame(22.0)}));
}

TEST_F(TempScriptRunnerTest, EmptyScriptEndsWithoutSending) {
    platform::ScopedMessageResponder boxes;
    // With no lines, the first step ends the run at once.
    runner_.start({});
    runner_.step();
    EXPECT_EQ(statuses_, QStringList{"End of Script. "});
    EXPECT_TRUE(runner_.isIdle());
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(TempScriptRunnerTest, SetPointsStayWithinTheCellRange) {
    platform::ScopedMessageResponder boxes;
    runner_.start({"1   5   95", "2   5   -3"});
    runner_.step();
    runner_.step();
    // 95 is limited to 60 and -3 to 0. Both the status text and the frame carry the limited value.
    EXPECT_EQ(setPoints_, (std::vector<double>{60.0, 0.0}));
    EXPECT_EQ(statuses_[0].toStdString(), "Script - line 1  - 60.0C  - 5s");
    EXPECT_EQ(frames(), (std::vector<Bytes>{heaterFrame(60.0), heaterFrame(0.0)}));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// A line whose temperature cannot be read is refused, not sent as 0 (heater off): the run ends
// there and the set point last sent stays. A unit after the number is read past.
TEST_F(TempScriptRunnerTest, UnreadableTemperatureEndsTheRunWithoutSending) {
    const struct {
        const char* third;
        const char* name;
    } cases[] = {{"", "empty"}, {"warm", "a word"}, {"1e400", "beyond any number"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders are reset for each case, and the fixture's runner is reused because each
        // case's run ends.
        link_.server().clearTrace();
        setPoints_.clear();
        platform::ScopedMessageResponder boxes;
        runner_.start({"1   5   25.0 C", QStringLiteral("2   5   ") + QLatin1String(c.third),
                       "3   5   30.0"});
        runner_.step();
        EXPECT_EQ(setPoints_, std::vector<double>{25.0});
        runner_.step();
        EXPECT_EQ(boxes.texts(), QStringList{"Script error in line # 2"});
        EXPECT_EQ(frames(), std::vector<Bytes>{heaterFrame(25.0)}) << "nothing more is sent";
        EXPECT_TRUE(runner_.isIdle());
        EXPECT_FALSE(runner_.Timer1.isActive());
        EXPECT_EQ(statuses_.last(), QStringLiteral("End of Script. "));
        EXPECT_TRUE(runner_.runEnabled());
    }
}

TEST_F(TempScriptRunnerTest, StepsWaitForTheLinkToBeFree) {
    // An exchange is under way: the step must not send over it.
    exchange().ReplyDone = false;
    exchange().ReplyTimedOut = false;
    runner_.start({"1   5   25.0"});
    bool sentBeforeFree = true;
    // Records whether anything was sent before the link was freed after 100 ms.
    QTimer::singleShot(100, [&] {
        sentBeforeFree = !frames().empty();
        exchange().ReplyDone = true;
    });
    runner_.step();
    EXPECT_FALSE(sentBeforeFree);
    EXPECT_EQ(frames(), std::vector<Bytes>{heaterFrame(25.0)});
}

// Stop pressed while a step waits for the link: the step sends nothing and arms nothing.
TEST_F(TempScriptRunnerTest, StopWhileAStepWaitsEndsThatStep) {
    exchange().ReplyDone = false;
    exchange().ReplyTimedOut = false;
    runner_.start({"1   5   25.0", "2   5   26.0"});
    // Stop arrives while the step is still waiting, and the link is freed afterwards.
    QTimer::singleShot(50, [this] {
        runner_.stop();
        exchange().ReplyDone = true;
    });
    runner_.step();
    EXPECT_TRUE(runner_.isIdle());
    EXPECT_FALSE(runner_.Timer1.isActive());
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(setPoints_.empty());
}

// With real timers: a short script runs to its end by itself.
TEST_F(TempScriptRunnerTest, RunsToTheEndOnItsTimer) {
    runner_.start({"1   1   25.0", "2   1   26.0"});
    // Two 1 s lines finish in about two seconds; 30 s is only a deadline against a hang.
    ASSERT_TRUE(waitFor([this] { return runner_.isIdle(); }, 30000));
    EXPECT_EQ(frames(), (std::vector<Bytes>{heaterFrame(25.0), heaterFrame(26.0)}));
    EXPECT_EQ(statuses_.last(), QStringLiteral("End of Script. "));
}

} // namespace
