/*
 * Checks the device-setup step that writes device data, the chosen port and the prism index into
 * the settings store, by reading the store back the way a program start does. Each test points the
 * settings view at an INI file in its own temporary directory and resets the global settings,
 * pump, monitor and measure state, so tests neither see nor leave values from other tests.
 * readBack clears the in-memory settings, runs ReadSettings and ReadPumpSettings with Ok answering
 * any message, and fails if any message text was recorded. Further tests cover the
 * older-generation key, the rounding used for values stored as scaled integers, and the table of
 * pump type choices.
 */
#include "config/device_setup.h"

#include "platform/messages.h"
#include "platform/settings_view.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DeviceSetupTest : public ::testing::Test {
protected:
    // Every test starts from an empty store file and default-constructed global state; a temporary
    // directory that could not be made stops the test here.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("store.ini"));
        platform::SettingsView::useFile(file_);
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
        monitorState() = MonitorState{};
        measureState() = MeasureState{};
    }
    void TearDown() override {
        platform::SettingsView::useFile(QString());
        // Monitor and measure state are reset only in SetUp; these two are written by every test
        // and are cleared again on the way out.
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
    }
    // Opens its own QSettings on the file for each call, so the check does not depend on the
    // settings view; a missing key gives an invalid QVariant.
    QVariant stored(const QString& key) const {
        return QSettings(file_, QSettings::IniFormat).value(key);
    }
    // What the program has after a start with the store as it is now.
    void readBack() {
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
        // The responder answers Ok to any message box and records its text, so a read that
        // complains is caught by the check below instead of blocking.
        platform::ScopedMessageResponder answer(platform::Button::Ok);
        ReadSettings();
        ReadPumpSettings();
        EXPECT_TRUE(answer.texts().isEmpty()) << answer.texts().join('|').toStdString();
    }

    // Every optional field is filled in here; tests reset single fields to see what the write does
    // when the data file lacks them.
    static DeviceData korvane() {
        DeviceData d;
        d.deviceName = QStringLiteral("Korvane-9");
        d.correction = 15;
        d.channelCount = 5;
        d.deviceNumber = QStringLiteral("0901");
        d.pedestal = 0.0125;
        d.amplification = 0.55;
        d.enabledChannels = QStringLiteral("11001000");
        d.pumpCount = 1;
        d.pumpType = 4;
        d.temperCorr = 0.35;
        d.purge = QStringLiteral("TRUE");
        return d;
    }

    QTemporaryDir dir_;
    QString file_;
};

TEST_F(DeviceSetupTest, PortDialogValuesAreWhatTheNextStartReads) {
    // The purge is stored off so that its "true" can be seen arriving.
    QSettings(file_, QSettings::IniFormat)
        .setValue(QStringLiteral("Software/Norvik/Norvik09/Purge/purge set"), 0);
    // The 3 and 2 are the port and prism index passed beside the data; they come back as
    // ComPortNumber and Pr_index.
    ASSERT_TRUE(devicesetup::writeDeviceSettings(korvane(), 3, 2));
    readBack();
    const Settings& s = settings();
    EXPECT_TRUE(s.DeviceSet);
    EXPECT_EQ(s.DeviceName, QStringLiteral("Korvane-9"));
    EXPECT_EQ(s.ComPortNumber, 3);
    EXPECT_EQ(s.positionCorrection, 15);
    EXPECT_EQ(s.deviceChannelCount, 5);
    EXPECT_EQ(s.deviceNumber, QStringLiteral("0901"));
    EXPECT_DOUBLE_EQ(s.TemperCorr, 0.35);
    EXPECT_DOUBLE_EQ(s.subsidiaryPedestal, 0.0125);
    EXPECT_DOUBLE_EQ(s.subsidiaryGain, 0.55);
    EXPECT_EQ(s.DeviceChannels, QStringLiteral("11001000"));
    EXPECT_TRUE(s.purgeAvailable);
    EXPECT_EQ(s.Pr_index, 2);
    // ChannelOn follows the enabled-channel string: its fifth character is '1' in "11001000".
    EXPECT_TRUE(s.ChannelOn[5]); // the device has channel 5
    EXPECT_EQ(pumpSettings().PumpType, 4);
    EXPECT_EQ(pumpSettings().PumpCount, 1);
    // The enabled channels went to the base key's "channels", not a second value beside it.
    EXPECT_EQ(stored(QStringLiteral("Software/Norvik/Norvik09/Channels")),
              QVariant(QStringLiteral("11001000")));
    EXPECT_FALSE(QSettings(file_, QSettings::IniFormat)
                     .contains(QStringLiteral("Software/Norvik/Norvik09/channels")));
}

