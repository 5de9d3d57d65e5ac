/*
 * Checks how ReadSettings and WriteSettings move the global Settings, MonitorState and
 * MeasureState to and from an INI file that SettingsView::useFile points them at. Each test resets
 * the globals and gets a new empty file, fills it through QSettings, reads with every message box
 * answered and recorded, then inspects the globals or what was written. The cases cover defaults,
 * how channels are switched on, scaled and narrowed numbers, case-insensitive names and read or
 * write failures. They also cover the prism angle and index that ApplyPrism derives after each
 * read.
 */
#include "state/settings.h"

#include "platform/messages.h"
#include "platform/settings_view.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using platform::ScopedMessageResponder;

// Tests compare the whole list of box texts, so an extra box or a changed wording fails them.
const QString kRegistryError = QStringLiteral("Error of Registry reading");
const QString kChannelsError =
    QStringLiteral("Error of inclusion of channels\nCheck \"Channel On\" in Options");

// Index 0 of ChannelOn is skipped, so channels 1 and 2 on gives "11000000", the same layout as the
// stored channel strings.
QString channelsOn() {
    QString out;
    for (int i = 1; i <= 8; ++i)
        out += settings().ChannelOn[i] ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Every test starts from fresh in-memory state and its own empty store file.
class SettingsTest : public ::testing::Test {
protected:
    // Resetting the globals matters because the cases check defaults, and a value left over from
    // an earlier case would look like a read result.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Table tests call this again for each case, so every call gets a new file.
        file_ = dir_.filePath(QStringLiteral("store%1.ini").arg(++stores_));
        platform::SettingsView::useFile(file_);
        settings() = Settings{};
        monitorState() = MonitorState{};
        measureState() = MeasureState{};
    }
    void TearDown() override { platform::SettingsView::useFile(QString()); }

    // Values under Software\Norvik\Norvik09, by subkey, exactly as named.
    static QString key(const QString& subkey, const QString& name) {
        // QSettings uses '/' between groups. With an empty subkey the name sits directly under the
        // root path, as the device's "channels" value does.
        QString path = QStringLiteral("Software/Norvik/Norvik09");
        if (!subkey.isEmpty())
            path += QLatin1Char('/') + subkey;
        return path + QLatin1Char('/') + name;
    }
    void store(const QString& subkey, const QString& name, const QVariant& value) {
        // The temporary QSettings writes its change to the file when it is destroyed at the end of
        // the statement, before ReadSettings opens the file.
        QSettings(file_, QSettings::IniFormat).setValue(key(subkey, name), value);
    }
    QVariant stored(const QString& subkey, const QString& name) const {
        return QSettings(file_, QSettings::IniFormat).value(key(subkey, name));
    }

    // Reads with every message box answered and recorded.
    QStringList read() {
        // Answering with Ok keeps a box from waiting for input. texts() returns the box texts in
        // the order they were shown.
        ScopedMessageResponder responder(platform::Button::Ok);
        ReadSettings();
        return responder.texts();
    }

    QTemporaryDir dir_;
    QString file_;
    int stores_ = 0;
};

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults) {
    // Set to a non-zero value so the check below shows that reading an empty store puts BaseMode
    // back to 0.
    measureState().BaseMode = 2;
    EXPECT_TRUE(read().isEmpty());

    const Settings& s = settings();
    EXPECT_EQ(s.DeviceName, QStringLiteral("Korvane-9"));
    EXPECT_EQ(s.ComPortNumber, 0);
    EXPECT_FALSE(s.DeviceSet);
    EXPECT_TRUE(s.RepairMode);
    EXPECT_EQ(s.ChannelSelect, QStringLiteral("11010000"));
    EXPECT_EQ(s.DeviceChannels, QStringLiteral("11000000"));
    EXPECT_EQ(channelsOn(), QStringLiteral("11000000"));
    EXPECT_TRUE(s.BothChannels);
    EXPECT_DOUBLE_EQ(s.TemperCorr, -0.1);
    EXPECT_DOUBLE_EQ(s.immersionIndex[1], 1.61);
    EXPECT_DOUBLE_EQ(s.glassIndex[2], 1.57);
    EXPECT_TRUE(s.difference12);
    EXPECT_FALSE(s.difference21);
    EXPECT_EQ(s.AmplLevel, 1);
    EXPECT_EQ(s.curveColors[0], 14211288);
    EXPECT_EQ(s.kineticsColors[2], 16777215);
    EXPECT_TRUE(s.constantShown[1] && s.constantShown[2] && s.constantShown[3]);
    EXPECT_FALSE(s.soundEventOn[1] || s.soundEventOn[5]);
    EXPECT_EQ(measureState().BaseMode, 0);
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 20.0);
    EXPECT_DOUBLE_EQ(monitorState().BatteryAlarm, 8.0);
    // Default prism type 1: 65 degrees, n = 1.6415.
    EXPECT_TRUE(s.prismValid);
    // prismAngle is a float, so the expected radians are narrowed the same way before comparing.
    EXPECT_FLOAT_EQ(s.prismAngle, static_cast<float>(65.0 * std::numbers::pi / 180.0));
    EXPECT_DOUBLE_EQ(s.prismIndex, 1.6415);
}

