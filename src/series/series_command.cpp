/*
 * Runs a concentration series from the command line. readSetup loads the set-up. runSeriesCommand
 * builds a Runner from it, using the configured pump hardware and a CommandHost that turns the
 * runner's callbacks into terminal lines. It then prints the plan, asks before a real start, runs
 * the series and maps the outcome to an exit code. When no usable curve is present, the host's
 * ensureCurve calls measureWorkingCurve. That scans with a display that draws nothing and stores
 * the steepest point in the settings' slopePosition, which QuietKinetics reads back as the working
 * point.
 */
#include "series/series_command.h"

#include "link/commands.h"
#include "measure/scan.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace series {

namespace {

// The scan without its window.
class QuietScan : public ScanDisplay {
    // Every display hook is empty, so Scan runs its acquisition with no window to update.
    void prepareScan() override {}
    void applyScanAxes() override {}
    void beginAcquisition(bool) override {}
    void drawPoint(int) override {}
    void redrawDip() override {}
    void endScan() override {}
};

// The kinetic runs without their windows: the working point of the settings, nothing drawn.
class QuietKinetics : public KineticDisplay {
public:
    // Reads the index that measureWorkingCurve stores, so the kinetic runs follow the last
    // working-point scan.
    int workingIndex() override { return ::settings().slopePosition; }
    void showPoint(int) override {}
};

// Bridges the runner to the terminal: phases, pump steps and saved cycles go to out, errors to
// err, and questions to ask only on a real instrument.
class CommandHost : public RunnerHost {
public:
    CommandHost(const Terminal& terminal, bool real) : terminal_(terminal), real_(real) {}
    KineticDisplay& display() override { return kinetics_; }
    // A curve already in memory with more than 20 points is reused; otherwise a fresh single
    // measurement is made.
    bool ensureCurve() override {
        const MeasureState& m = measureState();
        if (m.CurveData && m.curveDataPresent && m.CurvePointCount > 20)
            return true;
        say(QStringLiteral("Single measurement for the working point"));
        return measureWorkingCurve();
    }
    bool sampleInPlace(const QString& text) override {
        // With a simulated instrument or no ask callback, the request is only printed and taken as
        // done, so the series does not wait.
        if (!real_ || !terminal_.ask) {
            say(text);
            return true;
        }
        return terminal_.ask(text + QStringLiteral(" Go on?"));
    }
    void stepSent(const QString& text) override { say(QStringLiteral("  ") + text); }
    // The runner reports often; a line is printed only when the cycle/phase key (for example
    // "2/Injection") or the paused state changes.
    void progress(const Progress& p) override {
        const QString key = QStringLiteral("%1/%2").arg(p.cycle).arg(p.phase);
        if (key == lastPhase_ && p.paused == lastPaused_)
            return;
        lastPhase_ = key;
        lastPaused_ = p.paused;
        say(QStringLiteral("Cycle %1 of %2: %3%4, time left %5")
                .arg(p.cycle)
                .arg(p.cycles)
                .arg(p.phase, p.paused ? QStringLiteral(" (paused)") : QString())
                .arg(durationText(p.timeLeft)));
    }
    void cycleSaved(const CycleRecord& r) override {
        // Injection times print with one decimal, for example 60.0 .. 360.0 s, plus a note for a
        // cycle cut short.
        say(QStringLiteral("Saved %1: injection %2 .. %3 s%4")
                .arg(r.file)
                .arg(r.injectionStart, 0, 'f', 1)
                .arg(r.injectionEnd, 0, 'f', 1)
                .arg(r.complete ? QString() : QStringLiteral(" (stopped before its end)")));
    }
    void error(const QString& text) override {
        if (terminal_.err)
            terminal_.err(text);
    }

private:
    void say(const QString& line) {
        if (terminal_.out)
            terminal_.out(line);
    }
    const Terminal& terminal_;
    bool real_;
    QuietKinetics kinetics_;
    QString lastPhase_;
    bool lastPaused_ = false;
};

} // namespace

