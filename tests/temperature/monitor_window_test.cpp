/*
 * Drives the monitor window directly over a simulated instrument, with its links to the main
 * window replaced by lambdas that record each call into fixture fields. Each test checks the
 * frames the simulator traced, the window's widgets and status text, and the shared monitor,
 * settings and measure state. The fixture saves the global settings, monitor state and measure
 * flags in SetUp and restores them in TearDown after destroying the window, so one test's changes
 * do not reach the next. Message boxes and file dialogs are answered by scoped responders, and
 * timed behaviour is awaited by pumping events until a condition holds.
 */
#include "temperature/monitor_window.h"

#include "auxiliary/clickable_label_widget.h"
#include "link/commands.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "platform/sound.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"
#include "temperature/shape_indicator_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

// Gives gtest a readable form for QString in failure messages: the text in quotes.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::Button;
using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

// The two frames one refresh sends, temperature read first, then battery; the refresh tests expect
// them in this order.
const Bytes TemperatureRead{0x55, 36, 0, 0};
const Bytes BatteryRead{0x55, 11, 1};

// Builds the heater set-point frame: command 33, the byte 1, then the low three bytes of the code,
// most significant first, so a code of 114284 (0x01BE6C) gives 0x01, 0xBE, 0x6C. The code is
// computed with the TemperCorr in settings() at call time, so it matches the monitor's frames only
// after SetUp has fixed TemperCorr.
Bytes heaterFrame(double celsius) {
    const std::uint32_t code = temperatureCode(celsius, settings().TemperCorr);
    return {0x55,
            33,
            1,
            std::uint8_t(code >> 16),
            std::uint8_t((code >> 8) & 0xFF),
            std::uint8_t(code & 0xFF)};
}

// Waits for a condition with a generous deadline; false when it never came.
bool waitFor(const std::function<bool()>& done, int deadlineMs = 30000) {
    // A ticking timer wakes the wait to look again.
    QTimer tick;
    tick.start(10);
    QElapsedTimer t;
    t.start();
    // The deadline is folded into the stop condition so the pump always ends; done() is asked once
    // more afterwards so a timeout returns false.
    platform::pumpUntil([&] { return done() || t.elapsed() > deadlineMs; });
    return done();
}

// The monitor on its own over the simulated instrument, with the main window's side recorded.
class MonitorWindowTest : public ::testing::Test {
protected:
    // The global state is saved before any assertion, so TearDown, which gtest runs even when
    // SetUp stops early, can restore it.
    void SetUp() override {
        savedSettings_ = settings();
        savedMonitor_ = monitorState();
        savedMeasure_ = {measureState().Stopped, measureState().Paused};
        ASSERT_TRUE(dir_.isValid());
        // link_ is a member, built before SetUp runs, so the transport is already open here; a
        // failed link stops the test with the server's reason.
        ASSERT_TRUE(link_.ok()) << link_.error();
        settings().RepairMode = true;
        // A fixed TemperCorr means heaterFrame and the monitor compute their codes from the same
        // correction.
        settings().TemperCorr = -0.1;
        monitorState() = MonitorState{};
        // Stopped and not paused: no measurement runs, so operator commands go straight through
        // (OperatorCommandsWaitForAPause changes this).
        measureState().Stopped = true;
        measureState().Paused = false;
        resetTemperatureCounters();

        // Each link records into a fixture field instead of acting on a main window, so the tests
        // can assert what the monitor asked for.
        MonitorLinks links;
        links.switchCellStabilisation = [this] { ++stabilisationSwitches_; };
        links.showNotice = [this](const QString& text) { notice_ = text; };
        links.hideNotice = [this] { notice_.clear(); };
        links.setRefreshPeriod = [this](int ms) { periodMs_ = ms; };
        links.showTemperatureWindow = [this](bool show) { graphCalls_.push_back(show); };
        // The links are handed over at construction, so they must all be filled first.
        monitor_ = std::make_unique<TMonitor>(links);
        monitor_->show();
    }
    void TearDown() override {
        // The window is destroyed before the restore, so any state it writes on the way out is
        // overwritten by the saved values rather than the reverse.
        monitor_.reset();
        settings() = savedSettings_;
        monitorState() = savedMonitor_;
        measureState().Stopped = savedMeasure_.first;
        measureState().Paused = savedMeasure_.second;
    }

