/*
 * Runs the command-line analysis of binding curves. analyseOptions checks the arguments and builds
 * AnalyseOptions. runAnalyse then loads each curve from a kinetics file channel or from a
 * sensorgram table and may subtract a blank cycle. It fills the wizard's slots for the interval
 * report (autoPoints, CalcPointSet, CalcConstants), then fits all cycles globally in molar units.
 * analyseCommand puts the report on standard output and each message, with the program prefix, on
 * standard error. It can also write the fit as JSON. Exit codes are 0 for a good fit, 4 for an
 * unreliable fit and 3 for a failed fit; 1 means bad arguments, unreadable input or a JSON file
 * that could not be written.
 */
#include "analysis/analyse_command.h"

#include "files/data_file.h"
#include "files/recorded_injection.h"
#include "files/sensorgram_table.h"
#include "state/measure_state.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace analysis {

namespace {

// Carriage returns and line feeds become spaces and runs of blanks collapse, so each message takes
// exactly one line of the error output.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// An unreadable outcome carries exit code 1, the message and an empty report, so analyseCommand
// prints only the error and writes no JSON.
AnalyseOutcome unreadable(AnalyseOutcome out, const QString& error) {
    out.exitCode = 1;
    out.error = error;
    out.report.clear();
    return out;
}

// The C locale makes "." the decimal point whatever the system locale is; non-finite results are
// refused like unreadable text.
bool parseNumber(const QString& text, double& value) {
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

// "START:END" in seconds.
bool parseInjection(const QString& start, const QString& end, double& ts, double& te) {
    // Both numbers must be finite and END strictly after START: "5:5" and "9:5" fail.
    return parseNumber(start, ts) && parseNumber(end, te) && te > ts;
}

// A curve as loaded: times in seconds, the raw time unit for the wizard's slot, values unscaled.
struct Loaded {
    QString name;
    std::vector<double> raw, t, y;
    // Taken from the file's slope flag: when set, raw times are tenths of a second and t = raw *
    // 0.1.
    bool tenths = false;
    QString timeTitle = QStringLiteral("min");
    QString axisTitle;
};

// The channel's kinetics of a data file, points 1 .. pointsRead - 1 as the wizard takes them.
std::optional<Loaded> loadKinetics(const QString& file, const AnalyseOptions& options,
                                   QString* error) {
    // readDataFileContent fills both buffers. kin->at(column, point) holds the time in column 0
    // and the two channels in columns 1 and 2.
    auto kin = std::make_unique<KinBuffer>();
    auto curve = std::make_unique<CurveBuffer>();
    // Checking for a regular file first gives a missing path the "no such file" message before any
    // reading is tried.
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("cannot read %1: no such file").arg(file);
        return std::nullopt;
    }
    // The callback passed here always returns false.
    const DataFileRead read = readDataFileContent(file, *curve, *kin, [] { return false; });
    if (!read.error.isEmpty()) {
        *error = QStringLiteral("cannot read %1: %2").arg(file, read.error);
        return std::nullopt;
    }
    if (read.kind != DataFileKind::Kinetics) {
        *error = QStringLiteral("%1 is not a kinetics file").arg(file);
        return std::nullopt;
    }
    if (!read.kinetics.error.isEmpty()) {
        *error = file + QStringLiteral(": ") + oneLine(read.kinetics.error);
        return std::nullopt;
    }
    if (read.kinetics.pointsRead < 2) {
        *error = QStringLiteral("%1 holds no kinetics to analyse").arg(file);
        return std::nullopt;
    }
    Loaded l;
    l.name = QFileInfo(file).fileName();
    l.tenths = read.kinetics.slope;
    l.timeTitle = read.kinetics.KinTimeTitle;
    l.axisTitle = read.kinetics.KinAxisTitle;
    const double toSeconds = l.tenths ? 0.1 : 1.0;
    for (int i = 1; i < read.kinetics.pointsRead; ++i) {
        // Times are written in whole tenths of a second: at the shortest period two points can
        // carry the same time, and only the first of them is taken.
        if (!l.t.empty() && !(kin->at(0, i) * toSeconds > l.t.back()))
            continue;
        // Example: raw times 12, 12, 13 in tenths give t = 1.2 and 1.3. The second 12 was skipped
        // above, so t stays strictly increasing, which the binary search in subtractBlank relies
        // on.
        l.raw.push_back(kin->at(0, i));
        l.t.push_back(kin->at(0, i) * toSeconds);
        // Any channel other than 2 reads column 1. In difference mode this value is unused and the
        // curve is column 1 minus column 2.
        const double a = kin->at(options.channel == 2 ? 2 : 1, i);
        l.y.push_back(options.difference ? kin->at(1, i) - kin->at(2, i) : a);
    }
    return l;
}

std::optional<SensorgramTable> loadTable(const QString& file, QString* error) {
    QFile f(file);
    // A path that is a file but cannot be opened is also reported as "no such file".
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: no such file").arg(file);
        return std::nullopt;
    }
    SensorgramTable table = readSensorgramTable(f.readAll());
    if (!table.error.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(file, table.error);
        return std::nullopt;
    }
    return table;
}

