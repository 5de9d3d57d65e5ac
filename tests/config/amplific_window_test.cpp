#include "config/amplific_window.h"

#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class AmplificWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        settings().AmplLevel = 1;
        settings().CurveShift = {0, 0};
        settings().fullCurve = false;
        settings().cutting = 50;
        measureState().CurvePointCount = 62;
    }
    void TearDown() override { settings() = saved_; }
    Settings saved_;
};

TEST_F(AmplificWindowTest, BarsDriveTheInstrumentTheShiftsAndTheCurveWindow) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder;
    int redraws = 0;
    TAmplific w([&] { ++redraws; });
    w.show();

    EXPECT_EQ(w.windowTitle(), QStringLiteral("Amplification"));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.TrBarCutting->value(), 2);
    EXPECT_EQ(w.sttCutting->text(), QStringLiteral("50"));
    EXPECT_TRUE(w.GroupCut->isVisible());
    EXPECT_FALSE(w.btnOK->isEnabled());
    // Narrow at first, the shifts hidden; the button widens the window and shows them.
    EXPECT_EQ(w.width(), 188);
    EXPECT_FALSE(w.GroupShift->isVisible());
    w.sbShift->click();
    EXPECT_EQ(w.width(), 307);
    EXPECT_EQ(w.sbShift->x(), 264);
    EXPECT_EQ(w.sbShift->toolTip(), QStringLiteral("Hide Shift"));
    EXPECT_TRUE(w.GroupShift->isVisible());

    // The amplifier bar: the factor shown and, continuously, sent at once.
    w.TrBarAmpl->setValue(3);
    EXPECT_EQ(w.sttAmpl->text(), QStringLiteral("10"));
    EXPECT_EQ(link.instrument().snapshot(0).amplification, 3);

    // Synchronised shifts move together and redraw the curves.
    w.TrBarShift1->setValue(400);
    EXPECT_EQ(w.TrBarShift2->value(), 400);
    EXPECT_EQ(w.sttShift2->text(), QStringLiteral("400"));
    EXPECT_EQ(settings().CurveShift, (std::array<int, 2>{400, 400}));
    EXPECT_EQ(redraws, 1);

    // Without "Continuous" and "Synchro": only the moved bar, and nothing until "Apply".
    w.ChBShow->click();
    w.ChBSynchro->click();
    const auto sent = link.server().trace().size();
    w.TrBarShift2->setValue(100);
    w.TrBarAmpl->setValue(5);
    EXPECT_EQ(w.TrBarShift1->value(), 400);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(link.server().trace().size(), sent);
    EXPECT_TRUE(w.btnOK->isEnabled());
    w.btnOK->click();
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(settings().CurveShift, (std::array<int, 2>{400, 100}));
    EXPECT_EQ(link.server().trace().back().bytes, (Bytes{0x55, 38, 5, 0}));
    w.ChBShow->click();
    EXPECT_FALSE(w.btnOK->isEnabled());

    // The cutting bar and the full curve box.
    w.TrBarCutting->setValue(4);
    EXPECT_EQ(settings().cutting, 200);
    EXPECT_EQ(w.sttCutting->text(), QStringLiteral("200"));
    w.chbFullCurve->click();
    EXPECT_TRUE(settings().fullCurve);
    EXPECT_FALSE(w.GroupCut->isVisible());
    // Level 0 switches the full curve on even with the box cleared.
    w.chbFullCurve->click();
    EXPECT_FALSE(settings().fullCurve);
    w.TrBarAmpl->setValue(0);
    EXPECT_TRUE(settings().fullCurve);

    // The pin up: a normal window.
    w.sbDrPin->click();
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(responder.texts().isEmpty());
}

} // namespace
