/*
 * Builds the amplification tool's window and wires its bars, boxes and buttons to an
 * AmplificationTool, which holds the logic and writes the settings. Each slot hands a widget's
 * value to the tool and then shows what the tool decided: the factor text, the cutting value, the
 * other shift bar and whether Apply is enabled. The constructor loads the bars from the settings
 * before it connects any signal, so those first values never reach the tool as changes. It ends
 * with FormCreate, which sets the full-curve box and the cutting bar and lays the window out
 * narrow.
 */
#include "config/amplific_window.h"

#include "state/settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace {

namespace text {
const QString Caption = QStringLiteral("Amplification");
const QString ShowShift = QStringLiteral("Show Shift");
const QString HideShift = QStringLiteral("Hide Shift");
} // namespace text

// The Shift group starts at x 186, so the narrow width leaves it out; the wide width holds the
// group (186 + 76 = 262) and the "<>" button moved to 264 (264 + 36 = 300).
constexpr int NarrowWidth = 188;
constexpr int WideWidth = 307;
constexpr int ShiftButtonNarrowLeft = 147;
constexpr int ShiftButtonWideLeft = 264;
constexpr int WindowHeight = 200;

// A horizontal bar with a caption under each position.
QGroupBox* barGroup(QWidget* parent, const QString& title, QSlider*& bar, QLabel*& display,
                    const QStringList& captions) {
    // The bar takes row 0 across all caption columns, each caption sits in its own column under
    // it, and the display takes row 2; the range 0..n-1 gives every position a caption, so six
    // captions give 0..5.
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QGridLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    bar = new QSlider(Qt::Horizontal, group);
    bar->setRange(0, int(captions.size()) - 1);
    bar->setPageStep(1);
    bar->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(bar, 0, 0, 1, int(captions.size()));
    for (int i = 0; i < captions.size(); ++i) {
        auto* label = new QLabel(captions[i], group);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label, 1, i);
    }
    display = new QLabel(group);
    display->setAlignment(Qt::AlignCenter);
    display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(display, 2, 0, 1, int(captions.size()));
    return group;
}

// Range 0..MaxCurveShift with a tick every 100; the arrow keys move 10 and a page moves 100.
QSlider* shiftBar(QWidget* parent) {
    auto* bar = new QSlider(Qt::Vertical, parent);
    bar->setRange(0, MaxCurveShift);
    bar->setTickInterval(100);
    bar->setTickPosition(QSlider::TicksBothSides);
    bar->setSingleStep(10);
    bar->setPageStep(100);
    bar->setInvertedAppearance(true); // the shift grows downwards, as the curve moves
    return bar;
}

} // namespace

