#include "fluidics/purge_window.h"

#include "fluidics/pump_window.h"

#include "fluidics_fixture.h"
#include "platform/event_pump.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QToolButton>

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// Rotary frames: first byte 0x80 for "left" plus the motor number, then speed x 6, high byte
// first.
std::vector<std::uint8_t> rotary(int first, int wire) {
    return frame({0x55, 32, first, (wire >> 8) & 0xFF, wire & 0xFF});
}

// Stop after channel 2: the pump motor (left) off, then the valve off both ways.
const Frames kStopped{rotary(0x80, 0), rotary(0x81, 0), rotary(0x01, 0)};

class PurgeWindowTest : public FluidicsTest {};

TEST_F(PurgeWindowTest, CreationSwitchesTheMotorsOffAndShowsTheStoredValues) {
    settings().purgeSpeed = 8;
    settings().purgeInterval = 7;
    settings().purgeAuto = true;
    settings().DeviceName = QStringLiteral("Korvane-7");
    TPurge w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Purge"));
    EXPECT_EQ(w.rotaryForm()->windowTitle(), QStringLiteral("Rotary Pump Control"));
    EXPECT_FALSE(w.rotaryForm()->isVisible());
    // Controller: both motors off; then the purge stops the pump motor.
    EXPECT_EQ(frames(), (Frames{rotary(0x80, 0), rotary(0x81, 0), rotary(0x80, 0)}));
    EXPECT_EQ(w.SEditInterval->value(), 7);
    EXPECT_EQ(w.SEditSpeed->value(), 8);
    EXPECT_EQ(w.SEditSpeed->minimum(), 6);
    EXPECT_EQ(w.SEditSpeed->maximum(), 10);
    EXPECT_TRUE(w.ChBAuto->isChecked());
    EXPECT_TRUE(w.SButtonStop->isChecked());
    EXPECT_FALSE(w.work);
    EXPECT_EQ(w.rotaryForm()->seSpeed1->value(), 8000);
    EXPECT_EQ(w.rotaryForm()->rotary.motor[0].speed, 8000);
}

TEST_F(PurgeWindowTest, SpeedTenRunsAtSixtyThousandAndTheValveAt714) {
    settings().purgeSpeed = 10;
    TPurge w;
    clearFrames();
    w.SButton1Chan->click();
    EXPECT_TRUE(w.work);
    EXPECT_FALSE(w.Timer1.isActive()) << "not in automatic mode";
    // Valve motor 1 to the right at 119 (714 on the wire), pump motor 0 right at 10000.
    EXPECT_EQ(frames(), (Frames{rotary(0x01, 714), rotary(0x00, 60000)}));
    clearFrames();
    w.SButton2Chan->click();
    EXPECT_EQ(frames(), (Frames{rotary(0x81, 714), rotary(0x80, 60000)}));
    clearFrames();
    w.SButtonStop->click();
    EXPECT_FALSE(w.work);
    EXPECT_EQ(frames(), kStopped);
}

TEST_F(PurgeWindowTest, AutomaticPurgeCountsDownAndEndsItself) {
    settings().purgeInterval = 5;
    settings().purgeAuto = true;
    TPurge w;
    w.SButton1Chan->click();
    EXPECT_TRUE(w.Timer1.isActive());
    EXPECT_EQ(w.Timer1.interval(), 300000);
    EXPECT_TRUE(w.Timer2.isActive());
    EXPECT_EQ(w.Timer2.interval(), 2000);
    platform::sleepMs(2); // the countdown's first tick comes after the start
    w.Timer2Timer();
    EXPECT_EQ(w.SEditInterval->value(), 5) << "minutes left, rounded up";
    EXPECT_EQ(settings().purgeInterval, 5) << "the countdown is not stored";
    clearFrames();
    w.Timer1Timer();
    // The pump motor stops in its own direction (right for channel 1), then the valve closes.
    EXPECT_EQ(frames(), (Frames{rotary(0x00, 0), rotary(0x81, 0), rotary(0x01, 0)}));
    EXPECT_FALSE(w.Timer2.isActive());
    EXPECT_TRUE(w.SButtonStop->isChecked());
    EXPECT_EQ(w.SEditInterval->value(), 5);

    w.SEditInterval->setValue(9); // while stopped the operator's interval is stored
    EXPECT_EQ(settings().purgeInterval, 9);
    w.ChBAuto->click();
    EXPECT_FALSE(settings().purgeAuto);
}