    // Only the bytes of each traced frame, in send order; their times are dropped.
    std::vector<Bytes> frames() {
        std::vector<Bytes> out;
        for (const auto& entry : link_.server().trace())
            out.push_back(entry.bytes);
        return out;
    }
    // The server hands its instrument to the lambda; the second argument is not needed here.
    void setBattery(double volts) {
        link_.server().withInstrument(
            [volts](sim::Instrument& i, double) { i.setBatteryVoltage(volts); });
    }
    // The tests that check the battery notice call this first; the assertion stops them if the
    // click did not show the row.
    void showBatteryRow() {
        monitor_->sbSize->click();
        ASSERT_TRUE(monitor_->batteryRowShown());
    }
    // The file lives in the temporary directory and goes with the fixture; a failed open is
    // reported, but the path is still returned.
    QString writeScript(const char* name, const QByteArray& text) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // An accepted dialog answer naming the file.
    static FileDialogResult choose(const QString& file) { return {true, file, 1}; }

    QTemporaryDir dir_;
    // Constructing this opens the transport, so every test starts with the simulator connected.
    SimulatedLink link_;
    // Declared after link_, so the window is destroyed before the link closes the transport it
    // uses.
    std::unique_ptr<TMonitor> monitor_;
    int stabilisationSwitches_ = 0;
    QString notice_;
    int periodMs_ = 0;
    std::vector<bool> graphCalls_;

private:
    // Copies restored in TearDown; savedMeasure_ holds Stopped, then Paused.
    Settings savedSettings_;
    MonitorState savedMonitor_;
    std::pair<bool, bool> savedMeasure_;
};

// 277 is the width without the script panel; SizeScriptAndGraphButtons shows it growing to 384
// with the panel.
TEST_F(MonitorWindowTest, OpensNarrowWithTheBatteryRowHiddenAndPinned) {
    EXPECT_EQ(monitor_->windowTitle(), QStringLiteral(" Monitor"));
    EXPECT_EQ(monitor_->status(), QStringLiteral("Ready"));
    EXPECT_EQ(monitor_->width(), 277);
    EXPECT_FALSE(monitor_->batteryRowShown());
    EXPECT_TRUE(monitor_->sbDrPin->isChecked());
    EXPECT_TRUE(monitor_->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(monitor_->sbStopScript1->isEnabled());
    EXPECT_TRUE(monitor_->sbRun1->isEnabled());
    EXPECT_EQ(monitor_->ShTemper1->toolTip(), QStringLiteral("Stabilization Off"));
}

// One refresh sends exactly the temperature read and the battery read. A 12.0 V battery shows as
// 120 and keeps the 2000 ms period, and the set-point box shows 37.0 as 370 tenths.
TEST_F(MonitorWindowTest, RefreshShowsWhatTheInstrumentReads) {
    setBattery(12.0);
    monitorState().CellSetTemp[0] = 37.0;
    monitor_->Monitoring();
    EXPECT_EQ(frames(), (std::vector<Bytes>{TemperatureRead, BatteryRead}));
    EXPECT_EQ(monitor_->SttPower->text(), QStringLiteral("120"));
    // The simulated cell rests at room temperature, 22 degrees.
    bool numeric = false;
    const int tenths = monitor_->SttTemper1->text().toInt(&numeric);
    ASSERT_TRUE(numeric) << monitor_->SttTemper1->text().toStdString();
    // Three tenths of slack around the resting 22.0 degrees.
    EXPECT_NEAR(tenths, 220, 3);
    EXPECT_EQ(monitor_->seTemper1->value(), 370);
    EXPECT_EQ(periodMs_, 2000);
    // White while stabilisation is off; the program test sees red once it is on.
    EXPECT_EQ(monitor_->ShTemper1->brushColor(), QColor(Qt::white));
    // The battery row is hidden: no notice either way.
    EXPECT_TRUE(notice_.isEmpty());
}

// 100 V is the reading treated as absent, so the monitor shows ND and asks for the slow 10000 ms
// refresh.
TEST_F(MonitorWindowTest, NoBatteryReadingShowsNDAndSlowsTheRefresh) {
    setBattery(100.0);
    monitor_->Monitoring();
    EXPECT_EQ(monitor_->SttPower->text(), QStringLiteral("ND"));
    EXPECT_EQ(periodMs_, 10000);
}

// The threshold box cannot go below 90 (9.0 V), so an 8.0 V alarm shows as 90, yet the stored
// threshold is not raised to match. Only a change made in the box writes back, in volts, so 95
// gives 9.5.
TEST_F(MonitorWindowTest, AlarmThresholdBoxShowsItsMinimumButTheThresholdStays) {
    monitorState().BatteryAlarm = 8.0;
    monitor_->Monitoring();
    EXPECT_EQ(monitor_->SePower->value(), 90);
    EXPECT_DOUBLE_EQ(monitorState().BatteryAlarm, 8.0);

    monitor_->SePower->setValue(95);
    EXPECT_DOUBLE_EQ(monitorState().BatteryAlarm, 9.5);
    EXPECT_EQ(monitor_->status(), QStringLiteral("Setted Alarm - 9.5V"));
}

// With the threshold at 9.0, 12.0 V raises nothing, 9.1 V raises only the notice and 8.9 V raises
// the notice and a box.
TEST_F(MonitorWindowTest, BatteryNoticeAndAlarmBoxByVoltage) {
    showBatteryRow();
    const struct {
        double volts;
        bool notice;
        bool box;
    } cases[] = {{12.0, false, false}, {9.1, true, false}, {8.9, true, true}};
    monitorState().BatteryAlarm = 9.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volts);
        setBattery(c.volts);
        // A fresh responder per case keeps each case's boxes apart.
        ScopedMessageResponder boxes;
        monitor_->Monitoring();
        EXPECT_EQ(notice_, c.notice ? QStringLiteral("Battery alarm") : QString());
        EXPECT_EQ(boxes.texts(), c.box ? QStringList{"Battery alarm"} : QStringList{});
    }
}

