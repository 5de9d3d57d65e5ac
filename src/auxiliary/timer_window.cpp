/*
 * Shows the operating-time clock in a small always-on-top window whose text is set through
 * showTime. A click appends the shown time to the notes as an operating-time line; a double click
 * turns the timer window setting off, emits clockReturned and closes the window.
 */
#include "auxiliary/timer_window.h"

#include "auxiliary/clickable_label_widget.h"
#include "auxiliary/notes_text.h"
#include "state/auxiliary_state.h"

#include <QVBoxLayout>

TTim::TTim(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Timer"));
    Tim = new ClickableLabel(QStringLiteral("00:00"), this);
    QFont f = Tim->font();
    f.setBold(true);
    f.setPixelSize(28);
    Tim->setFont(f);
    QPalette pal = Tim->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    Tim->setPalette(pal);
    Tim->setCursor(Qt::PointingHandCursor);
    Tim->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(Tim);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Tim, &ClickableLabel::clicked, this, [this] { TimClick(); });
    connect(Tim, &ClickableLabel::doubleClicked, this, [this] { TimDblClick(); });
    // Registers itself in the auxiliary state; the destructor clears that entry only while it
    // still points here.
    auxiliaryState().Tim = this;
}

TTim::~TTim() {
    if (auxiliaryState().Tim == this)
        auxiliaryState().Tim = nullptr;
}

void TTim::showTime(const QString& text) {
    Tim->setText(text);
}

void TTim::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormActivate();
}

void TTim::FormActivate() {
    // The window goes back to this fixed spot near the top left every time it is shown.
    move(20, 5);
}

void TTim::TimClick() {
    // A double click appends one line, from its first click, since the label skips the release
    // that ends a double click.
    appendNoteLine(operatingTimeNoteLine(Tim->text()));
}

void TTim::TimDblClick() {
    auxiliaryState().TimerWindowOn = false;
    emit clockReturned();
    close();
}
