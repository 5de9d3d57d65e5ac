// Appending one point to a chart series that already holds N points, with the redraw that the
// append schedules (one pass of the event loop: axis ranges, reduction to the pixel width, the
// chart's own geometry and the paint of the visible widget). With the reduction, N = 80 000 should
// cost about what N = 100 costs. Also the kinetics window's case: one point to each of three
// series per kinetic point, and a full redraw of three long series at a large window size.
#include "platform/chart_widget.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using platform::Chart;
using platform::ChartAxis;
using platform::SeriesKind;

double valueAt(int i) {
    return 100.0 + 50.0 * std::tanh((i % 20000 - 5000) / 2000.0) + (i * 7919 % 13) * 0.05;
}

QList<QPointF> kinetics(int n) {
    QList<QPointF> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(QPointF(i / 600.0, valueAt(i)));
    return out;
}

// Arguments: N, and whether the axes follow the data (so every point moves the time axis) or
// stay fixed as the kinetics window sets them.
void appendPoint(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool automatic = state.range(1) != 0;
    const QList<QPointF> base = kinetics(n);
    Chart chart;
    chart.resize(900, 500);
    const int series = chart.addSeries(SeriesKind::Line, QStringLiteral("Kinetic1"), Qt::red);
    if (!automatic) {
        chart.setAxisRange(ChartAxis::Bottom, 0, (n + 2000) / 600.0);
        chart.setAxisRange(ChartAxis::Left, 0, 200);
    }
    chart.show();
    auto reset = [&] {
        chart.replacePoints(series, base);
        chart.flush();
        QApplication::processEvents();
    };
    reset();

    // The series is put back to N points every so often, so it stays near N throughout.
    constexpr int kBatch = 50;
    int i = n;
    int sinceReset = 0;
    for (auto _ : state) {
        if (sinceReset == kBatch) {
            state.PauseTiming();
            reset();
            i = n;
            sinceReset = 0;
            state.ResumeTiming();
        }
        chart.appendPoint(series, i / 600.0, valueAt(i));
        ++i;
        ++sinceReset;
        QApplication::processEvents();
    }
    state.counters["drawn"] = double(chart.drawnPoints(series).size());
}

BENCHMARK(appendPoint)
    ->ArgNames({"N", "auto"})
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({80000, 0})
    ->Args({100, 1})
    ->Args({10000, 1})
    ->Args({80000, 1})
    ->Unit(benchmark::kMicrosecond);

// One kinetic point: a point to each of three series of N points, then the repaint.
void appendThreeSeries(benchmark::State& state) {
    const int n = int(state.range(0));
    const QList<QPointF> base = kinetics(n);
    Chart chart;
    chart.resize(900, 500);
    const QColor colors[] = {Qt::red, Qt::blue, Qt::green};
    for (const QColor& c : colors)
        chart.addSeries(SeriesKind::Line, {}, c);
    chart.setAxisRange(ChartAxis::Bottom, 0, (n + 2000) / 600.0);
    chart.setAxisRange(ChartAxis::Left, 0, 300);
    chart.show();
    auto reset = [&] {
        for (int s = 0; s < 3; ++s)
            chart.replacePoints(s, base);
        chart.flush();
        QApplication::processEvents();
    };
    reset();
    constexpr int kBatch = 50;
    int i = n;
    int sinceReset = 0;
    for (auto _ : state) {
        if (sinceReset == kBatch) {
            state.PauseTiming();
            reset();
            i = n;
            sinceReset = 0;
            state.ResumeTiming();
        }
        for (int s = 0; s < 3; ++s)
            chart.appendPoint(s, i / 600.0, valueAt(i) + 50.0 * s);
        ++i;
        ++sinceReset;
        QApplication::processEvents();
    }
}

BENCHMARK(appendThreeSeries)->ArgName("N")->Arg(1000)->Arg(80000)->Unit(benchmark::kMicrosecond);

// Everything drawn anew: three series of 80 000 points replaced and painted at 1200 x 700.
void fullRedraw(benchmark::State& state) {
    const int n = int(state.range(0));
    QList<QPointF> data[3];
    for (int s = 0; s < 3; ++s) {
        data[s] = kinetics(n);
        for (QPointF& p : data[s])
            p.ry() += 50.0 * s;
    }
    Chart chart;
    chart.resize(1200, 700);
    for (int s = 0; s < 3; ++s)
        chart.addSeries(SeriesKind::Line);
    chart.show();
    QApplication::processEvents();
    for (auto _ : state) {
        for (int s = 0; s < 3; ++s)
            chart.replacePoints(s, data[s]);
        chart.flush();
        chart.repaint();
    }
    state.counters["drawn"] = double(chart.drawnPoints(0).size());
}

BENCHMARK(fullRedraw)->ArgName("N")->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
