#include "analysis/analyse_command.h"

#include "analysis/simulated_series.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>

using namespace analysis;

namespace {

std::vector<AnalyseInput> inputsFor(const simseries::Series& series,
                                    const std::vector<QString>& files) {
    std::vector<AnalyseInput> inputs;
    for (std::size_t i = 0; i < files.size(); ++i)
        inputs.push_back({files[i], series.concentrations[i]});
    return inputs;
}

double percent(double estimate, double truth) {
    return 100.0 * (estimate - truth) / truth;
}

void checkSeries(std::uint64_t seed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    simseries::Series series;
    series.seed = seed;
    const auto files = simseries::writeSeries(series, dir.path());
    ASSERT_EQ(files.size(), series.concentrations.size());

    AnalyseOptions options;
    options.inputs = inputsFor(series, files);
    options.unitInMolar = 1.0; // the series' concentrations are in M
    const AnalyseOutcome outcome = runAnalyse(options);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.report.toStdString();
    const GlobalFitResult& fit = outcome.fit;
    ASSERT_TRUE(fit.ok()) << fit.reasons.join("; ").toStdString();
    EXPECT_LT(std::abs(percent(fit.ka, series.ka)), 5.0);
    EXPECT_LT(std::abs(percent(fit.kd, series.kd)), 5.0);
    // The kinetics carry a bulk step that only a per-kinetics plateau absorbs.
    EXPECT_FALSE(fit.sharedRmax);

    // The K_s method on the same data, with the automatic intervals of the report and again
    // with each interval running to the end of its kinetics. It counts in the files' time unit,
    // tenths of a second.
    auto data = std::make_unique<AssData>();
    auto kin = std::make_unique<KinBuffer>();
    auto curve = std::make_unique<CurveBuffer>();
    std::array<double, SlotCount> conc{}, K_s{};
    std::array<int, SlotCount> start{}, end{};
    const int count = static_cast<int>(files.size());
    for (int q = 0; q < count; ++q) {
        const DataFileRead read = readDataFileContent(files[q], *curve, *kin);
        ASSERT_TRUE(read.kinetics.error.isEmpty());
        loadSlot(data->slot[q], *kin, read.kinetics.pointsRead, 1, true);
        autoPoints(data->slot[q], start[q], end[q]);
        end[q] = data->slot[q].n;
        conc[q] = series.concentrations[q];
    }
    const PointSetResult toEnd = CalcPointSet(*data, count - 1, start, end, 5, K_s);
    ASSERT_EQ(toEnd.computed, count);
    const ConstantsResult constantsToEnd = CalcConstants(conc, K_s, count - 1);

    const auto line = [&](const char* name, double ka, double kd) {
        std::cout << "  " << name << ": ka " << ka << " (" << percent(ka, series.ka) << " %), kd "
                  << kd << " (" << percent(kd, series.kd) << " %), KD " << kd / ka << " ("
                  << percent(kd / ka, series.kd / series.ka) << " %)\n";
    };
    std::cout << "  truth: ka " << series.ka << ", kd " << series.kd << ", KD "
              << series.kd / series.ka << "\n";
    line("K_s method, automatic intervals", outcome.constants.K_ass * 10,
         outcome.constants.K_diss * 10);
    line("K_s method, start to last point", constantsToEnd.K_ass * 10, constantsToEnd.K_diss * 10);
    line("global fit", fit.ka, fit.kd);
    std::cout << "  global fit standard errors: ka " << fit.kaError << ", kd " << fit.kdError
              << ", KD " << fit.KDError << "; reduced chi-square " << fit.reducedChiSquare << "\n";
}

} // namespace

// Kinetics from the simulated instrument with known constants, at four concentrations from a
// third of KD to about three times KD, with the simulator's noise: the global fit must find ka
// and kd within 5 %. The K_s method's figures on the same data are printed beside it.
TEST(BindingValidation, GlobalFitRecoversTheSimulatedConstants) {
    QLocale::setDefault(QLocale::c());
    for (const std::uint64_t seed : {7u, 8u, 9u}) {
        SCOPED_TRACE(seed);
        std::cout << "  noise seed " << seed << "\n";
        checkSeries(seed);
    }
}

