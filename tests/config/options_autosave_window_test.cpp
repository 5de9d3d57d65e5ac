/*
 * Runs the whole program on the simulated instrument and checks the options dialog's auto-save
 * timer through a kinetic run. A 20 ms poll timer walks the run through three phases from inside
 * the event loop that the kinetic action runs, so the checks after the trigger see the finished
 * run. In phase 0 it waits for two kinetic points, records the interval that the run armed and
 * shortens the timer; in phase 1 it waits for the auto-save file, then restarts the kinetics and
 * checks that the restart re-arms the full period; in phase 2 it stops the run after a third
 * point. Last, it checks that a start with auto-save off arms nothing.
 */
#include "app/kinetics_program_fixture.h"

#include "app/window_wiring_ui.h"
#include "config/options_dialog.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "kinetics/kinetics_windows_ui.h"
#include "measure/kinetics.h"
#include "platform/messages.h"
#include "shell/status_bar_widget.h"

#include <QFile>
#include <QTimer>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The whole program on the simulated instrument: a scan, then a slope kinetics with auto-save
// on. The test shortens the auto-save timer once the run has armed it.
class OptionsAutoSaveTest : public KineticsProgramTest {
protected:
    void SetUp() override {
        KineticsProgramTest::SetUp();
        autoFile_ = path(QStringLiteral("auto.sp2"));
        // These store values are read at program start: auto-save on, a period of 2 that becomes 2
        // × 60000 ms, and the target file.
        store(QStringLiteral("General"), QStringLiteral("autosave"), 1);
        store(QStringLiteral("General"), QStringLiteral("auto period"), 2);
        store(QStringLiteral("General"), QStringLiteral("auto file2"), autoFile_);
    }

    QString autoFile_;
};

TEST_F(OptionsAutoSaveTest, AKineticRunWritesTheAutoSaveFileAndRestartRearmsTheTimer) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    TPagesDlgShort* d = optionsDialog();
    ASSERT_NE(d, nullptr);
    // Nothing arms the timer before a kinetic run starts.
    EXPECT_FALSE(d->Timer1.isActive());

    auto& m = measureState();
    int phase = 0;
    int armedInterval = 0;
    bool rearmedByRestart = false;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Once the run has stopped after phase 0, the remaining ticks do nothing.
        if (m.Stopped && phase > 0)
            return;
        // A safety net, not a timing check: a run that never saves ends anyway.
        if (++ticks > 3000 && !m.Stopped) {
            poll.stop();
            form().aStoped->trigger();
            return;
        }
        if (phase == 0 && m.MeasMode == ModeKinetic && m.KinPointIndex >= 2) {
            // A zero is recorded when the timer is not armed, so the interval check below fails
            // with a clear value.
            armedInterval = d->Timer1.isActive() ? d->Timer1.interval() : 0;
            d->Timer1.start(30);
            phase = 1;
        } else if (phase == 1 && QFile::exists(autoFile_)) {
            d->Timer1.stop();
            form().aKinStart->trigger();
            // Restarting must re-arm the timer with the full stored period, not the 30 ms the test
            // set.
            rearmedByRestart = d->Timer1.isActive() && d->Timer1.interval() == 2 * 60000;
            phase = 2;
        } else if (phase == 2 && m.KinPointIndex >= 3) {
            poll.stop();
            form().aStoped->trigger();
        }
    });
    poll.start();
    // Yes answers the confirmations the run asks, which the loop below checks are all the same
    // question.
    ScopedMessageResponder yes(Button::Yes);
    form().aKinetic->trigger();

    EXPECT_EQ(armedInterval, 2 * 60000);
    ASSERT_EQ(phase, 2);
    EXPECT_TRUE(rearmedByRestart);
    EXPECT_FALSE(d->Timer1.isActive()); // the stop procedure stopped it
    EXPECT_FALSE(fileWindows()->autoSaveRequested);
    QFile saved(autoFile_);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The auto-saved file starts with the kinetics file signature.
    EXPECT_TRUE(saved.readAll().startsWith("spr3"));
    EXPECT_TRUE(form().SBar1()->panelText(7).startsWith("SPR2 save: auto.sp2 : "));
    for (const QString& text : yes.texts())
        EXPECT_EQ(text, "Are You Sure?");

    // Auto-save switched off: a start arms nothing.
    settings().autoSaveOn = false;
    // startAutoSave is the hook that a run's start goes through; with the flag off it leaves the
    // timer stopped.
    form().hooks.startAutoSave();
    EXPECT_FALSE(d->Timer1.isActive());
}

} // namespace
