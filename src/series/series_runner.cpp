/*
 * Runs a concentration series on the instrument and then fits the cycles it recorded. Each
 * concentration gets a preparation phase and a recorded kinetic cycle, with a regeneration phase
 * between cycles. Each phase is a Timeline of pump steps timed from the phase's start. tick,
 * driven by timer_ and by every point of the kinetic run, sends the steps that are due, holds and
 * resumes the pumps over a pause, and marks the phase done at its end. runTimeline drives the
 * unrecorded phases by pumping the event loop, while record hands control to KineticStart until
 * tick sets MeasureState::Stopped. run uses the plan_ and script lines that prepare computes.
 */
#include "series/series_runner.h"

#include "analysis/analyse_command.h"
#include "files/data_file.h"
#include "fluidics/pump_control.h"
#include "fluidics/pump_script.h"
#include "link/reply.h"
#include "link/transport.h"
#include "measure/kinetic_filters.h"
#include "measure/run_events.h"
#include "platform/event_pump.h"
#include "state/app_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace series {

namespace {

using Clock = platform::RunClock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// How often the runner looks at its timeline: a fifth of a second of the measurement clock,
// within what the event loop can keep.
int tickMilliseconds() {
    // At the full-speed run clock a fixed 20 ms is used. Otherwise it is 0.2 run-clock seconds
    // converted by platform::realMilliseconds, kept between 2 and 200 ms.
    if (platform::runClockFull())
        return 20;
    return std::clamp(platform::realMilliseconds(0.2), 2, 200);
}

namespace text {
const QString WorkingPoint = QStringLiteral("Curve for the working point");
const QString Preparation = QStringLiteral("Preparation");
const QString Baseline = QStringLiteral("Baseline");
const QString Injection = QStringLiteral("Injection");
const QString Dissociation = QStringLiteral("Dissociation");
const QString Regeneration = QStringLiteral("Regeneration");
const QString NoCurve =
    QStringLiteral("The series records slope kinetics at the working point of a curve, and no "
                   "curve could be measured.");
// %1 is the cycle's number counted from 1.
const QString NotStarted = QStringLiteral("The kinetic run of cycle %1 did not start.");
const QString PortLost = QStringLiteral(
    "The connection to the instrument was lost; the series is stopped. The pumps could not be "
    "told to stop: stop them at the instrument.");
const QString NoAnswer =
    QStringLiteral("The instrument did not answer the pump command \"%1\"; the series is "
                   "stopped and the pumps were told to stop.");
const QString SaveError = QStringLiteral("Cycle %1 could not be saved to %2: %3");
const QString TooFew = QStringLiteral("Fewer than two cycles were recorded to their end: nothing "
                                      "to fit.");
} // namespace text

// The kinetic runs of the series are shown by the program's display, with the series' own
// look at its timeline after every point. The start steps of the first run and the end steps of
// the last stay with the series as a whole, so that nothing idle is offered between cycles.
class SeriesDisplay : public KineticDisplay {
public:
    // Only the first cycle's runStarting reaches the inner display, and runEnded is swallowed; run
    // calls the inner display's runEnded once after the last cycle. perPoint_ follows every
    // autoSaveIfDue, which is how tick runs after each point while a cycle records.
    SeriesDisplay(KineticDisplay& inner, std::function<void()> perPoint)
        : inner_(inner), perPoint_(std::move(perPoint)) {}
    bool firstRun = true;

