/*
 * Draws the action icons in code. Each name maps to a function that paints on a 32 by 32 logical
 * canvas. actionIcon() renders the named function at scales 1 and 2 into one QIcon, so
 * high-density screens get a sharp pixmap, and returns a null icon for a name not in the table.
 * The table is built once, on first use, and then shared by every call.
 */
#include "shell/action_icons_ui.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

namespace {

// The logical side in pixels; all drawing coordinates in the table lie within 0..32.
constexpr int Size = 32;
using Draw = std::function<void(QPainter&)>;

// Round caps and joins soften line ends and corners; the default width is 2.2 logical pixels.
QPen pen(const QColor& c, double w = 2.2) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The resonance dip: a flat line that falls into a narrow minimum and comes back up.
QPainterPath dipPath() {
    // y grows downward, so the path runs flat at y 9, falls to its minimum at y 26 near x 17, and
    // rises to (29, 8).
    QPainterPath path(QPointF(3, 9));
    path.cubicTo(QPointF(12, 9), QPointF(13, 26), QPointF(17, 26));
    path.cubicTo(QPointF(21, 26), QPointF(21, 10), QPointF(29, 8));
    return path;
}

// An L of two lines: the vertical one at x 3 and the horizontal one along y 29, meeting at (3,
// 29).
void axes(QPainter& p) {
    p.setPen(pen(QColor(90, 90, 90), 1.6));
    p.drawLine(QPointF(3, 4), QPointF(3, 29));
    p.drawLine(QPointF(3, 29), QPointF(29, 29));
}

const std::map<QString, Draw>& drawings() {
    // A function-local static, built on the first call and reused by all later ones.
    static const std::map<QString, Draw> table{
        {QStringLiteral("open"),
         [](QPainter& p) {
             p.setPen(pen(QColor(150, 110, 20), 1.5));
             p.setBrush(QColor(240, 200, 90));
             // A back outline with a raised tab at its upper left, and a lighter slanted front
             // panel drawn over its lower part.
             QPainterPath back(QPointF(3, 8));
             back.lineTo(12, 8);
             back.lineTo(15, 11);
             back.lineTo(27, 11);
             back.lineTo(27, 26);
             back.lineTo(3, 26);
             back.closeSubpath();
             p.drawPath(back);
             p.setBrush(QColor(250, 220, 120));
             p.drawPolygon(QPolygonF({{6, 15}, {30, 15}, {27, 26}, {3, 26}}));
         }},
        {QStringLiteral("save"),
         [](QPainter& p) {
             p.setPen(pen(QColor(30, 60, 120), 1.5));
             p.setBrush(QColor(70, 110, 190));
             // A rounded square with a light rectangle at its top edge and another at its bottom
             // edge.
             p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
             p.setBrush(QColor(235, 240, 250));
             p.drawRect(QRectF(9, 4, 14, 9));
             p.setBrush(QColor(200, 210, 230));
             p.drawRect(QRectF(8, 18, 16, 10));
         }},
        {QStringLiteral("print"),
         [](QPainter& p) {
             p.setPen(pen(QColor(70, 70, 70), 1.5));
             p.setBrush(Qt::white);
             // The sheet on top is drawn first, so the body covers its lower edge; the sheet below
             // is drawn last and lies over the body.
             p.drawRect(QRectF(9, 3, 14, 10));
             p.setBrush(QColor(150, 150, 155));
             p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(9, 19, 14, 10));
             p.setPen(pen(QColor(120, 120, 120), 1));
             p.drawLine(QPointF(11, 23), QPointF(21, 23));
             p.drawLine(QPointF(11, 26), QPointF(19, 26));
         }},
        {QStringLiteral("single"),
         [](QPainter& p) {
             // The axes with the dip curve drawn on them.
             axes(p);
             p.setPen(pen(QColor(20, 90, 200), 2.4));
             p.setBrush(Qt::NoBrush);
             p.drawPath(dipPath());
         }},
        {QStringLiteral("search"),
         [](QPainter& p) {
             axes(p);
             p.setPen(pen(QColor(20, 90, 200), 2.2));
             p.setBrush(Qt::NoBrush);
             p.drawPath(dipPath());
             p.setPen(pen(QColor(60, 60, 60), 2.2));
             // The lens is filled half-transparent white (alpha 160), so the curve behind it stays
             // visible.
             p.setBrush(QColor(255, 255, 255, 160));
             p.drawEllipse(QPointF(20, 19), 6, 6);
             p.drawLine(QPointF(24.5, 23.5), QPointF(29, 28));
         }},
        {QStringLiteral("kinetic"),
         [](QPainter& p) {
             axes(p);
             p.setPen(pen(QColor(30, 140, 60), 2.4));
             p.setBrush(Qt::NoBrush);
             // A flat start, a steep rise to a plateau, then a slower fall toward the right edge.
             QPainterPath path(QPointF(4, 24));
             path.lineTo(10, 24);
             path.cubicTo(QPointF(13, 10), QPointF(16, 9), QPointF(21, 9));
             path.cubicTo(QPointF(23, 9), QPointF(24, 16), QPointF(29, 17));
             p.drawPath(path);
         }},
        {QStringLiteral("stop"),
         [](QPainter& p) {
             p.setPen(pen(QColor(140, 20, 20), 1.5));
             p.setBrush(QColor(210, 40, 40));
             p.drawRoundedRect(QRectF(7, 7, 18, 18), 3, 3);
         }},
        {QStringLiteral("pause"),
         [](QPainter& p) {
             p.setPen(pen(QColor(150, 100, 0), 1.5));
             p.setBrush(QColor(240, 170, 30));
             p.drawRoundedRect(QRectF(8, 6, 6, 20), 2, 2);
             p.drawRoundedRect(QRectF(18, 6, 6, 20), 2, 2);
         }},
        {QStringLiteral("laser"),
         [](QPainter& p) {
             p.setPen(pen(QColor(220, 30, 30), 2));
             for (int i = 0; i < 8; ++i) {
                 // save and restore give each of the eight rays, 45 degrees apart, its own
                 // rotation about the centre (16, 16), rather than adding every rotation to the
                 // last.
                 p.save();
                 p.translate(16, 16);
                 p.rotate(45.0 * i);
                 p.drawLine(QPointF(0, 8), QPointF(0, 13));
                 p.restore();
             }
             p.setBrush(QColor(255, 60, 60));
             p.drawEllipse(QPointF(16, 16), 5, 5);
         }},
        {QStringLiteral("monitor"),
         [](QPainter& p) {
             p.setPen(pen(QColor(80, 80, 80), 1.6));
             p.setBrush(Qt::white);
             p.drawRoundedRect(QRectF(13, 3, 6, 20), 3, 3);
             p.setBrush(QColor(220, 40, 40));
             p.drawEllipse(QPointF(16, 24), 5, 5);
             // A borderless red rectangle fills the column down from y 11 into the bulb; three
             // ticks are drawn at its right.
             p.setPen(Qt::NoPen);
             p.drawRect(QRectF(14.5, 11, 3, 12));
             p.setPen(pen(QColor(80, 80, 80), 1.2));
             for (int y : {7, 11, 15})
                 p.drawLine(QPointF(21, y), QPointF(24, y));
         }},
        {QStringLiteral("pump"),
         [](QPainter& p) {
             p.setPen(pen(QColor(60, 60, 60), 1.5));
             p.setBrush(QColor(200, 225, 250));
             // A light body with its left half darker, a line out to the right, and a line to a
             // vertical bar at the left.
             p.drawRect(QRectF(6, 11, 17, 10));
             p.setBrush(QColor(90, 150, 220));
             p.drawRect(QRectF(6, 11, 9, 10));
             p.drawLine(QPointF(23, 16), QPointF(29, 16));
             p.drawLine(QPointF(6, 16), QPointF(2, 16));
             p.drawLine(QPointF(2, 11), QPointF(2, 21));
         }},
        {QStringLiteral("notes"),
         [](QPainter& p) {
             p.setPen(pen(QColor(90, 90, 90), 1.5));
             p.setBrush(QColor(255, 250, 205));
             p.drawRect(QRectF(7, 3, 18, 26));
             p.setPen(pen(QColor(120, 120, 160), 1.2));
             // Four ruled lines, at y 9, 14, 19 and 24.
             for (int y = 9; y <= 24; y += 5)
                 p.drawLine(QPointF(10, y), QPointF(22, y));
         }},
        {QStringLiteral("help"),
         [](QPainter& p) {
             p.setPen(pen(QColor(20, 70, 160), 1.5));
             p.setBrush(QColor(50, 110, 210));
             p.drawEllipse(QPointF(16, 16), 12, 12);
             QFont f = p.font();
             f.setBold(true);
             f.setPixelSize(18);
             p.setFont(f);
             p.setPen(Qt::white);
             // The question mark is centred in the circle's bounding square, with an 18 px bold
             // font.
             p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {QStringLiteral("adjust"),
         [](QPainter& p) {
             // A circle with a cross through it, the cross reaching past the circle to the canvas
             // edges.
             p.setPen(pen(QColor(40, 40, 40), 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(16, 16), 9, 9);
             p.drawLine(QPointF(16, 3), QPointF(16, 29));
             p.drawLine(QPointF(3, 16), QPointF(29, 16));
         }},
        {QStringLiteral("exit"),
         [](QPainter& p) {
             p.setPen(pen(QColor(90, 60, 30), 1.5));
             p.setBrush(QColor(180, 130, 80));
             p.drawRect(QRectF(5, 3, 14, 26));
             // A door rectangle with a green arrow drawn over it that points out to the right.
             p.setPen(pen(QColor(30, 130, 50), 2.6));
             p.drawLine(QPointF(14, 16), QPointF(28, 16));
             p.drawLine(QPointF(23, 11), QPointF(28, 16));
             p.drawLine(QPointF(23, 21), QPointF(28, 16));
         }},
    };
    return table;
}

} // namespace

QIcon actionIcon(const QString& name) {
    const auto& table = drawings();
    const auto it = table.find(name);
    // An unknown name gives a null QIcon, not an error.
    if (it == table.end())
        return {};
    QIcon icon;
    // Two pixmaps, 32 px at ratio 1 and 64 px at ratio 2. With the device pixel ratio set, the
    // same logical coordinates fill both.
    for (int scale : {1, 2}) {
        QPixmap pixmap(Size * scale, Size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A newly made QPixmap's content is undefined, so it is cleared to transparent before
        // drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        it->second(painter);
        // The painter is ended before the pixmap is added, so the icon gets the finished drawing.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
