/*
 * Turns pump script lines into timed jobs, and the jobs into plans of button presses and routine
 * calls for a syringe or a peristaltic pump window. readJob parses one line and derives its
 * duration. runnerStep tells the window's step timer whether to start, run a line or end. planJob
 * maps each action to a button, a speed edit, a routine, a step amount and a status code. The
 * largest-volume checks use the same step arithmetic as the runs, so a script can be refused
 * before it starts. scriptLineEvent records inject and pause lines as run events.
 */
#include "fluidics/pump_runner.h"

#include "fluidics/pump_control.h"
#include "fluidics/pump_script.h"
#include "measure/run_events.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace pumpscript;

namespace {

// Fast syringe lines and peristaltic pump lines last a fixed time, whatever minutes the script
// gives.
constexpr int SyringeFastMs = 35000;
constexpr int PeristalticPumpMs = 3500;
// A zero duration still arms the step timer for 10 ms, so the next line follows at once.
constexpr int ShortestMs = 10;

} // namespace

QString pumptext::unknownAction(int code, int pumpNumber) {
    return QStringLiteral("Script error.\nCommand %1 for pump # %2 not found")
        .arg(code)
        .arg(pumpNumber);
}

QString pumptext::volumeTooLarge(int largestVolume) {
    return QStringLiteral("Volume too large: the pump moves at most %1 ul in one line")
        .arg(largestVolume);
}

QString pumptext::lineVolumeTooLarge(int line, int largestVolume) {
    // The line number sits between the line-error prefix and a line break, and the volume text
    // follows.
    return LineError + QString::number(line) + QLatin1Char('\n') + volumeTooLarge(largestVolume);
}

int jobDurationMs(PumpKind kind, int action, double minutes) {
    if (kind == PumpKind::Syringe && (action == FastDrain || action == FastPump))
        return SyringeFastMs;
    if (kind == PumpKind::Peristaltic && (action == FastPump || action == Pump))
        return PeristalticPumpMs;
    // A timer cannot be armed for less than nothing or beyond what it counts.
    const double ms = std::trunc(minutes * 60000.0);
    // NaN or infinite minutes give 0 and then the shortest duration. For example, 0.5 min gives
    // 30000 ms, and 1e9 min is capped at the int maximum.
    const int duration =
        std::isfinite(ms)
            ? static_cast<int>(std::clamp(ms, 0.0, double(std::numeric_limits<int>::max())))
            : 0;
    return duration == 0 ? ShortestMs : duration;
}

JobReading readJob(PumpKind kind, const QString& line, int position) {
    const Line l = parseLine(line);
    JobReading r;
    // The line's own number must equal its place in the list, counted from 1; the caller decides
    // what a mismatch means.
    r.numberMatches = l.number == position;
    r.timeReadable = l.minutes.has_value();
    r.status = QStringLiteral("Script - ") + l.actionField + QStringLiteral(" - ") + l.timeField +
               QStringLiteral("min");
    r.job.number = l.number;
    r.job.action = l.action;
    // An unreadable time counts as 0 minutes, which gives the 10 ms duration unless the action has
    // a fixed one.
    r.job.durationMs = jobDurationMs(kind, l.action, l.minutes.value_or(0.0));
    r.job.speed = l.speed;
    r.job.volume = l.volume;
    return r;
}

// A countScript of 0 starts the script, 1 to lineCount runs that line, and anything beyond ends
// it. For example, with 3 lines, 4 ends.
RunnerStep runnerStep(int countScript, int lineCount) {
    if (countScript == 0)
        return RunnerStep::Start;
    if (countScript > lineCount)
        return RunnerStep::End;
    return RunnerStep::Execute;
}

bool scriptStoppable(PumpKind kind, int lineCount) {
    // Example: a syringe script of 3 lines is stoppable because 2 > 1, but one of 2 lines is not;
    // a peristaltic script needs 2 lines.
    return lineCount - 1 > (kind == PumpKind::Syringe ? 1 : 0);
}

