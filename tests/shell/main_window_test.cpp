/*
 * Drives the main window of the program against a simulated instrument: each test starts the
 * program, triggers actions or sends mouse, key and help events to the form or its status bar, and
 * checks settings, measure state, status text, which actions are enabled and the frames sent to
 * the instrument. Hooks for the scan, file reading and child windows are set on
 * options_.connectWindows before start(), so a test can look at the state from inside a running
 * action. Message boxes, file dialogs and the wave player are answered by scoped responders, so
 * nothing waits for a user.
 */
#include "app/program_fixture.h"

#include "auxiliary/about_dialog.h"
#include "auxiliary/notes_window.h"
#include "link/commands.h"
#include "platform/cursor.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "platform/sound.h"
#include "shell/status_bar_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The frame expected when the laser is switched off: it is the only frame after a single
// measurement and the second frame of the laser toggle.
const Bytes LaserOffFrame = bytes({0x55, 0x05});

// The program up on a simulated instrument that was set up on COM3.
class MainWindowTest : public ProgramTest {
protected:
    // Device set-up and a pump count of 2 are stored before the program starts, so the program
    // reads them at start-up; tests that need hooks still get to set them because starting is left
    // to start().
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        store(QStringLiteral("Pump"), QStringLiteral("number pump"), 2);
    }
    // Separate from SetUp so each test can set options_ hooks and stored settings first. The start
    // must raise no message, and the trace is cleared so frames() holds only what the test itself
    // caused.
    void start() {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
        server_->clearTrace();
    }
    // Tests that close the program themselves, or reset app_, would otherwise be closed a second
    // time; Yes answers the closing question.
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }

    // Only a press is sent, at the vertical middle of the bar; x alone picks the panel zone.
    // sendEvent delivers it at once, so the effect can be checked on the next line.
    void clickStatusBar(int x) {
        PanelStatusBar* bar = form().SBar1();
        const QPointF pos(x, bar->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, pos, bar->mapToGlobal(pos), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
    }
    // Sent straight to the form with no modifier; the text carries the case, so "n" and "N" both
    // reach the same key handler.
    void key(Qt::Key k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&form(), &press);
    }
    // Looks the action up by object name; null when no action has that name.
    QAction* action(const char* name) {
        return form().findChild<QAction*>(QString::fromLatin1(name));
    }
};

// With slopeAverLength 3 the averaging panel reads "Aver 3s". A click at x=350 toggles the peak
// filter and sets MathSPR2_mode to 1, one at 400 toggles averaging and sets it to 2; panel 4 stays
// raised while either is on. After the third click the mode is 1 again, so "Math of SPR2" toggles
// the peak filter back on.
TEST_F(MainWindowTest, StatusBarClicksTogglePeakFilterAndAveraging) {
    start();
    settings().slopeAverLength = 3;
    PanelStatusBar* bar = form().SBar1();
    EXPECT_EQ(bar->panelText(1), QStringLiteral("Relative angles"));
    EXPECT_EQ(bar->panelText(4), QStringLiteral("Non"));
    EXPECT_FALSE(bar->panelRaised(4));

    clickStatusBar(350);
    EXPECT_TRUE(settings().kineticPeakFilter);
    EXPECT_EQ(bar->panelText(4), QStringLiteral("Peak"));
    EXPECT_TRUE(bar->panelRaised(4));
    EXPECT_EQ(form().MathSPR2_mode, 1);

    clickStatusBar(400);
    EXPECT_TRUE(settings().slopeAveraging);
    EXPECT_EQ(bar->panelText(5), QStringLiteral("Aver 3s"));
    EXPECT_EQ(form().MathSPR2_mode, 2);

    clickStatusBar(350);
    EXPECT_FALSE(settings().kineticPeakFilter);
    EXPECT_EQ(bar->panelText(4), QStringLiteral("Non"));
    EXPECT_TRUE(bar->panelRaised(4)) << "averaging is still on";

    // Outside the two zones nothing changes; "Math of SPR2" toggles what was clicked last.
    clickStatusBar(380);
    clickStatusBar(100);
    EXPECT_FALSE(settings().kineticPeakFilter);
    EXPECT_TRUE(settings().slopeAveraging);
    EXPECT_EQ(form().MathSPR2_mode, 1);
    form().aMathSPR2->trigger();
    EXPECT_TRUE(settings().kineticPeakFilter);
    EXPECT_EQ(bar->panelText(4), QStringLiteral("Peak"));
}

