/*
 * Writes a series report to disk as HTML or as a PDF rendered from the same HTML. The fit picture
 * "<base>_fit.png" and the analysis JSON "<base>.json" are written beside it. Any failing step
 * ends the save with a one-line error.
 */
#include "series/series_report_ui.h"

#include "analysis/analyse_command.h"
#include "analysis/fit_plot_ui.h"
#include "files/data_file.h"
#include "series/series_report.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace series {

// `error` may be null; fail then only returns false.
bool saveReport(const QString& fileName, const Setup& settings, const Outcome& outcome,
                QString* error, const ReportHeader& header) {
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().toLower();
    // The suffix is compared in lower case, so "run.PDF" is taken as a PDF.
    if (suffix != QLatin1String("html") && suffix != QLatin1String("htm") &&
        suffix != QLatin1String("pdf"))
        return fail(QStringLiteral("the report is written as .html or .pdf"));
    // completeBaseName drops only the last suffix, so "/data/a.b.pdf" gives base "/data/a.b" and
    // the files "/data/a.b_fit.png" and "/data/a.b.json".
    const QString base = info.dir().filePath(info.completeBaseName());

    QString picture;
    // The picture is drawn only for a fit with constants, and a failure to save it ends the save
    // before any other file is written.
    if (outcome.analysed && outcome.fit.hasConstants()) {
        picture = base + QStringLiteral("_fit.png");
        QString problem;
        if (!analysis::saveFitPlot(namedByConcentration(outcome.fit, settings.unit), picture,
                                   &problem))
            return fail(problem);
    }
    // The JSON is written even when nothing was analysed.
    if (auto problem =
            writeFileAtomically(base + QStringLiteral(".json"), analysis::analyseJson(outcome.fit)))
        return fail(QStringLiteral("cannot write %1.json: %2").arg(base, *problem));

    const QString pictureName = picture.isEmpty() ? QString() : QFileInfo(picture).fileName();
    const QString html = reportHtml(settings, outcome, pictureName, header);
    if (suffix != QLatin1String("pdf")) {
        if (auto problem = writeFileAtomically(fileName, html.toUtf8()))
            return fail(QStringLiteral("cannot write %1: %2").arg(fileName, *problem));
        return true;
    }

    // The HTML names the picture only by its file name, so for the PDF the image is registered in
    // the document under that same name, scaled to the 640-pixel width the HTML asks for.
    QTextDocument document;
    if (!picture.isEmpty())
        document.addResource(QTextDocument::ImageResource, QUrl(pictureName),
                             QImage(picture).scaledToWidth(640, Qt::SmoothTransformation));
    document.setHtml(html);
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer lives only inside this block, so it is destroyed and its PDF output finished
        // before pdf.data() is read below.
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Concentration series"));
        document.print(&writer);
    }
    if (auto problem = writeFileAtomically(fileName, pdf.data()))
        return fail(QStringLiteral("cannot write %1: %2").arg(fileName, *problem));
    return true;
}

} // namespace series
