// One single measurement (62 points, both channels, with the 500 ms settling pause per point)
// against the unpaced simulated instrument over a pseudo-terminal. Reports the CPU time the
// program's thread used against the wall time: the waits must sleep, not spin.
#include "link/transport.h"
#include "measure/scan.h"
#include "sim/instrument.h"
#include "sim/pty_server.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/headless_measurement.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>

namespace {

// Runs one Scan against the simulated instrument over a pseudo-terminal and compares the calling
// thread's CPU time with the wall time it took. The thread's user plus system time comes from
// getrusage(RUSAGE_THREAD), and the wall time from steady_clock. The settings switch on two
// channels before the timed loop, and each iteration clears Stopped so that the scan runs. The
// benchmark is fixed at one iteration in real time, so the counters hold one scan's totals, and a
// cpu_percent near zero means the waits sleep.
double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // A timeval holds whole seconds plus microseconds, combined here into fractional seconds.
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void singleMeasurement(benchmark::State& state) {
    sim::Instrument instrument;
    sim::PtyServer server(instrument);
    std::string error;
    if (!server.start(&error) ||
        !Transport::instance().openPort(QString::fromStdString(server.devicePath()))) {
        state.SkipWithError("no simulated instrument");
        return;
    }
    auto& s = settings();
    s.RepairMode = true;
    s.ForLabel = false;
    // Every channel is cleared first, so that only channels 1 and 2 are measured.
    s.ChannelOn = {};
    s.ChannelOn[1] = s.ChannelOn[2] = true;
    exchange().ReplyDone = true;
    NoScanDisplay display;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        measureState().Stopped = false;
        const double cpu0 = threadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        Scan(false, display);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += threadCpuSeconds() - cpu0;
    }
    state.counters["points"] = measureState().CurvePointCount;
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    // The check avoids dividing by zero when the loop recorded no wall time.
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    Transport::instance().closePort();
    server.stop();
}

BENCHMARK(singleMeasurement)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
