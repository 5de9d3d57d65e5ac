/*
 * Runs the whole program with its fluidics windows attached and checks them through the main
 * form's actions. SetUp starts the simulated instrument and stores a device setup with pump count
 * 2 and pump type 1. After that it starts the program, which must show no message, and clears the
 * trace. The tests toggle the pump and purge actions, then check which window shows, whether the
 * action stays checked, and which frames reach the instrument. The last test checks what exit
 * sends and stores. TearDown closes the program only if a test has not already done so.
 */
#include "app/program_fixture.h"

#include "fluidics/fluidics_windows_ui.h"
#include "fluidics/perist_window.h"
#include "fluidics/pump_window.h"
#include "fluidics/purge_window.h"
#include "platform/messages.h"

#include <QSpinBox>

#include <algorithm>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The program with its fluidics windows connected, on a simulated instrument set up on COM3.
class FluidicsWindowsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        // Stored before startProgram, which reads them at start-up.
        store(QStringLiteral("Pump"), QStringLiteral("number pump"), 2);
        store(QStringLiteral("Pump"), QStringLiteral("type pump"), 1);
        // fluidics() finds this object with findChild on the form, which depends on the form being
        // its parent.
        options_.connectWindows = [](TForm1& form) { (new FluidicsWindows(form))->connect(); };
        // Any message box shown while the program starts is collected here, and the assertion
        // below prints all of them joined by '|'.
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
        // Start-up traffic is cleared so each test sees only the frames of its own actions.
        server_->clearTrace();
    }
    void TearDown() override {
        // Skips closing when a test has already closed the program; the exit question is answered
        // Yes.
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }
    FluidicsWindows& fluidics() { return *form().findChild<FluidicsWindows*>(); }
    // Looks for the frame anywhere in the trace, so order and other frames do not matter.
    bool sent(const Bytes& frame) const {
        const auto all = frames();
        return std::find(all.begin(), all.end(), frame) != all.end();
    }
};

TEST_F(FluidicsWindowsTest, PumpActionOpensAndClosesTheWindowOfThePumpType) {
    form().aPump->trigger();
    ASSERT_TRUE(fluidics().syringeWindow());
    EXPECT_TRUE(fluidics().syringeWindow()->isVisible());
    EXPECT_TRUE(form().aPump->isChecked());

    form().aPump->trigger(); // unchecked: closes it, stopping both pumps
    EXPECT_FALSE(fluidics().syringeWindow()->isVisible());
    // The stop frames for pump 0 and pump 1.
    EXPECT_TRUE(sent(bytes({0x55, 21, 0})));
    EXPECT_TRUE(sent(bytes({0x55, 21, 1})));

    // The window's own close unchecks the action.
    form().aPump->trigger();
    fluidics().syringeWindow()->close();
    EXPECT_FALSE(form().aPump->isChecked());

    // Peristaltic pump chosen in the options: the same action opens the peristaltic window,
    // and it keeps the peristaltic calibration.
    form().aPeristalticPump->trigger();
    form().aPump->trigger();
    ASSERT_TRUE(fluidics().peristalticWindow());
    EXPECT_TRUE(fluidics().peristalticWindow()->isVisible());
    // 5/528 ul per step is the type 4 value also used in the peristaltic window tests.
    EXPECT_DOUBLE_EQ(pumpSettings().PumpVolPerStep, 5.0 / 528.0);
    form().aPump->trigger(); // type 4 closes too
    EXPECT_FALSE(fluidics().peristalticWindow()->isVisible());
}

TEST_F(FluidicsWindowsTest, PurgeActionShowsAndStopsThePurge) {
    form().aPurge->trigger();
    ASSERT_TRUE(fluidics().purge());
    EXPECT_TRUE(fluidics().purge()->isVisible());
    // Starts the purge so that closing has a running motor to stop.
    fluidics().purge()->SButton1ChanClick();
    EXPECT_TRUE(fluidics().purge()->work);
    // Cleared so the check below sees only what closing the purge sent.
    server_->clearTrace();
    form().aPurge->trigger();
    EXPECT_FALSE(fluidics().purge()->isVisible());
    EXPECT_FALSE(fluidics().purge()->work);
    EXPECT_TRUE(sent(bytes({0x55, 32, 0x00, 0, 0}))) << "the pump motor stopped";

    form().aPurge->trigger();
    fluidics().purge()->close();
    EXPECT_FALSE(form().aPurge->isChecked());
}

TEST_F(FluidicsWindowsTest, ProgramExitStopsThePumpsAndTheRotaryMotors) {
    form().aPump->trigger();
    form().aPurge->trigger();
    // Set through the window's own spin box, so the value must reach the settings store on exit.
    fluidics().syringeWindow()->pump[1].seSpeed->setValue(300);
    server_->clearTrace();
    {
        ScopedMessageResponder yes(Button::Yes);
        closeProgram();
    }
    EXPECT_TRUE(sent(bytes({0x55, 21, 0})));
    EXPECT_TRUE(sent(bytes({0x55, 21, 1})));
    EXPECT_TRUE(sent(bytes({0x55, 32, 0x81, 0, 0}))) << "the valve motor off";
    // The speed set above is read back from the program's settings after exit.
    EXPECT_EQ(stored(QStringLiteral("Pump"), QStringLiteral("speed1")).toInt(), 300);
}

} // namespace
