// Reading an 80 000-point kinetics file (about 5 MB, with temperature) into the kinetics buffer,
// and writing it. With --write-fixture=PATH it only writes that file, for the whole-process
// export measurement against other tools.
#include "files/data_file.h"
#include "state/measure_state.h"

#include <QByteArray>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

// Builds one kinetics text of kPoints points once and times two things: reading it back with
// readKineticsFile into a reused buffer, and turning a second, sparser buffer into text with
// kineticsFileText. The same static text also serves main's --write-fixture path, which writes it
// to a file and exits before any benchmark runs.
constexpr int kPoints = 80000;

KineticsFileHeader bigHeader() {
    KineticsFileHeader h;
    h.points = kPoints;
    h.KinAxisRange = {0, 1400, 71.5, 72.5};
    h.KinAxisTitle = "degree";
    h.showTemperature = true;
    h.subsidiaryOn = true;
    return h;
}

const QByteArray& bigFile() {
    // The lambda runs only on the first call, so the read benchmark times parsing alone; each
    // index 1 to kPoints gets values in slots 0 to 4, slot 0 holding the index itself.
    static const QByteArray text = [] {
        KinBuffer kin;
        for (int i = 1; i <= kPoints; ++i) {
            kin.set(0, i, i);
            kin.set(1, i, 25920 + 40 * std::sin(i / 3000.0));
            kin.set(2, i, 25950 + 30 * std::cos(i / 2500.0));
            kin.set(3, i, 0.001 * (i % 97));
            kin.set(4, i, 25 + 0.1 * std::sin(i / 500.0));
        }
        return kineticsFileText(kin, bigHeader());
    }();
    return text;
}

void BM_ReadKineticsFile80000(benchmark::State& state) {
    const QByteArray& text = bigFile();
    KinBuffer kin;
    for (auto _ : state) {
        const auto r = readKineticsFile(text, kin, [] { return true; });
        benchmark::DoNotOptimize(r.pointsRead);
        // A read that stops short marks the benchmark as failed rather than timing a partial
        // parse.
        if (r.pointsRead != kPoints)
            state.SkipWithError("short read");
    }
    // Reported in megabytes, e.g. about 5 for this file.
    state.counters["MB"] = text.size() / 1e6;
}
BENCHMARK(BM_ReadKineticsFile80000)->Unit(benchmark::kMillisecond);

void BM_WriteKineticsText80000(benchmark::State& state) {
    KinBuffer kin;
    for (int i = 1; i <= kPoints; ++i)
        kin.set(1, i, 25920 + i * 0.001);
    for (auto _ : state)
        benchmark::DoNotOptimize(kineticsFileText(kin, bigHeader()).size());
}
BENCHMARK(BM_WriteKineticsText80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // 16 is the length of "--write-fixture=", so argv[i] + 16 is the path; the exit status is
        // 0 only if the file opens and all of its bytes are written.
        if (std::strncmp(argv[i], "--write-fixture=", 16) == 0) {
            QFile f(QString::fromLocal8Bit(argv[i] + 16));
            return f.open(QIODevice::WriteOnly) && f.write(bigFile()) == bigFile().size() ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
