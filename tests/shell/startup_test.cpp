/*
 * Checks the startup logic without opening windows. It covers how the first command-line parameter
 * is classified and which data file names pass, and how StartupChecks turns the stored
 * installation state, that parameter and an instance probe into message boxes and state flags. It
 * also covers the helpers for help and icon files, port devices, the operating clock, sounds and
 * status-bar panels. Launch options are taken out of the parameter list before the first parameter
 * is judged, and the simulated instrument, its profile and its scenarios go through the same
 * settings store. Tests that touch global settings use StartupTest, and boxes are answered and
 * recorded by ScopedMessageResponder.
 */
#include "app/launch_options.h"
#include "app/simulation.h"
#include "config/device_data.h"
#include "link/commands.h"
#include "link/port_list.h"
#include "link/transport.h"
#include "platform/messages.h"
#include "platform/settings_view.h"
#include "platform/sound.h"
#include "shell/operating_clock.h"
#include "shell/startup.h"
#include "shell/status_panels.h"
#include "sim/pty_server.h"
#include "state/app_state.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"
#include "state/sounds.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// Fresh program state and an empty store file of its own for every test.
class StartupTest : public ::testing::Test {
protected:
    // Also called directly inside table-driven tests, so each case starts from default Settings,
    // AppState and MeasureState; the store is pointed at store.ini in this fixture's own temporary
    // folder before the globals are reset.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        platform::SettingsView::useFile(dir_.filePath(QStringLiteral("store.ini")));
        settings() = Settings{};
        appState() = AppState{};
        measureState() = MeasureState{};
    }
    // Gives the store an empty file name once the test ends; dir_ then removes the temporary
    // folder, with store.ini, when the fixture is destroyed.
    void TearDown() override { platform::SettingsView::useFile(QString()); }

    // Holds store.ini and any other file a test creates; SetUp asserts it is valid because every
    // path built here comes from it.
    QTemporaryDir dir_;
};

// Only the exact lowercase words select a mode: "Debug", "ADJUST" and "debug " with a trailing
// space all fall through to DataFile, and only the empty string gives None.
TEST(FirstParameter, SwitchesAreCaseSensitiveAndAnythingElseIsAFileName) {
    const std::pair<const char*, FirstParameter> cases[] = {
        {"", FirstParameter::None},
        {"debug", FirstParameter::Debug},
        {"adjust", FirstParameter::Adjust},
        {"Debug", FirstParameter::DataFile},
        {"ADJUST", FirstParameter::DataFile},
        {"debug ", FirstParameter::DataFile},
        {"run.sp1", FirstParameter::DataFile},
    };
    for (const auto& [parameter, expected] : cases)
        EXPECT_EQ(classifyFirstParameter(QString::fromLatin1(parameter)), expected) << parameter;
}

