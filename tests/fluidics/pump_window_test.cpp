/*
 * Drives `TPumpMainForm`, the two-pump syringe window, against the fixture's simulated link, and
 * compares the frames sent with the sequences built by `run` and `stop`. A script runs on each
 * pump's step timer `tim[p]`. The tests call `timTimer(p)` directly for each tick instead of
 * waiting. After each line the timer's interval is set to that line's duration in milliseconds, so
 * the next call runs the next line. Hand buttons, the diagnostics timer `TimerDiagnoz`, the start
 * timer, layout and closing are checked through the same frame log, status texts, sounds and
 * stored settings.
 */
#include "fluidics/pump_window.h"

#include "fluidics/pump_parts_ui.h"
#include "fluidics_fixture.h"
#include "link/commands.h"
#include "platform/event_pump.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Status text a pump shows when a hand action is refused during a measurement that is running and
// not paused.
const QString kRefused = QStringLiteral("Repeat command in pause of main work.");

// Power on, rate and run as the pump routines send them.
std::vector<std::vector<std::uint8_t>> run(int pump, int rateCode, int direction, int steps) {
    // Rate code and step count are sent low byte first. For example, rate 178 with 110 steps gives
    // the bytes 178, 0 and 110, 0.
    return {frame({0x55, 24, pump, rateCode & 0xFF, rateCode >> 8}), frame({0x55, 25, pump, 0}),
            frame({0x55, 18, pump, direction, steps & 0xFF, steps >> 8})};
}

// The two frames any stop sends. The Stop script line, the hand Stop button and closing the window
// all expect exactly these.
std::vector<std::vector<std::uint8_t>> stop(int pump) {
    return {frame({0x55, 21, pump}), frame({0x55, 25, pump, 1})};
}

// Takes the left sequence by value and appends to that copy, so expected frame lists can be
// chained with `+` without touching either operand.
template <typename T> std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PumpWindowTest : public FluidicsTest {
protected:
    // Both hand speeds start at 1000 ul/min, which the rate codes and the spin-box value in later
    // tests assume.
    void SetUp() override {
        FluidicsTest::SetUp();
        pumpSettings().PumpSpeed = {1000, 1000};
    }
    // Runs pump p's script from the Run button to its first line, as the step timer would.
    void startScript(TPumpMainForm& w, int p, const QString& file) {
        // The responder is scoped to this call, so only this Run's request is answered and
        // counted.
        platform::ScopedFileDialogResponder dialog(choose(file));
        w.pump[p].sbRun->click();
        // Run only arms the step timer at 100 ms. The file is asked for on its first tick, which
        // is called here by hand.
        ASSERT_TRUE(w.tim[p].isActive());
        EXPECT_EQ(w.tim[p].interval(), 100);
        w.timTimer(p); // start: the dialog and the file
        ASSERT_EQ(dialog.requests().size(), 1);
        EXPECT_EQ(dialog.requests().at(0).filter,
                  QStringLiteral("Script file (*.ssc)|*.ssc|All files|*.*"));
        ASSERT_TRUE(w.tim[p].isActive());
        // After a good load the interval drops to 10 ms, so the first script line follows almost
        // at once.
        EXPECT_EQ(w.tim[p].interval(), 10);
    }
};

