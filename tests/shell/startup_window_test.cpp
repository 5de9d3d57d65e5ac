/*
 * Runs the whole program against a simulated instrument and checks its start and close from
 * outside: the boxes shown, the frames the instrument received in order, the window state and what
 * lands in the settings file. ProgramTest supplies the instrument, optionally with faults, and
 * stores settings before the start. It starts the program with a parameter list and records the
 * sent frames. options_.connectWindows lets a test replace main-window hooks such as file reading,
 * kinetics saving and scanning. Modal dialogs are rejected from a polling timer, and tests that
 * loop over cases call TearDown and SetUp themselves to get a fresh program each time.
 */
#include "app/program_fixture.h"

#include "config/port_set_dialog.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/single_instance.h"
#include "shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

using platform::Button;
using platform::MessageRequest;
using platform::ScopedMessageResponder;

// Frames the program is expected to send, compared byte for byte with those the instrument
// recorded.
const Bytes TestLinkFrame = bytes({0x55, 0x04});
const Bytes LaserOffFrame = bytes({0x55, 0x05});
const Bytes PumpOffFrame = bytes({0x55, 0x19, 0x00, 0x01});
// The two heater-off frames differ only in their third byte.
const Bytes HeaterOffFrame0 = bytes({0x55, 0x21, 0x00, 0x01, 0x5F, 0x90});
const Bytes HeaterOffFrame1 = bytes({0x55, 0x21, 0x01, 0x01, 0x5F, 0x90});

// A missing or unreadable file reads as empty, so an absent log and an empty one compare alike.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StartupWindowTest : public ProgramTest {};

// With an empty settings file the port dialog opens during creation of the main window, before any
// frame is sent. Rejecting it leaves port 0 and a device not set up, yet startup still ends with a
// visible, ready window.
TEST_F(StartupWindowTest, FirstRunOnEmptySettingsAsksForThePortBeforeTalkingToTheInstrument) {
    startInstrument();
    QFile(settingsFile_).open(QIODevice::WriteOnly); // exists, and empty

    // The port dialog runs modally inside the main window's creation: look at it from a timer.
    bool dialogSeen = false;
    // Starts nonzero so that the zero-frames check cannot pass by default.
    std::size_t framesWhileDialog = 99;
    QTimer poll;
    poll.setInterval(10);
    // Runs from the event loop inside the modal dialog: records how many frames were sent by then,
    // and rejects the dialog so that startup continues.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TFPortSet*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            framesWhileDialog = frames().size();
            dialog->reject();
        }
    });
    poll.start();
    ScopedMessageResponder boxes;
    ASSERT_TRUE(startProgram({}));
    poll.stop();

    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(framesWhileDialog, 0u);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    // Then the port is opened and the instrument asked: presence, laser off, pump off. The about
    // box asks nothing of a device that is not set up.
    EXPECT_EQ(frames(), (std::vector<Bytes>{TestLinkFrame, LaserOffFrame, PumpOffFrame}));

    const Settings& s = settings();
    EXPECT_EQ(s.DeviceName, QStringLiteral("Korvane-9"));
    EXPECT_EQ(s.ComPortNumber, 0);
    EXPECT_FALSE(s.DeviceSet);
    // After the rejected dialog the program is in repair mode, with Korvane-9 as device name and
    // window title.
    EXPECT_TRUE(s.RepairMode);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Korvane-9"));
    EXPECT_EQ(form().status(), QStringLiteral("Ready"));
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(measureState().Stopped);

    closeProgram();
    // Written back after the loop: the defaults and the window's bounds.
    EXPECT_EQ(stored(QStringLiteral("Device"), QStringLiteral("COM port")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("main width")).toInt(),
              form().width());
    EXPECT_EQ(stored(QStringLiteral("Advanced"), QStringLiteral("channel")).toString(),
              QStringLiteral("11000000"));
}

