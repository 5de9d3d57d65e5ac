#pragma once

#include <QString>
#include <QStringList>

// The options that belong to the platform layer: every parameter that starts with "--". They
// are taken out before the program looks at its own first parameter.
//
//   --settings FILE        the settings store is this INI file
//   --simulate[=SCENARIO]  run on the built-in simulated instrument (SCENARIO: a scenario file,
//                          or the name of a shipped one such as "concentration_series")
//   --trace FILE           with --simulate: a line per frame the program sent
//   --port DEVICE          the serial device of the configured port (e.g. /dev/ttyUSB0)
//   --export DATAFILE --to OUT.png|OUT.svg|OUT.csv [--size WxH] [--lenient]
//                          write the data file's chart or values and exit, without windows;
//                          --lenient writes what could be read of a file with bad lines
//   --analyse FILE:CONC[:START:END] ... | TABLE --conc C1,C2,...  [--channel 1|2|1-2]
//             [--blank FILE] [--injection START:END] [--conc-unit nM|uM|M] [--rmax each|shared]
//             [--bulk on|off] [--method auto] [--average N] [--plot OUT] [--json OUT]
//                          binding constants of sensorgrams, printed, without windows
//   --series SERIES.json [--out FOLDER]
//                          a concentration series without windows, on the simulated instrument
//                          (--simulate) or the instrument of the port; FOLDER holds the cycles
//   --sim-speed F|full     with --simulate: the simulated clock, and the measurements' with it,
//                          run F times faster than real time, or as fast as the program and
//                          the simulator exchange their frames (full)
//   --help                 usage
struct LaunchOptions {
    bool simulate = false;
    QString scenario;
    QString traceFile;
    QString portDevice;
    bool help = false;
    QString exportFile;
    QString exportTo;
    int exportWidth = 1200;
    int exportHeight = 700;
    bool exportLenient = false;
    bool analyse = false;
    QStringList analyseInputs; // FILE:CONC as given
    QString analyseChannel;    // empty: the default
    QString analyseMethod;
    QString analyseAverage;
    QString analyseRmax;
    QString analyseBulk;
    QString analyseConcUnit;
    QString analyseBlank;
    QString analysePlot;
    QString analyseJson;
    QString analyseConc;
    QString analyseInjection;
    QString seriesFile;
    QString seriesOut;
    double simSpeed = 1.0;
    bool simFull = false;
};

// Takes the options out of parameters (the program name is not in the list) and chooses the
// settings store. False with error set for an unknown or incomplete option.
bool takeLaunchOptions(QStringList& parameters, LaunchOptions& options, QString* error);

QString launchUsage();
