// A working day of an operator on the simulated instrument: what the status bar says, a new run
// after one that was not saved, and notes that stay with their run.
#include "app/kinetics_program_fixture.h"

#include "auxiliary/notes_window.h"
#include "files/data_file.h"
#include "measure/run_events.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/status_bar_widget.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

QStringList sideFile(const QString& dataFile) {
    return readNotesFile(dataFile).value_or(QStringList{});
}

class OperatorDayTest : public KineticsProgramTest {
protected:
    void TearDown() override {
        clearRunEvents();
        KineticsProgramTest::TearDown();
    }

    // Runs kinetics until `points` are in, then stops; `during(index)` on each new point.
    void runKinetics(int points, const std::function<void(int)>& during = {}) {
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
            if (during)
                during(seen);
        });
        poll.start();
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }

    TFormNotes& notes() {
        if (!auxiliaryState().FormNotes)
            form().aNotes1->trigger();
        return *auxiliaryState().FormNotes;
    }
    // Types a line into the notes and finishes it with Enter, as the operator does.
    void typeNote(const QString& line) {
        TFormNotes& n = notes();
        n.MemoIn->moveCursor(QTextCursor::End);
        n.MemoIn->insertPlainText(line);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(n.MemoIn, &enter);
    }

    void save(const QString& file) {
        platform::ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        });
        ScopedMessageResponder quiet;
        form().aSavefile->trigger();
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
    }
    void open(const QString& file) {
        platform::ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        });
        ScopedMessageResponder yes(Button::Yes);
        form().aOpenFile->trigger();
    }

    QString status() { return form().status(); }
    QString activity() { return form().SBar1()->activity(); }
};

// Scanning, recording, pause and the ends of both are said in the status bar, and what an action
// put there goes with the action.
TEST_F(OperatorDayTest, TheStatusBarNamesWhatRunsAndHowItEnded) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    EXPECT_EQ(status(), QStringLiteral(" Ready"));
    EXPECT_TRUE(activity().startsWith(QStringLiteral("Scan done at "))) << activity().toStdString();

    // A second scan, watched while it runs.
    QStringList duringScan;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (measureState().MeasMode == ModeScan)
            duringScan << status();
    });
    watch.start();
    form().aSingleMeas->trigger();
    watch.stop();
    // Until its end steps say " Ready" again, the scan is named.
    ASSERT_FALSE(duringScan.isEmpty());
    const qsizetype ready = duringScan.indexOf(QStringLiteral(" Ready"));
    const QStringList scanning = duringScan.mid(0, ready < 0 ? duringScan.size() : ready);
    ASSERT_FALSE(scanning.isEmpty());
    EXPECT_EQ(scanning.count(QStringLiteral("Scanning")), scanning.size())
        << scanning.join('|').toStdString();

    QString recording, paused, pausedActivity, resumed;
    bool pauseDone = false;
    ASSERT_NO_FATAL_FAILURE(runKinetics(12, [&](int index) {
        if (index >= 3 && recording.isEmpty())
            recording = status();
        if (index >= 5 && !pauseDone) {
            pauseDone = true;
            QTimer::singleShot(300, [&] {
                paused = status();
                pausedActivity = activity();
                form().aPause->trigger();
            });
            form().aPause->trigger(); // returns when resumed
            resumed = status();
        }
    }));
    EXPECT_EQ(recording, QStringLiteral("Recording"));
    EXPECT_EQ(paused, QStringLiteral("Pause"));
    EXPECT_TRUE(pausedActivity.startsWith(QStringLiteral("Paused since ")))
        << pausedActivity.toStdString();
    EXPECT_EQ(resumed, QStringLiteral("Recording"));
    EXPECT_EQ(status(), QStringLiteral(" Ready"));
    EXPECT_TRUE(activity().startsWith(QStringLiteral("Run ended at "))) << activity().toStdString();

    // Save and Exit called off at "Save SPR2 ?": the status no longer says the program closes.
    {
        ScopedMessageResponder cancel([](const platform::MessageRequest& r) {
            return r.text == QStringLiteral("Save SPR2 ?") ? Button::Cancel : Button::Yes;
        });
        form().aClose->trigger();
        EXPECT_TRUE(cancel.texts().contains(QStringLiteral("Save SPR2 ?")));
    }
    EXPECT_FALSE(form().isClosing());
    EXPECT_EQ(status(), QStringLiteral(" Ready"));
}