// The table's x values serve as both raw and second times, so tenths stays false. The name joins
// the file name, the 1-based curve number and the curve title, for example "run.txt #2 title".
Loaded tableCurve(const SensorgramCurve& c, const QString& file, int index) {
    Loaded l;
    l.name =
        QStringLiteral("%1 #%2 %3").arg(QFileInfo(file).fileName()).arg(index + 1).arg(c.title);
    l.raw = c.x;
    l.t = c.x;
    l.y = c.y;
    l.timeTitle = QStringLiteral("min");
    return l;
}

// The zero-concentration cycle subtracted point by point, interpolated on its time axis; points
// outside it cannot be referenced and are dropped.
void subtractBlank(Loaded& l, const Loaded& blank) {
    // The copy keeps name, tenths and titles; only the three point arrays are rebuilt.
    Loaded out = l;
    out.raw.clear(), out.t.clear(), out.y.clear();
    for (std::size_t i = 0; i < l.t.size(); ++i) {
        // lower_bound needs blank.t in ascending order.
        const auto it = std::lower_bound(blank.t.begin(), blank.t.end(), l.t[i]);
        // A time after the blank's last point, or before its first, is dropped; a time equal to
        // the first point is kept. Example: with a blank at 0, 1, 2, the times -1 and 2.5 are
        // dropped and 0 is kept.
        if (it == blank.t.end() || (it == blank.t.begin() && *it != l.t[i]))
            continue;
        const std::size_t j = static_cast<std::size_t>(it - blank.t.begin());
        double b = blank.y[j];
        // Here j is at least 1, because the iterator is at begin only on an exact match. Example:
        // a blank with y 4 at t 1 and y 6 at t 2 gives b = 4 + 2 * 0.5 = 5 at t 1.5.
        if (*it != l.t[i]) {
            const double t0 = blank.t[j - 1], t1 = blank.t[j];
            b = blank.y[j - 1] + (blank.y[j] - blank.y[j - 1]) * (l.t[i] - t0) / (t1 - t0);
        }
        out.raw.push_back(l.raw[i]);
        out.t.push_back(l.t[i]);
        out.y.push_back(l.y[i] - b);
    }
    l = std::move(out);
}

// The slot arrays are used from index 1 to SlotPoints, and entries past the curve's length are
// zeroed. Times stay in the file's raw unit and values are multiplied by ValueScale. The return
// value counts points that did not fit; runAnalyse reports them as cut.
int fillSlot(AssSlot& slot, const Loaded& l) {
    const int available = static_cast<int>(l.t.size());
    const int n = std::min(available, SlotPoints);
    for (int i = 1; i <= SlotPoints; ++i) {
        slot.t[i] = i <= n ? l.raw[i - 1] : 0.0;
        slot.v[i] = i <= n ? l.y[i - 1] * ValueScale : 0.0;
    }
    slot.n = n;
    slot.tenths = l.tenths;
    return available - n;
}

