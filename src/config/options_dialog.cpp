/*
 * Implements the modal five-tab options dialog, which edits an `options::Values` working copy and,
 * for colours, sounds and the auto-save file, the shared `settings()` object directly. `Start()`
 * calls `loadControls()`, which reloads `values` from `options::load()`, fills every control with
 * signals blocked, then re-runs the step rules. After that, the control handlers write each edit
 * into `values`. `OKBtnClick()` commits through `options::commitSettings` and
 * `options::commitIndices`, and every close passes through `done()`, where `options::closingCheck`
 * can keep the dialog open. `Timer1` drives auto-save by emitting `autoSaveDue()`, and
 * `MonitorTimer` polls the device once a second while the Monitor tab is shown.
 */
#include "config/options_dialog.h"

#include "config/device_search.h"
#include "link/commands.h"
#include "link/port_list.h"
#include "link/transport.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The dialog registered through `setOptionsDialog()` and returned by `optionsDialog()`. The
// destructor clears it only while it still points at that dialog, so a newer registration survives
// an older dialog's destruction.
TPagesDlgShort* instance = nullptr;

// Red marks values the operator changed or a step rule flagged, Maroon marks monitor setpoints as
// loaded, and Green marks sound files whose event is on.
const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Green(0x00, 0x80, 0x00);

// Filters pair a description with a pattern, separated by '|', in the form passed to
// `platform::runFileDialog`.
const QString WaveFilter = QStringLiteral("WAV files|*.wav");
const QString AutoFileFilter = QStringLiteral("SPR file|*.sp2|All files|*.*");

// Sets three palette roles because different widgets draw their text with different roles:
// editable text, labels and check-box or button captions.
void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

// Every spin box takes its limits from an `options::SpinRange`, so a value set later is clamped to
// that range.
QSpinBox* spin(QWidget* parent, options::SpinRange range) {
    auto* s = new QSpinBox(parent);
    s->setRange(range.minimum, range.maximum);
    return s;
}

// Keeps the stored integer in a "color" property beside the style sheet, since the style sheet
// holds only the converted colour name.
void setSwatch(QFrame* swatch, int rgb) {
    swatch->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(platform::colorFromStored(rgb).name()));
    swatch->setProperty("color", rgb);
}

// Backslashes become '/' first so that `QFileInfo` finds the name in Windows-style paths too:
// "C:\snd\start.wav" gives "start.wav".
QString withoutFolder(const QString& file) {
    return QFileInfo(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

// Values of 100 or more show as "ND". Below that the value is shown times ten with one decimal, so
// 25.37 gives "253.7".
QString liveValue(double v) {
    return v >= 100 ? QStringLiteral("ND") : QString::number(v * 10, 'f', 1);
}

} // namespace

TPagesDlgShort* optionsDialog() {
    return instance;
}
void setOptionsDialog(TPagesDlgShort* dialog) {
    instance = dialog;
}

// `pickColor` wraps `QColorDialog` and returns nothing when the colour dialog is cancelled, which
// makes `pickWindowColor` leave the stored colour untouched.
TPagesDlgShort::TPagesDlgShort(TForm1& form) : QDialog(&form), form_(form) {
    setWindowTitle(options::text::Caption);
    setModal(true);
    pickColor = [this](const QColor& current) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(current, this);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };

    // The tab indices are compared with `KineticPage`, `ServicePage` and `MonitorPage` in
    // `pageChanged`, so this order must match those constants.
    pages = new QTabWidget(this);
    pages->addTab(makeKineticPage(), QStringLiteral("Kinetic"));
    pages->addTab(makeSinglePage(), QStringLiteral("Single"));
    pages->addTab(makeServicePage(), QStringLiteral("Service"));
    pages->addTab(makeAdvancedPage(), QStringLiteral("Advanced"));
    pages->addTab(makeMonitorPage(), QStringLiteral("Monitor"));

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    btnDefault = new QPushButton(QStringLiteral("&Default"), this);
    OKBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDefault);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    // The fixed size lets the dialog shrink and grow as the averaging rows are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The monitor timer is only configured here; `pageChanged` starts it when the Monitor tab
    // becomes current.
    Timer1.setInterval(options::autoSaveIntervalMs(settings().autoSavePeriod));
    MonitorTimer.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TPagesDlgShort::Timer1Timer);
    connect(&MonitorTimer, &QTimer::timeout, this, &TPagesDlgShort::MonitorTimerTimer);
    // Must come last, because the handlers connected there refer to widgets from every page.
    connectControls();
}

TPagesDlgShort::~TPagesDlgShort() {
    if (instance == this)
        instance = nullptr;
}

// --- pages ---------------------------------------------------------------------------------------

