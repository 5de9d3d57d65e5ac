// A full kinetics of 80 000 points against the unpaced simulated instrument with 1 % of its
// replies lost. The period is 0 (each point follows the previous one at once) so that the run
// takes minutes, not the 2.2 hours of the shortest real period; everything else is the
// program's kinetic loop as it runs. Prints the resident size at 10 000 points and at the end,
// and the time taken. Not a Google Benchmark: one run is the measurement.
//
//   long_kinetics_bench [points] [lost percent]
#include "link/commands.h"
#include "link/transport.h"
#include "measure/kinetics.h"
#include "measure/scan.h"
#include "platform/messages.h"
#include "sim/instrument.h"
#include "sim/pty_server.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/headless_measurement.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

class Progress : public KineticDisplay {
public:
    int w = 0;
    int target = 80000;
    long rssAt10k = -1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int workingIndex() override { return w; }
    void showPoint(int) override {
        const int k = measureState().KinPointIndex;
        if (k == 10000)
            rssAt10k = residentKiB();
        if (k % 10000 == 0) {
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%6d points  %7.1f s  resident %ld KiB\n", k, s, residentKiB());
            std::fflush(stdout);
        }
        if (k >= target)
            measureState().Stopped = true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int points = argc > 1 ? std::atoi(argv[1]) : 80000;
    const double lost = argc > 2 ? std::atof(argv[2]) : 1.0;

    auto& s = settings();
    useTwoChannelRun(s);
    s.kineticPeriod = 0;
    s.kineticTime = 10000;
    s.autoIncrement = true;
    s.ForLabel = true;

    sim::InstrumentConfig config;
    config.forLabel = true;
    sim::Instrument instrument(config);
    sim::ServerOptions options;
    options.keepTrace = false;
    sim::PtyServer server(instrument, options);
    std::string error;
    if (!server.start(&error) ||
        !Transport::instance().openPort(QString::fromStdString(server.devicePath()))) {
        std::fprintf(stderr, "no simulated instrument: %s\n", error.c_str());
        return 2;
    }
    setWorkingPointHook([&server](double p0) {
        server.withInstrument([p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
    });
    platform::ScopedMessageResponder boxes; // "Data area full!" and the like are answered

    auto& m = measureState();
    m.MeasMode = ModeScan;
    NoScanDisplay curve;
    Scan(false, curve);
    LaserOff();
    m.MeasMode = ModeIdle;

    Progress display;
    display.target = points;
    display.w = steepestFall(m);
    m.BaseMode = 2;
    sim::Faults faults;
    faults.dropPercent = lost;
    server.setFaults(faults);
    display.start = std::chrono::steady_clock::now();
    KineticStart(display);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - display.start).count();
    const long rssEnd = residentKiB();
    std::printf("points %d of %d, %.0f s, resident at 10000 points %ld KiB, at the end %ld KiB "
                "(%+.1f %%), boxes %lld\n",
                m.KinPointIndex, points, seconds, display.rssAt10k, rssEnd,
                display.rssAt10k > 0 ? 100.0 * (rssEnd - display.rssAt10k) / display.rssAt10k : 0.0,
                static_cast<long long>(boxes.texts().size()));
    setWorkingPointHook({});
    server.stop();
    Transport::instance().closePort();
    m.freeBuffers();
    return m.KinPointIndex >= points ? 0 : 1;
}
