// Closing the program while a measurement runs, through every way it can be closed, at every
// stage of a kinetic exchange; and what a measurement leaves enabled while it runs.
#include "app/kinetics_program_fixture.h"

#include "curve/curve_window.h"
#include "files/file_windows_ui.h"
#include "link/transport.h"
#include "measure/kinetics.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/status_bar_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

enum class Path { SaveAndExit, CloseButton, SessionEnd };
enum class Stage { Selection, DataRead, BetweenPoints };

const char* name(Path p) {
    switch (p) {
    case Path::SaveAndExit:
        return "Save and Exit";
    case Path::CloseButton:
        return "the close button";
    default:
        return "the end of the session";
    }
}
const char* name(Stage s) {
    switch (s) {
    case Stage::Selection:
        return "while a channel selection waits for its reply";
    case Stage::DataRead:
        return "while a data read waits for its reply";
    default:
        return "between two points";
    }
}

class ShutdownTest : public KineticsProgramTest {
protected:
    void closeBy(Path path) {
        switch (path) {
        case Path::SaveAndExit:
            form().aClose->trigger();
            break;
        case Path::CloseButton:
            form().close();
            break;
        case Path::SessionEnd: {
            // What the session manager does when the session ends: the application is told to
            // quit, which closes its windows first.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
            break;
        }
        }
    }

    // Waits, dispatching events, until the main window has closed (or a generous time is up).
    bool awaitClosed() {
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.start(20);
        platform::pumpUntil([&] { return form().isClosing() || clock.elapsed() > 30000; });
        return form().isClosing();
    }

    static std::uint8_t codeOf(const Bytes& frame) { return frame.size() > 1 ? frame[1] : 0; }
};

// At each stage of an exchange, by each way of closing: the run is stopped (after "Are You
// Sure?"), its loop returns, "Save SPR2 ?" is asked for the unsaved kinetics, and only then are
// the heaters and the laser switched off and the buffers freed. The program ends cleanly.
TEST_F(ShutdownTest, ClosingDuringAKineticRunStopsItFirst) {
    for (Path path : {Path::SaveAndExit, Path::CloseButton, Path::SessionEnd})
        for (Stage stage : {Stage::Selection, Stage::DataRead, Stage::BetweenPoints}) {
            SCOPED_TRACE(std::string(name(path)) + ", " + name(stage));
            TearDown();
            SetUp();
            ASSERT_NO_FATAL_FAILURE(prepareKinetics());
            auto& m = measureState();
            bool asked = false;
            auto closeNow = [&] {
                if (asked || m.MeasMode != ModeKinetic || m.KinPointIndex < 3)
                    return;
                asked = true;
                closeBy(path);
            };
            // The first two stages close from inside the exchange, as its frame goes out; the
            // third from a timer while no exchange waits.
            const auto wanted = stage == Stage::Selection ? 3 : 2;
            QMetaObject::Connection onFrame;
            if (stage != Stage::BetweenPoints)
                onFrame = QObject::connect(&Transport::instance(), &Transport::frameSent,
                                           [&](const QByteArray& frame) {
                                               if (frame.size() > 1 && frame[1] == wanted)
                                                   closeNow();
                                           });
            QTimer between;
            QObject::connect(&between, &QTimer::timeout, [&] {
                if (stage == Stage::BetweenPoints && !Transport::instance().exchangeInProgress())
                    closeNow();
            });
            between.start(15);
            ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? Button::No : Button::Yes;
            });
            form().aKinetic->trigger();
            const bool closed = awaitClosed();
            QObject::disconnect(onFrame);
            between.stop();
            ASSERT_TRUE(asked);
            ASSERT_TRUE(closed);
            EXPECT_EQ(answers.texts(), (QStringList{"Are You Sure?", "Save SPR2 ?"}));
            EXPECT_TRUE(m.Stopped);
            EXPECT_EQ(m.KinData, nullptr);
            // The point whose reads the close interrupted is left out.
            EXPECT_GE(m.KinPointIndex, stage == Stage::BetweenPoints ? 3 : 2);

            // The run's last frames came before the close handler's: no selection or data read
            // after the heaters were switched off, which are followed by the laser.
            const auto sent = frames();
            ASSERT_GE(sent.size(), 3u);
            const std::size_t n = sent.size();
            EXPECT_EQ(codeOf(sent[n - 3]), 33);
            EXPECT_EQ(codeOf(sent[n - 2]), 33);
            EXPECT_EQ(codeOf(sent[n - 1]), 5);
            app_->finish();
        }
}