// The part from the last dot is lower-cased and cut to four characters before it is judged. For
// example, "run.sp1backup" becomes ".sp1" and passes, while "run.sp" gives ".sp" and fails. A dot
// inside a folder name, after either kind of slash, does not count as an extension.
TEST(FirstParameter, DataFileExtensionIsComparedLowerCasedAndCutToFourCharacters) {
    const std::pair<const char*, bool> cases[] = {
        {"run.sp1", true},
        {"run.sp2", true},
        {"run.spr", true},
        {"run.spd", true},
        {"RUN.SP2", true},            // capitals
        {"/data/run.Sp1", true},      //
        {"run.sp1backup", true},      // only four characters count
        {"run.sprx", true},           //
        {"archive.old.sp2", true},    // the last dot
        {"run.sp3", false},           //
        {"run.sp", false},            // too short
        {"run.txt", false},           //
        {"run", false},               // no extension at all
        {"Debug", false},             //
        {"/data.sp1/run", false},     // a dot in a folder is no extension
        {"C:\\data.sp2\\run", false}, //
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(dataFileNameAccepted(QString::fromLatin1(name)), accepted) << name;
    // Checks the cut directly: ".SP1XYZ" lowers to ".sp1xyz" and keeps its first four characters.
    EXPECT_EQ(comparedExtension(QStringLiteral("x.SP1XYZ")), QStringLiteral(".sp1"));
}

// One row of the StartupChecks table: the stored installation state and port and the command line,
// then the expected return value, box texts in order, port afterwards and the three mode flags.
struct CheckCase {
    const char* what;
    bool deviceSet;
    int port;
    QStringList parameters;
    Button answer; // to every box
    bool result;
    QStringList messages;
    // Port expected afterwards; in this table only the Yes answer to the installation error
    // changes it, from 3 to 0.
    int portAfter;
    // openFile is also the expected curveDataPresent, since an accepted data file sets both.
    bool debug, adjust, openFile;
};

// When the device is not set up, the command line is only handled after the installation question.
// With port 0 or the out-of-range 25 there is no box and the parameter is ignored. With port 3 the
// InstallationError box comes first: No makes StartupChecks return false, while Yes clears the
// port and then handles the parameter as for a set-up device.
TEST_F(StartupTest, StartupChecksFollowTheInstallationStateAndTheFirstParameter) {
    const QString install = startuptext::InstallationError;
    const QString debug = startuptext::DebugWarning;
    const CheckCase cases[] = {
        {"not set up, no port: command line ignored",
         false,
         0,
         {"debug"},
         Button::Ok,
         true,
         {},
         0,
         false,
         false,
         false},
        {"not set up, port out of range: ignored",
         false,
         25,
         {"run.sp1"},
         Button::Ok,
         true,
         {},
         25,
         false,
         false,
         false},
        {"not set up, port stored, No ends the run",
         false,
         3,
         {"debug"},
         Button::No,
         false,
         {install},
         3,
         false,
         false,
         false},
        {"not set up, port stored, Yes clears the port",
         false,
         3,
         {"debug"},
         Button::Yes,
         true,
         {install, debug},
         0,
         true,
         false,
         false},
        {"set up: debug", true, 3, {"debug"}, Button::Ok, true, {debug}, 3, true, false, false},
        {"set up: adjust",
         true,
         3,
         {"adjust"},
         Button::Ok,
         true,
         {startuptext::AdjustWarning},
         3,
         false,
         true,
         false},
        {"set up: Debug is a bad file name",
         true,
         3,
         {"Debug"},
         Button::Ok,
         true,
         {QStringLiteral("File name \"Debug\" is incorrect")},
         3,
         false,
         false,
         false},
        {"set up: a data file",
         true,
         3,
         {"/data/RUN.SP2"},
         Button::Ok,
         true,
         {},
         3,
         false,
         false,
         true},
        {"only the first parameter counts",
         true,
         3,
         {"run.sp1", "debug"},
         Button::Ok,
         true,
         {},
         3,
         false,
         false,
         true},
        {"no parameter", true, 3, {}, Button::Ok, true, {}, 3, false, false, false},
    };
    for (const CheckCase& c : cases) {
        // Resets the globals before each row, because every call leaves mode flags, the port and
        // the last file name behind.
        SetUp();
        settings().DeviceSet = c.deviceSet;
        settings().ComPortNumber = c.port;
        // Answers every box the call raises with c.answer and collects their texts in order for
        // the comparison below.
        ScopedMessageResponder boxes(c.answer);
        EXPECT_EQ(StartupChecks(c.parameters), c.result) << c.what;
        EXPECT_EQ(boxes.texts(), c.messages) << c.what;
        EXPECT_EQ(settings().ComPortNumber, c.portAfter) << c.what;
        EXPECT_EQ(appState().DebugMode, c.debug) << c.what;
        EXPECT_EQ(appState().AdjustMode, c.adjust) << c.what;
        EXPECT_EQ(appState().OpenFileAtStart, c.openFile) << c.what;
        // An accepted data file parameter also marks curve data as present, so this follows
        // openFile.
        EXPECT_EQ(measureState().curveDataPresent, c.openFile) << c.what;
    }
}

// The parameter is stored as lastDataFile whether or not its extension passes: "notes.txt" is
// rejected with an error-icon box yet stored, and "run.sp1x" passes on its first four extension
// characters but is stored whole.
TEST_F(StartupTest, FileParameterIsKeptAsTheLastFileNameEvenWhenRejected) {
    settings().DeviceSet = true;
    ScopedMessageResponder boxes;
    ASSERT_TRUE(StartupChecks({QStringLiteral("notes.txt")}));
    EXPECT_EQ(settings().lastDataFile, QStringLiteral("notes.txt"));
    EXPECT_EQ(boxes.requests().value(0).icon, platform::Icon::Error);

    // Fresh state, so the name stored by the first call cannot satisfy the second check.
    SetUp();
    settings().DeviceSet = true;
    ASSERT_TRUE(StartupChecks({QStringLiteral("run.sp1x")}));
    EXPECT_EQ(settings().lastDataFile, QStringLiteral("run.sp1x")); // the reader gets it whole
}

// The instance probe is consulted before the parameter. When its first function reports another
// running copy, the AlreadyLoaded box comes first and its second function then raises that copy.
// StartupChecks returns false with DebugMode still off. A probe that finds no other copy neither
// shows a box nor raises anything.
TEST_F(StartupTest, SecondInstanceIsReportedThenRaisedAndEndsTheRun) {
    settings().DeviceSet = true;
    QStringList events;
    // Box texts and the raise go into one list so that their order can be checked.
    ScopedMessageResponder boxes([&events](const platform::MessageRequest& r) {
        events << r.text;
        return Button::Ok;
    });
    InstanceProbe probe{[] { return true; }, [&events] { events << QStringLiteral("raise"); }};
    EXPECT_FALSE(StartupChecks({QStringLiteral("debug")}, probe));
    EXPECT_EQ(events, (QStringList{startuptext::AlreadyLoaded, QStringLiteral("raise")}));
    EXPECT_FALSE(appState().DebugMode);

    events.clear();
    InstanceProbe alone{[] { return false; }, [&events] { events << QStringLiteral("raise"); }};
    EXPECT_TRUE(StartupChecks({}, alone));
    EXPECT_TRUE(events.isEmpty());
}

// Help and icon names are looked up by device name; several models share one icon, most have no
// help file, and an unknown name gives empty strings for both.
TEST(StartupFiles, HelpAndIconFilesByDeviceName) {
    const struct {
        const char* device;
        const char* help;
        const char* icon;
    } cases[] = {
        {"Korvane-9", "Korvane-9_ru.chm", "norvik--9_light.ico"},
        {"Tesmora-9", "Tesmora-9.chm", ""},
        {"Quandelix-521i", "", "norvik--7.ico"},
        {"Korvane-7", "", "norvik--7.ico"},
        {"Korvane-71", "", "norvik--7.ico"},
        {"Korvane-6", "", "norvik--6.ico"},
        {"Tesmora-6", "", "norvik--6.ico"},
        {"Dovin-2", "", "norvik--6.ico"},
        {"Quandelix-400", "", "norvik--400.ico"},
        {"Unknown-1", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helpFileFor(QString::fromLatin1(c.device)), QString::fromLatin1(c.help))
            << c.device;
        EXPECT_EQ(iconFileFor(QString::fromLatin1(c.device)), QString::fromLatin1(c.icon))
            << c.device;
    }
}

// The two leading spaces and the COM prefix before the number are part of the expected text.
TEST(StartupTexts, NotFoundMessageNamesTheDeviceAndThePort) {
    EXPECT_EQ(startuptext::deviceNotFound(QStringLiteral("Korvane-9"), 3),
              QStringLiteral("  Device Korvane-9 (via COM3) not found."));
}

// With no ports reported by the injected source, port n maps to /dev/ttyUSB(n-1), for example 3 to
// /dev/ttyUSB2, and port 0 maps to an empty name. An entry written with writeComPortEntries takes
// precedence for its number.
TEST_F(StartupTest, PortDeviceComesFromThePortListElseTheUsbAdapterOfThatNumber) {
    // Replaces the source of found ports with one giving an empty list, and keeps the old source
    // to put back.
    const auto previous = setSerialPortSource([] { return QList<FoundSerialPort>{}; });
    EXPECT_EQ(serialDeviceForPort(3), QStringLiteral("/dev/ttyUSB2"));
    EXPECT_EQ(serialDeviceForPort(0), QString());
    ASSERT_TRUE(writeComPortEntries({{3, QStringLiteral("/dev/ttyACM0")}}));
    EXPECT_EQ(serialDeviceForPort(3), QStringLiteral("/dev/ttyACM0"));
    // Puts the original port source back for later tests.
    setSerialPortSource(previous);
}

// Milliseconds are rounded to the nearest second before being split. For example, 3723500 ms is
// 3723.5 s, which rounds to 3724 s, or 1 h 2 min 4 s. 59500 ms rounds to 60 s and carries into the
// minutes, and 3599600 ms rounds to 3600 s and carries into the hours. Hours are not limited to
// two digits (360000000 ms gives 100), and negative times show as zero.
TEST(OperatingClock, HoursMinutesAndSecondsRoundedToWholeSeconds) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0: 00: 00"},           {3723000, "1: 02: 03"},
        {3723499, "1: 02: 03"},     {3723500, "1: 02: 04"}, // rounded, not cut
        {59500, "0: 01: 00"},                               // the carry reaches the minutes
        {3599600, "1: 00: 00"},                             // ... and the hours
        {360000000, "100: 00: 00"}, {-2000, "0: 00: 00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(formatOperatingTime(ms), QString::fromLatin1(text)) << ms;
}

// waveFileFor gives a file name only when soundOn is set and the flag of that code in soundEventOn
// is on; otherwise, and for codes without a sound, it gives an empty string.
TEST(Sounds, EachCodePlaysItsFileOnlyWhenSoundsAndItsOwnFlagAreOn) {
    Settings s;
    s.soundStartFile = QStringLiteral("start.wav");
    s.soundEndFile = QStringLiteral("end.wav");
    s.soundErrorFile = QStringLiteral("error.wav");
    s.soundPointFile = QStringLiteral("point.wav");
    s.soundRingFile = QStringLiteral("ring.wav");
    s.soundRainFile = QStringLiteral("rain.wav");
    // Seven codes, the last one zero; the expectations below pair them in this order with start,
    // end, error, ring and rain, then two that never give a file in this test.
    const int codes[] = {115, 101, 114, 105, 97, 117, 0};
    auto played = [&s, &codes] {
        QStringList out;
        for (int code : codes)
            out << waveFileFor(code, s);
        return out;
    };

    // Flag 0 stays off throughout; with soundOn false, not even the codes whose flags are on give
    // a file.
    s.soundEventOn = {false, true, true, true, true, true};
    s.soundOn = false;
    EXPECT_EQ(played(), QStringList(7, QString())) << "sounds off";

    s.soundOn = true;
    EXPECT_EQ(played(),
              (QStringList{"start.wav", "end.wav", "error.wav", "ring.wav", "rain.wav", "", ""}));

    // With only flag 2 on, only the second code gives a file, which ties flag 2 to soundEndFile.
    s.soundEventOn = {false, false, true, false, false, false};
    EXPECT_EQ(played(), (QStringList{"", "end.wav", "", "", "", "", ""})) << "only flag 2";

    // Flag 4 alone gives none of the seven codes a file, although soundPointFile is set.
    s.soundEventOn = {false, false, false, false, true, false};
    EXPECT_EQ(played(), QStringList(7, QString())) << "the point flag plays nothing";
}

// Wav reads the global settings and passes the chosen path to the installed wave player; only
// SoundEnd reaches it here. Settings and player are restored before the check, so a failing
// expectation leaves no state behind.
TEST(Sounds, WavHandsTheFileToThePlayer) {
    Settings saved = settings();
    settings().soundOn = true;
    settings().soundEventOn[2] = true;
    settings().soundEndFile = QStringLiteral("/sounds/end.wav");
    QStringList played;
    // Replaces the real player with a recorder of the file names it is handed.
    platform::setWavePlayer([&played](const QString& f) { played << f; });
    Wav(SoundEnd);
    Wav(SoundStart); // its flag is off
    platform::setWavePlayer({});
    settings() = saved;
    EXPECT_EQ(played, QStringList{QStringLiteral("/sounds/end.wav")});
}

// Hints follow fixed pixel ranges. Panel 0 covers 0 to 134, panel 1 covers 135 to 279, peak filter
// 330 to 379 and averaging 380 to 429. 280 to 329 and 430 to 481 give no hint. From 482 on, even
// far past the last panel as at 900, the hint is Conserved files.
TEST(StatusPanels, HintsByMousePosition) {
    const std::pair<int, const char*> cases[] = {
        {0, "Operating mode"},
        {134, "Operating mode"},
        {135, "Mode of angles calculation"},
        {279, "Mode of angles calculation"},
        {280, ""},
        {329, ""},
        {330, "Kinetic peak-filter"},
        {379, "Kinetic peak-filter"},
        {380, "Kinetic average"},
        {429, "Kinetic average"},
        {430, ""},
        {481, ""},
        {482, "Conserved files"},
        {900, "Conserved files"},
    };
    for (const auto& [x, hint] : cases)
        EXPECT_EQ(statusbar::hintAt(x), QString::fromLatin1(hint)) << x;
}

// Click zones start one pixel inside their panel: 330 and 380, the first pixels of the peak-filter
// and averaging panels, give None, while 331 to 379 and 381 to 429 hit. panelLeft(8) = 532 is the
// right end of panel 7, so panelAt returns -1 from there on.
TEST(StatusPanels, ClickZonesAndPanelGeometry) {
    using statusbar::ClickTarget;
    const std::pair<int, ClickTarget> cases[] = {
        {330, ClickTarget::None},       {331, ClickTarget::PeakFilter},
        {350, ClickTarget::PeakFilter}, {379, ClickTarget::PeakFilter},
        {380, ClickTarget::None},       {381, ClickTarget::Averaging},
        {429, ClickTarget::Averaging},  {430, ClickTarget::None},
        {100, ClickTarget::None},
    };
    for (const auto& [x, target] : cases)
        EXPECT_EQ(statusbar::clickTargetAt(x), target) << x;

    EXPECT_EQ(statusbar::panelLeft(0), 0);
    EXPECT_EQ(statusbar::panelLeft(4), 330);
    EXPECT_EQ(statusbar::panelLeft(8), 532);
    EXPECT_EQ(statusbar::panelAt(134), 0);
    EXPECT_EQ(statusbar::panelAt(135), 1);
    EXPECT_EQ(statusbar::panelAt(531), 7);
    EXPECT_EQ(statusbar::panelAt(532), -1);
}

// Default settings show Non in both filter panels and leave the maths panel down. Either the peak
// filter or slope averaging raises it, and the averaging text carries the length in seconds:
// length 3 gives Aver 3s.
TEST(StatusPanels, FilterPanelsFollowTheSettings) {
    Settings s;
    EXPECT_EQ(statusbar::peakPanelText(s), QStringLiteral("Non"));
    EXPECT_EQ(statusbar::averPanelText(s), QStringLiteral("Non"));
    EXPECT_FALSE(statusbar::mathPanelRaised(s));
    s.kineticPeakFilter = true;
    EXPECT_EQ(statusbar::peakPanelText(s), QStringLiteral("Peak"));
    EXPECT_TRUE(statusbar::mathPanelRaised(s));
    s.kineticPeakFilter = false;
    s.slopeAveraging = true;
    s.slopeAverLength = 3;
    EXPECT_EQ(statusbar::averPanelText(s), QStringLiteral("Aver 3s"));
    EXPECT_TRUE(statusbar::mathPanelRaised(s));
}

// One row of the launch-option table: the arguments, whether they parse, the parameters left
// afterwards, and the simulate flag, scenario, trace file and port device expected on success.
struct OptionCase {
    QStringList in;
    bool ok;
    QStringList rest;
    bool simulate;
    const char* scenario;
    const char* trace;
    const char* port;
};

// takeLaunchOptions removes recognised options and their values wherever they stand, keeps the
// plain parameters in order, and accepts both "--name value" and "--name=value". A row fails for
// an unknown option or a missing value. It also fails for --trace without --simulate, --out
// without --series, --series with --sim-speed but no --simulate, or a --sim-speed of 0.5 or fast;
// 50 and full pass.
TEST_F(StartupTest, LaunchOptionsAreTakenOutBeforeTheFirstParameter) {
    const OptionCase cases[] = {
        {{}, true, {}, false, "", "", ""},
        {{"--simulate"}, true, {}, true, "", "", ""},
        {{"--simulate=concentration_series", "debug"},
         true,
         {"debug"},
         true,
         "concentration_series",
         "",
         ""},
        {{"run.sp1", "--port", "/dev/ttyUSB0"}, true, {"run.sp1"}, false, "", "", "/dev/ttyUSB0"},
        {{"--port=/dev/pts/7", "adjust"}, true, {"adjust"}, false, "", "", "/dev/pts/7"},
        {{"--trace", "t.txt", "--simulate"}, true, {}, true, "", "t.txt", ""},
        {{"--trace", "t.txt"}, false, {}, false, "", "", ""}, // only with the simulator
        {{"--port"}, false, {}, false, "", "", ""},
        {{"--colour"}, false, {}, false, "", "", ""},
        {{"--series", "s.json", "--simulate", "--out", "o", "--sim-speed", "full"},
         true,
         {},
         true,
         "",
         "",
         ""},
        {{"--series=s.json", "--sim-speed=50", "--simulate"}, true, {}, true, "", "", ""},
        {{"--series", "s.json", "--sim-speed", "50"}, false, {}, false, "", "", ""},
        {{"--simulate", "--sim-speed", "0.5"}, false, {}, false, "", "", ""},
        {{"--simulate", "--sim-speed", "fast"}, false, {}, false, "", "", ""},
        {{"--out", "o"}, false, {}, false, "", "", ""}, // only with a series
        {{"--series", "s.json", "--analyse", "a:1"}, false, {}, false, "", "", ""},
        {{"--series"}, false, {}, false, "", "", ""},
    };
    for (const OptionCase& c : cases) {
        QStringList parameters = c.in;
        LaunchOptions options;
        QString error;
        const bool ok = takeLaunchOptions(parameters, options, &error);
        EXPECT_EQ(ok, c.ok) << c.in.join(' ').toStdString();
        // Failure and a non-empty error text go together in every row, so a caller can rely on
        // either.
        EXPECT_EQ(ok, error.isEmpty()) << c.in.join(' ').toStdString();
        // After a failure the remaining list and the options are not compared.
        if (!ok)
            continue;
        EXPECT_EQ(parameters, c.rest) << c.in.join(' ').toStdString();
        EXPECT_EQ(options.simulate, c.simulate);
        EXPECT_EQ(options.scenario, QString::fromLatin1(c.scenario));
        EXPECT_EQ(options.traceFile, QString::fromLatin1(c.trace));
        EXPECT_EQ(options.portDevice, QString::fromLatin1(c.port));
    }
    // Values the table does not show: --series and --out fill seriesFile and seriesOut, full sets
    // simFull, and a number goes into simSpeed with simFull left false. A null error pointer is
    // accepted.
    QStringList series{"--series", "s.json", "--simulate", "--out", "o", "--sim-speed", "full"};
    LaunchOptions options;
    ASSERT_TRUE(takeLaunchOptions(series, options, nullptr));
    EXPECT_EQ(options.seriesFile, QStringLiteral("s.json"));
    EXPECT_EQ(options.seriesOut, QStringLiteral("o"));
    EXPECT_TRUE(options.simFull);
    series = QStringList{"--simulate", "--sim-speed=50"};
    options = LaunchOptions{};
    ASSERT_TRUE(takeLaunchOptions(series, options, nullptr));
    EXPECT_EQ(options.simSpeed, 50.0);
    EXPECT_FALSE(options.simFull);
}

// --settings is removed like the other options and switches the store to the given file at once:
// activeFile reports it as soon as takeLaunchOptions returns.
TEST_F(StartupTest, SettingsOptionChoosesTheStore) {
    const QString file = dir_.filePath(QStringLiteral("other.ini"));
    QStringList parameters{QStringLiteral("--settings"), file, QStringLiteral("run.sp2")};
    LaunchOptions options;
    ASSERT_TRUE(takeLaunchOptions(parameters, options, nullptr));
    EXPECT_EQ(parameters, QStringList{QStringLiteral("run.sp2")});
    EXPECT_EQ(platform::SettingsView::activeFile(), file);
}

// A scenario argument is found either as a name inside one of the folders or as a path of its own;
// a name found nowhere fails with an error that includes it. The folder comes from
// KORVANE_SOURCE_DIR, fixed at build time.
TEST(Scenario, FoundByNameInTheShippedFolderOrAsAFile) {
    const QStringList folders{QStringLiteral(KORVANE_SOURCE_DIR "/resources/scenarios")};
    QString text;
    QString error;
    ASSERT_TRUE(loadScenario(QStringLiteral("concentration_series"), folders, text, &error))
        << error.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("injection"), Qt::CaseInsensitive));

    QString direct;
    ASSERT_TRUE(
        loadScenario(QStringLiteral(KORVANE_SOURCE_DIR "/resources/scenarios/default.scenario"), {},
                     direct, &error));
    EXPECT_FALSE(direct.isEmpty());

    EXPECT_FALSE(loadScenario(QStringLiteral("no_such_scenario"), folders, text, &error));
    EXPECT_TRUE(error.contains(QLatin1String("no_such_scenario")));
}