// The hook records the state while the scan runs, then the test compares it with the state after
// the action: running, scan mode, error code 30, busy cursor and only the start sound inside;
// idle, error code 31, default cursor, " Ready" and both sounds after.
TEST_F(MainWindowTest, SingleMeasurementRunsTheScanBetweenItsOwnSteps) {
    Settings& s = settings();
    store(QStringLiteral("General"), QStringLiteral("sound on"), 1);
    store(QStringLiteral("General"), QStringLiteral("sound"), QStringLiteral("11000"));
    store(QStringLiteral("General"), QStringLiteral("sound start"), QStringLiteral("/w/start.wav"));
    store(QStringLiteral("General"), QStringLiteral("sound end"), QStringLiteral("/w/end.wav"));
    QStringList played;
    platform::setWavePlayer([&played](const QString& f) { played << f; });

    // Each default is the opposite of the value expected inside the scan, so a hook that never ran
    // or a field never filled fails its check.
    struct Inside {
        bool called = false, search = true, stopped = true, singleEnabled = true,
             pauseEnabled = false, dataPresent = false;
        int mode = -1, lastMode = -1, errorCode = -1;
        platform::Cursor cursor = platform::Cursor::Default;
        QStringList played;
    } inside;
    // The hook is installed when the program connects its windows during start(), which is why it
    // is set before start() and captures the form by reference.
    options_.connectWindows = [&inside, &played](TForm1& f) {
        f.hooks.scan = [&inside, &played, &f](bool search) {
            const MeasureState& m = measureState();
            inside = {true,
                      search,
                      m.Stopped,
                      f.aSingleMeas->isEnabled(),
                      f.aPause->isEnabled(),
                      m.curveDataPresent,
                      m.MeasMode,
                      m.LastMode,
                      exchange().ErrorCode,
                      platform::currentCursor(),
                      played};
        };
    };
    start();
    ASSERT_TRUE(s.soundOn);
    form().aSingleMeas->trigger();
    // Cleared so later code cannot write into the local list after the test ends.
    platform::setWavePlayer({});

    // Inside the scan the measurement is marked running, the single action is disabled and Pause
    // enabled, and only the start sound has played.
    ASSERT_TRUE(inside.called);
    EXPECT_FALSE(inside.search);
    EXPECT_FALSE(inside.stopped);
    EXPECT_EQ(inside.mode, ModeScan);
    EXPECT_EQ(inside.lastMode, ModeScan);
    EXPECT_EQ(inside.errorCode, 30);
    EXPECT_FALSE(inside.singleEnabled);
    EXPECT_TRUE(inside.pauseEnabled);
    EXPECT_TRUE(inside.dataPresent);
    EXPECT_EQ(inside.cursor, platform::Cursor::Busy);
    EXPECT_EQ(inside.played, QStringList{QStringLiteral("/w/start.wav")});

    // Afterwards the end sound has followed, the idle actions are back, the status has its leading
    // space and the only frame is the laser-off one.
    EXPECT_EQ(played, (QStringList{QStringLiteral("/w/start.wav"), QStringLiteral("/w/end.wav")}));
    const MeasureState& m = measureState();
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_EQ(m.LastMode, ModeScan);
    EXPECT_TRUE(m.Stopped);
    EXPECT_EQ(exchange().ErrorCode, 31);
    EXPECT_EQ(platform::currentCursor(), platform::Cursor::Default);
    EXPECT_TRUE(form().aSingleMeas->isEnabled());
    EXPECT_FALSE(form().aPause->isEnabled());
    EXPECT_TRUE(form().aSavefile->isEnabled());
    EXPECT_EQ(form().status(), QStringLiteral(" Ready"));
    EXPECT_EQ(frames(), std::vector<Bytes>{LaserOffFrame});
}