TEST_F(DeviceSetupTest, ValuesInMemoryMatchTheStore) {
    // A stored "channels" in lower case keeps its spelling when written again.
    QSettings(file_, QSettings::IniFormat)
        .setValue(QStringLiteral("Software/Norvik/Norvik09/channels"), QStringLiteral("11000000"));
    DeviceData d = korvane();
    d.temperCorr.reset();  // stored as 0: the program then starts with its initial -0.1
    d.pedestal = 0.000015; // kept to five decimals in the store
    ASSERT_TRUE(devicesetup::writeDeviceSettings(d, 7, 0));
    settings() = Settings{};
    // applyDeviceSettings puts the same data straight into memory, so the in-memory copy can be
    // compared field by field with what the store gives after readBack.
    devicesetup::applyDeviceSettings(d, 7, 0);
    const Settings inMemory = settings();
    const PumpSettings pumpInMemory = pumpSettings();

    readBack();
    EXPECT_EQ(inMemory.DeviceName, settings().DeviceName);
    EXPECT_EQ(inMemory.ComPortNumber, settings().ComPortNumber);
    EXPECT_EQ(inMemory.DeviceSet, settings().DeviceSet);
    EXPECT_EQ(inMemory.DeviceChannels, settings().DeviceChannels);
    EXPECT_EQ(inMemory.deviceNumber, settings().deviceNumber);
    EXPECT_DOUBLE_EQ(inMemory.TemperCorr, settings().TemperCorr);
    EXPECT_DOUBLE_EQ(inMemory.TemperCorr, kInitialTemperCorr);
    EXPECT_DOUBLE_EQ(inMemory.subsidiaryPedestal, settings().subsidiaryPedestal);
    EXPECT_DOUBLE_EQ(inMemory.subsidiaryGain, settings().subsidiaryGain);
    EXPECT_EQ(inMemory.Pr_index, settings().Pr_index);
    // prismAngle is not in the data at all; it follows from Pr_index 0 on both paths, so both
    // sides must agree.
    EXPECT_FLOAT_EQ(inMemory.prismAngle, settings().prismAngle);
    EXPECT_EQ(pumpInMemory.PumpType, pumpSettings().PumpType);
    EXPECT_DOUBLE_EQ(pumpInMemory.PumpVolPerStep, pumpSettings().PumpVolPerStep);
    // The lower-case key that already existed now holds the new string "11001000" in place of its
    // old "11000000".
    EXPECT_EQ(stored(QStringLiteral("Software/Norvik/Norvik09/channels")),
              QVariant(QStringLiteral("11001000")));
}

TEST_F(DeviceSetupTest, ValuesTheFileLacksComeFromMemory) {
    DeviceData d = korvane();
    d.pumpCount.reset();
    d.pumpType.reset();
    d.purge.reset();
    // Set before the write: with pumpCount and pumpType absent from the data, these in-memory
    // values are what reach the store.
    pumpSettings().PumpCount = 2;
    pumpSettings().PumpType = 1;
    QSettings(file_, QSettings::IniFormat)
        .setValue(QStringLiteral("Software/Norvik/Norvik09/Purge/purge set"), 0);
    ASSERT_TRUE(devicesetup::writeDeviceSettings(d, 1, 1));
    EXPECT_EQ(stored(QStringLiteral("Software/Norvik/Norvik09/Pump/number pump")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("Software/Norvik/Norvik09/Pump/type pump")).toInt(), 1);
    // Without "TRUE" on its line the purge is left as stored.
    EXPECT_EQ(stored(QStringLiteral("Software/Norvik/Norvik09/Purge/purge set")).toInt(), 0);
}