    void runStarting() override {
        if (firstRun)
            inner_.runStarting();
        firstRun = false;
    }
    void runEnded() override {}
    bool ensureCurveWindow() override { return inner_.ensureCurveWindow(); }
    void hideCurveTools() override { inner_.hideCurveTools(); }
    int workingIndex() override { return inner_.workingIndex(); }
    void prepareWindows() override { inner_.prepareWindows(); }
    void setTimeAxis(double maxMinutes) override { inner_.setTimeAxis(maxMinutes); }
    void clearCurveLabels() override { inner_.clearCurveLabels(); }
    void startOperatingClock() override { inner_.startOperatingClock(); }
    void setStatus(const QString& t) override { inner_.setStatus(t); }
    void storeAxisRange() override { inner_.storeAxisRange(); }
    void restoreAfterRun() override { inner_.restoreAfterRun(); }
    void beginLoop(bool both) override { inner_.beginLoop(both); }
    void showPoint(int shown) override { inner_.showPoint(shown); }
    void pointLabel(int index) override { inner_.pointLabel(index); }
    void extendTimeAxis(double maxMinutes) override { inner_.extendTimeAxis(maxMinutes); }
    void refreshStatusBar() override { inner_.refreshStatusBar(); }
    void monitorRefresh() override { inner_.monitorRefresh(); }
    void autoSaveIfDue() override {
        inner_.autoSaveIfDue();
        if (perPoint_)
            perPoint_();
    }
    void subsidiaryPoint(int index, double minutes, double value) override {
        inner_.subsidiaryPoint(index, minutes, value);
    }
    void restartDisplay() override { inner_.restartDisplay(); }

private:
    KineticDisplay& inner_;
    std::function<void()> perPoint_;
};

// An amount of 0 or of pumpcontrol::UntilStopped, with either sign, is a run without a count;
// resumePumps sends such a step again unchanged.
bool untilStopped(const PumpStep& s) {
    const int magnitude = std::abs(s.amount);
    return magnitude == 0 || magnitude == pumpcontrol::UntilStopped;
}

} // namespace

Runner::Runner(Setup settings, PumpHardware hardware, RunnerHost& host)
    : settings_(std::move(settings)), hardware_(hardware), host_(host) {
    timer_.setTimerType(Qt::PreciseTimer);
    // The timer's timeout drives tick whenever no kinetic run is calling it per point.
    connect(&timer_, &QTimer::timeout, this, &Runner::tick);
}

Runner::~Runner() = default;

bool Runner::prepare(QStringList* problems) {
    // Problems are collected, never stopped at, so one call reports them all. scriptSteps is
    // called with a null step list only to check the script, while the lines it read stay in
    // injectionLines_ or regenerationLines_ for planCycle.
    QStringList out = check(settings_);
    if (settings_.concentrations.size() > static_cast<std::size_t>(analysis::SlotCount))
        out << QStringLiteral("The analysis takes at most %1 concentrations.")
                   .arg(analysis::SlotCount);
    QString error;
    injectionLines_.clear();
    regenerationLines_.clear();
    if (settings_.injection == InjectionMode::Script && !settings_.injectionScript.isEmpty()) {
        if (!pumpscript::readFile(settings_.injectionScript, &injectionLines_, &error))
            out << QStringLiteral("The injection script %1 cannot be read: %2")
                       .arg(settings_.injectionScript, error);
        else if (!scriptSteps(injectionLines_, settings_.samplePump, hardware_, nullptr, &error))
            out << QStringLiteral("The injection script: ") + error;
    }
    if (!settings_.regenerationScript.isEmpty()) {
        if (!pumpscript::readFile(settings_.regenerationScript, &regenerationLines_, &error))
            out << QStringLiteral("The regeneration script %1 cannot be read: %2")
                       .arg(settings_.regenerationScript, error);
        else if (!scriptSteps(regenerationLines_, settings_.regenerationPump, hardware_, nullptr,
                              &error))
            out << QStringLiteral("The regeneration script: ") + error;
    }
    if (settings_.injection == InjectionMode::Volume) {
        // The 1e-9 guards against the division landing just below a whole number. A pump run must
        // move between 1 and 65535 steps, so with 0.5 ul a step the message gives 32767 ul.
        const double steps = std::trunc(settings_.sampleVolume / hardware_.volumePerStep + 1e-9);
        if (steps > 65535)
            out << QStringLiteral("The sample volume is more than one run of the pump can move "
                                  "(%1 ul).")
                       .arg(std::floor(65535 * hardware_.volumePerStep));
        else if (steps < 1 && settings_.sampleVolume > 0)
            out << QStringLiteral("The sample volume is less than one step of the pump.");
    }
    // The plan is computed even when there are problems, so stepTexts and secondsLeft always have
    // one to read.
    plan_ = planCycle(settings_, hardware_, injectionLines_, regenerationLines_);
    // kineticPeriod is shown divided by ten as seconds, and is taken as at least 1. The cycle's
    // length in minutes plus one must not exceed maximumOperatingTime at that period; a 600 s
    // cycle needs room for 11.
    const int period = std::max<int>(1, ::settings().kineticPeriod);
    if (plan_.recordSeconds / 60.0 + 1 > maximumOperatingTime(period))
        out << QStringLiteral("A cycle of %1 does not fit the kinetics buffer at the period of "
                              "%2 s.")
                   .arg(durationText(plan_.recordSeconds))
                   .arg(period / 10.0);
    if (problems)
        *problems = out;
    return out.isEmpty();
}

