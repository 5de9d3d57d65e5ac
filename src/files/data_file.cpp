/*
 * Writes and reads the program's text data files. "spr1" curve files hold fixed-width integer
 * rows, and "spr2"/"spr3" kinetics files hold a three-line header and rows of fixed-width reals.
 * The same base name with ".txt" holds a run's notes; there is also a one-line results file. Every
 * write goes through writeFileAtomically. The readers fill a caller's buffer at indices 1 .. n and
 * return what they read, with each error as "Error read file in line #N\r" plus a reason that
 * callers may split at the '\r'.
 */
#include "files/data_file.h"

#include "files/number_format.h"
#include "files/text_scanner.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Points 1 .. kMaxPoints fit the buffers (index 0 is never a point).
constexpr int kMaxPoints = BufferPoints - 1;

QByteArray latin1(const QString& text) {
    return text.toLatin1();
}

// Titles are read back as 18 fixed characters, so a longer one is cut rather than shifting the
// fields after it.
QByteArray title18(const QString& title) {
    // formatS pads the cut title to the full 18 characters, so the readers' readChars(18) always
    // lands on the next field.
    return formatS(latin1(title).left(18), 18);
}

// Only leading spaces and tabs go; trailing ones stay in the title.
QString leftTrimmed(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return QString::fromLatin1(text.mid(i));
}

std::optional<int> readIntValue(TextScanner& in) {
    // Read as a real, so "12.0" is accepted; values beyond the 32-bit range are refused before
    // lround, so the cast cannot overflow; 2.5 rounds to 3.
    const auto value = in.readReal();
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<int>(std::lround(*value));
}

// The value a formatted number reads back as.
double writtenValue(const QByteArray& text) {
    // Text that does not parse counts as 0.
    qsizetype pos = 0;
    return scanReal(text, pos).value_or(0.0);
}

QString lineError(int i, const QString& message) {
    return QStringLiteral("Error read file in line #%1\r%2").arg(i).arg(message);
}

QString badLineText(QByteArrayView line) {
    // At most 40 bytes are shown, and bytes outside printable ASCII become '?', so a binary file
    // still gives a short one-line message.
    QByteArray shown = line.first(std::min<qsizetype>(40, line.size())).toByteArray();
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
            c = '?';
    return QStringLiteral("Invalid number in \"%1\"").arg(QString::fromLatin1(shown));
}

// Data lines left after the current one, up to `most`.
int nonBlankLinesAfter(TextScanner& in, int most) {
    // This advances the scanner, so it is only called once reading is over.
    int n = 0;
    while (n < most && in.nextLine())
        if (!in.lineIsBlank())
            ++n;
    return n;
}

const QString kBufferFull =
    QStringLiteral("The data area holds %1 points; the rest of the file was not read.")
        .arg(kMaxPoints);

} // namespace

// QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves any
// earlier file unchanged; the result is nullopt on success, otherwise the error text.
std::optional<QString> writeFileAtomically(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write is cancelled so that commit is never reached and the partial text is
    // discarded.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

QByteArray curveFileText(const CurveBuffer& curve, int curvePointCount, CurveSource source) {
    QByteArray out;
    // A scan's file skips indices 0 and 1 and ends at count - 1; e.g. a scan count of 187 writes
    // indices 2 .. 186. A file's data is written at 1 .. count.
    const int first = source == CurveSource::Scan ? 2 : 1;
    const int last = std::clamp(source == CurveSource::Scan ? curvePointCount - 1 : curvePointCount,
                                first, BufferPoints - 1);
    // 27 bytes per line: the field widths 6 + 10 + 9 plus the line end.
    out.reserve((last - first + 1) * 27);
    for (int i = first; i <= last; ++i) {
        out += formatI(curve.at(0, i), 6);
        out += formatI(curve.at(1, i), 10);
        out += formatI(curve.at(2, i), 9);
        out += kLineEnd;
    }
    return out;
}

std::optional<QString> WriteCurveFile(const QString& fileName, const CurveBuffer& curve,
                                      int curvePointCount, CurveSource source) {
    // The '\r' puts the system's reason on a second line, as in the readers' errors.
    if (auto error = writeFileAtomically(fileName, curveFileText(curve, curvePointCount, source)))
        return QStringLiteral("Error of writing SPR1 to file %1\r%2").arg(fileName, *error);
    return std::nullopt;
}

QByteArray kineticsFileText(const KinBuffer& kin, const KineticsFileHeader& h) {
    QByteArray out;
    out += h.slope ? "spr3" : "spr2";
    out += "  ";
    const int last = std::clamp(h.points, 0, kMaxPoints);
    // The count is clamped to the buffer, so the header's count matches the rows written below.
    out += formatI(last, 6);
    for (double v : h.KinAxisRange)
        out += formatE(v, 6);
    out += title18(h.KinTimeTitle);
    // Slope files store only "r.u." or "degree"; "spr2" files keep the display title as it is.
    const QString valueTitle = !h.slope                   ? h.KinAxisTitle
                               : h.KinAxisTitle == "r.u." ? QStringLiteral("r.u.")
                                                          : QStringLiteral("degree");
    out += title18(valueTitle);
    out += kLineEnd;
    // readKineticsFile looks for "temperature" in this second line to decide whether a temperature
    // column exists.
    out += h.showTemperature ? "temperature  " : "";
    out += kLineEnd;
    out += h.slope ? "        time(0.1s)" : "       time(s)   ";
    // The reader finds "difference temperature" in this line and then takes the temperature from
    // the sixth column.
    out += h.showTemperature ? "chann.1   chann.2      subsidiary  difference temperature"
                             : "chann.1   chann.2      subsidiary  difference ";
    out += kLineEnd;

    // Row lengths: six 12-wide fields plus the line end, or five without the temperature.
    out.reserve(out.size() + last * (h.showTemperature ? 74 : 62));
    for (int i = 1; i <= last; ++i) {
        const QByteArray y1 = formatF(h.channel1On ? kin.at(1, i) : 0.0, 12, 3);
        const QByteArray y2 = formatF(h.channel2On ? kin.at(2, i) : 0.0, 12, 3);
        out += formatF(kin.at(0, i), 12, 0);
        out += y1;
        out += y2;
        out += formatF(h.subsidiaryOn ? kin.at(3, i) : 0.0, 12, 3);
        // The difference is taken from the values as written with three decimals, so the file's
        // columns agree with each other. E.g. 1.2346 and 0.0004 are written as 1.235 and 0.000,
        // and the difference is written as 1.235, not 1.234.
        out += formatF(writtenValue(y1) - writtenValue(y2), 12, 3);
        if (h.showTemperature)
            out += formatF(kin.at(4, i), 12, 3);
        out += kLineEnd;
    }
    return out;
}

// Gathers the header from the measurement, display, monitor and settings state. The run counts as
// slope kinetics when the last mode was ModeKinetic or ModeKineticFile.
KineticsFileHeader recordedKineticsHeader() {
    const MeasureState& m = measureState();
    const KineticsDisplayState& k = kineticsDisplay();
    const ::Settings& s = ::settings();
    KineticsFileHeader h;
    h.slope = m.LastMode == ModeKinetic || m.LastMode == ModeKineticFile;
    h.points = m.KinShown;
    h.KinAxisRange = k.KinAxisRange;
    h.KinTimeTitle = k.KinTimeTitle;
    h.KinAxisTitle = k.KinAxisTitle;
    h.showTemperature = monitorState().ShowTemperature;
    h.channel1On = s.ChannelOn[1];
    h.channel2On = s.ChannelOn[2];
    h.subsidiaryOn = s.subsidiaryOn;
    return h;
}

std::optional<QString> WriteKineticsFile(const QString& fileName, const KinBuffer& kin,
                                         const KineticsFileHeader& header) {
    return writeFileAtomically(fileName, kineticsFileText(kin, header));
}

// The name is cut at its first dot and the folder part of the string is kept as given; e.g.
// "data/run.1.spr" gives "data/run.txt".
QString notesFileName(const QString& dataFileName) {
    const QFileInfo info(dataFileName);
    QString bare = info.fileName();
    const qsizetype dot = bare.indexOf('.');
    if (dot >= 0)
        bare.truncate(dot);
    const QString folder = dataFileName.left(dataFileName.size() - info.fileName().size());
    return folder + bare + QStringLiteral(".txt");
}

std::optional<QString> writeNotesFile(const QString& dataFileName, const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        out += latin1(line);
        out += kLineEnd;
    }
    return writeFileAtomically(notesFileName(dataFileName), out);
}