// Refreshes go on while the alarm box is open (the idle timer keeps running under a modal box):
// they keep the notice panel up to date but open no second box.
TEST_F(MonitorWindowTest, OnlyOneAlarmBoxAtATime) {
    showBatteryRow();
    monitorState().BatteryAlarm = 9.0;
    setBattery(8.5);
    int refreshesUnderTheBox = 0;
    bool boxOpen = false;
    // The responder stands in for the modal box. While it is open it runs two more refreshes,
    // which must still set the notice but open no box of their own, since the first has not
    // returned. boxOpen keeps a nested call from recursing should one be opened.
    ScopedMessageResponder boxes([&](const platform::MessageRequest&) {
        if (!boxOpen) {
            boxOpen = true;
            for (int i = 0; i < 2; ++i) {
                notice_.clear();
                monitor_->Monitoring();
                // The notice is cleared before each refresh, so a value left by the outer refresh
                // cannot be counted.
                refreshesUnderTheBox += notice_ == QStringLiteral("Battery alarm");
            }
            boxOpen = false;
        }
        return Button::Ok;
    });
    monitor_->Monitoring();
    EXPECT_EQ(boxes.texts(), QStringList{"Battery alarm"});
    EXPECT_EQ(refreshesUnderTheBox, 2);
    // Once the box is closed, the next refresh below the threshold asks again.
    monitor_->Monitoring();
    EXPECT_EQ(boxes.texts().size(), 2);
}

// Set-point box values are tenths. With stabilisation on, 370 stores 37.0 and sends one heater
// frame; with it off, 250 stores 25.0 and sends nothing, so the count stays 1.
TEST_F(MonitorWindowTest, SetPointIsStoredAndSentWhileStabilising) {
    monitorState().CellStab[0] = true;
    monitor_->seTemper1->setValue(370);
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 37.0);
    EXPECT_EQ(monitor_->status(), QStringLiteral("Setted temperature of Cell - 37.0"));
    EXPECT_EQ(frames(), std::vector<Bytes>{heaterFrame(37.0)});

    // Without stabilisation the set point is only stored.
    monitorState().CellStab[0] = false;
    monitor_->seTemper1->setValue(250);
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 25.0);
    EXPECT_EQ(frames().size(), 1u);
}