// "sound on" is not stored here, so even with a start file set nothing plays.
TEST_F(MainWindowTest, WithSoundsOffNothingPlays) {
    store(QStringLiteral("General"), QStringLiteral("sound"), QStringLiteral("11111"));
    store(QStringLiteral("General"), QStringLiteral("sound start"), QStringLiteral("/w/start.wav"));
    QStringList played;
    platform::setWavePlayer([&played](const QString& f) { played << f; });
    start();
    form().aSingleMeas->trigger();
    platform::setWavePlayer({});
    EXPECT_TRUE(played.isEmpty());
}

// Already stopped: no question, no frame, and the status is "Ready" without the leading space that
// the idle rules write.
TEST_F(MainWindowTest, StopWithNoMeasurementOnlySetsStopped) {
    start();
    measureState().Stopped = true;
    ScopedMessageResponder boxes;
    form().aStoped->trigger();
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(measureState().Stopped);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(form().status(), QStringLiteral("Ready"));
}

// The operator presses Stop while the scan runs: asked, and only Yes stops.
TEST_F(MainWindowTest, StopDuringASingleMeasurementAsksFirst) {
    // TearDown and SetUp give each answer a fresh program. No leaves the scan running with error
    // code 30 and only the closing laser-off frame; Yes stops it inside the scan, sets 47 and adds
    // a second laser-off frame.
    for (Button answer : {Button::No, Button::Yes}) {
        TearDown();
        SetUp();
        bool stoppedInside = false;
        int errorInside = 0;
        options_.connectWindows = [&](TForm1& f) {
            f.hooks.scan = [&](bool) {
                f.aStoped->trigger();
                stoppedInside = measureState().Stopped;
                errorInside = exchange().ErrorCode;
            };
        };
        start();
        ScopedMessageResponder boxes(answer);
        form().aSingleMeas->trigger();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Are You Sure?")});
        EXPECT_EQ(stoppedInside, answer == Button::Yes);
        EXPECT_EQ(errorInside, answer == Button::Yes ? 47 : 30);
        // Laser off by the stop (when confirmed) and at the end of the action.
        EXPECT_EQ(frames().size(), answer == Button::Yes ? 2u : 1u);
    }
}

// The search only ends when Stopped is set; the uncheck is queued so it runs inside pumpUntil's
// event loop, and the hook returns only after the stop. Unchecking asks nothing and ends with
// error code 31.
TEST_F(MainWindowTest, UncheckingMinimumSearchStopsItWithoutAQuestion) {
    bool sawStop = false;
    options_.connectWindows = [&](TForm1& f) {
        f.hooks.scan = [&](bool search) {
            ASSERT_TRUE(search);
            // The search runs until stopped; the operator unchecks the action.
            QTimer::singleShot(0, &f, [&f] { f.aMinimumSearch->trigger(); });
            platform::pumpUntil([] { return measureState().Stopped; });
            sawStop = true;
        };
    };
    start();
    ScopedMessageResponder boxes;
    form().aMinimumSearch->trigger();
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(form().aMinimumSearch->isChecked());
    EXPECT_TRUE(measureState().Stopped);
    EXPECT_EQ(exchange().ErrorCode, 31);
}

