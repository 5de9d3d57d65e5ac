/*
 * Tests the window-free functions behind script runs. readJob parses one script line into a
 * PumpJob and reports its number, time and status text. planJob turns the job into a routine,
 * amount, speed, status code, button to press and speed to show. The remaining tests cover line
 * durations, stepping through the lines, when a script can be stopped, the limit of one motor run,
 * and which lines become events for a running kinetics. Syringe and peristaltic pumps are tested
 * side by side, because the same line means a different motion on each.
 */
#include "fluidics/pump_runner.h"

#include "fluidics/pump_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

constexpr double SyringeVolPerStep = 5.0 / 11.0;
constexpr double PeristalticVolPerStep = 5.0 / 264.0;

// One script line with the duration and the plan expected for it; an empty optional means the plan
// leaves that field unset.
struct JobCase {
    const char* line;
    PumpKind kind;
    int durationMs;
    Routine routine;
    int amount;
    int speed;
    std::optional<int> status;
    PumpButton press;
    std::optional<int> speedEdit;
};

TEST(PumpRunnerTest, LinesToDurationsAndCommands) {
    const auto S = PumpKind::Syringe;
    const auto P = PumpKind::Peristaltic;
    const JobCase cases[] = {
        // 50 ul at 5/11 ul per step is 110 steps; half a minute is 30 s.
        {"2   Drain   0.5   100   50", S, 30000, Routine::Drain, 110, 100, 3, PumpButton::Drain,
         100},
        {"1   Fast_Drain   2.0   8000   0", S, 35000, Routine::Drain, 0, 8000, 0,
         PumpButton::FastDrain, 8000},
        {"1   Fast_Pump   0.0   0   0", S, 35000, Routine::Reset, 0, 8000, 2, PumpButton::Reset,
         8000},
        {"1   Pump   1.0   100   50", S, 60000, Routine::Pump, -110, 100, 3, PumpButton::Pump, 100},
        // No step count: pump until stopped rather than drain until stopped.
        {"1   Pump   0.1   1   0", S, 6000, Routine::Pump, -4095, 1, 3, PumpButton::Pump, 1},
        {"1   Stop   0   0   0", S, 10, Routine::Stop, 0, 0, 4, PumpButton::Stop, std::nullopt},
        {"1   Pause   0.25   0   0", S, 15000, Routine::None, 0, 0, std::nullopt, PumpButton::Pause,
         std::nullopt},
        // Peristaltic: pump lines are fixed doses of 3.5 s.
        {"1   Pump   5.0   100   50", P, 3500, Routine::Pump, -400, 100, 3, PumpButton::Pump, 100},
        {"1   Fast_Pump   5.0   0   0", P, 3500, Routine::Pump, -400, 500, 2, PumpButton::None,
         500},
        {"1   Fast_Drain   0.5   0   0", P, 30000, Routine::Drain, 0, 500, 0, PumpButton::FastDrain,
         500},
        {"1   Drain   1.0   20   10", P, 60000, Routine::Drain, 528, 20, 3, PumpButton::Drain, 20},
        {"1   Pause   0   0   0", P, 10, Routine::Stop, 0, 0, std::nullopt, PumpButton::Pause,
         std::nullopt},
    };
    for (const JobCase& c : cases) {
        const bool syringe = c.kind == PumpKind::Syringe;
        // The expected number is 2 for lines starting with '2' and 1 otherwise, so every case's
        // number matches.
        const JobReading r = readJob(c.kind, QString::fromLatin1(c.line), 1 + (c.line[0] == '2'));
        EXPECT_TRUE(r.numberMatches) << c.line;
        EXPECT_EQ(r.job.durationMs, c.durationMs) << c.line;
        const JobPlan plan =
            planJob(c.kind, r.job, syringe ? SyringeVolPerStep : PeristalticVolPerStep,
                    syringe ? 8000 : 500);
        EXPECT_TRUE(plan.known) << c.line;
        EXPECT_EQ(plan.routine, c.routine) << c.line;
        EXPECT_EQ(plan.amount, c.amount) << c.line;
        // Speed is checked only for routines that move the pump.
        if (c.routine == Routine::Drain || c.routine == Routine::Pump ||
            c.routine == Routine::Reset) {
            EXPECT_EQ(plan.speed, c.speed) << c.line;
        }
        EXPECT_EQ(plan.statusCode, c.status) << c.line;
        EXPECT_EQ(plan.press, c.press) << c.line;
        EXPECT_EQ(plan.speedEdit, c.speedEdit) << c.line;
        // ring is set only for action 4 and rain only for action 5; each action other than 5
        // releases a pause.
        EXPECT_EQ(plan.ring, r.job.action == 4) << c.line;
        EXPECT_EQ(plan.rain, r.job.action == 5) << c.line;
        EXPECT_EQ(plan.releasePause, r.job.action != 5) << c.line;
    }
}

