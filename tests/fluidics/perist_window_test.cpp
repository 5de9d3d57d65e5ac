/*
 * Drives the peristaltic pump window directly, with pump type 4, speeds 100 and 1000, and values
 * derived from them. The tests click its buttons or call its timer slots by hand, then compare the
 * exact frame sequence against dose and kStop, which spell out what one run and one stop send for
 * pump 0. Timer1 steps through a script, one line per call. The first call after Run reads the
 * file and sets a 10 ms interval. Each later call runs the next line and sets the interval to that
 * line's duration. Beyond the last line, the script ends. The tests also cover the pause, refusals
 * during a measurement, the volume limit, progress display and closing.
 */
#include "fluidics/perist_window.h"

#include "fluidics_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// One run on pump 0: a rate frame with the code low byte first, a power frame, then a run frame
// with direction and step count low byte first. In these tests direction 0x80 pumps, 0x00 drains,
// and a count of 0 runs until stopped.
Frames dose(int rateCode, int direction, int steps) {
    return {frame({0x55, 24, 0, rateCode & 0xFF, rateCode >> 8}), frame({0x55, 25, 0, 0}),
            frame({0x55, 18, 0, direction, steps & 0xFF, steps >> 8})};
}

// The stop frame for pump 0 followed by its power-off frame.
const Frames kStop{frame({0x55, 21, 0}), frame({0x55, 25, 0, 1})};