TEST_F(DeviceSetupTest, OlderGenerationKeyGetsTheInitialisationValues) {
    DeviceData d = korvane();
    d.temperCorr = -1.5;
    // Writes only the older-generation key, from the data alone, without a port or prism.
    ASSERT_TRUE(devicesetup::writeOlderGenerationKey(d));
    const QString key = QStringLiteral("Software/Norvik/Norvik07/");
    EXPECT_EQ(stored(key + "Device/deviceName").toString(), QStringLiteral("Korvane-9"));
    EXPECT_EQ(stored(key + "Device/correction").toInt(), 15);
    // Under "Device" the channel count 5 is stored as a number, while the root "channels" holds
    // the enable string.
    EXPECT_EQ(stored(key + "Device/channels").toInt(), 5);
    EXPECT_EQ(stored(key + "Device/device#").toString(), QStringLiteral("0901"));
    // Worked scales: temperCorr -1.5 × 1000 = -1500, pedestal 0.0125 × 100000 = 1250,
    // amplification 0.55 × 100000 = 55000.
    EXPECT_EQ(stored(key + "Device/temper corr").toInt(), -1500);
    EXPECT_EQ(stored(key + "Subsidiary/pedestal").toInt(), 1250);
    EXPECT_EQ(stored(key + "Subsidiary/amplification").toInt(), 55000);
    EXPECT_EQ(stored(key + "channels").toString(), QStringLiteral("11001000"));
    EXPECT_EQ(stored(key + "Pump/number pump").toInt(), 1);
    EXPECT_EQ(stored(key + "Pump/type pump").toInt(), 4);
    // The current generation's key is not touched.
    EXPECT_TRUE(QSettings(file_, QSettings::IniFormat)
                    .allKeys()
                    .filter(QStringLiteral("Norvik09"))
                    .isEmpty());
}

TEST_F(DeviceSetupTest, ScaledValuesRoundHalfToEven) {
    // Halves go to the even neighbour: 2.5 → 2, 3.5 → 4, -2.5 → -2; 0.125 × 100 = 12.5 → 12 and
    // 0.375 × 100 = 37.5 → 38, both products being exact in binary; a product beyond the qint32
    // range is clamped to its maximum.
    const std::tuple<double, double, qint32> cases[] = {
        {2.5, 1.0, 2},      {3.5, 1.0, 4},      {-2.5, 1.0, -2},
        {0.125, 100.0, 12}, {0.375, 100.0, 38}, {1e300, 1000.0, std::numeric_limits<qint32>::max()},
    };
    for (const auto& [value, scale, expected] : cases)
        EXPECT_EQ(devicesetup::scaledForStore(value, scale), expected) << value;
}

TEST_F(DeviceSetupTest, PumpTypeChoicesHaveDistinctKnownCodes) {
    // pumpTypeChoiceOf maps a stored pump code to its index in PumpTypeChoices: codes 1, 3 and 4
    // give 0, 1 and 2, and code 2, which is not among the choices, gives -1.
    EXPECT_EQ(devicesetup::pumpTypeChoiceOf(1), 0);
    EXPECT_EQ(devicesetup::pumpTypeChoiceOf(3), 1);
    EXPECT_EQ(devicesetup::pumpTypeChoiceOf(4), 2);
    EXPECT_EQ(devicesetup::pumpTypeChoiceOf(2), -1);
    // Each code gives the pump window and step volume the pump settings derive for it.
    const double volPerStep[] = {5.0 / 11.0, 5.0 / 264.0, 5.0 / 528.0};
    for (std::size_t i = 0; i < devicesetup::PumpTypeChoices.size(); ++i) {
        PumpSettings p;
        p.PumpType = devicesetup::PumpTypeChoices[i].code;
        // derivePumpValues fills PumpVolPerStep from PumpType alone, which is why a default
        // PumpSettings with only the code set is enough.
        derivePumpValues(p);
        EXPECT_DOUBLE_EQ(p.PumpVolPerStep, volPerStep[i]) << i;
    }
}

} // namespace
