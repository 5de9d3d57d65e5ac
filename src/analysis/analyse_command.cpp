#include "analysis/analyse_command.h"

#include "files/data_file.h"
#include "measure/state.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

namespace analysis {

namespace {

QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

AnalyseOutcome unreadable(AnalyseOutcome out, const QString& error) {
    out.exitCode = 1;
    out.error = error;
    out.report.clear();
    return out;
}

AnalyseOutcome incomplete(AnalyseOutcome out, const QString& report, const QString& error) {
    out.exitCode = 3;
    out.error = oneLine(error);
    out.report = QString(report).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

} // namespace

std::optional<AnalyseInput> parseAnalyseInput(const QString& text, QString* error) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1) {
        if (error)
            *error = QStringLiteral("\"%1\" is not FILE:CONC").arg(text);
        return std::nullopt;
    }
    bool ok = false;
    const double c = QLocale::c().toDouble(text.mid(colon + 1).trimmed(), &ok);
    if (!ok || !std::isfinite(c) || !(c > 0)) {
        if (error)
            *error = QStringLiteral("bad concentration in \"%1\": a number above zero is needed")
                         .arg(text);
        return std::nullopt;
    }
    return AnalyseInput{text.left(colon), c};
}

bool analyseOptions(const QStringList& inputs, const QString& channel, const QString& method,
                    const QString& average, const QString& rmax, AnalyseOptions& options,
                    QString* error) {
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (inputs.size() < 2)
        return fail(QStringLiteral("--analyse needs at least two FILE:CONC"));
    if (inputs.size() > SlotCount)
        return fail(QStringLiteral("--analyse takes at most %1 FILE:CONC").arg(SlotCount));
    options.inputs.clear();
    for (const QString& text : inputs) {
        const auto input = parseAnalyseInput(text, error);
        if (!input)
            return false;
        options.inputs.push_back(*input);
    }
    if (channel.isEmpty() || channel == QLatin1String("1"))
        options.channel = 1;
    else if (channel == QLatin1String("2"))
        options.channel = 2;
    else
        return fail(QStringLiteral("--channel must be 1 or 2"));
    if (!method.isEmpty() && method.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("--method: only auto chooses the intervals without a window"));
    if (average.isEmpty()) {
        options.average = 5;
    } else {
        bool ok = false;
        const int n = average.toInt(&ok);
        if (!ok || n < 1 || n > 30)
            return fail(QStringLiteral("--average must be a whole number from 1 to 30"));
        options.average = n;
    }
    if (rmax.isEmpty() || rmax == QLatin1String("each"))
        options.sharedRmax = false;
    else if (rmax == QLatin1String("shared"))
        options.sharedRmax = true;
    else
        return fail(QStringLiteral("--rmax must be each or shared"));
    return true;
}

FitKinetics fitInterval(const AssSlot& slot, int start, int end, double concentration) {
    FitKinetics k;
    k.concentration = concentration;
    const double unit = slot.tenths ? 10.0 : 1.0;
    for (int i = std::max(start + 1, 1); i <= std::min(end, slot.n); ++i) {
        k.t.push_back(slot.t[i] / unit);
        k.y.push_back(slot.v[i] / ValueScale);
    }
    return k;
}