// Joins expected sequences, as when closing stops pump 0 and then pump 1.
Frames operator+(Frames a, const Frames& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PeristWindowTest : public FluidicsTest {
protected:
    void SetUp() override {
        FluidicsTest::SetUp();
        PumpSettings& p = pumpSettings();
        p.PumpType = 4;
        p.PumpSpeed = {100, 1000};
        // Fills the values that depend on the type, such as 5/528 ul per step and the fast speed
        // of 500 checked below.
        derivePumpValues(p);
    }
    void startScript(TPumpPeristForm& w, const QString& file) {
        platform::ScopedFileDialogResponder dialog(choose(file));
        w.sbRun1->click();
        // ASSERT here only ends this helper, which returns void; the test continues.
        ASSERT_EQ(w.Timer1.interval(), 100);
        w.Timer1Timer();
        ASSERT_TRUE(w.Timer1.isActive());
        EXPECT_EQ(w.Timer1.interval(), 10);
    }
};

// 100 ul/min on type 4 (5/528 ul per step): round(39200 x 5/528 / 100) = 4.
constexpr int kCode100 = 4;
// The fast speed 500: round(371.2 / 500) = 1.
constexpr int kCodeFast = 1;

TEST_F(PeristWindowTest, CreationAppliesThePeristalticValues) {
    pumpSettings().PumpCount = 2; // forced to 1
    TPumpPeristForm w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Peristaltic Pump Control"));
    EXPECT_EQ(w.height(), 163);
    EXPECT_EQ(pumpSettings().PumpCount, 1);
    EXPECT_EQ(pumpSettings().PumpFastSpeed, 500);
    EXPECT_EQ(w.seSpeed1->maximum(), 500);
    EXPECT_EQ(w.seSpeed1->value(), 100);
    EXPECT_TRUE(w.sbPause1->isVisible());
    EXPECT_FALSE(w.sbPause1->isEnabled());
    EXPECT_EQ(w.sbDrain1->toolTip(), QStringLiteral("Drain"));
    EXPECT_EQ(w.sbFastDrain1->toolTip(), QStringLiteral("Fast Drain"));
    EXPECT_TRUE(w.stt1->text().isEmpty());
    EXPECT_TRUE(w.sbStop1->isChecked());
    w.StartTimerTimer();
    EXPECT_EQ(w.TimerDiagnoz.interval(), 10000);
    EXPECT_FALSE(w.TimerDiagnoz.isActive()) << "only after the pause has been released once";
}

TEST_F(PeristWindowTest, PumpMovesOneDoseAndThePauseResumesIt) {
    TPumpPeristForm w;
    w.sbPump1->click();
    // Pump sends a fixed dose of 400 steps at the set speed, shown as rate code 4.
    EXPECT_EQ(w.stt1->text(), QStringLiteral("10 ul only"));
    EXPECT_EQ(frames(), dose(kCode100, 0x80, 400));
    // Fast pump enables Pause, which stays disabled after creation.
    w.sbFastPump1->click();
    EXPECT_EQ(w.stt1->text(), QStringLiteral("Fast Pump (10 ul only)"));
    EXPECT_TRUE(w.sbPause1->isEnabled());
    clearFrames();

    w.sbPause1->click(); // pressed
    EXPECT_EQ(w.stt1->text(), QStringLiteral("Pause"));
    // Pressing Pause stops the motor and turns the power off, but keeps the record of the last
    // dose.
    EXPECT_EQ(frames(), kStop);
    clearFrames();
    w.sbPause1->click(); // released: the same fast dose again, whole
    EXPECT_EQ(w.stt1->text(), QStringLiteral("Pump"));
    EXPECT_EQ(frames(), dose(kCodeFast, 0x80, 500));
    EXPECT_TRUE(w.TimerDiagnoz.isActive());
    // Every dose is counted as negative steps: -400 from Pump, -500 from Fast Pump, and -500 again
    // on resume, which gives -1400.
    EXPECT_EQ(fluidicsState().pumps[0].position, -1400);

    clearFrames();
    w.sbStop1->click();
    EXPECT_EQ(frames(), kStop);
    EXPECT_TRUE(w.sbPause1->isHidden());
    // Stop hides Pause and leaves modePump at 4.
    EXPECT_EQ(w.pumpRoutines.modePump, 4);
}

TEST_F(PeristWindowTest, RefusalsDuringAnUnpausedMeasurement) {
    TPumpPeristForm w;
    // With Stopped false and Paused false, hand actions are not allowed.
    measureState().Stopped = false;
    w.sbFastDrain1->click();
    EXPECT_EQ(w.stt1->text(), QStringLiteral("Repeat command in pause of main work."));
    w.sbPump1->click();
    EXPECT_EQ(w.stt1->text(), QStringLiteral("Repeat command in pause of main work."));
    EXPECT_TRUE(sounds_.isEmpty()) << "only the fast pump sounds";
    w.sbFastPump1->click();
    EXPECT_EQ(sounds_, QStringList{"error.wav"});
    EXPECT_TRUE(w.sbPause1->isEnabled()) << "enabled also when refused";
    EXPECT_TRUE(frames().empty());
    // Drain and Stop are never refused.
    w.sbDrain1->click();
    // Drain is sent at once, with a count of 0, so it runs until stopped.
    EXPECT_EQ(frames(), dose(kCode100, 0x00, 0));
}

TEST_F(PeristWindowTest, PlusMinusOneStepsByOne) {
    TPumpPeristForm w;
    w.seSpeed1->setValue(40);
    // Moving from 40 to 50 gives a step of 5; with Chb1_1 checked, the step stays 1 whatever the
    // value.
    w.seSpeed1->setValue(50);
    EXPECT_EQ(w.seSpeed1->singleStep(), 5);
    w.Chb1_1->setChecked(true);
    EXPECT_EQ(w.seSpeed1->singleStep(), 1);
    w.seSpeed1->setValue(60);
    EXPECT_EQ(w.seSpeed1->singleStep(), 1);
    // Each change of the spin box is written into the pump settings as it happens.
    EXPECT_EQ(pumpSettings().PumpSpeed[0], 60);
}

TEST_F(PeristWindowTest, ScriptLinesAndTheirDoses) {
    TPumpPeristForm w;
    startScript(
        w, script(QStringLiteral("p.ssc"), {"1   Pump   5.0   100   50", "2   Pause   0.5   0   0",
                                            "3   Drain   1.0   100   10"}));
    EXPECT_FALSE(w.sbRun1->isEnabled());
    EXPECT_TRUE(w.sbStopScript1->isEnabled());
    clearFrames();

    w.Timer1Timer();
    // A Pump line on this pump is a fixed dose lasting 3.5 s, even though the line asks for 5.0
    // min.
    EXPECT_EQ(w.Timer1.interval(), 3500);
    EXPECT_EQ(frames(), dose(kCode100, 0x80, 400)) << "a dose, whatever the volume";
    EXPECT_FALSE(w.prb1->isHidden());
    // 3.5 s rounds to 4, so the bar counts whole seconds.
    EXPECT_EQ(w.prb1->maximum(), 4); // seconds, rounded
    EXPECT_TRUE(w.TimerProgresPuls.isActive());
    clearFrames();

    // The pause halts the pump and sounds on its own timer; its line returns at once.
    w.RainWaitMs = 1;
    w.Timer1Timer();
    EXPECT_TRUE(w.lbRain);
    EXPECT_TRUE(w.RainTimer.isActive());
    EXPECT_EQ(frames(), kStop);
    // The pause line's 0.5 min is 30000 ms, set as the next tick.
    EXPECT_EQ(w.Timer1.interval(), 30000);
    EXPECT_EQ(sounds_.first(), QStringLiteral("rain.wav"));
    clearFrames();
    w.Timer1Timer(); // the pause's time is up
    EXPECT_FALSE(w.lbRain);
    EXPECT_FALSE(w.RainTimer.isActive());
    // 10 ul at 5/528 ul per step are 1056 steps.
    EXPECT_EQ(frames(), dose(kCode100, 0x00, 1056));
    // 1.0 min gives 60000 ms.
    EXPECT_EQ(w.Timer1.interval(), 60000);
    EXPECT_EQ(w.stt1->text(), QStringLiteral("Script - Drain  - 1.0 min"));
    clearFrames();

    // A fourth call finds no line left, so the script ends and stops the pump.
    w.Timer1Timer();
    EXPECT_EQ(w.stt1->text(), QStringLiteral("End of Script. Choose action"));
    EXPECT_EQ(frames(), kStop) << "the end stops the pump";
    EXPECT_TRUE(w.sbRun1->isEnabled());
    EXPECT_FALSE(w.TimerProgresPuls.isActive());
}

// One run of the pump moves at most 65535 steps, 620 ul on type 4 (65535 x 5/528 = 620.6): a
// script with a longer Drain does not start, rather than pumping less than it says.
TEST_F(PeristWindowTest, DrainBeyondOneRunIsRefusedBeforeTheScriptStarts) {
    TPumpPeristForm w;
    {
        platform::ScopedFileDialogResponder dialog(
            choose(script(QStringLiteral("big.ssc"),
                          {"1   Drain   1.0   620   620", "2   Drain   2.0   500   1000"})));
        // The limit is checked for all lines on the first tick, before any line runs.
        w.sbRun1->click();
        clearFrames();
        w.Timer1Timer();
    }
    EXPECT_EQ(messages_.texts(),
              QStringList{"Script error in line # 2\nVolume too large: the pump moves at most "
                          "620 ul in one line"});
    EXPECT_FALSE(w.Timer1.isActive()) << "nothing runs";
    EXPECT_TRUE(w.Memo1.isEmpty());
    EXPECT_TRUE(w.sbRun1->isEnabled());
    EXPECT_TRUE(frames().empty());

    // 620 ul fit: 620 x 528 / 5 = 65472 steps go out whole.
    startScript(w, script(QStringLiteral("fits.ssc"), {"1   Drain   1.0   620   620"}));
    clearFrames();
    w.Timer1Timer();
    const Frames sent = frames();
    ASSERT_EQ(sent.size(), 3u);
    // 65472 is 0xFFC0, so the step bytes are 0xC0 then 0xFF.
    EXPECT_EQ(sent.back(), frame({0x55, 18, 0, 0x00, 65472 & 0xFF, 65472 >> 8}));
}

TEST_F(PeristWindowTest, OneLineLeavesRunEnabledAndStopScriptStopsThePump) {
    TPumpPeristForm w;
    startScript(w, script(QStringLiteral("one.ssc"), {"1   Fast_Pump   0.1   0   0"}));
    // A one-line script leaves Run enabled, unlike the three-line script above, where Run is
    // disabled after start.
    EXPECT_TRUE(w.sbRun1->isEnabled());
    w.Timer1Timer();
    // Fast_Pump is also a fixed 3.5 s dose, whatever its time of 0.1 min.
    EXPECT_EQ(w.Timer1.interval(), 3500);
    clearFrames();
    w.sbStopScript1Click();
    EXPECT_EQ(frames(), kStop);
    EXPECT_EQ(w.stt1->text(), QStringLiteral("Stop of Script"));
    EXPECT_FALSE(w.Timer1.isActive());
    EXPECT_FALSE(w.prb1->isVisible());
    EXPECT_TRUE(w.Memo1.isEmpty());
}

TEST_F(PeristWindowTest, ProgressShowsSecondsOfTheLine) {
    TPumpPeristForm w;
    startScript(w, script(QStringLiteral("d.ssc"), {"1   Drain   1.0   100   10"}));
    w.Timer1Timer();
    // lineStart is restarted just before the call, so the elapsed time, and with it the bar, is 0.
    w.lineStart = QElapsedTimer();
    w.lineStart.start();
    w.TimerProgresPulsTimer();
    EXPECT_EQ(w.prb1->value(), 0);
    // 1056 steps x 5/528 ul = 10 ul, the volume shown.
    EXPECT_EQ(w.stVol0->text(), QStringLiteral("10")); // 1056 steps of 5/528 ul
}

TEST_F(PeristWindowTest, ClosingStopsThePumpsAndStoresTheSettings) {
    TPumpPeristForm w;
    int closed = 0;
    QObject::connect(&w, &TPumpPeristForm::closed, [&closed] { ++closed; });
    w.show();
    w.seSpeed1->setValue(77);
    startScript(w, script(QStringLiteral("c.ssc"), {"1   Drain   1.0   100   10"}));
    clearFrames();
    // Closing during a script stops Timer1, then stops and powers off pump 0 and pump 1 in that
    // order, and emits closed once.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(w.Timer1.isActive());
    EXPECT_EQ(frames(), (kStop + Frames{frame({0x55, 21, 1}), frame({0x55, 25, 1, 1})}));
    EXPECT_EQ(stored(QStringLiteral("speed0")).toInt(), 77);
    // The speed and the type are written to the settings file on close.
    EXPECT_EQ(stored(QStringLiteral("type pump")).toInt(), 4);
}

} // namespace
