/*
 * A round lamp widget at a fixed 21 by 21 pixels: it paints its brush colour as a black-outlined
 * circle and emits pressed on a left-button press, before the base class sees the event.
 */
#include "temperature/shape_indicator_widget.h"

#include <QMouseEvent>
#include <QPainter>

ShapeIndicator::ShapeIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void ShapeIndicator::setBrushColor(const QColor& color) {
    // The same colour schedules no repaint.
    if (brush_ == color)
        return;
    brush_ = color;
    update();
}

void ShapeIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(brush_);
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

void ShapeIndicator::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit pressed();
    QWidget::mousePressEvent(event);
}