TEST_F(PumpWindowTest, DrainLineSendsItsRateAndStepsAndTheNextLineComesThirtySecondsLater) {
    TPumpMainForm w;
    const QString file = script(QStringLiteral("drain.ssc"),
                                {"1   Drain   0.5   100   50", "2   Stop   0.1   0   0"});
    startScript(w, 0, file);
    EXPECT_EQ(pumpSettings().PumpScriptFile[0], file);
    // With only two lines, Run stays enabled and Stop script is not offered. The three-line script
    // in the next test gets the opposite.
    EXPECT_TRUE(w.pump[0].sbRun->isEnabled()) << "two lines do not enable Stop script";
    clearFrames();

    w.timTimer(0); // line 1
    // 100 ul/min is the code round(39200 x 5/11 / 100) = 178; 50 ul are 110 steps.
    EXPECT_EQ(frames(), run(0, 178, 0x00, 110));
    EXPECT_TRUE(w.tim[0].isActive());
    // A Drain line's 0.5 min becomes a 30000 ms wait before the next line, and the progress bar
    // gets the same maximum.
    EXPECT_EQ(w.tim[0].interval(), 30000);
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("Script - Drain  - 0.5 min"));
    // Running the line moves its speed into the spin box, which is why closing later stores 100 as
    // `speed0`.
    EXPECT_EQ(w.pump[0].seSpeed->value(), 100);
    EXPECT_TRUE(w.pump[0].sbDrain->isChecked());
    EXPECT_EQ(fluidicsState().pumps[0].statusCode, 3);
    EXPECT_EQ(w.pump[0].prb->maximum(), 30000);
    clearFrames();

    // A Stop line of 0.1 min waits 6000 ms and rings.
    w.timTimer(0); // line 2, when the 30 s are up
    EXPECT_EQ(frames(), stop(0));
    EXPECT_EQ(sounds_, QStringList{"ring.wav"});
    EXPECT_EQ(w.tim[0].interval(), 6000);
    EXPECT_TRUE(w.pump[0].sbStop->isChecked());

    // The tick after the last line ends the run. The timer stops, Run is enabled again and Stop
    // script is disabled.
    w.timTimer(0); // the end
    EXPECT_FALSE(w.tim[0].isActive());
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("End of Script. Choose action"));
    EXPECT_TRUE(w.pump[0].sbRun->isEnabled());
    EXPECT_FALSE(w.pump[0].sbStopScript->isEnabled());
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join('|').toStdString();
}

TEST_F(PumpWindowTest, FastLinesLastThirtyFiveSecondsAndFastPumpResets) {
    TPumpMainForm w;
    startScript(w, 1,
                script(QStringLiteral("fast.ssc"),
                       {"1   Fast_Drain   0.1   8000   0", "2   Fast_Pump   0.1   8000   0",
                        "3   Pause   0.0   0   0"}));
    EXPECT_FALSE(w.pump[1].sbRun->isEnabled()) << "three lines enable Stop script";
    EXPECT_TRUE(w.pump[1].sbStopScript->isEnabled());
    fluidicsState().pumps[1].position = 77;
    clearFrames();
    // Fast lines wait 35000 ms whatever their 0.1 min time says. They run at the fast speed 8000,
    // which is rate code 2, with 0 steps. Drain lines send direction byte 0x00; Fast_Pump sends
    // 0x80 and checks Reset, zeroing the position.
    w.timTimer(1);
    EXPECT_EQ(w.tim[1].interval(), 35000);
    w.timTimer(1);
    EXPECT_EQ(w.tim[1].interval(), 35000);
    EXPECT_TRUE(w.pump[1].sbReset->isChecked());
    EXPECT_EQ(fluidicsState().pumps[1].position, 0);
    // The fast speed 8000 is the code 2; Reset pumps until stopped.
    EXPECT_EQ(frames(), run(1, 2, 0x00, 0) + run(1, 2, 0x80, 0));

    // Stop script halts the step timer and empties the loaded lines in `Memo`.
    w.sbStopScriptClick(1);
    EXPECT_FALSE(w.tim[1].isActive());
    EXPECT_TRUE(w.pump[1].sbRun->isEnabled());
    EXPECT_TRUE(w.Memo[1].isEmpty());
    EXPECT_EQ(w.pump[1].stt->text(), QStringLiteral("End of Script. Choose action"));
}

// A Pause line sounds the rain on a timer until its time is up; the step that starts it returns
// at once, so nothing else waits for the pause.
TEST_F(PumpWindowTest, PauseLineSoundsUntilItsTimeIsUp) {
    TPumpMainForm w;
    // A 1 ms rain repeat keeps the test short. The 0-minute pause leaves the step interval at 10
    // ms, so the pause ends on the next tick.
    w.RainWaitMs = 1;
    startScript(
        w, 0,
        script(QStringLiteral("pause.ssc"), {"1   Pause   0   0   0", "2   Stop   1.0   0   0"}));
    clearFrames();
    w.timTimer(0);
    EXPECT_TRUE(w.lbRain) << "the pause is still on when its line has been started";
    EXPECT_TRUE(w.RainTimer.isActive());
    EXPECT_TRUE(w.pump[0].sbPause->isChecked());
    EXPECT_EQ(w.tim[0].interval(), 10);
    EXPECT_EQ(sounds_, QStringList{"rain.wav"});
    // The pause (10 ms) runs out on the step timer, and the next line runs from there.
    platform::pumpUntil([&w] { return !w.lbRain; });
    EXPECT_FALSE(w.RainTimer.isActive());
    ASSERT_GE(sounds_.count(QStringLiteral("rain.wav")), 1);
    EXPECT_EQ(sounds_.last(), QStringLiteral("ring.wav")) << "the Stop line after the pause";
    EXPECT_LT(sounds_.lastIndexOf(QStringLiteral("rain.wav")), sounds_.indexOf("ring.wav"));
    EXPECT_EQ(frames(), stop(0)) << "nothing is sent for the pause itself";
    EXPECT_EQ(w.tim[0].interval(), 60000);
    EXPECT_FALSE(w.pump[0].sbPause->isChecked()) << "the Stop line released it";
}

