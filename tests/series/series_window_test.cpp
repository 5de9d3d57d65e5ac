// Measurement, "Concentration series" in the whole program, on a simulated instrument that the
// program takes for a real one (it is opened as a port): the set-up dialog, the confirmation of
// the pump steps, the window while the series runs and with its result, the report, Stop and
// Pause from the window, and the close of the program in the middle of a series.
#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_windows_ui.h"
#include "files/data_file.h"
#include "files/file_windows_ui.h"
#include "files/recorded_injection.h"
#include "kinetics/kinetics_windows_ui.h"
#include "measure/kinetics.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "platform/run_clock.h"
#include "series/series_dialog.h"
#include "series/series_window.h"
#include "series/series_windows_ui.h"
#include "sim/fluidics.h"
#include "support/headless_measurement.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace {

using platform::Button;

// Channel 1 binds (KD 10 nM), channel 2 is the reference; pump 1 holds the running buffer,
// pump 2 the three samples in turn; 5 ul from the pumps to channel 1.
const char* const Scenario = "noise        1,2  1e-6\n"
                             "binding      1    1e5  1e-3  3e-3\n"
                             "solution run    buffer\n"
                             "solution s3     analyte 3e-9 2e-4\n"
                             "solution s10    analyte 1e-8 2e-4\n"
                             "solution s100   analyte 1e-7 2e-4\n"
                             "holds 1 run\n"
                             "holds 2 s3 s10 s100\n"
                             "flowpath 5 1\n";

class SeriesWindowTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        sim::InstrumentConfig config;
        config.forLabel = true;
        config.scenarioText = Scenario;
        config.seed = 11;
        sim::ServerOptions options;
        options.keepTrace = false;
        // The simulator keeps the program's measurement clock, which runs at full speed.
        options.clock = [] {
            return std::chrono::duration<double>(platform::RunClock::now().time_since_epoch())
                .count();
        };
        instrument_ = std::make_unique<sim::Instrument>(config);
        server_ = std::make_unique<sim::PtyServer>(*instrument_, options);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        storeDeviceSetUp();
        store(QStringLiteral("Device"), QStringLiteral("for_label"), 1);
        options_.connectWindows = connectProgramWindows;
        setWorkingPointHook([this](double p0) {
            server_->withInstrument([p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
        });
        platform::setRunClockFull(true);
        folder_ = dir_->filePath(QStringLiteral("cycles"));
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            platform::ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? Button::No : Button::Yes;
            });
            closeProgram();
        }
        platform::setRunClockFull(false);
        setWorkingPointHook({});
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        setFileWindows(nullptr);
        ProgramTest::TearDown();
    }

    series::Setup shortSeries() const {
        series::Setup s;
        s.concentrations = {3, 10, 100};
        s.unit = QStringLiteral("nM");
        s.baselineSeconds = 30;
        s.injectionSeconds = 120;
        s.sampleVolume = 40; // 20 ul/min
        s.dissociationSeconds = 150;
        s.samplePump = 2;
        s.bufferPump = 1;
        s.bufferFlow = 20;
        s.deadVolume = 5;
        s.folder = folder_;
        return s;
    }

    bool pumpRunning(int index) {
        bool running = false;
        server_->withInstrument(
            [&](sim::Instrument& i, double) { running = i.fluidics()->running(index); });
        return running;
    }

    // Starts the program, then the series from the Measurement menu: the dialog is accepted as
    // set up, the confirmation answered with `confirm`; `during` is called on every progress
    // display of the window until the series ends. Returns the message texts shown.
    QStringList runSeries(const series::Setup& setup, bool confirm,
                          const std::function<void(SeriesWindow&)>& during = {}) {
        {
            platform::ScopedMessageResponder quiet;
            EXPECT_TRUE(startProgram({}));
        }
        settings().kineticPeriod = 5; // 0.5 s
        SeriesWindows* windows = seriesWindows();
        EXPECT_NE(windows, nullptr);
        windows->setup = setup;
        bool dialogSeen = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<SeriesDialog*>(QApplication::activeModalWidget())) {
                dialogSeen = true;
                d->accept();
            }
        });
        poll.start();
        platform::ScopedMessageResponder answers([&](const platform::MessageRequest& r) {
            if (r.text.endsWith("Start the series?"))
                return confirm ? Button::Yes : Button::No;
            return r.text.startsWith("Save") ? Button::No : Button::Yes;
        });
        QTimer progress;
        progress.setInterval(0);
        if (during)
            QObject::connect(&progress, &QTimer::timeout, [&] {
                if (SeriesWindow* w = windows->window())
                    if (windows->runner() && windows->runner()->running())
                        during(*w);
            });
        progress.start();
        windows->action()->trigger();
        poll.stop();
        progress.stop();
        EXPECT_TRUE(dialogSeen);
        return answers.texts();
    }

    QString folder_;
};

} // namespace