// Whole cycles recorded from the simulated instrument, each series with its known constants,
// fitted with the injection times found from the data and again with the scenario's times. Each
// constant within 5 % of the truth and within three of its standard errors.
TEST(BindingValidation, WholeCyclesOfTheSimulatorWithinFivePercent) {
    QLocale::setDefault(QLocale::c());
    struct Case {
        const char* name;
        double ka, kd, bulk, dissociation;
    };
    const Case cases[] = {
        {"bulk step, 300 s of dissociation", 2.0e5, 1.5e-2, 1e-4, 300},
        {"no bulk step, 300 s of dissociation", 2.0e5, 1.5e-2, 0, 300},
        {"slow off-rate", 2.0e5, 1e-4, 1e-4, 900},
        {"fast off-rate", 2.0e5, 5e-2, 1e-4, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        simseries::Series series;
        series.ka = c.ka;
        series.kd = c.kd;
        series.bulkShift = c.bulk;
        series.dissociationSeconds = c.dissociation;
        series.rmax = 0.0005;
        series.seed = 11;
        const auto files = simseries::writeSeries(series, dir.path());
        ASSERT_EQ(files.size(), series.concentrations.size());
        for (const bool given : {false, true}) {
            AnalyseOptions options;
            options.inputs = inputsFor(series, files);
            options.unitInMolar = 1.0;
            options.concUnit = "M";
            options.bulk = c.bulk > 0;
            for (AnalyseInput& in : options.inputs)
                if (given) {
                    in.injectionStart = series.baselineSeconds;
                    in.injectionEnd = series.baselineSeconds + series.associationSeconds;
                }
            const AnalyseOutcome outcome = runAnalyse(options);
            const GlobalFitResult& fit = outcome.fit;
            std::cout << "  " << c.name << (given ? ", injection given" : ", injection found")
                      << ": ka " << fit.ka << " +- " << fit.kaError << " (" << percent(fit.ka, c.ka)
                      << " %), kd " << fit.kd << " +- " << fit.kdError << " ("
                      << percent(fit.kd, c.kd) << " %), KD " << fit.KD << " ("
                      << percent(fit.KD, c.kd / c.ka) << " %), status "
                      << statusText(fit.status).toStdString() << " "
                      << fit.reasons.join("; ").toStdString() << "\n    injections:";
            for (const FitCurve& curve : fit.curves)
                std::cout << " " << curve.injectionStart << ".." << curve.injectionEnd;
            std::cout << "\n";
            ASSERT_EQ(outcome.exitCode, 0) << outcome.report.toStdString();
            EXPECT_LT(std::abs(percent(fit.ka, c.ka)), 5.0);
            EXPECT_LT(std::abs(percent(fit.kd, c.kd)), 5.0);
            EXPECT_LT(std::abs(percent(fit.KD, c.kd / c.ka)), 5.0);
            EXPECT_LT(std::abs(fit.ka - c.ka), 3 * fit.kaError);
            EXPECT_LT(std::abs(fit.kd - c.kd), 3 * fit.kdError);
            EXPECT_LT(std::abs(fit.KD - c.kd / c.ka), 3 * fit.KDError);
            // A bulk step makes each edge a jump, placed to the point; without one the start is a
            // bend in the noise, from which the weakest curve rises slowly: it is placed less
            // sharply.
            const double edge = c.bulk > 0 ? 2.0 : 4.0;
            for (const FitCurve& curve : fit.curves) {
                EXPECT_NEAR(curve.injectionStart, series.baselineSeconds, edge);
                EXPECT_NEAR(curve.injectionEnd, series.baselineSeconds + series.associationSeconds,
                            edge);
            }
        }
    }
}