namespace {

JobPlan syringePlan(const PumpJob& job, double volPerStep, int fastSpeed) {
    JobPlan plan;
    plan.known = true;
    // Every action except Pause releases a held pause before it runs.
    plan.releasePause = true;
    switch (job.action) {
    case FastDrain:
        plan.press = PumpButton::FastDrain;
        plan.speedEdit = fastSpeed;
        plan.routine = Routine::Drain;
        plan.speed = fastSpeed;
        plan.statusCode = 0;
        break;
    case Drain:
        plan.press = PumpButton::Drain;
        plan.speedEdit = job.speed;
        plan.routine = Routine::Drain;
        plan.amount = pumpcontrol::stepsFor(job.volume, volPerStep);
        plan.speed = job.speed;
        plan.statusCode = 3;
        break;
    case FastPump:
        // On a syringe, the fast pump is the reset: a fast run until stopped towards the empty
        // end, after which the position is 0.
        plan.press = PumpButton::Reset;
        plan.speedEdit = fastSpeed;
        plan.routine = Routine::Reset;
        plan.speed = fastSpeed;
        plan.statusCode = 2;
        break;
    case Pump: {
        plan.press = PumpButton::Pump;
        plan.speedEdit = job.speed;
        plan.routine = Routine::Pump;
        // No step count would be taken for a drain until stopped: a pump line without one
        // pumps until stopped instead.
        const int steps = pumpcontrol::stepsFor(job.volume, volPerStep);
        // Example: 25 ul at 0.5 ul per step gives -50, while 0.2 ul gives 0 steps and therefore
        // -4095.
        plan.amount = steps == 0 ? -pumpcontrol::UntilStopped : -steps;
        plan.speed = job.speed;
        plan.statusCode = 3;
        break;
    }
    case Stop:
        plan.press = PumpButton::Stop;
        plan.routine = Routine::Stop;
        plan.statusCode = 4;
        plan.ring = true;
        break;
    case Pause:
        plan.press = PumpButton::Pause;
        plan.releasePause = false;
        // A syringe pause sets no routine, unlike the peristaltic pause, which stops its pump.
        plan.rain = true;
        break;
    default:
        // An unknown action returns a default-constructed plan instead of the one being filled.
        return JobPlan{};
    }
    return plan;
}

JobPlan peristalticPlan(const PumpJob& job, double volPerStep, int fastSpeed) {
    JobPlan plan;
    plan.known = true;
    plan.releasePause = true;
    switch (job.action) {
    case FastDrain:
        plan.press = PumpButton::FastDrain;
        plan.speedEdit = fastSpeed;
        plan.routine = Routine::Drain;
        plan.speed = fastSpeed;
        plan.statusCode = 0;
        break;
    case Drain:
        plan.press = PumpButton::Drain;
        plan.speedEdit = job.speed;
        plan.routine = Routine::Drain;
        plan.amount = pumpcontrol::stepsFor(job.volume, volPerStep);
        plan.speed = job.speed;
        plan.statusCode = 3;
        break;
    case FastPump:
        // The press is left unset for a peristaltic fast pump, which runs one fixed dose at the
        // fast speed.
        plan.speedEdit = fastSpeed;
        plan.routine = Routine::Pump;
        // Both peristaltic pump lines move PeristalticDose steps whatever the line's volume says.
        plan.amount = -PeristalticDose;
        plan.speed = fastSpeed;
        plan.statusCode = 2;
        break;
    case Pump:
        plan.press = PumpButton::Pump;
        plan.speedEdit = job.speed;
        plan.routine = Routine::Pump;
        plan.amount = -PeristalticDose;
        plan.speed = job.speed;
        plan.statusCode = 3;
        break;
    case Stop:
        plan.press = PumpButton::Stop;
        plan.routine = Routine::Stop;
        plan.statusCode = 4;
        plan.ring = true;
        break;
    case Pause:
        // The peristaltic pump halts for the pause.
        plan.press = PumpButton::Pause;
        plan.releasePause = false;
        plan.routine = Routine::Stop;
        plan.rain = true;
        break;
    default:
        return JobPlan{};
    }
    return plan;
}

} // namespace