// The rain repeats while the pause lasts and ends with Stop script.
TEST_F(PumpWindowTest, LongPauseRainsUntilStopScript) {
    TPumpMainForm w;
    // A 10.0 min pause sets the step interval to 600000 ms. The 5 ms rain repeat lets three rings
    // arrive long before that.
    w.RainWaitMs = 5;
    startScript(w, 1, script(QStringLiteral("long.ssc"), {"1   Pause   10.0   0   0"}));
    w.timTimer(1);
    EXPECT_EQ(w.tim[1].interval(), 600000);
    platform::pumpUntil([this] { return sounds_.count(QStringLiteral("rain.wav")) >= 3; });
    EXPECT_TRUE(w.lbRain);
    w.sbStopScriptClick(1);
    EXPECT_FALSE(w.lbRain);
    EXPECT_FALSE(w.RainTimer.isActive());
    EXPECT_FALSE(w.tim[1].isActive());
}

TEST_F(PumpWindowTest, ScriptErrors) {
    TPumpMainForm w;
    startScript(w, 0,
                script(QStringLiteral("bad.ssc"),
                       {"7   Drain   0.5   100   50", "2   Halt   1.0   0   0"}));
    clearFrames();
    w.timTimer(0);
    // Line number 7 at position 1 is reported but not fatal: its three run frames still go out.
    // The unknown action `Halt` gives code -1 and halts the run. Pump index 0 is shown as pump #
    // 1.
    EXPECT_EQ(messages_.texts(), QStringList{"Script error in line # 1"});
    EXPECT_EQ(frames().size(), 3u) << "a wrong line number still runs";
    w.timTimer(0);
    EXPECT_EQ(messages_.texts().last(),
              QStringLiteral("Script error.\nCommand -1 for pump # 1 not found"));
    EXPECT_FALSE(w.tim[0].isActive()) << "the run halts";
    EXPECT_EQ(frames().size(), 3u);

    // A time that is no number cannot be timed: the run halts there.
    startScript(w, 1, script(QStringLiteral("time.ssc"), {"1   Drain   soon   100   50"}));
    clearFrames();
    w.timTimer(1);
    EXPECT_EQ(messages_.texts().last(), QStringLiteral("Script error in line # 1"));
    EXPECT_FALSE(w.tim[1].isActive());
    EXPECT_TRUE(frames().empty());
}

TEST_F(PumpWindowTest, RunCancelledOrUnreadableStartsNothing) {
    TPumpMainForm w;
    // Pump 1 remembers a file, yet cancelling the dialog still starts nothing: only the file
    // picked in the dialog is loaded.
    pumpSettings().PumpScriptFile[1] =
        script(QStringLiteral("remembered.ssc"), {"1   Drain   0.5   100   50"});
    for (int p = 0; p < 2; ++p) {
        platform::ScopedFileDialogResponder dialog(&FluidicsTest::cancel);
        w.sbRunClick(p);
        w.timTimer(p);
        EXPECT_FALSE(w.tim[p].isActive()) << p;
        EXPECT_TRUE(w.Memo[p].isEmpty()) << p;
    }
    {
        // Picking a file that does not exist shows one error and leaves the step timer off.
        platform::ScopedFileDialogResponder dialog(choose(dir_.filePath("none.ssc")));
        w.sbRunClick(0);
        w.timTimer(0);
    }
    EXPECT_EQ(messages_.texts(), QStringList{"Error of Script file"});
    EXPECT_FALSE(w.tim[0].isActive());
    EXPECT_TRUE(frames().empty());
}

