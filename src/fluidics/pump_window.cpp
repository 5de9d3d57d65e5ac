/*
 * Drives one or two pumps by hand buttons and by scripts, and polls their reports. Each hand
 * button goes through handAction, which checks that the action is allowed, sets the pump's status
 * code and calls a pumpcontrol routine. A script run goes through the per-pump single-shot timer
 * tim and the counter countScript. sbRunClick sets the counter to 0, and on each timeout timTimer
 * asks runnerStep whether to open a file (startScript, counter 1), to end, or to read the next
 * line of Memo. For a line, readJob and executeJob run, and planJob's plan presses buttons, sends
 * the routine and rearms tim for the line's duration. TimerDiagnoz is started by hand actions and
 * runs, and it feeds reports, progress and volume to the controls. Closing stops every timer and
 * both pumps and saves the window position.
 */
#include "fluidics/pump_window.h"

#include "fluidics/edit_script_dialog.h"
#include "fluidics/pump_control.h"
#include "fluidics/pump_parts_ui.h"
#include "fluidics/pump_script.h"
#include "link/commands.h"
#include "link/reply.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "state/sounds.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

namespace {

const QString kCaption = QStringLiteral("Pump Control");
// Converts a pump index to the unsigned type used to index the per-pump arrays.
std::size_t at(int p) {
    return static_cast<std::size_t>(p);
}

} // namespace

TPumpMainForm::TPumpMainForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    FormCreate();
}

TPumpMainForm::~TPumpMainForm() = default;

int TPumpMainForm::pumpCount() const {
    // A PumpCount of 2 or more shows two pumps; any other value shows one.
    return pumpSettings().PumpCount >= 2 ? 2 : 1;
}