// Above the maximum nothing reaches the heater: the box returns to 600 and 60.0 is sent.
TEST_F(MonitorWindowTest, SetPointAboveTheMaximumIsRefused) {
    monitorState().CellStab[0] = true;
    ScopedMessageResponder boxes;
    // 700 tenths is 70.0, above the 60.0 maximum. A box warns, the spin box goes back to 600, and
    // 60.0 ends up stored and sent once, as the status confirms.
    monitor_->seTemper1->setValue(700);
    EXPECT_EQ(boxes.texts(), QStringList{"Max. temperature = 60.0"});
    EXPECT_EQ(monitor_->seTemper1->value(), 600);
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 60.0);
    EXPECT_EQ(frames(), std::vector<Bytes>{heaterFrame(60.0)});
    EXPECT_EQ(monitor_->status(), QStringLiteral("Setted temperature of Cell - 60.0"));
}

TEST_F(MonitorWindowTest, OperatorCommandsWaitForAPause) {
    // Sound is on for every event with a known error file, and the wave player is replaced, so
    // each refused command shows up as one entry in played.
    settings().soundOn = true;
    settings().soundEventOn.fill(true);
    settings().soundErrorFile = QStringLiteral("/w/error.wav");
    QStringList played;
    platform::setWavePlayer([&played](const QString& f) { played << f; });
    monitorState().CellStab[0] = true;
    measureState().Stopped = false; // a measurement runs

    // Refused while a measurement runs: the status asks to repeat it in a pause, the set point
    // stays at the default 20.0 and one error sound plays.
    monitor_->seTemper1->setValue(300);
    EXPECT_EQ(monitor_->status(), QStringLiteral("Repeat command in pause."));
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 20.0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A click on the stabilisation indicator is refused the same way: no switch reaches the main
    // window, no frame is sent and a second error sound plays.
    QCoreApplication::sendEvent(monitor_->ShTemper1, &press);
    EXPECT_EQ(stabilisationSwitches_, 0);
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(played, (QStringList{"/w/error.wav", "/w/error.wav"}));

    // Paused, the same commands go through.
    measureState().Paused = true;
    // Paused, with Stopped still false, both go through. 31.0 is stored, the click reaches the
    // switch link once, and the 31.0 heater frame is the only one traced.
    monitor_->seTemper1->setValue(310);
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 31.0);
    QCoreApplication::sendEvent(monitor_->ShTemper1, &press);
    EXPECT_EQ(stabilisationSwitches_, 1);
    EXPECT_EQ(frames(), std::vector<Bytes>{heaterFrame(31.0)});
    // The player is cleared before played goes out of scope, since the lambda holds a reference to
    // it.
    platform::setWavePlayer({});
}

TEST_F(MonitorWindowTest, ClickOnTheTemperatureWritesANotesLine) {
    QStringList notes;
    setNoteSink([&notes](const QString& line) { notes << line; });
    monitor_->Monitoring();
    const int tenths = monitor_->SttTemper1->text().toInt();
    // A click on the shown temperature writes one notes line with the value in degrees to one
    // decimal, so 220 tenths gives 22.0.
    emit monitor_->SttTemper1->clicked();
    // The sink is removed before notes goes out of scope, as it captures the list by reference.
    setNoteSink({});
    EXPECT_EQ(notes,
              QStringList{
                  QStringLiteral("***  Cell t %1 C").arg(QString::number(tenths / 10.0, 'f', 1))});
}