// Shift+P starts the pause and sendEvent returns only when the pause ends, so the pause runs its
// own event loop; the queued plain "p" runs inside it and ends the pause. During the pause the
// status is "Pause" and the pump is enabled; afterwards the scan's status and the disabled pump
// come back.
TEST_F(MainWindowTest, KeyPPausesARunningMeasurementAndPIsIgnoredWhenIdle) {
    QString statusInPause;
    bool pumpEnabledInPause = false;
    bool pausedInside = false;
    options_.connectWindows = [&](TForm1& f) {
        f.hooks.scan = [&](bool) {
            f.setStatus(QStringLiteral("Scanning"));
            QTimer::singleShot(0, &f, [&] {
                statusInPause = f.status();
                pumpEnabledInPause = f.aPump->isEnabled();
                pausedInside = measureState().Paused;
                QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
                QCoreApplication::sendEvent(&f, &p); // the second press ends the pause
            });
            QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ShiftModifier, QStringLiteral("P"));
            QCoreApplication::sendEvent(&f, &press); // returns when the pause has ended
            EXPECT_EQ(f.status(), QStringLiteral("Scanning"));
            EXPECT_FALSE(f.aPump->isEnabled());
        };
    };
    start();
    form().aSingleMeas->trigger();
    EXPECT_TRUE(pausedInside);
    EXPECT_EQ(statusInPause, QStringLiteral("Pause"));
    EXPECT_TRUE(pumpEnabledInPause);
    EXPECT_FALSE(measureState().Paused);

    // Idle: no pause, and the pump action keeps its idle state.
    ASSERT_TRUE(form().aPump->isEnabled());
    key(Qt::Key_P, QStringLiteral("p"));
    EXPECT_FALSE(measureState().Paused);
    EXPECT_TRUE(form().aPump->isEnabled());
    EXPECT_EQ(form().status(), QStringLiteral(" Ready"));
}

// The first press creates the notes window and checks aNotes1; the second, with upper-case text,
// hides it, so both cases toggle the same window.
TEST_F(MainWindowTest, KeyNTogglesTheNotesWindow) {
    start();
    EXPECT_EQ(auxiliaryState().FormNotes, nullptr);
    key(Qt::Key_N, QStringLiteral("n"));
    ASSERT_NE(auxiliaryState().FormNotes, nullptr);
    EXPECT_TRUE(auxiliaryState().FormNotes->isVisible());
    EXPECT_FALSE(auxiliaryState().FormNotes->NoteIn);
    EXPECT_TRUE(form().aNotes1->isChecked());
    key(Qt::Key_N, QStringLiteral("N"));
    EXPECT_FALSE(auxiliaryState().FormNotes->isVisible());
    EXPECT_FALSE(form().aNotes1->isChecked());
    form().aNotes1->trigger();
    EXPECT_TRUE(auxiliaryState().FormNotes->isVisible());
}

// false disables the idle actions and enables Pause and aKinStart; saving and printing also follow
// curveDataPresent. true with data enables saving and copying and replaces the status "busy" with
// " Ready".
TEST_F(MainWindowTest, IdleRulesEnableTheActions) {
    start();
    TForm1& f = form();
    measureState().curveDataPresent = false;
    f.enableIdleActions(false);
    EXPECT_FALSE(f.aSingleMeas->isEnabled());
    EXPECT_FALSE(f.aOpenFile->isEnabled());
    EXPECT_FALSE(f.aPump->isEnabled());
    EXPECT_FALSE(f.aAdjustment->isEnabled());
    EXPECT_TRUE(f.aPause->isEnabled());
    EXPECT_TRUE(f.aKinStart->isEnabled());
    EXPECT_FALSE(f.aSavefile->isEnabled());
    EXPECT_FALSE(f.aPrinting->isEnabled());
    EXPECT_TRUE(f.aSubsidiary->isEnabled()); // the device has channel 5
    EXPECT_TRUE(f.aPrintSetup->isEnabled());

    measureState().curveDataPresent = true;
    f.setStatus(QStringLiteral("busy"));
    f.enableIdleActions(true);
    EXPECT_TRUE(f.aSingleMeas->isEnabled());
    EXPECT_TRUE(f.aOpenFile->isEnabled());
    EXPECT_TRUE(f.aPump->isEnabled());
    EXPECT_FALSE(f.aPause->isEnabled());
    EXPECT_TRUE(f.aSavefile->isEnabled());
    EXPECT_TRUE(f.aCopy2Clipboard->isEnabled());
    EXPECT_EQ(f.status(), QStringLiteral(" Ready"));

    // With no pump counted the pump action stays disabled even when idle.
    pumpSettings().PumpCount = 0;
    f.enableIdleActions(true);
    EXPECT_FALSE(f.aPump->isEnabled());
}

