/*
 * Builds the modal About box: a sunken panel holding a picture and five labels in a grid, with an
 * OK button that accepts. The layout fixes the dialog to its contents. The constructor registers
 * the box in auxiliaryState and then calls FormCreate, which replaces the design texts with the
 * configured device's name and the version read from its controller. The destructor unregisters
 * the box only if it is still the registered one. showEvent centres the box on the primary screen.
 */
#include "auxiliary/about_dialog.h"

#include "auxiliary/pictures_ui.h"
#include "link/commands.h"
#include "platform/messages.h"
#include "state/auxiliary_state.h"
#include "state/settings.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kPictureFile = QStringLiteral("norvik--9-1.jpg");
constexpr int kIconSize = 89;

// Builds a label owned by parent. Bold also scales the font by 1.4, so 9 pt becomes 12.6 pt.
QLabel* text(QWidget* parent, const QString& t, bool blue, bool bold, bool centred) {
    auto* l = new QLabel(t, parent);
    if (blue) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(pal);
    }
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.4);
        l->setFont(f);
    }
    if (centred)
        l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setModal(true);

    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setFixedSize(kIconSize, kIconSize);
    ProgramIcon->setScaledContents(true);
    // A generated picture stays unless loadDevicePicture replaces it.
    ProgramIcon->setPixmap(pictures::resonance(QSize(kIconSize, kIconSize), false));
    ProductName = text(panel, QStringLiteral("Korvane 9"), true, true, true);
    Version = text(panel, QStringLiteral("Version 9"), false, false, false);
    Label2 = text(panel, QStringLiteral("for.."), false, false, false);
    Label1 = text(panel, QStringLiteral("Controller version"), true, false, false);
    Label3 = text(panel, QStringLiteral("Release  5"), false, false, true);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(14);
    // The icon spans rows 0 to 2 of column 0, beside the name, the version and Label2. Label1 and
    // Label3 span both columns below.
    grid->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Label2, 2, 1);
    grid->addWidget(Label1, 3, 0, 1, 2);
    grid->addWidget(Label3, 4, 0, 1, 2);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // The dialog is sized exactly to its layout, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Registered before FormCreate, so the box stays registered even when FormCreate returns
    // early.
    auxiliaryState().AboutBox = this;
    FormCreate();
}

TAboutBox::~TAboutBox() {
    // Checked so that a newer box registered meanwhile is left registered.
    if (auxiliaryState().AboutBox == this)
        auxiliaryState().AboutBox = nullptr;
}

bool TAboutBox::loadDevicePicture() {
    const QString path = QDir(settings().ProgramPath).filePath(kPictureFile);
    QImageReader reader(path);
    const QImage image = reader.read();
    // On failure, the message shows the path and the reader's error, and the icon keeps its
    // generated picture.
    if (image.isNull()) {
        platform::messageBox(
            QStringLiteral("Cannot load \"%1\": %2").arg(path, reader.errorString()),
            platform::OkButton, platform::Icon::Error);
        return false;
    }
    // setScaledContents stretches any image to the fixed 89 by 89 label.
    ProgramIcon->setPixmap(QPixmap::fromImage(image));
    return true;
}

void TAboutBox::FormCreate() {
    const Settings& s = settings();
    // 1. The model's own picture; without it the box keeps its design texts.
    if (s.DeviceName == QLatin1String("Korvane-9") && !loadDevicePicture())
        return;
    // 2.
    if (!s.DeviceSet)
        return;
    // 3. Asked each time the box is made, so the version is the connected controller's.
    QString version;
    try {
        version = ReadVersion();
    } catch (const std::exception&) {
        // A failed read shows the information error and leaves every label as designed.
        platform::showMessage(commandtext::InfoError);
        return;
    }
    // 4. to 8.
    ProductName->setText(s.DeviceName);
    // For example: For "Korvane-9" devices.
    Label2->setText(QStringLiteral("For \"") + s.DeviceName + QStringLiteral("\" devices"));
    Label1->setText(QStringLiteral("Controller version "));
    Label3->setText(QLatin1Char('"') + version + QLatin1Char('"'));
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Uses the frame geometry after the base show, so the title bar is counted. With no
        // primary screen, the position is left alone.
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}