// A short series run from the menu: the operator is shown every pump step and asked before
// anything moves; each step appears in the window before its command goes out; the window ends
// with both cycles overlaid with their fits, the residuals and the constants; the cycles are on
// disk with their injections recorded; the report is saved as HTML and as PDF, each with its
// picture and the JSON of --analyse.
TEST_F(SeriesWindowTest, RunsFromTheMenuToItsResultAndReport) {
    bool sampleRanBeforeItsStepWasShown = false;
    int sampleSteps = 0;
    QMetaObject::Connection shown;
    const QStringList texts = runSeries(shortSeries(), true, [&](SeriesWindow& w) {
        if (shown)
            return;
        shown = QObject::connect(w.steps, &QPlainTextEdit::textChanged, [&, steps = w.steps] {
            const QString last = steps->document()->lastBlock().text();
            if (last.contains("Pump 2: pump out")) {
                ++sampleSteps;
                sampleRanBeforeItsStepWasShown = sampleRanBeforeItsStepWasShown || pumpRunning(1);
            }
        });
    });
    QObject::disconnect(shown);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts[0].contains("Pump 2: pump out 40 ul of sample at 20 ul/min"))
        << texts[0].toStdString();
    EXPECT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
    EXPECT_EQ(sampleSteps, 3);
    EXPECT_FALSE(sampleRanBeforeItsStepWasShown);

    SeriesWindow* w = seriesWindows()->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->phase->text(), "Series done: 3 of 3 cycles recorded");
    EXPECT_FALSE(w->stopButton->isEnabled());
    EXPECT_TRUE(w->saveButton->isEnabled());
    EXPECT_TRUE(w->residuals->isVisibleTo(w));
    EXPECT_GE(w->curves->seriesCount(), 6) << "the cycles and their fitted curves";
    const QString constants = w->constants->text();
    for (const char* line : {"Status: ", "ka = ", "kd = ", "KD = ", "KD (steady state) = "})
        EXPECT_TRUE(constants.contains(line)) << line << " in " << constants.toStdString();
    EXPECT_FALSE(pumpRunning(0));
    EXPECT_FALSE(pumpRunning(1));

    const series::Outcome& o = seriesWindows()->outcome();
    ASSERT_EQ(o.cycles.size(), 3u);
    for (const series::CycleRecord& r : o.cycles) {
        EXPECT_TRUE(r.complete);
        EXPECT_TRUE(QFileInfo(r.file).isFile());
        const auto recorded = recordedInjectionOf(r.file);
        ASSERT_TRUE(recorded.has_value()) << r.file.toStdString();
        // The sample reaches the sensor 15 s after its pump starts at the end of the baseline.
        EXPECT_NEAR(recorded->start, 30 + 15, 1.0);
        EXPECT_NEAR(recorded->end - recorded->start, 120, 1.0);
    }
    ASSERT_TRUE(o.analysed);

    for (const QString name : {"report.html", "report.pdf"}) {
        const QString target = dir_->filePath(name);
        platform::ScopedFileDialogResponder dialog([&](const platform::FileDialogRequest& r) {
            EXPECT_EQ(r.kind, platform::FileDialogRequest::Save);
            return platform::FileDialogResult{true, target, name.endsWith("pdf") ? 2 : 1};
        });
        platform::ScopedMessageResponder none;
        w->saveButton->click();
        EXPECT_TRUE(none.texts().isEmpty()) << none.texts().join('|').toStdString();
        const QString base = target.left(target.lastIndexOf('.'));
        EXPECT_GT(QFileInfo(target).size(), 1000) << name.toStdString();
        EXPECT_GT(QFileInfo(base + "_fit.png").size(), 1000) << name.toStdString();
        QFile json(base + ".json");
        ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << name.toStdString();
        const QJsonObject j = QJsonDocument::fromJson(json.readAll()).object();
        for (const char* key : {"status", "ka", "ka_se", "kd", "kd_se", "KD", "KD_steady"})
            EXPECT_TRUE(j.contains(key)) << key;
        EXPECT_EQ(j.value("curves").toArray().size(), 3);
        EXPECT_DOUBLE_EQ(j.value("ka").toDouble(), o.fit.ka);
    }
    QFile html(dir_->filePath("report.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(report.contains("report_fit.png"));
    // A header to hand it on with; the curves by their concentrations; the method of the
    // wizard's single exponentials is not the series' result and is left out.
    for (const char* item : {"<th>Date</th>", "<td>Instrument</td>", "<td>Set-up file</td>",
                             "<td>Korvane-9</td>", "<td>3 nM</td>", "<td>10 nM</td>",
                             "<td>100 nM</td>", "<th>Residual RMS</th>", "<th>Bulk step</th>"})
        EXPECT_TRUE(report.contains(QString::fromLatin1(item)) ||
                    report.contains(QString::fromLatin1(item).replace("th>", "td>")))
            << item;
    EXPECT_FALSE(report.contains("K_diss"));
    EXPECT_FALSE(report.contains("K_ass"));
    // Laid out on an A4 page as the PDF is, nothing runs past the page's width.
    QTextDocument page;
    page.setHtml(report);
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                         QPageLayout::Point);
    const double width = a4.paintRect(QPageLayout::Point).width() * 96.0 / 72.0;
    page.setTextWidth(width);
    EXPECT_LE(page.idealWidth(), width + 1);

    // The window keeps to a laptop's screen whatever its texts say.
    w->constants->setText(
        w->constants->text() + QStringLiteral("\n") +
        QString(QStringLiteral("a reason of the status that goes on ")).repeated(12));
    EXPECT_LE(w->minimumSizeHint().width(), 1280);
    EXPECT_LE(w->minimumSizeHint().height(), 800);
    EXPECT_LE(w->sizeHint().width(), 1280);
    // The curves of the window are named by their concentrations.
    QStringList titles;
    for (int k = 0; k < w->curves->seriesCount(); ++k)
        titles << w->curves->seriesTitle(k);
    for (const char* name : {"3 nM", "10 nM", "100 nM"})
        EXPECT_TRUE(titles.join('|').contains(QString::fromLatin1(name))) << name;
}

