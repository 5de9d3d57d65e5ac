#include "app/kinetics_program_fixture.h"

#include "auxiliary/notes_window.h"
#include "files/data_file.h"
#include "fluidics/pump_window.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "link/commands.h"
#include "measure/run_events.h"
#include "platform/chart_widget.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// A slope kinetics on the simulated instrument, with what the operator does during it.
class RunEventsWindowTest : public KineticsProgramTest {
protected:
    void TearDown() override {
        clearRunEvents();
        KineticsProgramTest::TearDown();
    }

    // Runs kinetics until `points` are in; `during(index)` is called on every new point (from
    // inside the run, as the operator's actions come). prepareKinetics() comes first.
    void runKinetics(int points, const std::function<void(int)>& during) {
        auto& m = measureState();
        int seen = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (m.Stopped || m.KinPointIndex == seen)
                return;
            seen = m.KinPointIndex;
            if (seen >= points) {
                poll.stop();
                form().aStoped->trigger();
                return;
            }
            during(seen);
        });
        poll.start();
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }

    TSPR2* window() { return kineticsWindows() ? kineticsWindows()->window() : nullptr; }
    platform::Chart& chart() { return *window()->chart(); }
    static double minutes(int i) { return measureState().KinData->at(0, i) / 600.0; }

    // The point indexes (into KinData) at which the chart's channel 1 line starts anew.
    QList<int> breaksOfChannel1() {
        QList<int> out;
        for (int b : chart().lineBreaks(TSPR2::Series1))
            out << b + 1; // the chart's point 0 is kinetic point 1
        return out;
    }

    void saveKinetics(const QString& file) {
        platform::ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        });
        ScopedMessageResponder quiet;
        fileWindows()->SaveData(QStringLiteral("SPR 2"));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
    }
    void openFile(const QString& file) {
        platform::ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        });
        ScopedMessageResponder yes(Button::Yes);
        form().aOpenFile->trigger();
    }
};

// A pause is a gap in the kinetics with a mark at each end; saved, the marks go into the notes
// side file (the data file keeps its layout) and come back with the file.
TEST_F(RunEventsWindowTest, APauseIsAGapWithMarksThatTravelWithTheFile) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    int pausedAfter = 0;
    ASSERT_NO_FATAL_FAILURE(runKinetics(14, [&](int index) {
        if (index >= 5 && pausedAfter == 0) {
            pausedAfter = index;
            QTimer::singleShot(600, [this] { form().aPause->trigger(); }); // resume
            form().aPause->trigger(); // pause: returns when resumed
        }
    }));
    ASSERT_EQ(runEvents().size(), 2);
    EXPECT_EQ(runEvents()[0].kind, RunEventKind::Pause);
    EXPECT_EQ(runEvents()[1].kind, RunEventKind::Continue);
    EXPECT_GE(runEvents()[1].minutes - runEvents()[0].minutes, 0.5 / 60);

    // One gap, between the last point before the pause and the first after it.
    const QList<int> breaks = breaksOfChannel1();
    ASSERT_EQ(breaks.size(), 1);
    const int first = breaks[0];
    EXPECT_LT(minutes(first - 1), runEvents()[1].minutes);
    EXPECT_GE(minutes(first), runEvents()[1].minutes);
    EXPECT_GE(minutes(first) - minutes(first - 1), 0.5 / 60);
    EXPECT_EQ(chart().lineBreaks(TSPR2::Series2), chart().lineBreaks(TSPR2::Series1));
    const auto marks = chart().marks();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].label, QStringLiteral("Pause"));
    EXPECT_EQ(marks[1].label, QStringLiteral("Continue"));
    EXPECT_DOUBLE_EQ(marks[0].x, runEvents()[0].minutes);

    const QString file = path(QStringLiteral("run1.sp2"));
    ASSERT_NO_FATAL_FAILURE(saveKinetics(file));
    // The data file is as it always was; the events are in the side file.
    const QStringList data = fileLines(file);
    ASSERT_GT(data.size(), 10);
    EXPECT_TRUE(data[0].startsWith(QStringLiteral("spr3")));
    for (const QString& line : data)
        EXPECT_FALSE(line.contains(QStringLiteral("Pause")) || line.contains(QStringLiteral("***")))
            << line.toStdString();
    const QStringList side = fileLines(path(QStringLiteral("run1.txt")));
    ASSERT_EQ(side.size(), 2) << side.join('\n').toStdString();
    EXPECT_EQ(side[0], runEventLine(runEvents()[0]));
    EXPECT_EQ(side[1], runEventLine(runEvents()[1]));
    EXPECT_TRUE(side[0].contains(QStringLiteral(" min  Pause")));

    // Opened again: the same gap and the same marks.
    const QList<RunEvent> saved = runEvents();
    clearRunEvents();
    openFile(file);
    ASSERT_NE(window(), nullptr);
    ASSERT_EQ(runEvents().size(), 2);
    EXPECT_EQ(runEvents()[0].kind, RunEventKind::Pause);
    EXPECT_NEAR(runEvents()[1].minutes, saved[1].minutes, 1e-4);
    EXPECT_EQ(breaksOfChannel1(), breaks);
    EXPECT_EQ(chart().marks().size(), 2);

    // Saved again, the side file is the same: the event lines are not doubled by the notes
    // window that shows them.
    const QString again = path(QStringLiteral("run2.sp2"));
    ASSERT_NO_FATAL_FAILURE(saveKinetics(again));
    EXPECT_EQ(fileLines(path(QStringLiteral("run2.txt"))), side);

    // A new run starts without the old events.
    ASSERT_NO_FATAL_FAILURE(runKinetics(3, [](int) {}));
    EXPECT_TRUE(runEvents().isEmpty());
    EXPECT_TRUE(chart().marks().isEmpty());
    EXPECT_TRUE(chart().lineBreaks(TSPR2::Series1).isEmpty());
}