// A rejected file name gives one box, leaves OpenFileAtStart off and never reaches the
// readDataFile hook. Startup still talks to the instrument as usual, and on close the name is
// written to General/file.
TEST_F(StartupWindowTest, BadFileNameIsReportedAndTheProgramGoesOnWithoutAFile) {
    startInstrument();
    storeDeviceSetUp();
    QStringList opened;
    // Replaces reading of the data file with a recorder that reports success.
    options_.connectWindows = [&opened](TForm1& f) {
        f.hooks.readDataFile = [&opened](const QString& name) {
            opened << name;
            return true;
        };
    };
    ScopedMessageResponder boxes;
    ASSERT_TRUE(startProgram({QStringLiteral("results.txt")}));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("File name \"results.txt\" is incorrect")});
    EXPECT_FALSE(appState().OpenFileAtStart);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(frames().front(), TestLinkFrame);
    closeProgram();
    // The rejected name is still the one the open dialog proposes next time.
    EXPECT_EQ(stored(QStringLiteral("General"), QStringLiteral("file")).toString(),
              QStringLiteral("results.txt"));
}

// "RUN7.SP2old" passes because only ".sp2" of its extension is compared, and the hook receives the
// name unchanged once the windows exist.
TEST_F(StartupWindowTest, AcceptedFileIsOpenedWithItsFullNameOnceTheWindowsExist) {
    startInstrument();
    storeDeviceSetUp();
    QStringList opened;
    options_.connectWindows = [&opened](TForm1& f) {
        f.hooks.readDataFile = [&opened](const QString& name) {
            opened << name;
            return true;
        };
    };
    ScopedMessageResponder boxes;
    ASSERT_TRUE(startProgram({QStringLiteral("RUN7.SP2old")}));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(opened, QStringList{QStringLiteral("RUN7.SP2old")});
    closeProgram();
}

struct DebugCase {
    const char* parameter;
    bool debug;
    QString message;
};

// With "debug" the program shows the debug warning and reveals the diagnostic memo. It writes the
// command-log header to SPR_log.txt and echoes sent frames into the memo. "Debug" is treated as a
// bad file name and does none of this.
TEST_F(StartupWindowTest, DebugIsCaseSensitive) {
    const DebugCase cases[] = {
        {"debug", true, startuptext::DebugWarning},
        {"Debug", false, QStringLiteral("File name \"Debug\" is incorrect")},
    };
    for (const DebugCase& c : cases) {
        // Restarts the fixture for each case so that each starts with a fresh program.
        TearDown();
        SetUp();
        startInstrument();
        storeDeviceSetUp();
        ScopedMessageResponder boxes;
        ASSERT_TRUE(startProgram({QString::fromLatin1(c.parameter)})) << c.parameter;
        EXPECT_EQ(boxes.texts(), QStringList{c.message}) << c.parameter;
        EXPECT_EQ(appState().DebugMode, c.debug) << c.parameter;
        // isVisibleTo asks about the memo relative to the form, apart from whether the form itself
        // is on screen.
        EXPECT_EQ(form().Memo1->isVisibleTo(&form()), c.debug) << c.parameter;
        // The command log header goes into the current directory.
        const QByteArray log = readFile(path(QStringLiteral("SPR_log.txt")));
        EXPECT_EQ(log, c.debug ? commandLogHeader() : QByteArray()) << c.parameter;
        // The diagnostic memo shows what was sent.
        EXPECT_EQ(form().Memo1->toPlainText().contains(QLatin1String("55 04")), c.debug);
        closeProgram();
    }
}

