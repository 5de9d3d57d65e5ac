#include "series/concentration_series.h"
#include "series/series_command.h"
#include "series/series_runner.h"

#include "files/data_file.h"
#include "files/recorded_injection.h"
#include "fluidics/pump_control.h"
#include "link/commands.h"
#include "link/transport.h"
#include "measure/kinetics.h"
#include "measure/run_events.h"
#include "platform/messages.h"
#include "platform/run_clock.h"
#include "sim/fluidics.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"
#include "support/headless_measurement.h"
#include "support/simulated_link.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <thread>

using namespace series;

namespace {

// Syringe pumps of 5/11 ul per step, fast speed 8000 ul/min.
const PumpHardware Syringe{5.0 / 11.0, 8000};

series::Setup volumeSetup() {
    series::Setup s;
    s.concentrations = {1, 3.16, 10};
    s.unit = QStringLiteral("nM");
    s.baselineSeconds = 60;
    s.injectionSeconds = 300;
    s.dissociationSeconds = 600;
    s.samplePump = 2;
    s.sampleVolume = 100;
    s.bufferPump = 1;
    s.bufferFlow = 20;
    s.deadVolume = 5;
    s.folder = QStringLiteral("/tmp/series");
    return s;
}

} // namespace

// 100 ul over 300 s: 220 steps of 5/11 ul at round(100 / 5) = 20 ul/min, whose rate code
// round(39200 x (5/11) / 20) = 891 makes a step last 891 / 39200 min: 300.03 s in all. The
// injection reaches the sensor 5 ul / (20 ul/min) = 15 s after the pump starts and leaves it
// 15 s after the buffer is back.
TEST(ConcentrationSeries, VolumeInjectionPlan) {
    const CyclePlan plan = planCycle(volumeSetup(), Syringe, {}, {});
    ASSERT_EQ(plan.injection.size(), 2u);
    EXPECT_EQ(plan.injection[0].routine, Routine::Stop);
    EXPECT_EQ(plan.injection[0].pump, 1);
    const PumpStep& push = plan.injection[1];
    EXPECT_EQ(push.pump, 2);
    EXPECT_EQ(push.routine, Routine::Pump);
    EXPECT_EQ(push.amount, -220);
    EXPECT_EQ(push.speed, 20);
    EXPECT_EQ(rateCode(20, 5.0 / 11.0), 891);
    EXPECT_NEAR(push.seconds, 220 * 891 * 60.0 / 39200.0, 1e-9);
    EXPECT_NEAR(plan.injectionSeconds, 300.03, 0.01);
    EXPECT_NEAR(plan.injectionStartAtSensor, 60 + 15, 1e-9);
    EXPECT_NEAR(plan.injectionEndAtSensor, 60 + push.seconds + 15, 1e-9);
    EXPECT_NEAR(plan.recordSeconds, 60 + push.seconds + 600, 1e-9);

    // Preparation: buffer on until stopped, the sample drawn in at the fast speed, and time
    // for the buffer to wash the dead volume twice (30 s).
    ASSERT_EQ(plan.prepare.size(), 2u);
    EXPECT_EQ(plan.prepare[0].pump, 1);
    EXPECT_EQ(plan.prepare[0].amount, -pumpcontrol::UntilStopped);
    EXPECT_EQ(plan.prepare[0].speed, 20);
    EXPECT_EQ(plan.prepare[1].routine, Routine::Drain);
    EXPECT_EQ(plan.prepare[1].amount, 220);
    EXPECT_EQ(plan.prepare[1].speed, 8000);
    EXPECT_NEAR(plan.prepareSeconds, 31.0, 1e-9);

    // Dissociation: the sample pump stopped, buffer back on.
    ASSERT_EQ(plan.dissociation.size(), 2u);
    EXPECT_EQ(plan.dissociation[0].routine, Routine::Stop);
    EXPECT_EQ(plan.dissociation[0].pump, 2);
    EXPECT_EQ(plan.dissociation[1].pump, 1);
    EXPECT_TRUE(plan.regeneration.empty());

    // Three cycles, no regeneration between them.
    EXPECT_NEAR(seriesSeconds(volumeSetup(), plan), 3 * (31 + plan.recordSeconds), 1e-9);
}