// One row of the channel table. Each string holds one character per channel, starting with channel
// 1.
struct ChannelCase {
    const char* channel; // nullptr: not stored
    const char* deviceChannels;
    const char* on;
    bool errorBox;
};

// The table shows several rules. A channel is on when it is chosen and the device has it. Channel
// 5 joins when something else is on, but it does not count alone. With nothing left on, channel 1
// is used and a box is shown, but an empty choice gives channel 1 silently. Strings are cut to
// eight channels, and a short device string lacks the rest.
TEST_F(SettingsTest, ChannelsAreOnWhenChosenAndPresentAndWrittenBackFromWhatIsOn) {
    const ChannelCase cases[] = {
        {nullptr, "11000000", "11000000", false},
        {"00100000", "11000000", "10000000", true},  // channel 3 is not on this device
        {"11000000", "11001000", "11001000", false}, // channel 5 whenever the device has it
        {"00100000", "11001000", "10000000", true},  // ... but that alone does not count
        {"00001000", "11001000", "00001000", false}, // chosen, it does
        {"", "11000000", "10000000", false},         // an empty choice is channel 1
        {"01", "11000000", "01000000", false},
        {"11010000", "1", "10000000", false}, // a short device string has no more channels
        {"111111111111", "111111111111", "11111111", false},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.channel)
            store(QStringLiteral("Advanced"), QStringLiteral("channel"),
                  QString::fromLatin1(c.channel));
        store({}, QStringLiteral("channels"), QString::fromLatin1(c.deviceChannels));
        const QStringList boxes = read();
        const QString label =
            QStringLiteral("%1 / %2").arg(QString::fromLatin1(c.channel ? c.channel : "(none)"),
                                          QString::fromLatin1(c.deviceChannels));
        EXPECT_EQ(channelsOn(), QString::fromLatin1(c.on)) << label.toStdString();
        // BothChannels is true exactly when channels 1 and 2 are both on.
        EXPECT_EQ(settings().BothChannels, c.on[0] == '1' && c.on[1] == '1') << label.toStdString();
        EXPECT_EQ(boxes, c.errorBox ? QStringList{kChannelsError} : QStringList{})
            << label.toStdString();

        // The write stores what is on, not what was chosen. A rejected choice such as "00100000"
        // therefore comes back as "10000000".
        ASSERT_TRUE(WriteSettings());
        EXPECT_EQ(stored(QStringLiteral("Advanced"), QStringLiteral("channel")).toString(),
                  QString::fromLatin1(c.on))
            << label.toStdString();
    }
}

TEST_F(SettingsTest, TemperatureCorrectionZeroMeansNoneAndIsNeverStored) {
    struct Case {
        QVariant storedValue; // invalid: not stored
        double read;
    };
    // The value is stored in thousandths. Absent and 0 both read as the default -0.1, 250 reads as
    // 0.25 and -1500 as -1.5.
    const Case cases[] = {{{}, -0.1}, {0, -0.1}, {250, 0.25}, {-1500, -1.5}};
    for (const auto& c : cases) {
        SetUp();
        if (c.storedValue.isValid())
            store(QStringLiteral("Device"), QStringLiteral("temper corr"), c.storedValue);
        read();
        EXPECT_DOUBLE_EQ(settings().TemperCorr, c.read) << c.storedValue.toInt();
    }

    // A zero correction is left out of the store entirely, while -0.1 goes in as -100.
    SetUp();
    settings().TemperCorr = 0.0;
    ASSERT_TRUE(WriteSettings());
    EXPECT_FALSE(stored(QStringLiteral("Device"), QStringLiteral("temper corr")).isValid());
    settings().TemperCorr = -0.1;
    ASSERT_TRUE(WriteSettings());
    EXPECT_EQ(stored(QStringLiteral("Device"), QStringLiteral("temper corr")).toInt(), -100);
}