// A set point sent during the run and a note finished with Enter are marked at their time.
TEST_F(RunEventsWindowTest, SetPointsAndNotesAreMarked) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    TFormNotes* notes = nullptr;
    // A loaded machine may skip a point index between two looks; each step waits for the first
    // index at or after its own.
    int setAt = 0;
    int noteAt = 0;
    ASSERT_NO_FATAL_FAILURE(runKinetics(1000, [&](int index) {
        if (setAt == 0 && index >= 3) {
            setAt = index;
            SetTemperature(1, 25.0);
        } else if (setAt > 0 && noteAt == 0 && index > setAt + 1) {
            noteAt = index;
            if (!auxiliaryState().FormNotes)
                form().aNotes1->trigger();
            notes = auxiliaryState().FormNotes;
            notes->MemoIn->insertPlainText(QStringLiteral("buffer B"));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(notes->MemoIn, &enter);
        } else if (noteAt > 0 && index > noteAt + 1) {
            form().aStoped->trigger();
        }
    }));
    ASSERT_EQ(runEvents().size(), 2);
    EXPECT_EQ(runEvents()[0].kind, RunEventKind::SetPoint);
    EXPECT_EQ(runEvents()[0].text, QStringLiteral("cell 25.0 C"));
    EXPECT_EQ(runEvents()[1].kind, RunEventKind::Note);
    EXPECT_EQ(runEvents()[1].text, QStringLiteral("buffer B"));
    // The point of the index seen may still be in reading then: the set point falls between
    // the point before it and the one after it.
    EXPECT_GE(runEvents()[0].minutes, minutes(setAt - 1));
    EXPECT_LE(runEvents()[0].minutes, minutes(setAt + 1));
    EXPECT_TRUE(chart().lineBreaks(TSPR2::Series1).isEmpty()) << "only pauses break the line";
    ASSERT_EQ(chart().marks().size(), 2);
    EXPECT_EQ(chart().marks()[1].label, QStringLiteral("buffer B"));

    // The notes keep what was typed; the side file has it, then the events.
    ASSERT_NE(notes, nullptr);
    const QString file = path(QStringLiteral("run3.sp2"));
    ASSERT_NO_FATAL_FAILURE(saveKinetics(file));
    const QStringList side = fileLines(path(QStringLiteral("run3.txt")));
    ASSERT_EQ(side.size(), 3) << side.join('\n').toStdString();
    EXPECT_EQ(side[0], QStringLiteral("buffer B"));
    EXPECT_TRUE(side[1].endsWith(QStringLiteral("Set point: cell 25.0 C")));
    EXPECT_TRUE(side[2].endsWith(QStringLiteral("Note: buffer B")));
    EXPECT_FALSE(notes->hasUnsavedText());

    // Outside a run nothing is recorded.
    SetTemperature(1, 30.0);
    EXPECT_EQ(runEvents().size(), 2);
}

// The lines of a pump script that inject or hold the pump are marked where they ran.
TEST_F(RunEventsWindowTest, PumpScriptLinesThatInjectOrPauseAreMarked) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    const QString script = path(QStringLiteral("inject.ssc"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "1   Pump   0.01   50   20\r\n2   Pause   0.1   0   0\r\n3   Stop   0.01   0   0\r\n");
    }
    platform::ScopedFileDialogResponder dialog([script](const platform::FileDialogRequest&) {
        return platform::FileDialogResult{true, script, 1};
    });
    form().aPump->trigger();
    auto* pump = form().findChild<TPumpMainForm*>();
    ASSERT_NE(pump, nullptr);
    platform::pumpUntil([pump] { return !pump->StartTimer.isActive(); });

    bool started = false;
    QElapsedTimer guard;
    guard.start();
    ASSERT_NO_FATAL_FAILURE(runKinetics(100000, [&](int index) {
        if (!started && index >= 3) {
            started = true;
            pump->pump[0].sbRun->click();
        }
        if (runEvents().size() >= 2 || guard.elapsed() > 60000)
            form().aStoped->trigger();
    }));
    ASSERT_EQ(runEvents().size(), 2);
    EXPECT_EQ(runEvents()[0].kind, RunEventKind::Inject);
    EXPECT_EQ(runEvents()[0].text, QStringLiteral("pump 1 line 1: Pump 20 ul at 50 ul/min"));
    EXPECT_EQ(runEvents()[1].kind, RunEventKind::PumpPause);
    EXPECT_EQ(runEvents()[1].text, QStringLiteral("pump 1 line 2: 0.1 min"));
    EXPECT_LT(runEvents()[0].minutes, runEvents()[1].minutes);
    ASSERT_EQ(chart().marks().size(), 2);
    EXPECT_TRUE(chart().marks()[0].label.startsWith(QStringLiteral("Inject pump 1")));
    EXPECT_TRUE(chart().lineBreaks(TSPR2::Series1).isEmpty()) << "a pump pause is no gap";
    if (pump->pump[0].sbStop)
        pump->pump[0].sbStop->click();
}

} // namespace