// A regeneration script runs line after line on its pump; a Pause line only waits.
TEST(ConcentrationSeries, RegenerationScriptSteps) {
    const QStringList lines{"1   Drain   0.1   1000   50", "2   Pause   0.5   0   0",
                            "3   Pump   1.0   50   50", "4   Stop   0.1   0   0"};
    double total = 0;
    QString error;
    const auto steps = scriptSteps(lines, 2, Syringe, &total, &error);
    ASSERT_TRUE(steps.has_value()) << error.toStdString();
    ASSERT_EQ(steps->size(), 3u);
    EXPECT_EQ((*steps)[0].routine, Routine::Drain);
    EXPECT_EQ((*steps)[0].amount, 110); // 50 ul of 5/11
    EXPECT_EQ((*steps)[0].at, 0.0);
    EXPECT_EQ((*steps)[1].routine, Routine::Pump);
    EXPECT_EQ((*steps)[1].amount, -110);
    EXPECT_EQ((*steps)[1].speed, 50);
    EXPECT_NEAR((*steps)[1].at, 6 + 30, 1e-9);
    EXPECT_EQ((*steps)[2].routine, Routine::Stop);
    EXPECT_NEAR((*steps)[2].at, 6 + 30 + 60, 1e-9);
    EXPECT_NEAR(total, 6 + 30 + 60 + 6, 1e-9);

    series::Setup s = volumeSetup();
    s.regenerationScript = QStringLiteral("regen.ssc");
    const CyclePlan plan = planCycle(s, Syringe, {}, lines);
    ASSERT_EQ(plan.regeneration.size(), 5u) << "buffer off, the script, its pump stopped";
    EXPECT_EQ(plan.regeneration.front().pump, 1);
    EXPECT_EQ(plan.regeneration.back().pump, 2);
    EXPECT_NEAR(plan.regeneration.back().at, total, 1e-9);
    // Regenerations only between the cycles: two for three cycles.
    EXPECT_NEAR(seriesSeconds(s, plan),
                3 * (plan.prepareSeconds + plan.recordSeconds) + 2 * (total + 1), 1e-9);

    EXPECT_FALSE(scriptSteps({"1   Fly   1.0   0   0"}, 2, Syringe, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("line 1: unknown action"));
    EXPECT_FALSE(scriptSteps({"1   Pump   1.0   100   40000"}, 2, Syringe, nullptr, &error));
    EXPECT_TRUE(error.contains("more than one run")) << error.toStdString();
}

TEST(ConcentrationSeries, SetupFileRoundTripAndErrors) {
    series::Setup s = volumeSetup();
    s.injection = InjectionMode::Script;
    s.injectionScript = QStringLiteral("/data/inject.ssc");
    s.regenerationScript = QStringLiteral("regen.ssc");
    s.regenerationPump = 1;
    s.channel = Channel::Difference;
    s.sharedRmax = true;
    s.askForSample = true;
    s.unit = QStringLiteral("uM");
    QString error;
    const auto back = fromJson(toJson(s), QStringLiteral("/base"), &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_EQ(back->concentrations, s.concentrations);
    EXPECT_EQ(back->unit, s.unit);
    EXPECT_EQ(back->injection, InjectionMode::Script);
    EXPECT_EQ(back->injectionScript, s.injectionScript) << "absolute names stay";
    EXPECT_EQ(back->regenerationScript, QStringLiteral("/base/regen.ssc"))
        << "relative names are read from the set-up's folder";
    EXPECT_EQ(back->folder, QStringLiteral("/tmp/series"));
    EXPECT_EQ(back->regenerationPump, 1);
    EXPECT_EQ(back->channel, Channel::Difference);
    EXPECT_TRUE(back->sharedRmax);
    EXPECT_TRUE(back->askForSample);
    EXPECT_EQ(back->deadVolume, 5);
    EXPECT_EQ(back->bufferFlow, 20);

    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"[1,2]", "the set-up must be a JSON object"},
        {"{\"concentrations\": [1, 2], \"colour\": 3}", "unknown key \"colour\""},
        {"{\"concentrations\": \"1,2\"}", "\"concentrations\" must be a list of numbers"},
        {"{\"concentrations\": [1, 2], \"channel\": \"3\"}",
         "\"channel\" must be \"1\", \"2\" or \"1-2\""},
        {"{\"concentrations\": [1, 2], \"baseline\": \"60\"}", "\"baseline\" must be a number"},
        {"{\"concentrations\": [1, 2], \"sample_pump\": 1.5}",
         "\"sample_pump\" must be a whole number"},
        {"{\"concentrations\": [1, 2], \"injection_mode\": \"hand\"}",
         "\"injection_mode\" must be \"volume\" or \"script\""},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(fromJson(c.json, {}, &error).has_value()) << c.json;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.json;
    }
    EXPECT_FALSE(fromJson("{", {}, &error).has_value());
    EXPECT_TRUE(error.startsWith("not JSON")) << error.toStdString();
}