TEST_F(SettingsTest, SelectedIndicesOutsideTheListBecomeOne) {
    // Pairs are stored and expected. Going by the table, 0 and 4 are kept while -1, 5 and 7 fall
    // back to 1.
    const int cases[][2] = {{7, 1}, {-1, 1}, {5, 1}, {4, 4}, {0, 0}};
    for (const auto& c : cases) {
        SetUp();
        store(QStringLiteral("Optic"), QStringLiteral("Im_index"), c[0]);
        store(QStringLiteral("Optic"), QStringLiteral("Gl_index"), c[0]);
        read();
        EXPECT_EQ(settings().immersionIndexSelected, c[1]) << c[0];
        EXPECT_EQ(settings().glassIndexSelected, c[1]) << c[0];
    }
}

TEST_F(SettingsTest, OnlyOneDifferenceIsOnAndItIsWrittenBackThatWay) {
    // When both differences are stored on, 2-1 is switched off. The write then stores the pair as
    // it was read, so the store loses the conflict.
    const bool cases[][4] = {
        // stored 1-2, stored 2-1, read 1-2, read 2-1
        {true, true, true, false},
        {false, true, false, true},
        {true, false, true, false},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        SetUp();
        store(QStringLiteral("Advanced"), QStringLiteral("Difference1-2"), int(c[0]));
        store(QStringLiteral("Advanced"), QStringLiteral("Difference2-1"), int(c[1]));
        read();
        EXPECT_EQ(settings().difference12, c[2]);
        EXPECT_EQ(settings().difference21, c[3]);
        ASSERT_TRUE(WriteSettings());
        EXPECT_EQ(stored(QStringLiteral("Advanced"), QStringLiteral("Difference1-2")).toInt(),
                  int(c[2]));
        EXPECT_EQ(stored(QStringLiteral("Advanced"), QStringLiteral("Difference2-1")).toInt(),
                  int(c[3]));
    }
}

TEST_F(SettingsTest, RainSoundLivesBesideTheRingSound) {
    // Whenever the ring sound has a folder, the rain sound is rain.wav in that folder and the
    // stored rain value is ignored. A bare ring file name gives a bare rain.wav. An empty ring
    // path keeps the stored rain path.
    const char* cases[][3] = {
        // sound ring, sound rain stored, sound rain read
        {"C:\\Waves\\ring.wav", "D:\\other\\drops.wav", "C:\\Waves\\rain.wav"},
        {"/usr/share/sounds/ring.wav", "", "/usr/share/sounds/rain.wav"},
        {"ring.wav", "x.wav", "rain.wav"},
        {"", "D:\\other\\drops.wav", "D:\\other\\drops.wav"},
    };
    for (const auto& c : cases) {
        SetUp();
        store(QStringLiteral("General"), QStringLiteral("sound ring"), QString::fromLatin1(c[0]));
        store(QStringLiteral("General"), QStringLiteral("sound rain"), QString::fromLatin1(c[1]));
        read();
        EXPECT_EQ(settings().soundRainFile, QString::fromLatin1(c[2])) << c[0];
    }
}