QStringList Runner::stepTexts() const {
    QStringList lines;
    // Steps are shown at their time within the cycle. Injection steps are shifted by the baseline,
    // and dissociation steps by the baseline plus the injection. With 60 s and 120 s, a
    // dissociation step at 0 prints "Dissociation 180.0 s: ...". Preparation and regeneration keep
    // their own times.
    const auto add = [&](const std::vector<PumpStep>& steps, double offset, const QString& when) {
        for (const PumpStep& s : steps)
            lines << QStringLiteral("%1 %2 s: %3")
                         .arg(when)
                         .arg(offset + s.at, 0, 'f', 1)
                         .arg(s.text);
    };
    add(plan_.prepare, 0, text::Preparation);
    add(plan_.injection, settings_.baselineSeconds, text::Injection);
    add(plan_.dissociation, settings_.baselineSeconds + plan_.injectionSeconds, text::Dissociation);
    add(plan_.regeneration, 0, text::Regeneration);
    return lines;
}

bool Runner::paused() const {
    // A pause is either the series' own request or the main window's Pause on the measurement.
    return pauseRequested_ || measureState().Paused;
}

void Runner::stop() {
    // Calling this when no series runs does nothing. tick returns at once while it is busy or the
    // link is exchanging, and the next timer tick then stops the pumps.
    if (!running_)
        return;
    stopRequested_ = true;
    pauseRequested_ = false;
    MeasureState& m = measureState();
    m.Paused = false;
    m.Stopped = true;
    // The pumps are stopped at once when nothing waits for a reply, else by the next tick.
    tick();
}

// Unlike stop, this stops the pumps directly, without waiting for tick or a free link.
void Runner::stopNow() {
    if (!running_)
        return;
    stopRequested_ = true;
    pauseRequested_ = false;
    MeasureState& m = measureState();
    m.Paused = false;
    m.Stopped = true;
    if (!pumpsStopped_ && !Transport::instance().isPortLost()) {
        stopPumps();
        pumpsStopped_ = true;
    }
    // The cycle being recorded is saved now, while its points are still there: the close frees
    // the buffers before the kinetic run below returns.
    if (timeline_.recording && timeline_.started && !cycleSaved_)
        saveCycle(cycle_, false);
}

void Runner::setPaused(bool on) {
    if (!running_)
        return;
    pauseRequested_ = on;
    // A kinetic run holds between two points.
    measureState().Paused = on && timeline_.recording;
    tick();
}

bool Runner::linkFree() const {
    return !Transport::instance().exchangeInProgress();
}

// This is the time since the origin less every finished pause, and it stays frozen at pausedAt
// during a pause. With origin at 0, now at 100 s and a 30 s pause behind, it is 70 s.
double Runner::activeSeconds(const Timeline& t) const {
    if (!t.started)
        return 0;
    const auto now = t.pausedAt ? *t.pausedAt : Clock::now();
    return secondsBetween(t.origin, now) - t.pausedSeconds;
}

void Runner::fail(const QString& message) {
    // Only the first failure's message is kept; later ones cannot replace it.
    if (failed_)
        return;
    failed_ = true;
    error_ = message;
    measureState().Stopped = true;
}

// --- the timeline -----------------------------------------------------------------------------

