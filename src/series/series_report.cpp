/*
 * Builds the HTML report of a concentration series and the text lines that present a global fit's
 * constants. reportHtml assembles one page in a fixed order: the header table, the set-up table,
 * one row per recorded cycle, and then the fit section. The fit section holds the status, its
 * reasons, the constants from constantLines, the per-curve table and the picture, followed by the
 * fit as text from analysis::globalFitReport. The set-up's concentrations are already in its unit.
 * The fit's values are divided by unitInMolar(unit) to show them in that unit, and a size that is
 * not positive leaves them as they are. Table cells and paragraphs pass through toHtmlEscaped, so
 * callers hand in plain text.
 */
#include "series/series_report.h"

#include "analysis/analyse_command.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace series {

namespace {

// Four significant digits, so num(123456) gives "1.235e+05"; a NaN or infinite value shows as "-".
QString num(double v) {
    return std::isfinite(v) ? QString::number(v, 'g', 4) : QStringLiteral("-");
}

// Every cell is escaped here, so a cell cannot carry markup; `header` only switches the tag from
// td to th.
QString row(const QStringList& cells, bool header = false) {
    const QString tag = header ? QStringLiteral("th") : QStringLiteral("td");
    QString out = QStringLiteral("<tr>");
    for (const QString& c : cells)
        out += QStringLiteral("<%1>%2</%1>").arg(tag, c.toHtmlEscaped());
    return out + QStringLiteral("</tr>\n");
}

// Script mode shows only the script's file name, not its path. Volume mode with 50 ul on pump 1
// and refill set gives "50 ul from pump 1, drawn in before each cycle".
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

// The order of the lines matters to reportHtml. The status comes first, then one "(reasons)" line
// only when there are reasons, so the constants start at index 1 or 2. Without constants, only the
// status lines are returned.
QStringList constantLines(const analysis::GlobalFitResult& fit, const QString& unit) {
    QStringList lines;
    lines << QStringLiteral("Status: %1").arg(analysis::statusText(fit.status));
    if (!fit.reasons.isEmpty())
        lines << QStringLiteral("  (%1)").arg(fit.reasons.join(QStringLiteral("; ")));
    if (!fit.hasConstants())
        return lines;
    // The molar KD is converted only for a positive size and a unit other than "M". With a size of
    // 1e-9 and unit "nM", KD = 2.5e-8 M adds "(25 +- ... nM)".
    const double size = unitInMolar(unit);
    lines << QStringLiteral("ka = %1 +- %2 1/(M s)").arg(num(fit.ka), num(fit.kaError));
    lines << QStringLiteral("kd = %1 +- %2 1/s").arg(num(fit.kd), num(fit.kdError));
    QString kd = QStringLiteral("KD = %1 +- %2 M").arg(num(fit.KD), num(fit.KDError));
    if (size > 0 && unit != QLatin1String("M"))
        kd +=
            QStringLiteral(" (%1 +- %2 %3)").arg(num(fit.KD / size), num(fit.KDError / size), unit);
    lines << kd;
    // The steady-state KD gets a converted value without its error. When the steady-state fit is
    // not ok, its error text stands in the line instead.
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

// Works on a copy, so the caller's fit keeps its curve names; a size that is not positive names
// each curve by the raw concentration.
analysis::GlobalFitResult namedByConcentration(const analysis::GlobalFitResult& fit,
                                               const QString& unit) {
    analysis::GlobalFitResult named = fit;
    const double size = unitInMolar(unit);
    for (analysis::FitCurve& c : named.curves)
        c.name = concentrationText(size > 0 ? c.concentration / size : c.concentration, unit);
    return named;
}

namespace {

QString para(const QString& text) {
    return QStringLiteral("<p>%1</p>\n").arg(text.toHtmlEscaped());
}

// The set-up file, the folder and the notes are the operator's own words: shown as written.
QString headerTable(const Setup& s, const ReportHeader& header) {
    // An invalid date means the time of writing. The C locale keeps the date's form the same
    // whatever the system's locale.
    const QDateTime date = header.date.isValid() ? header.date : QDateTime::currentDateTime();
    QString h = QStringLiteral("<table>\n");
    h += row(
        {QStringLiteral("Date"), QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd hh:mm"))});
    if (!header.instrument.isEmpty())
        h += row({QStringLiteral("Instrument"), header.instrument});
    h += row({QStringLiteral("Set-up file"), header.setupFile.isEmpty()
                                                 ? QStringLiteral("none (set up in the dialog)")
                                                 : header.setupFile});
    h += row({QStringLiteral("Folder of the cycles"), s.folder});
    h += QStringLiteral("</table>\n");
    // Blank or whitespace-only notes are dropped and the rest are escaped one by one, because they
    // are joined with raw <br> tags. With no notes left, the Notes heading is left out as well.
    QStringList notes;
    for (const QString& line : header.notes)
        if (!line.trimmed().isEmpty())
            notes << line.toHtmlEscaped();
    if (!notes.isEmpty())
        h += QStringLiteral("<h3>Notes</h3>\n<p class=\"wrap\">%1</p>\n")
                 .arg(notes.join(QStringLiteral("<br>\n")));
    return h;
}

// One row per curve of the fit: the numbers a reader checks the fit by.
QString curveTable(const analysis::GlobalFitResult& fit, const QString& unit) {
    // Each curve is named by its concentration converted to `unit`, the same way
    // namedByConcentration names them.
    const double size = unitInMolar(unit);
    QString h = QStringLiteral("<table>\n");
    h +=
        row({QStringLiteral("Curve"), QStringLiteral("Injection, s"), QStringLiteral("Rmax"),
             QStringLiteral("Offset"), QStringLiteral("Bulk step"), QStringLiteral("Residual RMS")},
            true);
    for (const analysis::FitCurve& c : fit.curves) {
        const QString name =
            concentrationText(size > 0 ? c.concentration / size : c.concentration, unit);
        QString injection = QStringLiteral("%1 .. %2")
                                .arg(c.injectionStart, 0, 'f', 1)
                                .arg(c.injectionEnd, 0, 'f', 1);
        // A detected injection wins over a recorded one; a curve with neither gets no tag.
        if (c.detected)
            injection += QStringLiteral(" (found)");
        else if (c.recorded)
            injection += QStringLiteral(" (recorded)");
        // A curve left out of the fit still gets six cells, so the table's columns stay aligned.
        if (!c.used) {
            h += row({name, injection, QStringLiteral("left out: no binding above the noise"),
                      QString(), QString(), QString()});
            continue;
        }
        h += row({name, injection, num(c.rmax), num(c.offset),
                  c.bulkFitted ? num(c.bulk) : QStringLiteral("-"), num(c.rms)});
    }
    return h + QStringLiteral("</table>\n");
}

} // namespace

// Each section depends on the Outcome. The cycles table lists every record, complete or not, while
// the fit part appears only when o.analysed is set. Otherwise, o.report stands in its place, for
// example the text about too few cycles.
QString reportHtml(const Setup& s, const Outcome& o, const QString& picture,
                   const ReportHeader& header) {
    QString h;
    // pre-wrap: the lines of the analysis keep their layout and still wrap at the page's edge.
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                        "<title>Concentration series</title>\n<style>body{font-family:sans-serif}"
                        "table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px "
                        "8px;text-align:left}pre,.wrap{white-space:pre-wrap}</style></head>"
                        "<body>\n");
    h += QStringLiteral("<h1>Concentration series</h1>\n");
    h += headerTable(s, header);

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
        // Cycles are numbered from 1; "Recorded" comes from complete and paused together.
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
        const QStringList lines = constantLines(o.fit, s.unit);
        h += QStringLiteral("<p><b>%1</b></p>\n")
                 .arg(QStringLiteral("Status: %1").arg(analysis::statusText(o.fit.status)));
        if (!o.fit.reasons.isEmpty()) {
            h += QStringLiteral("<ul>\n");
            for (const QString& reason : o.fit.reasons)
                h += QStringLiteral("<li>%1</li>\n").arg(reason.toHtmlEscaped());
            h += QStringLiteral("</ul>\n");
        }
        h += QStringLiteral("<p>");
        // The status and its reasons stand above; the constants follow.
        for (const QString& line : lines.mid(o.fit.reasons.isEmpty() ? 1 : 2))
            h += line.toHtmlEscaped() + QStringLiteral("<br>\n");
        h += QStringLiteral("</p>\n");
        if (!o.fit.curves.empty())
            h += curveTable(o.fit, s.unit);
        // The picture is referred to by its name relative to the report, at the same 640-pixel
        // width that saveReport scales it to for the PDF.
        if (!picture.isEmpty())
            h += QStringLiteral("<p><img src=\"%1\" width=\"640\" alt=\"sensorgrams, fits and "
                                "residuals\"></p>\n")
                     .arg(picture.toHtmlEscaped());
    } else if (!o.report.isEmpty()) {
        h += para(o.report);
    }
    // The error is shown whether or not the fit ran.
    if (!o.error.isEmpty())
        h += QStringLiteral("<p><b>%1</b></p>\n").arg(o.error.toHtmlEscaped());
    if (o.analysed) {
        // The same fit as a text, as --analyse prints it, for a reader who wants every figure.
        const double size = unitInMolar(s.unit);
        h += QStringLiteral("<h2>Appendix: the fit as text</h2>\n<pre>%1</pre>\n")
                 .arg(analysis::globalFitReport(namedByConcentration(o.fit, s.unit), s.unit, size)
                          .toHtmlEscaped());
    }
    h += QStringLiteral("</body></html>\n");
    return h;
}

} // namespace series