// Scale factors seen here are 100 for temperatures and the battery alarm, 1000 for the temperature
// correction, and 100000 for indices, pedestal and gain. For example, -0.0125 times 100000 gives
// -1250.
TEST_F(SettingsTest, ScaledValuesAreStoredRoundedHalfToEven) {
    Settings& s = settings();
    MonitorState& m = monitorState();
    m.CellSetTemp = {20.125, 20.375}; // exact binary ties: 2012.5 and 2037.5
    m.BatteryAlarm = 8.125;
    s.immersionIndex[2] = 1.333;
    s.glassIndex[3] = 1.7;
    s.subsidiaryPedestal = -0.0125;
    s.subsidiaryGain = 1.5;
    s.TemperCorr = 0.25;
    ASSERT_TRUE(WriteSettings());

    EXPECT_EQ(stored(QStringLiteral("Monitor"), QStringLiteral("temperature1")).toInt(), 2012);
    EXPECT_EQ(stored(QStringLiteral("Monitor"), QStringLiteral("temperature2")).toInt(), 2038);
    // 8.125 times 100 is the tie 812.5, which rounds to the even 812.
    EXPECT_EQ(stored(QStringLiteral("Monitor"), QStringLiteral("power")).toInt(), 812);
    EXPECT_EQ(stored(QStringLiteral("Optic"), QStringLiteral("Im_index2")).toInt(), 133300);
    EXPECT_EQ(stored(QStringLiteral("Optic"), QStringLiteral("Gl_index3")).toInt(), 170000);
    EXPECT_EQ(stored(QStringLiteral("Subsidiary"), QStringLiteral("pedestal")).toInt(), -1250);
    EXPECT_EQ(stored(QStringLiteral("Subsidiary"), QStringLiteral("amplification")).toInt(),
              150000);
    EXPECT_EQ(stored(QStringLiteral("Device"), QStringLiteral("temper corr")).toInt(), 250);

    s = Settings{};
    m = MonitorState{};
    read();
    // Reading divides back, so 2012 gives 20.12 and not the 20.125 that was written: only two
    // decimals survive.
    EXPECT_DOUBLE_EQ(m.CellSetTemp[0], 20.12);
    EXPECT_DOUBLE_EQ(m.CellSetTemp[1], 20.38);
    EXPECT_DOUBLE_EQ(m.BatteryAlarm, 8.12);
    EXPECT_DOUBLE_EQ(s.immersionIndex[2], 1.333);
    EXPECT_DOUBLE_EQ(s.glassIndex[3], 1.7);
    EXPECT_DOUBLE_EQ(s.subsidiaryPedestal, -0.0125);
    EXPECT_DOUBLE_EQ(s.subsidiaryGain, 1.5);
    EXPECT_DOUBLE_EQ(s.TemperCorr, 0.25);
}

TEST_F(SettingsTest, NarrowValuesKeepTheirLowBits) {
    store(QStringLiteral("General"), QStringLiteral("auto period"), 70000); // 16-bit: 4464
    store(QStringLiteral("Forms"), QStringLiteral("line width"), 258);      // low byte: 2
    store(QStringLiteral("Tools"), QStringLiteral("method"), 255);          // signed byte: -1
    read();
    EXPECT_EQ(settings().autoSavePeriod, 4464);
    EXPECT_EQ(settings().lineWidth, 2);
    EXPECT_EQ(settings().wizardMethod, -1);
    // The narrowed values are what gets written, so the store holds 4464, 2 and -1 after one run.
    ASSERT_TRUE(WriteSettings());
    EXPECT_EQ(stored(QStringLiteral("General"), QStringLiteral("auto period")).toInt(), 4464);
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("line width")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("Tools"), QStringLiteral("method")).toInt(), -1);
}