void Runner::tick() {
    // busy_ keeps tick from running inside itself, whether from the timer or from the per-point
    // callback. Release clears it on every return below. While the link is still exchanging, the
    // tick waits for the next one.
    if (busy_ || !running_ || !linkFree())
        return;
    busy_ = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{busy_};

    Transport& link = Transport::instance();
    // A lost port fails the series without any pump command, since none can be delivered.
    if (link.isPortLost() && !failed_) {
        fail(text::PortLost);
        return;
    }
    if (stopRequested_ || failed_) {
        // pumpsStopped_ makes the pumps be told to stop only once, however many ticks follow.
        if (!pumpsStopped_ && !link.isPortLost()) {
            stopPumps();
            pumpsStopped_ = true;
        }
        measureState().Stopped = true;
        return;
    }
    Timeline& t = timeline_;
    // A recorded phase waits until the kinetic scan is active. Its origin is the run's own start
    // time, so step times and the marks agree with the recorded curve.
    if (t.recording && !t.started) {
        const MeasureState& m = measureState();
        if (!(m.ScanActive && m.MeasMode == ModeKinetic))
            return;
        t.origin = kineticRun().startTime;
        t.started = true;
    }
    if (!t.started)
        return;

    const bool pause = paused();
    // Entering a pause: the clock is frozen at pausedAt and the moving pumps are stopped. A Pause
    // event goes into the run only for a pause the series requested.
    if (pause && !holding_) {
        t.pausedAt = Clock::now();
        holdPumps();
        holding_ = true;
        cyclePaused_ = true;
        // A pause of the series' own (the main window's Pause marks its own).
        if (t.recording && pauseRequested_) {
            recordRunEvent(RunEventKind::Pause);
            pauseMarked_ = true;
        }
    } else if (!pause && holding_ && t.pausedAt) {
        // Leaving a pause: its length is added to pausedSeconds so that activeSeconds goes on from
        // where it stopped. The pumps are then resumed.
        t.pausedSeconds += secondsBetween(*t.pausedAt, Clock::now());
        t.pausedAt.reset();
        holding_ = false;
        if (t.recording && pauseMarked_)
            recordRunEvent(RunEventKind::Continue);
        pauseMarked_ = false;
        resumePumps();
    }
    if (!pause && !failed_) {
        const double active = activeSeconds(t);
        // Every step that is due is sent, several in one tick if the ticks fell behind. The mark
        // time is the time into the run plus the step's delay, the time the sample takes to reach
        // the sensor.
        while (t.next < t.steps.size() && t.steps[t.next].step.at <= active && !failed_) {
            const Timed& step = t.steps[t.next++];
            if (!send(step.step))
                break;
            if (step.mark != Mark::None)
                markInjection(step.mark,
                              secondsBetween(kineticRun().startTime, Clock::now()) + step.delay);
        }
        // A phase is done only once all its steps have been sent and its end time is reached. For
        // a recording, Stopped then ends the kinetic run that record is waiting in.
        if (t.next >= t.steps.size() && activeSeconds(t) >= t.end && !phaseDone_) {
            phaseDone_ = true;
            if (t.recording)
                measureState().Stopped = true; // the cycle's recording is complete
        }
    }
    report(phaseName());
}

// The injection's edge at the sensor, `seconds` into the cycle's run, as an event of the run: it
// is marked on the chart and written into the cycle's notes side file. The time is kept as the
// file keeps it.
void Runner::markInjection(Mark mark, double seconds) {
    // The time is rounded to four decimals of a minute, as the file keeps it. For example, 73.456
    // s gives 1.2243 min, and injectionStart_ becomes 73.458 s.
    const double minutes = std::round(seconds / 60.0 * 1e4) / 1e4;
    if (mark == Mark::InjectionStart) {
        injectionStart_ = minutes * 60.0;
        recordRunEvent(RunEventKind::InjectionStart,
                       concentrationText(settings_.concentrations[static_cast<std::size_t>(cycle_)],
                                         settings_.unit),
                       minutes);
    } else {
        injectionEnd_ = minutes * 60.0;
        recordRunEvent(RunEventKind::InjectionEnd, {}, minutes);
    }
}

// Outside a recording the name of the running phase is returned. Inside one it is computed from
// the active time: before the baseline's end it is Baseline, then Injection until the injection's
// end, then Dissociation.
QString Runner::phaseName() const {
    const Timeline& t = timeline_;
    if (!t.recording)
        return phase_;
    const double active = activeSeconds(t);
    if (active < settings_.baselineSeconds)
        return text::Baseline;
    if (active < settings_.baselineSeconds + plan_.injectionSeconds)
        return text::Injection;
    return text::Dissociation;
}