// shown false means the action exists but is not in that menu, so only its shortcut or code
// reaches it. A doubled ampersand in a caption stands for a literal one.
TEST_F(MainWindowTest, EveryActionIsInItsMenuWithItsCaptionShortcutAndToggle) {
    start();
    const struct {
        const char* name;
        const char* caption;
        const char* menu;
        QKeySequence shortcut;
        bool toggle;
        bool shown;
    } rows[] = {
        {"aSingleMeas", "Single measurement", "Measurement", QKeySequence("Ctrl+N"), false, true},
        {"aMinimumSearch", "M&inimum search", "SPR1 tools", QKeySequence("Ctrl+I"), true, true},
        {"aKinetic", "Kinetic", "Measurement", QKeySequence("Ctrl+K"), true, true},
        {"aStoped", "Stop measurement", "Measurement", QKeySequence("Ctrl+S"), false, true},
        {"aPause", "Pause", "Measurement", QKeySequence("Ctrl+P"), false, true},
        {"aClearSPR1", "Clear SPR1", "Measurement", QKeySequence("Ctrl+C"), false, true},
        {"aLaserOn", "Laser On/Off", "Measurement", QKeySequence("Ctrl+L"), true, true},
        {"aSubsidiary", "Subsidiary On/Off", "Measurement", QKeySequence("Ctrl+U"), true, false},
        {"aAmplific", "Amplification", "Measurement", {}, false, false},
        {"aOptions", "Set options", "Options", QKeySequence("Ctrl+O"), false, true},
        {"aClose", "Save&&Exit", "File", QKeySequence("F4"), false, true},
        {"aNotes1", "Notes", "Window", {}, true, true},
        {"aTemper", "Temperature", "Window", {}, true, false},
        {"aTileVWin", "Tile vertical", "Align", {}, false, true},
        {"aReperAdjustment", "Reper Adjustment", "Else", {}, true, false},
        {"CustomizeActionBars1", "&Customize", "Tools", {}, false, true},
        {"FileSaveAs", "Save &As...", "File", {}, false, true},
        {"aExportCsv", "Export CSV", "File", {}, false, true},
        {"aAbout", "About", "Help", {}, false, true},
    };
    for (const auto& r : rows) {
        QAction* a = action(r.name);
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut(), r.shortcut) << r.name;
        EXPECT_EQ(a->isCheckable(), r.toggle) << r.name;
        auto* menu = form().findChild<QMenu*>(QString::fromLatin1(r.menu));
        ASSERT_NE(menu, nullptr) << r.menu;
        EXPECT_EQ(menu->actions().contains(a), r.shown) << r.name;
    }
    // Every action of the table (and the export that this program adds), and no other.
    const QStringList all =
        QStringLiteral(
            "aSingleMeas aMinimumSearch aKinetic aStoped aPause aKinStart aClearSPR1 aLaserOn "
            "aSubsidiary aAmplific aAdjustment aMonitor aPump aPurge aAssotiation aSetDevice "
            "aOptions aSyringePump aPeristalticPump aOpenFile aSavefile aCopy2Clipboard aPrinting "
            "aPrintSetup aClose aViewing aNotes1 aTemper aNone aNormalWin aTileHWin aTileVWin "
            "aCascadeWin aArrangeWin aMarkerSPR1 aMarkerSPR2 aMarkerSub aMathSPR2 aSPR2Coordinate "
            "aSPR2DeltaPoint aSPR2DeltaLine aSPR2DeltaRegion aSPR2Gradient aSubCoordinate "
            "aSubDeltaPoint aSubGradient Fitting2 aReperAdjustment aSetPrism aC1 aToEnd aHelp "
            "aHelpHard aAbout StdStyleActn XPStyleActn ShadowActn CustomizeActionBars1 OpenDlg "
            "FileSaveAs aExportCsv")
            .split(QLatin1Char(' '));
    // Only actions with a "category" property are counted, so the list must match exactly the
    // named set, nothing more and nothing less.
    QStringList names;
    for (QAction* a : form().findChildren<QAction*>())
        if (a->property("category").isValid())
            names << a->objectName();
    names.sort();
    QStringList expected = all;
    expected.sort();
    EXPECT_EQ(names, expected);
    // Fitting2 starts disabled and the adjustment toolbar starts hidden.
    EXPECT_FALSE(form().Fitting2->isEnabled());
    EXPECT_FALSE(form().atbAdjustment->isVisibleTo(&form()));
}