TEST_F(SettingsTest, EveryWrittenValueReadsBackAsWritten) {
    Settings& s = settings();
    MonitorState& m = monitorState();
    s.ForLabel = true;
    s.ComPortNumber = 7;
    s.reperPosition = -12;
    s.Pr_index = 0;
    s.prismCorrection = 30;
    s.immersionIndexSelected = 3;
    s.glassIndexSelected = 0;
    s.computeConstants = false;
    s.lastDataFile = QStringLiteral("C:\\data\\run 1, test.sp2");
    s.autoSaveCurveFile = QStringLiteral("a.sp1");
    s.autoSaveKineticsFile = QStringLiteral("b.sp2");
    s.soundEventOn = {false, true, false, true, false, true};
    s.soundOn = true;
    s.soundStartFile = QStringLiteral("start.wav");
    s.soundEndFile = QStringLiteral("end.wav");
    s.soundErrorFile = QStringLiteral("error.wav");
    s.soundPointFile = QStringLiteral("point.wav");
    s.autoSavePeriod = 20;
    s.autoSaveOn = true;
    s.optionsPeriod = 6;
    s.kineticTime = 90;
    s.kineticPeriod = 20;
    s.slopePosition = 40;
    s.RepairMode = false;
    // Only index 2 is on. Index 0 is unused.
    s.ChannelOn = {false, false, true, false, false, false, false, false, false}; // channel 2
    s.LaserControl = true;
    s.kineticPeakFilter = true;
    s.slopeAveraging = true;
    s.minimumAveraging = true;
    s.slopeAverLength = 7;
    s.minimumAverLength = 8;
    s.difference12 = false;
    s.difference21 = true;
    s.cutting = 200;
    s.constantShown = {false, true, false, true};
    s.curveMarks = true;
    s.AxisUnit = 4;
    s.viewAxisAuto = true;
    s.windowAlign = 3;
    s.mainMaximized = true;
    s.mainLeft = 10;
    s.mainTop = 20;
    s.mainHeight = 700;
    s.mainWidth = 900;
    s.legend = {false, true, false, true, true};
    s.fullFileNames = true;
    s.lineWidth = 3;
    s.kineticsMarks = true;
    s.subsidiaryMarks = true;
    s.curveColors = {1, 2, 3};
    s.kineticsColors = {4, 5, 6};
    s.subsidiaryColors = {7, 8, 9};
    s.viewColor = 10;
    s.subsidiaryAveraging = true;
    s.subsidiaryIndependent = true;
    s.subsidiaryPeriod = 30;
    s.subsidiaryAverNumber = 15;
    s.subsidiaryErrorCorr = false;
    s.subsidiaryAxisAuto = true;
    s.wizardSaveFile = QStringLiteral("results.txt");
    s.wizardPoints = 4;
    s.wizardMethod = 1;
    s.wizardAverage = 9;
    s.fullCurve = false;
    s.purgeAuto = true;
    s.purgeInterval = 5;
    s.purgeSpeed = 25;
    m.FullMonitor = true;
    m.monitorLeft = 300;
    m.monitorTop = 400;
    m.TermScriptFile = QStringLiteral("heat.tsc");
    m.ShowTemperature = true;
    // A copy is needed because s is reset before the read-back below.
    const Settings written = s;
    ASSERT_TRUE(WriteSettings());

    // The odd names are part of the store's layout.
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("SPR3 color3")).toInt(), 6);
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("monitor left")).toInt(), 300);
    EXPECT_EQ(stored(QStringLiteral("Monitor"), QStringLiteral("period")).toInt(), 30);
    // constantShown indices 1 to 3 are false, true... no: they are true, false, true, giving
    // "101"; index 0 is not written.
    EXPECT_EQ(stored(QStringLiteral("Advanced"), QStringLiteral("ShowConst")).toString(),
              QStringLiteral("101"));
    // soundEventOn indices 1 to 5 are true, false, true, false, true, giving "10101".
    EXPECT_EQ(stored(QStringLiteral("General"), QStringLiteral("sound")).toString(),
              QStringLiteral("10101"));

    s = Settings{};
    m = MonitorState{};
    // The device channel list is stored so that channel 2 is present when the written choice is
    // read back.
    store({}, QStringLiteral("channels"), QStringLiteral("11000000"));
    EXPECT_TRUE(read().isEmpty());
    const Settings& r = s;
    EXPECT_EQ(r.ForLabel, written.ForLabel);
    EXPECT_EQ(r.ComPortNumber, written.ComPortNumber);
    EXPECT_EQ(r.reperPosition, written.reperPosition);
    EXPECT_EQ(r.Pr_index, written.Pr_index);
    EXPECT_EQ(r.prismCorrection, written.prismCorrection);
    EXPECT_EQ(r.immersionIndexSelected, written.immersionIndexSelected);
    EXPECT_EQ(r.glassIndexSelected, written.glassIndexSelected);
    EXPECT_EQ(r.computeConstants, written.computeConstants);
    EXPECT_EQ(r.lastDataFile, written.lastDataFile);
    EXPECT_EQ(r.autoSaveCurveFile, written.autoSaveCurveFile);
    EXPECT_EQ(r.autoSaveKineticsFile, written.autoSaveKineticsFile);
    EXPECT_EQ(r.soundEventOn, written.soundEventOn);
    EXPECT_EQ(r.soundOn, written.soundOn);
    EXPECT_EQ(r.soundStartFile, written.soundStartFile);
    EXPECT_EQ(r.soundEndFile, written.soundEndFile);
    EXPECT_EQ(r.soundErrorFile, written.soundErrorFile);
    EXPECT_EQ(r.soundPointFile, written.soundPointFile);
    EXPECT_EQ(r.autoSavePeriod, written.autoSavePeriod);
    EXPECT_EQ(r.autoSaveOn, written.autoSaveOn);
    EXPECT_EQ(r.optionsPeriod, written.optionsPeriod);
    EXPECT_EQ(r.kineticTime, written.kineticTime);
    EXPECT_EQ(r.kineticPeriod, written.kineticPeriod);
    EXPECT_EQ(r.slopePosition, written.slopePosition);
    EXPECT_EQ(r.RepairMode, written.RepairMode);
    // The choice read back is the on pattern that was written, not anything set in ChannelSelect.
    EXPECT_EQ(r.ChannelSelect, QStringLiteral("01000000"));
    EXPECT_EQ(channelsOn(), QStringLiteral("01000000"));
    EXPECT_EQ(r.LaserControl, written.LaserControl);
    EXPECT_EQ(r.kineticPeakFilter, written.kineticPeakFilter);
    EXPECT_EQ(r.slopeAveraging, written.slopeAveraging);
    EXPECT_EQ(r.minimumAveraging, written.minimumAveraging);
    EXPECT_EQ(r.slopeAverLength, written.slopeAverLength);
    EXPECT_EQ(r.minimumAverLength, written.minimumAverLength);
    EXPECT_EQ(r.difference12, written.difference12);
    EXPECT_EQ(r.difference21, written.difference21);
    EXPECT_EQ(r.cutting, written.cutting);
    EXPECT_EQ(r.constantShown, written.constantShown);
    EXPECT_EQ(r.curveMarks, written.curveMarks);
    EXPECT_EQ(r.AxisUnit, written.AxisUnit);
    EXPECT_EQ(r.viewAxisAuto, written.viewAxisAuto);
    EXPECT_EQ(r.windowAlign, written.windowAlign);
    EXPECT_EQ(r.mainMaximized, written.mainMaximized);
    EXPECT_EQ(r.mainLeft, written.mainLeft);
    EXPECT_EQ(r.mainTop, written.mainTop);
    EXPECT_EQ(r.mainHeight, written.mainHeight);
    EXPECT_EQ(r.mainWidth, written.mainWidth);
    EXPECT_EQ(r.legend, written.legend);
    EXPECT_EQ(r.fullFileNames, written.fullFileNames);
    EXPECT_EQ(r.lineWidth, written.lineWidth);
    EXPECT_EQ(r.kineticsMarks, written.kineticsMarks);
    EXPECT_EQ(r.subsidiaryMarks, written.subsidiaryMarks);
    EXPECT_EQ(r.curveColors, written.curveColors);
    EXPECT_EQ(r.kineticsColors, written.kineticsColors);
    EXPECT_EQ(r.subsidiaryColors, written.subsidiaryColors);
    EXPECT_EQ(r.viewColor, written.viewColor);
    EXPECT_EQ(r.subsidiaryAveraging, written.subsidiaryAveraging);
    EXPECT_EQ(r.subsidiaryIndependent, written.subsidiaryIndependent);
    EXPECT_EQ(r.subsidiaryPeriod, written.subsidiaryPeriod);
    EXPECT_EQ(r.subsidiaryAverNumber, written.subsidiaryAverNumber);
    EXPECT_EQ(r.subsidiaryErrorCorr, written.subsidiaryErrorCorr);
    EXPECT_EQ(r.subsidiaryAxisAuto, written.subsidiaryAxisAuto);
    EXPECT_EQ(r.wizardSaveFile, written.wizardSaveFile);
    EXPECT_EQ(r.wizardPoints, written.wizardPoints);
    EXPECT_EQ(r.wizardMethod, written.wizardMethod);
    EXPECT_EQ(r.wizardAverage, written.wizardAverage);
    EXPECT_EQ(r.fullCurve, written.fullCurve);
    EXPECT_EQ(r.purgeAuto, written.purgeAuto);
    EXPECT_EQ(r.purgeInterval, written.purgeInterval);
    EXPECT_EQ(r.purgeSpeed, written.purgeSpeed);
    EXPECT_TRUE(m.FullMonitor);
    EXPECT_EQ(m.monitorLeft, 300);
    EXPECT_EQ(m.monitorTop, 400);
    EXPECT_EQ(m.TermScriptFile, QStringLiteral("heat.tsc"));
    EXPECT_FALSE(m.ShowTemperature); // the graph window never reopens by itself
    // Prism type 0 with a 30' correction: 50.5 degrees.
    EXPECT_FLOAT_EQ(r.prismAngle, static_cast<float>(50.5 * std::numbers::pi / 180.0));
    // Prism type 0 has index 1.5136, and the 30' correction leaves the index unchanged.
    EXPECT_DOUBLE_EQ(r.prismIndex, 1.5136);
}