// The dialog starts from the instrument: the set-up's fluid path, the reference-subtracted
// channel when both channels record, a folder of its own under the documents with the date.
TEST_F(SeriesWindowTest, TheDialogStartsFromTheInstrument) {
    {
        platform::ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    pumpSettings().deadVolume = 7.5;
    pumpSettings().bufferFlow = 30;
    settings().ChannelOn[1] = settings().ChannelOn[2] = true;
    double dead = -1;
    int flow = -1;
    QString channel, folder, summary;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<SeriesDialog*>(QApplication::activeModalWidget())) {
            dead = d->deadVolume->value();
            flow = d->bufferFlow->value();
            channel = d->channel->currentText();
            folder = d->folder->text();
            summary = d->summary->text();
            d->reject();
        }
    });
    poll.start();
    platform::ScopedMessageResponder quiet;
    seriesWindows()->action()->trigger();
    EXPECT_DOUBLE_EQ(dead, 7.5);
    EXPECT_EQ(flow, 30);
    EXPECT_EQ(channel, QStringLiteral("Channel 1 - channel 2"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(folder.startsWith(documents)) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(
        QStringLiteral("series ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))))
        << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing is made before a series starts";
    EXPECT_TRUE(summary.contains(QStringLiteral("preparation"))) << summary.toStdString();
}

// Said no to the confirmation: nothing is sent to the pumps, no window, no files.
TEST_F(SeriesWindowTest, NothingMovesWithoutTheConfirmation) {
    server_->clearTrace();
    const QStringList texts = runSeries(shortSeries(), false);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].endsWith("Start the series?"));
    EXPECT_EQ(seriesWindows()->window(), nullptr);
    EXPECT_FALSE(pumpRunning(0));
    EXPECT_FALSE(pumpRunning(1));
    EXPECT_FALSE(QFileInfo::exists(folder_));
}

// Pause from the window holds the pumps and the recording at once; Stop ends the series at once
// with every pump stopped and the cycle recorded so far saved.
TEST_F(SeriesWindowTest, PauseAndStopFromTheWindowActAtOnce) {
    enum { Waiting, Paused, Stopped } state = Waiting;
    bool heldAtOnce = false, stoppedAtOnce = false;
    int pausedLooks = 0;
    const QStringList texts = runSeries(shortSeries(), true, [&](SeriesWindow& w) {
        if (state == Waiting && w.phase->text() == "Cycle 1 of 3: Injection" && pumpRunning(1)) {
            w.pauseButton->click();
            heldAtOnce = !pumpRunning(1) && !pumpRunning(0);
            state = Paused;
        } else if (state == Paused && ++pausedLooks == 20) {
            EXPECT_TRUE(w.phase->text().endsWith("(paused)")) << w.phase->text().toStdString();
            EXPECT_FALSE(pumpRunning(1));
            w.pauseButton->click();
            EXPECT_TRUE(pumpRunning(1)) << "the sample goes on";
            w.stopButton->click();
            stoppedAtOnce = !pumpRunning(1) && !pumpRunning(0);
            state = Stopped;
        }
    });
    EXPECT_EQ(state, Stopped);
    EXPECT_TRUE(heldAtOnce);
    EXPECT_TRUE(stoppedAtOnce);
    SeriesWindow* w = seriesWindows()->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->phase->text(), "Series stopped: 0 of 3 cycles recorded");
    const series::Outcome& o = seriesWindows()->outcome();
    ASSERT_EQ(o.cycles.size(), 1u);
    EXPECT_FALSE(o.cycles[0].complete);
    EXPECT_TRUE(QFileInfo(o.cycles[0].file).isFile());
    EXPECT_FALSE(o.analysed);
    EXPECT_FALSE(pumpRunning(0));
    EXPECT_FALSE(pumpRunning(1));
    EXPECT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
}

