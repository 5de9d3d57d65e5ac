#include "files/view_file.h"

#include "curve/dip.h"
#include "files/text_scanner.h"
#include "state/curve_state.h"
#include "state/measure_state.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Points sit at 1 .. n_t, so index 0 stays unused.
constexpr int kMaxPoints = BufferPoints - 1;

// Only leading blanks go; trailing blanks of the fixed-width field stay.
QString leftTrimmed(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return QString::fromLatin1(text.mid(i));
}

QString readError(int i) {
    return QStringLiteral("Error read file in line #%1\rInvalid number").arg(i);
}

bool readHeader(TextScanner& in, ViewFileRead& r, long long& count) {
    const auto n = in.readInteger();
    if (!n)
        return false;
    count = *n;
    double* fields[] = {&r.x02, &r.x12, &r.y02, &r.y12};
    for (double* f : fields) {
        const auto v = in.readReal();
        if (!v)
            return false;
        *f = *v;
    }
    r.titx2 = leftTrimmed(in.readChars(18));
    r.tity2 = leftTrimmed(in.readChars(18));
    return true;
}

// Reads up to `count` data lines of `columns` numbers into the buffer from the next line on.
void readRows(TextScanner& in, ViewFileRead& r, ViewBuffer& buffer, long long count, int columns,
              bool scaleChannels, bool scalePosition) {
    // A negative count reads nothing; a count above the buffer's capacity is cut to it.
    const int wanted = static_cast<int>(std::clamp<long long>(count, 0, kMaxPoints));
    for (int i = 1; i <= wanted; ++i) {
        if (!in.nextLine())
            break;
        // Blank lines do not count as points; a blank last line ends the reading.
        if (in.lineIsBlank()) {
            if (in.atEnd())
                break;
            --i;
            continue;
        }
        double v[4] = {};
        for (int c = 0; c < columns; ++c) {
            const auto value = in.readReal();
            // n_t keeps the last good row, so what was read before the bad line stays usable.
            if (!value) {
                r.message = readError(i);
                return;
            }
            v[c] = *value;
        }
        // ".spd" files hold degrees; the buffer holds 1/360 degree like every other file.
        if (scalePosition)
            v[0] = std::round(v[0] * Spr2UnitsPerDegree);
        if (scaleChannels) {
            v[1] = std::round(v[1] * Spr2UnitsPerDegree);
            v[2] = std::round(v[2] * Spr2UnitsPerDegree);
        }
        for (int row = 0; row < columns; ++row)
            buffer.set(row, i, v[row]);
        // A file counts as two-channel when any row has both channel values nonzero.
        if (v[1] != 0 && v[2] != 0)
            r.twoChannels = true;
        r.n_t = i;
    }
}

} // namespace

ViewBuffer::ViewBuffer() : data_(new double[Rows * BufferPoints]()) {}

double ViewBuffer::at(int row, int index) const {
    // Out-of-range reads give 0 and out-of-range writes are ignored.
    if (row < 0 || row >= Rows || index < 0 || index >= BufferPoints)
        return 0.0;
    return data_[row * BufferPoints + index];
}

void ViewBuffer::set(int row, int index, double value) {
    if (row < 0 || row >= Rows || index < 0 || index >= BufferPoints)
        return;
    data_[row * BufferPoints + index] = value;
}

ViewFileRead ReadViewFile(const QByteArray& bytes, const QString& fileName,
                          std::optional<bool> windowCurveView, ViewBuffer& buffer) {
    ViewFileRead r;
    const QString extension = QFileInfo(fileName).suffix().toLower();
    r.spd = extension == "spd";
    r.chg = extension == "chg";

    TextScanner in(bytes);
    QByteArray tag = "spr2";
    // A ".chg" file has no tag line and is read as "spr2".
    if (!r.chg) {
        in.nextLine();
        tag = in.readChars(4);
    }
    // A window that already shows something imposes its kind; an empty one takes the file's tag,
    // so "spr1" makes it a curve window.
    r.curveView = windowCurveView.value_or(tag == "spr1");

    if (r.curveView) {
        if (tag != "spr1") {
            r.message = kViewCurveMismatch;
            return r;
        }
        long long count = 0;
        if (!readHeader(in, r, count)) {
            r.message = readError(0);
            return r;
        }
        in.nextLine(); // line 2 is skipped
        r.accepted = true;
        readRows(in, r, buffer, count, 3, false, r.spd);
        return r;
    }

    if (tag == "spr3") {
        tag = "spr2";
        r.mode_m = 4;
    }
    if (tag != "spr2") {
        r.message = kViewKineticsMismatch;
        return r;
    }
    // The ".chg" layout has no count, so up to 100000 rows are read, cut to the buffer's capacity.
    long long count = 100000;
    if (r.chg) {
        in.nextLine(); // no first header line: data begin on line 3
    } else {
        if (!readHeader(in, r, count)) {
            r.message = readError(0);
            return r;
        }
        r.SPR2Axis = r.tity2.contains("Refr. index") ? 2 : r.tity2.contains("degree") ? 0 : 1;
        if (r.tity2.contains("r.u."))
            r.baseMode = 0;
        else if (r.tity2.contains("degree"))
            r.baseMode = 2;
        in.nextLine();
    }
    in.nextLine();
    r.accepted = true;
    readRows(in, r, buffer, count, 4, r.spd, false);
    return r;
}

ViewSeries viewSeries(const ViewFileRead& f, const ViewBuffer& b) {
    ViewSeries s;
    s.channel1.reserve(f.n_t);
    s.channel2.reserve(f.n_t);
    // Curve files keep only positive intensities. Kinetics files with mode_m other than 4 turn
    // seconds into minutes and values out of buffer units, also keeping only positive values.
    // "spr3" keeps every point, tenths of a second over 600, so 1800 gives 3 minutes.
    for (int i = 1; i <= f.n_t; ++i) {
        const double x = b.at(0, i);
        const double y1 = b.at(1, i);
        const double y2 = b.at(2, i);
        if (f.curveView) {
            if (y1 > 0)
                s.channel1.append({curveAngle(x, CurveSource::File), y1});
            if (y2 > 0)
                s.channel2.append({curveAngle(x, CurveSource::File), y2});
        } else if (f.mode_m != 4) {
            if (y1 > 0)
                s.channel1.append({x / 60, y1 / Spr2UnitsPerDegree});
            if (y2 > 0)
                s.channel2.append({x / 60, y2 / Spr2UnitsPerDegree});
        } else {
            const auto value = [&](double y) {
                return f.SPR2Axis == 2   ? ToAxisUnit(y, UnitRefractiveIndex)
                       : f.SPR2Axis == 1 ? y
                                         : curveAngle(y, CurveSource::Scan);
            };
            s.channel1.append({x / 600, value(y1)});
            s.channel2.append({x / 600, value(y2)});
        }
    }
    return s;
}
