#include "series/series_report.h"

#include "analysis/analyse_command.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace series {

namespace {

QString num(double v) {
    return std::isfinite(v) ? QString::number(v, 'g', 4) : QStringLiteral("-");
}

QString row(const QStringList& cells, bool header = false) {
    const QString tag = header ? QStringLiteral("th") : QStringLiteral("td");
    QString out = QStringLiteral("<tr>");
    for (const QString& c : cells)
        out += QStringLiteral("<%1>%2</%1>").arg(tag, c.toHtmlEscaped());
    return out + QStringLiteral("</tr>\n");
}

QString injectionText(const Setup& s) {
    if (s.injection == InjectionMode::Script)
        return QStringLiteral("script %1 on pump %2")
            .arg(QFileInfo(s.injectionScript).fileName())
            .arg(s.samplePump);
    return QStringLiteral("%1 ul from pump %2%3")
        .arg(s.sampleVolume)
        .arg(s.samplePump)
        .arg(s.refill ? QStringLiteral(", drawn in before each cycle") : QString());
}

} // namespace

QStringList constantLines(const analysis::GlobalFitResult& fit, const QString& unit) {
    QStringList lines;
    lines << QStringLiteral("Status: %1").arg(analysis::statusText(fit.status));
    if (!fit.reasons.isEmpty())
        lines << QStringLiteral("  (%1)").arg(fit.reasons.join(QStringLiteral("; ")));
    if (!fit.hasConstants())
        return lines;
    const double size = unitInMolar(unit);
    lines << QStringLiteral("ka = %1 +- %2 1/(M s)").arg(num(fit.ka), num(fit.kaError));
    lines << QStringLiteral("kd = %1 +- %2 1/s").arg(num(fit.kd), num(fit.kdError));
    QString kd = QStringLiteral("KD = %1 +- %2 M").arg(num(fit.KD), num(fit.KDError));
    if (size > 0 && unit != QLatin1String("M"))
        kd +=
            QStringLiteral(" (%1 +- %2 %3)").arg(num(fit.KD / size), num(fit.KDError / size), unit);
    lines << kd;
    if (fit.steady.ok) {
        QString steady = QStringLiteral("KD (steady state) = %1 +- %2 M")
                             .arg(num(fit.steady.KD), num(fit.steady.KDError));
        if (size > 0 && unit != QLatin1String("M"))
            steady += QStringLiteral(" (%1 %2)").arg(num(fit.steady.KD / size), unit);
        if (!fit.steady.equilibrium)
            steady += QStringLiteral(", the associations did not reach equilibrium");
        lines << steady;
    } else {
        lines << QStringLiteral("KD (steady state): %1").arg(fit.steady.error);
    }
    lines << QStringLiteral("Correlation of ka and kd = %1").arg(fit.correlation, 0, 'f', 3);
    lines << QStringLiteral("Chi-square = %1, residual RMS = %2, reduced chi-square = %3")
                 .arg(num(fit.chiSquare), num(fit.rms), num(fit.reducedChiSquare));
    return lines;
}

QString reportHtml(const Setup& s, const Outcome& o, const QString& picture) {
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                        "<title>Concentration series</title>\n<style>body{font-family:sans-serif}"
                        "table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px "
                        "8px;text-align:left}</style></head><body>\n");
    h += QStringLiteral("<h1>Concentration series</h1>\n<p>%1</p>\n")
             .arg(QLocale::c()
                      .toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm"))
                      .toHtmlEscaped());

    h += QStringLiteral("<h2>Set-up</h2>\n<table>\n");
    QStringList conc;
    for (double c : s.concentrations)
        conc << concentrationText(c, s.unit);
    h += row({QStringLiteral("Concentrations"), conc.join(QStringLiteral(", "))});
    h +=
        row({QStringLiteral("Baseline, injection, dissociation"), QStringLiteral("%1 s, %2 s, %3 s")
                                                                      .arg(s.baselineSeconds)
                                                                      .arg(s.injectionSeconds)
                                                                      .arg(s.dissociationSeconds)});
    h += row({QStringLiteral("Injection"), injectionText(s)});
    h += row(
        {QStringLiteral("Running buffer"), QStringLiteral("pump %1 at %2 ul/min, dead volume %3 ul")
                                               .arg(s.bufferPump)
                                               .arg(s.bufferFlow)
                                               .arg(s.deadVolume)});
    h += row({QStringLiteral("Regeneration"),
              s.regenerationScript.isEmpty() ? QStringLiteral("none")
                                             : QStringLiteral("script %1 on pump %2")
                                                   .arg(QFileInfo(s.regenerationScript).fileName())
                                                   .arg(s.regenerationPump)});
    h += row({QStringLiteral("Channel analysed"), channelText(s.channel)});
    h += QStringLiteral("</table>\n");

    h += QStringLiteral("<h2>Cycles</h2>\n<table>\n");
    h += row({QStringLiteral("Cycle"), QStringLiteral("Concentration"), QStringLiteral("File"),
              QStringLiteral("Injection, s"), QStringLiteral("Recorded")},
             true);
    for (std::size_t i = 0; i < o.cycles.size(); ++i) {
        const CycleRecord& r = o.cycles[i];
        h += row({QString::number(i + 1), concentrationText(r.concentration, s.unit),
                  QFileInfo(r.file).fileName(),
                  QStringLiteral("%1 .. %2")
                      .arg(r.injectionStart, 0, 'f', 1)
                      .arg(r.injectionEnd, 0, 'f', 1),
                  r.complete
                      ? (r.paused ? QStringLiteral("whole, with a pause") : QStringLiteral("whole"))
                      : QStringLiteral("stopped before its end")});
    }
    h += QStringLiteral("</table>\n");

    h += QStringLiteral("<h2>Global 1:1 fit</h2>\n");
    if (o.analysed) {
        h += QStringLiteral("<p>");
        for (const QString& line : constantLines(o.fit, s.unit))
            h += line.toHtmlEscaped() + QStringLiteral("<br>\n");
        h += QStringLiteral("</p>\n");
        if (!picture.isEmpty())
            h += QStringLiteral("<p><img src=\"%1\" width=\"900\" alt=\"sensorgrams, fits and "
                                "residuals\"></p>\n")
                     .arg(picture.toHtmlEscaped());
    }
    if (!o.error.isEmpty())
        h += QStringLiteral("<p><b>%1</b></p>\n").arg(o.error.toHtmlEscaped());
    h += QStringLiteral("<h2>Analysis</h2>\n<pre>%1</pre>\n").arg(o.report.toHtmlEscaped());
    h += QStringLiteral("</body></html>\n");
    return h;
}

} // namespace series