TEST_F(MonitorWindowTest, SizeScriptAndGraphButtons) {
    monitor_->sbSize->click();
    EXPECT_TRUE(monitor_->batteryRowShown());
    EXPECT_TRUE(monitorState().FullMonitor);
    monitor_->sbSize->click();
    EXPECT_FALSE(monitor_->batteryRowShown());
    EXPECT_FALSE(monitorState().FullMonitor);

    monitor_->sbScript->click();
    EXPECT_EQ(monitor_->width(), 384);
    EXPECT_EQ(monitor_->sbScript->toolTip(), QStringLiteral("Hide Script"));
    EXPECT_TRUE(monitor_->sbRun1->isVisible());
    monitor_->sbScript->click();
    EXPECT_EQ(monitor_->width(), 277);
    EXPECT_EQ(monitor_->sbScript->toolTip(), QStringLiteral("Show Script"));

    monitor_->ChBShowTemp->click();
    EXPECT_TRUE(monitorState().ShowTemperature);
    monitor_->ChBShowTemp->click();
    EXPECT_FALSE(monitorState().ShowTemperature);
    // The graph link is called with the new state on each click.
    EXPECT_EQ(graphCalls_, (std::vector<bool>{true, false}));
}

// Three lines of 1, 2 and 1 s: the set points go out one duration apart (at least) and the run
// ends one duration after the last. Times come from the simulator's frame trace.
TEST_F(MonitorWindowTest, ScriptSendsItsSetPointsAtTheirTimes) {
    // The second column is each line's duration in seconds and the third its set point.
    const QString script =
        writeScript("three.tsc", "1   1   25.0\r\n2   2   30.0\r\n3   1   35.0\r\n");
    // Checks the dialog's title and filter, then answers with the written script.
    ScopedFileDialogResponder dialog([&](const FileDialogRequest& r) {
        EXPECT_EQ(r.title, QStringLiteral("New Script"));
        EXPECT_EQ(r.filter, QStringLiteral("Temper Script (*.tsc)|*.tsc|All files|*.*"));
        return choose(script);
    });
    // Cleared so the trace holds only the script's frames.
    link_.server().clearTrace();
    monitor_->sbRun1->click();
    EXPECT_EQ(monitorState().TermScriptFile, script);
    EXPECT_FALSE(monitor_->sbRun1->isEnabled());
    EXPECT_TRUE(monitor_->sbStopScript1->isEnabled());

    double endedAtMs = 0;
    // The end time is taken from the simulator's clock, in seconds, when the end status arrives,
    // and scaled to the trace's milliseconds.
    QObject::connect(&monitor_->script(), &TempScriptRunner::statusChanged, [&](const QString& s) {
        if (s == QStringLiteral("End of Script. "))
            endedAtMs = link_.server().now() * 1000;
    });
    // The runner turns idle only after the last duration has passed, so this wait covers the whole
    // run of about 4 s.
    ASSERT_TRUE(waitFor([&] { return monitor_->script().isIdle(); }));

    const auto trace = link_.server().trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].bytes, heaterFrame(25.0));
    EXPECT_EQ(trace[1].bytes, heaterFrame(30.0));
    EXPECT_EQ(trace[2].bytes, heaterFrame(35.0));
    // A millisecond of slack for the rounding of timer and trace times.
    EXPECT_GE(trace[1].ms - trace[0].ms, 1000 - 1);
    EXPECT_GE(trace[2].ms - trace[1].ms, 2000 - 1);
    EXPECT_GE(endedAtMs - trace[2].ms, 1000 - 1);
    EXPECT_EQ(monitor_->status(), QStringLiteral("End of Script. "));
    // The set-point box follows the script to its last set point, 35.0 shown as 350.
    EXPECT_EQ(monitor_->seTemper1->value(), 350);
    EXPECT_TRUE(monitor_->sbRun1->isEnabled());
    EXPECT_FALSE(monitor_->sbStopScript1->isEnabled());
}

