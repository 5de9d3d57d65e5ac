#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/curve_state.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The program on a simulated instrument that marks its scan positions, so that a scan runs
// without the settling pauses.
class CurveWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        sim::InstrumentConfig config;
        config.forLabel = true;
        instrument_ = std::make_unique<sim::Instrument>(config);
        server_ = std::make_unique<sim::PtyServer>(*instrument_);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        storeDeviceSetUp();
        store(QStringLiteral("Device"), QStringLiteral("for_label"), 1);
        store(QStringLiteral("7"), QStringLiteral("full curve"), 0);
        options_.connectWindows = connectProgramWindows;
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        setCurveWindows(nullptr);
        ProgramTest::TearDown();
    }
    void start() {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
        server_->clearTrace();
    }
    TSPR1* window() { return curveWindows() ? curveWindows()->window() : nullptr; }
    platform::Chart& chart() { return *window()->chart(); }
};

TEST_F(CurveWindowTest, SingleMeasurementLeavesTheDipAroundTheResonance) {
    start();
    form().aSingleMeas->trigger();

    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), " SPR 1");
    EXPECT_EQ(measureState().CurvePointCount, 62);
    EXPECT_EQ(measureState().MeasMode, ModeIdle);
    ASSERT_EQ(chart().seriesCount(), 4); // two minimum lines and the two channels' curves
    EXPECT_EQ(chart().seriesTitle(2), "Curve 1");
    EXPECT_EQ(chart().seriesTitle(3), "Curve 2");

    // Only the dip region stays, and it covers where the simulated resonance is.
    const auto dip = chart().points(2);
    ASSERT_GT(dip.size(), 5);
    EXPECT_LT(dip.size(), 62);
    const double truth = *instrument_->dipPosition(1, 0) / 60.0;
    EXPECT_LE(dip.front().x(), truth);
    EXPECT_GE(dip.back().x(), truth);
    // Redrawn points pair position and intensity of the same sample.
    const auto& m = measureState();
    const int i = static_cast<int>(std::lround(dip[3].x() * 60 / 3)) - 1;
    EXPECT_DOUBLE_EQ(dip[3].y(), m.CurveData->at(1, i));

    EXPECT_EQ(frames().back(), bytes({0x55, 0x05})); // the laser goes off at the end
}

TEST_F(CurveWindowTest, FullCurveKeepsTheLivePoints) {
    store(QStringLiteral("7"), QStringLiteral("full curve"), 1);
    start();
    form().aSingleMeas->trigger();
    ASSERT_NE(window(), nullptr);
    const auto live = chart().points(2);
    ASSERT_EQ(live.size(), 62 - 2); // nothing is drawn until three samples are stored
    // The live point pairs the position of sample n - 3 with the newest intensity (n - 1).
    const auto& m = measureState();
    EXPECT_DOUBLE_EQ(live[0].x(), m.CurveData->at(0, 0) / 60.0);
    EXPECT_DOUBLE_EQ(live[0].y(), m.CurveData->at(1, 2));
}

TEST_F(CurveWindowTest, DrawingNeedsThreeSamplesAndRedrawIsHeldInLaterModes) {
    start();
    form().aSingleMeas->trigger();
    TSPR1* w = window();
    ASSERT_NE(w, nullptr);
    const int points = chart().pointCount(3);
    EXPECT_FALSE(w->Chart1Draw(2));
    EXPECT_EQ(chart().pointCount(3), points);

    measureState().MeasMode = ModeAdjustment;
    const int series = chart().seriesCount();
    w->Chart1ReDraw();
    EXPECT_EQ(chart().seriesCount(), series);
    EXPECT_EQ(chart().pointCount(3), points);
    measureState().MeasMode = ModeIdle;

    // A curve shift moves the redrawn curve down by the shift.
    const double before = chart().points(2).front().y();
    settings().CurveShift[0] = 100;
    w->Chart1ReDraw();
    EXPECT_DOUBLE_EQ(chart().points(2).front().y(), before - 100);
    settings().CurveShift[0] = 0;
}

TEST_F(CurveWindowTest, MinimumSearchRunsUntilUnchecked) {
    start();
    // Unchecking the action while the search runs stops it without a question.
    QTimer::singleShot(300, &form(), [this] { form().aMinimumSearch->trigger(); });
    ScopedMessageResponder boxes(Button::No);
    form().aMinimumSearch->trigger();
    EXPECT_TRUE(measureState().Stopped);
    EXPECT_GT(measureState().CurvePointCount, 3);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(chart().axisAutomaticMaximum(platform::ChartAxis::Bottom));
}

TEST_F(CurveWindowTest, KineticsLayoutTakesOneFifthAndDeleteForgetsTheWindow) {
    start();
    form().aSingleMeas->trigger();
    TSPR1* w = window();
    ASSERT_NE(w, nullptr);
    measureState().LastMode = ModeKinetic;
    w->FormRes();
    // A fifth of the area, but not narrower than the chart needs for its numbers and legend.
    const int client = form().mdiArea->viewport()->width();
    const int border = w->parentWidget()->width() - w->width();
    EXPECT_EQ(w->parentWidget()->width(), std::max({100, static_cast<int>(0.2 * client),
                                                    w->minimumSizeHint().width() + border}));
    EXPECT_GE(w->chart()->width(), w->chart()->minimumSizeHint().width());

    // Closing the child only minimises it; "Delete  Window" frees it and the reference empties.
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(frame, nullptr);
    frame->close();
    EXPECT_NE(window(), nullptr);
    EXPECT_TRUE(frame->isMinimized());
    w->deleteWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window(), nullptr);

    // The next scan makes a new one.
    form().aSingleMeas->trigger();
    EXPECT_NE(window(), nullptr);
}

// Ctrl+C is "Clear SPR1": a scanned curve that is in no file yet is cleared only after a Yes.
TEST_F(CurveWindowTest, ClearAsksBeforeThrowingAwayAnUnsavedCurve) {
    start();
    form().aSingleMeas->trigger();
    ASSERT_NE(window(), nullptr);
    ASSERT_EQ(chart().seriesCount(), 4);
    EXPECT_EQ(form().aClearSPR1->shortcut(), QKeySequence("Ctrl+C"));

    {
        ScopedMessageResponder no(Button::No);
        form().aClearSPR1->trigger();
        EXPECT_EQ(no.texts(), QStringList{curvetext::ClearUnsaved});
        EXPECT_EQ(chart().seriesCount(), 4); // kept
    }
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aClearSPR1->trigger();
        EXPECT_EQ(yes.texts(), QStringList{curvetext::ClearUnsaved});
        EXPECT_EQ(chart().seriesCount(), 2);
    }

    // A saved curve goes without a question.
    form().aSingleMeas->trigger();
    ASSERT_EQ(chart().seriesCount(), 4);
    form().mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window()->parentWidget()));
    const QString target = QDir::current().filePath(QStringLiteral("curve.sp1"));
    {
        platform::ScopedFileDialogResponder dialog([&](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, target, 1};
        });
        ScopedMessageResponder quiet;
        fileWindows()->SaveData(QStringLiteral("SPR 1"));
        ASSERT_TRUE(QFileInfo::exists(target)) << quiet.texts().join('|').toStdString();
    }
    ScopedMessageResponder none(Button::No);
    form().aClearSPR1->trigger();
    EXPECT_TRUE(none.texts().isEmpty()) << none.texts().join('|').toStdString();
    EXPECT_EQ(chart().seriesCount(), 2);
}

} // namespace
