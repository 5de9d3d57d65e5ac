/*
 * Drives the whole program, started with "adjust" on a simulated instrument, through its menu
 * actions and the prism tools window. The tests cover opening and closing the position tool, the
 * PID and temperature-correction boxes, scroll-bar moves, the adjustment bar chart and a
 * calibration that marks the curve window. The fixture starts the instrument and stores a device
 * set-up before launching, then clears the frame trace so each test sees only the frames its own
 * actions send. TearDown closes the program with Yes answers only if it is still open.
 */
#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "config/calibration_windows_ui.h"
#include "config/prism_calibration.h"
#include "config/prism_tools_window.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "link/commands.h"
#include "measure/adjustment.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

using platform::Button;
using platform::MessageRequest;
using platform::ScopedMessageResponder;

// The whole program started in the adjustment mode on the simulated instrument.
class CalibrationToolsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        options_.connectWindows = connectProgramWindows;
        ScopedMessageResponder quiet;
        // A quiet responder swallows any start-up messages.
        ASSERT_TRUE(startProgram({QStringLiteral("adjust")}));
        ASSERT_TRUE(appState().AdjustMode);
        // Start-up traffic is dropped so frames() holds only what the test causes.
        server_->clearTrace();
    }
    void TearDown() override {
        // Skips closing when the test already closed the main window or it is closing.
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }
    static void pressKey(QWidget* w, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    }
};