// The program closed in the middle of the second cycle: the series' pumps are stopped, the
// first cycle is on disk with its injection, and the second as far as it was recorded.
TEST_F(SeriesWindowTest, ClosingTheProgramStopsTheSeriesAndItsPumps) {
    bool closed = false;
    runSeries(shortSeries(), true, [&](SeriesWindow& w) {
        if (!closed && w.phase->text() == "Cycle 2 of 3: Injection" && pumpRunning(1)) {
            closed = true;
            form().aClose->trigger();
        }
    });
    ASSERT_TRUE(closed);
    app_->finish();
    EXPECT_FALSE(pumpRunning(0));
    EXPECT_FALSE(pumpRunning(1));
    const QString first = QDir(folder_).filePath("01_3nM.sp2");
    ASSERT_TRUE(QFileInfo(first).isFile());
    EXPECT_TRUE(recordedInjectionOf(first).has_value());
    // The cycle cut short by the close is saved as it stood, and says so.
    const QString second = QDir(folder_).filePath("02_10nM.sp2");
    ASSERT_TRUE(QFileInfo(second).isFile());
    const auto notes = readNotesFile(second);
    ASSERT_TRUE(notes.has_value());
    EXPECT_TRUE(notes->contains("The recording was stopped before its end."));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_GT(file.readAll().count('\n'), 300) << "a whole cycle: 300 s at 0.5 s a point";
}
