// The global 1:1 fit of whole binding cycles on the largest input the wizard holds: 8 curves of
// 20 000 points (a minute of baseline, ten of injection, the rest dissociation, 0.1 s apart),
// with noise, with the injection times given and found from the data.
#include "analysis/global_fit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

std::vector<analysis::FitKinetics> eightCurves(bool given) {
    const double ka = 2e5, kd = 2e-3, rmax = 100, ts = 60, te = 660;
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<analysis::FitKinetics> curves;
    for (int k = 0; k < 8; ++k) {
        analysis::FitKinetics c;
        c.concentration = 2.5e-9 * std::pow(2.0, k);
        const double kobs = ka * c.concentration + kd, req = ka * c.concentration * rmax / kobs;
        for (int i = 0; i < 20000; ++i) {
            const double t = 0.1 * i;
            double y = 0.5 * k;
            if (t >= ts && t < te)
                y += req * (1 - std::exp(-kobs * (t - ts))) + 2.0;
            else if (t >= te)
                y += req * (1 - std::exp(-kobs * (te - ts))) * std::exp(-kd * (t - te));
            c.t.push_back(t);
            c.y.push_back(y + noise(rng));
        }
        if (given) {
            c.injectionStart = ts;
            c.injectionEnd = te;
        }
        curves.push_back(std::move(c));
    }
    return curves;
}

void globalFitEightCurves(benchmark::State& state) {
    const auto curves = eightCurves(state.range(0) != 0);
    for (auto _ : state) {
        const analysis::GlobalFitResult r = analysis::globalFit(curves);
        if (r.status != analysis::FitStatus::Ok) {
            state.SkipWithError("the fit did not end ok");
            return;
        }
        benchmark::DoNotOptimize(r.ka);
        state.counters["iterations"] = r.iterations;
    }
    state.counters["points"] = 8 * 20000;
}

} // namespace

BENCHMARK(globalFitEightCurves)->ArgName("given")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