AnalyseOutcome runAnalyse(const AnalyseOptions& options) {
    AnalyseOutcome out;
    const int count = static_cast<int>(options.inputs.size());
    if (count < 2 || count > SlotCount)
        return unreadable(out,
                          QStringLiteral("--analyse needs two to %1 FILE:CONC").arg(SlotCount));

    auto data = std::make_unique<AssData>();
    auto kin = std::make_unique<KinBuffer>();
    auto curve = std::make_unique<CurveBuffer>();
    std::array<double, SlotCount> conc{};
    std::array<QString, SlotCount> timeTitle, axisTitle;
    QString report;

    for (int q = 0; q < count; ++q) {
        const QString& file = options.inputs[q].file;
        if (!QFileInfo(file).isFile())
            return unreadable(out, QStringLiteral("cannot read %1: no such file").arg(file));
        const DataFileRead read = readDataFileContent(file, *curve, *kin, [] { return false; });
        if (!read.error.isEmpty())
            return unreadable(out, QStringLiteral("cannot read %1: %2").arg(file, read.error));
        if (read.kind != DataFileKind::Kinetics)
            return unreadable(out, QStringLiteral("%1 is not a kinetics file").arg(file));
        if (!read.kinetics.error.isEmpty())
            return unreadable(out, file + QStringLiteral(": ") + oneLine(read.kinetics.error));
        if (read.kinetics.pointsRead < 2)
            return unreadable(out, QStringLiteral("%1 holds no kinetics to analyse").arg(file));

        // As in the window: the newest index is the count read, the points before it are taken.
        AssSlot& slot = data->slot[q];
        const int dropped = loadSlot(slot, *kin, read.kinetics.pointsRead, options.channel, true);
        if (dropped > 0)
            report += cutReportLine(q, dropped);
        report += QStringLiteral("  Concentration #%1  loaded from file \"%2\"  \r")
                      .arg(q + 1)
                      .arg(QFileInfo(file).fileName());
        conc[q] = options.inputs[q].concentration;
        slot.tenths = read.kinetics.slope;
        timeTitle[q] = read.kinetics.KinTimeTitle;
        axisTitle[q] = read.kinetics.KinAxisTitle;
    }

    std::array<int, SlotCount> start{}, end{};
    for (int q = 0; q < count; ++q) {
        autoPoints(data->slot[q], start[q], end[q]);
        report += pointReportLine(q, conc[q], data->slot[q], start[q], end[q], timeTitle[q],
                                  axisTitle[q]);
    }

    const PointSetResult points =
        CalcPointSet(*data, count - 1, start, end, options.average, out.K_s);
    out.messages << points.messages;
    if (points.notEnough)
        return incomplete(out, report, points.messages.last());

    out.constants = CalcConstants(conc, out.K_s, count - 1);
    out.messages << out.constants.messages;
    if (!out.constants.valid)
        return incomplete(out, report, texts::PairError);
    report += out.constants.reportLine;
    report.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const auto loaded = std::span(data->slot).first(static_cast<std::size_t>(count));
    const bool allTenths =
        std::all_of(loaded.begin(), loaded.end(), [](const AssSlot& s) { return s.tenths; });
    const bool noTenths =
        std::none_of(loaded.begin(), loaded.end(), [](const AssSlot& s) { return s.tenths; });
    report += QStringLiteral("\n  (K_ass and K_diss per %1 of file time)\n\n")
                  .arg(allTenths  ? QStringLiteral("0.1 s")
                       : noTenths ? QStringLiteral("second")
                                  : QStringLiteral("unit"));

    // The fit runs from each start to the end of its kinetics: the automatic end is the first
    // flattest segment, which noise can put anywhere, and an association kinetics is recorded
    // up to the end of its injection.
    std::vector<FitKinetics> intervals;
    for (int q = 0; q < count; ++q) {
        const AssSlot& slot = data->slot[q];
        intervals.push_back(fitInterval(slot, start[q], slot.n, conc[q]));
    }
    out.fit = globalFit(intervals, options.sharedRmax);
    report += globalFitReport(out.fit) + QLatin1Char('\n');
    if (out.fit.ok)
        report += QStringLiteral("  (each kinetics fitted from its start point to its last point, "
                                 "time in seconds)\n");
    out.report = report;
    if (!out.fit.ok) {
        out.exitCode = 3;
        out.error = oneLine(out.fit.error);
    }
    return out;
}

AnalyseCommandOutput analyseCommand(const QStringList& inputs, const QString& channel,
                                    const QString& method, const QString& average,
                                    const QString& rmax) {
    AnalyseCommandOutput output;
    const QString prefix = QStringLiteral("korvane9: ");
    AnalyseOptions options;
    QString error;
    if (!analyseOptions(inputs, channel, method, average, rmax, options, &error)) {
        output.exitCode = 1;
        output.err = prefix + oneLine(error) + QLatin1Char('\n');
        return output;
    }
    const AnalyseOutcome outcome = runAnalyse(options);
    for (const QString& message : outcome.messages)
        output.err += prefix + oneLine(message) + QLatin1Char('\n');
    if (outcome.exitCode != 0)
        output.err += prefix + outcome.error + QLatin1Char('\n');
    output.out = outcome.report;
    output.exitCode = outcome.exitCode;
    return output;
}

} // namespace analysis