// Each arrangement stores its code in windowAlign: 2 horizontal tile, 3 vertical tile, 4 cascade.
// The tiles are measured against the viewport taken before arranging.
TEST_F(MainWindowTest, WindowArrangementCodes) {
    start();
    TForm1& f = form();
    f.resize(900, 600);
    for (int i = 0; i < 3; ++i)
        f.addChildWindow(new QLabel(QStringLiteral("child")))->show();
    const QRect area = f.mdiArea->viewport()->rect();
    auto geometries = [&f] {
        QList<QRect> out;
        for (QMdiSubWindow* w : f.mdiArea->subWindowList())
            out << w->geometry();
        return out;
    };

    f.aTileHWin->trigger();
    QList<QRect> g = geometries();
    ASSERT_EQ(g.size(), 3);
    for (const QRect& r : g)
        EXPECT_EQ(r.width(), area.width()); // one above the other
    EXPECT_LT(g[0].top(), g[1].top());
    EXPECT_EQ(settings().windowAlign, 2);
    EXPECT_TRUE(f.aTileHWin->isChecked());
    EXPECT_FALSE(f.aNone->isChecked());

    f.aTileVWin->trigger();
    g = geometries();
    for (const QRect& r : g)
        EXPECT_EQ(r.height(), area.height()); // side by side
    EXPECT_LT(g[0].left(), g[1].left());
    EXPECT_EQ(settings().windowAlign, 3);
    // The vertical tile has no check mark of its own: none is checked.
    for (QAction* a : {f.aNone, f.aNormalWin, f.aTileHWin, f.aTileVWin, f.aCascadeWin})
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();

    f.aCascadeWin->trigger();
    g = geometries();
    EXPECT_LT(g[0].topLeft().y(), g[1].topLeft().y());
    EXPECT_TRUE(f.aCascadeWin->isChecked());
    EXPECT_EQ(settings().windowAlign, 4);

    // The normal arrangement leaves placement to the layoutChildren hook, which must run once.
    int layouts = 0;
    f.hooks.layoutChildren = [&layouts] { ++layouts; };
    f.aNormalWin->trigger();
    EXPECT_EQ(layouts, 1);
    EXPECT_TRUE(f.aNormalWin->isChecked());
    f.hooks.layoutChildren = {};
}

// The file dialog is asked once with the stored pattern "*.sp*"; the read hook returns true, so
// the data counts as present and the file name is remembered.
TEST_F(MainWindowTest, OpenFileReadsTheChosenFileAndRemembersIt) {
    QStringList read;
    options_.connectWindows = [&read](TForm1& f) {
        f.hooks.readDataFile = [&read](const QString& name) {
            read << name;
            return true;
        };
    };
    start();
    measureState().curveDataPresent = false;
    QList<platform::FileDialogRequest> asked;
    {
        platform::ScopedFileDialogResponder chooser([](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, QStringLiteral("/data/run2.sp2"), 1};
        });
        form().aOpenFile->trigger();
        asked = chooser.requests();
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, platform::FileDialogRequest::Open);
    EXPECT_EQ(asked[0].fileName, QStringLiteral("*.sp*")); // the setting "file"
    EXPECT_EQ(read, QStringList{QStringLiteral("/data/run2.sp2")});
    EXPECT_EQ(settings().lastDataFile, QStringLiteral("/data/run2.sp2"));
    EXPECT_TRUE(measureState().curveDataPresent);
    EXPECT_EQ(form().status(), QStringLiteral(" Ready"));

    // An empty result means cancelled: the read hook is not called again.
    platform::ScopedFileDialogResponder cancel(
        [](const platform::FileDialogRequest&) { return platform::FileDialogResult{}; });
    form().aOpenFile->trigger();
    EXPECT_EQ(read.size(), 1);
}