TEST(ConcentrationSeries, CheckNamesEveryProblem) {
    EXPECT_TRUE(check(volumeSetup()).isEmpty()) << check(volumeSetup()).join('|').toStdString();
    series::Setup s = volumeSetup();
    s.concentrations = {1};
    s.bufferPump = 2;
    s.folder.clear();
    s.unit = QStringLiteral("mg/ml");
    s.injectionSeconds = 0;
    const QStringList problems = check(s);
    EXPECT_TRUE(problems.contains("The series needs at least two concentrations."));
    EXPECT_TRUE(problems.contains("The sample and the running buffer need a pump each."));
    EXPECT_TRUE(problems.contains("Choose the folder for the cycles' files."));
    EXPECT_TRUE(problems.contains("The concentration unit must be nM, uM or M."));
    EXPECT_TRUE(problems.contains("The injection time must lie between 0 and 24 hours."));
    s = volumeSetup();
    s.concentrations = {1, -2};
    EXPECT_EQ(check(s), QStringList{"Every concentration must be a number above zero."});
}

// Cycle files are numbered and named by concentration; no "." before the extension, so that
// each keeps a notes side file of its own ("02_3p16nM.txt", not "02_3.txt").
// A new set-up takes what the instrument gives: its fluid path, the reference-subtracted channel
// when both channels record, the samples a simulated instrument holds.
TEST(ConcentrationSeries, DefaultsComeFromTheInstrument) {
    struct Case {
        bool one, two;
        series::Channel channel;
    };
    for (const Case& c :
         {Case{true, true, series::Channel::Difference}, Case{true, false, series::Channel::One},
          Case{false, true, series::Channel::Two}}) {
        series::InstrumentDefaults d;
        d.channel1 = c.one;
        d.channel2 = c.two;
        d.deadVolume = 5;
        d.bufferFlow = 30;
        d.folder = QStringLiteral("/docs/series");
        const series::Setup s = series::defaultSetup(d);
        EXPECT_EQ(s.channel, c.channel);
        EXPECT_DOUBLE_EQ(s.deadVolume, 5);
        EXPECT_EQ(s.bufferFlow, 30);
        EXPECT_EQ(s.folder, QStringLiteral("/docs/series"));
        EXPECT_TRUE(series::check(s).isEmpty()) << series::check(s).join('|').toStdString();
    }
    series::InstrumentDefaults simulated;
    simulated.samplesMolar = {25e-9, 50e-9, 100e-9, 200e-9, 400e-9};
    const series::Setup s = series::defaultSetup(simulated);
    EXPECT_EQ(s.unit, QStringLiteral("nM"));
    EXPECT_EQ(s.concentrations, (std::vector<double>{25, 50, 100, 200, 400}));
    simulated.samplesMolar = {2e-6, 5e-6};
    EXPECT_EQ(series::defaultSetup(simulated).unit, QStringLiteral("uM"));
    EXPECT_EQ(series::defaultSetup(simulated).concentrations, (std::vector<double>{2, 5}));

    EXPECT_EQ(series::datedFolder(QStringLiteral("/home/op/Documents/Korvane-9"),
                                  QDateTime(QDate(2025, 3, 10), QTime(14, 5, 59))),
              QStringLiteral("/home/op/Documents/Korvane-9/series 2025-03-10 14-05"));
}