TEST(PumpRunnerTest, UnknownActionHaltsTheRun) {
    // An action name not recognized reads as -1, and neither pump kind can plan it.
    const JobReading r = readJob(PumpKind::Syringe, QStringLiteral("1   Halt   1.0   0   0"), 1);
    EXPECT_EQ(r.job.action, -1);
    EXPECT_FALSE(planJob(PumpKind::Syringe, r.job, SyringeVolPerStep, 8000).known);
    EXPECT_FALSE(planJob(PumpKind::Peristaltic, r.job, PeristalticVolPerStep, 500).known);
    EXPECT_EQ(pumptext::unknownAction(-1, 2),
              QStringLiteral("Script error.\nCommand -1 for pump # 2 not found"));
}

TEST(PumpRunnerTest, ReadingReportsNumberTimeAndStatus) {
    const JobReading r =
        readJob(PumpKind::Syringe, QStringLiteral("5   Drain   0.5   100   50"), 2);
    EXPECT_FALSE(r.numberMatches);
    EXPECT_TRUE(r.timeReadable);
    EXPECT_EQ(r.job.number, 5);
    EXPECT_EQ(r.status, QStringLiteral("Script - Drain  - 0.5 min"));
    // A time that does not read as a number makes timeReadable false.
    const JobReading bad = readJob(PumpKind::Syringe, QStringLiteral("1   Drain   x   1   1"), 1);
    EXPECT_FALSE(bad.timeReadable);
}

TEST(PumpRunnerTest, DurationEdges) {
    // Durations below 10 ms become 10 ms.
    EXPECT_EQ(jobDurationMs(PumpKind::Syringe, 1, 0.0), 10);
    // 0.00001 min is 0.6 ms, which truncates to 0 and so becomes 10.
    EXPECT_EQ(jobDurationMs(PumpKind::Syringe, 1, 0.00001), 10); // truncated to 0
    // 0.0001 min is 6 ms, kept as it is.
    EXPECT_EQ(jobDurationMs(PumpKind::Syringe, 1, 0.0001), 6);
    EXPECT_EQ(jobDurationMs(PumpKind::Syringe, 5, -3.0), 10);
    // A duration beyond the int range is clamped to the largest int.
    EXPECT_EQ(jobDurationMs(PumpKind::Syringe, 1, 1e12), 2147483647);
    EXPECT_EQ(jobDurationMs(PumpKind::Peristaltic, 0, 1.0), 60000); // fast drain keeps its time
    EXPECT_EQ(jobDurationMs(PumpKind::Syringe, 3, 1.0), 60000);
}

// A count of 0 always starts; a count from 1 to the number of lines runs that line; anything past
// the last line ends the script.
TEST(PumpRunnerTest, StepsThroughTheLines) {
    const struct {
        int count;
        int lines;
        RunnerStep step;
    } cases[] = {
        {0, 3, RunnerStep::Start}, {1, 3, RunnerStep::Execute}, {3, 3, RunnerStep::Execute},
        {4, 3, RunnerStep::End},   {1, 0, RunnerStep::End}, // an empty file ends at once
        {0, 0, RunnerStep::Start},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runnerStep(c.count, c.lines), c.step) << c.count << " of " << c.lines;
}

TEST(PumpRunnerTest, StopScriptEnabledByLength) {
    // A syringe script needs 3 lines to be stoppable, a peristaltic one 2.
    EXPECT_FALSE(scriptStoppable(PumpKind::Syringe, 2));
    EXPECT_TRUE(scriptStoppable(PumpKind::Syringe, 3));
    EXPECT_FALSE(scriptStoppable(PumpKind::Peristaltic, 1));
    EXPECT_TRUE(scriptStoppable(PumpKind::Peristaltic, 2));
    EXPECT_FALSE(scriptStoppable(PumpKind::Peristaltic, 0));
}

