#include "config/device_data.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture files lie in the test data folder given at build time by KORVANE_TEST_DATA.
QString fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/device/") + QLatin1String(name);
}

// Eight valid lines with some of them replaced or added (lines between stay empty).
QByteArray withLines(const QList<std::pair<int, QByteArray>>& changes) {
    // A valid eight-line base; line numbers in changes count from 1.
    QList<QByteArray> lines{"Korvane-6 - device_Name",
                            "3 - device correction",
                            "4 - number of permitted channels",
                            "0042 - serial number",
                            "",
                            "0.0 - Subsidiary pedestal",
                            "1.0 - Subsidiary amplification",
                            "11000000 - enabled channels"};
    for (const auto& [number, text] : changes) {
        while (lines.size() < number)
            lines.append(QByteArray());
        lines[number - 1] = text;
    }
    // Every line, the last included, ends in CRLF.
    return lines.join("\r\n") + "\r\n";
}

QByteArray withLine(int number, const QByteArray& text) {
    return withLines({{number, text}});
}

TEST(DeviceDataTest, CompleteFileGivesEveryValue) {
    QString error;
    const auto d = readDeviceDataFile(fixture("complete.dat"), &error);
    ASSERT_TRUE(d) << error.toStdString();
    EXPECT_EQ(d->deviceName, QStringLiteral("Quandelix-521i"));
    EXPECT_EQ(d->correction, -12);
    EXPECT_EQ(d->channelCount, 5);
    EXPECT_EQ(d->deviceNumber, QStringLiteral("1234")); // six digits in the file
    EXPECT_DOUBLE_EQ(d->pedestal, 0.015);
    EXPECT_DOUBLE_EQ(d->amplification, 0.4);
    EXPECT_EQ(d->enabledChannels, QStringLiteral("11001000"));
    EXPECT_EQ(d->pumpCount, 1);
    EXPECT_EQ(d->pumpType, 4);
    ASSERT_TRUE(d->temperCorr);
    EXPECT_DOUBLE_EQ(*d->temperCorr, -0.25);
    EXPECT_TRUE(d->hasPurge());
}

