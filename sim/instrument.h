#pragma once

#include "sim/battery.h"
#include "sim/protocol.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The simulated instrument controller: takes command frames and answers them as the real
// controller does. Time is passed in by the caller (seconds since the simulator started), so the
// engine itself is deterministic for a given seed and a given sequence of frames and times.
namespace sim {

class Fluidics;
class SprOptics;
class Scenario;
class ThermalModel;

struct InstrumentConfig {
    int prismType = 1;        // index into the prism table
    bool forLabel = false;    // mark each new scan position by alternating the reply terminator
    std::uint64_t seed = 1;   // noise
    std::string scenarioText; // kinetics scenario; empty = the built-in one
};

// Scanner travel: positions are arc minutes; a sweep visits 3, 6, ... up to SweepEnd.
constexpr int PositionsPerPoint = 3;
constexpr int SweepEnd = 186;
// Channel selections in a row before a data read that start a sweep (see Instrument::handle).
constexpr int ScanSelections = 3;

class Instrument {
public:
    explicit Instrument(const InstrumentConfig& config = {});
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Answers one frame; an empty reply means the controller stays silent.
    std::vector<std::uint8_t> handle(const Frame& frame, double now);

    // Replaces the kinetics scenario; false with the error text when it does not parse.
    bool setScenario(const std::string& text, std::string* error);
    void setForLabel(bool on) { config_.forLabel = on; }

    // Where the scanner rests between sweeps (the working point of a kinetic run). Without one
    // the scanner rests at the steepest point of channel 1's falling slope.
    void setHoldPosition(std::optional<double> position) { holdPosition_ = position; }

    // For demonstrations and tests of the battery alarm.
    void setBatteryVoltage(double volts) { battery_.setVoltage(volts); }

    // What the controller currently holds, for tests and for the diagnostic output.
    struct Snapshot {
        std::uint8_t channelMask = 0;
        bool laserOn = false;
        bool sweeping = false;
        double position = 0;
        int amplification = 0;
        std::array<std::int32_t, 3> pid{};
        std::array<std::uint32_t, 2> heaterCode{}; // by temperature sensor; 90000 = off
        std::array<double, 2> temperature{};       // by temperature sensor, degrees C
        double batteryVolts = 0;
        std::array<int, 3> pumpRun{}; // last step count per pump (signed by direction)
        std::array<bool, 3> pumpPowered{};
    };
    Snapshot snapshot(double now);

    // The intensity the detector would read now for a channel at a scan position (12-bit counts
    // before noise); exposed for tests of the curves the simulator produces.
    double intensity(int channel, double position, double now) const;
    double sampleIndex(int channel, double now) const;
    // Scan position of the reflectivity minimum a channel shows now, if the scan can reach it.
    std::optional<double> dipPosition(int channel, double now) const;

    static constexpr const char* VersionText = "PR v1.25";

    // The fluid path, when the scenario lets the pumps deliver the samples (else nothing).
    const Fluidics* fluidics() const { return fluidics_.get(); }

private:
    std::vector<std::uint8_t> ack(std::uint8_t echo) const;
    std::vector<std::uint8_t> scanStep(const Frame& f, int selectionsBefore, double now);
    std::vector<std::uint8_t> dataRead(bool afterSelection, double now);
    std::vector<std::uint8_t> move(int steps, bool withData, double now);
    std::vector<std::uint8_t> readInfo() const;
    std::vector<std::uint8_t> readAux(std::uint8_t input, double now);
    std::vector<std::uint8_t> readTemperature(std::uint8_t sensor, double now);
    void setTemperature(const Frame& f, double now);
    void writeCalibration(const Frame& f);
    int nextChannel();
    std::uint16_t reading(int channel, double position, double now);
    std::uint16_t reference(double now);
    double restPosition(double now);
    double scenarioTime(double now) const;
    void advanceThermal(double now);
    void pumpCommand(const Frame& f, double now);

    InstrumentConfig config_;
    std::unique_ptr<SprOptics> optics_;
    std::unique_ptr<Scenario> scenario_;
    std::unique_ptr<Fluidics> fluidics_; // scenarios whose samples follow the pumps
    std::array<std::unique_ptr<ThermalModel>, 2> thermal_; // by temperature sensor
    mutable std::mt19937_64 rng_;

    std::uint8_t channelMask_ = 0x03;
    int roundRobin_ = 0;
    int selectionsInRow_ = 0; // channel selections since the last other frame
    bool laserOn_ = false;
    bool sweeping_ = false;
    int sweepIndex_ = 0;       // point of the sweep the scanner is at (position 3 x (i + 1))
    unsigned readAtPoint_ = 0; // channels already read at the current point (bit per channel)
    double stepPosition_ = 0;  // position reached by explicit moves
    std::optional<double> holdPosition_;
    std::optional<double> autoRest_;
    std::optional<double> kineticStart_; // scenario clock: starts at the first read at rest
    int amplification_ = 0;
    std::array<std::int32_t, 3> pid_{120000, 3000, 45000};
    std::array<std::uint32_t, 2> heaterCode_{90000, 90000};
    double lastThermalTime_ = 0;
    Battery battery_;
    std::array<int, 3> pumpRun_{};
    std::array<bool, 3> pumpPowered_{};
};

} // namespace sim