// One run moves at most 65535 motor steps; volumes go out as whole steps, truncated. The largest
// volume of fewer than 65536 steps: below 65536 x 5/11 = 29789.1 ul on syringe pumps,
// 65536 x 5/264 = 1241.2 ul and 65536 x 5/528 = 620.6 ul on the peristaltic pumps.
TEST(PumpRunnerTest, LinesBeyondOneRunAreFound) {
    constexpr double Type4VolPerStep = 5.0 / 528.0;
    EXPECT_EQ(largestRunVolume(SyringeVolPerStep), 29789);
    EXPECT_EQ(largestRunVolume(PeristalticVolPerStep), 1241);
    EXPECT_EQ(largestRunVolume(Type4VolPerStep), 620);
    // A zero volume per step gives a limit of 0, not a division by zero.
    EXPECT_EQ(largestRunVolume(0), 0);

    const auto S = PumpKind::Syringe;
    const auto P = PumpKind::Peristaltic;
    const struct {
        const char* line;
        PumpKind kind;
        double volPerStep;
        bool beyond;
    } cases[] = {
        {"1   Drain   1.0   620   620", P, Type4VolPerStep, false},
        {"1   Drain   1.0   621   621", P, Type4VolPerStep, true},
        {"1   Drain   2.0   500   1000", P, Type4VolPerStep, true},
        {"1   Drain   2.0   500   1000", P, PeristalticVolPerStep, false},
        {"1   Drain   3.0   500   1242", P, PeristalticVolPerStep, true},
        {"1   Pump   1.0   500   5000", P, Type4VolPerStep, false}, // a dose, whatever it says
        {"1   Fast_Drain   1.0   500   5000", P, Type4VolPerStep, false}, // until stopped
        {"1   Drain   3.0   10000   29789", S, SyringeVolPerStep, false},
        {"1   Drain   3.0   10000   29790", S, SyringeVolPerStep, true},
        {"1   Pump   3.0   10000   29790", S, SyringeVolPerStep, true},
        {"1   Stop   1.0   0   99999", S, SyringeVolPerStep, false},
        {"1   Pause   1.0   0   99999", P, Type4VolPerStep, false},
    };
    for (const auto& c : cases) {
        const PumpJob job = readJob(c.kind, QString::fromLatin1(c.line), 1).job;
        // Only counted runs are checked; Pump doses on peristaltic pumps, runs until stopped, Stop
        // and Pause lines never exceed the limit.
        EXPECT_EQ(beyondOneRun(c.kind, job, c.volPerStep, 500), c.beyond) << c.line;
    }
    const QStringList script{"1   Drain   1.0   100   100", "2   Stop   1.0   0   0",
                             "3   Drain   2.0   500   1000"};
    // The result is the line's number, 3 here, and 0 when every line fits.
    EXPECT_EQ(firstLineBeyondOneRun(P, script, Type4VolPerStep, 500), 3);
    EXPECT_EQ(firstLineBeyondOneRun(P, script, PeristalticVolPerStep, 500), 0);
}

} // namespace

namespace {

// Lines that inject (Pump, Fast_Pump) or hold the pump (Pause) mean something to a running
// kinetics; the others do not.
TEST(ScriptLineEvents, InjectAndPauseLinesAreEvents) {
    struct Case {
        PumpKind kind;
        int pump;
        PumpJob job; // number, action, durationMs, speed, volume
        std::optional<std::pair<bool, const char*>> event;
    };
    const Case cases[] = {
        {PumpKind::Syringe,
         1,
         {3, pumpscript::Pump, 60000, 50, 100},
         std::pair{true, "pump 1 line 3: Pump 100 ul at 50 ul/min"}},
        {PumpKind::Syringe,
         2,
         {1, pumpscript::FastPump, 35000, 0, 10},
         std::pair{true, "pump 2 line 1: Fast_Pump"}},
        {PumpKind::Peristaltic,
         1,
         {4, pumpscript::Pump, 3500, 120, 0},
         std::pair{true, "line 4: Pump at 120 ul/min"}},
        {PumpKind::Syringe,
         1,
         {5, pumpscript::Pause, 90000, 0, 0},
         std::pair{false, "pump 1 line 5: 1.5 min"}},
        {PumpKind::Syringe, 1, {2, pumpscript::Drain, 60000, 50, 100}, std::nullopt},
        {PumpKind::Syringe, 1, {2, pumpscript::FastDrain, 35000, 0, 0}, std::nullopt},
        {PumpKind::Peristaltic, 1, {6, pumpscript::Stop, 10, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Returns no event for Drain, Fast_Drain and Stop lines; inject is true for Pump and
        // Fast_Pump and false for Pause.
        const auto e = scriptLineEvent(c.kind, c.pump, c.job);
        ASSERT_EQ(e.has_value(), c.event.has_value()) << c.job.number;
        if (!e)
            continue;
        // Syringe texts name the pump, and peristaltic ones do not; a Pause line shows its time in
        // minutes, with 90000 ms shown as 1.5 min.
        EXPECT_EQ(e->inject, c.event->first) << c.job.number;
        EXPECT_EQ(e->text, QString::fromLatin1(c.event->second));
    }
}

} // namespace