QWidget* TPagesDlgShort::makeKineticPage() {
    using namespace options;
    // Each widget pointer is kept in a member so that the handlers and `loadControls` can reach
    // it. The layouts take ownership of the widgets through the page.
    auto* page = new QWidget;
    seDelay = spin(page, DelayRange);
    cbChan1s = new QCheckBox(QStringLiteral(" 1 channel On"), page);
    cbChan2s = new QCheckBox(QStringLiteral(" 2 channel On"), page);
    seLWidths = spin(page, LineWidthRange);
    chLeg2s = new QCheckBox(QStringLiteral("Legend"), page);
    chConsts = new QCheckBox(QStringLiteral("Const"), page);
    chConsts->setEnabled(false);

    // `rbNone` starts checked, and only it can be chosen, because the other two axis options are
    // created disabled.
    auto* spr2 = new QGroupBox(QStringLiteral("SPR 2"), page);
    cbKinPeaks = new QCheckBox(QStringLiteral(" Peak-filter"), spr2);
    cbKinAvers = new QCheckBox(QStringLiteral(" Averaging"), spr2);
    lbKinAverTau = new QLabel(QStringLiteral("Averaging Time, s"), spr2);
    seKinAverTau = spin(spr2, KinAverTimeRange);
    rbNone = new QRadioButton(QStringLiteral("Axis in rel.units"), spr2);
    rbGamma = new QRadioButton(QStringLiteral("Axis in grad.corr."), spr2);
    rbDegree = new QRadioButton(QStringLiteral("Axis in degree"), spr2);
    rbGamma->setEnabled(false);
    rbDegree->setEnabled(false);
    rbNone->setChecked(true);
    auto* g = new QGridLayout(spr2);
    g->addWidget(cbKinPeaks, 0, 0);
    g->addWidget(cbKinAvers, 1, 0);
    g->addWidget(lbKinAverTau, 2, 0);
    g->addWidget(seKinAverTau, 2, 1);
    g->addWidget(rbNone, 3, 0);
    g->addWidget(rbGamma, 4, 0);
    g->addWidget(rbDegree, 5, 0);

    // `cbASF2s` shows or hides the period row through `showAutoSave()`. The File button sets the
    // auto-save file name in `settings()` straight away.
    auto* autoSave = new QGroupBox(QStringLiteral("AutoSave"), page);
    cbASF2s = new QCheckBox(QStringLiteral("SPR 2"), autoSave);
    lbAutos = new QLabel(QStringLiteral("Period, min"), autoSave);
    seAutos = spin(autoSave, AutoPeriodRange);
    bn2_fass = new QPushButton(QStringLiteral("File"), autoSave);
    auto* a = new QGridLayout(autoSave);
    a->addWidget(cbASF2s, 0, 0);
    a->addWidget(bn2_fass, 0, 1);
    a->addWidget(lbAutos, 1, 0);
    a->addWidget(seAutos, 1, 1);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Delay, S x10"), seDelay);
    form->addRow(cbChan1s);
    form->addRow(cbChan2s);
    form->addRow(QStringLiteral("Lines width"), seLWidths);
    form->addRow(chLeg2s);
    form->addRow(chConsts);
    auto* l = new QHBoxLayout(page);
    l->addLayout(form);
    auto* right = new QVBoxLayout;
    right->addWidget(spr2);
    right->addWidget(autoSave);
    l->addLayout(right);
    return page;
}

// The two channel check boxes repeat those on the Kinetic page; `CheckBoxChan1Click` and
// `CheckBoxChan2Click` keep each pair in step.
QWidget* TPagesDlgShort::makeSinglePage() {
    using namespace options;
    auto* page = new QWidget;
    cbChan1si = new QCheckBox(QStringLiteral(" 1 channel On"), page);
    cbChan2si = new QCheckBox(QStringLiteral(" 2 channel On"), page);
    seLWidthsi = spin(page, LineWidthRange);
    chLeg1si = new QCheckBox(QStringLiteral("SPR1 Legend"), page);
    ChBAver = new QCheckBox(QStringLiteral("Averaging"), page);
    seAver = spin(page, SinglePointsRange);
    // The slider position is derived from the stored cutting value in `loadControls`; `sttCutting`
    // shows the value itself.
    TrBarCutting = new QSlider(Qt::Horizontal, page);
    TrBarCutting->setRange(0, 4);
    TrBarCutting->setEnabled(false);
    sttCutting = new QLabel(page);
    ChBfor_label = new QCheckBox(QStringLiteral("Use angle label"), page);
    auto* form = new QFormLayout(page);
    form->addRow(cbChan1si);
    form->addRow(cbChan2si);
    form->addRow(QStringLiteral("Lines width"), seLWidthsi);
    form->addRow(chLeg1si);
    form->addRow(ChBAver);
    form->addRow(QStringLiteral("Number of points"), seAver);
    auto* cutting = new QHBoxLayout;
    cutting->addWidget(TrBarCutting);
    cutting->addWidget(sttCutting);
    form->addRow(QStringLiteral("Cutting sensitivity"), cutting);
    form->addRow(ChBfor_label);
    return page;
}

QWidget* TPagesDlgShort::makeServicePage() {
    auto* page = new QWidget;
    CBWindows = new QComboBox(page);
    // The item order is the window index used by `windowColors`: 0 to 2 have three colours, and 3
    // has a background only.
    CBWindows->addItems({QStringLiteral("SPR1"), QStringLiteral("SPR2"),
                         QStringLiteral("Subsidiary"), QStringLiteral("View")});
    gbColors = new QGroupBox(QStringLiteral("SPR1"), page);
    auto swatch = [this] {
        auto* f = new QFrame(gbColors);
        f->setFrameShape(QFrame::Box);
        f->setFixedSize(24, 16);
        return f;
    };
    PPanel = new QPushButton(QStringLiteral("Panel Passive"), gbColors);
    PStartColor = new QPushButton(QStringLiteral("Start Color Active"), gbColors);
    PEndColor = new QPushButton(QStringLiteral("End Color Active"), gbColors);
    shapeP = swatch();
    shapeStart = swatch();
    ShapeEnd = swatch();
    btnColDefault = new QPushButton(QStringLiteral("Color &Default"), gbColors);
    auto* c = new QGridLayout(gbColors);
    c->addWidget(PPanel, 0, 0);
    c->addWidget(shapeP, 0, 1);
    c->addWidget(PStartColor, 1, 0);
    c->addWidget(shapeStart, 1, 1);
    c->addWidget(PEndColor, 2, 0);
    c->addWidget(ShapeEnd, 2, 1);
    c->addWidget(btnColDefault, 3, 0, 1, 2);

    cbSound = new QCheckBox(QStringLiteral("Sound On"), page);
    soundPanel = new QWidget(page);
    auto* s = new QGridLayout(soundPanel);
    // The lambda takes the member pointers by reference so that it can assign them as it builds
    // each row of the sound grid.
    auto row = [&](int r, const char* caption, QCheckBox*& box, QLineEdit*& edit,
                   QPushButton*& button) {
        box = new QCheckBox(QString::fromLatin1(caption), soundPanel);
        edit = new QLineEdit(soundPanel);
        edit->setReadOnly(true);
        button = new QPushButton(QStringLiteral("..."), soundPanel);
        s->addWidget(box, r, 0);
        s->addWidget(edit, r, 1);
        s->addWidget(button, r, 2);
    };
    // The event numbers here must match those in `connectControls` and `ShowSounds`, which index
    // `soundEventOn` with them.
    row(0, "Start", ChBStart, EdStart, ButStart);
    row(1, "End", ChBEnd, EdEnd, ButEnd);
    row(2, "Error", ChBErr, EdErr, ButErr);
    row(3, "Ring", cbRing, edRing, ButRing);

    auto* l = new QVBoxLayout(page);
    l->addWidget(CBWindows);
    l->addWidget(gbColors);
    l->addWidget(cbSound);
    l->addWidget(soundPanel);
    return page;
}

