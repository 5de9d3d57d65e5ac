// The whole program on a simulated instrument whose link misbehaves: kinetics go on through
// lost, late, corrupted and stray replies, and a port that vanishes in the middle of a run stops
// the run once, cleanly, with its points kept and savable.
#include "app/kinetics_program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_windows_ui.h"
#include "files/data_file.h"
#include "files/file_windows_ui.h"
#include "kinetics/kinetics_windows_ui.h"
#include "measure/kinetics.h"
#include "measure/scan.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/status_bar_widget.h"

#include <QTimer>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

class LinkFaultsTest : public KineticsProgramTest {
protected:
    // A clean scan for the working point, then the link's faults, then kinetics that run until
    // `points` points are in (stopped by the stop action) or until something else ends them.
    // `during` runs once when `at` points are in.
    void runKinetics(int points, const sim::Faults& faults, int at = 0,
                     std::function<void()> during = {}) {
        ASSERT_NO_FATAL_FAILURE(prepareKinetics());
        settings().RepairMode = false;
        auto& m = measureState();
        server_->setFaults(faults);
        QTimer poll;
        poll.setInterval(20);
        bool ran = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (during && !ran && m.KinPointIndex >= at) {
                ran = true;
                during();
            }
            // The index counts the point being read; a stop in its middle drops that point, so
            // `points` points are in once the next one has begun.
            if (m.KinPointIndex > points && !m.Stopped) {
                poll.stop();
                form().aStoped->trigger();
            }
        });
        poll.start();
        ScopedMessageResponder answers(Button::Yes);
        form().aKinetic->trigger();
        texts_ = answers.texts();
    }

    QStringList texts_;
};

// Each fault mode on its own, a few percent of the replies: the run ends through its stop, in
// the idle state, with its points recorded. Lost replies are reported as the watchdog reports
// them, answers that are not data as the data read reports them, and the run's end says how
// many points were lost, as the status bar did; nothing else is shown. No point holds a zero.
TEST_F(LinkFaultsTest, KineticsRunThroughEachFaultMode) {
    struct Case {
        const char* name;
        sim::Faults faults;
    };
    const Case cases[] = {
        {"lost", {5, 0, 0, 0, 1500, 0}},        {"late", {0, 0, 0, 5, 300, 0}},
        {"corrupted", {0, 5, 0, 0, 1500, 0}},   {"cut short", {0, 0, 5, 0, 1500, 0}},
        {"stray bytes", {0, 0, 0, 0, 1500, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(runKinetics(25, c.faults));
        const auto& m = measureState();
        EXPECT_EQ(m.MeasMode, ModeIdle);
        EXPECT_TRUE(m.Stopped);
        EXPECT_GE(m.KinPointIndex, 25);
        EXPECT_TRUE(appState().kineticsUnsaved);
        EXPECT_TRUE(texts_.contains("Are You Sure?"));
        const QString note = lostPointsNote(m.readings);
        for (const QString& t : texts_)
            EXPECT_TRUE(t == "Are You Sure?" || t.startsWith("Out of range of TimeOut=") ||
                        t == QLatin1String(scantext::ReplyError) || (t == note && !note.isEmpty()))
                << t.toStdString();
        EXPECT_EQ(texts_.contains(note), m.readings.lost > 0);
        EXPECT_EQ(form().SBar1()->note(), note);
        for (int k = 1; k <= m.KinPointIndex; ++k)
            for (int ch = 1; ch <= 2; ++ch)
                EXPECT_NE(m.KinData->at(ch, k), 0.0) << ch << " " << k;
        server_->setFaults({});
        ScopedMessageResponder answers([](const platform::MessageRequest& r) {
            return r.text.startsWith("Save") ? Button::No : Button::Yes;
        });
        closeProgram();
        app_.reset();
        Transport::instance().closePort();
    }
}

// The port vanishes from the test's timer, wherever the run is then (mostly waiting for its next
// point), or exactly as a data read goes out, after its channel was selected.
class PortVanishTest : public LinkFaultsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PortVanishTest, MidRunStopsItOnceWithItsPointsKept) {
    const bool asDataReadGoesOut = GetParam();
    ASSERT_NO_FATAL_FAILURE(runKinetics(1000, {}, 8, [this, asDataReadGoesOut] {
        if (asDataReadGoesOut)
            server_->vanishOnFrame(2);
        else
            server_->vanish();
    }));
    const auto& m = measureState();
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_TRUE(m.Stopped);
    ASSERT_GE(m.KinPointIndex, 8);
    EXPECT_LT(m.KinPointIndex, 1000);
    // One box for the loss; no time-out boxes, no stop question.
    ASSERT_EQ(texts_.size(), 1) << texts_.join(" | ").toStdString();
    EXPECT_TRUE(texts_[0].startsWith("The connection to the instrument was lost"));
    EXPECT_TRUE(appState().kineticsUnsaved);

    // What was recorded before the loss is saved and reads back.
    const int recorded = m.KinPointIndex;
    const double lastValue = m.KinData->at(1, recorded - 2);
    const QString target = path("after-loss.sp2");
    {
        platform::ScopedFileDialogResponder dialog([&](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, target, 1};
        });
        ScopedMessageResponder answers;
        fileWindows()->SaveData("SPR 2");
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(" | ").toStdString();
    }
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    KinBuffer back;
    const KineticsFileRead read = readKineticsFile(saved.readAll(), back);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    // Every point the run drew, the newest included.
    EXPECT_EQ(read.pointsRead, m.KinShown);
    EXPECT_NEAR(back.at(1, recorded - 2), lastValue, 1e-3);
    EXPECT_NEAR(back.at(1, m.KinShown), m.KinData->at(1, m.KinShown), 1e-3);
}

// The adapter pulled as a data read of a scan goes out: the scan stops, reported once.
TEST_F(LinkFaultsTest, APortVanishingDuringAScanStopsItOnce) {
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    settings().RepairMode = false;
    server_->vanishOnFrame(2);
    ScopedMessageResponder answers(Button::Yes);
    form().aSingleMeas->trigger();
    const auto& m = measureState();
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_TRUE(m.Stopped);
    ASSERT_EQ(answers.texts().size(), 1) << answers.texts().join(" | ").toStdString();
    EXPECT_TRUE(answers.texts()[0].startsWith("The connection to the instrument was lost"));
}

INSTANTIATE_TEST_SUITE_P(When, PortVanishTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AsADataReadGoesOut" : "WhileTheRunGoesOn";
                         });

} // namespace