TEST_F(SettingsTest, NamesInTheStoreMatchWithoutRegardToCase) {
    // Names are written with different letter case from the spelling the code uses, to show the
    // read still finds them.
    QSettings raw(file_, QSettings::IniFormat);
    raw.setValue(QStringLiteral("SOFTWARE/norvik/norvik09/DEVICE/com Port"), 5);
    raw.setValue(QStringLiteral("SOFTWARE/norvik/norvik09/DEVICE/DEVICENAME"),
                 QStringLiteral("Tesmora-9"));
    raw.sync();
    read();
    EXPECT_EQ(settings().ComPortNumber, 5);
    EXPECT_EQ(settings().DeviceName, QStringLiteral("Tesmora-9"));

    settings().ComPortNumber = 6;
    ASSERT_TRUE(WriteSettings());
    QSettings after(file_, QSettings::IniFormat);
    // The write updates the entry under the stored spelling. The next check shows that no second
    // entry with the code's own spelling is added.
    EXPECT_EQ(after.value(QStringLiteral("SOFTWARE/norvik/norvik09/DEVICE/com Port")).toInt(), 6);
    EXPECT_FALSE(after.contains(key(QStringLiteral("Device"), QStringLiteral("COM port"))));
}

TEST_F(SettingsTest, UnreadableStoreLeavesTheDefaultsAndSaysSo) {
    // Post-processing still runs after a failed read, so channels and prism are set from the
    // defaults.
    const auto checkDefaults = [] {
        EXPECT_EQ(settings().DeviceName, QStringLiteral("Korvane-9"));
        EXPECT_EQ(settings().ComPortNumber, 0);
        EXPECT_EQ(channelsOn(), QStringLiteral("11000000"));
        EXPECT_TRUE(settings().prismValid); // post-processing still ran
    };
    {
        QFile f(file_);
        ASSERT_TRUE(f.open(QFile::WriteOnly));
        const char garbage[] = "[Software\nNorvik\\Norvik09\\Device\\COM%20port=4\n\xff\x00";
        // Subtracting one drops the string's terminator while keeping the embedded zero byte, so
        // the file holds a broken section header and bytes that are not text.
        f.write(garbage, sizeof garbage - 1);
    }
    EXPECT_EQ(read(), QStringList{kRegistryError});
    checkDefaults();

    SetUp();
    // With a folder at the store's path the file cannot be read at all. This still gives one box
    // and the defaults.
    ASSERT_TRUE(QDir().mkpath(file_));
    EXPECT_EQ(read(), QStringList{kRegistryError});
    checkDefaults();
}