QWidget* TPagesDlgShort::makeAdvancedPage() {
    using namespace options;
    auto* page = new QWidget;
    d_CBPrism = new QComboBox(page);
    d_CBIm = new QComboBox(page);
    d_CBGl = new QComboBox(page);
    // The lists are editable, but with `NoInsert` typed text is never added as an item.
    // `OKBtnClick` reads it through `currentText()` and passes it to `options::commitIndices`.
    for (QComboBox* list : {d_CBIm, d_CBGl}) {
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
    }

    gbSubsidiary = new QGroupBox(QStringLiteral("Subsidiary"), page);
    sePeriodSub = spin(gbSubsidiary, SubPeriodRange);
    cbSubAver = new QCheckBox(QStringLiteral(" Averaging"), gbSubsidiary);
    lbSubAver = new QLabel(QStringLiteral("Number of points"), gbSubsidiary);
    seSubAver = spin(gbSubsidiary, SubPointsRange);
    ChLeg4 = new QCheckBox(QStringLiteral("Legend"), gbSubsidiary);
    SEAmplif = spin(gbSubsidiary, AmplificationRange);
    SEPedi = spin(gbSubsidiary, PedestalRange);
    auto* sub = new QFormLayout(gbSubsidiary);
    sub->addRow(QStringLiteral(" Period, S x10"), sePeriodSub);
    sub->addRow(cbSubAver);
    sub->addRow(lbSubAver, seSubAver);
    sub->addRow(ChLeg4);
    sub->addRow(QStringLiteral("Amplification x10"), SEAmplif);
    sub->addRow(QStringLiteral("Pedestal, mV "), SEPedi);

    cbFullName = new QCheckBox(QStringLiteral(" Full file names "), page);
    chLeg3 = new QCheckBox(QStringLiteral(" Adjustment Legend"), page);
    // Hidden, yet still loaded, toggled and reset to default like the other legend boxes.
    chLeg3->hide();

    auto* device = new QGroupBox(QStringLiteral("Device"), page);
    CBoxCOM = new QComboBox(device);
    BitBtnAuto = new QPushButton(QStringLiteral("&Auto"), device);
    CBRepair = new QCheckBox(QStringLiteral("Data repair automatically"), device);
    CBLaserControl = new QCheckBox(QStringLiteral("Laser control"), device);
    auto* d = new QFormLayout(device);
    auto* port = new QHBoxLayout;
    port->addWidget(CBoxCOM);
    port->addWidget(BitBtnAuto);
    d->addRow(QStringLiteral("PC port"), port);
    d->addRow(CBRepair);
    d->addRow(CBLaserControl);

    auto* optic = new QFormLayout;
    optic->addRow(QStringLiteral("Prism type"), d_CBPrism);
    optic->addRow(QStringLiteral("Immers. Refr. Index"), d_CBIm);
    optic->addRow(QStringLiteral("Glass Refr. Index"), d_CBGl);
    optic->addRow(cbFullName);
    optic->addRow(chLeg3);
    auto* l = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addLayout(optic);
    left->addWidget(device);
    l->addLayout(left);
    l->addWidget(gbSubsidiary);
    return page;
}

QWidget* TPagesDlgShort::makeMonitorPage() {
    using namespace options;
    auto* page = new QWidget;
    // The lambda assigns the live label and the setpoint spin box through the reference parameters
    // and returns the group for the grid.
    auto group = [page](const QString& title, QLabel*& live, const QString& liveCaption,
                        QSpinBox*& set, const QString& setCaption, SpinRange range) {
        auto* g = new QGroupBox(title, page);
        live = new QLabel(g);
        set = spin(g, range);
        auto* f = new QFormLayout(g);
        f->addRow(liveCaption, live);
        f->addRow(setCaption, set);
        return g;
    };
    QGroupBox* t1 =
        group(QStringLiteral("Cell temperature"), SttTemper1, QStringLiteral("Temperature, C x10"),
              SeTemper1, QStringLiteral("Temper set, C x10"), TemperSetRange);
    QGroupBox* t2 =
        group(QStringLiteral("Temperature 2"), SttTemper2, QStringLiteral("Temperature, C x10"),
              SeTemper2, QStringLiteral("Temper set, C x10"), TemperSetRange);
    QGroupBox* power = group(QStringLiteral("Power"), SttPower, QStringLiteral(" V x10"), SePower,
                             QStringLiteral("Alarm set, V x10"), PowerRange);
    // Both temperature groups and the correction spin box are disabled, which leaves `SePower` as
    // the only editable setpoint on this page.
    t1->setEnabled(false);
    t2->setEnabled(false);
    seTempCorr = spin(page, TempCorrRange);
    seTempCorr->setEnabled(false);
    d_Label1 = new QLabel(page);
    auto* l = new QGridLayout(page);
    l->addWidget(t1, 0, 0);
    l->addWidget(t2, 0, 1);
    l->addWidget(power, 1, 0);
    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Temper. corr *1000"), seTempCorr);
    f->addRow(QStringLiteral("Device#"), d_Label1);
    l->addLayout(f, 1, 1);
    return page;
}