// The estimate counts the whole series: every cycle's preparation and recording and the
// regenerations between them.
TEST(ConcentrationSeries, TheEstimateCountsPreparationAndRegeneration) {
    series::Setup s;
    s.concentrations = {25, 50, 100};
    s.baselineSeconds = 60;
    s.injectionSeconds = 300;
    s.dissociationSeconds = 240;
    s.deadVolume = 50; // ul: washed twice at 20 ul/min takes 5 minutes
    s.bufferFlow = 20;
    s.sampleVolume = 100;
    const series::PumpHardware hw;
    const series::CyclePlan plan = series::planCycle(s, hw, {}, {});
    EXPECT_NEAR(plan.recordSeconds, 600, 0.5); // the pump's step rate adds a fraction
    EXPECT_GE(plan.prepareSeconds, 300);
    const QString text = series::estimateText(s, hw);
    // 3 x (10 min + at least 5 min of washing): at least 45 min in all.
    EXPECT_GE(series::seriesSeconds(s, plan), 3 * (600 + 300));
    EXPECT_TRUE(text.startsWith(QStringLiteral("3 cycles, about ") +
                                series::durationText(std::round(series::seriesSeconds(s, plan)))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("10 min 00 s recorded after ") +
                              series::durationText(std::round(plan.prepareSeconds))))
        << text.toStdString();
}

TEST(ConcentrationSeries, CycleFilesNamedByConcentration) {
    series::Setup s = volumeSetup();
    s.concentrations = {1, 3.16, 10, 0.05};
    s.folder = QStringLiteral("/d");
    EXPECT_EQ(cycleFileName(s, 0), QStringLiteral("/d/01_1nM.sp2"));
    EXPECT_EQ(cycleFileName(s, 1), QStringLiteral("/d/02_3p16nM.sp2"));
    EXPECT_EQ(cycleFileName(s, 3), QStringLiteral("/d/04_0p05nM.sp2"));
    EXPECT_EQ(notesFileName(cycleFileName(s, 1)), QStringLiteral("/d/02_3p16nM.txt"));
    EXPECT_EQ(durationText(35), QStringLiteral("35 s"));
    EXPECT_EQ(durationText(250), QStringLiteral("4 min 10 s"));
    EXPECT_EQ(durationText(3900), QStringLiteral("1 h 05 min"));
}

// --- the whole series on the simulated instrument -----------------------------------------------

