/*
 * Turns left-button releases inside the label into clicked and left double clicks into
 * doubleClicked; a flag makes the release that ends a double click emit nothing more.
 */
#include "auxiliary/clickable_label_widget.h"

#include <QMouseEvent>

#include <utility>

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is read and reset in one step, so only the one release after a double click is
    // skipped, even when it falls outside the label.
    const bool endsDouble = std::exchange(releaseEndsDoubleClick_, false);
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !endsDouble &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    releaseEndsDoubleClick_ = true;
    emit doubleClicked();
}