// --- control handlers ----------------------------------------------------------------------------

void TPagesDlgShort::connectControls() {
    using options::StepRule;
    // Generic helpers; `auto f` accepts any lambda matching the signal's argument.
    auto toggled = [this](QCheckBox* box, auto f) { connect(box, &QCheckBox::toggled, this, f); };
    auto changed = [this](QSpinBox* s, auto f) { connect(s, &QSpinBox::valueChanged, this, f); };

    connect(OKBtn, &QPushButton::clicked, this, &TPagesDlgShort::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPagesDlgShort::CancelBtnClick);
    connect(btnDefault, &QPushButton::clicked, this, &TPagesDlgShort::btnDefaultClick);
    connect(btnColDefault, &QPushButton::clicked, this, &TPagesDlgShort::btnColDefaultClick);
    connect(BitBtnAuto, &QPushButton::clicked, this, &TPagesDlgShort::BitBtnAutoClick);
    connect(pages, &QTabWidget::currentChanged, this, &TPagesDlgShort::pageChanged);

    // Kinetic
    changed(seDelay, [this](int v) { stepped(seDelay, StepRule::Delay, v); });
    changed(seAutos, [this](int v) { stepped(seAutos, StepRule::AutoPeriod, v); });
    // Both pages' boxes for one channel share one handler, which also updates the twin box.
    toggled(cbChan1s, [this](bool on) { CheckBoxChan1Click(on); });
    toggled(cbChan1si, [this](bool on) { CheckBoxChan1Click(on); });
    toggled(cbChan2s, [this](bool on) { CheckBoxChan2Click(on); });
    toggled(cbChan2si, [this](bool on) { CheckBoxChan2Click(on); });
    // Either width box updates the other. The blockers stop the mirrored `setValue` calls from
    // emitting `valueChanged` back into this handler.
    for (QSpinBox* width : {seLWidths, seLWidthsi}) {
        changed(width, [this](int v) {
            values.l_LWidth = static_cast<quint8>(v);
            const QSignalBlocker b1(seLWidths), b2(seLWidthsi);
            seLWidths->setValue(v);
            seLWidthsi->setValue(v);
        });
    }
    toggled(chLeg2s, [this](bool on) { values.LegShow1 = on; });
    toggled(chConsts, [this](bool on) { values.showConst3 = on; });
    toggled(cbKinPeaks, [this](bool on) { values.l_t_filter = on; });
    // Hiding the averaging-time row while averaging is off also lets the fixed-size dialog shrink.
    toggled(cbKinAvers, [this](bool on) {
        values.l_t_KinAver = on;
        lbKinAverTau->setVisible(on);
        seKinAverTau->setVisible(on);
    });
    changed(seKinAverTau, [this](int v) { values.l_t_averSPR2 = static_cast<quint16>(v); });
    toggled(cbASF2s, [this](bool on) {
        values.l_a_fas2 = on;
        showAutoSave();
    });
    // The chosen file goes straight into `settings()`, not into `values`. A cancelled file dialog
    // leaves the name unchanged.
    connect(bn2_fass, &QPushButton::clicked, this, [this] {
        platform::FileDialogRequest r;
        r.kind = platform::FileDialogRequest::Open;
        r.fileName = settings().autoSaveKineticsFile;
        r.filter = AutoFileFilter;
        r.defaultExtension = QStringLiteral("spr");
        const platform::FileDialogResult chosen = platform::runFileDialog(r, this);
        if (chosen.accepted)
            settings().autoSaveKineticsFile = chosen.fileName;
    });

    // Single
    toggled(ChBfor_label, [this](bool on) { values.forLabel = on; });

    // Service
    connect(CBWindows, &QComboBox::currentIndexChanged, this, [this] { showWindowColors(); });
    connect(PPanel, &QPushButton::clicked, this, [this] { pickWindowColor(0); });
    connect(PStartColor, &QPushButton::clicked, this, [this] { pickWindowColor(1); });
    connect(PEndColor, &QPushButton::clicked, this, [this] { pickWindowColor(2); });
    toggled(cbSound, [this](bool on) {
        settings().soundOn = on;
        soundPanel->setEnabled(on);
    });
    // Each sound check box writes its event flag into `settings()` at once. `ShowSounds()` then
    // enables or disables that row's file edit and button.
    const std::pair<QCheckBox*, int> flags[] = {
        {ChBStart, 1}, {ChBEnd, 2}, {ChBErr, 3}, {cbRing, 5}};
    for (const auto& flag : flags) {
        const int event = flag.second;
        toggled(flag.first, [this, event](bool on) {
            settings().soundEventOn[event] = on;
            ShowSounds();
        });
    }
    // `pickSound` receives the settings field by reference, so the chosen wave file is written
    // directly into it.
    auto& s = settings();
    connect(ButStart, &QPushButton::clicked, this, [this, &s] { pickSound(1, s.soundStartFile); });
    connect(ButEnd, &QPushButton::clicked, this, [this, &s] { pickSound(2, s.soundEndFile); });
    connect(ButErr, &QPushButton::clicked, this, [this, &s] { pickSound(3, s.soundErrorFile); });
    // The rain file takes the ring file's folder. For "C:\snd\ring.wav" the slash-normalised copy
    // has its last '/' at 6, so `left(7)` gives "C:\snd\" and the result is "C:\snd\rain.wav". A
    // name with no folder gives "rain.wav".
    connect(ButRing, &QPushButton::clicked, this, [this, &s] {
        pickSound(5, s.soundRingFile);
        // The rain sound lives beside the ring sound.
        const QString ring = QString(s.soundRingFile).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!s.soundRingFile.isEmpty())
            s.soundRainFile = s.soundRingFile.left(ring.lastIndexOf(QLatin1Char('/')) + 1) +
                              QStringLiteral("rain.wav");
    });

    // Advanced
    connect(d_CBPrism, &QComboBox::currentIndexChanged, this,
            [this](int i) { values.prismIndex = i; });
    // `clear()` and an empty list report index -1, which must not overwrite the stored selection.
    connect(d_CBIm, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            values.immersion.selected = i;
    });
    connect(d_CBGl, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            values.glass.selected = i;
    });
    changed(sePeriodSub, [this](int v) { values.l_SubPeriod = v; });
    // With averaging on, the lowest allowed subsidiary period depends on the number of points;
    // `updateSubsidiaryMinimum()` applies it, which may raise the period.
    toggled(cbSubAver, [this](bool on) {
        values.l_gbSubAver = on;
        lbSubAver->setVisible(on);
        seSubAver->setVisible(on);
        updateSubsidiaryMinimum();
    });
    changed(seSubAver, [this](int v) {
        values.l_numberAverSub = static_cast<quint16>(v);
        updateSubsidiaryMinimum();
    });
    toggled(ChLeg4, [this](bool on) { values.LegShow3 = on; });
    toggled(chLeg3, [this](bool on) { values.LegShow2 = on; });
    // The edited flags are set on any change made while signals flow. `loadControls` fills these
    // boxes with signals blocked, so loading never sets them.
    changed(SEAmplif, [this](int v) {
        values.amplificationX10 = v;
        values.amplificationEdited = true;
    });
    changed(SEPedi, [this](int v) {
        values.pedestalMv = v;
        values.pedestalEdited = true;
    });
    toggled(cbFullName, [this](bool on) { values.fullName = on; });
    // `activated` fires only on a user choice, not on `setCurrentIndex` in `fillPorts`. The flag
    // therefore marks a port the operator picked, which OK then applies.
    connect(CBoxCOM, &QComboBox::activated, this, [this] { p_nCOM = true; });
    toggled(CBRepair, [this](bool on) { values.repair = on; });
    toggled(CBLaserControl, [this](bool on) { values.laserControl = on; });

    // Monitor: the operator's changes show in red.
    changed(SePower, [this](int v) {
        // The spin box holds tenths: 125 becomes 12.5. The correction below is in thousandths: 15
        // becomes 0.015.
        values.l_gfPower = v / 10.0;
        setTextColor(SePower, Red);
    });
    changed(seTempCorr, [this](int v) {
        values.l_TemperCorr = v / 1000.0;
        setTextColor(seTempCorr, Red);
    });
}