// scenarioFolders derives its search list from the program's folder; from a program in build/bin/
// it must reach resources/scenarios of the source tree, so that "default" loads by name.
TEST(Scenario, ShippedFolderIsFoundFromAProgramInTheBuildTree) {
    const QStringList folders = scenarioFolders(QStringLiteral(KORVANE_SOURCE_DIR "/build/bin/"));
    EXPECT_TRUE(folders.contains(QStringLiteral(KORVANE_SOURCE_DIR "/resources/scenarios")))
        << folders.join(' ').toStdString();
    QString text;
    EXPECT_TRUE(loadScenario(QStringLiteral("default"), folders, text, nullptr));
}

// writeSimulatedProfile writes the device into a store whose Norvik folder does not exist yet, and
// reading it back gives a set-up device without any box. enabledChannels is read one character per
// channel from index 1, so "11001000" turns on channels 1, 2 and 5 and leaves 3 and 4 off. The
// port becomes at least 1 and the pump type 1.
TEST_F(StartupTest, SimulatedProfileReadsAsADeviceSetUpWithChannelsOneTwoAndFive) {
    const QString file = dir_.filePath(QStringLiteral("Norvik/simulated.ini"));
    platform::SettingsView::useFile(file);
    DeviceData device;
    device.deviceName = QStringLiteral("Korvane-9");
    device.channelCount = 5;
    device.deviceNumber = QStringLiteral("0009");
    device.enabledChannels = QStringLiteral("11001000");
    device.purge = QStringLiteral("TRUE");
    QString error;
    ASSERT_TRUE(writeSimulatedProfile(device, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(file));
    ScopedMessageResponder boxes;
    // Both readers are needed: the pump type is only filled in by ReadPumpSettings.
    ReadSettings();
    ReadPumpSettings();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    const Settings& s = settings();
    EXPECT_TRUE(s.DeviceSet);
    EXPECT_EQ(s.DeviceName, QStringLiteral("Korvane-9"));
    EXPECT_EQ(s.DeviceChannels, QStringLiteral("11001000"));
    EXPECT_GE(s.ComPortNumber, 1);
    EXPECT_TRUE(s.ChannelOn[1] && s.ChannelOn[2] && s.ChannelOn[5]);
    EXPECT_FALSE(s.ChannelOn[3] || s.ChannelOn[4]);
    EXPECT_EQ(s.deviceChannelCount, 5);
    EXPECT_TRUE(s.purgeAvailable);
    EXPECT_EQ(pumpSettings().PumpType, 1);
}

// The simulated instrument serves a pseudo terminal whose path the transport opens like a serial
// device. A single TestLink exchange leaves exactly one trace line, ending in the frame bytes 55
// 04 and compared case-insensitively.
TEST_F(StartupTest, SimulatedInstrumentAnswersOnItsPseudoTerminalAndTracesTheFrames) {
    const QString trace = dir_.filePath(QStringLiteral("trace.txt"));
    SimulatedInstrument simulated;
    QString error;
    ASSERT_TRUE(simulated.start({}, trace, 1, &error)) << error.toStdString();
    ASSERT_TRUE(Transport::instance().openPort(simulated.devicePath()));
    exchange().ReplyDone = true;
    EXPECT_TRUE(TestLink());
    Transport::instance().closePort();
    simulated.stop();

    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].toLower().endsWith("55 04")) << lines[0].toStdString();
}