namespace {

// ka 1e5 1/(M s), kd 1e-3 1/s (KD 10 nM), Rmax 100 RU (1e-4 RIU) on channel 1; channel 2 the
// reference. Pump 1 holds the running buffer; pump 2 the samples, each followed by the
// regeneration solution, in the order the series draws them. 5 ul from the pumps to channel 1.
std::string seriesScenario(const std::vector<double>& nanomolar) {
    std::string text = "baseline 1 1.3330\nbaseline 2 1.3332\nnoise 1,2 2e-7\n"
                       "binding 1 1e5 1e-3 1e-4\nregeneration 1 0.5 0.005\n"
                       "solution running buffer\nsolution regen regeneration 2e-3\n"
                       "flowpath 5 1\nholds 1 running\n";
    std::string holds = "holds 2";
    for (std::size_t i = 0; i < nanomolar.size(); ++i) {
        const std::string name = "a" + std::to_string(i + 1);
        std::ostringstream molar;
        molar << nanomolar[i] * 1e-9;
        text += "solution " + name + " analyte " + molar.str() + " 2e-5\n";
        holds += " " + name + (i + 1 < nanomolar.size() ? " regen" : "");
    }
    return text + holds + "\n";
}

class Recorder : public Terminal {
public:
    Recorder() {
        out = [this](const QString& l) { lines << l; };
        err = [this](const QString& l) { errors << l; };
    }
    QStringList lines, errors;
};

class SeriesOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        savedPumps_ = pumpSettings();
        measureState() = MeasureState{};
        kineticsDisplay() = KineticsDisplayState{};
        auto& s = settings();
        useTwoChannelRun(s);
        // Readings normalised by the laser-power monitor: the simulated laser drifts by 1 %.
        s.LaserControl = true;
        s.ForLabel = true;
        s.kineticPeriod = 1; // 0.1 s
        measureState().BaseMode = 2;
        pumpSettings() = PumpSettings{};
    }
    void TearDown() override {
        platform::setRunClockFull(false);
        setWorkingPointHook({});
        setKineticDisplay(nullptr);
        link_.reset();
        settings() = saved_;
        pumpSettings() = savedPumps_;
        measureState().freeBuffers();
        measureState() = MeasureState{};
    }
    // The simulator keeps the program's measurement clock, which runs at full speed: every
    // wait of the kinetic loop and of the series is skipped, so the run takes only the time the
    // frames take to go and come back.
    void connect(const std::string& scenario) {
        sim::InstrumentConfig config;
        config.forLabel = true;
        config.scenarioText = scenario;
        config.seed = 5;
        sim::ServerOptions options;
        options.clock = [] {
            return std::chrono::duration<double>(platform::RunClock::now().time_since_epoch())
                .count();
        };
        link_ = std::make_unique<SimulatedLink>(options, config);
        ASSERT_TRUE(link_->ok()) << link_->error();
        platform::setRunClockFull(true);
        setWorkingPointHook([this](double p0) {
            link_->server().withInstrument(
                [p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
        });
    }

    Settings saved_;
    PumpSettings savedPumps_;
    std::unique_ptr<SimulatedLink> link_;
};

double percent(double value, double truth) {
    return 100.0 * (value - truth) / truth;
}

} // namespace

