/*
 * Reads and writes the program's settings in a keyed store, through platform::SettingsReader and
 * SettingsWriter. The values go into the single Settings instance and into part of MonitorState.
 * ReadSettings runs the section readers in a fixed order. postProcess then derives the channel,
 * sound and constant flags and the prism values from them. Values the reader could not take are
 * kept in a list and recorded with what the program made of them. WriteSettings writes every
 * section over that same list and reports whether the store synced. Fractions are stored as
 * integers of a fixed scale, and narrow fields keep the low bits of the stored integer.
 */
#include "state/settings.h"

#include "platform/messages.h"
#include "platform/settings_view.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Shown once per ReadSettings when the reader reports a failure, after the view's error text has
// gone to the debug log.
const QString kRegistryReadError = QStringLiteral("Error of Registry reading");
// Shown by postProcess when no channel ends up on, just before it falls back to channel 1 alone.
const QString kChannelsError =
    QStringLiteral("Error of inclusion of channels\nCheck \"Channel On\" in Options");

// Every section lives under this root; section() appends a subkey to it.
const QString kRoot = QStringLiteral("Software\\Norvik\\Norvik09");

// The subkey brings its own leading separator, so section("\\Optic") is the root followed by
// \Optic.
QString section(const char* subkey) {
    return kRoot + QLatin1String(subkey);
}

// Narrow fields keep the low bits of the stored integer, as the original variables did.
quint16 keep16(qint32 v) {
    // A stored 70000 reads as 4464 (70000 - 65536), and -1 reads as 65535.
    return static_cast<quint16>(v);
}
quint8 keepLowByte(qint32 v) {
    // A stored 300 reads as 44 (300 - 256).
    return static_cast<quint8>(v);
}
qint8 keepLowByteSigned(qint32 v) {
    // A stored 200 reads as -56; small values such as the default 2 stay as they are.
    return static_cast<qint8>(static_cast<quint8>(v));
}