JobPlan planJob(PumpKind kind, const PumpJob& job, double volPerStep, int fastSpeed) {
    return kind == PumpKind::Syringe ? syringePlan(job, volPerStep, fastSpeed)
                                     : peristalticPlan(job, volPerStep, fastSpeed);
}

int largestRunVolume(double volPerStep) {
    // Zero, negative, NaN or infinite values give 0, which also keeps the estimate below from
    // overflowing.
    if (!(volPerStep > 0) || !std::isfinite(volPerStep))
        return 0;
    // The largest whole volume whose truncated step count still fits, found from an estimate
    // by the same step arithmetic the runs use.
    int volume = static_cast<int>(std::min((LongestRunSteps + 1) * volPerStep, 1e9));
    while (volume > 0 && pumpcontrol::stepsFor(volume, volPerStep) > LongestRunSteps)
        --volume;
    while (pumpcontrol::stepsFor(volume + 1, volPerStep) <= LongestRunSteps)
        ++volume;
    return volume;
}

bool beyondOneRun(PumpKind kind, const PumpJob& job, double volPerStep, int fastSpeed) {
    const JobPlan plan = planJob(kind, job, volPerStep, fastSpeed);
    // Stop, Reset and pause plans move no counted steps, so they are never beyond one run.
    if (plan.routine != Routine::Drain && plan.routine != Routine::Pump)
        return false;
    // A run until stopped is no count at all.
    const int steps = std::abs(plan.amount);
    // Example: a syringe pump line whose volume gives 0 steps carries -4095, which is a run until
    // stopped and passes.
    return steps != pumpcontrol::UntilStopped && steps > LongestRunSteps;
}

int firstLineBeyondOneRun(PumpKind kind, const QStringList& lines, double volPerStep,
                          int fastSpeed) {
    for (int i = 0; i < lines.size(); ++i) {
        // Each line is read with its place as the position, but only the job matters here, and the
        // number check is not used.
        const JobReading reading = readJob(kind, lines.at(i), i + 1);
        if (beyondOneRun(kind, reading.job, volPerStep, fastSpeed))
            return i + 1;
    }
    // 0 means every line fits; any other value is the 1-based number of the first line that does
    // not.
    return 0;
}

std::optional<ScriptLineEvent> scriptLineEvent(PumpKind kind, int pumpNumber, const PumpJob& job) {
    // The syringe text names the pump and the line; the peristaltic text names only the line.
    const QString where =
        (kind == PumpKind::Syringe ? QStringLiteral("pump %1 line %2: ").arg(pumpNumber)
                                   : QStringLiteral("line %1: "))
            .arg(job.number);
    switch (job.action) {
    case pumpscript::Pump:
    case pumpscript::FastPump: {
        QString text = where + pumpscript::actionName(job.action);
        // The peristaltic pump moves a fixed dose; a syringe pump the line's volume.
        if (kind == PumpKind::Syringe && job.action == pumpscript::Pump)
            text += QStringLiteral(" %1 ul").arg(job.volume);
        if (job.action == pumpscript::Pump)
            text += QStringLiteral(" at %1 ul/min").arg(job.speed);
        return ScriptLineEvent{true, text};
    }
    case pumpscript::Pause:
        // The minutes come from the job's duration, so a pause of 90000 ms shows 1.5 minutes in
        // minutesText's format, and an unreadable time shows the 10 ms shortest.
        return ScriptLineEvent{false, where + pumpscript::minutesText(job.durationMs / 60000.0) +
                                          QStringLiteral(" min")};
    default:
        // Every other action records no event.
        return std::nullopt;
    }
}

void markScriptLine(PumpKind kind, int pumpNumber, const PumpJob& job) {
    // Pump and fast pump lines become inject events, and pause lines become pump-pause events.
    if (const auto e = scriptLineEvent(kind, pumpNumber, job))
        recordRunEvent(e->inject ? RunEventKind::Inject : RunEventKind::PumpPause, e->text);
}
