/*
 * Checks the start and closing splash windows. Both show the configured device name in a large
 * bold italic font, centred over a fixed-width area. The start splash hides itself on the first
 * tick of its timer, and a long model name is set in a smaller point size. The fixture saves and
 * restores the global settings, since tests change DeviceName.
 */
#include "auxiliary/splash_window.h"

#include "platform/event_pump.h"
#include "state/settings.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SplashWindowTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = settings(); }
    void TearDown() override { settings() = saved_; }
    Settings saved_;
};

TEST_F(SplashWindowTest, StartSplashCentresTheDeviceNameInItsPanel) {
    settings().DeviceName = QStringLiteral("Korvane-9");
    TStartForm splash;
    EXPECT_EQ(splash.ProductName->text(), QStringLiteral("Korvane-9"));
    EXPECT_EQ(splash.ProductName->font().pixelSize(), 67);
    EXPECT_TRUE(splash.ProductName->font().bold());
    EXPECT_TRUE(splash.ProductName->font().italic());
    EXPECT_EQ(splash.Panel2->width(), 430);
    EXPECT_GT(splash.ProductName->width(), 0);
    // The name's x is half the room left in the 430-wide panel, in integer division.
    EXPECT_EQ(splash.ProductName->x(), (430 - splash.ProductName->width()) / 2);
    EXPECT_TRUE(splash.Label1->isHidden());
    EXPECT_EQ(splash.Timer1->interval(), 3000);
    EXPECT_TRUE(splash.Timer1->isActive());
}

TEST_F(SplashWindowTest, StartSplashHidesItselfOnItsFirstTick) {
    TStartForm splash;
    // Restarting the timer at 10 ms avoids the 3000 ms wait; pumpUntil runs events until done()
    // reports the tick.
    splash.Timer1->start(10);
    splash.show();
    ASSERT_TRUE(splash.isVisible());
    platform::pumpUntil([&] { return splash.done(); });
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.Timer1->isActive());
}

TEST_F(SplashWindowTest, ClosingSplashCentresTheNameOverItsPicture) {
    settings().DeviceName = QStringLiteral("Tesmora-9");
    TFinalForm splash;
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Final"));
    EXPECT_EQ(splash.ProductName->text(), QStringLiteral("Tesmora-9"));
    EXPECT_EQ(splash.ProductName->font().pixelSize(), 67);
    EXPECT_EQ(splash.Image2->width(), 110);
    EXPECT_EQ(splash.Image3->width(), 431);
    // The closing splash centres the name over Image3, 431 wide, which begins after Image2's 110
    // pixels, so 110 is added.
    EXPECT_EQ(splash.ProductName->x(), (431 - splash.ProductName->width()) / 2 + 110);
    EXPECT_EQ(splash.Label1->text(), QStringLiteral("completion of the work"));
}

TEST_F(SplashWindowTest, LongModelNameIsSetSmaller) {
    settings().DeviceName = QStringLiteral("Quandelix-521i");
    TStartForm start;
    TFinalForm final;
    // For this name the fonts use point sizes, 45 on the start splash and 50 on the closing one,
    // while the centring rule still holds.
    EXPECT_EQ(start.ProductName->font().pointSize(), 45);
    EXPECT_EQ(final.ProductName->font().pointSize(), 50);
    EXPECT_EQ(start.ProductName->text(), QStringLiteral("Quandelix-521i"));
    EXPECT_EQ(start.ProductName->x(), (430 - start.ProductName->width()) / 2);
}

} // namespace
