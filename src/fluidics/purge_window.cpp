#include "fluidics/purge_window.h"

#include "fluidics/pump_control.h"
#include "fluidics/pump_parts_ui.h"
#include "state/pump_settings.h"
#include "state/settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kRotaryCaption = QStringLiteral("Rotary Pump Control");
const QString kPurgeCaption = QStringLiteral("Purge");
constexpr int kOnePumpHeight = 149;
constexpr int kMinutes = 60000;

} // namespace

// --- rotary pump controller ----------------------------------------------------------------------

TRotaryMainForm::TRotaryMainForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    // The settings in memory are the live ones; the store is not read again here.
    const PumpSettings& s = pumpSettings();
    setWindowTitle(kRotaryCaption);
    seSpeed1 = new QSpinBox(this);
    seSpeed2 = new QSpinBox(this);
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < 2; ++i) {
        QSpinBox* edit = i == 0 ? seSpeed1 : seSpeed2;
        // Wider than the motors take, so that a value above the limit can be set back.
        edit->setRange(0, 65535);
        edit->setToolTip(QStringLiteral("Speed"));
        layout->addWidget(new QLabel(QStringLiteral("Pump%1").arg(i + 1), this), i, 0);
        layout->addWidget(edit, i, 1);
        // The purge pump runs at the purge speed, the valve at its own; neither is a speed of
        // the syringe or peristaltic pumps.
        edit->setValue(i == 0 ? settings().purgeSpeed * 1000 : RotaryPumps::ValveSpeed);
        seSpeedChange(i);
        connect(edit, &QSpinBox::valueChanged, this, [this, i] { seSpeedChange(i); });
    }
    Shape1 = new PumpLamp(this);
    layout->addWidget(Shape1, 2, 0);
    move(s.windowLeft, s.windowTop);
    Shape1->registerWithLink();
    rotary.motor[0].state = QStringLiteral("off");
    rotary.motor[0].direction = QStringLiteral("left");
    if (s.PumpCount == 1)
        resize(width(), kOnePumpHeight);
    rotary.sendBothOff();
    hide();
}

void TRotaryMainForm::seSpeedChange(int i) {
    QSpinBox* edit = i == 0 ? seSpeed1 : seSpeed2;
    if (i == 0 && edit->value() > RotaryPumps::MaxSpeed) {
        edit->setValue(RotaryPumps::MaxSpeed); // comes back here with the limit
        return;
    }
    const int v = edit->value();
    rotary.Speed(i, v);
    edit->setSingleStep(
        pumpcontrol::rotarySpinStep(v, previousSpeed_[static_cast<std::size_t>(i)]));
    previousSpeed_[static_cast<std::size_t>(i)] = v;
}

void TRotaryMainForm::FormClose() {
    rotary.switchBothOff();
    // The controller is never shown, so it has no position of its own to keep: the pump
    // window's stored position stays as that window left it.
    WritePumpSettings();
}

// --- purge ---------------------------------------------------------------------------------------

TPurge::TPurge(QWidget* parent) : QWidget(parent, Qt::Window) {
    FormCreate();
}