// `applyStepRule` returns the value to show, the step to use and whether to mark it red. Only
// `seDelay` and `seAutos` call this, so any box other than `seDelay` is stored as the auto-save
// period.
void TPagesDlgShort::stepped(QSpinBox* spinBox, options::StepRule rule, int value) {
    const options::SpinState state = options::applyStepRule(rule, value);
    {
        // The replaced value must not run the rule again: 11 -> 10 keeps the coarse step.
        const QSignalBlocker block(spinBox);
        spinBox->setValue(state.value);
    }
    // The value is read back from the box rather than taken from `state.value`, because `setValue`
    // clamps to the box's range.
    spinBox->setSingleStep(state.step);
    setTextColor(spinBox, state.red ? Red : QColor(Qt::black));
    const auto v = static_cast<quint16>(spinBox->value());
    if (spinBox == seDelay)
        values.l_st_sl = v;
    else
        values.l_i_auto = v;
}

// The blockers keep the twin box's `setChecked` from calling this handler again.
void TPagesDlgShort::CheckBoxChan1Click(bool on) {
    values.l_can1 = on;
    const QSignalBlocker b1(cbChan1s), b2(cbChan1si);
    cbChan1s->setChecked(on);
    cbChan1si->setChecked(on);
    updateChannelDependents();
}

void TPagesDlgShort::CheckBoxChan2Click(bool on) {
    values.l_can2 = on;
    const QSignalBlocker b1(cbChan2s), b2(cbChan2si);
    cbChan2s->setChecked(on);
    cbChan2si->setChecked(on);
    updateChannelDependents();
}

void TPagesDlgShort::updateChannelDependents() {
    // With both channels on, single-point averaging is forced off and locked. The subsidiary group
    // follows a bit of `DeviceChannels`, not the check boxes.
    if (values.l_can1 && values.l_can2) {
        ChBAver->setChecked(false);
        ChBAver->setEnabled(false);
        seAver->setEnabled(false);
    } else {
        ChBAver->setEnabled(true);
        seAver->setEnabled(true);
    }
    gbSubsidiary->setEnabled(flagAt(settings().DeviceChannels, 5));
}

void TPagesDlgShort::updateSubsidiaryMinimum() {
    sePeriodSub->setMinimum(
        options::subsidiaryPeriodMinimum(values.l_gbSubAver, values.l_numberAverSub));
}

// Red on the check box flags auto-save as on.
void TPagesDlgShort::showAutoSave() {
    lbAutos->setVisible(values.l_a_fas2);
    seAutos->setVisible(values.l_a_fas2);
    setTextColor(cbASF2s, values.l_a_fas2 ? Red : QColor(Qt::black));
}

void TPagesDlgShort::ShowSounds() {
    const Settings& s = settings();
    {
        // Blocked because `cbSound`'s handler writes `soundOn` back and this only mirrors it.
        const QSignalBlocker block(cbSound);
        cbSound->setChecked(s.soundOn);
    }
    soundPanel->setEnabled(s.soundOn);
    struct Row {
        QCheckBox* box;
        QLineEdit* edit;
        QPushButton* button;
        int event;
        // References into the settings strings; the rows live only for this call.
        const QString& file;
    };
    const Row rows[] = {{ChBStart, EdStart, ButStart, 1, s.soundStartFile},
                        {ChBEnd, EdEnd, ButEnd, 2, s.soundEndFile},
                        {ChBErr, EdErr, ButErr, 3, s.soundErrorFile},
                        {cbRing, edRing, ButRing, 5, s.soundRingFile}};
    for (const Row& r : rows) {
        const bool on = s.soundEventOn[r.event];
        {
            // Blocked so that re-checking does not run the toggle handler, which would call
            // `ShowSounds` again.
            const QSignalBlocker block(r.box);
            r.box->setChecked(on);
        }
        r.edit->setText(withoutFolder(r.file));
        r.edit->setEnabled(on);
        setTextColor(r.edit, on ? Green : QColor(Qt::black));
        r.button->setEnabled(on);
    }
}