// When the instrument never answers, the presence test fails and one box names the device and port
// 3. No laser-off frame follows, but pump off is still sent second, and the window stays usable
// with single measurement enabled.
TEST_F(StartupWindowTest, AbsentInstrumentIsReportedAndTheProgramGoesOn) {
    sim::Faults silent;
    // With dropPercent at 100 the instrument stays silent, as the not-found box below shows.
    silent.dropPercent = 100;
    startInstrument(silent);
    storeDeviceSetUp(3);
    ScopedMessageResponder boxes;
    ASSERT_TRUE(startProgram({}));
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("  Device Korvane-9 (via COM3) not found.")});
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().status(), QStringLiteral("Ready"));
    // No laser-off after a failed presence test, but the pump is still switched off.
    const auto sent = frames();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], TestLinkFrame);
    EXPECT_EQ(sent[1], PumpOffFrame);
    EXPECT_TRUE(form().aSingleMeas->isEnabled());
    closeProgram();
    EXPECT_FALSE(form().isVisible());
}

// Answering No to the installation question stops before the main window exists. startProgram
// returns false, yet finish still succeeds. The settings file keeps its exact bytes, including the
// stored width 777, and no frame reaches the instrument.
TEST_F(StartupWindowTest, InstallationErrorAnsweredNoEndsTheRunWithoutWritingSettings) {
    startInstrument();
    store(QStringLiteral("Device"), QStringLiteral("COM port"), 3);
    // A value that a normal close rewrites, so an unchanged file shows nothing was written.
    store(QStringLiteral("Forms"), QStringLiteral("main width"), 777);
    const QByteArray before = readFile(settingsFile_);
    ScopedMessageResponder boxes(Button::No);
    EXPECT_FALSE(startProgram({QStringLiteral("debug")}));
    EXPECT_EQ(boxes.texts(), QStringList{startuptext::InstallationError});
    EXPECT_EQ(app_->mainWindow(), nullptr);
    EXPECT_TRUE(app_->finish());
    EXPECT_EQ(readFile(settingsFile_), before);
    EXPECT_TRUE(frames().empty());
}

// Yes clears the stored port 3 to 0, and with no port the port dialog then opens during startup,
// as on a first run.
TEST_F(StartupWindowTest, InstallationErrorAnsweredYesClearsThePortAndAsksForIt) {
    startInstrument();
    store(QStringLiteral("Device"), QStringLiteral("COM port"), 3);
    bool dialogSeen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TFPortSet*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            dialog->reject();
        }
    });
    poll.start();
    ScopedMessageResponder boxes(Button::Yes);
    ASSERT_TRUE(startProgram({}));
    poll.stop();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(boxes.texts().value(0), startuptext::InstallationError);
    EXPECT_EQ(settings().ComPortNumber, 0);
    closeProgram();
}

// A SingleInstance holding the lock under the same suffix stands for a running copy. The second
// start shows one box, creates no main window and sends nothing, and the first copy receives
// raiseRequested.
TEST_F(StartupWindowTest, SecondInstanceIsTurnedAwayAndRaisesTheFirst) {
    startInstrument();
    storeDeviceSetUp();
    platform::SingleInstance first(options_.instanceSuffix);
    ASSERT_TRUE(first.tryLock());
    bool raised = false;
    QObject::connect(&first, &platform::SingleInstance::raiseRequested,
                     [&raised] { raised = true; });

    ScopedMessageResponder boxes;
    EXPECT_FALSE(startProgram({}));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Program is already loaded")});
    EXPECT_EQ(app_->mainWindow(), nullptr);
    // Bounds the wait for the raise request to five seconds.
    QElapsedTimer guard;
    guard.start();
    QTimer wake;
    wake.start(20);
    platform::pumpUntil([&] { return raised || guard.hasExpired(5000); });
    EXPECT_TRUE(raised);
    EXPECT_TRUE(frames().empty());
}

// Save and Exit: "Save SPR2 ?" appears only with unsaved kinetics; Cancel keeps the program, and
// so does Yes when the kinetics were not saved after all (a cancelled dialog, a failed write).
struct SaveCase {
    Button answer;
    bool saveSucceeds;
    bool closes;
    bool saved;
};