bool Runner::send(const PumpStep& step) {
    // A step for a pump other than 1 or 2 is skipped and counts as sent.
    if (step.pump < 1 || step.pump > 2)
        return true;
    host_.stepSent(step.text);
    const int p = step.pump - 1;
    switch (step.routine) {
    case Routine::Drain:
        pumpcontrol::Drain(p, step.amount, step.speed);
        break;
    case Routine::Pump:
        pumpcontrol::Pump(p, step.amount, step.speed);
        break;
    case Routine::Reset:
        pumpcontrol::Reset(p);
        break;
    case Routine::Stop:
        pumpcontrol::Stop(p);
        break;
    }
    // pumps_ is indexed by pump number. What was sent is kept, together with when it was sent in
    // active seconds, so that resumePumps can send what is left of it after a pause.
    PumpActivity& a = pumps_[static_cast<std::size_t>(step.pump)];
    a.moving = step.routine != Routine::Stop;
    a.step = step;
    a.startedAt = activeSeconds(timeline_);
    if (Transport::instance().isPortLost()) {
        fail(text::PortLost);
        return false;
    }
    // A command without a reply fails the series and stops every used pump. The false return ends
    // the tick's loop over due steps.
    if (!exchange().ReplyDone) {
        fail(text::NoAnswer.arg(step.text));
        stopPumps();
        return false;
    }
    return true;
}

// Every pump the series uses is told to stop, whatever the series thinks it is doing.
void Runner::stopPumps() {
    for (int pump : {1, 2}) {
        // A regeneration pump counts as used only when there is a regeneration script.
        const bool used =
            pump == settings_.samplePump || pump == settings_.bufferPump ||
            (!settings_.regenerationScript.isEmpty() && pump == settings_.regenerationPump);
        if (!used)
            continue;
        host_.stepSent(QStringLiteral("Pump %1: stop").arg(pump));
        pumpcontrol::Stop(pump - 1);
        pumps_[static_cast<std::size_t>(pump)].moving = false;
    }
}

// A pause holds the pumps where they are; what each was doing is kept to go on with.
void Runner::holdPumps() {
    for (int pump : {1, 2}) {
        const PumpActivity& a = pumps_[static_cast<std::size_t>(pump)];
        // Moving stays set for a held pump, which tells resumePumps to send it again.
        if (!a.moving)
            continue;
        host_.stepSent(QStringLiteral("Pump %1: stop for the pause").arg(pump));
        pumpcontrol::Stop(pump - 1);
    }
}

void Runner::resumePumps() {
    const double now = activeSeconds(timeline_);
    for (int pump : {1, 2}) {
        PumpActivity& a = pumps_[static_cast<std::size_t>(pump)];
        if (!a.moving)
            continue;
        PumpStep again = a.step;
        // A pump run of 1000 steps over 100 s, sent at 20 s and resumed at 70 s, has 0.5 left, so
        // 500 steps over 50 s are sent and the sign of the direction is kept. A count that rounds
        // to the until-stopped value is lowered by one so it is not read as one. Under one step,
        // the run counts as finished.
        if (!untilStopped(again) && again.seconds > 0) {
            // What is left of a counted run: its steps in proportion to its time left.
            const double left = 1.0 - (now - a.startedAt) / again.seconds;
            int steps = static_cast<int>(std::lround(std::abs(again.amount) * left));
            if (steps == pumpcontrol::UntilStopped)
                --steps;
            if (steps < 1) {
                a.moving = false;
                continue;
            }
            again.amount = again.amount < 0 ? -steps : steps;
            again.seconds *= left;
        }
        again.text += QStringLiteral(" (resumed)");
        send(again);
        // After a failed send, the remaining pumps are not resumed.
        if (failed_)
            return;
    }
}

// --- phases -------------------------------------------------------------------------------------

bool Runner::runTimeline(Timeline timeline, const QString& phase) {
    // A phase that does not record starts its clock now, since no kinetic run provides an origin.
    timeline_ = std::move(timeline);
    phase_ = phase;
    phaseDone_ = false;
    if (!timeline_.recording) {
        timeline_.origin = Clock::now();
        timeline_.started = true;
    }
    const auto finished = [this] { return phaseDone_ || failed_ || stopRequested_; };
    tick();
    while (!finished()) {
        // At the full-speed clock the run clock jumps straight to the next step or to the phase's
        // end, with 1e-6 more so the step is due. Otherwise the event loop runs until the phase
        // finishes or the full-speed clock begins.
        if (platform::runClockFull() && !paused()) {
            // Nothing happens before the next step or the end of the phase: at full speed the
            // clock goes there at once.
            platform::pumpOnce();
            tick();
            if (finished())
                break;
            const Timeline& t = timeline_;
            const double next = t.next < t.steps.size() ? t.steps[t.next].step.at : t.end;
            platform::skipRunClock(std::max(next - activeSeconds(t), 0.0) + 1e-6);
            tick();
        } else {
            platform::pumpUntil(
                [&] { return finished() || (platform::runClockFull() && !paused()); });
        }
    }
    // True only for a phase that reached its end, not for one ended by a failure or a stop.
    return phaseDone_ && !failed_ && !stopRequested_;
}