TEST_F(CalibrationToolsTest, ReperAdjustmentOpensThePositionToolWhichTalksToTheController) {
    ScopedMessageResponder responder(Button::Yes);
    form().aReperAdjustment->trigger();
    TPrismTools* tools = prismToolsWindow(form());
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_EQ(tools->windowTitle(), QStringLiteral("SPR position"));
    EXPECT_TRUE(tools->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(tools->SBar1->maximum(), 360);
    EXPECT_EQ(settings().deviceChannelCount, 8);
    ASSERT_FALSE(frames().empty());
    // Opening the tool first sends the presence-test frame.
    EXPECT_EQ(frames().front(), bytes({0x55, 4}));

    // PID: read from the controller, changed, written and read back.
    tools->sbRead->click();
    const auto pid = instrument_->snapshot(0).pid;
    // The boxes show the controller's PID values in the order proportional, differential,
    // integral.
    EXPECT_EQ(tools->sePro->value(), pid[0]);
    EXPECT_EQ(tools->seDif->value(), pid[1]);
    EXPECT_EQ(tools->seInt->value(), pid[2]);
    tools->sePro->setValue(130000);
    tools->sbWrite->click();
    // Only the changed first value differs after the write.
    EXPECT_EQ(instrument_->snapshot(0).pid, (std::array<std::int32_t, 3>{130000, pid[1], pid[2]}));
    EXPECT_TRUE(responder.texts().contains(prismtext::Question));

    // A key on the scroll bar moves the scanner by the bar's position.
    tools->SBar1->setValue(60);
    // The label shows the position divided by 20: 60 gives "3".
    EXPECT_EQ(tools->Label2->text(), QStringLiteral("3"));
    server_->clearTrace();
    // Any key on the bar moves the scanner by the bar's value.
    pressKey(tools->SBar1, Qt::Key_Space);
    ASSERT_GE(frames().size(), 2u);
    EXPECT_EQ(frames()[0], bytes({0x55, 2, 0x00, 60, 0}));
    EXPECT_EQ(frames()[1], bytes({0x55, 5}));

    // The temperature correction, in thousandths.
    settings().TemperCorr = -0.1;
    tools->sbReadTempCorr->click();
    // -0.1 in thousandths is -100.
    EXPECT_EQ(tools->seTempCorr->value(), -100);
    tools->seTempCorr->setValue(250);
    tools->sbWriteTempCorr->click();
    // 250 thousandths is stored as 0.25.
    EXPECT_DOUBLE_EQ(settings().TemperCorr, 0.25);

    // "To end" moves the whole range.
    server_->clearTrace();
    form().aToEnd->trigger();
    ASSERT_EQ(frames().size(), 2u);
    // The second frame of "To end" is the move by the bar's 60.
    EXPECT_EQ(frames()[1], bytes({0x55, 2, 0x00, 60, 0}));

    form().aReperAdjustment->trigger();
    // Triggering the action again closes the tool; its last frame is the one below.
    EXPECT_EQ(prismToolsWindow(form()), nullptr);
    EXPECT_EQ(frames().back(), bytes({0x55, 5}));
}

TEST_F(CalibrationToolsTest, PidValuesTheBoxesCannotHoldAreNotShown) {
    ScopedMessageResponder responder(Button::Yes);
    // At least one of these controller values falls outside a box's range.
    WriteCalibration(-5, 3000, 2000000);
    form().aReperAdjustment->trigger();
    TPrismTools* tools = prismToolsWindow(form());
    ASSERT_NE(tools, nullptr);
    tools->sePro->setValue(7);
    tools->sbRead->click();
    // Clipped values would go back changed by a later "Write": nothing is taken.
    EXPECT_EQ(tools->sePro->value(), 7);
    EXPECT_EQ(tools->seDif->value(), 0);
    // The refusal is reported once as an info error.
    EXPECT_EQ(responder.texts(), QStringList{commandtext::InfoError});
}

TEST_F(CalibrationToolsTest, AdjustmentModeShowsTheBarsAndEndsWhenExecutedAgain) {
    ScopedMessageResponder responder;
    bool runningSeen = false;
    // At the second progress step, with the mode still on, the handler records the running layout
    // and triggers the action again to end the mode.
    QObject::connect(form().ProgressBar1, &QProgressBar::valueChanged, &form(), [&](int value) {
        if (value != 2 || !form().aAdjustment->isChecked())
            return;
        runningSeen = form().PanelChart->isVisible() && !form().mdiArea->isVisible() &&
                      !form().aKinetic->isEnabled() && measureState().MeasMode == ModeAdjustment;
        form().aAdjustment->trigger();
    });
    form().aAdjustment->trigger();

    // Proves the handler ran while the mode was live.
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(form().aAdjustment->isChecked());
    EXPECT_FALSE(form().PanelChart->isVisible());
    EXPECT_TRUE(form().mdiArea->isVisible());
    EXPECT_TRUE(form().aKinetic->isEnabled());
    EXPECT_EQ(measureState().MeasMode, ModeIdle);
    EXPECT_EQ(form().status(), QStringLiteral(" Ready"));
    platform::Chart* chart = form().chart();
    // One series for each adjustment bar, each holding a single point.
    ASSERT_EQ(chart->seriesCount(), AdjustmentBarCount);
    for (int series = 0; series < AdjustmentBarCount; ++series) {
        EXPECT_EQ(chart->seriesTitle(series),
                  adjustmenttext::BarTitles[static_cast<std::size_t>(series)]);
        EXPECT_EQ(chart->pointCount(series), 1) << series;
    }
    // The bar of the reference-mark channel holds the simulated reading at its own height.
    EXPECT_EQ(chart->point(BarAngleLabel, 0).y(), BarAngleLabel);
    // The reading from the simulated mark channel is above 100.
    EXPECT_GT(chart->point(BarAngleLabel, 0).x(), 100);
}

TEST_F(CalibrationToolsTest, CalibrationMarksTheMarkAndTheLaserOnTheCurveWindow) {
    settings().ForLabel = true;
    instrument_->setForLabel(true);

    // The zoom is posted with a zero timer so it happens after Yes, while the procedure waits for
    // the window.
    ScopedMessageResponder responder([](const MessageRequest& r) {
        if (r.text == prismtext::MarkSearchWindow) {
            // The operator zooms the curve chart to the region of interest.
            QTimer::singleShot(0, [] {
                if (TSPR1* w = curveWindows()->window())
                    w->chart()->zoomTo(QRectF(0.5, 0, 2.0, 3700));
            });
            return Button::Yes;
        }
        // No to "write?" is given here, yet the expectations below still require the correction to
        // be 10.
        return Button::No; // minimum search, no repeat, do not write
    });
    form().aC1->trigger();

    TSPR1* w = curveWindows()->window();
    ASSERT_NE(w, nullptr);
    const platform::Chart* chart = w->chart();
    // Each marker series is a line of two points.
    ASSERT_EQ(chart->pointCount(0), 2);
    ASSERT_EQ(chart->pointCount(1), 2);
    // The marker lines stand over the plotted mark and laser minimum (positions 60 and 120).
    EXPECT_DOUBLE_EQ(chart->point(0, 0).x(), 1.0);
    EXPECT_DOUBLE_EQ(chart->point(1, 0).x(), 2.0);
    EXPECT_EQ(chart->seriesColor(0), QColor(255, 0, 0));
    EXPECT_EQ(w->Lab1->text(), QStringLiteral("Min= 2.000"));
    // The mark at 60 and the laser at 120 give (120 - 60) / 6 = 10.
    EXPECT_EQ(settings().positionCorrection, 10);
    // The question carried the same value.
    EXPECT_TRUE(responder.texts().contains(correctionQuestion(10)));
    EXPECT_TRUE(measureState().Stopped);
}

} // namespace
