/*
 * Drives one run of the program from its command line to its exit code. start first takes the
 * launch options, and the batch jobs (export, analysis) end the run right there. A simulated run
 * then gets its own settings profile, and its simulated instrument starts once the settings are
 * read. A --series run works without windows and also ends in start. Otherwise the splash, the
 * start-up checks with the single-instance lock and the main window follow. exec runs a local
 * event loop until the main window reports closed, and finish writes the settings back only if
 * start got through to its end. exitCode_ holds the result of whichever path ended the run.
 */
#include "app/application_ui.h"

#include "analysis/analyse_command.h"
#include "analysis/fit_plot_ui.h"
#include "app/launch_options.h"
#include "app/simulation.h"
#include "auxiliary/about_dialog.h"
#include "auxiliary/splash_window.h"
#include "auxiliary/timer_window.h"
#include "config/device_data.h"
#include "config/device_setup.h"
#include "config/port_set_dialog.h"
#include "files/batch_export_ui.h"
#include "link/commands.h"
#include "link/transport.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/settings_view.h"
#include "platform/single_instance.h"
#include "series/series_command.h"
#include "series/series_report_ui.h"
#include "shell/main_window.h"
#include "shell/main_window_texts.h"
#include "shell/startup.h"
#include "state/app_state.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

// The temporary QTextStream is flushed when it is destroyed at the end of the statement, so each
// text reaches the C stream before the next call writes to it.
void printTo(FILE* stream, const QString& text) {
    QTextStream(stream) << text;
}

// The demo instrument's data as its data file gives it; the built-in values when the file is
// not beside the program.
DeviceData simulatedDeviceData(const QString& programPath) {
    // programPath carries its trailing separator (see the constructor), so the data file name is
    // simply appended; an unreadable file falls through to the built-in values.
    if (auto data = readDeviceDataFile(programPath + devicesetup::DataFileName))
        return *data;
    // Fields not set below keep the defaults of DeviceData.
    DeviceData data;
    data.deviceName = QStringLiteral("Korvane-9");
    data.channelCount = 5;
    data.deviceNumber = QStringLiteral("0009");
    data.enabledChannels = QStringLiteral("11001000");
    data.pumpCount = 2;
    data.pumpType = 1;
    data.purge = QStringLiteral("TRUE");
    return data;
}

} // namespace

Application::Application(ApplicationOptions options) : options_(std::move(options)) {
    // The path is made to end in '/' so that file names can be appended to it directly, as
    // simulatedDeviceData and scenarioFolders receive it.
    programPath_ = options_.programPath.isEmpty() ? QCoreApplication::applicationDirPath()
                                                  : options_.programPath;
    if (!programPath_.endsWith(QLatin1Char('/')))
        programPath_ += QLatin1Char('/');
}

Application::~Application() {
    // The main window is destroyed before the simulated instrument is stopped; on a normal run
    // finish has already called stop once.
    form_.reset();
    if (simulator_)
        simulator_->stop();
}

int Application::run(const QStringList& parameters) {
    // When start ends the run, exec and finish are skipped, so the settings are not written and
    // exitCode_ is whatever the ending path set.
    if (!start(parameters))
        return exitCode_;
    exec();
    finish();
    return exitCode_;
}