TEST_F(MainWindowTest, ToolBarLayoutIsKeptBesideTheProgram) {
    start();
    form().XPStyleActn->trigger();
    form().atbFile->hide();
    {
        ScopedMessageResponder yes(Button::Yes);
        closeProgram();
    }
    ASSERT_TRUE(QFile::exists(programPath_ + QStringLiteral("Custom9.usr")));

    app_.reset();
    ScopedMessageResponder quiet;
    ASSERT_TRUE(startProgram({}));
    EXPECT_TRUE(form().XPStyleActn->isChecked());
    EXPECT_EQ(form().atbFile->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_FALSE(form().atbFile->isVisibleTo(&form()));
}

// A normal window stores its size and maximized 0; closing also drops the curve data and closes
// the port.
TEST_F(MainWindowTest, ClosingSavesTheBoundsOrOnlyTheMaximisedFlag) {
    start();
    form().move(70, 60);
    form().resize(820, 530);
    {
        ScopedMessageResponder yes(Button::Yes);
        closeProgram();
    }
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("main width")).toInt(), 820);
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("main height")).toInt(), 530);
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("maximized")).toInt(), 0);
    EXPECT_FALSE(measureState().CurveData);
    EXPECT_FALSE(Transport::instance().isPortOpen());
}

// A 1 ms interval makes the ticks come at once; the first label is the zero time "0: 00: 00".
// After Stopped is set, a tick may still label the time, then the timer stops itself.
TEST_F(MainWindowTest, OperatingClockGoesToTheTimerWindowOnlyWhenItHasTheClock) {
    QStringList labelled;
    options_.connectWindows = [&labelled](TForm1& f) {
        f.hooks.kineticsTimerLabel = [&labelled](const QString& t) { labelled << t; };
    };
    start();
    measureState().Stopped = false;
    form().Timer1.setInterval(1);
    form().startOperatingClock();
    platform::pumpUntil([&labelled] { return !labelled.isEmpty(); });
    EXPECT_EQ(labelled.first(), QStringLiteral("0: 00: 00"));

    // The run ends: the next tick still shows the time, then the clock stops itself.
    measureState().Stopped = true;
    const qsizetype shown = labelled.size();
    platform::pumpUntil([&] { return !form().Timer1.isActive(); });
    EXPECT_GE(labelled.size(), shown);
    EXPECT_FALSE(form().Timer1.isActive());
}

// The first trigger checks the action and sends the laser-on frame, the second sends the laser-off
// frame.
TEST_F(MainWindowTest, LaserActionSwitchesTheLaser) {
    start();
    form().aLaserOn->trigger();
    EXPECT_TRUE(form().aLaserOn->isChecked());
    form().aLaserOn->trigger();
    EXPECT_EQ(frames(), (std::vector<Bytes>{bytes({0x55, 0x04}), LaserOffFrame}));
}

// A heater frame is 0x55, 0x21, the sensor, then the 24-bit code high byte first: code 0x012345
// gives 0x01, 0x23, 0x45. Stab 1 sends sensor 1 with the first set point 37.0, stab 2 sensor 0
// with 25.0, and unchecking stab 1 sends 90000 to sensor 1.
TEST_F(MainWindowTest, StabilisationCommandsSetAndClearTheHeaters) {
    start();
    MonitorState& mon = monitorState();
    mon.CellSetTemp = {37.0, 25.0};
    auto heater = [](int sensor, std::uint32_t code) {
        return bytes(
            {0x55, 0x21, sensor, int(code >> 16), int((code >> 8) & 0xFF), int(code & 0xFF)});
    };
    const double corr = settings().TemperCorr;
    form().mmStab1Click();
    EXPECT_TRUE(mon.CellStab[0]);
    form().mmStab2Click();
    EXPECT_TRUE(mon.CellStab[1]);
    form().mmStab1Click();
    EXPECT_FALSE(mon.CellStab[0]);
    EXPECT_EQ(frames(),
              (std::vector<Bytes>{heater(1, temperatureCode(37.0, corr)),
                                  heater(0, temperatureCode(25.0, corr)), heater(1, 90000)}));
}

