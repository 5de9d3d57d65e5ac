#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A concentration series ("multi-cycle kinetics"): for each concentration in turn a baseline
// under running buffer, an injection of the sample, a dissociation under buffer again and, between
// cycles, an optional regeneration; one kinetic run per cycle, saved as a kinetics file with the
// injection recorded in its notes side file; at the end the global 1:1 fit of all cycles.
//
// This file holds the set-up (and its file, SERIES.json), the pump steps each phase sends and
// the time each phase takes. Plain logic: the runner (series_runner.h) sends the steps, the
// windows only show them.
namespace series {

enum class InjectionMode { Volume, Script };
enum class Channel { One, Two, Difference };

struct Setup {
    std::vector<double> concentrations;  // in `unit`, in the order they are run
    QString unit = QStringLiteral("nM"); // nM, uM or M
    double baselineSeconds = 60;
    double injectionSeconds = 300;
    double dissociationSeconds = 600;

    InjectionMode injection = InjectionMode::Volume;
    int samplePump = 2;        // 1 or 2, as the pump windows number them
    double sampleVolume = 100; // ul pushed over the injection time
    bool refill = true;        // the sample pump draws the volume in before each cycle
    QString injectionScript;   // a pump script run on the sample pump (InjectionMode::Script)

    int bufferPump = 1;    // running buffer during baseline and dissociation: 1 or 2
    int bufferFlow = 20;   // ul/min
    double deadVolume = 0; // ul from the pumps to the sensor: the injection reaches it later

    QString regenerationScript; // empty: no regeneration between cycles
    int regenerationPump = 2;

    Channel channel = Channel::One;
    bool sharedRmax = false;
    bool askForSample = false; // ask the operator to put each sample in place before its cycle
    QString folder;            // where the cycles are saved
};

// What the instrument and the day give a new set-up.
struct InstrumentDefaults {
    bool channel1 = true; // channels that record
    bool channel2 = false;
    double deadVolume = 0; // ul, the set-up's fluid path
    int bufferFlow = 20;   // ul/min
    // The samples a simulated instrument's sample pump holds, in M, in the order it draws them.
    std::vector<double> samplesMolar;
    QString folder; // where the cycles of a new series go
};
// A set-up with the instrument's fluid path, the reference-subtracted channel when both
// channels record (else the one that does), the simulated samples when there are any (in the
// unit that writes them shortest), and the folder given.
Setup defaultSetup(const InstrumentDefaults& d);
// A folder of its own for a series started at `when`: "series 2025-03-10 14-05" under `parent`.
QString datedFolder(const QString& parent, const QDateTime& when);

// The concentration unit's size in M; 0 for an unknown unit.
double unitInMolar(const QString& unit);
QString channelText(Channel channel); // "1", "2", "1-2"

// The problems of a set-up, each a sentence for the operator; empty when it can run.
QStringList check(const Setup& s);

// SERIES.json: the set-up as a JSON object. Script names and the folder are kept as given;
// relative ones are read relative to the folder of the file that holds them.
QByteArray toJson(const Setup& s);
// Nothing, with the error, for text that is not a set-up; unknown keys are an error too, so
// that a misspelt key does not pass unnoticed.
std::optional<Setup> fromJson(const QByteArray& json, const QString& baseFolder, QString* error);

// --- pump steps -----------------------------------------------------------------------------

// One command of a phase: a pump routine with its amount (motor steps, signed as PumpRun takes
// them: negative pushes, 0 or -4095 runs until stopped) and speed, at a time from the phase's
// start. `text` is what the operator is shown before it runs.
enum class Routine { Drain, Pump, Reset, Stop };
struct PumpStep {
    double at = 0; // seconds from the start of its phase
    int pump = 1;  // 1 or 2
    Routine routine = Routine::Stop;
    int amount = 0;
    int speed = 0;      // ul/min
    double seconds = 0; // how long the pump moves (0: until the next step or stopped)
    QString text;
};

// What the pumps are: volume per motor step and the fast speed of the configured pump type.
struct PumpHardware {
    double volumePerStep = 5.0 / 11.0;
    int fastSpeed = 8000;
};

// Seconds a run of `steps` motor steps lasts at `speed` ul/min: the controller's step period is
// the rate code round(39200 x volume per step / speed) in 1/39200 of a minute.
double runSeconds(int steps, int speed, double volumePerStep);
int rateCode(int speed, double volumePerStep);

// The steps of a pump script on pump `pump`, as the script's lines would run them one after the
// other; the total time of the script in `total`. Nothing, with the error, for a script that
// cannot be read or holds an action the series cannot run.
std::optional<std::vector<PumpStep>> scriptSteps(const QStringList& lines, int pump,
                                                 const PumpHardware& hw, double* total,
                                                 QString* error);

// The phases of a cycle and the steps each sends.
struct CyclePlan {
    std::vector<PumpStep> prepare; // before the recording: the sample drawn in, buffer on
    double prepareSeconds = 0;
    std::vector<PumpStep> injection;    // at the end of the baseline
    double injectionSeconds = 0;        // how long the sample flows (a volume: its run time)
    std::vector<PumpStep> dissociation; // buffer back on
    std::vector<PumpStep> regeneration; // after the recording, when there is one
    double regenerationSeconds = 0;
    double recordSeconds = 0; // baseline, injection and dissociation
    // Where the injection reaches the sensor, in seconds of the recording.
    double injectionStartAtSensor = 0, injectionEndAtSensor = 0;
};

// The plan of a cycle. The scripts' lines are given as read from their files.
CyclePlan planCycle(const Setup& s, const PumpHardware& hw, const QStringList& injectionScript,
                    const QStringList& regenerationScript);

// The whole series' time in seconds: every cycle, the regenerations between.
double seriesSeconds(const Setup& s, const CyclePlan& plan);
// The set-up dialog's estimate of the series, its scripts read from their files: "5 cycles, about
// 1 h 24 min in all: 16 min 00 s recorded after 40 s of preparation each, 2 min 00 s of
// regeneration between them; the sample at 20 ul/min".
QString estimateText(const Setup& s, const PumpHardware& hw);

// The file of cycle `index`: "<number>_<concentration><unit>.sp2" in the folder, the number two
// digits, a decimal point written as "p" (the notes side file is named up to the first ".").
QString cycleFileName(const Setup& s, int index);
QString concentrationText(double value, const QString& unit);

// A time as "time left" shows it: "1 h 05 min", "4 min 10 s", "35 s".
QString durationText(double seconds);

} // namespace series
