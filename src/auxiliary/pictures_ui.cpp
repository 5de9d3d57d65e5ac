/*
 * Draws the program's pictures in code: a curve with a single deep dip, used over a gradient and
 * prism for the resonance picture and on its own behind the splash name, a gradient strip with
 * light diagonal lines, and 32-pixel tool icons. Each icon's drawing is a lambda passed to one
 * helper that prepares its canvas.
 */
#include "auxiliary/pictures_ui.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace pictures {
namespace {

const QColor kNavy(0x1b, 0x2a, 0x5c);
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kPale(0xdc, 0xe8, 0xf7);

// A reflectivity curve with its dip, across the given rectangle.
QPainterPath dipPath(const QRectF& r) {
    QPainterPath path;
    constexpr int steps = 80;
    for (int i = 0; i <= steps; ++i) {
        const double u = double(i) / steps;
        // The dip has the shape 1 / (1 + x²), centred at u = 0.55 with half-width 0.09 and depth
        // 0.85. Screen y grows downward, so the dip points down: v is about 0.14 at the left edge,
        // 0.99 at u = 0.55 and 0.57 at u = 0.64.
        const double dip = 0.85 / (1.0 + std::pow((u - 0.55) / 0.09, 2.0));
        const double v = 0.12 + 0.04 * u + dip;
        const QPointF p(r.left() + u * r.width(), r.top() + v * r.height());
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

QIcon drawn(const std::function<void(QPainter&)>& draw) {
    // Every icon is drawn on a transparent 32 by 32 canvas with antialiasing, so icon coordinates
    // run from 0 to 32.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

} // namespace

QPixmap resonance(QSize size, bool framed) {
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size.width(), size.height());
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, kPale);
    p.fillRect(r, g);
    // The prism under the curve.
    QPolygonF prism;
    prism << QPointF(r.width() * 0.2, r.height() * 0.98)
          << QPointF(r.width() * 0.8, r.height() * 0.98)
          << QPointF(r.width() * 0.5, r.height() * 0.7);
    p.setPen(Qt::NoPen);
    // The prism is filled at alpha 60, so it shows faintly behind the curve.
    p.setBrush(QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 60));
    p.drawPolygon(prism);
    // The curve's width grows with the picture's width but never drops below 1.5: an 80-pixel
    // picture gives 2.
    p.setPen(QPen(kNavy, std::max(1.5, size.width() / 40.0)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(dipPath(
        r.adjusted(r.width() * 0.08, r.height() * 0.05, -r.width() * 0.08, -r.height() * 0.35)));
    if (framed) {
        p.setPen(QPen(kBlue, 1));
        // The half-pixel inset puts the 1-pixel frame on the picture's outermost pixels instead of
        // splitting it across the edge.
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return pm;
}

QPixmap splashStrip(QSize size) {
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, kNavy);
    g.setColorAt(1, kBlue);
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    for (int i = 0; i < 6; ++i) {
        // The six lines start from 15% to 80% of the height and each rises by 0.6 of the width
        // across the strip.
        const double y = size.height() * (0.15 + 0.13 * i);
        p.drawLine(QPointF(0, y), QPointF(size.width(), y - size.width() * 0.6));
    }
    return pm;
}

QPixmap splashPanel(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kPale, 6));
    const QRectF r(0, 0, size.width(), size.height());
    // The curve is inset 20 pixels at each side, 40 at the top and 60 at the bottom.
    p.drawPath(dipPath(r.adjusted(20, 40, -20, -60)));
    return pm;
}

QIcon pin() {
    return drawn([](QPainter& p) {
        p.setPen(QPen(kNavy, 2.5));
        p.drawLine(16, 18, 16, 30);
        p.setBrush(QColor(0xc0, 0x30, 0x30));
        p.drawEllipse(QPointF(16, 11), 7, 7);
    });
}

QIcon copy() {
    return drawn([](QPainter& p) {
        p.setPen(QPen(kNavy, 2));
        p.setBrush(Qt::white);
        p.drawRect(5, 4, 15, 19);
        p.drawRect(12, 10, 15, 19);
    });
}

QIcon paste() {
    return drawn([](QPainter& p) {
        p.setPen(QPen(kNavy, 2));
        p.setBrush(QColor(0xd9, 0xb8, 0x7a));
        p.drawRoundedRect(5, 5, 22, 25, 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(10, 11, 12, 15);
        p.setBrush(kNavy);
        p.drawRect(11, 2, 10, 5);
    });
}

QIcon print() {
    return drawn([](QPainter& p) {
        p.setPen(QPen(kNavy, 2));
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 10);
        p.setBrush(QColor(0xb0, 0xb8, 0xc8));
        p.drawRoundedRect(3, 12, 26, 12, 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(9, 20, 14, 9);
    });
}

QIcon clear() {
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
    });
}

} // namespace pictures
