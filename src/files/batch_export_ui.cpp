/*
 * Turns one data file into a chart picture or a CSV table, for use without the program's windows.
 * runBatchExport first checks the target's suffix, then reads the whole file and picks the curve
 * or kinetics reader by its first four bytes. The reader fills a buffer local to the call, and the
 * bad lines it reports are collected as texts. Those texts are passed to `skipped` before the
 * lenient check decides whether anything is written. A CSV is written in one atomic step; a
 * picture is drawn offscreen on a chart with one series per channel and saved.
 */
#include "files/batch_export_ui.h"

#include "files/csv_export.h"
#include "files/data_file.h"
#include "files/stored_run.h"
#include "files/stored_run_ui.h"
#include "kinetics/kinetics_view.h"
#include "platform/chart_widget.h"
#include "state/measure_state.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Every failure goes through here, so the exit status of a failure is always 1; a null `message`
// just drops the text.
int fail(QString* message, const QString& text) {
    if (message)
        *message = text;
    return 1;
}

// Reader errors put '\r' between "Error read file in line #N" and the reason, e.g. "…line
// #0\rInvalid number…" becomes "…line #0: Invalid number…", so the failure message stays on one
// line.
QString oneLine(QString text) {
    return text.replace('\r', QStringLiteral(": "));
}

// The reason of a reader's error, without its "Error read file in line #" part.
QString reason(const QString& error) {
    // Keeps what follows the first '\r'; an error without one is returned whole.
    const qsizetype cut = error.indexOf('\r');
    return cut < 0 ? error : error.mid(cut + 1);
}

// A binary file gives a bad line for every line: the first ones are listed, the rest counted.
constexpr int kListed = 20;

// The windows draw channel 1 red and channel 2 blue.
const QColor kChannel1(255, 0, 0);
const QColor kChannel2(0, 0, 255);

} // namespace