TEST(DeviceDataTest, EightLineFileLeavesTheOptionalValuesOut) {
    const auto d = readDeviceDataFile(fixture("eight_lines.dat"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->deviceName, QStringLiteral("Korvane-6"));
    EXPECT_EQ(d->deviceNumber, QStringLiteral("42"));
    EXPECT_FALSE(d->pumpCount);
    EXPECT_FALSE(d->pumpType);
    EXPECT_FALSE(d->temperCorr);
    EXPECT_FALSE(d->purge);
    EXPECT_FALSE(d->hasPurge());
}

TEST(DeviceDataTest, MalformedFileIsRefusedWithItsLine) {
    QString error;
    EXPECT_FALSE(readDeviceDataFile(fixture("bad_correction.dat"), &error));
    // The error names the offending line.
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 2:"))) << error.toStdString();
}

TEST(DeviceDataTest, MissingFileIsRefused) {
    QString error;
    EXPECT_FALSE(readDeviceDataFile(fixture("no_such_file.dat"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// One replaced line and the name, serial number and channel mask it should yield.
struct ReadCase {
    const char* what;
    int line;
    QByteArray text;
    QString name, number, channels;
};

TEST(DeviceDataTest, ReadingRulesOfTheTextLines) {
    // The name ends at its first blank, a six-digit serial keeps its first four characters, a
    // short one stands alone, and the mask keeps eight characters, an empty line giving
    // "10000000".
    const ReadCase cases[] = {
        {"name with its label", 1, "Korvane-7 - device_Name", "Korvane-7", "0042", "11000000"},
        {"name ends at its first blank", 1, "Tesmora-6 rev B", "Tesmora-6", "0042", "11000000"},
        {"six-digit number keeps four", 4, "987654 - serial number", "Korvane-6", "9876",
         "11000000"},
        {"short number without its label", 4, "7 - serial number", "Korvane-6", "7", "11000000"},
        {"bare number", 4, "55", "Korvane-6", "55", "11000000"},
        {"empty channel line", 8, "", "Korvane-6", "0042", "10000000"},
        {"channel line keeps eight", 8, "1100100011 - enabled channels", "Korvane-6", "0042",
         "11001000"},
    };
    for (const ReadCase& c : cases) {
        QString error;
        const auto d = parseDeviceData(withLine(c.line, c.text), &error);
        ASSERT_TRUE(d) << c.what << ": " << error.toStdString();
        EXPECT_EQ(d->deviceName, c.name) << c.what;
        EXPECT_EQ(d->deviceNumber, c.number) << c.what;
        EXPECT_EQ(d->enabledChannels, c.channels) << c.what;
    }
}

TEST(DeviceDataTest, RealsInAnyNumberNotation) {
    // The pedestal accepts exponent notation with a signed exponent, a leading blank, a minus sign
    // and a plain integer.
    const std::pair<QByteArray, double> cases[] = {
        {"1.00000000000000E-0002 - Subsidiary pedestal", 0.01},
        {" 1.5E+00", 1.5},
        {"-0.125", -0.125},
        {"3 - Subsidiary pedestal", 3.0},
        {"2e-3", 0.002},
    };
    for (const auto& [text, value] : cases) {
        const auto d = parseDeviceData(withLine(6, text));
        ASSERT_TRUE(d) << text.constData();
        EXPECT_DOUBLE_EQ(d->pedestal, value) << text.constData();
    }
}

TEST(DeviceDataTest, OptionalLinesAreReadAsFarAsTheFileGoes) {
    auto d = parseDeviceData(withLine(10, "2 - number of pump"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pumpCount, 2);
    EXPECT_FALSE(d->pumpType);

    // A blank optional line keeps its value out; the lines after it still count.
    d = parseDeviceData(withLines({{10, " "}, {11, "3"}, {12, "1.0E-01"}}));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->pumpCount);
    EXPECT_EQ(d->pumpType, 3);
    ASSERT_TRUE(d->temperCorr);
    EXPECT_DOUBLE_EQ(*d->temperCorr, 0.1);

    // Only an upper-case TRUE on line 13 means the purge is there.
    EXPECT_TRUE(parseDeviceData(withLine(13, "purge: TRUE"))->hasPurge());
    EXPECT_FALSE(parseDeviceData(withLine(13, "true"))->hasPurge());
    EXPECT_FALSE(parseDeviceData(withLine(13, ""))->hasPurge());

    // Lines ending in LF alone are read the same.
    QByteArray unix = withLine(11, "4");
    // The same text with bare LF line ends.
    unix.replace("\r\n", "\n");
    d = parseDeviceData(unix);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->deviceName, QStringLiteral("Korvane-6"));
    EXPECT_EQ(d->pumpType, 4);
}

TEST(DeviceDataTest, UnreadableValuesRefuseTheFile) {
    // Each case must be refused with an error naming that line.
    const std::pair<int, QByteArray> cases[] = {
        {1, ""},               // no model name
        {1, " - device_Name"}, // no model name before the label
        {2, ""},               // empty correction
        {2, "x12"},            // not an integer
        {2, "12abc - device correction"},
        {3, "four"},
        {6, "abc"},
        {6, "nan"},
        {7, "inf"},
        {7, "1e300"}, // would not fit the store's scaled integer
        {10, "3"},    // no more than two pumps
        {10, "-1"},
        {11, "x"},
        {11, "256"},
        {12, "warm"},
    };
    for (const auto& [line, text] : cases) {
        QString error;
        EXPECT_FALSE(parseDeviceData(withLine(line, text), &error))
            << "line " << line << " '" << text.constData() << "'";
        EXPECT_TRUE(error.startsWith(QStringLiteral("line %1:").arg(line))) << error.toStdString();
    }
}

TEST(DeviceDataTest, FileShorterThanEightLinesIsRefused) {
    QByteArray text = withLine(1, "Korvane-6");
    text.chop(QByteArray("11000000 - enabled channels\r\n").size());
    QString error;
    EXPECT_FALSE(parseDeviceData(text, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 8:"))) << error.toStdString();
    // Empty input is refused too.
    EXPECT_FALSE(parseDeviceData(QByteArray()));
}

// Values for every line except the purge flag.
DeviceData initialisationData() {
    DeviceData d;
    d.deviceName = QStringLiteral("Quandelix-400");
    d.correction = -7;
    d.channelCount = 5;
    d.deviceNumber = QStringLiteral("0815");
    d.pedestal = -0.25;
    d.amplification = 0.37;
    d.enabledChannels = QStringLiteral("11001000");
    d.pumpCount = 2;
    d.pumpType = 1;
    d.temperCorr = 1.23;
    return d;
}

TEST(DeviceDataTest, WrittenFileHasTwelveLabelledLines) {
    const QByteArray text = formatDeviceData(initialisationData());
    QList<QByteArray> lines = text.split('\n');
    // Splitting on LF leaves an empty last item only when the text ends with a line break.
    ASSERT_EQ(lines.takeLast(), QByteArray()); // the last line is closed too
    ASSERT_EQ(lines.size(), 12);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.endsWith('\r'));
    EXPECT_EQ(lines[0], "Quandelix-400 - device_Name\r");
    EXPECT_EQ(lines[3], "0815 - serial number\r");
    EXPECT_EQ(lines[4], "\r");
    // Reals are written in exponent form with 14 decimals and a signed two-digit exponent: -0.25
    // becomes -2.50000000000000E-01.
    EXPECT_EQ(lines[5], "-2.50000000000000E-01 - Subsidiary pedestal\r");
    EXPECT_EQ(lines[7], "11001000 - enabled channels\r");
    EXPECT_EQ(lines[8], "\r");
    EXPECT_EQ(lines[10], "1 - type of pump\r");
    EXPECT_EQ(lines[11], "1.23000000000000E+00 - temper. correction\r");
}

TEST(DeviceDataTest, WrittenFileReadsBackTheSameValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Device9dat.dat"));
    DeviceData written = initialisationData();
    ASSERT_TRUE(writeDeviceDataFile(path, written));
    const auto read = readDeviceDataFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->deviceName, written.deviceName);
    EXPECT_EQ(read->correction, written.correction);
    EXPECT_EQ(read->channelCount, written.channelCount);
    EXPECT_EQ(read->deviceNumber, written.deviceNumber);
    EXPECT_DOUBLE_EQ(read->pedestal, written.pedestal);
    EXPECT_DOUBLE_EQ(read->amplification, written.amplification);
    EXPECT_EQ(read->enabledChannels, written.enabledChannels);
    EXPECT_EQ(read->pumpCount, written.pumpCount);
    EXPECT_EQ(read->pumpType, written.pumpType);
    EXPECT_EQ(read->temperCorr, written.temperCorr);
    EXPECT_FALSE(read->purge);

    // A two-character number comes back alone, not with part of its label.
    written.deviceNumber = QStringLiteral("12");
    // A purge value of "TRUE" is written and reads back as present.
    written.purge = QStringLiteral("TRUE");
    ASSERT_TRUE(writeDeviceDataFile(path, written));
    EXPECT_EQ(readDeviceDataFile(path)->deviceNumber, QStringLiteral("12"));
    EXPECT_TRUE(readDeviceDataFile(path)->hasPurge());
}

TEST(DeviceDataTest, FailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // Missing parent folders make the write fail with an error text.
    EXPECT_FALSE(writeDeviceDataFile(dir.filePath(QStringLiteral("no/such/dir/x.dat")),
                                     initialisationData(), &error));
    EXPECT_FALSE(error.isEmpty());

    // The target is a folder: nothing can be renamed over it, and it stays as it was.
    const QString target = dir.filePath(QStringLiteral("Device7Dat.dat"));
    ASSERT_TRUE(QDir().mkpath(target));
    EXPECT_FALSE(writeDeviceDataFile(target, initialisationData()));
    // The folder is still there after the refused write.
    EXPECT_TRUE(QFileInfo(target).isDir());
}

} // namespace

namespace {

// The demo file shipped in resources describes the instrument the simulated link plays.
TEST(DeviceDataTest, ShippedDemoFileDescribesTheSimulatedInstrument) {
    QString error;
    const auto d =
        readDeviceDataFile(QStringLiteral(KORVANE_SOURCE_DIR "/resources/Device9dat.dat"), &error);
    ASSERT_TRUE(d) << error.toStdString();
    EXPECT_EQ(d->deviceName, QStringLiteral("Korvane-9"));
    EXPECT_EQ(d->channelCount, 5);
    EXPECT_EQ(d->enabledChannels, QStringLiteral("11001000")); // channels 1, 2 and 5
    EXPECT_EQ(d->pumpType, 1);
    EXPECT_TRUE(d->hasPurge());
}

} // namespace
