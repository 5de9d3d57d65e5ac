/*
 * Tests how found serial devices get COM numbers. assignComPorts is pure: from the stored
 * number-to-path map and the devices found, it returns the full map, the entries newly added and
 * the port list named COMn. The store tests point the settings at a temporary ini file and replace
 * the device source with a lambda returning found_. That way ListSerialPorts and deviceForComPort
 * read and write numbers there across simulated runs.
 */
#include "link/port_list.h"

#include "platform/settings_view.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks that each port's Name agrees with its number while collecting the names.
QStringList names(const QVector<TComPrm>& ports) {
    QStringList out;
    for (const TComPrm& p : ports) {
        EXPECT_EQ(p.Name, QStringLiteral("COM%1").arg(p.Nmbr));
        out << p.Name;
    }
    return out;
}

// Builds a found device named by the last part of its path, for example ttyUSB0 for /dev/ttyUSB0.
FoundSerialPort dev(const char* location) {
    const QString path = QString::fromLatin1(location);
    return {path.section(QLatin1Char('/'), -1), path};
}

// stored is the map read from settings, devices is the full map expected after assignment, and
// added holds only the entries that were new.
struct AssignCase {
    const char* what;
    ComPortMap stored;
    QList<FoundSerialPort> found;
    ComPortMap devices;
    ComPortMap added;
};