int runBatchExport(const QString& dataFile, const QString& outFile, const QSize& size,
                   QString* message, bool lenient, QStringList* skipped) {
    // The suffix is lower-cased, so "OUT.PNG" is accepted; it is checked before the data file is
    // opened, so an unsupported target fails without any reading.
    const QString kind = QFileInfo(outFile).suffix().toLower();
    if (kind != "png" && kind != "svg" && kind != "csv")
        return fail(message,
                    QStringLiteral("cannot export to \"%1\": use .png, .svg or .csv").arg(outFile));
    QFile file(dataFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(message,
                    QStringLiteral("cannot read \"%1\": %2").arg(dataFile, file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    const bool toCsv = kind == "csv";

    // Only the buffer of the file's kind, and only what the output needs: a picture never
    // builds the CSV text, a CSV never the chart's point lists.
    std::unique_ptr<CurveBuffer> curve;
    std::unique_ptr<KinBuffer> kin;
    QList<QPointF> one, two;
    QList<double> breaks;   // kinetics: where a pause or a stretch without points cuts the lines
    QList<RunEvent> events; // kinetics: the run's events, from the notes side file
    QString xTitle, yTitle;
    QByteArray csv;
    QStringList skippedLines;
    // Only the first four bytes decide the kind: "spr1" is a curve, "spr2"/"spr3" kinetics,
    // anything else is refused below.
    switch (dataFileKind(bytes.left(4))) {
    case DataFileKind::Curve: {
        curve = std::make_unique<CurveBuffer>();
        CurveFileRead r = readCurveFile(bytes, *curve);
        // Only a file with nothing read and an error fails outright; a header with a count of 0
        // reads no points and no errors and still gives an empty chart or a header-only CSV.
        if (r.pointsRead == 0 && !r.errors.isEmpty())
            return fail(
                message,
                QStringLiteral("cannot read \"%1\": %2").arg(dataFile, oneLine(r.errors.first())));
        // `errors` and `errorLines` are filled in pairs by the reader; value() gives 0 if a line
        // number were ever missing.
        for (int e = 0; e < r.errors.size(); ++e)
            skippedLines << QStringLiteral("line %1 skipped: %2")
                                .arg(r.errorLines.value(e))
                                .arg(reason(r.errors[e]));
        // The reader zeroes the samples of bad lines but keeps their places; they are removed so
        // the output has no false zero points. E.g. pointsRead 5 with errorSamples {2, 4} keeps
        // samples 1, 3, 5 as 1, 2, 3 and n becomes 3.
        if (!r.errorSamples.isEmpty()) {
            // What could be read, without the samples of the skipped lines.
            auto kept = std::make_unique<CurveBuffer>();
            int n = 0;
            qsizetype bad = 0; // the samples of the errors come in ascending order
            // One pass suffices because the reader appends sample indices in increasing order, so
            // `bad` only moves forward.
            for (int i = 1; i <= r.pointsRead; ++i) {
                if (bad < r.errorSamples.size() && r.errorSamples[bad] == i) {
                    ++bad;
                    continue;
                }
                ++n;
                for (int row = 0; row < CurveRows; ++row)
                    kept->set(row, n, curve->at(row, i));
            }
            curve = std::move(kept);
            r.pointsRead = n;
        }
        if (toCsv) {
            // CurveSource::File makes curveCsv start at index 1, where the reader put the first
            // sample.
            csv = curveCsv(*curve, r.pointsRead, CurveSource::File);
            break;
        }
        one.reserve(r.pointsRead);
        two.reserve(r.pointsRead);
        for (int i = 1; i <= r.pointsRead; ++i) {
            const double x = curveAngle(curve->at(0, i), CurveSource::File);
            // Samples with no counts above 0 are left out of a channel's line, so a channel that
            // was not recorded is not drawn along the axis.
            if (curve->at(1, i) > 0)
                one.append({x, double(curve->at(1, i))});
            if (curve->at(2, i) > 0)
                two.append({x, double(curve->at(2, i))});
        }
        xTitle = r.CurveXTitle;
        yTitle = r.CurveYTitle;
        break;
    }
    case DataFileKind::Kinetics: {
        kin = std::make_unique<KinBuffer>();
        // The temperature question always answers yes, so a recorded temperature column is read.
        const KineticsFileRead r = readKineticsFile(bytes, *kin, [] { return true; });
        if (r.pointsRead == 0 && !r.error.isEmpty())
            return fail(message,
                        QStringLiteral("cannot read \"%1\": %2").arg(dataFile, oneLine(r.error)));
        if (!r.error.isEmpty()) {
            skippedLines << (r.linesUnread > 1
                                 ? QStringLiteral("line %1 and the %2 lines after it skipped: %3")
                                       .arg(r.errorLine)
                                       .arg(r.linesUnread - 1)
                                       .arg(reason(r.error))
                                 : QStringLiteral("line %1 skipped: %2")
                                       .arg(r.errorLine)
                                       .arg(reason(r.error)));
        }
        if (toCsv) {
            // Only the first three options are given; channel1, channel2 and subsidiary keep their
            // default true, so the buffer's values are written as read.
            csv =
                kineticsCsv(*kin, r.pointsRead, {r.slope, r.KinAxisTitle == "r.u.", r.temperature});
            break;
        }
        const KineticsDrawing drawing = fileDrawing(r.slope, r.KinAxisTitle);
        one.reserve(r.pointsRead);
        two.reserve(r.pointsRead);
        for (int i = 1; i <= r.pointsRead; ++i) {
            const PlottedPoint p = plottedPoint(*kin, i, drawing);
            // A point whose channel value is absent is skipped for that channel only.
            if (p.channel1)
                one.append({p.minutes, *p.channel1});
            if (p.channel2)
                two.append({p.minutes, *p.channel2});
        }
        // Drawn as the kinetics window draws the file when it is opened.
        events = storedRunEvents(dataFile);
        // The lambda holds `kin` and `drawing` by reference; both outlive the call to
        // breakMinutes.
        breaks = breakMinutes(events, r.pointsRead, [&kin, &drawing](int i) {
            return plottedPoint(*kin, i, drawing).minutes;
        });
        xTitle = r.KinTimeTitle;
        yTitle = titleForUnit(drawing.unit);
        break;
    }
    case DataFileKind::Other:
        return fail(
            message,
            QStringLiteral("cannot read \"%1\": not a curve or kinetics data file").arg(dataFile));
    }

    // The skipped lines are handed out before the lenient check, so the caller can list them even
    // when nothing is written.
    if (!skippedLines.isEmpty()) {
        if (skipped) {
            // At most kListed texts are listed; e.g. 25 skipped lines give 20 texts plus "5 more
            // lines skipped".
            for (int i = 0; i < skippedLines.size() && i < kListed; ++i)
                *skipped << QStringLiteral("\"%1\" %2").arg(dataFile, skippedLines[i]);
            if (skippedLines.size() > kListed)
                *skipped << QStringLiteral("\"%1\": %2 more lines skipped")
                                .arg(dataFile)
                                .arg(skippedLines.size() - kListed);
        }
        if (!lenient)
            return fail(message, QStringLiteral("\"%1\" has lines that could not be read; nothing "
                                                "written (--lenient writes what could be read)")
                                     .arg(dataFile));
    }

    if (toCsv) {
        if (auto error = writeFileAtomically(outFile, csv))
            return fail(message, QStringLiteral("cannot write \"%1\": %2").arg(outFile, *error));
        return 0;
    }
    // For a curve file `breaks` and `events` stay empty, so the same drawing steps serve both
    // kinds.
    platform::Chart chart;
    chart.resize(size);
    chart.setTitle(QFileInfo(dataFile).fileName());
    const int s1 =
        chart.addSeries(platform::SeriesKind::FastLine, QStringLiteral("Channel 1"), kChannel1);
    const int s2 =
        chart.addSeries(platform::SeriesKind::FastLine, QStringLiteral("Channel 2"), kChannel2);
    appendPieces(chart, s1, splitAtBreaks(one, breaks));
    appendPieces(chart, s2, splitAtBreaks(two, breaks));
    addEventMarks(chart, events);
    chart.setAxisTitle(platform::ChartAxis::Bottom, xTitle);
    chart.setAxisTitle(platform::ChartAxis::Left, yTitle);
    chart.setLegendVisible(true);
    chart.flush();
    // `kind` can only be "png" or "svg" here, because a CSV has already returned.
    const bool ok = kind == "png" ? chart.savePng(outFile, size) : chart.saveSvg(outFile, size);
    // The save calls report only success, so this message carries no reason.
    if (!ok)
        return fail(message, QStringLiteral("cannot write \"%1\"").arg(outFile));
    return 0;
}