// "Save SPR2 ?" answered Yes, and the file dialog cancelled: nothing is saved, and the program
// stays, the kinetics still unsaved. The window's close button asks the same question.
TEST_F(ShutdownTest, ACancelledSaveKeepsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    auto& m = measureState();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (m.KinPointIndex >= 3 && !m.Stopped)
            form().aStoped->trigger();
    });
    poll.start(20);
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }
    poll.stop();
    ASSERT_TRUE(appState().kineticsUnsaved);

    for (Path path : {Path::SaveAndExit, Path::CloseButton}) {
        SCOPED_TRACE(name(path));
        platform::ScopedFileDialogResponder cancel(
            [](const platform::FileDialogRequest&) { return platform::FileDialogResult{}; });
        ScopedMessageResponder answers(Button::Yes);
        closeBy(path);
        EXPECT_TRUE(answers.texts().contains("Save SPR2 ?"));
        EXPECT_EQ(cancel.requests().size(), 1);
        EXPECT_FALSE(form().isClosing());
        EXPECT_TRUE(form().isVisible());
        EXPECT_TRUE(appState().kineticsUnsaved);
        EXPECT_NE(m.KinData, nullptr);
        EXPECT_TRUE(form().aSingleMeas->isEnabled());
    }
    // Saved in the end: the program closes.
    const QString target = path("closing.sp2");
    platform::ScopedFileDialogResponder save([&](const platform::FileDialogRequest&) {
        return platform::FileDialogResult{true, target, 1};
    });
    ScopedMessageResponder answers(Button::Yes);
    form().close();
    EXPECT_TRUE(form().isClosing());
    EXPECT_TRUE(QFile::exists(target));
    app_->finish();
}

// While a single measurement runs, "Kinetic" and "Minimum search" are not offered and their
// shortcuts start nothing; the window keeps answering while the scan waits for the scanner to
// settle at each point (no long gaps in its timers), and a stop ends the scan at the point it
// came in.
TEST_F(ShutdownTest, ASingleMeasurementKeepsOtherRunsOutAndTheWindowAnswering) {
    store(QStringLiteral("Device"), QStringLiteral("for_label"), 0);
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    ASSERT_FALSE(settings().ForLabel);
    auto& m = measureState();
    int kineticEnabled = 0, searchEnabled = 0, checks = 0;
    bool stopped = false;
    int stoppedAt = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Until the stop below, which ends the run and offers everything again.
        if (m.MeasMode != ModeScan || stopped)
            return;
        ++checks;
        kineticEnabled += form().aKinetic->isEnabled();
        searchEnabled += form().aMinimumSearch->isEnabled();
        if (checks == 3) {
            // The shortcuts of both go to their actions: nothing starts.
            form().aKinetic->trigger();
            form().aMinimumSearch->trigger();
        }
        if (m.CurvePointCount >= 5 && !stopped) {
            stopped = true;
            stoppedAt = m.CurvePointCount;
            form().aStoped->trigger();
        }
    });
    poll.start(50);
    // A timer of the window's own: how long the event loop went without serving it.
    QElapsedTimer sinceTick;
    int longGaps = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (m.MeasMode == ModeScan && m.CurvePointCount >= 1 && sinceTick.isValid() &&
            sinceTick.elapsed() > 400)
            ++longGaps;
        sinceTick.start();
    });
    tick.start(10);
    ScopedMessageResponder yes(Button::Yes);
    form().aSingleMeas->trigger();
    poll.stop();
    tick.stop();

    EXPECT_GT(checks, 5);
    EXPECT_EQ(kineticEnabled, 0);
    EXPECT_EQ(searchEnabled, 0);
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_EQ(m.LastMode, ModeScan);
    EXPECT_FALSE(form().aKinetic->isChecked());
    EXPECT_TRUE(form().aKinetic->isEnabled());
    EXPECT_TRUE(form().aMinimumSearch->isEnabled());
    ASSERT_TRUE(stopped);
    // The point being read when the stop came is left out.
    EXPECT_EQ(m.CurvePointCount, stoppedAt);
    EXPECT_EQ(yes.texts(), QStringList{"Are You Sure?"});
    // Each point waits 500 ms; a wait that blocked the loop would show as a long gap per point.
    EXPECT_LE(longGaps, 1);
}

// "Kinetic" during a minimum search ends the search first and starts the run after the search's
// action has returned, never inside its loop.
TEST_F(ShutdownTest, KineticDuringAMinimumSearchStartsAfterIt) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    auto& m = measureState();
    m.BaseMode = 0; // relative units: the run needs no slope from the search's curve
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!asked && m.MeasMode == ModeScan && m.CurvePointCount >= 5) {
            asked = true;
            form().aKinetic->trigger();
        }
        if (m.MeasMode == ModeKinetic && m.KinPointIndex >= 3 && !m.Stopped)
            form().aStoped->trigger();
    });
    poll.start(20);
    ScopedMessageResponder yes(Button::Yes);
    form().aMinimumSearch->trigger();
    ASSERT_TRUE(asked);
    // The search's action has returned and the run has not started inside it.
    EXPECT_EQ(m.LastMode, ModeScan);
    EXPECT_TRUE(form().aKinetic->isChecked());
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(20);
    platform::pumpUntil([&] {
        return (m.LastMode == ModeKinetic && m.MeasMode == ModeIdle) || clock.elapsed() > 20000;
    });
    poll.stop();
    EXPECT_EQ(m.LastMode, ModeKinetic);
    EXPECT_EQ(m.MeasMode, ModeIdle);
    EXPECT_GE(m.KinPointIndex, 3);
    EXPECT_FALSE(form().aMinimumSearch->isChecked());
    EXPECT_FALSE(form().aKinetic->isChecked());
}

} // namespace