// Fractional values are stored as integers of a fixed scale, rounded half to even.
qint32 toStored(double value, double scale) {
    // nearbyint rounds under the default mode: 20.125 at scale 100 gives 2012.5, which becomes
    // 2012.
    const double r = std::nearbyint(value * scale);
    // The negated test also catches NaN, which fails every comparison, so NaN is stored as the
    // lowest qint32.
    if (!(r >= std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    // Values above the range are clamped here, so the cast below never overflows.
    if (r > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(r);
}

// Turns count flags into '1' and '0' characters, first flag first: true, false, true gives "101".
// Callers pass the address of index 1, so index 0 of their arrays is never written.
QString flagsOf(const bool* first, int count) {
    QString out;
    for (int i = 0; i < count; ++i)
        out += first[i] ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// The folder part of a file name, separator included; empty when there is none.
QString folderOf(const QString& file) {
    // Cuts after the last backslash, slash or colon. C:\sounds\ring.wav gives C:\sounds\,
    // C:ring.wav gives C:, and a bare name leaves cut at -1, so left(0) returns an empty string.
    qsizetype cut = -1;
    for (QChar sep : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = std::max(cut, file.lastIndexOf(sep));
    return file.left(cut + 1);
}

// Flag strings that exist only between the store and the flags they stand for.
struct FlagTexts {
    // Five sound-event flags, one character each, decoded by postProcess into soundEventOn[1..5].
    QString sound = QStringLiteral("00000");
    // Three flags for the rate constants shown, decoded by postProcess into constantShown[1..3].
    QString showConst = QStringLiteral("111");
};

// The root values are only read; writeAll writes none of them back.
void readRoot(platform::SettingsReader& r, Settings& s) {
    r.setSection(kRoot);
    s.ProgramPath = r.readString(QStringLiteral("path"), {});
    s.DeviceSet = r.readBool(QStringLiteral("setdevice"), false);
    // One character for each of eight channels the device has; longer stored strings are cut to
    // eight.
    s.DeviceChannels = r.readString(QStringLiteral("channels"), QStringLiteral("11000000")).left(8);
}

void readDevice(platform::SettingsReader& r, Settings& s) {
    r.setSection(section("\\Device"));
    s.ForLabel = r.readBool(QStringLiteral("for_label"), false);
    s.DeviceName = r.readString(QStringLiteral("deviceName"), QStringLiteral("Korvane-9"));
    s.ComPortNumber = r.readInteger(QStringLiteral("COM port"), 0);
    s.deviceNumber = r.readString(QStringLiteral("device#"), {});
    s.positionCorrection = r.readInteger(QStringLiteral("correction"), 0);
    s.reperPosition = r.readInteger(QStringLiteral("reper0"), 0);
    // Like the device name, the device number and "correction", this is read here but never
    // written by writeDeviceAndOptic.
    s.deviceChannelCount = keepLowByte(r.readInteger(QStringLiteral("Channels"), 4));
    const qint32 temperCorr = r.readInteger(QStringLiteral("temper corr"), 0);
    // Stored in thousandths, so 1234 reads as 1.234. A stored or default 0 gives
    // kInitialTemperCorr instead, and the writer never stores 0.
    s.TemperCorr = temperCorr != 0 ? temperCorr / 1000.0 : kInitialTemperCorr;
}

// Refractive indices are stored in hundred-thousandths, so 146000 reads as 1.46. Five immersion
// and five glass indices are read; the selected index is checked in postProcess.
void readOptic(platform::SettingsReader& r, Settings& s) {
    static constexpr std::array<qint32, 5> immersionDefaults{146000, 161000, 0, 0, 0};
    static constexpr std::array<qint32, 5> glassDefaults{152000, 161600, 157000, 0, 0};
    r.setSection(section("\\Optic"));
    // Picks the kPrismTable entry that ApplyPrism uses at the end of postProcess.
    s.Pr_index = r.readInteger(QStringLiteral("Pr_index"), 1);
    s.prismCorrection = r.readInteger(QStringLiteral("prism correction"), 0);
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("Im_index%1").arg(i);
        s.immersionIndex[i] = r.readInteger(name, immersionDefaults[i]) / 100000.0;
    }
    s.immersionIndexSelected = r.readInteger(QStringLiteral("Im_index"), 1);
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("Gl_index%1").arg(i);
        s.glassIndex[i] = r.readInteger(name, glassDefaults[i]) / 100000.0;
    }
    s.glassIndexSelected = r.readInteger(QStringLiteral("Gl_index"), 1);
}

// The sound flags go into flags, not Settings. The rain file read here is replaced in postProcess
// whenever a ring sound is named.
void readGeneral(platform::SettingsReader& r, Settings& s, FlagTexts& flags) {
    r.setSection(section("\\General"));
    s.computeConstants = r.readBool(QStringLiteral("ConstShow"), true);
    s.lastDataFile = r.readString(QStringLiteral("file"), QStringLiteral("*.sp*"));
    s.autoSaveCurveFile = r.readString(QStringLiteral("auto file"), QStringLiteral("*.sp1"));
    s.autoSaveKineticsFile = r.readString(QStringLiteral("auto file2"), QStringLiteral("spr2.sp2"));
    flags.sound = r.readString(QStringLiteral("sound"), QStringLiteral("00000")).left(5);
    s.soundOn = r.readBool(QStringLiteral("sound on"), false);
    s.soundStartFile = r.readString(QStringLiteral("sound start"), {});
    s.soundEndFile = r.readString(QStringLiteral("sound end"), {});
    s.soundErrorFile = r.readString(QStringLiteral("sound error"), {});
    s.soundPointFile = r.readString(QStringLiteral("sound point"), {});
    s.soundRingFile = r.readString(QStringLiteral("sound ring"), {});
    s.soundRainFile = r.readString(QStringLiteral("sound rain"), {});
    s.autoSavePeriod = keep16(r.readInteger(QStringLiteral("auto period"), 60));
    s.autoSaveOn = r.readBool(QStringLiteral("autosave"), false);
}

// Multi and Slope each hold a "period" key; they become optionsPeriod and kineticPeriod.
void readMultiAndSlope(platform::SettingsReader& r, Settings& s) {
    r.setSection(section("\\Multi"));
    s.optionsPeriod = keep16(r.readInteger(QStringLiteral("period"), 5));
    s.kineticTime = r.readInteger(QStringLiteral("time"), 1);
    r.setSection(section("\\Slope"));
    s.kineticPeriod = keep16(r.readInteger(QStringLiteral("period"), 10));
    s.slopePosition = keep16(r.readInteger(QStringLiteral("slope position"), 50));
}

void readAdvanced(platform::SettingsReader& r, Settings& s, FlagTexts& flags) {
    r.setSection(section("\\Advanced"));
    s.RepairMode = r.readBool(QStringLiteral("repair"), true);
    // The stored value is read and discarded: autoIncrement is true after every read.
    r.readBool(QStringLiteral("auto increment"), true);
    s.autoIncrement = true;
    // The operator's eight channel choices. An empty stored string becomes channel 1 alone,
    // "10000000".
    s.ChannelSelect = r.readString(QStringLiteral("channel"), QStringLiteral("11010000")).left(8);
    if (s.ChannelSelect.isEmpty())
        s.ChannelSelect = QStringLiteral("10000000");
    s.LaserControl = r.readBool(QStringLiteral("lazer ctrl"), false);
    s.kineticPeakFilter = r.readBool(QStringLiteral("kinetic peak"), false);
    s.slopeAveraging = r.readBool(QStringLiteral("slope aver"), false);
    s.minimumAveraging = r.readBool(QStringLiteral("kinetik aver"), false);
    s.slopeAverLength = keep16(r.readInteger(QStringLiteral("slope value"), 1));
    s.minimumAverLength = keep16(r.readInteger(QStringLiteral("aver value"), 1));
    s.difference12 = r.readBool(QStringLiteral("Difference1-2"), true);
    // Both keys default to true, so with nothing stored the next step keeps Difference1-2 and
    // clears Difference2-1.
    s.difference21 = r.readBool(QStringLiteral("Difference2-1"), true);
    // The kinetics window shows one difference at a time.
    if (s.difference12)
        s.difference21 = false;
    s.cutting = r.readInteger(QStringLiteral("cutting"), 100);
    // Cut to three characters, one for each rate constant.
    flags.showConst = r.readString(QStringLiteral("ShowConst"), QStringLiteral("111")).left(3);
}

// Key names are the prefix plus 1, 2 or 3, for example "SPR1 color1". A non-null thirdName
// replaces the third name. The first two colours default to grey and the third to white.
void readColors(platform::SettingsReader& r, const char* prefix, std::array<int, 3>& colors,
                const char* thirdName) {
    for (int i = 0; i < 3; ++i) {
        const QString name = i == 2 && thirdName ? QString::fromLatin1(thirdName)
                                                 : QStringLiteral("%1%2").arg(prefix).arg(i + 1);
        colors[i] = r.readInteger(name, i == 2 ? kWhiteColor : kGreyColor);
    }
}

// Precondition: window is 0, 1 or 2, since names holds only three entries and the index is not
// checked.
QString followSignalKey(std::size_t window) {
    static const char* const names[] = {"follow SPR2", "follow Subsid", "follow Temper"};
    return QString::fromLatin1(names[window]);
}

// Only the first legend is on by default. The main window defaults to 601 x 380 at 165, 91.
void readForms(platform::SettingsReader& r, Settings& s) {
    static constexpr std::array<bool, 5> legendDefaults{true, false, false, false, false};
    r.setSection(section("\\Forms"));
    s.curveMarks = r.readBool(QStringLiteral("Marks SPR1"), false);
    // The axis unit keeps only the low byte of the stored value.
    s.AxisUnit = keepLowByte(r.readInteger(QStringLiteral("SPR2 Axis"), 2));
    s.viewAxisAuto = r.readBool(QStringLiteral("ViewAxisAuto"), false);
    s.windowAlign = keepLowByte(r.readInteger(QStringLiteral("align"), 0));
    s.mainMaximized = r.readBool(QStringLiteral("maximized"), false);
    s.mainLeft = r.readInteger(QStringLiteral("main left"), 165);
    s.mainTop = r.readInteger(QStringLiteral("main top"), 91);
    s.mainHeight = r.readInteger(QStringLiteral("main height"), 380);
    s.mainWidth = r.readInteger(QStringLiteral("main width"), 601);
    for (int i = 0; i < 5; ++i)
        s.legend[i] = r.readBool(QStringLiteral("legend%1").arg(i), legendDefaults[i]);
    s.fullFileNames = r.readBool(QStringLiteral("full name"), false);
    s.lineWidth = keepLowByte(r.readInteger(QStringLiteral("line width"), 1));
    s.kineticsMarks = r.readBool(QStringLiteral("marker SPR"), false);
    s.subsidiaryMarks = r.readBool(QStringLiteral("marker Sub"), false);
    for (std::size_t i = 0; i < s.followSignal.size(); ++i)
        s.followSignal[i] = r.readBool(followSignalKey(i), true);
    readColors(r, "SPR1 color", s.curveColors, nullptr);
    // The kinetics chart's third colour has always been stored under this name.
    readColors(r, "SPR2 color", s.kineticsColors, "SPR3 color3");
    readColors(r, "Subsid color", s.subsidiaryColors, nullptr);
    s.viewColor = r.readInteger(QStringLiteral("Viewing color1"), kWhiteColor);
}

// The offset and amplification are stored in hundred-thousandths; the default 100000 gives a gain
// of 1.0. "Subsidiary" is read but never written back.
void readSubsidiary(platform::SettingsReader& r, Settings& s) {
    r.setSection(section("\\Subsidiary"));
    s.subsidiaryOn = r.readBool(QStringLiteral("Subsidiary"), false);
    s.subsidiaryAveraging = r.readBool(QStringLiteral("average"), false);
    s.subsidiaryIndependent = r.readBool(QStringLiteral("independ"), false);
    s.subsidiaryPeriod = r.readInteger(QStringLiteral("period"), 10);
    s.subsidiaryPedestal = r.readInteger(QStringLiteral("pedestal"), 0) / 100000.0;
    s.subsidiaryGain = r.readInteger(QStringLiteral("amplification"), 100000) / 100000.0;
    s.subsidiaryAverNumber = keep16(r.readInteger(QStringLiteral("aver number"), 2));
    s.subsidiaryErrorCorr = r.readBool(QStringLiteral("error corr"), true);
    s.subsidiaryAxisAuto = r.readBool(QStringLiteral("axis auto"), false);
}

void readTools(platform::SettingsReader& r, Settings& s) {
    r.setSection(section("\\Tools"));
    s.wizardSaveFile = r.readString(QStringLiteral("save file"), QStringLiteral("*.txt"));
    s.wizardPoints = keepLowByte(r.readInteger(QStringLiteral("points"), 2));
    // The wizard method is the one signed byte field: a stored 255 reads as -1.
    s.wizardMethod = keepLowByteSigned(r.readInteger(QStringLiteral("method"), 2));
    s.wizardAverage = keepLowByte(r.readInteger(QStringLiteral("average"), 5));
}

// Set temperatures and the battery alarm are stored in hundredths: 2000 reads as 20.0 degrees C,
// and 800 as 8.0 V. The window position is read from this section; writeForms also stores it under
// Forms.
void readMonitor(platform::SettingsReader& r, MonitorState& m) {
    r.setSection(section("\\Monitor"));
    m.FullMonitor = r.readBool(QStringLiteral("full monitor"), false);
    m.CellSetTemp[0] = r.readInteger(QStringLiteral("temperature1"), 2000) / 100.0;
    m.CellSetTemp[1] = r.readInteger(QStringLiteral("temperature2"), 2000) / 100.0;
    m.BatteryAlarm = r.readInteger(QStringLiteral("power"), 800) / 100.0;
    m.monitorLeft = r.readInteger(QStringLiteral("monitor left"), 2);
    m.monitorTop = r.readInteger(QStringLiteral("monitor top"), 2);
    // The graph window never opens by itself at start.
    r.readBool(QStringLiteral("Show Temperature"), false);
    m.ShowTemperature = false;
    m.TermScriptFile = r.readString(QStringLiteral("TermScriptFile"), {});
}

// Only the full-curve flag lives in the section named 7. "purge set" is read here but never
// written back.
void readLast(platform::SettingsReader& r, Settings& s) {
    r.setSection(section("\\7"));
    s.fullCurve = r.readBool(QStringLiteral("full curve"), true);
    r.setSection(section("\\Purge"));
    s.purgeAvailable = r.readBool(QStringLiteral("purge set"), true);
    s.purgeAuto = r.readBool(QStringLiteral("purge auto"), false);
    s.purgeInterval = r.readInteger(QStringLiteral("purge interval"), 1);
    s.purgeSpeed = r.readInteger(QStringLiteral("purge speed"), 10);
}

// Must run after all section readers, since it combines values from several sections. It sets only
// Settings, and may show a message box. For step 8, a ring sound C:\sounds\ring.wav gives
// C:\sounds\rain.wav, and a ring sound without a folder gives plain rain.wav.
void postProcess(Settings& s, const FlagTexts& flags) {
    // 1. Selected refractive indices.
    if (s.immersionIndexSelected < 0 || s.immersionIndexSelected > 4)
        s.immersionIndexSelected = 1;
    // Both selections index five-entry arrays, so anything outside 0..4 becomes 1.
    if (s.glassIndexSelected < 0 || s.glassIndexSelected > 4)
        s.glassIndexSelected = 1;
    // 2. A channel is on when the operator chose it and the device has it.
    bool anyChannelOn = false;
    for (int i = 1; i <= 8; ++i) {
        // With ChannelSelect "11010000" and DeviceChannels "11000000", only channels 1 and 2 turn
        // on: channel 4 is chosen but missing from the device.
        s.ChannelOn[i] = flagAt(s.ChannelSelect, i) && flagAt(s.DeviceChannels, i);
        // This counts only the channels of this loop. A device whose only channel is 5 therefore
        // still falls back to channel 1 in step 7, even though step 4 sets channel 5.
        anyChannelOn = anyChannelOn || s.ChannelOn[i];
    }
    // 3. Rate constants shown.
    for (int i = 1; i <= 3; ++i)
        s.constantShown[i] = flagAt(flags.showConst, i);
    // 4. The subsidiary channel is on whenever the device has it.
    if (flagAt(s.DeviceChannels, 5))
        s.ChannelOn[5] = true;
    // 5.
    s.BothChannels = s.ChannelOn[1] && s.ChannelOn[2];
    // 6. Sounds.
    for (int i = 1; i <= 5; ++i)
        s.soundEventOn[i] = flagAt(flags.sound, i);
    // 7. Without any channel the program falls back to channel 1 alone.
    if (!anyChannelOn) {
        // The fill also clears index 0 and any channel 5 set in step 4.
        s.ChannelOn.fill(false);
        s.ChannelOn[1] = true;
        platform::messageBox(kChannelsError, platform::OkButton, platform::Icon::Error);
    }
    // 8. The rain sound lives beside the ring sound.
    if (!s.soundRingFile.isEmpty())
        s.soundRainFile = folderOf(s.soundRingFile) + QStringLiteral("rain.wav");
    // 9. Amplification tool.
    s.CurveShift = {0, 0};
    // The amplification values are reset at every read and never stored.
    s.AmplLevel = 1;
    // 10.
    ApplyPrism();
}

// Key names match readColors, so a later read finds each colour written here.
void writeColors(platform::SettingsWriter& v, const QString& sec, const char* prefix,
                 const std::array<int, 3>& colors, const char* thirdName) {
    for (int i = 0; i < 3; ++i) {
        const QString name = i == 2 && thirdName ? QString::fromLatin1(thirdName)
                                                 : QStringLiteral("%1%2").arg(prefix).arg(i + 1);
        v.writeInteger(sec, name, colors[i]);
    }
}

// Values are scaled back as they were read: a TemperCorr of 1.234 is stored as 1234, and an index
// of 1.46 as 146000. The selected indices are written as postProcess left them.
void writeDeviceAndOptic(platform::SettingsWriter& v, const Settings& s) {
    const QString device = section("\\Device");
    v.writeBool(device, QStringLiteral("for_label"), s.ForLabel);
    v.writeInteger(device, QStringLiteral("COM port"), s.ComPortNumber);
    v.writeInteger(device, QStringLiteral("reper0"), s.reperPosition);
    // A stored 0 stands for "no correction entered", so a correction of 0 cannot be stored.
    if (s.TemperCorr != 0.0)
        v.writeInteger(device, QStringLiteral("temper corr"), toStored(s.TemperCorr, 1000.0));

    const QString optic = section("\\Optic");
    v.writeInteger(optic, QStringLiteral("Pr_index"), s.Pr_index);
    v.writeInteger(optic, QStringLiteral("prism correction"), s.prismCorrection);
    for (int i = 0; i < 5; ++i)
        v.writeInteger(optic, QStringLiteral("Im_index%1").arg(i),
                       toStored(s.immersionIndex[i], 100000.0));
    v.writeInteger(optic, QStringLiteral("Im_index"), s.immersionIndexSelected);
    for (int i = 0; i < 5; ++i)
        v.writeInteger(optic, QStringLiteral("Gl_index%1").arg(i),
                       toStored(s.glassIndex[i], 100000.0));
    v.writeInteger(optic, QStringLiteral("Gl_index"), s.glassIndexSelected);
}

void writeGeneral(platform::SettingsWriter& v, const Settings& s) {
    const QString sec = section("\\General");
    v.writeBool(sec, QStringLiteral("ConstShow"), s.computeConstants);
    v.writeString(sec, QStringLiteral("file"), s.lastDataFile);
    v.writeString(sec, QStringLiteral("auto file"), s.autoSaveCurveFile);
    v.writeString(sec, QStringLiteral("auto file2"), s.autoSaveKineticsFile);
    // Rebuilds the five sound flags from soundEventOn[1..5] rather than from the text that was
    // read.
    v.writeString(sec, QStringLiteral("sound"), flagsOf(&s.soundEventOn[1], 5));
    v.writeBool(sec, QStringLiteral("sound on"), s.soundOn);
    v.writeString(sec, QStringLiteral("sound start"), s.soundStartFile);
    v.writeString(sec, QStringLiteral("sound end"), s.soundEndFile);
    v.writeString(sec, QStringLiteral("sound error"), s.soundErrorFile);
    v.writeString(sec, QStringLiteral("sound point"), s.soundPointFile);
    v.writeString(sec, QStringLiteral("sound ring"), s.soundRingFile);
    v.writeString(sec, QStringLiteral("sound rain"), s.soundRainFile);
    v.writeInteger(sec, QStringLiteral("auto period"), s.autoSavePeriod);
    v.writeBool(sec, QStringLiteral("autosave"), s.autoSaveOn);

    // The Multi and Slope values are written here, beside General.
    v.writeInteger(section("\\Multi"), QStringLiteral("period"), s.optionsPeriod);
    v.writeInteger(section("\\Multi"), QStringLiteral("time"), s.kineticTime);
    v.writeInteger(section("\\Slope"), QStringLiteral("period"), s.kineticPeriod);
    v.writeInteger(section("\\Slope"), QStringLiteral("slope position"), s.slopePosition);
}

void writeAdvanced(platform::SettingsWriter& v, const Settings& s) {
    const QString sec = section("\\Advanced");
    v.writeBool(sec, QStringLiteral("repair"), s.RepairMode);
    v.writeBool(sec, QStringLiteral("auto increment"), s.autoIncrement);
    // Written from ChannelOn, not ChannelSelect: selection "11010000" on a device with "11000000"
    // is stored as "11000000", and a forced channel 5 is stored as chosen.
    v.writeString(sec, QStringLiteral("channel"), flagsOf(&s.ChannelOn[1], 8));
    v.writeBool(sec, QStringLiteral("lazer ctrl"), s.LaserControl);
    v.writeBool(sec, QStringLiteral("kinetic peak"), s.kineticPeakFilter);
    v.writeBool(sec, QStringLiteral("slope aver"), s.slopeAveraging);
    v.writeBool(sec, QStringLiteral("kinetik aver"), s.minimumAveraging);
    v.writeInteger(sec, QStringLiteral("slope value"), s.slopeAverLength);
    v.writeInteger(sec, QStringLiteral("aver value"), s.minimumAverLength);
    v.writeBool(sec, QStringLiteral("Difference1-2"), s.difference12);
    v.writeBool(sec, QStringLiteral("Difference2-1"), s.difference21);
    v.writeInteger(sec, QStringLiteral("cutting"), s.cutting);
    // Rebuilt from constantShown[1..3].
    v.writeString(sec, QStringLiteral("ShowConst"), flagsOf(&s.constantShown[1], 3));
}

void writeForms(platform::SettingsWriter& v, const Settings& s, const MonitorState& m) {
    const QString sec = section("\\Forms");
    v.writeBool(sec, QStringLiteral("Marks SPR1"), s.curveMarks);
    v.writeInteger(sec, QStringLiteral("SPR2 Axis"), s.AxisUnit);
    v.writeBool(sec, QStringLiteral("ViewAxisAuto"), s.viewAxisAuto);
    v.writeInteger(sec, QStringLiteral("align"), s.windowAlign);
    v.writeBool(sec, QStringLiteral("maximized"), s.mainMaximized);
    v.writeInteger(sec, QStringLiteral("main left"), s.mainLeft);
    v.writeInteger(sec, QStringLiteral("main top"), s.mainTop);
    v.writeInteger(sec, QStringLiteral("main height"), s.mainHeight);
    v.writeInteger(sec, QStringLiteral("main width"), s.mainWidth);
    for (int i = 0; i < 5; ++i)
        v.writeBool(sec, QStringLiteral("legend%1").arg(i), s.legend[i]);
    v.writeBool(sec, QStringLiteral("full name"), s.fullFileNames);
    v.writeInteger(sec, QStringLiteral("line width"), s.lineWidth);
    v.writeBool(sec, QStringLiteral("marker SPR"), s.kineticsMarks);
    v.writeBool(sec, QStringLiteral("marker Sub"), s.subsidiaryMarks);
    for (std::size_t i = 0; i < s.followSignal.size(); ++i)
        v.writeBool(sec, followSignalKey(i), s.followSignal[i]);
    writeColors(v, sec, "SPR1 color", s.curveColors, nullptr);
    writeColors(v, sec, "SPR2 color", s.kineticsColors, "SPR3 color3");
    writeColors(v, sec, "Subsid color", s.subsidiaryColors, nullptr);
    v.writeInteger(sec, QStringLiteral("Viewing color1"), s.viewColor);
    // The monitor position is written into Forms here and into Monitor by writeMonitorAndRest; the
    // reader takes it only from Monitor.
    v.writeInteger(sec, QStringLiteral("monitor left"), m.monitorLeft);
    v.writeInteger(sec, QStringLiteral("monitor top"), m.monitorTop);
}

// subsidiaryOn is not written, and a gain of 1.0 is stored as 100000.
void writeSubsidiaryAndTools(platform::SettingsWriter& v, const Settings& s) {
    const QString sec = section("\\Subsidiary");
    v.writeBool(sec, QStringLiteral("average"), s.subsidiaryAveraging);
    v.writeBool(sec, QStringLiteral("independ"), s.subsidiaryIndependent);
    v.writeInteger(sec, QStringLiteral("period"), s.subsidiaryPeriod);
    v.writeInteger(sec, QStringLiteral("pedestal"), toStored(s.subsidiaryPedestal, 100000.0));
    v.writeInteger(sec, QStringLiteral("amplification"), toStored(s.subsidiaryGain, 100000.0));
    v.writeInteger(sec, QStringLiteral("aver number"), s.subsidiaryAverNumber);
    v.writeBool(sec, QStringLiteral("error corr"), s.subsidiaryErrorCorr);
    v.writeBool(sec, QStringLiteral("axis auto"), s.subsidiaryAxisAuto);

    const QString tools = section("\\Tools");
    v.writeString(tools, QStringLiteral("save file"), s.wizardSaveFile);
    v.writeInteger(tools, QStringLiteral("points"), s.wizardPoints);
    v.writeInteger(tools, QStringLiteral("method"), s.wizardMethod);
    v.writeInteger(tools, QStringLiteral("average"), s.wizardAverage);
}

void writeMonitorAndRest(platform::SettingsWriter& v, const Settings& s, const MonitorState& m) {
    const QString sec = section("\\Monitor");
    v.writeBool(sec, QStringLiteral("full monitor"), m.FullMonitor);
    // The Monitor "period" key is written from subsidiaryPeriod; none of the readers here reads
    // it.
    v.writeInteger(sec, QStringLiteral("period"), s.subsidiaryPeriod);
    // A set temperature of 20.125 is stored as 2012 (half to even).
    v.writeInteger(sec, QStringLiteral("temperature1"), toStored(m.CellSetTemp[0], 100.0));
    v.writeInteger(sec, QStringLiteral("temperature2"), toStored(m.CellSetTemp[1], 100.0));
    v.writeInteger(sec, QStringLiteral("power"), toStored(m.BatteryAlarm, 100.0));
    v.writeInteger(sec, QStringLiteral("monitor left"), m.monitorLeft);
    v.writeInteger(sec, QStringLiteral("monitor top"), m.monitorTop);
    // Written as currently held, though every read starts ShowTemperature false.
    v.writeBool(sec, QStringLiteral("Show Temperature"), m.ShowTemperature);
    v.writeString(sec, QStringLiteral("TermScriptFile"), m.TermScriptFile);

    v.writeBool(section("\\7"), QStringLiteral("full curve"), s.fullCurve);

    const QString purge = section("\\Purge");
    // "purge set" is not among the purge keys written.
    v.writeBool(purge, QStringLiteral("purge auto"), s.purgeAuto);
    v.writeInteger(purge, QStringLiteral("purge interval"), s.purgeInterval);
    v.writeInteger(purge, QStringLiteral("purge speed"), s.purgeSpeed);
}

// Writes every value marked for writing, in table order.
void writeAll(platform::SettingsWriter& writer, const Settings& s, const MonitorState& m) {
    writeDeviceAndOptic(writer, s);
    writeGeneral(writer, s);
    writeAdvanced(writer, s);
    writeForms(writer, s, m);
    writeSubsidiaryAndTools(writer, s);
    writeMonitorAndRest(writer, s, m);
}

// The values the last read could not take, with what the program made of each.
platform::SettingsWriter::Unread& unreadValues() {
    static platform::SettingsWriter::Unread unread;
    return unread;
}

} // namespace

// The one Settings instance, created on first call.
Settings& settings() {
    static Settings instance;
    return instance;
}

// Positions count from 1: flagAt("11010000", 4) is true, flagAt("11010000", 3) is false, and a
// position past the end or below 1 is false.
bool flagAt(const QString& flags, int i) {
    return i >= 1 && i <= flags.size() && flags.at(i - 1) == QLatin1Char('1');
}

void ReadSettings() {
    Settings& s = settings();
    // Reset at every read, before any section is read.
    measureState().BaseMode = 0;
    FlagTexts flags;
    {
        platform::SettingsView view;
        platform::SettingsReader reader(view);
        // The order of readers is fixed. readAdvanced relies on readRoot having filled
        // DeviceChannels only through postProcess, which runs after all of them.
        readRoot(reader, s);
        readDevice(reader, s);
        readOptic(reader, s);
        readGeneral(reader, s, flags);
        readMultiAndSlope(reader, s);
        readAdvanced(reader, s, flags);
        readForms(reader, s);
        readSubsidiary(reader, s);
        readTools(reader, s);
        readMonitor(reader, monitorState());
        readLast(reader, s);
        // Replaces the list left by any earlier read.
        unreadValues() = platform::SettingsWriter::unreadFrom(reader.unread());
        if (reader.failed()) {
            qWarning().noquote() << "settings:" << view.errorText();
            // The read goes on to postProcess with whatever values the readers set.
            platform::showMessage(kRegistryReadError);
        }
    }
    postProcess(s, flags);
    // What an unread value holds now is what it would be written as unless it changes.
    if (!unreadValues().isEmpty()) {
        // This writer is built on the unread list alone, not on a store view.
        platform::SettingsWriter recorder(unreadValues());
        writeAll(recorder, s, monitorState());
    }
}

// Writes Settings and MonitorState through a fresh view. Derived values such as the channel flags
// are written as derived. On a failed sync the error text is logged and false is returned.
bool WriteSettings() {
    const Settings& s = settings();
    const MonitorState& m = monitorState();
    platform::SettingsView view;
    platform::SettingsWriter writer(view, unreadValues());
    writeAll(writer, s, m);
    if (!view.sync()) {
        qWarning().noquote() << "settings:" << view.errorText();
        return false;
    }
    return true;
}

// The prism correction counts arc minutes: a 60-degree prism with a correction of 5 gives 3605
// minutes. That is 3605 x pi / 10800, about 1.0487 radians.
void ApplyPrism() {
    Settings& s = settings();
    // A prism type from outside the table leaves the prism values unusable rather than made up.
    if (s.Pr_index < 0 || s.Pr_index >= static_cast<int>(kPrismTable.size())) {
        // prismAngle and prismIndex keep whatever they held before.
        s.prismValid = false;
        return;
    }
    const PrismType& prism = kPrismTable[static_cast<std::size_t>(s.Pr_index)];
    const double minutes = prism.angleDegrees * 60.0 + s.prismCorrection;
    // Dividing by 60 and then by 180 after multiplying by pi turns arc minutes into radians.
    s.prismAngle = static_cast<float>(minutes * std::numbers::pi / 60.0 / 180.0);
    s.prismIndex = prism.refractiveIndex;
    s.prismValid = true;
}