// A malformed value is reported and takes its default alone: the values before and after it are
// read as stored.
TEST_F(SettingsTest, ReadErrorDefaultsOnlyTheBadValue) {
    store(QStringLiteral("Device"), QStringLiteral("COM port"), 5);
    // A value that does not parse as a whole number, placed between good values so the test can
    // show reading goes on past it.
    store(QStringLiteral("Device"), QStringLiteral("reper0"), QStringLiteral("12a"));
    store(QStringLiteral("Optic"), QStringLiteral("Pr_index"), 3);
    store(QStringLiteral("General"), QStringLiteral("file"), QStringLiteral("x.sp1"));
    store(QStringLiteral("Advanced"), QStringLiteral("channel"), QStringLiteral("01000000"));
    store(QStringLiteral("Monitor"), QStringLiteral("temperature1"), 3700);
    EXPECT_EQ(read(), QStringList{kRegistryError});
    const Settings& s = settings();
    EXPECT_EQ(s.ComPortNumber, 5);
    EXPECT_EQ(s.reperPosition, 0) << "the bad value's default";
    EXPECT_EQ(s.Pr_index, 3);
    // Prism 3 is 65 degrees at 1.5136, prism 1 the same angle at 1.6415.
    EXPECT_DOUBLE_EQ(s.prismIndex, 1.5136);
    EXPECT_EQ(s.lastDataFile, QStringLiteral("x.sp1"));
    EXPECT_EQ(s.ChannelSelect, QStringLiteral("01000000"));
    EXPECT_EQ(channelsOn(), QStringLiteral("01000000"));
    // 3700 in hundredths gives 37.0.
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 37.0);
}