// Yes with a failing save calls the hook but leaves kineticsUnsaved set, so the program stays open
// just as with Cancel.
TEST_F(StartupWindowTest, SaveAndExitAsksToSaveUnsavedKinetics) {
    const SaveCase cases[] = {
        {Button::Cancel, true, false, false},
        {Button::No, true, true, false},
        {Button::Yes, true, true, true},
        {Button::Yes, false, false, true},
    };
    for (const SaveCase& c : cases) {
        TearDown();
        SetUp();
        startInstrument();
        storeDeviceSetUp();
        bool saved = false;
        options_.connectWindows = [&saved, &c](TForm1& f) {
            // The save clears the mark when it wrote the file, as the real one does.
            f.hooks.saveKinetics = [&saved, &c] {
                saved = true;
                if (c.saveSucceeds)
                    appState().kineticsUnsaved = false;
            };
        };
        {
            ScopedMessageResponder quiet;
            ASSERT_TRUE(startProgram({}));
        }
        // Marked after startup, so only the close below has unsaved kinetics to ask about.
        appState().kineticsUnsaved = true;
        // Frames sent so far, to show that a refused close sends nothing more.
        const std::size_t sentBefore = frames().size();
        {
            ScopedMessageResponder boxes(c.answer);
            form().aClose->trigger();
            EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Save SPR2 ?")});
            EXPECT_EQ(boxes.requests().value(0).buttons, unsigned(platform::YesNoCancel));
        }
        EXPECT_EQ(form().isVisible(), !c.closes);
        EXPECT_EQ(form().isClosing(), c.closes);
        EXPECT_EQ(saved, c.saved);
        // The mark stays set exactly when the program stays open.
        EXPECT_EQ(appState().kineticsUnsaved, !c.closes);
        EXPECT_TRUE(measureState().Stopped);
        if (!c.closes) {
            // Nothing was switched off: the program goes on working.
            EXPECT_EQ(frames().size(), sentBefore);
            EXPECT_TRUE(form().aSingleMeas->isEnabled());
            // Closes with No so that finish below ends a closing program.
            ScopedMessageResponder no(Button::No);
            form().aClose->trigger();
            EXPECT_TRUE(form().isClosing());
        }
        app_->finish();
    }
}

// --simulate starts the program's own simulated instrument and writes its device profile into the
// fresh settings file. The trace shows the presence test first and, on close, both heaters
// switched off followed by the laser.
TEST_F(StartupWindowTest, SimulatedRunSwitchesHeatersAndLaserOffWhenClosing) {
    const QString trace = path(QStringLiteral("trace.txt"));
    ScopedMessageResponder boxes;
    // No instrument of the test's own: the program brings its simulated one.
    ASSERT_TRUE(
        startProgram({QStringLiteral("--simulate"), QStringLiteral("--trace"), trace}, false));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    // The profile of the simulated device was written into the new settings file.
    EXPECT_TRUE(settings().DeviceSet);
    EXPECT_EQ(settings().DeviceChannels, QStringLiteral("11001000"));
    EXPECT_TRUE(settings().ChannelOn[5]);
    EXPECT_TRUE(form().aSubsidiary->isEnabled());

    closeProgram();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    QList<QByteArray> lines = readFile(trace).trimmed().split('\n');
    ASSERT_GE(lines.size(), 3);
    // Drops the first space-separated field of a trace line, leaving the frame bytes.
    auto frameOf = [](const QByteArray& line) { return line.mid(line.indexOf(' ') + 1); };
    const qsizetype n = lines.size();
    EXPECT_EQ(frameOf(lines[n - 3]), QByteArray("55 21 00 01 5F 90"));
    EXPECT_EQ(frameOf(lines[n - 2]), QByteArray("55 21 01 01 5F 90"));
    EXPECT_EQ(frameOf(lines[n - 1]), QByteArray("55 05"));
    EXPECT_EQ(frameOf(lines[0]), QByteArray("55 04"));

    // The simulated profile leaves setdevice stored as 1 at the top level of the store.
    EXPECT_EQ(stored({}, QStringLiteral("setdevice")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("main width")).toInt(),
              form().width());
}

