#pragma once

#include "analysis/global_fit.h"
#include "measure/kinetics.h"
#include "platform/run_clock.h"
#include "series/concentration_series.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <optional>
#include <vector>

// Runs a concentration series: for each cycle the preparation (buffer on, the sample drawn
// in), one kinetic run of baseline, injection and dissociation with the pump steps sent at their
// times, the cycle saved as a kinetics file with its injection recorded among the run's events
// in its notes side file, and the
// regeneration between cycles; at the end the analysis of all saved cycles (as --analyse does).
//
// Everything runs on the user-interface thread: run() returns when the series has ended, and
// events are dispatched meanwhile. Pump commands go out only between two exchanges of the link,
// never inside the reply wait of another command, and only the steps of the plan are sent (plus
// the stops of Stop, Pause and errors).
namespace series {

struct Progress {
    int cycle = 0; // 1-based
    int cycles = 0;
    QString phase;       // "Preparation", "Baseline", "Injection", "Dissociation", "Regeneration"
    double timeLeft = 0; // seconds of the whole series
    QString next;        // the next pump step, or empty
    double nextIn = 0;   // seconds until it runs
    bool paused = false;
};

struct CycleRecord {
    QString file;
    double concentration = 0;                    // in the series' unit
    double injectionStart = 0, injectionEnd = 0; // seconds of the file's time axis
    bool complete = false;                       // recorded to its planned end
    bool paused = false;                         // held by a pause somewhere
};

// What the runner needs of its surroundings (the windows, or a command line without them).
class RunnerHost {
public:
    virtual ~RunnerHost() = default;
    // The display of the kinetic runs.
    virtual KineticDisplay& display() = 0;
    // A curve to take the working point from; false when there is none and none can be made.
    virtual bool ensureCurve() = 0;
    // Before a cycle, when the set-up asks for it: the operator puts the sample in place. False
    // ends the series.
    virtual bool sampleInPlace(const QString& text) {
        (void)text;
        return true;
    }
    // A pump step is sent now (shown before the command goes out).
    virtual void stepSent(const QString& text) { (void)text; }
    virtual void progress(const Progress& p) { (void)p; }
    virtual void cycleSaved(const CycleRecord& record) { (void)record; }
    // An error that ends the series, for the operator.
    virtual void error(const QString& text) { (void)text; }
};

struct Outcome {
    enum class End { Done, Stopped, Failed };
    End end = End::Done;
    QString error;
    std::vector<CycleRecord> cycles;
    bool analysed = false;
    analysis::GlobalFitResult fit;
    QString report;        // the analysis as --analyse prints it
    int exitCode = 0;      // of the analysis: 0 ok, 4 unreliable, 3 failed
    double runSeconds = 0; // on the measurement clock
};

class Runner : public QObject {
    Q_OBJECT
public:
    Runner(Setup settings, PumpHardware hardware, RunnerHost& host);
    ~Runner() override;

    // Reads the scripts and plans the cycles; false with the reasons when it cannot run.
    bool prepare(QStringList* problems);
    const CyclePlan& plan() const { return plan_; }
    // The steps one cycle sends, in order, as the operator confirms them on a real instrument.
    QStringList stepTexts() const;

    Outcome run();
    bool running() const { return running_; }

    // Act at once: the flags are set now; the pumps are stopped at the next moment the link is
    // free (within a few milliseconds).
    void stop();
    // At the close of the program: the series ends, its pumps are told to stop now, whatever
    // waits on the link, and the cycle being recorded is saved as it stands.
    void stopNow();
    void setPaused(bool paused);
    bool paused() const;

private:
    enum class Mark { None, InjectionStart, InjectionEnd };
    struct Timed {
        PumpStep step;
        Mark mark = Mark::None;
        double delay = 0; // seconds the flow takes from the pumps to the sensor
    };
    struct Timeline {
        std::vector<Timed> steps; // by time from the origin (active time, pauses left out)
        std::size_t next = 0;
        double end = 0;
        bool recording = false;
        bool started = false;
        platform::RunClock::time_point origin{};
        double pausedSeconds = 0;
        std::optional<platform::RunClock::time_point> pausedAt;
        QString phaseBefore, phaseAfter; // recording: before and after the injection
    };
    struct PumpActivity {
        bool moving = false;
        PumpStep step;
        double startedAt = 0; // active time
    };

    void tick();
    void markInjection(Mark mark, double seconds);
    bool linkFree() const;
    double activeSeconds(const Timeline& t) const;
    bool runTimeline(Timeline timeline, const QString& phase);
    bool record(int cycle);
    bool send(const PumpStep& step);
    void stopPumps();
    void holdPumps();
    void resumePumps();
    void fail(const QString& text);
    bool saveCycle(int cycle, bool complete);
    void report(const QString& phase);
    double secondsLeft() const;
    void analyse(Outcome& out);
    QString phaseName() const;

    Setup settings_;
    PumpHardware hardware_;
    RunnerHost& host_;
    CyclePlan plan_;
    QStringList injectionLines_, regenerationLines_;
    QTimer timer_;

    bool running_ = false;
    bool stopRequested_ = false;
    bool pauseRequested_ = false;
    bool holding_ = false; // the pumps were stopped for a pause
    bool busy_ = false;    // in tick(): no second one runs inside its commands
    bool failed_ = false;
    bool phaseDone_ = false;    // the current timeline has run to its end
    bool pumpsStopped_ = false; // by Stop or an error
    QString error_;
    Timeline timeline_;
    QString phase_;
    int cycle_ = 0;
    std::array<PumpActivity, 3> pumps_{}; // by pump number 1, 2
    std::optional<double> injectionStart_, injectionEnd_;
    bool cyclePaused_ = false;
    bool cycleSaved_ = false;  // the cycle being recorded was saved (at a close)
    bool pauseMarked_ = false; // a Pause event of the series' own waits for its Continue
    std::vector<CycleRecord> records_;
    platform::RunClock::time_point seriesStart_{};
};

} // namespace series