// A configured value that is zero or negative falls back to the PumpHardware default (5/11 ul per
// step, fast speed 8000).
PumpHardware configuredPumps() {
    const PumpSettings& p = pumpSettings();
    PumpHardware hw;
    hw.volumePerStep = p.PumpVolPerStep > 0 ? p.PumpVolPerStep : hw.volumePerStep;
    hw.fastSpeed = p.PumpFastSpeed > 0 ? p.PumpFastSpeed : hw.fastSpeed;
    return hw;
}

std::optional<Setup> readSetup(const QString& file, const QString& outFolder, QString* error) {
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(file);
        return std::nullopt;
    }
    QString problem;
    // Passes the file's own folder, so relative script names and folder in SERIES.json resolve
    // next to the file, not the working directory.
    auto s = fromJson(f.readAll(), QFileInfo(file).absolutePath(), &problem);
    if (!s) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, problem);
        return std::nullopt;
    }
    if (!outFolder.isEmpty())
        s->folder = outFolder;
    return s;
}

// Marks a scan as running before Scan, then switches the laser off and returns to idle, whether or
// not the curve is usable.
bool measureWorkingCurve() {
    MeasureState& m = measureState();
    m.MeasMode = ModeScan;
    m.LastMode = ModeScan;
    m.Stopped = false;
    m.curveDataPresent = true;
    QuietScan display;
    Scan(false, display);
    LaserOff();
    m.MeasMode = ModeIdle;
    m.Stopped = true;
    // Fewer than 24 points leave too little room for the 10-point margins at both ends.
    if (!m.CurveData || m.CurvePointCount < 24)
        return false;
    // The steepest stretch of channel 1, away from the ends of the scan.
    int best = -1;
    double steepest = 0;
    // The slope at i is the difference between points i-2 and i+2 of row 1. With 100 points, i
    // runs 10..89 and reads points 8..91.
    for (int i = 10; i < m.CurvePointCount - 10; ++i) {
        const double slope =
            std::abs(double(m.CurveData->at(1, i - 2)) - m.CurveData->at(1, i + 2));
        if (slope > steepest) {
            steepest = slope;
            best = i;
        }
    }
    // A flat curve (all differences zero) leaves best at -1, and no working point is stored.
    if (best < 0 || steepest <= 0)
        return false;
    ::settings().slopePosition = static_cast<quint16>(best);
    return true;
}

CommandResult runSeriesCommand(const Setup& settings, bool realInstrument,
                               const Terminal& terminal) {
    CommandResult result;
    result.settings = settings;
    CommandHost host(terminal, realInstrument);
    Runner runner(settings, configuredPumps(), host);
    QStringList problems;
    // Set-up or script problems stop here with status 1, before anything is printed or moved.
    if (!runner.prepare(&problems)) {
        for (const QString& p : problems)
            if (terminal.err)
                terminal.err(p);
        result.exitCode = 1;
        return result;
    }
    if (terminal.out) {
        terminal.out(QStringLiteral("Concentration series: %1 cycles, about %2")
                         .arg(settings.concentrations.size())
                         .arg(durationText(seriesSeconds(settings, runner.plan()))));
        terminal.out(QStringLiteral("Pump steps of each cycle:"));
        for (const QString& line : runner.stepTexts())
            terminal.out(QStringLiteral("  ") + line);
    }
    // Declining the start counts as stopped (status 5), the same as stopping a running series.
    if (realInstrument && terminal.ask &&
        !terminal.ask(QStringLiteral("Start the series on the instrument?"))) {
        result.exitCode = 5;
        result.outcome.end = Outcome::End::Stopped;
        return result;
    }
    result.outcome = runner.run();
    const Outcome& o = result.outcome;
    if (terminal.out && !o.report.isEmpty())
        terminal.out(o.report.trimmed());
    // Failure and stop take precedence; a completed series without analysis gives 3, and otherwise
    // the analysis decides (0 or 4).
    if (o.end == Outcome::End::Failed)
        result.exitCode = 1;
    else if (o.end == Outcome::End::Stopped)
        result.exitCode = 5;
    else if (!o.analysed)
        result.exitCode = 3;
    else
        result.exitCode = o.exitCode;
    return result;
}

} // namespace series