TAmplific::TAmplific(std::function<void()> redrawCurves, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), tool_({std::move(redrawCurves)}) {
    setWindowTitle(text::Caption);

    // The captions follow the order of AmplificationFactors, so bar position i is amplifier level
    // i.
    GroupAmpl = barGroup(this, QStringLiteral("Ampl."), TrBarAmpl, sttAmpl,
                         {QStringLiteral(" 1"), QStringLiteral(" 2"), QStringLiteral(" 5"),
                          QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("50")});
    GroupAmpl->setGeometry(4, 4, 140, 72);
    // The captions follow the order of CuttingLevels, which is how a bar position is turned into a
    // cutting level.
    GroupCut = barGroup(this, QStringLiteral("Cut"), TrBarCutting, sttCutting,
                        {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("50"),
                         QStringLiteral("100"), QStringLiteral("200")});
    GroupCut->setGeometry(4, 80, 140, 72);

    chbFullCurve = new QCheckBox(QStringLiteral(" Full Curve"), this);
    chbFullCurve->setGeometry(4, 154, 100, 20);
    ChBShow = new QCheckBox(QStringLiteral("Continuous"), this);
    // Checked to match the tool's continuous default; Apply starts disabled to match applyEnabled.
    ChBShow->setChecked(true);
    ChBShow->setGeometry(4, 176, 90, 20);
    btnOK = new QPushButton(QStringLiteral("Apply"), this);
    btnOK->setEnabled(false);
    btnOK->setGeometry(96, 174, 50, 22);

    sbDrPin = new QToolButton(this);
    sbDrPin->setText(QStringLiteral("Pin"));
    sbDrPin->setToolTip(QStringLiteral("Stay on top"));
    sbDrPin->setCheckable(true);
    // Checked because the constructor's window flags already include the stay-on-top hint.
    sbDrPin->setChecked(true);
    sbDrPin->setGeometry(ShiftButtonNarrowLeft, 4, 36, 22);
    sbShift = new QToolButton(this);
    sbShift->setText(QStringLiteral("<>"));
    sbShift->setCheckable(true);
    sbShift->setToolTip(text::ShowShift);
    sbShift->setGeometry(ShiftButtonNarrowLeft, 30, 36, 22);

    GroupShift = new QGroupBox(QStringLiteral("Shift"), this);
    GroupShift->setGeometry(186, 4, 76, 192);
    auto* shiftLayout = new QGridLayout(GroupShift);
    shiftLayout->setContentsMargins(2, 2, 2, 2);
    TrBarShift1 = shiftBar(GroupShift);
    TrBarShift2 = shiftBar(GroupShift);
    sttShift1 = new QLabel(GroupShift);
    sttShift2 = new QLabel(GroupShift);
    ChBSynchro = new QCheckBox(QStringLiteral("Synchro"), GroupShift);
    // Checked to match the tool's synchro default; afterwards only the toggled signal keeps the
    // two in step.
    ChBSynchro->setChecked(true);
    shiftLayout->addWidget(TrBarShift1, 0, 0);
    shiftLayout->addWidget(TrBarShift2, 0, 1);
    shiftLayout->addWidget(sttShift1, 1, 0);
    shiftLayout->addWidget(sttShift2, 1, 1);
    shiftLayout->addWidget(ChBSynchro, 2, 0, 1, 2);

    const Settings& s = settings();
    // A stored level outside 0..5 is clamped for the bar; the factor text clamps the same way on
    // its own.
    TrBarAmpl->setValue(std::clamp<int>(s.AmplLevel, 0, 5));
    sttAmpl->setText(amplificationFactorText(s.AmplLevel));
    // QSlider clamps a stored shift to 0..MaxCurveShift, and showShifts reads the bars, so the
    // labels show the clamped values.
    TrBarShift1->setValue(s.CurveShift[0]);
    TrBarShift2->setValue(s.CurveShift[1]);
    showShifts();

    connect(TrBarAmpl, &QSlider::valueChanged, this, &TAmplific::TrBarAmplChange);
    connect(TrBarCutting, &QSlider::valueChanged, this, &TAmplific::TrBarCuttingChange);
    // Each lambda passes its own channel to the shared handler.
    connect(TrBarShift1, &QSlider::valueChanged, this, [this] { TrBarShiftChange(0); });
    connect(TrBarShift2, &QSlider::valueChanged, this, [this] { TrBarShiftChange(1); });
    connect(btnOK, &QPushButton::clicked, this, &TAmplific::btnOKClick);
    connect(ChBShow, &QCheckBox::clicked, this, &TAmplific::ChBShowClick);
    connect(ChBSynchro, &QCheckBox::toggled, this, [this](bool on) { tool_.synchro = on; });
    connect(chbFullCurve, &QCheckBox::clicked, this, &TAmplific::chbFullCurveClick);
    connect(sbDrPin, &QToolButton::clicked, this, &TAmplific::sbDrPinClick);
    connect(sbShift, &QToolButton::clicked, this, &TAmplific::sbShiftClick);

    FormCreate();
}