// At exit a value that could not be read is left as it is stored, unless it was changed since;
// every other value is written as usual.
TEST_F(SettingsTest, ValueNotReadIsNotWrittenBack) {
    // Three unreadable values still produce a single box. Pr_index then falls back to 1.
    store(QStringLiteral("Device"), QStringLiteral("reper0"), QStringLiteral("12a"));
    store(QStringLiteral("Optic"), QStringLiteral("Pr_index"), QStringLiteral("three"));
    store(QStringLiteral("Forms"), QStringLiteral("maximized"), QStringLiteral("yes"));
    store(QStringLiteral("Device"), QStringLiteral("COM port"), 5);
    EXPECT_EQ(read(), QStringList{kRegistryError});
    EXPECT_EQ(settings().Pr_index, 1);
    settings().ComPortNumber = 6;
    settings().Pr_index = 2; // the operator chose a prism in the options
    ASSERT_TRUE(WriteSettings());
    EXPECT_EQ(stored(QStringLiteral("Device"), QStringLiteral("reper0")).toString(),
              QStringLiteral("12a"));
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("maximized")).toString(),
              QStringLiteral("yes"));
    // The prism type could not be read but was changed since, so the new value is written. The
    // unread values that were not changed keep their stored text.
    EXPECT_EQ(stored(QStringLiteral("Optic"), QStringLiteral("Pr_index")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("Device"), QStringLiteral("COM port")).toInt(), 6);
    // The prism correction was never stored, so its default 0 is written.
    EXPECT_EQ(stored(QStringLiteral("Optic"), QStringLiteral("prism correction")).toInt(), 0);

    // The next run reads the same: still one message, the rest as written.
    settings() = Settings{};
    // The same two values are still unreadable, so the second run shows the one box again while
    // the changed values read back.
    EXPECT_EQ(read(), QStringList{kRegistryError});
    EXPECT_EQ(settings().Pr_index, 2);
    EXPECT_EQ(settings().ComPortNumber, 6);

    // Once the value reads again, it is written like any other.
    store(QStringLiteral("Device"), QStringLiteral("reper0"), 40);
    store(QStringLiteral("Forms"), QStringLiteral("maximized"), 1);
    // Once every value reads, nothing is held back and the changed reper position is written.
    EXPECT_TRUE(read().isEmpty());
    settings().reperPosition = 41;
    ASSERT_TRUE(WriteSettings());
    EXPECT_EQ(stored(QStringLiteral("Device"), QStringLiteral("reper0")).toInt(), 41);
}

TEST_F(SettingsTest, FailedWriteIsReportedNotThrown) {
    {
        QFile f(file_);
        ASSERT_TRUE(f.open(QFile::WriteOnly));
        // A plain file at this path means the store below it, file_ + "/store.ini", cannot be
        // created.
        f.write("a file, not a folder");
    }
    platform::SettingsView::useFile(file_ + QStringLiteral("/store.ini"));
    // The failure shows up as a false return, and the test would abort if WriteSettings threw.
    EXPECT_FALSE(WriteSettings());
}

TEST_F(SettingsTest, PrismTypeOutsideTheTableLeavesThePrismInvalid) {
    // Type 9 is outside the prism table, so the prism is marked invalid.
    settings().Pr_index = 9;
    ApplyPrism();
    EXPECT_FALSE(settings().prismValid);
    settings().Pr_index = 4;
    // The correction is in minutes of arc. With type 4, -60' moves the angle to -1 degree, the
    // same way type 0 with +30' gives 50.5 degrees.
    settings().prismCorrection = -60;
    ApplyPrism();
    EXPECT_TRUE(settings().prismValid);
    EXPECT_FLOAT_EQ(settings().prismAngle, static_cast<float>(-std::numbers::pi / 180.0));
    // Type 4 gives index 1.0 and a base angle of 0 degrees.
    EXPECT_DOUBLE_EQ(settings().prismIndex, 1.0);
}

} // namespace