TEST_F(PurgeWindowTest, StoredSpeedOutsideTheDeviceRangeIsKeptUntilChanged) {
    settings().DeviceName = QStringLiteral("Korvane-9");
    settings().purgeSpeed = 10;
    TPurge w;
    EXPECT_EQ(w.SEditSpeed->value(), 10);
    EXPECT_EQ(w.rotaryForm()->rotary.motor[0].speed, 10000);
    w.SEditSpeed->stepDown(); // the operator's first change
    EXPECT_EQ(w.SEditSpeed->minimum(), 2);
    EXPECT_EQ(w.SEditSpeed->maximum(), 4);
    EXPECT_EQ(w.SEditSpeed->value(), 4);
    EXPECT_EQ(settings().purgeSpeed, 4);
    EXPECT_EQ(w.rotaryForm()->rotary.motor[0].speed, 4000);
    clearFrames();
    w.SButton1Chan->click();
    EXPECT_EQ(frames().back(), rotary(0x00, 24000));
}

TEST_F(PurgeWindowTest, ControllerSpeedLimitAndSteps) {
    TPurge w;
    TRotaryMainForm* r = w.rotaryForm();
    r->seSpeed1->setValue(12000);
    EXPECT_EQ(r->seSpeed1->value(), 10000);
    EXPECT_EQ(r->rotary.motor[0].speed, 10000);
    r->seSpeed1->setValue(99);
    EXPECT_EQ(r->seSpeed1->singleStep(), 10);
    r->seSpeed1->setValue(100);
    EXPECT_EQ(r->seSpeed1->singleStep(), 100);
    r->seSpeed1->setValue(10);
    EXPECT_EQ(r->seSpeed1->singleStep(), 1);
    EXPECT_EQ(r->rotary.motor[0].speed, 10);
}

TEST_F(PurgeWindowTest, ClosingStopsAndStoresTheSpeed) {
    settings().DeviceName = QStringLiteral("Korvane-7");
    TPurge w;
    int closed = 0;
    QObject::connect(&w, &TPurge::closed, [&closed] { ++closed; });
    w.show();
    w.SButton2Chan->click();
    {
        const QSignalBlocker quiet(w.SEditSpeed);
        w.SEditSpeed->setValue(7);
    }
    clearFrames();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(settings().purgeSpeed, 7);
    EXPECT_EQ(frames(), kStopped);
    EXPECT_EQ(closed, 1);

    clearFrames();
    w.rotaryForm()->FormClose(); // program exit
    EXPECT_EQ(frames(), (Frames{rotary(0x80, 0), rotary(0x01, 0)}));
}

// The purge's speed is its own: opening the purge and changing its speed leave the syringe
// pumps' hand speeds, the next hand Drain and the stored "speed0" as they were.
TEST_F(PurgeWindowTest, PurgeSpeedLeavesTheSyringeHandSpeed) {
    settings().DeviceName = QStringLiteral("Korvane-7");
    settings().purgeSpeed = 10;
    pumpSettings().PumpSpeed = {125, 250};
    TPumpMainForm pumps;
    ASSERT_EQ(pumps.pump[0].seSpeed->value(), 125);
    {
        TPurge w;
        w.SEditSpeed->setValue(7);
        EXPECT_EQ(settings().purgeSpeed, 7);
        EXPECT_EQ(w.rotaryForm()->rotary.motor[0].speed, 7000);
        w.SButton1Chan->click();
        EXPECT_EQ(frames().back(), rotary(0x00, 42000)) << "the purge runs at its speed";
        w.close();
        w.rotaryForm()->FormClose(); // program exit: the pump settings are written
    }
    EXPECT_EQ(pumpSettings().PumpSpeed[0], 125);
    EXPECT_EQ(pumpSettings().PumpSpeed[1], 250);
    EXPECT_EQ(stored(QStringLiteral("speed0")).toInt(), 125);
    EXPECT_EQ(pumps.pump[0].seSpeed->value(), 125);

    clearFrames();
    pumps.handAction(0, TPumpMainForm::DrainAction);
    // 125 ul/min on a syringe pump is the code round(39200 x 5/11 / 125) = 143.
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(frames().front(), frame({0x55, 24, 0, 143, 0}));
}

} // namespace
