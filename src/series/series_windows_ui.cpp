/*
 * Runs a concentration series from the main window's Measurement menu. connect() adds the action
 * and joins the close path. start() refuses while another measurement runs, reopens the set-up
 * dialog until a Runner prepares without problems, and asks before the kinetics in memory are
 * replaced. On a real instrument it also asks before any pump moves, then runs the series and
 * shows its outcome. While the series runs, the Host passes the Runner's calls on to the window,
 * the status bar and message boxes. runner_, running_ and outcome_ keep the last series for the
 * window's buttons and the report.
 */
#include "series/series_windows_ui.h"

#include "auxiliary/notes_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "series/series_command.h"
#include "series/series_dialog.h"
#include "series/series_report_ui.h"
#include "series/series_window.h"
#include "shell/main_window.h"
#include "shell/main_window_texts.h"
#include "shell/status_panels.h"
#include "state/app_state.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTime>

#include <algorithm>

namespace {

// The single object that seriesWindows() returns; the destructor clears it only while it still
// points to that object.
SeriesWindows* instance = nullptr;

namespace text {
const QString Caption = QStringLiteral("Concentration series");
const QString Busy = QStringLiteral("A measurement is running: stop it before a series starts.");
// %1 takes the cycle count, %2 the total duration and %3 the pump steps one per line; '\r'
// separates the lines, as in the other message texts here.
const QString Confirm =
    QStringLiteral("The series runs %1 cycles, about %2 in all, on the instrument.\r"
                   "In each cycle it sends these pump commands (times from the start of the "
                   "cycle's phase):\r%3\r\rStart the series?");
// Pairs of a description and its pattern, all separated by '|'.
const QString ReportFilter =
    QStringLiteral("HTML report (*.html)|*.html|PDF report (*.pdf)|*.pdf|All files|*.*");
} // namespace text

// The kinetic runs without a kinetics window (a main window without its chart windows).
class PlainKinetics : public KineticDisplay {
public:
    // The working index comes from the settings' slopePosition; showPoint does nothing, since
    // there is no chart to mark.
    int workingIndex() override { return settings().slopePosition; }
    void showPoint(int) override {}
};

// How the series ended, right of the status bar's panels.
QString seriesEndText(const series::Outcome& o, std::size_t planned) {
    const auto complete = std::count_if(o.cycles.begin(), o.cycles.end(),
                                        [](const series::CycleRecord& r) { return r.complete; });
    const QString how = o.end == series::Outcome::End::Done      ? QStringLiteral("done")
                        : o.end == series::Outcome::End::Stopped ? QStringLiteral("stopped")
                                                                 : QStringLiteral("failed");
    QString text = QStringLiteral("Series %1 at %2: %3 of %4 cycles recorded")
                       .arg(how, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))
                       .arg(complete)
                       .arg(planned);
    // Only a failed series with an error adds the error, and only the part before its first '\r',
    // which keeps the status line to one line.
    if (o.end == series::Outcome::End::Failed && !o.error.isEmpty())
        text += QStringLiteral(" (") + o.error.section(QLatin1Char('\r'), 0, 0) + ')';
    return text;
}

} // namespace

// Receives the Runner's callbacks and routes them to the series window, the main window and
// message boxes.
class SeriesWindows::Host : public series::RunnerHost {
public:
    Host(SeriesWindows& owner, TForm1& form) : owner_(owner), form_(form) {}