void TPurge::FormCreate() {
    setWindowTitle(kPurgeCaption);

    SButton1Chan = new QToolButton(this);
    SButton1Chan->setText(QStringLiteral(" 1 channel"));
    SButtonStop = new QToolButton(this);
    SButtonStop->setText(QStringLiteral(" Stop"));
    SButton2Chan = new QToolButton(this);
    SButton2Chan->setText(QStringLiteral(" 2 channel"));
    channels = new QButtonGroup(this);
    channels->setExclusive(true);
    for (QToolButton* b : {SButton1Chan, SButtonStop, SButton2Chan}) {
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        channels->addButton(b);
    }
    SButtonStop->setChecked(true);
    connect(SButton1Chan, &QToolButton::clicked, this, [this] { SButton1ChanClick(); });
    connect(SButton2Chan, &QToolButton::clicked, this, [this] { SButton2ChanClick(); });
    connect(SButtonStop, &QToolButton::clicked, this, [this] { SButtonStopClick(); });

    SEditSpeed = new QSpinBox(this);
    SEditSpeed->setToolTip(QStringLiteral("Speed"));
    SEditSpeed->setRange(0, 1000);
    ChBAuto = new QCheckBox(QStringLiteral(" Auto, min"), this);
    SEditInterval = new QSpinBox(this);
    SEditInterval->setRange(1, 120);
    sbDrPin =
        pumpui::toolButton(this, QStyle::SP_TitleBarShadeButton, QStringLiteral("Stay on top"));
    connect(sbDrPin, &QToolButton::toggled, this,
            [this](bool on) { pumpui::setStayOnTop(this, on); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SButton1Chan);
    buttons->addWidget(SButtonStop);
    buttons->addWidget(SButton2Chan);
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("Speed"), this));
    options->addWidget(SEditSpeed);
    options->addWidget(ChBAuto);
    options->addWidget(SEditInterval);
    options->addWidget(sbDrPin);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(options);

    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2.setInterval(2000);
    connect(&Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

    // 1. The controller, hidden, with the pump motor stopped.
    rotary_ = new TRotaryMainForm(this);
    rotary_->hide();
    rotary_->rotary.Stop(0);

    // 2. The stored purge values.
    const Settings& s = settings();
    {
        const QSignalBlocker block(SEditInterval);
        SEditInterval->setValue(s.purgeInterval);
    }
    {
        const QSignalBlocker block(SEditSpeed);
        SEditSpeed->setValue(s.purgeSpeed);
    }
    ChBAuto->setChecked(s.purgeAuto);
    connect(SEditSpeed, &QSpinBox::valueChanged, this, [this] { SEditSpeedChange(); });
    connect(SEditInterval, &QSpinBox::valueChanged, this, [this] { SEditIntervalChange(); });
    connect(ChBAuto, &QCheckBox::clicked, this, [this] { ChBAutoClick(); });

    // 3. The range the operator may set; a stored value outside it is kept until the operator
    // changes it.
    speedRange_ = purgeSpeedRange(s.DeviceName);
    SEditSpeed->setRange(std::min(speedRange_.min, s.purgeSpeed),
                         std::max(speedRange_.max, s.purgeSpeed));

    // 4.
    applySpeed();
    work = false;
}

void TPurge::startChannel(int n) {
    if (ChBAuto->isChecked()) {
        Timer1.start(settings().purgeInterval * kMinutes);
        Timer2.start();
        t0.start();
    }
    work = true;
    RotaryPumps& r = rotary_->rotary;
    r.Valve(n, QStringLiteral("on"));
    if (n == 0)
        r.Drain(0);
    else
        r.Pump(0);
}

void TPurge::SButton1ChanClick() {
    startChannel(0);
}

void TPurge::SButton2ChanClick() {
    startChannel(1);
}

void TPurge::SButtonStopClick() {
    RotaryPumps& r = rotary_->rotary;
    r.Stop(0);
    Timer1.stop();
    Timer2.stop();
    SEditInterval->setValue(settings().purgeInterval);
    work = false;
    SButtonStop->setChecked(true);
    r.Valve(1, QStringLiteral("off"));
    r.Valve(0, QStringLiteral("off"));
}

void TPurge::SEditSpeedChange() {
    const int v = SEditSpeed->value();
    if (SEditSpeed->minimum() != speedRange_.min || SEditSpeed->maximum() != speedRange_.max) {
        // The first change after the stored value: from now on only the device's range.
        SEditSpeed->setRange(speedRange_.min, speedRange_.max);
        if (SEditSpeed->value() != v)
            return; // the clamped value came back through here
    }
    applySpeed();
}

void TPurge::applySpeed() {
    const int v = SEditSpeed->value();
    settings().purgeSpeed = v;
    {
        const QSignalBlocker block(rotary_->seSpeed1);
        rotary_->seSpeed1->setValue(v * 1000);
    }
    rotary_->seSpeedChange(0);
}

void TPurge::SEditIntervalChange() {
    // The countdown moves the edit too; only the operator's value is kept.
    if (!work)
        settings().purgeInterval = SEditInterval->value();
}

void TPurge::ChBAutoClick() {
    settings().purgeAuto = ChBAuto->isChecked();
}

void TPurge::Timer1Timer() {
    SButtonStopClick();
    SButtonStop->setChecked(true);
}

void TPurge::Timer2Timer() {
    const double elapsedMinutes = t0.isValid() ? t0.elapsed() / double(kMinutes) : 0.0;
    SEditInterval->setValue(purgeMinutesLeft(settings().purgeInterval, elapsedMinutes));
}

void TPurge::closeEvent(QCloseEvent* event) {
    settings().purgeSpeed = SEditSpeed->value();
    SButtonStopClick();
    event->accept();
    emit closed();
}