// Builds the cycle's timeline from the injection and dissociation steps and runs one kinetic run
// through KineticStart. It returns true only when the series itself ended the run at the cycle's
// end.
bool Runner::record(int cycle) {
    Timeline t;
    t.recording = true;
    const double injectionAt = settings_.baselineSeconds;
    const double dissociationAt = injectionAt + plan_.injectionSeconds;
    for (const PumpStep& s : plan_.injection) {
        Timed timed{s, Mark::None, 0};
        timed.step.at += injectionAt;
        t.steps.push_back(timed);
    }
    // The injection reaches the sensor when the sample has filled the dead volume: at the
    // sample's flow for a volume, at the buffer's for a script.
    const auto injectionMark = std::find_if(t.steps.begin(), t.steps.end(), [&](const Timed& x) {
        return settings_.injection == InjectionMode::Script ||
               (x.step.pump == settings_.samplePump && x.step.routine == Routine::Pump);
    });
    if (injectionMark != t.steps.end()) {
        injectionMark->mark = Mark::InjectionStart;
        const int speed = settings_.injection == InjectionMode::Volume ? injectionMark->step.speed
                                                                       : settings_.bufferFlow;
        injectionMark->delay = settings_.deadVolume / std::max(speed, 1) * 60.0;
    }
    for (const PumpStep& s : plan_.dissociation) {
        Timed timed{s, Mark::None, 0};
        timed.step.at += dissociationAt;
        if (s.pump == settings_.bufferPump && s.routine == Routine::Pump) {
            timed.mark = Mark::InjectionEnd;
            timed.delay = settings_.deadVolume / std::max(settings_.bufferFlow, 1) * 60.0;
        }
        t.steps.push_back(timed);
    }
    // The stable sort keeps the plan's order for steps at the same time.
    std::stable_sort(t.steps.begin(), t.steps.end(),
                     [](const Timed& a, const Timed& b) { return a.step.at < b.step.at; });
    t.end = plan_.recordSeconds;

    // Run events, marks and the saved and paused flags belong to one cycle and are reset before it
    // starts.
    clearRunEvents();
    pauseMarked_ = false;
    cycleSaved_ = false;
    injectionStart_.reset();
    injectionEnd_.reset();
    cyclePaused_ = false;
    timeline_ = std::move(t);
    phase_ = text::Baseline;
    phaseDone_ = false;

    ::Settings& s = ::settings();
    const int savedTime = s.kineticTime;
    const bool savedIncrement = s.autoIncrement;
    // The run is ended by the series; its operating time only has to outlast it.
    s.kineticTime = static_cast<int>(std::ceil(plan_.recordSeconds / 60.0)) + 2;
    s.autoIncrement = true;
    SeriesDisplay display(host_.display(), [this] { tick(); });
    // KineticStart returns only when the run ends. Afterwards the host's own display is set back
    // as the kinetic display.
    display.firstRun = cycle == 0;
    KineticStart(display);
    setKineticDisplay(&host_.display());
    s.kineticTime = savedTime;
    s.autoIncrement = savedIncrement;
    // Whether the run started is read before the timeline is cleared.
    const bool started = timeline_.started;
    timeline_ = Timeline{};
    if (!started && !failed_ && !stopRequested_)
        fail(text::NotStarted.arg(cycle + 1));
    if (Transport::instance().isPortLost())
        fail(text::PortLost);
    // Ended before its time by anything but the series (the main window's Stop, a full buffer):
    // the series ends with it.
    if (!phaseDone_ && !failed_)
        stopRequested_ = true;
    return phaseDone_ && !failed_ && !stopRequested_;
}