// Returns the previous name when the file dialog is cancelled, so the caller can assign the result
// unconditionally.
QString TPagesDlgShort::PickWave(const QString& current) {
    platform::FileDialogRequest r;
    r.kind = platform::FileDialogRequest::Open;
    r.fileName = current;
    r.filter = WaveFilter;
    r.defaultExtension = QStringLiteral("wav");
    const platform::FileDialogResult chosen = platform::runFileDialog(r, this);
    return chosen.accepted ? chosen.fileName : current;
}

void TPagesDlgShort::pickSound(int event, QString& file) {
    // A click for a disabled event does nothing; `ShowSounds` also disables that button.
    if (!settings().soundEventOn[event])
        return;
    file = PickWave(file);
    ShowSounds();
}

// --- colours -------------------------------------------------------------------------------------

namespace {

// The three colours of the window chosen in CBWindows; the view window has only a background.
std::array<int*, 3> windowColors(int window) {
    // Returns pointers into `settings()`, so writing through them changes the settings
    // immediately. Index 3 and any other value fall to the view window, whose second and third
    // entries are null.
    Settings& s = settings();
    switch (window) {
    case 0:
        return {&s.curveColors[0], &s.curveColors[1], &s.curveColors[2]};
    case 1:
        return {&s.kineticsColors[0], &s.kineticsColors[1], &s.kineticsColors[2]};
    case 2:
        return {&s.subsidiaryColors[0], &s.subsidiaryColors[1], &s.subsidiaryColors[2]};
    default:
        return {&s.viewColor, nullptr, nullptr};
    }
}

} // namespace

void TPagesDlgShort::showWindowColors() {
    // `std::max` turns the -1 of an empty or unselected list into window 0.
    const int window = std::max(0, CBWindows->currentIndex());
    gbColors->setTitle(CBWindows->itemText(window));
    const std::array<int*, 3> colors = windowColors(window);
    setSwatch(shapeP, *colors[0]);
    // A null second pointer means the window has only a background, so the gradient buttons are
    // disabled and their swatches keep their last colours.
    const bool gradient = colors[1] != nullptr;
    PStartColor->setEnabled(gradient);
    PEndColor->setEnabled(gradient);
    if (gradient) {
        setSwatch(shapeStart, *colors[1]);
        setSwatch(ShapeEnd, *colors[2]);
    }
}

void TPagesDlgShort::pickWindowColor(int which) {
    // `which` is 0 for the panel and 1 or 2 for the gradient ends. For the view window, entries 1
    // and 2 are null and the click is ignored.
    const std::array<int*, 3> colors = windowColors(std::max(0, CBWindows->currentIndex()));
    int* target = colors[which];
    if (!target)
        return;
    const std::optional<QColor> chosen = pickColor(platform::colorFromStored(*target));
    if (!chosen)
        return;
    *target = platform::colorToStored(*chosen);
    showWindowColors();
    emit colorsChanged();
}

void TPagesDlgShort::btnColDefaultClick() {
    // Also writes into `settings()` immediately and redraws the swatches only for the window now
    // selected.
    options::applyDefaultColors();
    showWindowColors();
    emit colorsChanged();
}

// --- Start, OK, Cancel, close --------------------------------------------------------------------

void TPagesDlgShort::Start() {
    // Controls are refilled on every opening; `exec()` blocks until `accept` or `reject`.
    loadControls();
    exec();
}