TEST_F(PumpWindowTest, HandActionsSendTheirRoutines) {
    TPumpMainForm w;
    // Pump 0 is set to 100 and pump 1 to 1000. Reset and Fast Drain use the fast code 2. Hand Pump
    // at 100 sends 178, and Drain at 1000 sends round(39200 x 5/11 / 1000) = round(17.8) = 18. The
    // diagnostics period follows the action: Reset 2000 ms, Fast Drain 1000 ms, Stop 5000 ms.
    pumpSettings().PumpSpeed = {100, 1000};
    w.pump[0].sbReset->click();
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("Reset"));
    EXPECT_EQ(w.TimerDiagnoz.interval(), 2000);
    EXPECT_TRUE(w.TimerDiagnoz.isActive());
    w.pump[0].sbPump->click();
    EXPECT_EQ(fluidicsState().pumps[0].statusCode, 3);
    w.pump[1].sbDrain->click();
    EXPECT_EQ(fluidicsState().pumps[1].statusCode, 1);
    w.pump[1].sbFastDrain->click();
    EXPECT_EQ(w.TimerDiagnoz.interval(), 1000);
    EXPECT_EQ(w.pump[1].stt->text(), QStringLiteral("Fast Drain"));
    w.pump[1].sbStop->click();
    EXPECT_EQ(w.TimerDiagnoz.interval(), 5000);
    EXPECT_EQ(fluidicsState().pumps[1].statusCode, 4);
    EXPECT_FALSE(w.pump[1].sbFastDrain->isChecked()) << "one hand button at a time";
    EXPECT_EQ(frames(), run(0, 2, 0x80, 0) + run(0, 178, 0x80, 0) + run(1, 18, 0x00, 0) +
                            run(1, 2, 0x00, 0) + stop(1));
}

TEST_F(PumpWindowTest, HandActionsRefusedDuringAnUnpausedMeasurement) {
    TPumpMainForm w;
    // `Stopped` false means a measurement is running. Both hand buttons are refused with an error
    // sound and send nothing until `Paused` is set.
    measureState().Stopped = false;
    w.pump[0].sbDrain->click();
    w.pump[1].sbStop->click();
    EXPECT_EQ(w.pump[0].stt->text(), kRefused);
    EXPECT_EQ(w.pump[1].stt->text(), kRefused);
    EXPECT_EQ(sounds_, (QStringList{"error.wav", "error.wav"}));
    EXPECT_TRUE(frames().empty());

    measureState().Paused = true;
    w.pump[0].sbStop->click();
    EXPECT_EQ(frames(), stop(0));
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("Stop"));
}

TEST_F(PumpWindowTest, PumpTypeThreeRunsFortyTimesTheHandSpeed) {
    pumpSettings().PumpType = 3;
    pumpSettings().PumpFastSpeed = 8000; // as a syringe window keeps it
    TPumpMainForm w;
    // Hand speed 10 becomes 400 ul/min with this pump type.
    w.pump[0].seSpeed->setValue(10);
    w.pump[0].sbDrain->click();
    // 400 ul/min at 5/11 ul per step: round(39200 x 5/11 / 400) = 45.
    EXPECT_EQ(frames().front(), frame({0x55, 24, 0, 45, 0}));
}

TEST_F(PumpWindowTest, SpeedEditStepsAndLimit) {
    TPumpMainForm w;
    QSpinBox* speed = w.pump[0].seSpeed;
    EXPECT_EQ(speed->value(), 1000); // the setting
    // The speed spin box clamps at 8000, and every accepted value is written to the setting at
    // once.
    speed->setValue(12000);
    EXPECT_EQ(speed->value(), 8000);
    EXPECT_EQ(pumpSettings().PumpSpeed[0], 8000);
    // The single step depends on the direction of the last change. Reaching 10 from below gives
    // step 5, and from above gives step 1. Reaching 1000 from below gives 500, and from above
    // gives 50.
    speed->setValue(9);
    speed->setValue(10);
    EXPECT_EQ(speed->singleStep(), 5); // up to 15
    speed->setValue(15);
    speed->setValue(10);
    EXPECT_EQ(speed->singleStep(), 1); // down to 9
    speed->setValue(950);
    speed->setValue(1000);
    EXPECT_EQ(speed->singleStep(), 500);
    speed->setValue(1500);
    speed->setValue(1000);
    EXPECT_EQ(speed->singleStep(), 50);
    EXPECT_EQ(pumpSettings().PumpSpeed[0], 1000);
    EXPECT_TRUE(frames().empty()) << "a new speed applies to the next action";
}

