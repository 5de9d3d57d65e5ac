// korvane9-sim: the simulated instrument on a pseudo-terminal, for tests and for trying the
// program without hardware. The first line of output is the device to open.
#include "sim/instrument.h"
#include "sim/pty_server.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Written only by onSignal and read by the loop in main; volatile sig_atomic_t is the type a
// signal handler may write and have the interrupted code see.
volatile std::sig_atomic_t stopRequested = 0;

// Only raises the flag: the signal also wakes main from ::pause(), and the loop there re-checks
// the flag and shuts the server down.
void onSignal(int) {
    stopRequested = 1;
}

void usage() {
    std::cout << "usage: korvane9-sim [options]\n"
                 "  --trace FILE      write a line per received frame (ms since start, hex bytes)\n"
                 "  --pace            send replies at the byte time of 115200 baud 8N1\n"
                 "  --drop P          lose P percent of the replies\n"
                 "  --garble P        corrupt one byte in P percent of the replies\n"
                 "  --cut P           cut P percent of the replies short\n"
                 "  --late P          send P percent of the replies 1.5 s late\n"
                 "  --stray P         put a stray byte before P percent of the replies\n"
                 "  --scenario FILE   kinetics scenario (default: the built-in one)\n"
                 "  --prism N         prism type 0..4 (default 1)\n"
                 "  --for-label       mark scan positions by alternating reply terminators\n"
                 "  --hold POS        scanner rest position for kinetics\n"
                 "  --seed N          noise seed\n"
                 "  --speed F         run the simulated clock F times faster than real time\n";
}

// Succeeds only when the whole text is a number within 0..100. For example, "12.5" passes, "12x"
// fails because end stops at 'x', and "150" fails the range check.
bool parsePercent(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= 0 && out <= 100;
}

} // namespace

int main(int argc, char** argv) {
    sim::InstrumentConfig config;
    sim::ServerOptions options;
    std::optional<double> hold;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and advances i, so the loop does not read
        // that value as an option. A missing value ends the program with status 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "korvane9-sim: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // Shared by the five fault options: the percentage goes straight into the matching
        // ServerOptions field, and bad text ends the program with status 2.
        auto percent = [&](double& out) {
            const char* v = value();
            if (!parsePercent(v, out)) {
                std::cerr << "korvane9-sim: " << arg << " takes a percentage, not " << v << "\n";
                std::exit(2);
            }
        };
        if (arg == "--trace")
            options.tracePath = value();
        else if (arg == "--pace")
            options.pace = true;
        else if (arg == "--drop")
            percent(options.faults.dropPercent);
        else if (arg == "--garble")
            percent(options.faults.garblePercent);
        else if (arg == "--cut")
            percent(options.faults.cutPercent);
        else if (arg == "--late")
            percent(options.faults.latePercent);
        else if (arg == "--stray")
            percent(options.faults.strayPercent);
        else if (arg == "--scenario") {
            // The whole file is read into the config here, but it is parsed only after the
            // Instrument exists, so a syntax error is reported further down.
            const char* path = value();
            std::ifstream in(path);
            if (!in) {
                std::cerr << "korvane9-sim: cannot read scenario " << path << "\n";
                return 2;
            }
            std::stringstream text;
            text << in.rdbuf();
            config.scenarioText = text.str();
        } else if (arg == "--prism")
            config.prismType = std::atoi(value());
        else if (arg == "--for-label")
            config.forLabel = true;
        else if (arg == "--hold")
            hold = std::atof(value());
        else if (arg == "--seed") {
            // The same seed goes to the instrument's noise and to the server, and the server's
            // copy is set only when --seed is given.
            config.seed = std::strtoull(value(), nullptr, 10);
            options.seed = config.seed;
        } else if (arg == "--speed") {
            const char* v = value();
            char* end = nullptr;
            options.timeScale = std::strtod(v, &end);
            // Writing !(timeScale >= 1) also rejects NaN, which fails every comparison. For
            // example, "0.5" and "20000" are refused, while "1" and "10000" are accepted.
            if (!end || *end != '\0' || !(options.timeScale >= 1) || options.timeScale > 10000) {
                std::cerr << "korvane9-sim: --speed takes a factor from 1 to 10000, not " << v
                          << "\n";
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "korvane9-sim: unknown option " << arg << "\n";
            usage();
            return 2;
        }
    }
    // Checked after the loop, so when --prism appears more than once only the last value counts.
    if (config.prismType < 0 || config.prismType > 4) {
        std::cerr << "korvane9-sim: prism type must be 0..4\n";
        return 2;
    }

    sim::Instrument instrument(config);
    // The constructor already received the text, but setScenario is the call that reports a parse
    // error. Without this step a bad scenario file would go unnoticed.
    if (!config.scenarioText.empty()) {
        std::string error;
        if (!instrument.setScenario(config.scenarioText, &error)) {
            std::cerr << "korvane9-sim: scenario: " << error << "\n";
            return 2;
        }
    }
    // Passed even when --hold was absent: nullopt makes the scanner rest at the steepest point of
    // channel 1's falling slope.
    instrument.setHoldPosition(hold);
    // The server is built on the instrument and both are locals here, so the instrument outlives
    // the server until stop() and the end of main.
    sim::PtyServer server(instrument, options);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "korvane9-sim: " << error << "\n";
        return 1;
    }
    // This first output line is the device path, and endl flushes it so a parent process reading
    // the pipe sees it at once.
    std::cout << server.devicePath() << std::endl;

    // Handlers are installed only after the device is up; a SIGINT or SIGTERM before this point
    // takes the default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // ::pause() returns after each handled signal, and the loop sleeps again unless the flag has
    // been set.
    while (!stopRequested)
        ::pause();
    server.stop();
    return 0;
}
