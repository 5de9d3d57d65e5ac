/*
 * Runs the simulated instrument inside the program. start builds a sim::Instrument from the
 * scenario text, reads the dead volume and the first pump's analyte concentrations from the same
 * scenario, sets the run clock's speed, and serves the instrument on a pseudo-terminal through
 * sim::PtyServer. The program then opens that pseudo-terminal's devicePath as its port. stop, also
 * called by the destructor, clears the working-point hook and puts the clock back to real time.
 * The free functions find and read scenario text and write the simulated settings profile.
 */
#include "app/simulation.h"

#include "config/device_data.h"
#include "config/device_setup.h"
#include "measure/kinetics.h"
#include "platform/run_clock.h"
#include "platform/settings_view.h"
#include "sim/instrument.h"
#include "sim/pty_server.h"
#include "sim/scenario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

// Gives the seconds since the run clock's epoch as a double. It is handed to the server as its
// clock, so simulated time follows setRunClockSpeed and setRunClockFull.
double simulatorClock() {
    return std::chrono::duration<double>(platform::RunClock::now().time_since_epoch()).count();
}

SimulatedInstrument::SimulatedInstrument() = default;

SimulatedInstrument::~SimulatedInstrument() {
    stop();
}

bool SimulatedInstrument::start(const QString& scenarioText, const QString& tracePath,
                                int prismType, QString* error, double speed, bool full) {
    sim::InstrumentConfig config;
    // A prism type outside 0 to 4, such as -1 or 7, falls back to 1.
    config.prismType = prismType >= 0 && prismType <= 4 ? prismType : 1;
    instrument_ = std::make_unique<sim::Instrument>(config);
    if (!scenarioText.isEmpty()) {
        std::string problem;
        // An invalid scenario fails start before any server exists, and the problem text is
        // prefixed with "scenario: ".
        if (!instrument_->setScenario(scenarioText.toStdString(), &problem)) {
            if (error)
                *error = QStringLiteral("scenario: ") + QString::fromStdString(problem);
            return false;
        }
    }
    // The text is parsed a second time, with errors ignored, only to read its fluidics. Empty text
    // reads the built-in scenario instead.
    const std::optional<sim::Scenario> scenario =
        scenarioText.isEmpty() ? std::optional<sim::Scenario>(sim::Scenario::builtIn())
                               : sim::Scenario::parse(scenarioText.toStdString(), nullptr);
    deadVolume_ = 0.0;
    samples_.clear();
    if (scenario) {
        const sim::FluidicsPlan& flow = scenario->fluidics();
        deadVolume_ = flow.deadVolume;
        // Holds are searched in order, and the first one that names at least one in-range analyte
        // fills samples_. For example, with holds {{0},{2,3}}, solution 0 a buffer and solutions 2
        // and 3 analytes, samples_ gets the concentrations of 2 then 3. Indices that are out of
        // range or name another kind of solution are skipped.
        for (const auto& held : flow.holds) {
            for (int index : held)
                if (index >= 0 && index < static_cast<int>(flow.solutions.size()) &&
                    flow.solutions[std::size_t(index)].kind == sim::SolutionKind::Analyte)
                    samples_.push_back(flow.solutions[std::size_t(index)].concentration);
            if (!samples_.empty())
                break;
        }
    }
    sim::ServerOptions options;
    options.tracePath = tracePath.toStdString();
    options.keepTrace = false;
    // A speed below 1, such as 0.5, gives real time. These clock settings are global, and stop
    // resets them.
    platform::setRunClockSpeed(std::max(speed, 1.0));
    platform::setRunClockFull(full);
    options.clock = simulatorClock;
    server_ = std::make_unique<sim::PtyServer>(*instrument_, options);
    std::string problem;
    // A failed server start drops server_, so devicePath then returns an empty string.
    if (!server_->start(&problem)) {
        if (error)
            *error = QStringLiteral("simulated instrument: ") + QString::fromStdString(problem);
        server_.reset();
        return false;
    }
    // During kinetics the scanner rests at the working point the program took its slope at.
    sim::PtyServer* server = server_.get();
    // The hook holds the raw server pointer, and stop clears the hook before it stops the server.
    setWorkingPointHook([server](double p0) {
        server->withInstrument([p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
    });
    return true;
}

// Clears the hook and restores the real-time clock even after a failed start. The server object is
// stopped but kept.
void SimulatedInstrument::stop() {
    setWorkingPointHook({});
    platform::setRunClockSpeed(1.0);
    platform::setRunClockFull(false);
    if (server_)
        server_->stop();
}

QString SimulatedInstrument::devicePath() const {
    return server_ ? QString::fromStdString(server_->devicePath()) : QString();
}

QStringList scenarioFolders(const QString& programPath) {
    // Installed beside the program, or, for a program run from its build folder, in the
    // resources of the source tree above it.
    QStringList folders{QDir(programPath).filePath(QStringLiteral("scenarios"))};
    // Goes three levels up. For /a/b/build/bin the folders are /a/b/build/bin/scenarios, then
    // /a/b/build/resources/scenarios, /a/b/resources/scenarios and /a/resources/scenarios.
    QString up = QDir::cleanPath(programPath);
    for (int level = 0; level < 3; ++level) {
        up = QDir::cleanPath(up + QStringLiteral("/.."));
        folders << up + QStringLiteral("/resources/scenarios");
    }
    return folders;
}

bool loadScenario(const QString& scenario, const QStringList& folders, QString& text,
                  QString* error) {
    // The name as given is tried first, then for each folder the bare name and the name plus
    // ".scenario". The first existing file wins. A file that exists but cannot be opened ends the
    // search with an error instead of trying the next candidate.
    QStringList candidates{scenario};
    for (const QString& folder : folders) {
        candidates << QDir(folder).filePath(scenario)
                   << QDir(folder).filePath(scenario + QStringLiteral(".scenario"));
    }
    for (const QString& candidate : candidates) {
        if (!QFileInfo(candidate).isFile())
            continue;
        QFile file(candidate);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read scenario ") + candidate;
            return false;
        }
        text = QString::fromUtf8(file.readAll());
        return true;
    }
    if (error)
        *error = QStringLiteral("no scenario named ") + scenario;
    return false;
}

QString simulatedProfileFile() {
    // The user's generic config folder, such as ~/.config on Linux, joined with the profile's
    // relative path.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Norvik/Norvik09-simulated.ini"));
}

bool writeSimulatedProfile(const DeviceData& device, QString* error) {
    // With no active file, the folder step is skipped.
    const QString file = platform::SettingsView::activeFile();
    if (!file.isEmpty() && !QDir().mkpath(QFileInfo(file).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of ") + file;
        return false;
    }
    if (!devicesetup::writeDeviceSettings(device, SimulatedComPort, SimulatedPrism)) {
        if (error)
            *error = QStringLiteral("cannot write the settings to ") +
                     platform::SettingsView::location();
        return false;
    }
    // The default bounds are too narrow for the menu and tool bars.
    platform::SettingsView view;
    const QString forms = QStringLiteral("Software\\Norvik\\Norvik09\\Forms");
    view.writeInteger(forms, QStringLiteral("main left"), 40);
    view.writeInteger(forms, QStringLiteral("main top"), 40);
    view.writeInteger(forms, QStringLiteral("main width"), 1024);
    view.writeInteger(forms, QStringLiteral("main height"), 700);
    // The bounds are written through a separate view and flushed by sync. A failed sync fails the
    // whole profile, even though the device settings were already written.
    if (!view.sync()) {
        if (error)
            *error = QStringLiteral("cannot write the settings to ") + view.location();
        return false;
    }
    return true;
}