// Five concentrations from 0.1 to 10 KD, injected by the pumps, regenerated between cycles, on
// the simulated instrument at full speed (its clock and the program's measurement clock skip
// every wait): ten minutes of association and twenty of dissociation a cycle, a point every
// 0.1 s. The global fit of the five saved cycles, with the injections the notes recorded, gives
// ka and kd within 5 % of the simulator's constants (the standard errors are under 2 %).
TEST_F(SeriesOnSimulator, FiveConcentrationsRecoverTheConstants) {
    QLocale::setDefault(QLocale::c());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<double> nanomolar{1, 3.162, 10, 31.62, 100};
    connect(seriesScenario(nanomolar));

    QFile regen(dir.filePath("regen.ssc"));
    ASSERT_TRUE(regen.open(QIODevice::WriteOnly));
    regen.write("1   Drain   0.1   1000   50\r\n2   Pump   1.0   50   50\r\n"
                "3   Stop   0.1   0   0\r\n");
    regen.close();

    series::Setup s = volumeSetup();
    s.concentrations = nanomolar;
    s.injectionSeconds = 600;
    s.sampleVolume = 200;
    s.dissociationSeconds = 1200;
    s.regenerationScript = regen.fileName();
    s.regenerationPump = 2;
    s.folder = dir.filePath("cycles");

    Recorder terminal;
    platform::ScopedMessageResponder boxes;
    QElapsedTimer real;
    real.start();
    const CommandResult result = runSeriesCommand(s, false, terminal);
    const double realSeconds = real.elapsed() / 1000.0;
    const Outcome& o = result.outcome;
    std::cout << "  " << o.cycles.size() << " cycles in " << o.runSeconds
              << " s of the measurement clock, " << realSeconds << " s real\n";
    EXPECT_TRUE(terminal.errors.isEmpty()) << terminal.errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    ASSERT_EQ(o.end, Outcome::End::Done) << o.error.toStdString();
    ASSERT_EQ(o.cycles.size(), nanomolar.size());

    // Every cycle saved with its injection in the notes: the pump's start plus the 15 s the
    // sample takes through the dead volume, to the buffer's return plus the same.
    const CyclePlan plan = planCycle(s, configuredPumps(), {}, {});
    for (std::size_t i = 0; i < o.cycles.size(); ++i) {
        const CycleRecord& r = o.cycles[i];
        SCOPED_TRACE(r.file.toStdString());
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.file, cycleFileName(s, static_cast<int>(i)));
        EXPECT_TRUE(QFileInfo(r.file).isFile());
        const auto recorded = recordedInjectionOf(r.file);
        ASSERT_TRUE(recorded.has_value());
        EXPECT_NEAR(recorded->start, r.injectionStart, 1e-9);
        EXPECT_NEAR(recorded->end, r.injectionEnd, 1e-9);
        // The steps go out at the first point after their time: within a period.
        EXPECT_NEAR(r.injectionStart, plan.injectionStartAtSensor, 0.2);
        EXPECT_NEAR(r.injectionEnd - r.injectionStart, plan.injectionSeconds, 0.2);
    }

    ASSERT_TRUE(o.analysed) << o.report.toStdString();
    const analysis::GlobalFitResult& fit = o.fit;
    std::cout << "  ka " << fit.ka << " +- " << fit.kaError << " (" << percent(fit.ka, 1e5)
              << " %), kd " << fit.kd << " +- " << fit.kdError << " (" << percent(fit.kd, 1e-3)
              << " %), KD " << fit.KD << ", status "
              << analysis::statusText(fit.status).toStdString() << " "
              << fit.reasons.join("; ").toStdString() << "\n";
    ASSERT_TRUE(fit.hasConstants()) << o.report.toStdString();
    EXPECT_LT(std::abs(percent(fit.ka, 1e5)), 5.0);
    EXPECT_LT(std::abs(percent(fit.kd, 1e-3)), 5.0);
    for (const analysis::FitCurve& c : fit.curves)
        EXPECT_TRUE(c.recorded) << "the fit took the injections from the notes";
    EXPECT_TRUE(o.report.contains("(recorded)"));
    EXPECT_EQ(result.exitCode, fit.ok() ? 0 : 4);
}

// --- Stop, Pause, errors -------------------------------------------------------------------------

namespace {

class TestHost : public RunnerHost {
public:
    struct Quiet : KineticDisplay {
        int workingIndex() override { return settings().slopePosition; }
        void showPoint(int) override {}
    } quiet;
    KineticDisplay& display() override { return quiet; }
    bool ensureCurve() override { return measureWorkingCurve(); }
    void progress(const Progress& p) override {
        if (onProgress)
            onProgress(p);
    }
    void stepSent(const QString& text) override { sent << text; }
    void error(const QString& text) override { errors << text; }
    std::function<void(const Progress&)> onProgress;
    QStringList sent, errors;
};

series::Setup shortSetup(const QString& folder) {
    series::Setup s = volumeSetup();
    s.concentrations = {10, 100};
    s.baselineSeconds = 30;
    s.injectionSeconds = 120;
    s.sampleVolume = 40;
    s.dissociationSeconds = 120;
    s.folder = folder;
    return s;
}

// The events of a run among the lines of its notes side file.
QList<RunEvent> eventsOf(const QStringList& lines) {
    QList<RunEvent> events;
    for (const QString& line : lines)
        if (const auto e = parseRunEventLine(line))
            events << *e;
    return events;
}

double fileSeconds() {
    return std::chrono::duration<double>(platform::RunClock::now() - kineticRun().startTime)
        .count();
}

} // namespace

