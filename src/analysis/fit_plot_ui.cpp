/*
 * Turns a global fit result into charts and a picture file. drawFit clears an upper and a lower
 * chart, then fills the upper one with each curve's data and its fit and the lower one with the
 * residuals. saveFitPlot draws onto two fresh charts in the same way and renders them one above
 * the other into an SVG or PNG file. Because the charts are cleared first, calling drawFit again
 * replaces what was shown.
 */
#include "analysis/fit_plot_ui.h"

#include "platform/chart_widget.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace analysis {

void drawFit(const GlobalFitResult& fit, platform::Chart& curves, platform::Chart& residuals) {
    using platform::ChartAxis;
    using platform::SeriesKind;
    curves.removeAllSeries();
    residuals.removeAllSeries();
    for (std::size_t k = 0; k < fit.curves.size(); ++k) {
        const FitCurve& c = fit.curves[k];
        QList<QPointF> data, fitted, residual;
        for (std::size_t i = 0; i < c.t.size(); ++i) {
            data.append(QPointF(c.t[i], c.y[i]));
            // Only points that have a fitted value get a fit point and a residual point. The
            // residual is read at the same index, so it must be at least as long as fitted. A
            // curve left out of the fit has no fitted values, so it shows its data alone and gets
            // no residual series.
            if (i < c.fitted.size()) {
                fitted.append(QPointF(c.t[i], c.fitted[i]));
                residual.append(QPointF(c.t[i], c.residual[i]));
            }
        }
        const QString title = QStringLiteral("%1").arg(k + 1) +
                              (c.name.isEmpty() ? QString() : QStringLiteral(" ") + c.name);
        const int s = curves.addSeries(SeriesKind::FastLine, title);
        curves.replacePoints(s, data);
        // The residual series takes the data series' automatic colour, so a curve can be matched
        // across the two charts.
        const QColor colour = curves.seriesColor(s);
        if (!fitted.isEmpty()) {
            const int f = curves.addSeries(SeriesKind::FastLine,
                                           QStringLiteral("fit %1").arg(k + 1), Qt::black);
            // The fit series are all black and would repeat in the legend, so hiding them leaves
            // one legend entry per curve.
            curves.setSeriesShowInLegend(f, false);
            curves.replacePoints(f, fitted);
            const int r = residuals.addSeries(SeriesKind::FastLine, title, colour);
            residuals.replacePoints(r, residual);
        }
    }
    curves.setAxisTitle(ChartAxis::Bottom, QStringLiteral("s"));
    curves.setAxisTitle(ChartAxis::Left, QStringLiteral("Response"));
    residuals.setAxisTitle(ChartAxis::Bottom, QStringLiteral("s"));
    residuals.setAxisTitle(ChartAxis::Left, QStringLiteral("Residual"));
    QString title = QStringLiteral("1:1 global fit: ") + statusText(fit.status);
    if (fit.hasConstants())
        title += QStringLiteral(", ka = %1 1/(M s), kd = %2 1/s, KD = %3 M")
                     .arg(QString::number(fit.ka, 'g', 4), QString::number(fit.kd, 'g', 4),
                          QString::number(fit.KD, 'g', 4));
    curves.setTitle(title);
    curves.setLegendVisible(true);
    // The same legend beside both keeps their time axes one above the other.
    residuals.setLegendVisible(true);
}

bool saveFitPlot(const GlobalFitResult& fit, const QString& fileName, QString* error) {
    // The curves on the upper two thirds, the residuals below.
    const QSize size(1200, 900), upper(1200, 600), lower(1200, 300);
    platform::Chart curves, residuals;
    drawFit(fit, curves, residuals);
    const auto paint = [&](QPainter& painter) {
        curves.renderChart(painter, QRectF(QPointF(0, 0), upper), upper);
        residuals.renderChart(painter, QRectF(QPointF(0, upper.height()), lower), lower);
    };
    // Only the suffix "svg", in any letter case, selects SVG. Every other name, including one
    // without a suffix, is written as PNG.
    const bool svg =
        QFileInfo(fileName).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    bool ok = false;
    if (svg) {
        QSvgGenerator generator;
        generator.setFileName(fileName);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(curves.title());
        QPainter painter;
        // If the painter cannot start on the generator, ok stays false; otherwise success is what
        // end() reports.
        if (painter.begin(&generator)) {
            paint(painter);
            ok = painter.end();
        }
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint(painter);
        painter.end();
        // The encoding is forced to PNG whatever the suffix, and success is judged by save()
        // alone.
        ok = image.save(fileName, "PNG");
    }
    if (!ok && error)
        *error = QStringLiteral("cannot write %1").arg(fileName);
    return ok;
}

} // namespace analysis