// A known path keeps its number, and new paths take the lowest free numbers in listing order.
// Numbers of absent devices stay reserved. A system name COMn takes n even over a stored number,
// and the path it displaces is renumbered. Repeated devices and devices with an empty path are
// listed once or dropped. A path stored twice keeps the lower number.
TEST(PortListTest, NumbersOfDevices) {
    const AssignCase cases[] = {
        {"new devices get the lowest numbers in turn",
         {},
         {dev("/dev/ttyUSB0"), dev("/dev/ttyACM0")},
         {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyACM0"}},
         {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyACM0"}}},
        {"a known device keeps its number",
         {{3, "/dev/ttyUSB0"}},
         {dev("/dev/ttyUSB0")},
         {{3, "/dev/ttyUSB0"}},
         {}},
        {"an absent device's number is not given away",
         {{1, "/dev/ttyUSB0"}},
         {dev("/dev/ttyACM0")},
         {{2, "/dev/ttyACM0"}},
         {{2, "/dev/ttyACM0"}}},
        {"gaps are filled",
         {{1, "/dev/ttyS0"}, {3, "/dev/ttyS1"}},
         {dev("/dev/ttyUSB1"), dev("/dev/ttyS1"), dev("/dev/ttyUSB2")},
         {{2, "/dev/ttyUSB1"}, {3, "/dev/ttyS1"}, {4, "/dev/ttyUSB2"}},
         {{2, "/dev/ttyUSB1"}, {4, "/dev/ttyUSB2"}}},
        {"a system COM name keeps its own number",
         {},
         {{"COM4", "\\\\.\\COM4"}},
         {{4, "\\\\.\\COM4"}},
         {}},
        {"a system COM name wins over a stored number",
         {{4, "/dev/ttyUSB0"}},
         {{"COM4", "\\\\.\\COM4"}, dev("/dev/ttyUSB0")},
         {{1, "/dev/ttyUSB0"}, {4, "\\\\.\\COM4"}},
         {{1, "/dev/ttyUSB0"}}},
        {"a system name without a number is numbered like any device",
         {},
         {{"CNCA0", "\\\\.\\CNCA0"}, {"COM1", "\\\\.\\COM1"}},
         {{1, "\\\\.\\COM1"}, {2, "\\\\.\\CNCA0"}},
         {{2, "\\\\.\\CNCA0"}}},
        {"repeated and unlocated devices are listed once or not at all",
         {},
         {dev("/dev/ttyUSB0"), {"ghost", ""}, dev("/dev/ttyUSB0")},
         {{1, "/dev/ttyUSB0"}},
         {{1, "/dev/ttyUSB0"}}},
        {"a device stored twice takes its lower number",
         {{5, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB0"}},
         {dev("/dev/ttyUSB0")},
         {{2, "/dev/ttyUSB0"}},
         {}},
    };
    for (const AssignCase& c : cases) {
        const ComPortListing listing = assignComPorts(c.stored, c.found);
        EXPECT_EQ(listing.devices, c.devices) << c.what;
        EXPECT_EQ(listing.added, c.added) << c.what;
        QStringList expected;
        // ComPortMap iterates in key order, so the port list is expected sorted by number.
        for (auto it = c.devices.cbegin(); it != c.devices.cend(); ++it)
            expected << QStringLiteral("COM%1").arg(it.key());
        EXPECT_EQ(names(listing.ports), expected) << c.what;
    }
}

// With every number up to kMaxComPortNumber taken, the new device gets none and is left out. The
// stored device keeps COM7 and nothing is added.
TEST(PortListTest, DeviceIsLeftOutWhenNoNumberIsLeft) {
    ComPortMap stored;
    for (int n = 1; n <= kMaxComPortNumber; ++n)
        stored.insert(n, QStringLiteral("/dev/old%1").arg(n));
    const ComPortListing listing = assignComPorts(stored, {dev("/dev/ttyUSB9"), dev("/dev/old7")});
    EXPECT_EQ(names(listing.ports), QStringList{QStringLiteral("COM7")});
    EXPECT_TRUE(listing.added.isEmpty());
}

// comPortNumber accepts "COM" in any case followed only by digits, leading zeros allowed, with a
// value from 1 to 255. Signs, spaces, missing digits and overflowing values give no number.
TEST(PortListTest, NumberOfAPortName) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"COM1", 1},
        {"COM12", 12},
        {"COM255", 255},
        {"com7", 7},
        {"COM03", 3},
        {"COM0", std::nullopt},
        {"COM256", std::nullopt},
        {"COM", std::nullopt},
        {"COMx", std::nullopt},
        {"COM 3", std::nullopt},
        {"COM-1", std::nullopt},
        {"COM+1", std::nullopt},
        {"LPT1", std::nullopt},
        {"CNCA0", std::nullopt},
        {"COM99999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(comPortNumber(QString::fromLatin1(name)), number) << name;
}

// Each test gets its own temporary ini file and device list. TearDown restores the previous source
// and the default settings file so other tests see neither.
class PortStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("store.ini"));
        platform::SettingsView::useFile(file_);
        previous_ = setSerialPortSource([this] { return found_; });
    }
    void TearDown() override {
        setSerialPortSource(previous_);
        platform::SettingsView::useFile(QString());
    }
    // Reads the entry back through a separate QSettings on the same file, so the tests check what
    // was written to disk.
    QVariant stored(const char* name) const {
        return QSettings(file_, QSettings::IniFormat)
            .value(QStringLiteral("Software/Norvik/Norvik09/Ports/") + QLatin1String(name));
    }

    QTemporaryDir dir_;
    QString file_;
    QList<FoundSerialPort> found_;
    SerialPortSource previous_;
};

TEST_F(PortStoreTest, NumbersStayAcrossRuns) {
    found_ = {dev("/dev/ttyUSB0")};
    EXPECT_EQ(names(ListSerialPorts()), QStringList{QStringLiteral("COM1")});
    EXPECT_EQ(stored("COM1").toString(), QStringLiteral("/dev/ttyUSB0"));

    // Next run: another adapter is listed first; the known one keeps COM1.
    found_ = {dev("/dev/ttyACM0"), dev("/dev/ttyUSB0")};
    EXPECT_EQ(names(ListSerialPorts()), (QStringList{"COM1", "COM2"}));
    // A number maps back to its path through the stored map.
    EXPECT_EQ(deviceForComPort(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(deviceForComPort(2), QStringLiteral("/dev/ttyACM0"));

    // Unplugged, a number still names its device; an unknown number names none.
    found_ = {};
    EXPECT_TRUE(ListSerialPorts().isEmpty());
    // The path still comes from the stored map when no device is found; 0 and the unstored 3 give
    // an empty string.
    EXPECT_EQ(deviceForComPort(2), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(deviceForComPort(3), QString());
    EXPECT_EQ(deviceForComPort(0), QString());
}

TEST_F(PortStoreTest, StoredEntriesAreReadAsTheyAre) {
    {
        // The group and key are written in lower case here, and com5 is still read as number 5.
        QSettings ini(file_, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Software/Norvik/Norvik09/ports/com5"),
                     QStringLiteral("/dev/ttyUSB1"));
        ini.setValue(QStringLiteral("Software/Norvik/Norvik09/ports/COM2"), QString());
        ini.setValue(QStringLiteral("Software/Norvik/Norvik09/ports/COMx"),
                     QStringLiteral("/dev/ttyUSB7"));
    }
    // Only com5 is read: the empty COM2 value and the COMx key, which has no number, are dropped.
    EXPECT_EQ(readComPortMap(), (ComPortMap{{5, "/dev/ttyUSB1"}}));
    found_ = {dev("/dev/ttyUSB1"), dev("/dev/ttyUSB7")};
    // The empty COM2 entry and the unnumbered one hold nothing: COM1 is the first free number.
    EXPECT_EQ(names(ListSerialPorts()), (QStringList{"COM1", "COM5"}));
    EXPECT_EQ(deviceForComPort(1), QStringLiteral("/dev/ttyUSB7"));
}

TEST_F(PortStoreTest, DeviceOfAPortThatWasNeverListed) {
    // A number asked for before any listing is given as the listing would give it, and kept.
    found_ = {dev("/dev/ttyUSB3")};
    // When the number is not stored yet, deviceForComPort runs the assignment itself and stores
    // the result.
    EXPECT_EQ(deviceForComPort(1), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(stored("COM1").toString(), QStringLiteral("/dev/ttyUSB3"));
}

} // namespace