    KineticDisplay& display() override {
        // The kinetics windows are used when they exist; otherwise plain_ stands in for them.
        if (KineticsWindows* k = kineticsWindows())
            return *k;
        return plain_;
    }
    bool ensureCurve() override {
        const MeasureState& m = measureState();
        // A curve counts only when its data is present and has more than 20 points.
        if (m.CurveData && m.curveDataPresent && m.CurvePointCount > 20)
            return true;
        // No curve yet: a single measurement, as the operator would make one.
        form_.aSingleMeas->trigger();
        // The same test is repeated after the trigger, so a measurement that has not filled the
        // curve by the time trigger returns gives false.
        return m.CurveData && m.CurvePointCount > 20;
    }
    bool sampleInPlace(const QString& text) override {
        // True only for OK; Cancel or closing the box gives false.
        return platform::messageBox(text, platform::OkCancel, platform::Icon::Information,
                                    text::Caption) == platform::Button::Ok;
    }
    void stepSent(const QString& text) override {
        // window_ is a QPointer and becomes null once the window is destroyed, so every callback
        // that writes to it checks it first.
        if (owner_.window_)
            owner_.window_->logStep(text);
    }
    void progress(const series::Progress& p) override {
        if (owner_.window_)
            owner_.window_->showProgress(p);
        QString activity = statusbar::seriesActivity(p.cycle, p.cycles, p.phase);
        if (p.paused)
            activity += QStringLiteral(" (paused)");
        form_.setActivity(activity);
        // Between the recordings no kinetic run names itself in the state panel.
        if (measureState().MeasMode == ModeIdle)
            form_.setStatus(statusbar::Series);
    }
    void cycleSaved(const series::CycleRecord& r) override {
        if (!owner_.window_)
            return;
        owner_.window_->logStep(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(r.file)));
        const MeasureState& m = measureState();
        // Without kinetic data the save is only logged and no curve is added.
        if (!m.KinData)
            return;
        // The analysed channel of the cycle just recorded, times in seconds.
        QList<QPointF> points;
        const series::Channel c = owner_.running_.channel;
        // Times are scaled by 0.1 when the last measurement was kinetic and taken unchanged
        // otherwise; a stored 250 becomes 25 s.
        const double toSeconds = m.LastMode == ModeKinetic ? 0.1 : 1.0;
        // Points run from index 1 to KinShown. Row 0 holds the time and rows 1 and 2 the channels.
        // Difference is row 1 minus row 2, and any channel other than Two or Difference uses row
        // 1.
        for (int i = 1; i <= m.KinShown; ++i) {
            const double y = c == series::Channel::Two ? m.KinData->at(2, i)
                             : c == series::Channel::Difference
                                 ? m.KinData->at(1, i) - m.KinData->at(2, i)
                                 : m.KinData->at(1, i);
            points.append(QPointF(m.KinData->at(0, i) * toSeconds, y));
        }
        owner_.window_->addCycle(series::concentrationText(r.concentration, owner_.running_.unit),
                                 points);
    }
    void error(const QString& text) override {
        platform::messageBox(text, platform::OkButton, platform::Icon::Warning, text::Caption);
    }

private:
    SeriesWindows& owner_;
    TForm1& form_;
    PlainKinetics plain_;
};

SeriesWindows* seriesWindows() {
    return instance;
}

void setSeriesWindows(SeriesWindows* windows) {
    instance = windows;
}

SeriesWindows::SeriesWindows(TForm1& form)
    : form_(form), host_(std::make_unique<Host>(*this, form)) {
    // The folder made here is remembered, so that start() can tell whether the dialog's set-up
    // still uses it.
    generatedFolder_ = freshFolder();
    setup = instrumentDefaults(generatedFolder_);
}

series::Setup SeriesWindows::instrumentDefaults(const QString& folder) const {
    series::InstrumentDefaults d;
    const Settings& s = settings();
    // ChannelOn is read at indices 1 and 2 for the two channels.
    d.channel1 = s.ChannelOn[1];
    d.channel2 = s.ChannelOn[2];
    d.deadVolume = pumpSettings().deadVolume;
    d.bufferFlow = pumpSettings().bufferFlow;
    d.samplesMolar = appState().simulatedSamples;
    d.folder = folder;
    return series::defaultSetup(d);
}

