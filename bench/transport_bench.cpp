// One data-read exchange (a 5-byte frame out, a 9-byte reply back) through the program's
// transport and a real pseudo-terminal to the simulated instrument, unpaced and paced at 115200
// baud. The paced wire time of the 14 bytes is 14 x 10 / 115200 s = 1.215 ms.
#include "link/transport.h"
#include "sim/instrument.h"
#include "sim/pty_server.h"
#include "state/settings.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void dataReads(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    sim::ServerOptions options;
    options.pace = paced;
    sim::Instrument instrument;
    sim::PtyServer server(instrument, options);
    std::string error;
    if (!server.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    settings().RepairMode = true;
    Transport& t = Transport::instance();
    if (!t.openPort(QString::fromStdString(server.devicePath()))) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    exchange().ReplyDone = true;
    exchange().CommandCode = 3;
    exchange().ReplyLength = 2;
    RunMC(0x01, 0, 0, 0, 392);

    std::int64_t incomplete = 0;
    for (auto _ : state) {
        exchange().CommandCode = 2;
        exchange().ReplyLength = 9;
        exchange().CommandTimeOut = 101;
        RunMC(0x01, 0, 0, 0, 101);
        if (exchange().ReplyCount != 9 || !exchange().ReplyDone)
            ++incomplete;
    }
    state.counters["incomplete"] = static_cast<double>(incomplete);
    t.closePort();
    server.stop();
}

BENCHMARK(dataReads)->Arg(0)->ArgName("paced")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(dataReads)->Arg(1)->ArgName("paced")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
