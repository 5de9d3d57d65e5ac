/*
 * A tool window that shows cell temperature and battery voltage, edits the cell set point and the
 * battery alarm threshold, switches cell stabilisation and runs temperature scripts. Monitoring,
 * called through the main window's refresh hook, reads the sensors, shows the values kept in
 * monitorState, sets the refresh period and raises the battery notice and alarm box. Edits write
 * monitorState; set-point changes and stabilisation clicks are refused while a measurement runs.
 * The script runner drives the status line, the set-point box and the run and stop buttons through
 * its signals. The window's position is stored in monitorState when it hides or loses focus, and
 * restored when it shows.
 */
#include "temperature/monitor_window.h"

#include "auxiliary/clickable_label_widget.h"
#include "auxiliary/pictures_ui.h"
#include "link/commands.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/sounds.h"
#include "temperature/monitor_display.h"
#include "temperature/monitor_texts.h"
#include "temperature/shape_indicator_widget.h"
#include "temperature/temp_script.h"
#include "temperature/temp_script_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int NarrowWidth = 277; // script buttons hidden
constexpr int WideWidth = 384;   // script buttons shown
// Spin boxes hold tenths: 10 is 1.0 degree.
constexpr int SetPointMin = 10;
// The box takes any three digits, so that a value above the maximum can be typed and refused
// with its message rather than silently cut.
constexpr int SetPointTypedMax = 999;
// Alarm threshold in tenths of a volt: 9.0 to 13.0 V.
constexpr int AlarmMin = 90;
constexpr int AlarmMax = 130;
// The cell is sensor 0 to the temperature read but heater 1 to the set point.
constexpr std::uint8_t CellSensor = 0;
constexpr std::uint8_t CellHeater = 1;
constexpr std::uint8_t BatteryInput = 1;

// Flat buttons for the title bar; the pin, size and script buttons are checkable toggles.
QToolButton* toolButton(QWidget* parent, const QIcon& icon, const QString& hint, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setCheckable(checkable);
    return b;
}

QToolButton* scriptButton(QWidget* parent, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Returns the label it was given, so construction and styling can happen in one expression.
QLabel* valueLabel(QLabel* label) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(56);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    label->setFont(f);
    return label;
}

QSpinBox* spinBox(QWidget* parent, int min, int max) {
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    // Only a finished entry counts: each keystroke would otherwise send a set point.
    s->setKeyboardTracking(false);
    return s;
}

// With valueChanged blocked, showing a stored value neither re-stores it nor sends a set point.
void setQuietly(QSpinBox* box, int value) {
    const QSignalBlocker block(box);
    box->setValue(value);
}

// Rounds to the nearest tenth: 37.25 gives 373.
int tenths(double value) {
    return static_cast<int>(std::lround(value * 10));
}

} // namespace

