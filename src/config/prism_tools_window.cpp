/*
 * Builds the floating tool window for the scanner position, the controller's three PID values and
 * the temperature correction, and hands its widgets' work to free functions of the same names.
 * Moving the scroll bar only rewrites the position label. A key pressed on the bar passes the
 * bar's value to ::SBar1KeyDown, after the bar has applied the key. Read fills the PID boxes from
 * ::sbReadClick only when every value fits them, Write sends the three box values, and the
 * temperature correction is exchanged with the settings, scaled by 1000.
 */
#include "config/prism_tools_window.h"

#include "config/prism_calibration.h"
#include "link/commands.h"
#include "platform/messages.h"
#include "state/settings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Upper bound of the PID spin boxes and of the values a read accepts, so anything shown can be
// written back unchanged.
constexpr int PidMaximum = 1000000;

QSpinBox* spinBox(int min, int max) {
    auto* box = new QSpinBox;
    box->setRange(min, max);
    return box;
}

} // namespace

// The base handler runs first, so an arrow or page key has already moved the value when keyDown is
// emitted, and the slot reads the new position.
void PositionScrollBar::keyPressEvent(QKeyEvent* event) {
    QScrollBar::keyPressEvent(event);
    emit keyDown();
}

TPrismTools::TPrismTools(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint), mainWindow_(mainWindow) {
    setWindowTitle(prismtext::Caption);

    SBar1 = new PositionScrollBar(Qt::Horizontal);
    SBar1->setToolTip(QStringLiteral("Position of SPR"));
    // Arrow keys move by 10 positions and page keys by 60 on the 0..360 range that FormCreate
    // sets.
    SBar1->setSingleStep(10);
    SBar1->setPageStep(60);
    SBar1->setFocusPolicy(Qt::StrongFocus);
    Label1 = new QLabel(QStringLiteral("Set position and press any key"));
    Label2 = new QLabel;

    sePro = spinBox(0, PidMaximum);
    seDif = spinBox(0, PidMaximum);
    seInt = spinBox(0, PidMaximum);
    sbRead = new QPushButton(QStringLiteral("Read"));
    sbWrite = new QPushButton(QStringLiteral("Write"));
    auto* pid = new QGroupBox(QStringLiteral("PID"));
    auto* pidLayout = new QGridLayout(pid);
    int row = 0;
    // Rows 0 to 2 hold a caption and its box, so row ends at 3, where the two buttons go.
    for (auto [caption, box] : {std::pair{"Proportional", sePro}, std::pair{"Differential", seDif},
                                std::pair{"Integration", seInt}}) {
        pidLayout->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        pidLayout->addWidget(box, row, 1);
        ++row;
    }
    pidLayout->addWidget(sbRead, row, 0);
    pidLayout->addWidget(sbWrite, row, 1);

    seTempCorr = spinBox(-10000, 1000000);
    sbReadTempCorr = new QPushButton(QStringLiteral("Read"));
    sbWriteTempCorr = new QPushButton(QStringLiteral("Write"));
    auto* temper = new QGroupBox(QStringLiteral("Temper.Correction"));
    auto* temperLayout = new QGridLayout(temper);
    temperLayout->addWidget(new QLabel(QStringLiteral("Corr *1000")), 0, 0);
    temperLayout->addWidget(seTempCorr, 0, 1);
    temperLayout->addWidget(sbReadTempCorr, 1, 0);
    temperLayout->addWidget(sbWriteTempCorr, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SBar1);
    layout->addWidget(Label2);
    layout->addWidget(Label1);
    layout->addWidget(pid);
    layout->addWidget(temper);

    connect(SBar1, &QScrollBar::valueChanged, this, &TPrismTools::SBar1Change);
    connect(SBar1, &PositionScrollBar::keyDown, this, &TPrismTools::SBar1KeyDown);
    connect(sbRead, &QPushButton::clicked, this, &TPrismTools::sbReadClick);
    connect(sbWrite, &QPushButton::clicked, this, &TPrismTools::sbWriteClick);
    connect(sbReadTempCorr, &QPushButton::clicked, this, &TPrismTools::sbReadTempCorrClick);
    connect(sbWriteTempCorr, &QPushButton::clicked, this, &TPrismTools::sbWriteTempCorrClick);

    // FormCreate sets the range before SBar1Change fills the label, and the fixed size is taken
    // only once every widget is in the layout.
    FormCreate();
    SBar1Change();
    setFixedSize(sizeHint());
}

void TPrismTools::FormCreate() {
    if (mainWindow_) {
        const QRect main = mainWindow_->frameGeometry();
        // Places the tool 40 pixels in from the main window's right edge and one pixel below its
        // top; repeated on every show, so it follows the main window.
        move(main.left() + main.width() - frameGeometry().width() - 40, main.top() + 1);
    }
    SBar1->setRange(0, 360);
}

void TPrismTools::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormCreate();
}

void TPrismTools::SBar1Change() {
    Label2->setText(scrollPositionText(SBar1->value()));
}

void TPrismTools::SBar1KeyDown() {
    ::SBar1KeyDown(SBar1->value());
}

void TPrismTools::sbReadClick() {
    std::array<std::int32_t, 3> values{};
    // The boxes keep their values when the read fails.
    if (!::sbReadClick(values))
        return;
    // A value the boxes cannot hold would be clipped, and a later "Write" would send it changed.
    for (std::int32_t v : values) {
        if (v < 0 || v > PidMaximum) {
            platform::showMessage(commandtext::InfoError);
            return;
        }
    }
    sePro->setValue(values[0]);
    seDif->setValue(values[1]);
    seInt->setValue(values[2]);
}

void TPrismTools::sbWriteClick() {
    ::sbWriteClick({sePro->value(), seDif->value(), seInt->value()});
}

void TPrismTools::sbReadTempCorrClick() {
    // The setting holds the correction itself and the box shows it times 1000, rounded: 0.0123
    // becomes 12.
    seTempCorr->setValue(static_cast<int>(std::lround(settings().TemperCorr * 1000)));
}

void TPrismTools::sbWriteTempCorrClick() {
    // Dividing by 1000.0 keeps the fraction, so 12 is stored as 0.012; the box range allows -10.0
    // to 1000.0.
    settings().TemperCorr = seTempCorr->value() / 1000.0;
}