// Ctrl+K after a run that was not saved asks, as closing the program does: Cancel starts nothing,
// Yes saves first, No lets the new run replace it.
TEST_F(OperatorDayTest, ANewRunAsksBeforeItReplacesUnsavedKinetics) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    ASSERT_NO_FATAL_FAILURE(runKinetics(4));
    auto& m = measureState();
    ASSERT_TRUE(appState().kineticsUnsaved);
    const int first = m.KinPointIndex;
    const double firstValue = m.KinData->at(1, 2);

    {
        ScopedMessageResponder cancel(Button::Cancel);
        form().aKinetic->trigger();
        EXPECT_EQ(cancel.texts(), QStringList{QStringLiteral("Save SPR2 ?")});
    }
    EXPECT_FALSE(form().aKinetic->isChecked());
    EXPECT_EQ(m.KinPointIndex, first) << "nothing started";
    EXPECT_EQ(m.KinData->at(1, 2), firstValue);
    EXPECT_TRUE(appState().kineticsUnsaved);

    // Yes: the first run goes into its file before the second one starts.
    const QString file = path(QStringLiteral("first.sp2"));
    {
        platform::ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        });
        int points = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!m.Stopped && m.KinPointIndex >= 3 && points == 0) {
                points = m.KinPointIndex;
                form().aStoped->trigger();
            }
        });
        poll.start();
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
        EXPECT_TRUE(yes.texts().contains(QStringLiteral("Save SPR2 ?")));
        EXPECT_GT(points, 0) << "the second run ran";
    }
    ASSERT_TRUE(QFile::exists(file));
    KinBuffer back;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const KineticsFileRead r = readKineticsFile(f.readAll(), back, [] { return true; });
    // The file holds the first run, its values.
    EXPECT_GE(r.pointsRead, 2);
    EXPECT_LE(r.pointsRead, first);
    EXPECT_NEAR(back.at(1, 2), firstValue, 0.0005);

    // No: the unsaved second run is replaced without a file.
    ASSERT_TRUE(appState().kineticsUnsaved);
    ScopedMessageResponder no([](const platform::MessageRequest& r) {
        return r.text == QStringLiteral("Save SPR2 ?") ? Button::No : Button::Yes;
    });
    int seen = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!m.Stopped && m.KinPointIndex >= 3 && seen == 0) {
            seen = m.KinPointIndex;
            form().aStoped->trigger();
        }
    });
    poll.start();
    form().aKinetic->trigger();
    EXPECT_TRUE(no.texts().contains(QStringLiteral("Save SPR2 ?")));
    EXPECT_GT(seen, 0);
}

// A note written in run 1 stays with run 1: run 2's side file has only what was written for run
// 2, and opening a file shows its own notes and no others.
TEST_F(OperatorDayTest, NotesBelongToTheirRun) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    const QString lotA = QStringLiteral("sample 100 nM lot A12 injected");
    bool typed = false;
    ASSERT_NO_FATAL_FAILURE(runKinetics(8, [&](int index) {
        if (index >= 3 && !typed) {
            typed = true;
            typeNote(lotA);
        }
    }));
    const QString run1 = path(QStringLiteral("run1.sp2"));
    ASSERT_NO_FATAL_FAILURE(save(run1));
    EXPECT_TRUE(sideFile(run1).contains(lotA));
    // Written after run 1 was saved: meant for the next run.
    const QString next = QStringLiteral("next: 200 nM, lot B7");
    typeNote(next);

    const QString lotB = QStringLiteral("injected at the mark");
    typed = false;
    ASSERT_NO_FATAL_FAILURE(runKinetics(8, [&](int index) {
        if (index >= 3 && !typed) {
            typed = true;
            typeNote(lotB);
        }
    }));
    const QString run2 = path(QStringLiteral("run2.sp2"));
    ASSERT_NO_FATAL_FAILURE(save(run2));
    const QStringList second = sideFile(run2);
    EXPECT_TRUE(second.contains(next)) << second.join('\n').toStdString() << "\nmemo:\n"
                                       << notes().lines().join('\n').toStdString();
    EXPECT_TRUE(second.contains(lotB));
    for (const QString& line : second)
        EXPECT_FALSE(line.contains(QStringLiteral("A12"))) << line.toStdString();

    // Opened one after the other, each file shows its own notes, whole and alone.
    ASSERT_NO_FATAL_FAILURE(open(run1));
    EXPECT_EQ(notes().lines(), sideFile(run1));
    ASSERT_NO_FATAL_FAILURE(open(run2));
    EXPECT_EQ(notes().lines(), second);
    EXPECT_FALSE(notes().hasUnsavedText());
}

// The main window's title says when the instrument is the simulated one, and only then.
class TitleTest : public ProgramTest {
protected:
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }
};

TEST_F(TitleTest, TheTitleSaysWhenTheInstrumentIsSimulated) {
    ScopedMessageResponder quiet;
    ASSERT_TRUE(startProgram({QStringLiteral("--simulate")}, false));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Korvane-9 (simulated instrument)"));
}

// The simulated set-up tells the program its fluid path and the samples its pump holds; a new
// series starts from them.
TEST_F(TitleTest, TheSimulatedSetUpTellsItsDeadVolumeAndSamples) {
    QDir().mkpath(programPath_ + QStringLiteral("scenarios"));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(KORVANE_SOURCE_DIR "/resources/scenarios/concentration_series.scenario"),
        programPath_ + QStringLiteral("scenarios/concentration_series.scenario")));
    ScopedMessageResponder quiet;
    ASSERT_TRUE(startProgram({QStringLiteral("--simulate=concentration_series")}, false));
    // What the scenario file says: 5 ul to channel 1, samples of 25 to 400 nM on pump 2.
    EXPECT_DOUBLE_EQ(pumpSettings().deadVolume, 5.0);
    const std::vector<double> samples{25e-9, 50e-9, 100e-9, 200e-9, 400e-9};
    ASSERT_EQ(appState().simulatedSamples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(appState().simulatedSamples[i], samples[i], 1e-15);
}

TEST_F(TitleTest, ARealInstrumentHasItsNameAlone) {
    startInstrument();
    storeDeviceSetUp();
    ScopedMessageResponder quiet;
    ASSERT_TRUE(startProgram({}));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Korvane-9"));
}

} // namespace