// A tool window with a title bar and no system buttons. The controls must exist before FormCreate
// fills them.
TMonitor::TMonitor(MonitorLinks links, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      links_(std::move(links)) {
    createControls();
    FormCreate();
}

void TMonitor::createControls() {
    setWindowTitle(monitortext::Caption);

    sbDrPin = toolButton(this, pictures::pin(), QStringLiteral("Stay on top"), true);
    sbSize =
        toolButton(this, style()->standardIcon(QStyle::SP_TitleBarUnshadeButton), QString(), true);
    sbScript = toolButton(this, style()->standardIcon(QStyle::SP_ArrowRight),
                          monitortext::ShowScript, true);
    ChBShowTemp = new QCheckBox(monitortext::Graph, this);

    auto* cellRow = new QWidget(this);
    // Clickable so that the current reading can be copied into the notes.
    SttTemper1 = new ClickableLabel(monitortext::NoData, cellRow);
    valueLabel(SttTemper1);
    SttTemper1->setCursor(Qt::PointingHandCursor);
    // The range only limits typing; the handler checks the value against setPointMax_.
    seTemper1 = spinBox(cellRow, SetPointMin, SetPointTypedMax);
    ShTemper1 = new ShapeIndicator(cellRow);
    auto* cell = new QHBoxLayout(cellRow);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->addWidget(new QLabel(monitortext::CellLabel, cellRow));
    cell->addWidget(SttTemper1, 1);
    cell->addWidget(seTemper1);
    cell->addWidget(ShTemper1);

    // Hidden until the size button is checked.
    PanelPower = new QWidget(this);
    SttPower = valueLabel(new QLabel(monitortext::NoData, PanelPower));
    SePower = spinBox(PanelPower, AlarmMin, AlarmMax);
    auto* power = new QHBoxLayout(PanelPower);
    power->setContentsMargins(0, 0, 0, 0);
    power->addWidget(new QLabel(monitortext::BatteryLabel, PanelPower));
    power->addWidget(SttPower, 1);
    power->addWidget(SePower);

    stt1 = new QLabel(this);
    stt1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    // Hidden until the script button is checked; it widens the window.
    PanelScript = new QWidget(this);
    sbRun1 = scriptButton(PanelScript, monitortext::RunScript);
    sbStopScript1 = scriptButton(PanelScript, monitortext::StopScript);
    sbEdit1 = scriptButton(PanelScript, monitortext::EditScript);
    auto* scriptColumn = new QVBoxLayout(PanelScript);
    scriptColumn->setContentsMargins(0, 0, 0, 0);
    scriptColumn->addWidget(sbRun1);
    scriptColumn->addWidget(sbStopScript1);
    scriptColumn->addWidget(sbEdit1);
    scriptColumn->addStretch(1);

    auto* bar = new QHBoxLayout;
    bar->addWidget(sbDrPin);
    bar->addWidget(sbSize);
    bar->addWidget(sbScript);
    bar->addStretch(1);
    bar->addWidget(ChBShowTemp);
    auto* column = new QVBoxLayout;
    column->addLayout(bar);
    column->addWidget(cellRow);
    // The battery row sits directly below the cell row; the status line follows whichever is
    // the last one shown.
    column->addWidget(PanelPower);
    column->addWidget(stt1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(column, 1);
    layout->addWidget(PanelScript);

    connect(sbDrPin, &QToolButton::clicked, this, [this] { sbDrPinClick(); });
    connect(sbSize, &QToolButton::clicked, this, [this] { sbSizeClick(); });
    connect(sbScript, &QToolButton::clicked, this, [this] { sbScriptClick(); });
    // setChecked also emits toggled, so code that sets the box must block its signals to avoid
    // showing or hiding the temperature window.
    connect(ChBShowTemp, &QCheckBox::toggled, this, [this] { ChBShowTempClick(); });
    connect(SttTemper1, &ClickableLabel::clicked, this, [this] { SttTemper1Click(); });
    // With keyboard tracking off, this fires on a finished entry or an arrow step.
    connect(seTemper1, &QSpinBox::valueChanged, this, [this] { SeTemper1Change(); });
    connect(ShTemper1, &ShapeIndicator::pressed, this, [this] { ShTemper1MouseDown(); });
    connect(SePower, &QSpinBox::valueChanged, this, [this] { SePowerChange(); });
    connect(sbRun1, &QToolButton::clicked, this, [this] { sbRun1Click(); });
    connect(sbStopScript1, &QToolButton::clicked, this, [this] { sbStopScript1Click(); });
    connect(sbEdit1, &QToolButton::clicked, this, [this] { sbEdit1Click(); });

    connect(&script_, &TempScriptRunner::statusChanged, this, &TMonitor::setStatus);
    // Shows the script's set point in tenths without running SeTemper1Change, which ignores
    // changes while a script runs.
    connect(&script_, &TempScriptRunner::setPointSent, this,
            [this](double celsius) { setQuietly(seTemper1, tenths(celsius)); });
    connect(&script_, &TempScriptRunner::buttonsChanged, this, [this](bool run, bool stop) {
        sbRun1->setEnabled(run);
        sbStopScript1->setEnabled(stop);
    });
}

// The window starts pinned on top, narrow, with the battery row and script panel hidden.
// setPointMax_ is the cell maximum in tenths.
void TMonitor::FormCreate() {
    const MonitorState& m = monitorState();
    sbDrPin->setChecked(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setPointMax_ = tenths(MonitorState::MaxCellTemp);
    setQuietly(seTemper1, tenths(m.CellSetTemp[0]));
    setQuietly(SePower, tenths(m.BatteryAlarm));
    paintIndicators();
    setStatus(monitortext::Ready);
    {
        // Restoring the saved state here must not call the temperature window link.
        const QSignalBlocker block(ChBShowTemp);
        ChBShowTemp->setChecked(m.ShowTemperature);
    }
    // Stays disabled until the runner's buttonsChanged enables it.
    sbStopScript1->setEnabled(false);
    PanelScript->hide();
    PanelPower->hide();
    setFixedWidth(NarrowWidth);
    adjustSize();
}

QString TMonitor::status() const {
    return stt1->text();
}

void TMonitor::setStatus(const QString& text) {
    stt1->setText(text);
}

// Uses the panel's own hidden flag, so the answer does not depend on whether the monitor window
// itself is on screen.
bool TMonitor::batteryRowShown() const {
    return !PanelPower->isHidden();
}

// Returns true only when the measurement is stopped or paused; otherwise it shows a status
// message, plays the error sound and returns false.
bool TMonitor::commandAllowed() {
    const MeasureState& meas = measureState();
    if (meas.Stopped || meas.Paused)
        return true;
    setStatus(monitortext::RepeatInPause);
    Wav(SoundError);
    return false;
}

// Red while stabilisation is on, white while off; Monitoring paints it green for the time of a
// refresh, and the call at its end restores it.
void TMonitor::paintIndicators() {
    const bool on = monitorState().CellStab[0];
    ShTemper1->setBrushColor(on ? Qt::red : Qt::white);
    ShTemper1->setToolTip(on ? monitortext::StabilizationOn : monitortext::StabilizationOff);
}

void TMonitor::Monitoring() {
    // A refresh from a timer while another one waits for its replies would take over the link's
    // exchange under it.
    if (reading_)
        return;
    // The values shown below are read from monitorState after the reads.
    MonitorState& m = monitorState();
    // 1. A refresh is under way.
    ShTemper1->setBrushColor(Qt::green);
    // 2. What the operator may edit, from the values in force (no handler runs: nothing is sent).
    if (!script_.ScriptRun)
        setQuietly(seTemper1, tenths(m.CellSetTemp[0]));
    // The alarm box is refreshed even while a script runs; the set-point box is skipped then,
    // because the runner sets it through setPointSent.
    setQuietly(SePower, tenths(m.BatteryAlarm));
    // 3.
    reading_ = true;
    // reading_ stays set across both reads, so a refresh arriving during either one is dropped.
    ReadTemperature(CellSensor);
    ReadAux(BatteryInput);
    reading_ = false;
    // 4.
    SttTemper1->setText(monitordisplay::temperatureText(m.CellTemp[0]));
    // 5.
    SttPower->setText(monitordisplay::batteryText(m.BatteryVoltage));
    // A battery reading of ND slows the refresh to 10 s; any other reading gives 2 s.
    if (links_.setRefreshPeriod)
        links_.setRefreshPeriod(monitordisplay::refreshPeriodMs(m.BatteryVoltage));
    // 6. Refreshes go on while the alarm box is open; one box at a time is enough.
    if (batteryRowShown()) {
        // Alarm 11.0 V: at 11.1 V only the notice shows; at 10.9 V the notice shows and the box
        // opens.
        if (monitordisplay::batteryNotice(m.BatteryAlarm, m.BatteryVoltage)) {
            if (links_.showNotice)
                links_.showNotice(monitortext::BatteryAlarm);
        } else if (links_.hideNotice) {
            links_.hideNotice();
        }
        if (monitordisplay::batteryAlarmBox(m.BatteryAlarm, m.BatteryVoltage) && !alarmBoxOpen_) {
            // The flag is set until the box closes, so a refresh arriving during the box skips
            // opening another.
            alarmBoxOpen_ = true;
            platform::showMessage(monitortext::BatteryAlarm);
            alarmBoxOpen_ = false;
        }
    }
    // 7.
    paintIndicators();
}

void TMonitor::SeTemper1Change() {
    if (script_.ScriptRun || !commandAllowed())
        return;
    MonitorState& m = monitorState();
    const int value = seTemper1->value();
    // A typed 999 with a maximum of, for instance, 450 resets the box to 450. That setValue is not
    // blocked, so this handler runs again with 450, and the message shows 45.0.
    if (value > setPointMax_) {
        // Nothing above the maximum reaches the heater: the box goes back to the maximum, which
        // stores and sends that instead.
        seTemper1->setValue(setPointMax_);
        platform::showMessage(monitortext::MaxTemperaturePrefix +
                              monitordisplay::tenthsText(setPointMax_));
        return;
    }
    // 372 tenths becomes 37.2 degrees. It is sent to the heater only while stabilisation is on.
    m.CellSetTemp[0] = value / 10.0;
    if (m.CellStab[0])
        SetTemperature(CellHeater, m.CellSetTemp[0]);
    setStatus(monitortext::SetTemperaturePrefix + monitordisplay::tenthsText(seTemper1->value()));
}

// The switch goes through the main window's stabilisation command; the status and colour then come
// from the flag as it stands afterwards.
void TMonitor::ShTemper1MouseDown() {
    if (!commandAllowed())
        return;
    if (links_.switchCellStabilisation)
        links_.switchCellStabilisation();
    const bool on = monitorState().CellStab[0];
    setStatus(on ? monitortext::CellStabilizationOn : monitortext::CellStabilizationOff);
    paintIndicators();
}

// The threshold is only stored and reported, for example 110 as "Setted Alarm - 11.0V". It is used
// by Monitoring; nothing is sent, so no measurement check applies.
void TMonitor::SePowerChange() {
    const int value = SePower->value();
    monitorState().BatteryAlarm = value / 10.0;
    setStatus(monitortext::SetAlarmPrefix + monitordisplay::tenthsText(value) + QLatin1Char('V'));
}

void TMonitor::SttTemper1Click() {
    // The display holds tenths; the notes get degrees.
    bool numeric = false;
    // "370" is written to the notes as 37.0, and ND, which does not parse, stays as it is.
    const int shown = SttTemper1->text().toInt(&numeric);
    const QString value = numeric ? monitordisplay::tenthsText(shown) : SttTemper1->text();
    appendNoteLine(monitortext::NotesPrefix + value + QStringLiteral(" C"));
}

void TMonitor::ChBShowTempClick() {
    const bool show = ChBShowTemp->isChecked();
    monitorState().ShowTemperature = show;
    if (links_.showTemperatureWindow)
        links_.showTemperatureWindow(show);
}

// The width is fixed, so adjustSize only refits the height to the shown or hidden battery row.
void TMonitor::sbSizeClick() {
    const bool full = sbSize->isChecked();
    PanelPower->setVisible(full);
    monitorState().FullMonitor = full;
    adjustSize();
}

// Because the width is fixed, the panel's width has to be granted explicitly.
void TMonitor::sbScriptClick() {
    const bool shown = sbScript->isChecked();
    PanelScript->setVisible(shown);
    setFixedWidth(shown ? WideWidth : NarrowWidth);
    sbScript->setToolTip(shown ? monitortext::HideScript : monitortext::ShowScript);
}

// An idle runner opens a file and starts it; otherwise the click goes to the runner's step.
void TMonitor::sbRun1Click() {
    if (script_.isIdle())
        startScript();
    else
        script_.step();
}

void TMonitor::startScript() {
    // The runner's timer is stopped before the dialog opens and stays stopped if no script is
    // chosen.
    script_.Timer1.stop();
    MonitorState& m = monitorState();
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.title = monitortext::ScriptDialogTitle;
    request.fileName = m.TermScriptFile;
    request.filter = monitortext::ScriptFilter;
    request.defaultExtension = QStringLiteral("tsc");
    const platform::FileDialogResult chosen = platform::runFileDialog(request, this);
    // A cancelled dialog clears the stored file name, so nothing starts and the next dialog opens
    // without a name.
    m.TermScriptFile = chosen.accepted ? chosen.fileName : QString();
    if (m.TermScriptFile.isEmpty())
        return;
    QString error;
    const auto lines = tempscript::readLines(m.TermScriptFile, &error);
    // A file that cannot be read shows the reader's error, and the runner is not started.
    if (!lines) {
        platform::showMessage(error);
        return;
    }
    script_.start(*lines);
}

void TMonitor::sbStopScript1Click() {
    script_.stop();
}

void TMonitor::sbEdit1Click() {
    // Modal; the editor lives only for this call.
    TTempScript editor(this);
    editor.exec();
}

void TMonitor::sbDrPinClick() {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, sbDrPin->isChecked());
    // Changing the flags hides the window; bring it back as it was.
    if (visible)
        show();
}

void TMonitor::storePosition() {
    MonitorState& m = monitorState();
    // Read by showEvent the next time the window shows.
    m.monitorLeft = x();
    m.monitorTop = y();
}

void TMonitor::showEvent(QShowEvent* event) {
    const MonitorState& m = monitorState();
    // Where the operator left it; until then (the store's first value, 2, 2: over the main
    // window's menus) it opens beside the main window.
    if (m.monitorLeft != 2 || m.monitorTop != 2)
        move(m.monitorLeft, m.monitorTop);
    QWidget::showEvent(event);
}

void TMonitor::hideEvent(QHideEvent* event) {
    storePosition();
    QWidget::hideEvent(event);
}

void TMonitor::changeEvent(QEvent* event) {
    // Storing on deactivation keeps a dragged position even if the window is never hidden
    // afterwards.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        storePosition();
    QWidget::changeEvent(event);
}