QString SeriesWindows::freshFolder() const {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents location, the home directory is used instead.
    if (documents.isEmpty())
        documents = QDir::homePath();
    const QString parent = QDir(documents).filePath(QStringLiteral("Korvane-9"));
    const QString base = series::datedFolder(parent, QDateTime::currentDateTime());
    QString folder = base;
    // Two series in one minute: the second does not write over the first one's cycles.
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = base + QStringLiteral(" (%1)").arg(n);
    return folder;
}

SeriesWindows::~SeriesWindows() {
    if (instance == this)
        instance = nullptr;
}

SeriesWindow* SeriesWindows::window() const {
    return window_;
}

void SeriesWindows::connect() {
    // The action is parented to the main window, which owns and deletes it.
    action_ = new QAction(QStringLiteral("Concentration series"), &form_);
    action_->setObjectName(QStringLiteral("aSeries"));
    action_->setStatusTip(QStringLiteral("Each concentration injected, recorded and regenerated in "
                                         "turn, then fitted"));
    action_->setProperty("category", QStringLiteral("Measurement"));
    // The action goes before the stop action when the Measurement menu is found. It is added to
    // the form either way, so its shortcut also works without the menu.
    if (auto* menu = form_.findChild<QMenu*>(QStringLiteral("Measurement")))
        menu->insertAction(form_.aStoped, action_);
    form_.addAction(action_);
    QObject::connect(action_, &QAction::triggered, this, [this] { start(); });

    // Closing the program stops the series and its pumps, and saves the cycle being recorded,
    // before the close handler frees the buffers and closes the port.
    form_.installEventFilter(this);
    // The earlier hook is kept and called after this one, so any handler installed before still
    // runs.
    auto previous = form_.hooks.closeToolWindows;
    form_.hooks.closeToolWindows = [this, previous] {
        if (runner_ && runner_->running()) {
            closing_ = true;
            runner_->stopNow();
        }
        if (previous)
            previous();
    };
}

bool SeriesWindows::eventFilter(QObject* watched, QEvent* event) {
    // The close event is watched as well as the hook. closing_ tells start(), once run() returns,
    // to show nothing more.
    if (watched == &form_ && event->type() == QEvent::Close && runner_ && runner_->running()) {
        closing_ = true;
        runner_->stopNow();
    }
    // The event is passed on unchanged, so the form still handles its own close.
    return QObject::eventFilter(watched, event);
}