TEST_F(PumpWindowTest, LayoutByPumpCountAndScriptButton) {
    pumpSettings().PumpCount = 1;
    pumpSettings().windowLeft = 40;
    pumpSettings().windowTop = 30;
    TPumpMainForm w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pump Control"));
    // One pump gives height 163 and two give 281. Showing the script widens the window from 334 to
    // 448 and reveals Run and the progress bar.
    EXPECT_EQ(w.height(), 163);
    EXPECT_EQ(w.width(), 334);
    EXPECT_TRUE(w.pump[0].group->isVisible());
    EXPECT_FALSE(w.pump[1].group->isVisible());
    EXPECT_FALSE(w.pump[0].sbRun->isVisible());
    EXPECT_EQ(w.sbScript->toolTip(), QStringLiteral("Show Script"));
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("Press the \"Reset\" !!!"));
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("0"));
    EXPECT_EQ(w.pump[0].stVol->toolTip(), QStringLiteral("Click for zeroize"));
    EXPECT_TRUE(w.pump[0].sbStop->isChecked());
    EXPECT_FALSE(w.pump[0].sbStopScript->isEnabled());
    EXPECT_FALSE(w.pump[0].prb->isVisible());

    w.sbScript->click();
    EXPECT_EQ(w.width(), 448);
    EXPECT_EQ(w.pump[0].group->width(), 434);
    EXPECT_EQ(w.pump[0].prb->width(), 383);
    EXPECT_EQ(w.pump[0].stVol->x(), 386);
    EXPECT_TRUE(w.pump[0].sbRun->isVisible());
    EXPECT_EQ(w.sbScript->toolTip(), QStringLiteral("Hide Script"));
    w.sbScript->click();
    EXPECT_EQ(w.width(), 334);

    pumpSettings().PumpCount = 2;
    TPumpMainForm two;
    EXPECT_EQ(two.height(), 281);
}

TEST_F(PumpWindowTest, VolumeShowsCountedStepsAndZeroesOnClick) {
    TPumpMainForm w;
    w.show();
    startScript(w, 0, script(QStringLiteral("v.ssc"), {"1   Drain   0.5   100   50"}));
    w.timTimer(0);
    // The 50 ul Drain line counts 110 steps, shown as 50. Clicking the label zeroes the count.
    // Reset and the open-ended Pump leave it at 0.
    w.TimerDiagnozTimer();
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("50"));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.pump[0].stVol, &click);
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("0"));
    w.pump[0].sbReset->click();
    w.TimerDiagnozTimer();
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("0")) << "Reset empties the counter";
    w.pump[0].sbPump->click(); // until stopped: not counted
    w.TimerDiagnozTimer();
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("0"));

    // While an acquisition runs the diagnostics leave everything alone.
    fluidicsState().pumps[0].position = 220;
    // The diagnostics skip while a scan is active. The next tick reads position 220, and 220 steps
    // x 5/11 ul gives 100.
    measureState().ScanActive = true;
    w.TimerDiagnozTimer();
    measureState().ScanActive = false;
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("0"));
    w.TimerDiagnozTimer();
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("100"));
}

TEST_F(PumpWindowTest, EndOfTravelReportStopsThePumpAndShowsTheCheck) {
    TPumpMainForm w;
    std::optional<int> report;
    // The pump report is injected so end-of-travel values can be fed in. Report 4 while pumping
    // changes nothing, and report 5 stops the pump with a single frame. After that, report 4 is
    // shown as an error naming the report and the status.
    w.pumpReport = [&report](int p) { return p == 0 ? report : std::nullopt; };
    w.pump[0].sbPump->click(); // status 3
    report = 4;
    w.TimerDiagnozTimer();
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("Pump")) << "not before an end of travel";
    clearFrames();
    fluidicsState().pumps[0].position = 22;
    report = 5;
    w.TimerDiagnozTimer();
    EXPECT_TRUE(w.pump[0].sbStop->isChecked());
    EXPECT_EQ(frames(), std::vector<std::vector<std::uint8_t>>{frame({0x55, 25, 0, 1})});
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("Final Position !"));
    // The counter reads 0 after the end of travel even though the position was set to 22.
    EXPECT_EQ(w.pump[0].stVol->text(), QStringLiteral("0"));
    report = 4;
    w.TimerDiagnozTimer();
    EXPECT_EQ(w.pump[0].stt->text(), QStringLiteral("Error of Pump # 1  Act.  4 Stat. 3"));
}

