#include "files/batch_export_ui.h"

#include "files/csv_export.h"
#include "files/data_file.h"
#include "measure/state.h"
#include "platform/chart_widget.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

int fail(QString* message, const QString& text) {
    if (message)
        *message = text;
    return 1;
}

QString oneLine(QString text) {
    return text.replace('\r', QStringLiteral(": "));
}

} // namespace

int runBatchExport(const QString& dataFile, const QString& outFile, const QSize& size,
                   QString* message) {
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
    QString xTitle, yTitle;
    QByteArray csv;
    switch (dataFileKind(bytes.left(4))) {
    case DataFileKind::Curve: {
        curve = std::make_unique<CurveBuffer>();
        const CurveFileRead r = readCurveFile(bytes, *curve);
        if (r.pointsRead == 0 && !r.errors.isEmpty())
            return fail(
                message,
                QStringLiteral("cannot read \"%1\": %2").arg(dataFile, oneLine(r.errors.first())));
        if (toCsv) {
            csv = curveCsv(*curve, r.pointsRead, 360);
            break;
        }
        one.reserve(r.pointsRead);
        two.reserve(r.pointsRead);
        for (int i = 1; i <= r.pointsRead; ++i) {
            const double x = curve->at(0, i) / 360.0;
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
        const KineticsFileRead r = readKineticsFile(bytes, *kin, [] { return true; });
        if (r.pointsRead == 0 && !r.error.isEmpty())
            return fail(message,
                        QStringLiteral("cannot read \"%1\": %2").arg(dataFile, oneLine(r.error)));
        const bool relative = r.KinAxisTitle == "r.u.";
        if (toCsv) {
            csv = kineticsCsv(*kin, r.pointsRead, {r.slope, relative, r.temperature});
            break;
        }
        const double t = r.slope ? 600.0 : 60.0;
        const double v = relative ? 1.0 : 360.0;
        one.reserve(r.pointsRead);
        two.reserve(r.pointsRead);
        for (int i = 1; i <= r.pointsRead; ++i) {
            one.append({kin->at(0, i) / t, kin->at(1, i) / v});
            two.append({kin->at(0, i) / t, kin->at(2, i) / v});
        }
        xTitle = r.KinTimeTitle;
        yTitle = r.KinAxisTitle;
        break;
    }
    case DataFileKind::Other:
        return fail(
            message,
            QStringLiteral("cannot read \"%1\": not a curve or kinetics data file").arg(dataFile));
    }

    if (toCsv) {
        if (auto error = writeFileAtomically(outFile, csv))
            return fail(message, QStringLiteral("cannot write \"%1\": %2").arg(outFile, *error));
        return 0;
    }
    platform::Chart chart;
    chart.resize(size);
    chart.setTitle(QFileInfo(dataFile).fileName());
    const int s1 = chart.addSeries(platform::SeriesKind::FastLine, QStringLiteral("Channel 1"),
                                   QColor(0, 0, 255));
    const int s2 = chart.addSeries(platform::SeriesKind::FastLine, QStringLiteral("Channel 2"),
                                   QColor(255, 0, 0));
    // The series are new and empty: taking the lists whole is the same as appending each point.
    chart.replacePoints(s1, one);
    chart.replacePoints(s2, two);
    chart.setAxisTitle(platform::ChartAxis::Bottom, xTitle);
    chart.setAxisTitle(platform::ChartAxis::Left, yTitle);
    chart.setLegendVisible(true);
    chart.flush();
    const bool ok = kind == "png" ? chart.savePng(outFile, size) : chart.saveSvg(outFile, size);
    if (!ok)
        return fail(message, QStringLiteral("cannot write \"%1\"").arg(outFile));
    return 0;
}
