#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace sim {
class Instrument;
class PtyServer;
} // namespace sim

// `korvane9 --simulate`: the simulated instrument inside the program, served on a
// pseudo-terminal that the program opens like any serial port, and a settings profile of its own
// as if the device setup had been done for a Korvane-9 with channels 1, 2 and 5.
class SimulatedInstrument {
public:
    SimulatedInstrument();
    ~SimulatedInstrument();
    SimulatedInstrument(const SimulatedInstrument&) = delete;
    SimulatedInstrument& operator=(const SimulatedInstrument&) = delete;

    // scenarioText empty: the built-in scenario. tracePath empty: no trace file. The simulated
    // instrument keeps the time of the program's measurement clock, which runs `speed` times
    // faster than real time, or at full speed (platform/run_clock.h).
    bool start(const QString& scenarioText, const QString& tracePath, int prismType, QString* error,
               double speed = 1.0, bool full = false);
    void stop();
    // The pseudo-terminal to open as the instrument's port.
    QString devicePath() const;

    // What the simulated set-up tells the program of its fluid path: the dead volume from the
    // pumps to channel 1's sensor (ul), and the analyte concentrations (M) of the first pump that
    // holds samples, in the order it draws them.
    double deadVolume() const { return deadVolume_; }
    const std::vector<double>& samples() const { return samples_; }

    sim::PtyServer* server() { return server_.get(); }
    sim::Instrument* instrument() { return instrument_.get(); }

private:
    std::unique_ptr<sim::Instrument> instrument_;
    std::unique_ptr<sim::PtyServer> server_;
    double deadVolume_ = 0.0;
    std::vector<double> samples_;
};

// The program's measurement clock in seconds, as the simulated instrument inside the program
// reads it.
double simulatorClock();

// The text of a scenario: SCENARIO is a file, or the name (with or without ".scenario") of a
// scenario in one of the folders. False with error set when neither exists or it cannot be read.
bool loadScenario(const QString& scenario, const QStringList& folders, QString& text,
                  QString* error);
// Where the shipped scenarios are looked for, given the program's folder.
QStringList scenarioFolders(const QString& programPath);

// The profile used by --simulate without --settings: beside the normal store, in the user's
// config folder.
QString simulatedProfileFile();

struct DeviceData;

// The port number and prism of the simulated instrument's profile.
inline constexpr int SimulatedComPort = 1;
inline constexpr int SimulatedPrism = 1;

// Writes the profile into the settings store in use: what the device setup writes for the given
// device data, plus window bounds that fit the tool bars. The store's folder is created when
// missing. False with error set when the store cannot be written.
bool writeSimulatedProfile(const DeviceData& device, QString* error);