// nullopt only when the notes file cannot be opened; an empty file gives an empty list.
std::optional<QStringList> readNotesFile(const QString& dataFileName) {
    QFile file(notesFileName(dataFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringList lines;
    TextScanner in(bytes);
    while (in.nextLine())
        lines << QString::fromLatin1(in.line().toByteArray());
    return lines;
}

std::optional<QString> writeResultsFile(const QString& fileName, const QString& text) {
    return writeFileAtomically(fileName, latin1(text) + kLineEnd);
}

// `time` is in tenths of a second for slope kinetics, otherwise in seconds. It becomes days plus
// 0.0001 day, and the time of day in whole minutes. E.g. 5400 s gives 0.0625 + 0.0001 days, which
// is 90.14 minutes and shows "1h 30m". The 1e-9 keeps a value a hair below a whole minute from
// rounding down.
QString autoSaveStatusText(const QString& fileName, double time, bool slope) {
    const double days = (slope ? time / 24.0 / 36000.0 : time / 24.0 / 3600.0) + 0.0001;
    const double dayFraction = days - std::floor(days);
    const long long minutes = static_cast<long long>(std::floor(dayFraction * 24 * 60 + 1e-9));
    return QStringLiteral("SPR2 save: %1 : %2h %3m ")
        .arg(QFileInfo(fileName).fileName())
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Up to ten characters from the first dot are removed, e.g. "run.spr2" becomes "run".
QString dialogStartName(const QString& lastFile) {
    QString name = lastFile;
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0)
        name.remove(dot, 10);
    return name;
}

// The comparison is exact and case-sensitive.
DataFileKind dataFileKind(const QByteArray& tag) {
    if (tag == "spr1")
        return DataFileKind::Curve;
    if (tag == "spr2" || tag == "spr3")
        return DataFileKind::Kinetics;
    return DataFileKind::Other;
}

CurveFileRead readCurveFile(const QByteArray& bytes, CurveBuffer& curve) {
    CurveFileRead r;
    TextScanner in(bytes);
    in.nextLine();
    in.readChars(4);
    const auto count = readIntValue(in);
    if (!count) {
        r.errors << lineError(0, badLineText(in.line()));
        r.errorLines << 1;
        return r;
    }
    for (int& v : r.CurveAxisRange) {
        const auto value = readIntValue(in);
        if (!value) {
            r.errors << lineError(0, badLineText(in.line()));
            r.errorLines << 1;
            return r;
        }
        v = *value;
    }
    r.CurveXTitle = leftTrimmed(in.readChars(18));
    r.CurveYTitle = leftTrimmed(in.readChars(18));
    r.count = std::max(0, *count);

    const int wanted = std::min(r.count, kMaxPoints);
    for (int i = 1; i <= wanted; ++i) {
        if (!in.nextLine())
            break;
        // A blank line does not use up a sample index; a blank line at the very end finishes the
        // read.
        if (in.lineIsBlank()) {
            if (in.atEnd())
                break;
            --i; // numbers are read across line ends, so a blank line holds no sample
            continue;
        }
        // pointsRead is set before the line is parsed, so a bad line still takes a sample place.
        // Its values are zeroed and its index goes to errorSamples, which lets callers drop it.
        r.pointsRead = i;
        std::optional<int> values[3];
        for (auto& v : values)
            v = readIntValue(in);
        if (!values[0] || !values[1] || !values[2]) {
            r.errors << lineError(i, badLineText(in.line()));
            r.errorLines << in.lineNumber();
            r.errorSamples << i;
            for (int row = 0; row < 3; ++row)
                curve.set(row, i, 0);
            continue;
        }
        for (int row = 0; row < 3; ++row)
            curve.set(row, i, *values[row]);
    }
    // The buffer-full error is given only when a non-blank line follows the last point the buffer
    // can hold; such an error has no entry in errorSamples.
    if (r.count > kMaxPoints && in.nextLine() && !in.lineIsBlank()) {
        r.errors << lineError(kMaxPoints + 1, kBufferFull);
        r.errorLines << in.lineNumber();
    }
    return r;
}

// The header has the same layout as a curve file's, with real-valued axis limits, followed by the
// temperature line and the column-title line. The count is read as an integer and clamped twice:
// `wanted` is limited to the buffer, `count` to the int range.
KineticsFileRead readKineticsFile(const QByteArray& bytes, KinBuffer& kin,
                                  const std::function<bool()>& wantTemperature) {
    KineticsFileRead r;
    TextScanner in(bytes);
    in.nextLine();
    r.slope = in.readChars(4) == "spr3";
    const auto count = in.readInteger();
    if (!count) {
        r.error = lineError(0, badLineText(in.line()));
        r.errorLine = 1;
        return r;
    }
    for (double& v : r.KinAxisRange) {
        const auto value = in.readReal();
        if (!value) {
            r.error = lineError(0, badLineText(in.line()));
            r.errorLine = 1;
            return r;
        }
        v = *value;
    }
    // Every row over the file's points: what the file does not fill is 0, not an earlier run's.
    const int wanted = static_cast<int>(std::clamp<long long>(*count, 0, kMaxPoints));
    for (int row = 0; row < KinRows; ++row)
        for (int i = 0; i <= wanted; ++i)
            kin.set(row, i, 0.0);
    r.KinTimeTitle = leftTrimmed(in.readChars(18));
    r.KinAxisTitle = leftTrimmed(in.readChars(18));
    r.count = static_cast<int>(std::clamp<long long>(*count, 0, std::numeric_limits<int>::max()));

    // Slope kinetics carry a temperature column as well when it was recorded: it is read, not
    // left to whatever the buffer held.
    in.nextLine();
    if (in.line().contains("temperature"))
        r.temperature = true;
    in.nextLine();
    // The writer puts the difference before the temperature; older files have no difference.
    if (in.line().contains("difference temperature"))
        r.temperatureColumn = 5;
    else
        r.temperatureColumn = 4;

    // wantTemperature is asked at most once, and only when the file has a temperature column and a
    // data line is reached.
    bool asked = false;
    for (int i = 1; i <= wanted; ++i) {
        if (!in.nextLine())
            break;
        if (in.lineIsBlank()) {
            if (in.atEnd())
                break;
            --i; // a blank line between points holds no point
            continue;
        }
        if (r.temperature && !asked) {
            asked = true;
            if (wantTemperature && !wantTemperature())
                r.temperature = false;
        }
        // Without temperature, four columns are read: time, channel 1, channel 2 and subsidiary. A
        // file with a difference column then has its difference and temperature ignored. With
        // temperature, five or six are read, and the difference column is read but not kept.
        const int columns = r.temperature ? r.temperatureColumn + 1 : 4;
        double values[6] = {};
        bool ok = true;
        for (int c = 0; c < columns && ok; ++c) {
            const auto v = in.readReal();
            ok = v.has_value();
            values[c] = ok ? *v : 0.0;
        }
        // Reading stops at the first bad line, so the points before it stay valid. linesUnread
        // counts that line plus the non-blank lines left, up to the number of points still wanted.
        if (!ok) {
            r.error = lineError(i, badLineText(in.line()));
            r.errorLine = in.lineNumber();
            r.linesUnread = 1 + nonBlankLinesAfter(in, wanted - i);
            break;
        }
        for (int row = 0; row < 4; ++row)
            kin.set(row, i, values[row]);
        if (r.temperature)
            kin.set(4, i, values[r.temperatureColumn]);
        r.pointsRead = i;
    }
    // Checked only after a clean read that filled all kMaxPoints places, when more data lines
    // follow.
    if (r.error.isEmpty() && r.count > kMaxPoints && r.pointsRead == kMaxPoints && in.nextLine() &&
        !in.lineIsBlank()) {
        r.error = lineError(kMaxPoints + 1, kBufferFull);
        r.errorLine = in.lineNumber();
        r.linesUnread = 1 + nonBlankLinesAfter(in, r.count - kMaxPoints - 1);
    }
    return r;
}

// A file of another kind leaves both results unset, with only its tag and kind filled; a file that
// cannot be opened sets only `error`.
DataFileRead readDataFileContent(const QString& fileName, CurveBuffer& curve, KinBuffer& kin,
                                 const std::function<bool()>& wantTemperature) {
    DataFileRead r;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = file.errorString();
        return r;
    }
    const QByteArray bytes = file.readAll();
    r.tag = QString::fromLatin1(bytes.left(4));
    r.kind = dataFileKind(bytes.left(4));
    if (r.kind == DataFileKind::Curve)
        r.curve = readCurveFile(bytes, curve);
    else if (r.kind == DataFileKind::Kinetics)
        r.kinetics = readKineticsFile(bytes, kin, wantTemperature);
    return r;
}