QJsonValue finite(double v) {
    // JSON has no NaN or infinity, so such values are written as null.
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::optional<AnalyseInput> parseAnalyseInput(const QString& text, QString* error) {
    const auto fail = [&](const QString& message) -> std::optional<AnalyseInput> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // FILE:CONC:START:END is tried first. Everything before the last three parts is joined back,
    // so a file name may contain colons: "C:\d\a.kin:1e-9:30:150" gives the file "C:\d\a.kin".
    const QStringList parts = text.split(QLatin1Char(':'));
    AnalyseInput input;
    // FILE:CONC:START:END when the last three parts are numbers and a file name is left.
    if (parts.size() >= 4) {
        double c, ts, te;
        const QString file = parts.mid(0, parts.size() - 3).join(QLatin1Char(':'));
        // If any of the last three parts is not a number, parsing falls through to FILE:CONC:
        // "a:b:c:1e-9" is the file "a:b:c" at concentration 1e-9.
        if (!file.isEmpty() && parseNumber(parts[parts.size() - 3], c) &&
            parseNumber(parts[parts.size() - 2], ts) && parseNumber(parts.last(), te)) {
            // Once the three numbers are read the text is taken as having an injection, so a zero
            // concentration or a reversed interval is an error here rather than a different
            // reading.
            if (!(c > 0))
                return fail(QStringLiteral("bad concentration in \"%1\": a number above zero is "
                                           "needed")
                                .arg(text));
            if (!(te > ts))
                return fail(QStringLiteral("bad injection in \"%1\": START must come before END")
                                .arg(text));
            input.file = file;
            input.concentration = c;
            input.injectionStart = ts;
            input.injectionEnd = te;
            return input;
        }
    }
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // A colon at index 0 leaves an empty file name; a colon at the end leaves no concentration.
    if (colon <= 0 || colon == text.size() - 1)
        return fail(QStringLiteral("\"%1\" is not FILE:CONC").arg(text));
    double c = 0;
    if (!parseNumber(text.mid(colon + 1), c) || !(c > 0))
        return fail(
            QStringLiteral("bad concentration in \"%1\": a number above zero is needed").arg(text));
    input.file = text.left(colon);
    input.concentration = c;
    return input;
}

bool analyseOptions(const AnalyseArguments& a, AnalyseOptions& options, QString* error) {
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    options = AnalyseOptions{};
    // --injection is parsed first because inputs without their own START:END fall back to it
    // further down.
    double defaultStart = NotGiven, defaultEnd = NotGiven;
    if (!a.injection.isEmpty()) {
        const QStringList se = a.injection.split(QLatin1Char(':'));
        if (se.size() != 2 || !parseInjection(se[0], se[1], defaultStart, defaultEnd))
            return fail(QStringLiteral("--injection must be START:END in seconds, START < END"));
    }
    if (!a.conc.isEmpty()) {
        // One table, its curves at the concentrations of the list; "-" skips a curve.
        if (a.inputs.size() != 1)
            return fail(QStringLiteral("--conc goes with exactly one table: --analyse TABLE "
                                       "--conc C1,C2,..."));
        options.table = true;
        const QStringList items = a.conc.split(QLatin1Char(','));
        // The curve index k also counts skipped items, so "1e-9,-,2e-9" uses the table's curves 0
        // and 2. Each item is appended to the table path, so CONC and CONC:START:END both go
        // through parseAnalyseInput.
        for (int k = 0; k < items.size(); ++k) {
            const QString item = items[k].trimmed();
            if (item.isEmpty() || item == QLatin1String("-"))
                continue;
            const auto input = parseAnalyseInput(a.inputs.first() + QLatin1Char(':') + item, error);
            if (!input)
                return fail(QStringLiteral("--conc: \"%1\" is not CONC or CONC:START:END above "
                                           "zero")
                                .arg(item));
            AnalyseInput in = *input;
            in.file = a.inputs.first();
            in.curve = k;
            options.inputs.push_back(in);
        }
        if (options.inputs.empty())
            return fail(QStringLiteral("--conc names no curve"));
    } else {
        if (a.inputs.isEmpty())
            return fail(
                QStringLiteral("--analyse needs FILE:CONC inputs (or a TABLE with --conc)"));
        for (const QString& text : a.inputs) {
            const auto input = parseAnalyseInput(text, error);
            if (!input)
                return false;
            options.inputs.push_back(*input);
        }
    }
    // There is one wizard slot per curve, so at most SlotCount curves fit.
    if (static_cast<int>(options.inputs.size()) > SlotCount)
        return fail(QStringLiteral("--analyse takes at most %1 curves").arg(SlotCount));
    // Inputs without their own START:END take the --injection default. injectionDefault records
    // that the interval came from it, which lets an injection recorded in the file's notes replace
    // it in runAnalyse.
    for (AnalyseInput& in : options.inputs)
        if (std::isnan(in.injectionStart)) {
            in.injectionStart = defaultStart;
            in.injectionEnd = defaultEnd;
            in.injectionDefault = !std::isnan(defaultStart);
        }
    // "1-2" leaves the channel at its default and sets difference mode instead.
    if (a.channel.isEmpty() || a.channel == QLatin1String("1"))
        options.channel = 1;
    else if (a.channel == QLatin1String("2"))
        options.channel = 2;
    else if (a.channel == QLatin1String("1-2"))
        options.difference = true;
    else
        return fail(QStringLiteral("--channel must be 1, 2 or 1-2"));
    // Table curves carry a single value per point, so only the default channel 1 without
    // difference mode is accepted.
    if (options.table && (options.channel != 1 || options.difference))
        return fail(QStringLiteral("--channel applies to kinetics files, not to a table"));
    if (!a.method.isEmpty() && a.method.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("--method: only auto chooses the intervals without a window"));
    if (!a.average.isEmpty()) {
        bool ok = false;
        const int n = a.average.toInt(&ok);
        if (!ok || n < 1 || n > 30)
            return fail(QStringLiteral("--average must be a whole number from 1 to 30"));
        options.average = n;
    }
    if (a.rmax == QLatin1String("shared"))
        options.sharedRmax = true;
    else if (!a.rmax.isEmpty() && a.rmax != QLatin1String("each"))
        return fail(QStringLiteral("--rmax must be each or shared"));
    if (a.bulk == QLatin1String("off"))
        options.bulk = false;
    else if (!a.bulk.isEmpty() && a.bulk != QLatin1String("on"))
        return fail(QStringLiteral("--bulk must be on or off"));
    // unitInMolar converts concentrations to M for the global fit only; the wizard report uses the
    // numbers as given.
    const std::map<QString, double> units{
        {QStringLiteral("nM"), 1e-9}, {QStringLiteral("uM"), 1e-6}, {QStringLiteral("M"), 1.0}};
    if (!a.concUnit.isEmpty()) {
        const auto unit = units.find(a.concUnit);
        if (unit == units.end())
            return fail(QStringLiteral("--conc-unit must be nM, uM or M"));
        options.concUnit = unit->first;
        options.unitInMolar = unit->second;
    }
    if (!a.plot.isEmpty()) {
        const QString suffix = QFileInfo(a.plot).suffix().toLower();
        if (suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
            return fail(QStringLiteral("--plot needs a .png or .svg file"));
    }
    options.blank = a.blank;
    options.plot = a.plot;
    options.json = a.json;
    return true;
}

// The slot's points start+1 .. end are taken, clipped to 1 .. n. fillSlot's scaling is undone:
// tenths are divided by 10 and values by ValueScale. Example: start 0, end 5 and n 3 give points
// 1, 2 and 3.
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
    if (count < 1 || count > SlotCount)
        return unreadable(out, QStringLiteral("--analyse needs one to %1 curves").arg(SlotCount));

    // 1. The curves, each referenced as asked.
    std::vector<Loaded> curves;
    std::optional<SensorgramTable> table;
    QString error;
    for (const AnalyseInput& in : options.inputs) {
        if (options.table) {
            // In table mode every input names the same file, so the table is read only once, for
            // the first input.
            if (!table && !(table = loadTable(in.file, &error)))
                return unreadable(out, error);
            if (in.curve >= static_cast<int>(table->curves.size()))
                return unreadable(out, QStringLiteral("%1 holds %2 curves, --conc names more")
                                           .arg(in.file)
                                           .arg(table->curves.size()));
            curves.push_back(tableCurve(table->curves[in.curve], in.file, in.curve));
        } else {
            auto l = loadKinetics(in.file, options, &error);
            if (!l)
                return unreadable(out, error);
            curves.push_back(std::move(*l));
        }
    }
    if (!options.blank.isEmpty()) {
        QFile f(options.blank);
        // Only the first 4096 bytes are read to choose the blank's format, and its first four
        // bytes decide whether it is a data file. A blank that cannot be opened gives an empty
        // head and takes the kinetics path, which reports the missing file.
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
        std::optional<Loaded> blank;
        if (dataFileKind(head.left(4)) == DataFileKind::Other && looksLikeSensorgramTable(head)) {
            const auto t = loadTable(options.blank, &error);
            if (!t)
                return unreadable(out, error);
            if (t->curves.empty())
                return unreadable(out, QStringLiteral("%1 holds no curve").arg(options.blank));
            blank = tableCurve(t->curves.front(), options.blank, 0);
        } else {
            // A kinetics blank is read with the same channel or difference choice as the curves.
            blank = loadKinetics(options.blank, options, &error);
            if (!blank)
                return unreadable(out, QStringLiteral("--blank: ") + error);
        }
        for (Loaded& l : curves) {
            subtractBlank(l, *blank);
            // Fewer than four points left after subtraction count as no shared time range.
            if (l.t.size() < 4)
                return unreadable(out, QStringLiteral("%1 and the blank %2 share no time range")
                                           .arg(l.name, options.blank));
        }
    }

    // 2. The wizard's report with automatic intervals. Its failures are reported and do not
    // stop the global fit.
    QString report;
    auto data = std::make_unique<AssData>();
    std::array<double, SlotCount> conc{};
    for (int q = 0; q < count; ++q) {
        const int dropped = fillSlot(data->slot[q], curves[q]);
        if (dropped > 0)
            report += cutReportLine(q, dropped);
        report += QStringLiteral("  Concentration #%1  loaded from file \"%2\"  \r")
                      .arg(q + 1)
                      .arg(QFileInfo(options.inputs[q].file).fileName());
        // Concentrations go to the wizard unconverted, so its report shows them in the user's
        // unit.
        conc[q] = options.inputs[q].concentration;
    }
    std::array<int, SlotCount> start{}, end{};
    for (int q = 0; q < count; ++q) {
        autoPoints(data->slot[q], start[q], end[q]);
        report += pointReportLine(q, conc[q], data->slot[q], start[q], end[q], curves[q].timeTitle,
                                  curves[q].axisTitle);
    }
    // A single curve gives only the interval lines; rate constants need at least two
    // concentrations. CalcPointSet and CalcConstants get count - 1.
    if (count >= 2) {
        const PointSetResult points =
            CalcPointSet(*data, count - 1, start, end, options.average, out.K_s);
        out.messages << points.messages;
        if (!points.notEnough) {
            out.constants = CalcConstants(conc, out.K_s, count - 1);
            out.messages << out.constants.messages;
            report += out.constants.reportLine;
        }
    }
    // The wizard's report lines end in '\r'; they become newlines for text output.
    report.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (out.constants.valid) {
        // The unit note follows the curves' time units: all in tenths gives "0.1 s", none gives
        // "second", and a mix gives "unit".
        const bool allTenths =
            std::all_of(curves.begin(), curves.end(), [](const Loaded& l) { return l.tenths; });
        const bool noTenths =
            std::none_of(curves.begin(), curves.end(), [](const Loaded& l) { return l.tenths; });
        report += QStringLiteral("\n  (K_ass and K_diss per %1 of file time)\n")
                      .arg(allTenths  ? QStringLiteral("0.1 s")
                           : noTenths ? QStringLiteral("second")
                                      : QStringLiteral("unit"));
    } else {
        report += QStringLiteral("\n  (K_ass and K_diss not computed)\n");
    }
    report += QLatin1Char('\n');

    // 3. The global fit of the whole cycles, concentrations in M.
    std::vector<FitKinetics> kinetics;
    for (int q = 0; q < count; ++q) {
        FitKinetics k;
        k.name = curves[q].name;
        k.concentration = options.inputs[q].concentration * options.unitInMolar;
        // The global fit takes the curves' second times and unscaled values, not the slots, so
        // SlotPoints and the cut points do not limit it.
        k.t = curves[q].t;
        k.y = curves[q].y;
        const AnalyseInput& in = options.inputs[q];
        k.injectionStart = in.injectionStart;
        k.injectionEnd = in.injectionEnd;
        // A kinetics file whose notes record its injection needs no START:END of its own.
        if (!options.table && (std::isnan(in.injectionStart) || in.injectionDefault))
            if (const auto recorded = recordedInjectionOf(in.file)) {
                k.injectionStart = recorded->start;
                k.injectionEnd = recorded->end;
                k.injectionRecorded = true;
            }
        kinetics.push_back(std::move(k));
    }
    out.fit = globalFit(kinetics, {options.sharedRmax, options.bulk});
    report += globalFitReport(out.fit, options.concUnit, options.unitInMolar) + QLatin1Char('\n');
    out.report = report;
    switch (out.fit.status) {
    case FitStatus::Ok:
        out.exitCode = 0;
        break;
    case FitStatus::Unreliable:
        out.exitCode = 4;
        break;
    case FitStatus::Failed:
        out.exitCode = 3;
        out.error = QStringLiteral("the global fit failed: ") + oneLine(out.fit.reasons.join("; "));
        break;
    }
    return out;
}

// Every fitted constant is null when the fit has no constants. Per-curve Rmax, offset, bulk and
// rms are null for curves the fit did not use, and bulk is also null where it was not fitted.
QByteArray analyseJson(const GlobalFitResult& fit) {
    QJsonObject o;
    o[QStringLiteral("status")] = statusText(fit.status);
    o[QStringLiteral("reasons")] = QJsonArray::fromStringList(fit.reasons);
    const bool have = fit.hasConstants();
    const auto constant = [&](double v) { return have ? finite(v) : QJsonValue(QJsonValue::Null); };
    o[QStringLiteral("ka")] = constant(fit.ka);
    o[QStringLiteral("ka_se")] = constant(fit.kaError);
    o[QStringLiteral("kd")] = constant(fit.kd);
    o[QStringLiteral("kd_se")] = constant(fit.kdError);
    o[QStringLiteral("KD")] = constant(fit.KD);
    o[QStringLiteral("KD_se")] = constant(fit.KDError);
    o[QStringLiteral("ka_kd_correlation")] = constant(fit.correlation);
    const bool steady = have && fit.steady.ok;
    o[QStringLiteral("KD_steady")] = steady ? finite(fit.steady.KD) : QJsonValue();
    o[QStringLiteral("KD_steady_se")] = steady ? finite(fit.steady.KDError) : QJsonValue();
    o[QStringLiteral("chi_square")] = constant(fit.chiSquare);
    o[QStringLiteral("reduced_chi_square")] = constant(fit.reducedChiSquare);
    o[QStringLiteral("noise")] = constant(fit.noise);
    o[QStringLiteral("rmax")] = fit.sharedRmax ? QStringLiteral("shared") : QStringLiteral("each");
    o[QStringLiteral("bulk")] = fit.bulk;
    QJsonArray curves;
    for (const FitCurve& c : fit.curves) {
        QJsonObject j;
        j[QStringLiteral("file")] = c.name;
        j[QStringLiteral("conc")] = finite(c.concentration);
        // An injection is written only when its end lies after its start; otherwise both fields
        // are null.
        j[QStringLiteral("injection_start")] =
            c.injectionEnd > c.injectionStart ? finite(c.injectionStart) : QJsonValue();
        j[QStringLiteral("injection_end")] =
            c.injectionEnd > c.injectionStart ? finite(c.injectionEnd) : QJsonValue();
        j[QStringLiteral("injection_found")] = c.detected;
        j[QStringLiteral("injection_recorded")] = c.recorded;
        j[QStringLiteral("used")] = c.used;
        const bool fitted = have && c.used;
        j[QStringLiteral("Rmax")] = fitted ? finite(c.rmax) : QJsonValue();
        j[QStringLiteral("offset")] = fitted ? finite(c.offset) : QJsonValue();
        j[QStringLiteral("bulk")] = fitted && c.bulkFitted ? finite(c.bulk) : QJsonValue();
        j[QStringLiteral("rms")] = fitted ? finite(c.rms) : QJsonValue();
        curves.append(j);
    }
    o[QStringLiteral("curves")] = curves;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

AnalyseCommandOutput analyseCommand(const AnalyseArguments& arguments) {
    AnalyseCommandOutput output;
    const QString prefix = QStringLiteral("korvane9: ");
    AnalyseOptions options;
    QString error;
    // Bad arguments give exit code 1, one error line and no report.
    if (!analyseOptions(arguments, options, &error)) {
        output.exitCode = 1;
        output.err = prefix + oneLine(error) + QLatin1Char('\n');
        return output;
    }
    const AnalyseOutcome outcome = runAnalyse(options);
    for (const QString& message : outcome.messages)
        output.err += prefix + oneLine(message) + QLatin1Char('\n');
    output.out = outcome.report;
    output.exitCode = outcome.exitCode;
    output.fit = outcome.fit;
    // Unreadable input stops here: the messages and error are printed and no JSON is written.
    if (outcome.exitCode == 1) {
        output.err += prefix + outcome.error + QLatin1Char('\n');
        return output;
    }
    if (outcome.exitCode == 3)
        output.err += prefix + outcome.error + QLatin1Char('\n');
    // JSON is written for a good, unreliable or failed fit. A write failure turns the exit code
    // into 1, but the report on standard output stays.
    if (!options.json.isEmpty()) {
        if (auto failed = writeFileAtomically(options.json, analyseJson(outcome.fit))) {
            output.err +=
                prefix + QStringLiteral("cannot write %1: %2\n").arg(options.json, *failed);
            output.exitCode = 1;
        }
    }
    // The plot path is only handed back; nothing here draws it.
    output.plot = options.plot;
    return output;
}

} // namespace analysis