bool Runner::saveCycle(int cycle, bool complete) {
    const MeasureState& m = measureState();
    // Fewer than two shown points saves nothing. cycleSaved_ is set before writing, so run does
    // not save the cycle a second time after a failure or after stopNow.
    if (!m.KinData || m.KinShown < 2)
        return false;
    cycleSaved_ = true;
    const KineticsFileHeader h = recordedKineticsHeader();

    const QString file = cycleFileName(settings_, cycle);
    const double conc = settings_.concentrations[static_cast<std::size_t>(cycle)];
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (auto error = WriteKineticsFile(file, *m.KinData, h)) {
        fail(text::SaveError.arg(cycle + 1).arg(file, *error));
        return false;
    }
    QStringList notes;
    notes << QStringLiteral("Concentration series, cycle %1 of %2: %3")
                 .arg(cycle + 1)
                 .arg(settings_.concentrations.size())
                 .arg(concentrationText(conc, settings_.unit));
    if (settings_.injection == InjectionMode::Volume)
        notes << QStringLiteral("Injection: pump %1, %2 ul over %3 s; running buffer: pump %4 at "
                                "%5 ul/min; dead volume %6 ul")
                     .arg(settings_.samplePump)
                     .arg(settings_.sampleVolume)
                     .arg(plan_.injectionSeconds, 0, 'f', 1)
                     .arg(settings_.bufferPump)
                     .arg(settings_.bufferFlow)
                     .arg(settings_.deadVolume);
    else
        notes << QStringLiteral("Injection: script %1 on pump %2 for %3 s; running buffer: pump %4 "
                                "at %5 ul/min; dead volume %6 ul")
                     .arg(QFileInfo(settings_.injectionScript).fileName())
                     .arg(settings_.samplePump)
                     .arg(plan_.injectionSeconds, 0, 'f', 1)
                     .arg(settings_.bufferPump)
                     .arg(settings_.bufferFlow)
                     .arg(settings_.deadVolume);
    if (!complete)
        notes << QStringLiteral("The recording was stopped before its end.");
    if (auto error = writeNotesFile(file, sideFileLines(notes, runEvents()))) {
        fail(text::SaveError.arg(cycle + 1).arg(notesFileName(file), *error));
        return false;
    }
    appState().kineticsUnsaved = false;

    CycleRecord record;
    record.file = file;
    record.concentration = conc;
    record.injectionStart = injectionStart_.value_or(NAN);
    record.injectionEnd = injectionEnd_.value_or(NAN);
    // A cycle counts as complete only with both injection marks, since the fit needs the
    // injection's times.
    record.complete = complete && injectionStart_ && injectionEnd_;
    record.paused = cyclePaused_;
    records_.push_back(record);
    host_.cycleSaved(record);
    return true;
}

// --- progress -----------------------------------------------------------------------------------

double Runner::secondsLeft() const {
    // The time done is the earlier cycles at full length plus the position within the current
    // cycle. With 30 s preparation, 600 s recording and 60 s regeneration, cycle_ 1 at 100 s into
    // its recording has done 690 + 30 + 100 = 820 s.
    const double total = seriesSeconds(settings_, plan_);
    const double cycleLength =
        plan_.prepareSeconds + plan_.recordSeconds + plan_.regenerationSeconds;
    double done = cycle_ * cycleLength;
    const double active = activeSeconds(timeline_);
    if (timeline_.recording)
        done += plan_.prepareSeconds + active;
    else if (phase_ == text::Regeneration)
        done += plan_.prepareSeconds + plan_.recordSeconds + active;
    else
        done += active;
    return std::max(0.0, total - done);
}

void Runner::report(const QString& phase) {
    Progress p;
    p.cycle = cycle_ + 1;
    p.cycles = static_cast<int>(settings_.concentrations.size());
    p.phase = phase;
    p.timeLeft = secondsLeft();
    p.paused = holding_;
    const Timeline& t = timeline_;
    // The next step and the seconds to it are reported only while steps remain.
    if (t.next < t.steps.size()) {
        p.next = t.steps[t.next].step.text;
        p.nextIn = std::max(0.0, t.steps[t.next].step.at - activeSeconds(t));
    }
    host_.progress(p);
}

// --- the whole series -------------------------------------------------------------------------