TEST_F(MonitorWindowTest, SetPointBoxFollowsTheScriptAndIgnoresTheOperator) {
    // A single line with a duration of 0.
    const QString script = writeScript("hold.tsc", "1   0   33.0\r\n");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) { return choose(script); });
    monitorState().CellSetTemp[0] = 20.0;
    monitor_->sbRun1->click();
    // Waits for the line's set point to go out.
    ASSERT_TRUE(waitFor([&] { return frames().size() == 1; }));
    EXPECT_EQ(monitor_->seTemper1->value(), 330);
    // While the script runs, the 400 typed into the box changes only the box: the stored set point
    // stays 20.0, no heater frame follows, and a refresh leaves the box as it is.
    monitor_->seTemper1->setValue(400);
    monitor_->Monitoring();
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 20.0);
    EXPECT_EQ(monitor_->seTemper1->value(), 400);
    EXPECT_EQ(frames().size(), 3u); // the line's set point and one refresh
    // One line: Stop stays disabled, as with two; the Run button moves on, here to the end.
    EXPECT_FALSE(monitor_->sbStopScript1->isEnabled());
    // With one line, Run ends the script at once.
    monitor_->sbRun1->click();
    EXPECT_TRUE(monitor_->script().isIdle());
    EXPECT_EQ(monitor_->status(), QStringLiteral("End of Script. "));
}

TEST_F(MonitorWindowTest, TwoLineScriptKeepsRunEnabled) {
    // 30 s lines keep the script running through the checks.
    const QString script = writeScript("two.tsc", "1   30   25.0\r\n2   30   26.0\r\n");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) { return choose(script); });
    monitor_->sbRun1->click();
    ASSERT_TRUE(waitFor([&] { return frames().size() == 1; }));
    EXPECT_TRUE(monitor_->script().ScriptRun);
    EXPECT_TRUE(monitor_->sbRun1->isEnabled());
    EXPECT_FALSE(monitor_->sbStopScript1->isEnabled());
    // Stop is called directly because its button is disabled.
    monitor_->sbStopScript1Click();
    EXPECT_TRUE(monitor_->script().isIdle());
}

// Cancelling the dialog, which opens on the remembered name, clears that name. Choosing a file
// that does not exist shows one box naming it and leaves the runner idle with its timer stopped.
TEST_F(MonitorWindowTest, CancelledOrUnreadableScriptStartsNothing) {
    monitorState().TermScriptFile = QStringLiteral("/old/name.tsc");
    {
        ScopedFileDialogResponder dialog([](const FileDialogRequest& r) {
            EXPECT_EQ(r.fileName, QStringLiteral("/old/name.tsc"));
            // A default result stands for Cancel.
            return FileDialogResult{};
        });
        monitor_->sbRun1->click();
    }
    EXPECT_TRUE(monitorState().TermScriptFile.isEmpty());
    EXPECT_TRUE(monitor_->script().isIdle());

    const QString missing = dir_.filePath(QStringLiteral("missing.tsc"));
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) { return choose(missing); });
    ScopedMessageResponder boxes;
    monitor_->sbRun1->click();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Cannot open file \"") + missing));
    EXPECT_TRUE(monitor_->script().isIdle());
    EXPECT_FALSE(monitor_->script().Timer1.isActive());
    // One more pass of the event loop, so a frame posted late would show up before the check.
    platform::pumpOnce();
    EXPECT_TRUE(frames().empty());
}

TEST_F(MonitorWindowTest, EditButtonOpensTheScriptEditorModally) {
    QString title;
    // The editor is modal, so the click blocks; a zero-delay timer fires inside the editor's event
    // loop to read its title and close it.
    QTimer::singleShot(0, [&] {
        if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = editor->windowTitle();
            editor->reject();
        }
    });
    monitor_->sbEdit1->click();
    EXPECT_EQ(title, QStringLiteral("Temperature Script"));
}

TEST_F(MonitorWindowTest, PositionIsKeptAcrossHideAndShow) {
    // Hiding stores the position in the monitor state, and showing moves the window to whatever is
    // stored, here changed to 7, 9 in between.
    monitor_->move(40, 50);
    monitor_->hide();
    EXPECT_EQ(monitorState().monitorLeft, 40);
    EXPECT_EQ(monitorState().monitorTop, 50);
    monitorState().monitorLeft = 7;
    monitorState().monitorTop = 9;
    monitor_->show();
    EXPECT_EQ(monitor_->pos(), QPoint(7, 9));
}

} // namespace