void TPagesDlgShort::loadControls() {
    const Settings& s = settings();
    const MonitorState& mon = monitorState();
    // 1, 2.
    SeTemper1->setMaximum(static_cast<int>(std::lround(MonitorState::MaxCellTemp * 10)));
    sttCutting->setText(QString::number(s.cutting));
    TrBarCutting->setValue(options::cuttingPosition(s.cutting, TrBarCutting->value()));
    // 3.
    values = options::load();
    const options::Values loaded = values;

    // 4. Every control from the copies, without the handlers marking anything as edited.
    QList<QWidget*> all;
    // `blockSignals` returns the previous state, so only widgets that were not already blocked are
    // collected and unblocked afterwards.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->blockSignals(true))
            all << w;
    ChBfor_label->setChecked(loaded.forLabel);
    cbFullName->setChecked(loaded.fullName);
    CBRepair->setChecked(loaded.repair);
    CBLaserControl->setChecked(loaded.laserControl);
    chConsts->setChecked(loaded.showConst3);
    // The correction comes from `settings()`, not `values`, and is scaled to match the handler:
    // 0.015 shows as 15.
    seTempCorr->setValue(static_cast<int>(std::lround(s.TemperCorr * 1000)));
    SEAmplif->setValue(loaded.amplificationX10);
    SEPedi->setValue(loaded.pedestalMv);
    SeTemper1->setValue(static_cast<int>(std::lround(mon.CellSetTemp[0] * 10)));
    SeTemper2->setValue(static_cast<int>(std::lround(mon.CellSetTemp[1] * 10)));
    SePower->setValue(static_cast<int>(std::lround(mon.BatteryAlarm * 10)));
    for (QSpinBox* set : {SeTemper1, SeTemper2, SePower, seTempCorr})
        setTextColor(set, Maroon);
    for (QLabel* live : {SttTemper1, SttTemper2, SttPower})
        live->clear();
    seDelay->setValue(loaded.l_st_sl);
    seAutos->setValue(loaded.l_i_auto);
    cbChan1s->setChecked(loaded.l_can1);
    cbChan1si->setChecked(loaded.l_can1);
    cbChan2s->setChecked(loaded.l_can2);
    cbChan2si->setChecked(loaded.l_can2);
    cbKinPeaks->setChecked(loaded.l_t_filter);
    cbKinAvers->setChecked(loaded.l_t_KinAver);
    seKinAverTau->setValue(loaded.l_t_averSPR2);
    cbSubAver->setChecked(loaded.l_gbSubAver);
    seSubAver->setValue(loaded.l_numberAverSub);
    // The minimum is set before the value, so the loaded period is checked against its own minimum
    // rather than whatever was left from the last opening.
    sePeriodSub->setMinimum(
        options::subsidiaryPeriodMinimum(loaded.l_gbSubAver, loaded.l_numberAverSub));
    sePeriodSub->setValue(loaded.l_SubPeriod);
    chLeg2s->setChecked(loaded.LegShow1);
    ChLeg4->setChecked(loaded.LegShow3);
    seLWidths->setValue(loaded.l_LWidth);
    seLWidthsi->setValue(loaded.l_LWidth);
    cbASF2s->setChecked(loaded.l_a_fas2);
    for (QWidget* w : all)
        w->blockSignals(false);

    // What the handlers would have shown; the spin edits may have raised a value to their
    // minimum, which the copies take.
    stepped(seDelay, options::StepRule::Delay, seDelay->value());
    stepped(seAutos, options::StepRule::AutoPeriod, seAutos->value());
    values.l_SubPeriod = sePeriodSub->value();
    values.l_t_averSPR2 = static_cast<quint16>(seKinAverTau->value());
    values.l_numberAverSub = static_cast<quint16>(seSubAver->value());
    values.l_LWidth = static_cast<quint8>(seLWidths->value());
    lbKinAverTau->setVisible(loaded.l_t_KinAver);
    seKinAverTau->setVisible(loaded.l_t_KinAver);
    lbSubAver->setVisible(loaded.l_gbSubAver);
    seSubAver->setVisible(loaded.l_gbSubAver);
    // Recomputed because the channel boxes were set with their handlers blocked.
    updateChannelDependents();

    // 5.
    {
        // Blocked so that the index change does not draw the swatches before the explicit call
        // below.
        const QSignalBlocker block(CBWindows);
        CBWindows->setCurrentIndex(0);
    }
    showWindowColors();
    ShowSounds();

    // 6. The prism names once; the index lists from the settings every time.
    {
        const QSignalBlocker b1(d_CBPrism), b2(d_CBIm), b3(d_CBGl);
        // The prism names are added only while the list holds fewer than five items, so later
        // openings keep the list and only reselect.
        if (d_CBPrism->count() < 5) {
            d_CBPrism->clear();
            for (const char* prism : options::PrismItems)
                d_CBPrism->addItem(QString::fromLatin1(prism));
        }
        // Blocking matters here: `clear()` would report index -1 and a new first item to the index
        // handlers. The selection is restored after the refill.
        d_CBIm->clear();
        d_CBIm->addItems(options::indexItems(values.immersion));
        d_CBGl->clear();
        d_CBGl->addItems(options::indexItems(values.glass));
        d_CBIm->setCurrentIndex(values.immersion.selected);
        d_CBGl->setCurrentIndex(values.glass.selected);
        d_CBPrism->setCurrentIndex(values.prismIndex);
    }

    // 7.
    d_Label1->setText(QStringLiteral("  ") + s.deviceNumber);
    Timer1.setInterval(options::autoSaveIntervalMs(values.l_i_auto));
    // Set after `updateChannelDependents()`, so the enabled state of `ChBAver` follows
    // `BothChannels` from the settings.
    ChBAver->setEnabled(!s.BothChannels);
    showAutoSave();
    soundPanel->setEnabled(s.soundOn);

    // 8, 9.
    pageChanged(pages->currentIndex());
    fillPorts();
}

// Item 0 is the automatic entry, and item i+1 corresponds to `portNumbers_[i]`. If no listed name
// equals "COM" plus the stored number, the automatic entry stays selected.
void TPagesDlgShort::fillPorts() {
    const QSignalBlocker block(CBoxCOM);
    CBoxCOM->clear();
    CBoxCOM->addItem(options::text::AutoPort);
    portNumbers_.clear();
    int selected = 0;
    for (const TComPrm& port : ListSerialPorts()) {
        CBoxCOM->addItem(port.Name);
        portNumbers_ << port.Nmbr;
        if (port.Name == QStringLiteral("COM") + QString::number(settings().ComPortNumber))
            selected = CBoxCOM->count() - 1;
    }
    CBoxCOM->setCurrentIndex(selected);
}

void TPagesDlgShort::pageChanged(int page) {
    // Focus depends on the tab; the Single and Advanced tabs leave focus where it was.
    if (page == KineticPage)
        seDelay->setFocus();
    else if (page == ServicePage)
        cbSound->setFocus();
    else if (page == MonitorPage)
        OKBtn->setFocus();
    // Polling runs only while the Monitor tab is shown, so the device is not queried otherwise.
    if (page == MonitorPage)
        MonitorTimer.start();
    else
        MonitorTimer.stop();
}