// The action is enabled by hand so the trigger reaches the handler, which itself checks
// purgeAvailable before opening the purge window.
TEST_F(MainWindowTest, PurgeDoesNothingUnlessThePurgeIsSetUp) {
    int calls = 0;
    options_.connectWindows = [&calls](TForm1& f) {
        f.hooks.purgeWindow = [&calls](bool) { ++calls; };
    };
    start();
    settings().purgeAvailable = false;
    form().aPurge->setEnabled(true);
    form().aPurge->trigger();
    EXPECT_EQ(calls, 0);
    settings().purgeAvailable = true;
    form().aPurge->trigger();
    EXPECT_EQ(calls, 1);
}

// Peristaltic gives type 4, one pump and 5/528 per step; syringe gives type 1 and two pumps, and
// the two checks exclude each other.
TEST_F(MainWindowTest, PumpKindActionsSetTheCountAndType) {
    start();
    form().aPeristalticPump->trigger();
    EXPECT_EQ(pumpSettings().PumpType, 4);
    EXPECT_EQ(pumpSettings().PumpCount, 1);
    EXPECT_DOUBLE_EQ(pumpSettings().PumpVolPerStep, 5.0 / 528.0);
    EXPECT_FALSE(form().aSyringePump->isChecked());
    form().aSyringePump->trigger();
    EXPECT_EQ(pumpSettings().PumpType, 1);
    EXPECT_EQ(pumpSettings().PumpCount, 2);
    EXPECT_TRUE(form().aSyringePump->isChecked());
    EXPECT_FALSE(form().aPeristalticPump->isChecked());
}

// With no measurement running, switching the subsidiary on also makes it independent; switching
// off clears both, and the window hook sees true then false.
TEST_F(MainWindowTest, SubsidiaryActionFollowsItsCheck) {
    std::vector<bool> shown;
    options_.connectWindows = [&shown](TForm1& f) {
        f.hooks.subsidiaryWindow = [&shown](bool on) { shown.push_back(on); };
    };
    start();
    ASSERT_TRUE(form().aSubsidiary->isEnabled());
    form().aSubsidiary->trigger(); // Ctrl+U reaches it although it has no menu entry
    EXPECT_TRUE(settings().subsidiaryOn);
    EXPECT_TRUE(settings().subsidiaryIndependent); // no measurement runs
    form().aSubsidiary->trigger();
    EXPECT_FALSE(settings().subsidiaryOn);
    EXPECT_FALSE(settings().subsidiaryIndependent);
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

// A box is made at start; aAbout shows a new modal box, which the poll accepts because the box
// blocks until closed. Showing it sends one query frame and destroys the earlier box.
TEST_F(MainWindowTest, AboutAsksTheInstrumentAgain) {
    start();
    QPointer<TAboutBox> first = auxiliaryState().AboutBox;
    ASSERT_FALSE(first.isNull());
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    poll.start();
    form().aAbout->trigger();
    EXPECT_EQ(frames(), std::vector<Bytes>{bytes({0x55, 0x07})});
    EXPECT_TRUE(first.isNull()); // the box shown is always a new one
    EXPECT_NE(auxiliaryState().AboutBox, nullptr);
}

// The icon file is named after the device with "_light.ico"; it is written as PNG data under that
// name and the program is expected to load it on the next start.
TEST_F(MainWindowTest, IconByDeviceNameWhenItsFileCanBeRead) {
    start();
    EXPECT_TRUE(form().windowIcon().isNull()); // no icon file beside the program
    app_.reset();

    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(programPath_ + QStringLiteral("norvik--9_light.ico"), "PNG"));
    start();
    EXPECT_FALSE(form().windowIcon().isNull());
}

// Each x lies in a different status-bar zone, and the tooltip event must give that zone's hint.
TEST_F(MainWindowTest, StatusBarHintFollowsTheMouse) {
    start();
    PanelStatusBar* bar = form().SBar1();
    for (const auto& [x, hint] :
         {std::pair{50, "Operating mode"}, std::pair{400, "Kinetic average"},
          std::pair{500, "Conserved files"}}) {
        const QPoint pos(x, bar->height() / 2);
        QHelpEvent help(QEvent::ToolTip, pos, bar->mapToGlobal(pos));
        QCoreApplication::sendEvent(bar, &help);
        EXPECT_EQ(QToolTip::text(), QString::fromLatin1(hint)) << x;
    }
}

} // namespace