void SeriesWindows::start() {
    // A second start while a series runs only brings its window forward.
    if (runner_ && runner_->running()) {
        showWindow();
        return;
    }
    if (measureState().MeasMode != ModeIdle) {
        platform::messageBox(text::Busy, platform::OkButton, platform::Icon::Information,
                             text::Caption);
        return;
    }
    // A set-up whose folder is still the one made for it gets a new dated folder. After a series
    // has been started, that series' set-up is kept with the new folder; before that, the defaults
    // are rebuilt from the instrument's current settings.
    if (setup.folder == generatedFolder_) {
        // Untouched since it was made: the instrument's defaults as they are now, and a folder
        // of this series' own.
        generatedFolder_ = freshFolder();
        if (setupChosen_)
            setup.folder = generatedFolder_;
        else
            setup = instrumentDefaults(generatedFolder_);
    }
    SeriesDialog dialog(&form_);
    dialog.setSetup(setup);
    std::unique_ptr<series::Runner> runner;
    // The dialog reopens with the set-up just entered until a Runner prepares without problems.
    // Cancel leaves start(), with the entered set-up kept in setup.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return;
        setup = dialog.setup();
        setupChosen_ = true;
        // A new Runner is made for each attempt and is moved into runner_ only after every
        // question has been answered.
        runner = std::make_unique<series::Runner>(setup, series::configuredPumps(), *host_);
        QStringList problems;
        if (runner->prepare(&problems))
            break;
        platform::messageBox(problems.join(QLatin1Char('\r')), platform::OkButton,
                             platform::Icon::Warning, text::Caption);
    }
    // The first cycle takes the place of the kinetics in memory.
    if (!form_.askBeforeReplacingKinetics())
        return;
    // Nothing moves on a real instrument that the operator has not seen and confirmed.
    if (!appState().simulatedInstrument) {
        const QString question =
            text::Confirm.arg(setup.concentrations.size())
                .arg(series::durationText(series::seriesSeconds(setup, runner->plan())))
                .arg(runner->stepTexts().join(QLatin1Char('\r')));
        if (platform::messageBox(question, platform::YesNo, platform::Icon::Question,
                                 text::Caption) != platform::Button::Yes)
            return;
    }

    if (!window_) {
        // A window of its own beside the main window, so that the kinetic runs' charts and the
        // series' progress are seen together.
        // The main window's tool-window placement puts it beside the main window when it is
        // first shown; here it is only kept within the screen.
        window_ = new SeriesWindow(&form_);
        // The window flag makes it a top-level window while form_ stays its parent, so it is
        // destroyed with the main window.
        window_->setWindowFlag(Qt::Window);
        if (const QScreen* screen = form_.screen()) {
            const QRect room = screen->availableGeometry();
            // Each side is capped at the available screen size less a margin (40 px wide, 60 px
            // high), and is never enlarged.
            window_->resize(std::min(window_->width(), room.width() - 40),
                            std::min(window_->height(), room.height() - 60));
        }
        // These connections are made once, with the window. They act on whichever runner_ exists
        // when the signal comes, so they also serve later series.
        QObject::connect(window_, &SeriesWindow::stopRequested, this, [this] {
            if (runner_)
                runner_->stop();
        });
        QObject::connect(window_, &SeriesWindow::pauseToggled, this, [this](bool on) {
            if (runner_)
                runner_->setPaused(on);
        });
        QObject::connect(window_, &SeriesWindow::saveRequested, this, [this] { saveReport(); });
    }
    window_->begin();
    showWindow();

    // running_ keeps the set-up actually started, so that later dialog edits to setup do not
    // change what the report and the cycle titles use.
    running_ = setup;
    setupFile_ = dialog.setupFile();
    startedAt_ = QDateTime::currentDateTime();
    runner_ = std::move(runner);
    outcome_ = series::Outcome{};
    // The action stays disabled while run() is inside and is enabled again when it returns.
    action_->setEnabled(false);
    // run() returns only when the series has ended, so start() returns after the series too.
    const series::Outcome outcome = runner_->run();
    action_->setEnabled(true);
    // When the program is closing, the outcome is not stored or shown.
    if (closing_)
        return; // the program is closing: nothing more is shown
    outcome_ = outcome;
    form_.setStatus(statusbar::IdleReady);
    form_.setActivity(seriesEndText(outcome_, running_.concentrations.size()));
    if (window_) {
        window_->showResult(running_, outcome_);
        showWindow();
    }
}

void SeriesWindows::showWindow() {
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SeriesWindows::saveReport() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Save;
    request.title = QStringLiteral(" Save series report");
    // The suggested file name lies in the running series' folder.
    request.fileName = QDir(running_.folder).filePath(QStringLiteral("series_report.html"));
    request.filter = text::ReportFilter;
    request.defaultExtension = QStringLiteral("html");
    const auto result = platform::runFileDialog(request, window_);
    if (!result.accepted)
        return;
    series::ReportHeader header;
    // The header's date is the time the series started, not the time the report is saved.
    header.date = startedAt_;
    header.instrument =
        mainwindowtext::windowTitle(settings().DeviceName, appState().simulatedInstrument);
    header.setupFile = setupFile_;
    if (TFormNotes* notes = auxiliaryState().FormNotes)
        header.notes = notes->lines();
    QString error;
    // A failed save names the file, then the error on a new line.
    if (!series::saveReport(result.fileName, running_, outcome_, &error, header))
        platform::messageBox(result.fileName + QLatin1Char('\r') + error, platform::OkButton,
                             platform::Icon::Warning, text::Caption);
}