void TPagesDlgShort::OKBtnClick() {
    // 1, 3.
    options::commitSettings(values);
    emit subsidiaryPeriodChanged();
    // 2.
    if (p_nCOM)
        applyPort();
    // 4.
    Timer1.setInterval(options::autoSaveIntervalMs(settings().autoSavePeriod));
    // 5.
    updateWindows();
    // 7, 8.
    if (const auto error =
            options::commitIndices(values, d_CBIm->currentText(), d_CBGl->currentText())) {
        platform::messageBox(*error, platform::OkButton, platform::Icon::Error);
        return; // stays open for a correction
    }
    {
        const QSignalBlocker b1(d_CBIm), b2(d_CBGl);
        d_CBIm->clear();
        d_CBIm->addItems(options::indexItems(values.immersion));
        d_CBIm->setCurrentIndex(values.immersion.selected);
        d_CBGl->clear();
        d_CBGl->addItems(options::indexItems(values.glass));
        d_CBGl->setCurrentIndex(values.glass.selected);
    }
    // `accept()` goes through `done()`, so the closing check still runs.
    accept();
}

void TPagesDlgShort::applyPort() {
    const int item = CBoxCOM->currentIndex();
    // Item 0, or -1 for an empty list, means automatic: search for the device instead of choosing
    // a port.
    if (item <= 0) {
        SearchDevice();
        return;
    }
    Settings& s = settings();
    // `value` returns the current number when the item has no port entry. The port is closed first
    // and reopened only if a device name is found.
    s.ComPortNumber = portNumbers_.value(item - 1, s.ComPortNumber);
    Transport& link = Transport::instance();
    link.closePort();
    const QString device = deviceForComPort(s.ComPortNumber);
    if (!device.isEmpty())
        link.openPort(device);
}

void TPagesDlgShort::updateWindows() {
    const Settings& s = settings();
    // The legend follows `legend[2]` only while the chart panel exists and is visible.
    if (form_.PanelChart && form_.PanelChart->isVisible())
        form_.chart()->setLegendVisible(s.legend[2]);
    ChBAver->setEnabled(!s.BothChannels);
    emit displaySettingsChanged();
}

void TPagesDlgShort::CancelBtnClick() {
    emit cancelled();
    reject();
}

// Overrides `QDialog::done`, which both `accept` and `reject` reach, so every close is checked.
// When a message comes back, the dialog stays open.
void TPagesDlgShort::done(int result) {
    // FormCloseQuery: the selected entries of the lists now.
    options::Values shown = values;
    // The lists' current indices are used, including -1, because the index handlers never store -1
    // into `values`.
    shown.immersion.selected = d_CBIm->currentIndex();
    shown.glass.selected = d_CBGl->currentIndex();
    if (const auto message = options::closingCheck(shown)) {
        platform::messageBox(*message, platform::OkButton, platform::Icon::Warning);
        return;
    }
    // Stopped here because `pageChanged` stops the timer only on a tab change.
    MonitorTimer.stop();
    QDialog::done(result);
}

// --- defaults, search, timers --------------------------------------------------------------------

void TPagesDlgShort::btnDefaultClick() {
    using D = options::Defaults;
    // Controls are set with signals flowing, so the handlers update `values`, apply the step rules
    // and mark changed monitor values red.
    rbNone->setChecked(true);
    seDelay->setValue(D::delay);
    cbASF2s->setChecked(D::autoSave);
    seAutos->setValue(D::autoPeriod);
    seTempCorr->setValue(D::tempCorr);
    CBRepair->setChecked(D::repair);
    CBLaserControl->setChecked(D::laserControl);
    // Averaging off first, so that the lowest period is 10 again.
    cbSubAver->setChecked(false);
    sePeriodSub->setValue(D::subPeriod);
    ChBAver->setChecked(D::singleAveraging);
    seAver->setValue(D::singlePoints);
    cbKinPeaks->setChecked(D::peakFilter);
    cbKinAvers->setChecked(D::kinAveraging);
    seKinAverTau->setValue(D::kinAverTime);
    // Set only after the period, so that the period is not held above its default by the averaging
    // minimum.
    cbSubAver->setChecked(D::subAveraging);
    chLeg1si->setChecked(D::legends);
    chLeg2s->setChecked(D::legends);
    ChLeg4->setChecked(D::legends);
    chLeg3->setChecked(D::adjustmentLegend);
    seLWidths->setValue(D::lineWidth);
    seLWidthsi->setValue(D::lineWidth);
    // The colour reset writes into `settings()` immediately, unlike the rest, which waits for OK.
    btnColDefaultClick();
}

void TPagesDlgShort::BitBtnAutoClick() {
    // Selects the found port by its name when the list holds it; otherwise the selection is
    // unchanged.
    if (const std::optional<TComPrm> found = SearchDevice()) {
        const int item = CBoxCOM->findText(found->Name);
        if (item >= 0)
            CBoxCOM->setCurrentIndex(item);
    }
}

void TPagesDlgShort::startAutoSave() {
    // Does nothing while auto-save is off; the interval is recomputed from the current period each
    // time.
    if (!settings().autoSaveOn)
        return;
    Timer1.start(options::autoSaveIntervalMs(settings().autoSavePeriod));
}

void TPagesDlgShort::stopAutoSave() {
    Timer1.stop();
}

void TPagesDlgShort::Timer1Timer() {
    // The timer stops itself once auto-save is switched off, and restarts with the current period
    // after each tick, so a new period applies from the next interval.
    if (!settings().autoSaveOn) {
        Timer1.stop();
        return;
    }
    emit autoSaveDue();
    Timer1.start(options::autoSaveIntervalMs(settings().autoSavePeriod));
}

void TPagesDlgShort::MonitorTimerTimer() {
    const MeasureState& m = measureState();
    // A running measurement owns the link: its loop refreshes the monitor values itself. A mode
    // left set with nothing running (a kinetics file opened, a calibration or a wizard wait) is
    // no measurement.
    if (m.Stopped || m.Paused) {
        ReadTemperature(0);
        ReadTemperature(1);
        ReadAux(1);
    }
    const MonitorState& mon = monitorState();
    SttTemper1->setText(liveValue(mon.CellTemp[0]));
    SttTemper2->setText(liveValue(mon.CellTemp[1]));
    SttPower->setText(liveValue(mon.BatteryVoltage));
}
