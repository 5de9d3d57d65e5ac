#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The device data file that comes with an instrument ("Device9dat.dat" beside the program) and
// that the initialisation dialog writes: plain text, one value a line, CR LF line ends. Each line
// starts with its value; the writer follows it with " - " and a label, which the reader skips.
//
//   1 model name          5 (empty)               9 (reserved, empty)  13 purge: "TRUE" = present
//   2 correction          6 subsidiary pedestal  10 number of pumps
//   3 permitted channels  7 subsidiary gain      11 pump type
//   4 device number       8 enabled channels     12 temperature correction
//
// Lines 1 to 8 must be there; lines 9 to 13 are read as far as the file goes.
struct DeviceData {
    QString deviceName;    // without anything after its first blank
    int correction = 0;    // scan position correction
    int channelCount = 4;  // 4, or 5 with channel 5
    QString deviceNumber;  // at most 4 characters are read
    double pedestal = 0.0; // subsidiary offset, volts
    double amplification = 1.0;
    QString enabledChannels = QStringLiteral("10000000"); // character c: channel c present
    std::optional<int> pumpCount;                         // 0..2
    std::optional<int> pumpType;                          // a pump type code, 0..255
    std::optional<double> temperCorr;                     // degrees C
    std::optional<QString> purge;                         // the whole line 13

    bool hasPurge() const { return purge && purge->contains(QLatin1String("TRUE")); }
};

inline constexpr int kDeviceNumberLength = 4;
inline constexpr int kChannelFlagsLength = 8;

// Reads the file's text. On failure returns nothing and says why (with the line number).
std::optional<DeviceData> parseDeviceData(const QByteArray& text, QString* error = nullptr);
std::optional<DeviceData> readDeviceDataFile(const QString& path, QString* error = nullptr);

// The file's text: lines 1 to 8, line 9 empty, then lines 10 to 13 as far as their values are
// present (a missing value ends the file, since the lines are told apart by position).
QByteArray formatDeviceData(const DeviceData& data);
// Writes beside the target and renames over it, so a failed write leaves the old file whole.
bool writeDeviceDataFile(const QString& path, const DeviceData& data, QString* error = nullptr);