Outcome Runner::run() {
    Outcome out;
    running_ = true;
    // The flags are reset so that a Runner can run again after a stop or failure.
    stopRequested_ = failed_ = holding_ = pauseRequested_ = pumpsStopped_ = false;
    records_.clear();
    seriesStart_ = Clock::now();
    const int cycles = static_cast<int>(settings_.concentrations.size());

    Progress first;
    first.cycle = 1;
    first.cycles = cycles;
    first.phase = text::WorkingPoint;
    first.timeLeft = seriesSeconds(settings_, plan_);
    host_.progress(first);
    // Without a curve for the working point the series fails, and the loop below does not start.
    if (!host_.ensureCurve())
        fail(text::NoCurve);
    timer_.start(tickMilliseconds());
    for (int c = 0; c < cycles && !failed_ && !stopRequested_; ++c) {
        cycle_ = c;
        if (settings_.askForSample &&
            !host_.sampleInPlace(
                QStringLiteral("Cycle %1 of %2: put the sample of %3 in place for pump %4.")
                    .arg(c + 1)
                    .arg(cycles)
                    .arg(concentrationText(settings_.concentrations[static_cast<std::size_t>(c)],
                                           settings_.unit))
                    .arg(settings_.samplePump))) {
            // Declining the sample prompt stops the series as the Stop button does, not as a
            // failure.
            stopRequested_ = true;
            break;
        }
        Timeline prepare;
        for (const PumpStep& s : plan_.prepare)
            prepare.steps.push_back({s, Mark::None, 0});
        prepare.end = plan_.prepareSeconds;
        if (!runTimeline(std::move(prepare), text::Preparation))
            break;
        const bool complete = record(c);
        // A cycle not saved yet is saved now, complete or not, so a stopped cycle's points are
        // kept.
        if (!cycleSaved_)
            saveCycle(c, complete);
        if (!complete)
            break;
        // Regeneration runs only between cycles, never after the last.
        if (!plan_.regeneration.empty() && c + 1 < cycles) {
            Timeline regeneration;
            for (const PumpStep& s : plan_.regeneration)
                regeneration.steps.push_back({s, Mark::None, 0});
            regeneration.end = plan_.regenerationSeconds;
            if (!runTimeline(std::move(regeneration), text::Regeneration))
                break;
        }
    }
    timer_.stop();
    // Pumps are stopped after every run unless the port is lost.
    if (!Transport::instance().isPortLost())
        stopPumps();
    measureState().Paused = false;
    out.runSeconds = secondsBetween(seriesStart_, Clock::now());
    host_.display().runEnded();
    running_ = false;

    out.cycles = records_;
    // A failure is reported over a stop even when both happened.
    out.end = failed_          ? Outcome::End::Failed
              : stopRequested_ ? Outcome::End::Stopped
                               : Outcome::End::Done;
    out.error = error_;
    if (failed_)
        host_.error(error_);
    // The analysis runs after any end, including a failure, on whatever cycles are complete.
    analyse(out);
    return out;
}

void Runner::analyse(Outcome& out) {
    analysis::AnalyseOptions options;
    // Only complete cycles go to the fit, and fewer than two leaves the TooFew text as the report.
    for (const CycleRecord& r : out.cycles) {
        if (!r.complete)
            continue;
        analysis::AnalyseInput in;
        in.file = r.file;
        in.concentration = r.concentration;
        options.inputs.push_back(in);
    }
    if (options.inputs.size() < 2) {
        out.report = text::TooFew;
        return;
    }
    // Channel Two reads channel 2; both other choices read channel 1, and Difference also sets the
    // difference option.
    options.channel = settings_.channel == Channel::Two ? 2 : 1;
    options.difference = settings_.channel == Channel::Difference;
    options.sharedRmax = settings_.sharedRmax;
    options.concUnit = settings_.unit;
    options.unitInMolar = unitInMolar(settings_.unit);
    const analysis::AnalyseOutcome result = analysis::runAnalyse(options);
    // Exit code 1 is taken as a failure with its error as the report; any other code counts as
    // analysed.
    out.analysed = result.exitCode != 1;
    out.fit = result.fit;
    out.exitCode = result.exitCode;
    out.report = result.exitCode == 1 ? result.error : result.report;
}

} // namespace series