bool Application::start(const QStringList& arguments) {
    // A copy, because takeOptions removes every option it recognises; what is left (debug, adjust
    // or a data file) goes on to StartupChecks.
    QStringList parameters = arguments;
    if (!takeOptions(parameters))
        return false;
    // The simulated profile is chosen before ReadSettings, so the settings are then read from that
    // profile and not from a real instrument's.
    if (simulate_ && !prepareSimulatedProfile())
        return false;

    ReadSettings();
    ReadPumpSettings();
    appState().simulatedInstrument = simulate_;
    // Started after both reads, because it takes settings().Pr_index and then overwrites
    // pumpSettings().deadVolume with the simulated value.
    if (simulate_ && !startSimulator())
        return false;
    if (!seriesFile_.isEmpty()) {
        // runSeries sets exitCode_ itself; returning false keeps the windows from opening and
        // keeps finish from writing the settings.
        runSeries();
        return false;
    }

    MeasureState& m = measureState();
    m.ScanActive = false;
    m.Stopped = false;
    showSplash();

    instance_ = std::make_unique<platform::SingleInstance>(options_.instanceSuffix);
    const QString suffix = options_.instanceSuffix;
    // The first function is true when another instance already holds the lock; the second tells
    // that instance about this start. The suffix is copied into the lambda by value.
    InstanceProbe probe{[this] { return !instance_->tryLock(); },
                        [suffix] { platform::SingleInstance::notifyRunning(suffix); }};
    if (!StartupChecks(parameters, probe)) {
        // A start refused by the checks counts as a normal end, with code 0.
        exitCode_ = 0;
        return false;
    }

    // Shown after the title of every window: a training session says so everywhere.
    QGuiApplication::setApplicationDisplayName(
        mainwindowtext::windowTitle(QStringLiteral("Korvane-9"), simulate_));
    createWindows();
    // Shown first, so that the windows a data file named at start opens are laid out in it.
    form_->show();
    if (appState().OpenFileAtStart)
        form_->openStartFile();
    // Only from here on does finish write the settings back.
    started_ = true;
    return true;
}

// Exit codes set here: 2 for a command line that cannot be parsed, 0 for --help, and the job's own
// code for an export or an analysis. It returns false for every batch job.
bool Application::takeOptions(QStringList& parameters) {
    LaunchOptions launch;
    QString error;
    if (!takeLaunchOptions(parameters, launch, &error)) {
        printTo(stderr, QStringLiteral("korvane9: ") + error + QLatin1Char('\n') + launchUsage());
        exitCode_ = 2;
        return false;
    }
    if (launch.help) {
        printTo(stdout, launchUsage());
        exitCode_ = 0;
        return false;
    }
    if (!launch.exportFile.isEmpty()) {
        // Before any window or port: a batch job on a machine without a display.
        QString message;
        QStringList skipped;
        // The export's return value becomes the exit code; skipped lines go to the error output
        // first, then the message goes to stdout on success and to stderr otherwise.
        exitCode_ = runBatchExport(launch.exportFile, launch.exportTo,
                                   QSize(launch.exportWidth, launch.exportHeight), &message,
                                   launch.exportLenient, &skipped);
        for (const QString& line : skipped)
            printTo(stderr, QStringLiteral("korvane9: ") + line + '\n');
        if (!message.isEmpty())
            printTo(exitCode_ == 0 ? stdout : stderr,
                    QStringLiteral("korvane9: ") + message + '\n');
        return false;
    }
    if (launch.analyse) {
        // Like the export: a batch job, no window and no port.
        analysis::AnalyseArguments arguments;
        arguments.inputs = launch.analyseInputs;
        arguments.channel = launch.analyseChannel;
        arguments.method = launch.analyseMethod;
        arguments.average = launch.analyseAverage;
        arguments.rmax = launch.analyseRmax;
        arguments.bulk = launch.analyseBulk;
        arguments.concUnit = launch.analyseConcUnit;
        arguments.blank = launch.analyseBlank;
        arguments.plot = launch.analysePlot;
        arguments.json = launch.analyseJson;
        arguments.conc = launch.analyseConc;
        arguments.injection = launch.analyseInjection;
        auto result = analysis::analyseCommand(arguments);
        // A plot that cannot be saved turns even a successful analysis into exit code 1, and its
        // error joins the analysis's own error text.
        if (!result.plot.isEmpty()) {
            QString error;
            if (!analysis::saveFitPlot(result.fit, result.plot, &error)) {
                result.err += QStringLiteral("korvane9: ") + error + QLatin1Char('\n');
                result.exitCode = 1;
            }
        }
        printTo(stdout, result.out);
        printTo(stderr, result.err);
        exitCode_ = result.exitCode;
        return false;
    }
    // Only an interactive run or a series reaches this point; these values are used by the later
    // steps of start.
    simulate_ = launch.simulate;
    seriesFile_ = launch.seriesFile;
    seriesOut_ = launch.seriesOut;
    simSpeed_ = launch.simSpeed;
    simFull_ = launch.simFull;
    scenario_ = launch.scenario;
    traceFile_ = launch.traceFile;
    portDevice_ = launch.portDevice;
    return true;
}