// Stop during an injection ends the kinetic run at its next point and stops every pump of the
// series before run() returns; the cycle recorded so far is saved, marked as stopped, and no fit
// is made of it.
TEST_F(SeriesOnSimulator, StopActsAtOnce) {
    QTemporaryDir dir;
    connect(seriesScenario({10, 100}));
    settings().kineticPeriod = 5;
    TestHost host;
    Runner runner(shortSetup(dir.path()), configuredPumps(), host);
    QStringList problems;
    ASSERT_TRUE(runner.prepare(&problems)) << problems.join('|').toStdString();
    double stoppedAt = -1;
    bool sampleMovedAtStop = false;
    host.onProgress = [&](const Progress& p) {
        if (p.phase == "Injection" && stoppedAt < 0 && fileSeconds() > 60) {
            link_->server().withInstrument(
                [&](sim::Instrument& i, double) { sampleMovedAtStop = i.fluidics()->running(1); });
            stoppedAt = fileSeconds();
            runner.stop();
        }
    };
    platform::ScopedMessageResponder boxes;
    const Outcome o = runner.run();
    EXPECT_EQ(o.end, Outcome::End::Stopped);
    EXPECT_TRUE(sampleMovedAtStop);
    ASSERT_EQ(o.cycles.size(), 1u);
    EXPECT_FALSE(o.cycles[0].complete);
    EXPECT_FALSE(o.analysed);
    // The recording ended within one period (0.5 s) of the stop.
    const MeasureState& m = measureState();
    ASSERT_TRUE(m.KinData);
    EXPECT_LE(m.KinData->at(0, m.KinShown) / 10.0, stoppedAt + 0.5 + 0.05);
    link_->server().withInstrument([](sim::Instrument& i, double) {
        EXPECT_FALSE(i.fluidics()->running(0));
        EXPECT_FALSE(i.fluidics()->running(1));
    });
    EXPECT_TRUE(host.sent.contains("Pump 1: stop"));
    EXPECT_TRUE(host.sent.contains("Pump 2: stop"));
    const auto notes = readNotesFile(o.cycles[0].file);
    ASSERT_TRUE(notes.has_value());
    EXPECT_TRUE(notes->contains("The recording was stopped before its end."));
    const QList<RunEvent> events = eventsOf(*notes);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].kind, RunEventKind::InjectionStart);
    EXPECT_EQ(events[0].text, "10 nM");
    EXPECT_FALSE(recordedInjectionOf(o.cycles[0].file).has_value()) << "no end was recorded";
}