// The cutting label first gets the level of the nearest bar position and then the stored value
// itself: a stored 30 puts the bar at position 1 ("10"), but the label ends up showing "30".
void TAmplific::FormCreate() {
    tool_.FormCreate();
    chbFullCurve->setChecked(tool_.fullCurveBox);
    setCuttingPosition(cuttingPosition(settings().cutting));
    sttCutting->setText(QString::number(settings().cutting));
    GroupCut->setVisible(!chbFullCurve->isChecked());
    // The shift button is still unchecked here, so this lays the window out narrow with the Shift
    // group hidden.
    sbShiftClick();
}

// The signal blocker stops TrBarCuttingChange from running, so keeping the bars in step never
// writes the cutting setting; the label shows the level of the clamped position.
void TAmplific::setCuttingPosition(int position) {
    QSignalBlocker block(TrBarCutting);
    TrBarCutting->setValue(position);
    sttCutting->setText(QString::number(CuttingLevels[static_cast<std::size_t>(
        std::clamp(position, 0, int(CuttingLevels.size()) - 1))]));
}

// The tool reports no change when the clamped level equals the stored one, and then the label
// stays as it is.
void TAmplific::TrBarAmplChange() {
    if (tool_.TrBarAmplChange(TrBarAmpl->value()))
        sttAmpl->setText(amplificationFactorText(TrBarAmpl->value()));
    btnOK->setEnabled(tool_.applyEnabled);
}

// The label reads the setting back, so it shows the level that the tool stored.
void TAmplific::TrBarCuttingChange() {
    tool_.TrBarCuttingChange(TrBarCutting->value());
    sttCutting->setText(QString::number(settings().cutting));
}

void TAmplific::TrBarShiftChange(int channel) {
    QSlider* bar = channel == 0 ? TrBarShift1 : TrBarShift2;
    if (!tool_.TrBarShiftChange(channel, bar->value()))
        return;
    // The other bar follows the synchronised shift; its own change then finds nothing to do.
    QSlider* other = channel == 0 ? TrBarShift2 : TrBarShift1;
    // The other bar takes what the settings now hold: the new position with Synchro on, or its own
    // unchanged value otherwise, in which case setValue does nothing.
    other->setValue(settings().CurveShift[channel == 0 ? 1 : 0]);
    showShifts();
    btnOK->setEnabled(tool_.applyEnabled);
}

void TAmplific::showShifts() {
    sttShift1->setText(QString::number(TrBarShift1->value()));
    sttShift2->setText(QString::number(TrBarShift2->value()));
}

// Apply sends the positions the bars show, not the ones in the settings.
void TAmplific::btnOKClick() {
    tool_.btnOKClick({TrBarShift1->value(), TrBarShift2->value()});
}

// Turning Continuous on makes the tool clear applyEnabled, which disables Apply; turning it off
// leaves Apply as it was until the next change.
void TAmplific::ChBShowClick() {
    tool_.ChBShowClick(ChBShow->isChecked());
    btnOK->setEnabled(tool_.applyEnabled);
}

void TAmplific::chbFullCurveClick() {
    tool_.chbFullCurveClick(chbFullCurve->isChecked());
    // With the full curve shown the cutting level has nothing to cut, so its group is hidden.
    GroupCut->setVisible(!chbFullCurve->isChecked());
}

void TAmplific::sbDrPinClick() {
    // The visibility is read before the flag changes, because the change hides the window.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, sbDrPin->isChecked());
    // Changing the flags hides the window; bring it back as it was.
    if (visible)
        show();
}

// The checked state picks the width; the button moves with the right edge and keeps its height.
void TAmplific::sbShiftClick() {
    const bool wide = sbShift->isChecked();
    setFixedSize(wide ? WideWidth : NarrowWidth, WindowHeight);
    sbShift->move(wide ? ShiftButtonWideLeft : ShiftButtonNarrowLeft, sbShift->y());
    sbShift->setToolTip(wide ? text::HideShift : text::ShowShift);
    GroupShift->setVisible(wide);
}
