#include "config/device_data.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

const QString kLabelSeparator = QStringLiteral(" - ");

// The value part of a line: what stands before the writer's " - " label, up to its first blank.
QString valueOf(const QString& line) {
    // For "  AB12 x - device_Name" the head is "AB12 x" and the value is "AB12".
    const qsizetype label = line.indexOf(kLabelSeparator);
    const QString head = (label >= 0 ? line.left(label) : line).trimmed();
    qsizetype end = 0;
    while (end < head.size() && !head.at(end).isSpace())
        ++end;
    return head.left(end);
}

std::optional<int> integerOf(const QString& line) {
    bool ok = false;
    const int v = valueOf(line).toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Reals go into the store scaled by up to 100000; a value that cannot get there is no value.
std::optional<double> realOf(const QString& line) {
    bool ok = false;
    const double v = QLocale::c().toDouble(valueOf(line), &ok);
    // The limit is 2147483647 / 100000, about 21474.8; NaN and infinities are rejected as well.
    constexpr double limit = std::numeric_limits<qint32>::max() / 100000.0;
    if (!ok || !std::isfinite(v) || std::fabs(v) > limit)
        return std::nullopt;
    return v;
}

QStringList linesOf(const QByteArray& text) {
    // Splitting on LF and then dropping a trailing CR reads files with either LF or CR LF line
    // ends.
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // A final line end closes the last line; it does not open another.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

// Always returns false; error is written only when the caller asked for it.
bool fail(QString* error, int line, const QString& what) {
    if (error)
        *error = QStringLiteral("line %1: %2").arg(line).arg(what);
    return false;
}

QString real(double v) {
    // For example, 1.5 becomes "1.50000000000000E+00", whatever the system locale is.
    return QLocale::c().toString(v, 'E', 14);
}

} // namespace

std::optional<DeviceData> parseDeviceData(const QByteArray& text, QString* error) {
    const QStringList lines = linesOf(text);
    if (lines.size() < 8) {
        fail(error, lines.size() + 1, QStringLiteral("the file ends before line 8"));
        return std::nullopt;
    }
    DeviceData d;

    d.deviceName = valueOf(lines[0]);
    if (d.deviceName.isEmpty()) {
        fail(error, 1, QStringLiteral("no device name"));
        return std::nullopt;
    }
    const auto correction = integerOf(lines[1]);
    if (!correction) {
        fail(error, 2, QStringLiteral("the correction is not an integer"));
        return std::nullopt;
    }
    d.correction = *correction;
    const auto channels = integerOf(lines[2]);
    if (!channels) {
        fail(error, 3, QStringLiteral("the channel count is not an integer"));
        return std::nullopt;
    }
    d.channelCount = *channels;
    // Cut at the label too, so that a number shorter than four characters comes back alone.
    d.deviceNumber = valueOf(lines[3].left(kDeviceNumberLength));
    // lines[4] is skipped.
    const auto pedestal = realOf(lines[5]);
    if (!pedestal) {
        fail(error, 6, QStringLiteral("the pedestal is not a number"));
        return std::nullopt;
    }
    d.pedestal = *pedestal;
    const auto amplification = realOf(lines[6]);
    if (!amplification) {
        fail(error, 7, QStringLiteral("the amplification is not a number"));
        return std::nullopt;
    }
    d.amplification = *amplification;
    // Only the first 8 flags are kept; an empty value falls back to channel 1 alone.
    d.enabledChannels = valueOf(lines[7]).left(kChannelFlagsLength);
    if (d.enabledChannels.isEmpty())
        d.enabledChannels = QStringLiteral("10000000");

    // Optional lines; a blank one leaves its value as it was.
    // lines[8] is reserved.
    if (lines.size() > 9 && !valueOf(lines[9]).isEmpty()) {
        const auto count = integerOf(lines[9]);
        if (!count || *count < 0 || *count > 2) {
            fail(error, 10, QStringLiteral("the number of pumps is not 0, 1 or 2"));
            return std::nullopt;
        }
        d.pumpCount = count;
    }
    if (lines.size() > 10 && !valueOf(lines[10]).isEmpty()) {
        const auto type = integerOf(lines[10]);
        if (!type || *type < 0 || *type > 255) {
            fail(error, 11, QStringLiteral("the pump type is not a code 0..255"));
            return std::nullopt;
        }
        d.pumpType = type;
    }
    if (lines.size() > 11 && !valueOf(lines[11]).isEmpty()) {
        const auto corr = realOf(lines[11]);
        if (!corr) {
            fail(error, 12, QStringLiteral("the temperature correction is not a number"));
            return std::nullopt;
        }
        d.temperCorr = corr;
    }
    if (lines.size() > 12)
        d.purge = lines[12];
    return d;
}

std::optional<DeviceData> readDeviceDataFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // Far more than any device data file; a larger file is not one.
    constexpr qint64 maxSize = 64 * 1024;
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > maxSize) {
        if (error)
            *error = QStringLiteral("file too large");
        return std::nullopt;
    }
    return parseDeviceData(file.readAll(), error);
}

QByteArray formatDeviceData(const DeviceData& d) {
    QStringList lines{
        d.deviceName + QStringLiteral(" - device_Name"),
        QString::number(d.correction) + QStringLiteral(" - device correction"),
        QString::number(d.channelCount) + QStringLiteral(" - number of permitted channels"),
        d.deviceNumber + QStringLiteral(" - serial number"),
        QString(),
        real(d.pedestal) + QStringLiteral(" - Subsidiary pedestal"),
        real(d.amplification) + QStringLiteral(" - Subsidiary amplification"),
        d.enabledChannels + QStringLiteral(" - enabled channels"),
        QString(),
    };
    if (d.pumpCount) {
        lines << QString::number(*d.pumpCount) + QStringLiteral(" - number of pump");
        if (d.pumpType) {
            lines << QString::number(*d.pumpType) + QStringLiteral(" - type of pump");
            if (d.temperCorr) {
                lines << real(*d.temperCorr) + QStringLiteral(" - temper. correction");
                if (d.purge)
                    lines << *d.purge;
            }
        }
    }
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

bool writeDeviceDataFile(const QString& path, const DeviceData& data, QString* error) {
    QSaveFile file(path);
    // An open, write or commit failure reports QSaveFile's message; without a commit the target
    // file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(formatDeviceData(data)) < 0 ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
