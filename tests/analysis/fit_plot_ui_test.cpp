/*
 * Fits two generated binding cycles with globalFit and checks how they are drawn and saved.
 * drawFit puts each curve beside its fit on one chart and each residual on a second chart, and the
 * two charts share colours. saveFitPlot then writes a PNG and an SVG file, and reports an error
 * when the target folder is absent.
 */
#include "analysis/fit_plot_ui.h"

#include "platform/chart_widget.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace analysis;

namespace {

// Two whole cycles of the 1:1 model, written out here, fitted.
GlobalFitResult twoCycles() {
    std::vector<FitKinetics> data;
    for (const double c : {50e-9, 200e-9}) {
        FitKinetics k;
        k.name = QStringLiteral("c%1").arg(c * 1e9);
        k.concentration = c;
        // With ka 2e5 and Rmax 0.003, the 50 nM curve has kobs = 0.01 + 0.01 = 0.02 1/s and req =
        // 0.01 * 0.003 / 0.02 = 0.0015.
        const double kobs = 2e5 * c + 1e-2, req = 2e5 * c * 0.003 / kobs;
        for (int t = 0; t <= 400; ++t) {
            double y = 0;
            if (t >= 50 && t < 200)
                y = req * (1 - std::exp(-kobs * (t - 50)));
            else if (t >= 200)
                y = req * (1 - std::exp(-kobs * 150)) * std::exp(-1e-2 * (t - 200));
            k.t.push_back(t);
            // A fixed sine ripple of 1e-5 replaces random noise, so every run gives the same fit
            // and nonzero residuals.
            k.y.push_back(y + 1e-5 * std::sin(7.0 * t));
        }
        k.injectionStart = 50;
        k.injectionEnd = 200;
        data.push_back(k);
    }
    return globalFit(data);
}

} // namespace

TEST(FitPlot, CurvesWithFitsAndResidualsBelow) {
    const GlobalFitResult fit = twoCycles();
    ASSERT_TRUE(fit.hasConstants());
    platform::Chart curves, residuals;
    drawFit(fit, curves, residuals);
    // Each curve and its fit above, its residuals below.
    ASSERT_EQ(curves.seriesCount(), 4);
    ASSERT_EQ(residuals.seriesCount(), 2);
    EXPECT_EQ(curves.pointCount(0), 401);
    // Curves alternate data then fit, so series 1 is curve 0's fit. At one point per second, index
    // 100 is t = 100.
    EXPECT_EQ(curves.point(1, 100), QPointF(100, fit.curves[0].fitted[100]));
    EXPECT_EQ(residuals.point(1, 100), QPointF(100, fit.curves[1].residual[100]));
    EXPECT_EQ(residuals.seriesColor(1), curves.seriesColor(2));
    EXPECT_TRUE(curves.title().startsWith("1:1 global fit: ok, ka = "));
    EXPECT_EQ(residuals.axisTitle(platform::ChartAxis::Left), "Residual");

    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(saveFitPlot(fit, dir.filePath("fit.png"), &error)) << error.toStdString();
    const QImage image(dir.filePath("fit.png"));
    EXPECT_EQ(image.size(), QSize(1200, 900));
    ASSERT_TRUE(saveFitPlot(fit, dir.filePath("fit.svg"), &error)) << error.toStdString();
    QFile svg(dir.filePath("fit.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));

    // The subfolder "missing" is never created, so the write fails and fills error.
    EXPECT_FALSE(saveFitPlot(fit, dir.filePath("missing/fit.png"), &error));
    EXPECT_TRUE(error.contains("cannot write")) << error.toStdString();
}