TEST_F(PumpWindowTest, ClosingStopsBothPumpsAndTheScriptsAndStoresTheSettings) {
    TPumpMainForm w;
    int closed = 0;
    QObject::connect(&w, &TPumpMainForm::closed, [&closed] { ++closed; });
    w.show();
    w.move(120, 80);
    startScript(w, 0, script(QStringLiteral("c.ssc"), {"1   Drain   0.5   100   50"}));
    w.timTimer(0);
    w.pump[1].seSpeed->setValue(250);
    clearFrames();
    // Closing sends the stop frames for both pumps in order and halts the script and diagnostics
    // timers. It then stores the speeds, the window position and each pump's script file.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(frames(), stop(0) + stop(1));
    EXPECT_FALSE(w.tim[0].isActive()) << "the script would start the pump again";
    EXPECT_FALSE(w.TimerDiagnoz.isActive());
    EXPECT_EQ(stored(QStringLiteral("speed1")).toInt(), 250);
    EXPECT_EQ(stored(QStringLiteral("speed0")).toInt(), 100); // the script line's speed
    EXPECT_EQ(stored(QStringLiteral("left")).toInt(), w.pos().x());
    EXPECT_EQ(stored(QStringLiteral("script file0")).toString(), dir_.filePath("c.ssc"));
}

TEST_F(PumpWindowTest, StartTimerEndsAWaitAndSetsTheDiagnosticsPeriod) {
    TPumpMainForm w;
    exchange().ReplyDone = false;
    exchange().ReplyTimedOut = false;
    EXPECT_TRUE(w.StartTimer.isActive());
    // The start timer is single-shot. When it fires, it marks a pending exchange as timed out and
    // sets the diagnostics period to 2000 ms without starting it.
    EXPECT_TRUE(w.StartTimer.isSingleShot());
    w.StartTimerTimer();
    EXPECT_TRUE(exchange().ReplyTimedOut);
    EXPECT_EQ(w.TimerDiagnoz.interval(), 2000);
    EXPECT_FALSE(w.TimerDiagnoz.isActive());
}

TEST_F(PumpWindowTest, LampIsRedWhilePumpCommandsAreInTheirExchange) {
    TPumpMainForm w;
    std::vector<bool> seen;
    // The zero-delay timer runs inside the Stop click's exchange, so it sees the lamp busy. Once
    // the click returns, the lamp is clear again.
    QTimer::singleShot(0, &w, [&] { seen.push_back(w.Shape1->busy()); });
    w.pump[0].sbStop->click();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front());
    EXPECT_FALSE(w.Shape1->busy());
}

// The window's start, a second after it opens, ends a wait for a reply that never came; it must
// not end a wait that is under way. Here the window opens while a command waits for a reply that
// comes 1.5 s late (its watchdog allows 4 s): the command still gets its reply.
TEST_F(PumpWindowTest, ItsStartDoesNotCutAnExchangeInProgressShort) {
    link_->server().faultReply(2, 0, sim::ReplyFault::Late);
    std::unique_ptr<TPumpMainForm> w;
    QTimer::singleShot(50, [&w] { w = std::make_unique<TPumpMainForm>(); });
    // The start timer fires during this wait, yet the late reply still completes the exchange with
    // both replies counted.
    const bool answered = ScanStep(0x00, 1, 2, 2000);
    const Exchange& x = exchange();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->StartTimer.isActive()); // its start came during the wait
    EXPECT_TRUE(answered);
    EXPECT_TRUE(x.ReplyDone);
    EXPECT_FALSE(x.ReplyTimedOut);
    EXPECT_EQ(x.ReplyCount, 2);

    // After the exchange the start does what it is for: the next pump command need not wait.
    TPumpMainForm later;
    exchange().ReplyDone = false;
    exchange().ReplyTimedOut = false;
    later.StartTimerTimer();
    EXPECT_TRUE(exchange().ReplyTimedOut);
}

} // namespace
