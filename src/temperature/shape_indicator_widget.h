#pragma once

#include <QColor>
#include <QWidget>

// A round lamp that is also a switch: it reports a mouse press at once, as the monitor's
// stabilisation switch acts on the press rather than on a completed click.
class ShapeIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ShapeIndicator(QWidget* parent = nullptr);

    QColor brushColor() const { return brush_; }
    void setBrushColor(const QColor& color);

    QSize sizeHint() const override { return {21, 21}; }

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor brush_ = Qt::white;
};