// Without --settings the simulated instrument has a profile of its own, so that it never
// changes the settings of a real one; a profile file is filled only when it does not exist yet.
bool Application::prepareSimulatedProfile() {
    // An empty active file means no --settings was given (chooseStorage handled that in
    // takeLaunchOptions); an existing profile file is used as it is.
    if (platform::SettingsView::activeFile().isEmpty())
        platform::SettingsView::useFile(simulatedProfileFile());
    if (QFileInfo::exists(platform::SettingsView::activeFile()))
        return true;
    QString error;
    if (!writeSimulatedProfile(simulatedDeviceData(programPath_), &error)) {
        printTo(stderr, QStringLiteral("korvane9: ") + error + QLatin1Char('\n'));
        exitCode_ = 1;
        return false;
    }
    return true;
}

bool Application::startSimulator() {
    QString scenarioText;
    QString error;
    // A scenario that cannot be loaded counts as a command line error (exit 2); a simulator that
    // fails to start gives exit 1.
    if (!scenario_.isEmpty() &&
        !loadScenario(scenario_, scenarioFolders(programPath_), scenarioText, &error)) {
        printTo(stderr, QStringLiteral("korvane9: ") + error + QLatin1Char('\n'));
        exitCode_ = 2;
        return false;
    }
    simulator_ = std::make_unique<SimulatedInstrument>();
    if (!simulator_->start(scenarioText, traceFile_, settings().Pr_index, &error, simSpeed_,
                           simFull_)) {
        printTo(stderr, QStringLiteral("korvane9: ") + error + QLatin1Char('\n'));
        exitCode_ = 1;
        return false;
    }
    // The simulator's device replaces any --port value, so both the series and the main window
    // open the simulated port.
    portDevice_ = simulator_->devicePath();
    // The simulated set-up tells its fluid path, as an operator enters a real one.
    pumpSettings().deadVolume = simulator_->deadVolume();
    appState().simulatedSamples = simulator_->samples();
    return true;
}

void Application::runSeries() {
    // Every line is flushed at once, so lines on stdout and stderr appear in the order they were
    // written.
    const auto say = [](FILE* stream, const QString& line) {
        printTo(stream, line + QLatin1Char('\n'));
        std::fflush(stream);
    };
    QString error;
    const auto setup = series::readSetup(seriesFile_, seriesOut_, &error);
    if (!setup) {
        say(stderr, QStringLiteral("korvane9: ") + error);
        exitCode_ = 1;
        return;
    }
    // No window to show a box in: every message goes to the error output, answered with its
    // first button.
    const platform::MessageHandler previous =
        platform::setMessageHandler([say](const platform::MessageRequest& r) {
            say(stderr, QStringLiteral("korvane9: ") + QString(r.text).replace('\r', ' '));
            // The bits are tried from OkButton up to NoButton, doubling each time, and the lowest
            // one set in the request decides the answer; a request with none of these bits is
            // answered Ok.
            for (unsigned b = platform::OkButton; b <= platform::NoButton; b <<= 1)
                if (r.buttons & b)
                    return b == platform::OkButton       ? platform::Button::Ok
                           : b == platform::CancelButton ? platform::Button::Cancel
                           : b == platform::YesButton    ? platform::Button::Yes
                                                         : platform::Button::No;
            return platform::Button::Ok;
        });
    Settings& s = settings();
    // An explicit device (from --port or the simulator) comes first; otherwise the port number
    // from the settings when a device was set up, else port 1.
    const QString device = !portDevice_.isEmpty()
                               ? portDevice_
                               : serialDeviceForPort(s.DeviceSet ? s.ComPortNumber : 1);
    Transport& link = Transport::instance();
    // On this failure the previous message handler is restored before returning, as it is at the
    // normal end.
    if (device.isEmpty() || !link.openPort(device) || !TestLink()) {
        say(stderr, QStringLiteral("korvane9: the instrument does not answer on %1")
                        .arg(device.isEmpty() ? QStringLiteral("any port") : device));
        platform::setMessageHandler(previous);
        exitCode_ = 1;
        return;
    }
    LaserOff();
    series::Terminal terminal;
    terminal.out = [say](const QString& line) { say(stdout, line); };
    terminal.err = [say](const QString& line) { say(stderr, QStringLiteral("korvane9: ") + line); };
    // Questions are asked on stdin only for a real instrument; only an answer of "yes" (trimmed,
    // any case) counts as yes, and an empty line or end of input counts as no. With --simulate ask
    // stays empty.
    if (!simulate_)
        terminal.ask = [say](const QString& question) {
            say(stdout, question + QStringLiteral(" (yes/no)"));
            QTextStream in(stdin);
            return in.readLine().trimmed().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
        };
    const series::CommandResult result = series::runSeriesCommand(*setup, !simulate_, terminal);
    exitCode_ = result.exitCode;
    // A report is written only when at least one cycle was run, into the folder named by the
    // series set-up.
    if (!result.outcome.cycles.empty()) {
        const QString report = QDir(setup->folder).filePath(QStringLiteral("series_report.html"));
        if (series::saveReport(report, *setup, result.outcome, &error))
            say(stdout, QStringLiteral("Report: ") + report);
        else
            say(stderr, QStringLiteral("korvane9: ") + error);
    }
    say(stdout, QStringLiteral("Run time: %1 of the measurement clock")
                    .arg(series::durationText(result.outcome.runSeconds)));
    link.closePort();
    platform::setMessageHandler(previous);
}