// Pause holds the pumps (the sample stops flowing) and the recording; going on sends the rest of
// the sample's run and the cycle ends its injection later by the time it was held. The notes
// record the pause.
TEST_F(SeriesOnSimulator, PauseHoldsThePumpsAndGoesOn) {
    QTemporaryDir dir;
    connect(seriesScenario({10, 100}));
    settings().kineticPeriod = 5;
    TestHost host;
    const series::Setup s = shortSetup(dir.path());
    Runner runner(s, configuredPumps(), host);
    QStringList problems;
    ASSERT_TRUE(runner.prepare(&problems)) << problems.join('|').toStdString();
    int pausedTicks = 0;
    bool flowedWhilePaused = false, pumpedBeforePause = false;
    double pausedFor = 0;
    platform::RunClock::time_point pausedAt{};
    host.onProgress = [&](const Progress& p) {
        if (p.phase == "Injection" && !runner.paused() && pausedTicks == 0 && fileSeconds() > 60) {
            link_->server().withInstrument(
                [&](sim::Instrument& i, double) { pumpedBeforePause = i.fluidics()->running(1); });
            pausedAt = platform::RunClock::now();
            runner.setPaused(true);
            return;
        }
        if (p.paused && runner.paused()) {
            link_->server().withInstrument([&](sim::Instrument& i, double) {
                flowedWhilePaused = flowedWhilePaused || i.fluidics()->flowRate() > 0;
            });
            if (++pausedTicks == 5) {
                pausedFor =
                    std::chrono::duration<double>(platform::RunClock::now() - pausedAt).count();
                runner.setPaused(false);
            }
        }
    };
    platform::ScopedMessageResponder boxes;
    const Outcome o = runner.run();
    EXPECT_EQ(o.end, Outcome::End::Done) << o.error.toStdString();
    EXPECT_TRUE(pumpedBeforePause);
    EXPECT_EQ(pausedTicks, 5);
    EXPECT_FALSE(flowedWhilePaused);
    ASSERT_EQ(o.cycles.size(), 2u);
    EXPECT_TRUE(o.cycles[0].complete);
    EXPECT_TRUE(o.cycles[0].paused);
    EXPECT_FALSE(o.cycles[1].paused);
    const double planned = planCycle(s, configuredPumps(), {}, {}).injectionSeconds;
    EXPECT_NEAR(o.cycles[0].injectionEnd - o.cycles[0].injectionStart, planned + pausedFor, 1.0);
    const auto notes = readNotesFile(o.cycles[0].file);
    ASSERT_TRUE(notes.has_value());
    QList<RunEventKind> kinds;
    for (const RunEvent& e : eventsOf(*notes))
        kinds << e.kind;
    EXPECT_EQ(kinds, (QList<RunEventKind>{RunEventKind::InjectionStart, RunEventKind::Pause,
                                          RunEventKind::Continue, RunEventKind::InjectionEnd}));
    EXPECT_TRUE(std::any_of(host.sent.begin(), host.sent.end(),
                            [](const QString& t) { return t.endsWith("(resumed)"); }));
}

// The instrument gone in the middle of a cycle ends the series with the error; what was
// recorded is saved.
TEST_F(SeriesOnSimulator, ALostInstrumentEndsTheSeries) {
    QTemporaryDir dir;
    connect(seriesScenario({10, 100}));
    settings().kineticPeriod = 5;
    TestHost host;
    Runner runner(shortSetup(dir.path()), configuredPumps(), host);
    QStringList problems;
    ASSERT_TRUE(runner.prepare(&problems));
    bool vanished = false;
    host.onProgress = [&](const Progress& p) {
        if (p.phase == "Dissociation" && !vanished) {
            vanished = true;
            link_->server().vanish();
        }
    };
    platform::ScopedMessageResponder boxes;
    const Outcome o = runner.run();
    EXPECT_EQ(o.end, Outcome::End::Failed);
    EXPECT_TRUE(o.error.startsWith("The connection to the instrument was lost"))
        << o.error.toStdString();
    ASSERT_EQ(host.errors.size(), 1);
    ASSERT_EQ(o.cycles.size(), 1u);
    EXPECT_FALSE(o.cycles[0].complete);
    EXPECT_TRUE(QFileInfo(o.cycles[0].file).isFile());
}

// On a real instrument nothing is sent before the operator has seen the steps and said yes.
TEST_F(SeriesOnSimulator, ARealInstrumentAsksFirst) {
    QTemporaryDir dir;
    connect(seriesScenario({10, 100}));
    link_->server().clearTrace();
    Recorder terminal;
    QStringList asked;
    terminal.ask = [&](const QString& q) {
        asked << q;
        return false;
    };
    const CommandResult result = runSeriesCommand(shortSetup(dir.path()), true, terminal);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(asked, QStringList{"Start the series on the instrument?"});
    EXPECT_TRUE(terminal.lines.contains("  Injection 30.0 s: Pump 2: pump out 40 ul of sample at "
                                        "20 ul/min"))
        << terminal.lines.join('\n').toStdString();
    for (const sim::TraceEntry& e : link_->server().trace())
        EXPECT_FALSE(e.bytes.size() > 1 && e.bytes[1] >= 18 && e.bytes[1] <= 34)
            << "a pump or valve command was sent";
}
