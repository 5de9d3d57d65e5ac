/*
 * Drives a single peristaltic pump from a tool window. The hand buttons call pumpRoutines
 * directly. A script read from a file runs line by line on the single-shot Timer1, and each step
 * is planned by planJob and then pressed, timed and sounded here. The window writes the live speed
 * and volume state into pumpSettings and fluidicsState as it goes, and TimerProgresPuls and
 * TimerDiagnoz refresh the volume shown. Closing stops every timer and the pump before the
 * settings and window position are written.
 */
#include "fluidics/perist_window.h"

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
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace {

const QString kCaption = QStringLiteral("Peristaltic Pump Control");
// The spin box's widest range; FormCreate later narrows it to the fast speed.
constexpr int kMaxSpinValue = 10000;

} // namespace

TPumpPeristForm::TPumpPeristForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    FormCreate();
}

TPumpPeristForm::~TPumpPeristForm() = default;

void TPumpPeristForm::FormCreate() {
    // As the syringe window: the settings in memory are the live ones.
    PumpSettings& s = pumpSettings();
    setWindowTitle(kCaption);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    GroupBox1 = new QGroupBox(QStringLiteral("Pump1"), this);
    sbFastPump1 = pumpui::toolButton(GroupBox1, QStyle::SP_MediaSeekForward,
                                     QStringLiteral("Fast Pump (10 ul only)"));
    sbPump1 = pumpui::toolButton(GroupBox1, QStyle::SP_ArrowUp, QStringLiteral("Pump"));
    sbDrain1 = pumpui::toolButton(GroupBox1, QStyle::SP_ArrowDown, QStringLiteral("Drain"));
    sbFastDrain1 =
        pumpui::toolButton(GroupBox1, QStyle::SP_MediaSeekBackward, QStringLiteral("Fast Drain"));
    sbStop1 = pumpui::toolButton(GroupBox1, QStyle::SP_MediaStop, QStringLiteral("Stop"));
    sbPause1 = pumpui::toolButton(GroupBox1, QStyle::SP_MediaPause, QStringLiteral("Pause"));

    hand = new QButtonGroup(this);
    // The five motion buttons are exclusive. Pause stays outside the group and toggles on its own.
    hand->setExclusive(true);
    int x = 8;
    for (QToolButton* b : {sbFastPump1, sbPump1, sbDrain1, sbFastDrain1, sbStop1}) {
        hand->addButton(b);
        b->move(x, 18);
        // The buttons sit 31 px apart starting from x 8, which places Pause at 163.
        x += 31;
    }
    sbPause1->move(x, 18);
    sbStop1->setChecked(true);
    connect(sbFastPump1, &QToolButton::clicked, this, [this] { sbFastPump1Click(); });
    connect(sbPump1, &QToolButton::clicked, this, [this] { sbPump1Click(); });
    connect(sbDrain1, &QToolButton::clicked, this, [this] { sbDrain1Click(); });
    connect(sbFastDrain1, &QToolButton::clicked, this, [this] { sbFastDrain1Click(); });
    connect(sbStop1, &QToolButton::clicked, this, [this] { sbStop1Click(); });
    connect(sbPause1, &QToolButton::clicked, this, [this](bool on) { sbPause1Click(on); });

    seSpeed1 = new QSpinBox(GroupBox1);
    seSpeed1->setRange(1, kMaxSpinValue);
    // This value is set before the change handler is connected, so it is not stored.
    seSpeed1->setValue(kMaxSpinValue);
    seSpeed1->setToolTip(QStringLiteral("Speed"));
    seSpeed1->setGeometry(198, 20, 60, 24);
    connect(seSpeed1, &QSpinBox::valueChanged, this, [this] { seSpeed1Change(); });
    auto* unit = new QLabel(QStringLiteral("ul/min"), GroupBox1);
    unit->setGeometry(260, 20, 44, 24);

    Chb1_1 = new QCheckBox(QStringLiteral("+/- 1"), GroupBox1);
    Chb1_1->setGeometry(8, 50, 70, 20);
    // Toggling the fine step reruns the speed handler so the step size changes at once.
    connect(Chb1_1, &QCheckBox::toggled, this, [this] { seSpeed1Change(); });

    volCaption = new QLabel(QStringLiteral("Vol."), GroupBox1);
    volCaption->setToolTip(pumpui::VolumeNote);
    stVol0 = pumpui::volumeDisplay(GroupBox1, [this] { stVol0Click(); });

    prb1 = new QProgressBar(GroupBox1);
    prb1->setToolTip(QStringLiteral("Position"));
    prb1->setTextVisible(false);

    sbRun1 = pumpui::toolButton(GroupBox1, QStyle::SP_MediaPlay, QStringLiteral("Run script"));
    sbStopScript1 =
        pumpui::toolButton(GroupBox1, QStyle::SP_BrowserStop, QStringLiteral("Stop script"));
    sbEdit1 = pumpui::toolButton(GroupBox1, QStyle::SP_FileDialogDetailedView,
                                 QStringLiteral("New/Edit script"));
    int sx = 322;
    for (QToolButton* b : {sbRun1, sbStopScript1, sbEdit1}) {
        // The script buttons act as plain push buttons.
        b->setCheckable(false);
        b->move(sx, 18);
        sx += 31;
    }
    sbStopScript1->setEnabled(false);
    connect(sbRun1, &QToolButton::clicked, this, [this] { sbRun1Click(); });
    connect(sbStopScript1, &QToolButton::clicked, this, [this] { sbStopScript1Click(); });
    connect(sbEdit1, &QToolButton::clicked, this, [this] { sbEdit1Click(); });

    stt1 = new QLabel(this);

    separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    sbDrPin =
        pumpui::toolButton(this, QStyle::SP_TitleBarShadeButton, QStringLiteral("Stay on top"));
    sbDrPin->setChecked(true);
    connect(sbDrPin, &QToolButton::toggled, this,
            [this](bool on) { pumpui::setStayOnTop(this, on); });
    sbScript = pumpui::toolButton(this, QStyle::SP_FileDialogContentsView, QString());
    connect(sbScript, &QToolButton::toggled, this, [this](bool wide) { sbScriptClick(wide); });

    // Where the operator left it; the first time it opens beside the main window.
    if (pumpWindowPositionKept(s))
        move(s.windowLeft, s.windowTop);
    Shape1 = new PumpLamp(this);
    Shape1->registerWithLink();
    prb1->hide();
    // The window drives one pump at a fixed fast speed of 500, and its volume count starts from
    // zero.
    s.PumpCount = 1;
    fluidicsState().pumps[0].zeroVolume = 0;
    stVol0->setText(QStringLiteral("0"));
    s.PumpFastSpeed = 500;
    {
        // Narrowing the range is no operator's change of the speed.
        const QSignalBlocker quiet(seSpeed1);
        // Without the blocker, narrowing would run seSpeed1Change and store the clamped 500 as
        // PumpSpeed[0] before the stored speed is applied below.
        seSpeed1->setMaximum(s.PumpFastSpeed);
    }
    sbPause1->show();
    sbPause1->setEnabled(false); // until the first fast pump
    // A stored speed above 500 is shown as the new maximum.
    seSpeed1->setValue(s.PumpSpeed[0]);
    applyLayout(false);

    // Timer1 is one step of the script: each line restarts it with its own duration.
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // setInterval only sets the period; in this window TimerDiagnoz is started when the pause is
    // released.
    TimerDiagnoz.setInterval(20000);
    connect(&TimerDiagnoz, &QTimer::timeout, this, [this] { TimerDiagnozTimer(); });
    TimerProgresPuls.setInterval(1000);
    connect(&TimerProgresPuls, &QTimer::timeout, this, [this] { TimerProgresPulsTimer(); });
    StartTimer.setSingleShot(true);
    connect(&StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
    // One second after creation StartTimerTimer releases any stale link exchange and shortens the
    // refresh period.
    StartTimer.start(1000);
    connect(&RainTimer, &QTimer::timeout, this, [this] {
        // The rain sound repeats every RainWaitMs while lbRain holds, and the timer stops itself
        // once the flag is cleared.
        if (lbRain)
            Wav(SoundRain);
        else
            RainTimer.stop();
    });
}

void TPumpPeristForm::applyLayout(bool wide) {
    const pumpui::Layout& l = wide ? pumpui::Wide : pumpui::Narrow;
    GroupBox1->setGeometry(4, 4, l.group, 98);
    prb1->setGeometry(8, 76, l.progress, 14);
    stt1->setGeometry(4, 104, l.status, 16);
    stVol0->setGeometry(l.volumeLeft, 50, 40, 20);
    volCaption->setGeometry(l.volumeLeft - 30, 50, 28, 20);
    // The script buttons are visible only in the wide layout.
    for (QToolButton* b : {sbRun1, sbStopScript1, sbEdit1})
        b->setVisible(wide);
    const int line = 4 + pumpui::PumpHeight + 2;
    separator->setGeometry(4, line, l.separator, 2);
    sbDrPin->move(4, line + 6);
    Shape1->move(40, line + 14);
    sbScript->move(l.scriptButtonLeft, line + 6);
    sbScript->setToolTip(QString::fromLatin1(l.hint));
    setFixedSize(l.window, pumpui::OnePumpHeight);
}

void TPumpPeristForm::sbScriptClick(bool wide) {
    applyLayout(wide);
}

void TPumpPeristForm::StartTimerTimer() {
    releaseStaleExchange();
    TimerDiagnoz.setInterval(10000);
}

// --- hand actions --------------------------------------------------------------------------------

bool TPumpPeristForm::refused() {
    // Returns true when a hand action is not allowed now, and the status line then says so.
    if (pumpcontrol::handActionAllowed())
        return false;
    stt1->setText(pumptext::Refused);
    return true;
}

void TPumpPeristForm::sbFastDrain1Click() {
    sbPause1->show();
    if (refused())
        return;
    TimerDiagnoz.setInterval(500);
    stt1->setText(pumptext::FastDrain);
    pumpRoutines.Drain(0, pumpSettings().PumpFastSpeed);
}

void TPumpPeristForm::sbDrain1Click() {
    sbPause1->show();
    TimerDiagnoz.setInterval(1000);
    stt1->setText(pumptext::Drain);
    pumpRoutines.Drain(0, pumpSettings().PumpSpeed[0]);
}

void TPumpPeristForm::sbPump1Click() {
    sbPause1->show();
    stt1->setText(pumptext::Dose);
    // The dose text is shown first and is replaced by the refusal when the action is refused.
    if (refused())
        return;
    TimerDiagnoz.setInterval(1000);
    pumpRoutines.Pump(-PeristalticDose, pumpSettings().PumpSpeed[0]);
}

void TPumpPeristForm::sbFastPump1Click() {
    // Pause becomes usable at the first fast pump, even a refused one.
    sbPause1->setEnabled(true);
    if (refused()) {
        Wav(SoundError);
        return;
    }
    TimerDiagnoz.setInterval(10000);
    PumpUnit& unit = fluidicsState().pumps[0];
    // The unit's status is cleared before the fast pump starts.
    unit.statusCode = 0;
    unit.statusExtra = 0;
    stt1->setText(pumptext::FastPump);
    pumpRoutines.Pump(-PeristalticFastDose, pumpSettings().PumpFastSpeed);
}

void TPumpPeristForm::sbStop1Click() {
    TimerDiagnoz.setInterval(1000);
    stt1->setText(pumptext::Stop);
    pumpRoutines.Stop();
    // Stop hides Pause and the progress bar until the next motion.
    sbPause1->hide();
    prb1->hide();
}

void TPumpPeristForm::sbPause1Click(bool pressed) {
    if (pressed) {
        TimerDiagnoz.setInterval(1000);
        // Stops the pump but keeps the record of its motion for the release.
        PumpStop(0);
        stt1->setText(pumptext::Pause);
        return;
    }
    // The diagnostic timer is held off while resume works, then started again.
    TimerDiagnoz.stop();
    const QString text = pumpRoutines.resume();
    // An empty resume text leaves the status line as it was.
    if (!text.isEmpty())
        stt1->setText(text);
    TimerDiagnoz.start();
}

void TPumpPeristForm::seSpeed1Change() {
    const int v = seSpeed1->value();
    if (Chb1_1->isChecked()) {
        // With the fine step checked, the speed moves by 1.
        seSpeed1->setSingleStep(1);
    } else {
        if (v > kMaxSpinValue) {
            seSpeed1->setValue(kMaxSpinValue);
            return;
        }
        // Otherwise the step follows from the new and the previous speed.
        seSpeed1->setSingleStep(pumpcontrol::speedSpinStep(v, previousSpeed_));
    }
    // The speed goes into the settings at once; hand Drain and Pump read it from there.
    pumpSettings().PumpSpeed[0] = v;
    previousSpeed_ = v;
}

void TPumpPeristForm::stVol0Click() {
    pumpcontrol::zeroVolume(fluidicsState().pumps[0], pumpSettings().PumpVolPerStep);
    stVol0->setText(QStringLiteral("0"));
}

void TPumpPeristForm::showVolume() {
    stVol0->setText(QString::number(
        pumpcontrol::volumeShown(fluidicsState().pumps[0], pumpSettings().PumpVolPerStep)));
}

void TPumpPeristForm::TimerProgresPulsTimer() {
    showVolume();
    if (lineStart.isValid())
        prb1->setValue(static_cast<int>(lineStart.elapsed() / 1000));
}

void TPumpPeristForm::TimerDiagnozTimer() {
    // The volume is not refreshed while a scan runs.
    if (measureState().ScanActive)
        return;
    showVolume();
}

// --- scripts -------------------------------------------------------------------------------------

void TPumpPeristForm::sbEdit1Click() {
    // The editor works on pump 0's script file. Memo1 here is left unchanged, since a run reads
    // its file anew.
    TEditScript editor(0, this);
    editor.exec();
}

void TPumpPeristForm::sbRun1Click() {
    countScript = 0;
    // countScript 0 is what runnerStep sees at the first Timer1 event, 100 ms later.
    Timer1.start(100);
}

void TPumpPeristForm::Timer1Timer() {
    // A new step ends any pause sound left from the previous line.
    stopRain();
    Timer1.stop();
    switch (runnerStep(countScript, static_cast<int>(Memo1.size()))) {
    case RunnerStep::Start:
        startScript();
        return;
    case RunnerStep::End:
        endScript();
        return;
    case RunnerStep::Execute:
        break;
    }
    // countScript is 1-based, so line n of Memo1 is at index n-1.
    const JobReading reading =
        readJob(PumpKind::Peristaltic, Memo1.at(countScript - 1), countScript);
    stt1->setText(reading.status);
    if (!reading.numberMatches || !reading.timeReadable)
        platform::showMessage(pumptext::LineError + QString::number(countScript));
    // An unreadable time halts the run: Timer1 is not restarted, and the buttons stay as they are.
    if (!reading.timeReadable)
        return;
    // A line whose number does not match is reported but still runs.
    job = reading.job;
    ++countScript;
    executeJob();
}

void TPumpPeristForm::startScript() {
    QString& file = pumpSettings().PumpScriptFile[0];
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.fileName = file;
    request.filter = pumptext::ScriptFilter;
    request.defaultExtension = pumptext::ScriptExtension;
    const platform::FileDialogResult chosen = platform::runFileDialog(request, this);
    // A cancelled dialog starts nothing.
    if (!chosen.accepted)
        return;
    // The chosen name becomes the pump's stored script file even if reading then fails.
    file = chosen.fileName;
    QStringList lines;
    if (!pumpscript::readFile(file, &lines)) {
        platform::showMessage(pumptext::ScriptFileError);
        return;
    }
    // A volume beyond one run would be cut short without a word: such a script does not start.
    const PumpSettings& s = pumpSettings();
    // firstLineBeyondOneRun gives the first offending line number, and 0 when every line fits.
    if (const int line = firstLineBeyondOneRun(PumpKind::Peristaltic, lines, s.PumpVolPerStep,
                                               s.PumpFastSpeed)) {
        platform::showMessage(
            pumptext::lineVolumeTooLarge(line, largestRunVolume(s.PumpVolPerStep)));
        return;
    }
    Memo1 = lines;
    // The Stop-script button is offered only when scriptStoppable allows it for this many lines;
    // otherwise Run also stays enabled.
    if (scriptStoppable(PumpKind::Peristaltic, static_cast<int>(lines.size()))) {
        sbStopScript1->setEnabled(true);
        sbRun1->setEnabled(false);
    }
    countScript = 1;
    // countScript 1 makes the next step, 10 ms later, run the first line.
    Timer1.start(10);
}

void TPumpPeristForm::endScript() {
    sbRun1->setEnabled(true);
    sbStopScript1->setEnabled(false);
    stt1->setText(pumptext::EndOfScript);
    pumpRoutines.Stop();
    TimerProgresPuls.stop();
    prb1->hide();
}

void TPumpPeristForm::executeJob() {
    prb1->show();
    const PumpSettings& s = pumpSettings();
    const JobPlan plan = planJob(PumpKind::Peristaltic, job, s.PumpVolPerStep, s.PumpFastSpeed);
    if (!plan.known) {
        // An unknown action halts the run here, since Timer1 is not restarted.
        platform::showMessage(pumptext::unknownAction(job.action, 1));
        return;
    }
    markScriptLine(PumpKind::Peristaltic, 1, job);
    // The matching button is only checked to show the state. setChecked emits no clicked signal,
    // so the routine below does the pumping.
    switch (plan.press) {
    case PumpButton::FastDrain:
        sbFastDrain1->setChecked(true);
        break;
    case PumpButton::Drain:
        sbDrain1->setChecked(true);
        break;
    case PumpButton::Pump:
        sbPump1->setChecked(true);
        break;
    case PumpButton::Stop:
        sbStop1->setChecked(true);
        break;
    case PumpButton::Pause:
        sbPause1->setChecked(true);
        break;
    default:
        break;
    }
    if (plan.releasePause)
        sbPause1->setChecked(false);
    if (plan.speedEdit)
        seSpeed1->setValue(*plan.speedEdit);
    if (plan.statusCode) {
        PumpUnit& unit = fluidicsState().pumps[0];
        unit.statusCode = *plan.statusCode;
        unit.statusExtra = 0;
    }
    switch (plan.routine) {
    case Routine::Drain:
        pumpRoutines.Drain(plan.amount, plan.speed);
        break;
    case Routine::Pump:
        pumpRoutines.Pump(plan.amount, plan.speed);
        break;
    case Routine::Stop:
        pumpRoutines.Stop();
        break;
    case Routine::Reset:
    case Routine::None:
        break;
    }
    if (plan.ring)
        Wav(SoundRing);
    // Stop lines keep the last progress bar; every other line restarts it. For example, 90500 ms
    // rounds to a maximum of 91 seconds.
    if (job.action != pumpscript::Stop) {
        lineStart.start();
        prb1->setMaximum(static_cast<int>(std::lround(job.durationMs / 1000.0)));
        prb1->setValue(0);
        TimerProgresPuls.start();
    }
    // The next line starts when this line's duration has passed.
    Timer1.start(job.durationMs);
    // Rain starts after the timer, and the next Timer1 event ends it through stopRain.
    if (plan.rain)
        startRain();
}

// The pause sounds until the step timer's next event ends it.
void TPumpPeristForm::startRain() {
    lbRain = true;
    Wav(SoundRain);
    RainTimer.start(RainWaitMs);
}

void TPumpPeristForm::stopRain() {
    lbRain = false;
    RainTimer.stop();
}

void TPumpPeristForm::sbStopScript1Click() {
    Timer1.stop();
    sbRun1->setEnabled(true);
    sbStopScript1->setEnabled(false);
    // Memo1 is emptied and countScript reset, so nothing of this script is left to step through.
    Memo1.clear();
    countScript = 0;
    pumpRoutines.Stop();
    TimerProgresPuls.stop();
    stt1->setText(pumptext::StopOfScript);
    prb1->hide();
    stopRain();
}

// --- closing -------------------------------------------------------------------------------------

void TPumpPeristForm::closeEvent(QCloseEvent* event) {
    TimerDiagnoz.stop();
    // A script left running would start the pump again at its next line.
    Timer1.stop();
    TimerProgresPuls.stop();
    countScript = 0;
    sbRun1->setEnabled(true);
    sbStopScript1->setEnabled(false);
    stopRain();
    pumpRoutines.Stop();
    pumpcontrol::Stop(1);
    PumpSettings& s = pumpSettings();
    s.windowLeft = pos().x();
    s.windowTop = pos().y();
    // The window's position is stored with the pump settings so the next window opens there.
    WritePumpSettings();
    event->accept();
    // closed lets the owner uncheck its pump action.
    emit closed();
}
