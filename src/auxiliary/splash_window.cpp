/*
 * Builds the start and closing splash windows from a gradient strip on the left and a curve
 * picture with the device name on the right. Both place the name through placeName, which reads
 * the device name from the settings and centres it over a span of the window. The start form
 * starts a 3-second timer when it is created; the timeout hides the window, sets the done flag and
 * emits hidden. Both centre themselves on the primary screen each time they are shown.
 */
#include "auxiliary/splash_window.h"

#include "auxiliary/pictures_ui.h"
#include "state/settings.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kStripWidth = 110;
constexpr int kHeight = 375;
constexpr int kStartPanelWidth = 430;
constexpr int kFinalPictureWidth = 431;
constexpr int kStartDelayMs = 3000;
const QString kLongName = QStringLiteral("Quandelix-521i");

// The name's look on both splashes: navy, bold italic, a narrow face, 67 pixels high.
QLabel* nameLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Liberation Sans Narrow"));
    f.setStyleHint(QFont::SansSerif);
    f.setStretch(QFont::Condensed);
    f.setBold(true);
    f.setItalic(true);
    f.setPixelSize(67);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAutoFillBackground(false);
    return l;
}

// The device name in place: a smaller size for the one long model name, then the label sized to
// the text and centred over the given span.
void placeName(QLabel* label, int longNamePoints, int spanLeft, int spanWidth) {
    const QString& name = settings().DeviceName;
    // Only an exact match of this one name gets the smaller point size, which replaces the
    // 67-pixel size set by nameLabel.
    if (name == kLongName) {
        QFont f = label->font();
        f.setPointSize(longNamePoints);
        label->setFont(f);
    }
    label->setText(name);
    label->adjustSize();
    // Example: a 300-pixel label over a span of 430 from 0 sits at x = 65; y centres it in the
    // 375-pixel height.
    label->move((spanWidth - label->width()) / 2 + spanLeft, (kHeight - label->height()) / 2);
}

QLabel* picture(QWidget* parent, const QPixmap& pm, const QRect& geometry) {
    auto* l = new QLabel(parent);
    l->setPixmap(pm);
    l->setGeometry(geometry);
    return l;
}

void centreOnScreen(QWidget* w) {
    // Without a primary screen the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = w->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        w->move(r.topLeft());
    }
}

} // namespace

TStartForm::TStartForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // The window is the strip plus the panel, 540 by 375.
    setFixedSize(kStripWidth + kStartPanelWidth, kHeight);
    Image1 = picture(this, pictures::splashStrip(QSize(kStripWidth, kHeight)),
                     QRect(0, 0, kStripWidth, kHeight));
    Panel2 = new QWidget(this);
    Panel2->setGeometry(kStripWidth, 0, kStartPanelWidth, kHeight);
    Panel2->setAutoFillBackground(true);
    QPalette pal = Panel2->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel2->setPalette(pal);
    Image2 = picture(Panel2, pictures::splashPanel(QSize(kStartPanelWidth, kHeight)),
                     QRect(0, 0, kStartPanelWidth, kHeight));
    // The text given here is replaced by the device name in FormCreate.
    ProductName = nameLabel(Panel2, QStringLiteral(" Tesmora 9"));
    Label1 = new QLabel(QStringLiteral("Beta"), Panel2);
    // Placed near the panel's lower right corner, then hidden.
    Label1->move(kStartPanelWidth - 60, kHeight - 40);
    Label1->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(kStartDelayMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // The timer is started as repeating and stopped on its first timeout, so it fires only once.
    Timer1->start();
    FormCreate();
}

void TStartForm::FormCreate() {
    // The name is a child of Panel2, so its span is the panel's own width from 0.
    placeName(ProductName, 45, 0, Panel2->width());
}

void TStartForm::Timer1Timer() {
    hide();
    Timer1->stop();
    done_ = true;
    // done_ is set before the signal, so any slot connected to hidden already sees done() true.
    emit hidden();
}

void TStartForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    centreOnScreen(this);
}

TFinalForm::TFinalForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Final"));
    setFixedSize(kStripWidth + kFinalPictureWidth, kHeight);
    Image2 = picture(this, pictures::splashStrip(QSize(kStripWidth, kHeight)),
                     QRect(0, 0, kStripWidth, kHeight));
    Image3 = picture(this, pictures::splashPanel(QSize(kFinalPictureWidth, kHeight)),
                     QRect(kStripWidth, 0, kFinalPictureWidth, kHeight));
    ProductName = nameLabel(this, QStringLiteral("Korvane 9"));

    Label1 = new QLabel(QStringLiteral("completion of the work"), this);
    QFont f = Label1->font();
    f.setItalic(true);
    f.setPixelSize(29);
    Label1->setFont(f);
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, QColor(0x32, 0xcd, 0x32)); // lime green
    Label1->setPalette(pal);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->adjustSize();
    // Centred under the picture, 70 pixels above the bottom.
    Label1->move(kStripWidth + (kFinalPictureWidth - Label1->width()) / 2, kHeight - 70);
    FormCreate();
}

void TFinalForm::FormCreate() {
    // The name is a child of the window itself, so its span starts after the strip and covers the
    // picture's width.
    placeName(ProductName, 50, Image2->width(), Image3->width());
}

void TFinalForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    centreOnScreen(this);
}