// A scenario text that does not parse stops start with an error prefixed "scenario:", even without
// a trace file.
TEST(SimulatedInstrumentStart, BadScenarioIsReported) {
    SimulatedInstrument simulated;
    QString error;
    EXPECT_FALSE(simulated.start(QStringLiteral("nonsense words here"), {}, 1, &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("scenario:"))) << error.toStdString();
}

} // namespace

namespace {

// The tool-bar layout file of an installed program whose folder cannot be written goes to the
// user's folder; a program folder that can be written keeps it beside the program. (A folder that
// does not exist stands for one that cannot be written: the tests may run as root, who can write
// anywhere.)
TEST(BesideProgramFile, AFolderThatCannotBeWrittenSendsTheFileToTheUser) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.path();
    const QString installed = dir.filePath(QStringLiteral("not-there"));
    const QString user = dir.filePath(QStringLiteral("user/data"));
    const QString name = QStringLiteral("Custom9.usr");

    // A program folder that exists is used for both reading and writing.
    EXPECT_EQ(besideProgramFile(program, user, name, false), program + "/" + name);
    EXPECT_EQ(besideProgramFile(program, user, name, true), program + "/" + name);

    // Installed, nothing saved yet: read beside the program, write to the user's folder.
    EXPECT_EQ(besideProgramFile(installed, user, name, false), installed + "/" + name);
    // Choosing the user's folder for writing also creates it, which the next line checks.
    EXPECT_EQ(besideProgramFile(installed, user, name, true), user + "/" + name);
    EXPECT_TRUE(QFileInfo(user).isDir());
    // Once saved there, the user's copy is what is read.
    QFile saved(user + "/" + name);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.close();
    EXPECT_EQ(besideProgramFile(installed, user, name, false), user + "/" + name);
}

} // namespace