// With port 0 and the port dialog rejected the device is not set up, so closing sends the two
// heater-off frames and no laser off.
TEST_F(StartupWindowTest, ClosingWithoutDeviceSetUpLeavesTheLaserAlone) {
    startInstrument();
    store(QStringLiteral("Device"), QStringLiteral("COM port"), 0);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<TFPortSet*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    poll.start();
    ScopedMessageResponder boxes(Button::Yes);
    ASSERT_TRUE(startProgram({}));
    poll.stop();
    // Forgets the startup frames so that only those sent while closing are compared.
    server_->clearTrace();
    closeProgram();
    EXPECT_EQ(frames(), (std::vector<Bytes>{HeaterOffFrame0, HeaterOffFrame1}));
}

TEST_F(StartupWindowTest, CreationTalksToTheInstrumentInOrder) {
    // A model with an amplification stage: its level is set to 0 after the pump is off, then
    // the about box asks for the controller's version.
    startInstrument();
    storeDeviceSetUp();
    // Switches the stored device name to the model with an amplification stage.
    store(QStringLiteral("Device"), QStringLiteral("deviceName"), QStringLiteral("Korvane-7"));
    ScopedMessageResponder boxes;
    ASSERT_TRUE(startProgram({}));
    EXPECT_EQ(frames(), (std::vector<Bytes>{TestLinkFrame, LaserOffFrame, PumpOffFrame,
                                            bytes({0x55, 0x26, 0x00, 0x00}), bytes({0x55, 0x07})}));
    EXPECT_TRUE(form().isActionShown(form().aAmplific));
    EXPECT_EQ(settings().AmplLevel, 0);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Korvane-7"));
    closeProgram();
}

// The scan hook stands for a running measurement. It triggers Save and Exit mid-scan and records
// whether the measurement still runs after the Are You Sure? box: No keeps it running and the
// program open, while Yes stops it and closes.
TEST_F(StartupWindowTest, SaveAndExitDuringAMeasurementAsksToStopFirst) {
    for (Button answer : {Button::No, Button::Yes}) {
        TearDown();
        SetUp();
        startInstrument();
        storeDeviceSetUp();
        bool stillRunning = false;
        options_.connectWindows = [&](TForm1& f) {
            f.hooks.scan = [&](bool) {
                f.aClose->trigger();
                stillRunning = !measureState().Stopped;
            };
        };
        {
            ScopedMessageResponder quiet;
            ASSERT_TRUE(startProgram({}));
        }
        ScopedMessageResponder boxes(answer);
        form().aSingleMeas->trigger();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Are You Sure?")});
        EXPECT_EQ(stillRunning, answer == Button::No);
        EXPECT_EQ(form().isClosing(), answer == Button::Yes);
        // Only with No is the program still open and in need of closing.
        if (answer == Button::No)
            closeProgram();
        app_->finish();
    }
}

// After a normal close the store's file is replaced by a folder, so writing settings in finish
// fails. finish returns false, one box begins with SettingsWriteError and the exit code is 1.
TEST_F(StartupWindowTest, SettingsThatCannotBeWrittenAreReportedAtTheEnd) {
    startInstrument();
    storeDeviceSetUp();
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        // Save and Exit only closes the window here; the settings are written later, in finish.
        form().aClose->trigger();
    }
    // The store's file has become a folder meanwhile.
    ASSERT_TRUE(QFile::remove(settingsFile_));
    ASSERT_TRUE(QDir().mkdir(settingsFile_));
    ScopedMessageResponder boxes;
    EXPECT_FALSE(app_->finish());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(startuptext::SettingsWriteError));
    EXPECT_EQ(app_->exitCode(), 1);
}

} // namespace