void TPumpMainForm::FormCreate() {
    // The pump settings in memory are the live ones (read at start, changed by the options and
    // the device setup); reading the store again here would undo a pump type chosen since.
    const PumpSettings& settings = pumpSettings();
    setWindowTitle(kCaption);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // The controls of both pumps are always built; the second pump's are only hidden when
    // pumpCount is 1.
    for (int p = 0; p < 2; ++p)
        createPump(p);

    separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    sbDrPin =
        pumpui::toolButton(this, QStyle::SP_TitleBarShadeButton, QStringLiteral("Stay on top"));
    // Checked to match the stay-on-top flag set just above.
    sbDrPin->setChecked(true);
    connect(sbDrPin, &QToolButton::toggled, this,
            [this](bool on) { pumpui::setStayOnTop(this, on); });
    sbScript = pumpui::toolButton(this, QStyle::SP_FileDialogContentsView, QString());
    connect(sbScript, &QToolButton::toggled, this, [this](bool wide) { sbScriptClick(wide); });

    Shape1 = new PumpLamp(this);
    Shape1->registerWithLink();

    for (int p = 0; p < 2; ++p) {
        // Setting the spin box runs seSpeedChange, which clamps the stored speed to the fast speed
        // and writes it back into the settings.
        pump[at(p)].seSpeed->setValue(settings.PumpSpeed[at(p)]);
        pump[at(p)].prb->hide();
        pump[at(p)].group->setVisible(p < pumpCount());
        pump[at(p)].stt->setVisible(p < pumpCount());
        // The volume origin and its display start at 0 each time the window is created.
        fluidicsState().pumps[at(p)].zeroVolume = 0;
        pump[at(p)].stVol->setText(QStringLiteral("0"));
    }
    // Where the operator left it; the first time it opens beside the main window.
    if (pumpWindowPositionKept(settings))
        move(settings.windowLeft, settings.windowTop);
    // The window opens narrow, so the script buttons stay hidden until sbScript is toggled.
    applyLayout(false);

    // Nothing here starts TimerDiagnoz. The 20 s interval holds until StartTimer fires once after
    // 1 s and sets 2 s. The timer itself first runs when a hand action or a script run starts it.
    TimerDiagnoz.setInterval(20000);
    connect(&TimerDiagnoz, &QTimer::timeout, this, [this] { TimerDiagnozTimer(); });
    StartTimer.setSingleShot(true);
    connect(&StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
    StartTimer.start(1000);
    // The rain sound repeats every RainWaitMs while lbRain is set; once lbRain is cleared, the
    // next tick stops the timer even if stopRain was not called.
    connect(&RainTimer, &QTimer::timeout, this, [this] {
        if (lbRain)
            Wav(SoundRain);
        else
            RainTimer.stop();
    });
}

void TPumpMainForm::createPump(int p) {
    PumpControls& c = pump[at(p)];
    c.group = new QGroupBox(p == 0 ? QStringLiteral("Pump1") : QStringLiteral("Pump2"), this);
    c.sbReset = pumpui::toolButton(c.group, QStyle::SP_MediaSkipBackward, QStringLiteral("Reset"));
    c.sbPump =
        pumpui::toolButton(c.group, QStyle::SP_ArrowUp, QStringLiteral("Pump (Out syringe)"));
    c.sbDrain = pumpui::toolButton(c.group, QStyle::SP_ArrowDown,
                                   p == 0 ? QStringLiteral("Drain (In syringe)")
                                          : QStringLiteral("Drain  (In syringe)"));
    c.sbFastDrain = pumpui::toolButton(c.group, QStyle::SP_MediaSeekBackward,
                                       QStringLiteral("Fast drain (In syringe)"));
    c.sbStop = pumpui::toolButton(c.group, QStyle::SP_MediaStop, QStringLiteral("Stop"));
    c.sbPause = pumpui::toolButton(c.group, QStyle::SP_MediaPause, QStringLiteral("Pause"));
    c.sbPause->hide();
    c.sbPause->setEnabled(false); // only script Pause lines press it

    c.hand = new QButtonGroup(this);
    // Because the group is exclusive, checking one hand button unchecks the others, so the group
    // shows a single current action. sbPause is not in the group, which is why plans release it
    // separately.
    c.hand->setExclusive(true);
    const std::pair<QToolButton*, HandAction> hand[] = {
        {c.sbReset, ResetAction},         {c.sbPump, PumpAction}, {c.sbDrain, DrainAction},
        {c.sbFastDrain, FastDrainAction}, {c.sbStop, StopAction},
    };
    // The buttons sit 31 px apart from x = 8: Reset 8, Pump 39, Drain 70, Fast drain 101, Stop
    // 132, and Pause after them at 163.
    int x = 8;
    for (const auto& [button, action] : hand) {
        c.hand->addButton(button);
        button->setProperty("tag", p);
        button->move(x, 18);
        x += 31;
        connect(button, &QToolButton::clicked, this, [this, p, a = action] { handAction(p, a); });
    }
    c.sbPause->move(x, 18);
    // Stop starts checked as the pump's idle state.
    c.sbStop->setChecked(true);

    c.seSpeed = new QSpinBox(c.group);
    c.seSpeed->setRange(1, 10000);
    c.seSpeed->setValue(10000);
    c.seSpeed->setToolTip(QStringLiteral("Speed"));
    c.seSpeed->setGeometry(198, 20, 60, 24);
    // valueChanged also fires on setValue calls from code, so the speeds set by FormCreate and by
    // script lines pass through seSpeedChange too.
    connect(c.seSpeed, &QSpinBox::valueChanged, this, [this, p] { seSpeedChange(p); });
    c.speedUnit = new QLabel(QStringLiteral("ul/min"), c.group);
    c.speedUnit->setGeometry(260, 20, 44, 24);

    c.lbTime = new QLabel(QStringLiteral("Time"), c.group);
    c.lbTime->setGeometry(8, 52, 40, 20);
    c.lbTime->hide();
    c.volCaption = new QLabel(QStringLiteral("Vol."), c.group);
    c.volCaption->setToolTip(pumpui::VolumeNote);
    c.stVol = pumpui::volumeDisplay(c.group, [this, p] { stVolClick(p); });

    c.prb = new QProgressBar(c.group);
    c.prb->setToolTip(QStringLiteral("Syringe position"));
    c.prb->setTextVisible(false);

    c.sbRun = pumpui::toolButton(c.group, QStyle::SP_MediaPlay, QStringLiteral("Run script"));
    c.sbStopScript =
        pumpui::toolButton(c.group, QStyle::SP_BrowserStop, QStringLiteral("Stop script"));
    c.sbEdit = pumpui::toolButton(c.group, QStyle::SP_FileDialogDetailedView,
                                  QStringLiteral("New/Edit script"));
    // The three script buttons start at x = 322, 31 px apart; applyLayout shows them only in the
    // wide layout.
    int sx = 322;
    for (QToolButton* b : {c.sbRun, c.sbStopScript, c.sbEdit}) {
        b->setCheckable(false);
        b->setProperty("tag", p);
        b->move(sx, 18);
        sx += 31;
    }
    c.sbStopScript->setEnabled(false);
    connect(c.sbRun, &QToolButton::clicked, this, [this, p] { sbRunClick(p); });
    connect(c.sbStopScript, &QToolButton::clicked, this, [this, p] { sbStopScriptClick(p); });
    connect(c.sbEdit, &QToolButton::clicked, this, [this, p] { sbEditClick(p); });

    // The status label belongs to the window, not the group, so applyLayout can place it below the
    // group at top + 100.
    c.stt = new QLabel(pumptext::PressReset, this);

    // Single shot: each script step has to rearm the timer itself, so a step that returns early
    // halts the run.
    tim[at(p)].setSingleShot(true);
    connect(&tim[at(p)], &QTimer::timeout, this, [this, p] { timTimer(p); });
}

void TPumpMainForm::applyLayout(bool wide) {
    const pumpui::Layout& l = wide ? pumpui::Wide : pumpui::Narrow;
    for (int p = 0; p < 2; ++p) {
        PumpControls& c = pump[at(p)];
        // Pump 2 sits one PumpHeight below pump 1.
        const int top = 4 + p * pumpui::PumpHeight;
        c.group->setGeometry(4, top, l.group, 98);
        c.prb->setGeometry(8, 76, l.progress, 14);
        c.stt->setGeometry(4, top + 100, l.status, 16);
        c.stVol->setGeometry(l.volumeLeft, 50, 40, 20);
        c.volCaption->setGeometry(l.volumeLeft - 30, 50, 28, 20);
        for (QToolButton* b : {c.sbRun, c.sbStopScript, c.sbEdit})
            b->setVisible(wide);
    }
    const int height = pumpCount() == 1 ? pumpui::OnePumpHeight : pumpui::TwoPumpsHeight;
    // The y position just below the last shown pump, where the separator and the bottom buttons
    // go.
    const int line = 4 + pumpCount() * pumpui::PumpHeight + 2;
    separator->setGeometry(4, line, l.separator, 2);
    sbDrPin->move(4, line + 6);
    Shape1->move(40, line + 14);
    sbScript->move(l.scriptButtonLeft, line + 6);
    sbScript->setToolTip(QString::fromLatin1(l.hint));
    setFixedSize(l.window, height);
}

void TPumpMainForm::sbScriptClick(bool wide) {
    applyLayout(wide);
}

void TPumpMainForm::StartTimerTimer() {
    // Runs once, one second after the window is created.
    releaseStaleExchange();
    TimerDiagnoz.setInterval(2000);
}

// --- hand actions --------------------------------------------------------------------------------

void TPumpMainForm::handAction(int p, HandAction action) {
    PumpControls& c = pump[at(p)];
    // A refused action shows Refused and plays the error sound; nothing is sent and the status
    // code is left unchanged.
    if (!pumpcontrol::handActionAllowed()) {
        c.stt->setText(pumptext::Refused);
        Wav(SoundError);
        return;
    }
    const PumpSettings& s = pumpSettings();
    const int v = pumpcontrol::handSpeed(s, p);
    struct Step {
        int interval;
        int status;
        const QString& text;
    };
    // start(interval) also sets the polling interval: a report is read after 1 s for fast drain, 2
    // s for reset, pump and drain, and 5 s for stop, and polling keeps that interval until it is
    // changed.
    const Step step = [&]() -> Step {
        switch (action) {
        case ResetAction:
            return {2000, 2, pumptext::Reset};
        case PumpAction:
            return {2000, 3, pumptext::Pump};
        case DrainAction:
            return {2000, 1, pumptext::Drain};
        case FastDrainAction:
            return {1000, 0, pumptext::FastDrain};
        case StopAction:
            break;
        }
        // StopAction breaks out of the switch to this default, and so would any value not listed.
        return {5000, 4, pumptext::Stop};
    }();
    TimerDiagnoz.start(step.interval);
    PumpUnit& unit = fluidicsState().pumps[at(p)];
    unit.statusCode = step.status;
    unit.statusExtra = 0;
    c.stt->setText(step.text);
    switch (action) {
    case ResetAction:
        pumpcontrol::Reset(p);
        break;
    case PumpAction:
        // Pump passes the negated UntilStopped as its amount and Drain passes 0. Only Fast drain
        // uses the fast speed instead of the hand speed.
        pumpcontrol::Pump(p, -pumpcontrol::UntilStopped, v);
        break;
    case DrainAction:
        pumpcontrol::Drain(p, 0, v);
        break;
    case FastDrainAction:
        pumpcontrol::Drain(p, 0, s.PumpFastSpeed);
        break;
    case StopAction:
        pumpcontrol::Stop(p);
        break;
    }
}

void TPumpMainForm::seSpeedChange(int p) {
    QSpinBox* edit = pump[at(p)].seSpeed;
    const int fast = pumpSettings().PumpFastSpeed;
    // A value above the fast speed is replaced; the setValue call re-enters this method with the
    // fast speed, and the return keeps this call from storing the value a second time.
    if (edit->value() > fast) {
        edit->setValue(fast); // comes back here with the fast speed
        return;
    }
    const int v = edit->value();
    // The step depends on both the new value and the previous one, so previousSpeed_ must be
    // updated after this call.
    edit->setSingleStep(pumpcontrol::speedSpinStep(v, previousSpeed_[at(p)]));
    pumpSettings().PumpSpeed[at(p)] = v;
    previousSpeed_[at(p)] = v;
}

void TPumpMainForm::stVolClick(int p) {
    // Clicking the volume display makes the current position the new zero.
    pumpcontrol::zeroVolume(fluidicsState().pumps[at(p)], pumpSettings().PumpVolPerStep);
    pump[at(p)].stVol->setText(QStringLiteral("0"));
}

void TPumpMainForm::showVolume(int p) {
    pump[at(p)].stVol->setText(QString::number(
        pumpcontrol::volumeShown(fluidicsState().pumps[at(p)], pumpSettings().PumpVolPerStep)));
}

// --- scripts -------------------------------------------------------------------------------------

void TPumpMainForm::sbEditClick(int p) {
    TEditScript editor(p, this);
    // Modal; the editor is given the pump index.
    editor.exec();
}

void TPumpMainForm::sbRunClick(int p) {
    PumpControls& c = pump[at(p)];
    // start() without an argument keeps the current interval.
    TimerDiagnoz.start();
    c.lbTime->show();
    // Counter 0 makes runnerStep return Start, so the file dialog opens 100 ms later.
    countScript[at(p)] = 0;
    tim[at(p)].start(100);
    c.prb->setValue(0);
    c.prb->show();
}

void TPumpMainForm::timTimer(int p) {
    stopRain();
    tim[at(p)].stop();
    int& count = countScript[at(p)];
    // countScript holds the 1-based position of the next line to run in Memo.
    switch (runnerStep(count, static_cast<int>(Memo[at(p)].size()))) {
    case RunnerStep::Start:
        startScript(p);
        return;
    case RunnerStep::End:
        endScript(p);
        return;
    case RunnerStep::Execute:
        break;
    }
    const JobReading reading = readJob(PumpKind::Syringe, Memo[at(p)].at(count - 1), count);
    pump[at(p)].stt->setText(reading.status);
    // A number that does not match the line's position only warns; the line still runs.
    if (!reading.numberMatches || !reading.timeReadable)
        platform::showMessage(pumptext::LineError + QString::number(count));
    // A line whose time cannot be read has no duration to arm: the run halts there.
    if (!reading.timeReadable)
        return;
    job[at(p)] = reading.job;
    // The counter advances before the line runs, so the next timeout reads the following line.
    ++count;
    executeJob(p);
}

void TPumpMainForm::startScript(int p) {
    PumpControls& c = pump[at(p)];
    QString& file = pumpSettings().PumpScriptFile[at(p)];
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.fileName = file;
    request.filter = pumptext::ScriptFilter;
    request.defaultExtension = pumptext::ScriptExtension;
    const platform::FileDialogResult chosen = platform::runFileDialog(request, this);
    // Cancelled: nothing runs, for either pump.
    if (!chosen.accepted) {
        c.prb->hide();
        c.lbTime->hide();
        return;
    }
    file = chosen.fileName;
    QStringList lines;
    // On a read error tim is not rearmed, so the run stops here.
    if (!pumpscript::readFile(file, &lines)) {
        platform::showMessage(pumptext::ScriptFileError);
        return;
    }
    // A volume beyond one run would be cut short without a word: such a script does not start.
    const PumpSettings& s = pumpSettings();
    if (const int line =
            firstLineBeyondOneRun(PumpKind::Syringe, lines, s.PumpVolPerStep, s.PumpFastSpeed)) {
        platform::showMessage(
            pumptext::lineVolumeTooLarge(line, largestRunVolume(s.PumpVolPerStep)));
        c.prb->hide();
        c.lbTime->hide();
        return;
    }
    // Memo is replaced only after every check has passed.
    Memo[at(p)] = lines;
    // A short script leaves Run enabled and Stop script disabled for the whole run.
    if (scriptStoppable(PumpKind::Syringe, static_cast<int>(lines.size()))) {
        c.sbStopScript->setEnabled(true);
        c.sbRun->setEnabled(false);
    }
    countScript[at(p)] = 1;
    // The first line runs 10 ms later through the Execute step.
    tim[at(p)].start(10);
}

void TPumpMainForm::endScript(int p) {
    PumpControls& c = pump[at(p)];
    c.sbRun->setEnabled(true);
    c.sbStopScript->setEnabled(false);
    c.stt->setText(pumptext::EndOfScript);
    c.prb->hide();
    c.lbTime->hide();
}

void TPumpMainForm::press(int p, PumpButton button) {
    PumpControls& c = pump[at(p)];
    switch (button) {
    case PumpButton::Reset:
        c.sbReset->setChecked(true);
        break;
    case PumpButton::Pump:
        c.sbPump->setChecked(true);
        break;
    case PumpButton::Drain:
        c.sbDrain->setChecked(true);
        break;
    case PumpButton::FastDrain:
        c.sbFastDrain->setChecked(true);
        break;
    case PumpButton::Stop:
        c.sbStop->setChecked(true);
        break;
    case PumpButton::Pause:
        c.sbPause->setChecked(true);
        break;
    case PumpButton::FastPump:
    case PumpButton::None:
        break;
    }
}

void TPumpMainForm::executeJob(int p) {
    PumpControls& c = pump[at(p)];
    const PumpJob& j = job[at(p)];
    const PumpSettings& s = pumpSettings();
    const JobPlan plan = planJob(PumpKind::Syringe, j, s.PumpVolPerStep, s.PumpFastSpeed);
    // For an action without code, only the message is shown: tim is not rearmed, so the run halts
    // on this line.
    if (!plan.known) {
        platform::showMessage(pumptext::unknownAction(j.action, p + 1));
        return;
    }
    markScriptLine(PumpKind::Syringe, p + 1, j);
    // setChecked does not emit clicked, so pressing a button here does not run handAction; the
    // routine is sent below.
    press(p, plan.press);
    if (plan.releasePause)
        c.sbPause->setChecked(false);
    if (plan.speedEdit)
        c.seSpeed->setValue(*plan.speedEdit);
    if (plan.statusCode) {
        PumpUnit& unit = fluidicsState().pumps[at(p)];
        unit.statusCode = *plan.statusCode;
        unit.statusExtra = 0;
    }
    switch (plan.routine) {
    case Routine::Drain:
        pumpcontrol::Drain(p, plan.amount, plan.speed);
        break;
    case Routine::Pump:
        pumpcontrol::Pump(p, plan.amount, plan.speed);
        break;
    case Routine::Reset:
        pumpcontrol::Reset(p);
        break;
    case Routine::Stop:
        pumpcontrol::Stop(p);
        break;
    case Routine::None:
        break;
    }
    if (plan.ring)
        Wav(SoundRing);
    // The progress bar's maximum is the duration in ms, so TimerDiagnoz can show the elapsed time
    // of the line directly against it.
    tim[at(p)].start(j.durationMs);
    c.prb->setMaximum(j.durationMs);
    lineStart[at(p)].start();
    // The rain starts after tim is armed; the next timTimer call stops it first thing.
    if (plan.rain)
        startRain();
}

// The pause sounds until the step timer's next event ends it.
void TPumpMainForm::startRain() {
    lbRain = true;
    Wav(SoundRain);
    RainTimer.start(RainWaitMs);
}

void TPumpMainForm::stopRain() {
    lbRain = false;
    RainTimer.stop();
}

void TPumpMainForm::sbStopScriptClick(int p) {
    PumpControls& c = pump[at(p)];
    // Stopping tim keeps the next line from running. No stop is sent, so the pump keeps what the
    // current line sent.
    tim[at(p)].stop();
    c.sbRun->setEnabled(true);
    c.sbStopScript->setEnabled(false);
    // Clearing Memo and the counter makes the next run open the file dialog again.
    Memo[at(p)].clear();
    countScript[at(p)] = 0;
    c.prb->hide();
    c.stt->setText(pumptext::EndOfScript);
    c.lbTime->hide();
    stopRain();
}

// --- diagnostics ---------------------------------------------------------------------------------

void TPumpMainForm::checkReport(int p, int reported) {
    PumpControls& c = pump[at(p)];
    PumpUnit& unit = fluidicsState().pumps[at(p)];
    // Report 5 is end of travel: Stop is checked, the pump is powered off, the volume is zeroed
    // and the syringe bar is shown.
    if (reported == 5) {
        c.sbStop->setChecked(true);
        PumpPower(static_cast<std::uint8_t>(p), QStringLiteral("Off"));
        pumpcontrol::zeroVolume(unit, pumpSettings().PumpVolPerStep);
        c.prb->show();
        endOfTravelSeen_[at(p)] = true;
    }
    // Until its first end of travel a pump's status line belongs to the operator's actions.
    if (!endOfTravelSeen_[at(p)])
        return;
    // When reportText gives nothing, the status line keeps its text.
    if (const auto text = pumpcontrol::reportText(p, reported, unit.statusCode))
        c.stt->setText(*text);
}

void TPumpMainForm::TimerDiagnozTimer() {
    // During a scan the whole tick is skipped: no reports, progress or volume.
    if (measureState().ScanActive)
        return;
    for (int p = 0; p < pumpCount(); ++p) {
        // pumpReport may be unset, and then no reports are read.
        if (pumpReport) {
            if (const auto reported = pumpReport(p))
                checkReport(p, *reported);
        }
        // lineStart is invalid until a script line has run, so the progress bar is left alone
        // before that.
        if (lineStart[at(p)].isValid())
            pump[at(p)].prb->setValue(static_cast<int>(
                std::min<qint64>(lineStart[at(p)].elapsed(), pump[at(p)].prb->maximum())));
        showVolume(p);
    }
}

// --- closing -------------------------------------------------------------------------------------

void TPumpMainForm::closeEvent(QCloseEvent* event) {
    TimerDiagnoz.stop();
    // A script left running would start the pumps again at its next line.
    for (int p = 0; p < 2; ++p) {
        // Rearming is prevented so that no later line starts a pump after the window closes.
        tim[at(p)].stop();
        countScript[at(p)] = 0;
        pump[at(p)].sbRun->setEnabled(true);
        pump[at(p)].sbStopScript->setEnabled(false);
    }
    stopRain();
    // Both pumps are stopped, including one that is hidden.
    pumpcontrol::Stop(0);
    pumpcontrol::Stop(1);
    PumpSettings& s = pumpSettings();
    s.windowLeft = pos().x();
    s.windowTop = pos().y();
    // The window position is saved into the settings first, so that it is written along with them.
    WritePumpSettings();
    event->accept();
    emit closed();
}