void Application::showSplash() {
    // A splash time of zero or less skips the splash; otherwise events are pumped until the splash
    // reports done, and it is destroyed when this function returns.
    if (options_.splashMs <= 0)
        return;
    auto splash = std::make_unique<TStartForm>();
    splash->Timer1->start(options_.splashMs);
    splash->show();
    TStartForm* s = splash.get();
    platform::pumpUntil([s] { return s->done(); });
}

void Application::createWindows() {
    MainWindowOptions options;
    options.programPath = programPath_;
    if (!portDevice_.isEmpty()) {
        const QString device = portDevice_;
        // The port number the window passes in is ignored: every port resolves to the given
        // device.
        options.portDevice = [device](int) { return device; };
    }
    options.choosePort = [](QWidget* parent) {
        // The QPointer becomes null if the dialog is destroyed while it runs, and deleting a null
        // pointer does nothing.
        QPointer<TFPortSet> dialog = new TFPortSet(parent);
        dialog->exec();
        delete dialog.data();
    };
    form_ = std::make_unique<TForm1>(options);
    // A second start of the program raises this window, restoring it first if it is minimised.
    connect(instance_.get(), &platform::SingleInstance::raiseRequested, form_.get(), [this] {
        if (form_->isMinimized())
            form_->showNormal();
        form_->raise();
        form_->activateWindow();
    });
    // The options dialog joins here when it exists.
    auto* timer = new TTim(form_.get());
    timer->hide();
    new TAboutBox(form_.get());
    if (options_.connectWindows)
        options_.connectWindows(*form_);
}

void Application::exec() {
    // Nothing to wait for when there is no main window or it is already closing; otherwise the
    // loop runs until TForm1 emits closed.
    if (!form_ || form_->isClosing())
        return;
    QEventLoop loop;
    connect(form_.get(), &TForm1::closed, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Application::finish() {
    if (!started_)
        return true;
    // Cleared first, so that a second call returns at once.
    started_ = false;
    // Both files are written even when the first write fails; the simulator is stopped only after
    // both writes.
    const bool settingsWritten = WriteSettings();
    const bool pumpWritten = WritePumpSettings();
    if (simulator_)
        simulator_->stop();
    if (settingsWritten && pumpWritten)
        return true;
    platform::messageBox(startuptext::SettingsWriteError + QStringLiteral("\n") +
                             platform::SettingsView::location(),
                         platform::OkButton, platform::Icon::Error);
    exitCode_ = 1;
    return false;
}
