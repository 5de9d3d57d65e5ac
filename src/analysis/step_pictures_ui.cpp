/*
 * Paints simple pictures of the wizard's steps, used when a step picture file cannot be read. load
 * tries programPath + fileName first and falls back to drawn. drawn picks a painter by the
 * lower-cased name, paints it on a 200 x 150 paper-coloured image with antialiasing and an 11 px
 * font, then frames the image. A name without a painter gives a null image. The painters share
 * helpers: axes returns the plot rectangle that curves and markers are placed in, association
 * builds a rising curve, and button, arrowTo and caption draw controls, pointers and the bottom
 * caption.
 */
#include "analysis/step_pictures_ui.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace stepPicture {

namespace {

constexpr int Width = 200;
constexpr int Height = 150;

const QColor Paper(255, 255, 240);
const QColor Ink(20, 20, 60);
const QColor Accent(200, 30, 30);

// A small chart frame with axes; returns the plot rectangle.
QRectF axes(QPainter& p, const QRectF& area) {
    // The plot is inset 18 px left, 6 px top, 6 px right and 16 px bottom. For area (4, 4, 130,
    // 120), it spans x 22..128 and y 10..108.
    const QRectF plot = area.adjusted(18, 6, -6, -16);
    p.setPen(QPen(Ink, 1.5));
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    return plot;
}

// An association curve inside the plot: flat, then rising to a plateau, k the steepness.
QPolygonF association(const QRectF& plot, double level, double k) {
    QPolygonF curve;
    const double start = plot.left() + plot.width() * 0.15;
    // The curve has 61 points spread evenly across the width. Points before 15 % of the width stay
    // on the baseline 4 px above the bottom. After that they rise as 1 - exp(-k * distance /
    // width), scaled by level to height - 10. With k = 5, the rise at the right end is about 0.986
    // of level.
    for (int i = 0; i <= 60; ++i) {
        const double x = plot.left() + plot.width() * i / 60.0;
        const double rise = x < start ? 0.0 : 1.0 - std::exp(-k * (x - start) / plot.width());
        curve << QPointF(x, plot.bottom() - 4 - (plot.height() - 10) * level * rise);
    }
    return curve;
}

void button(QPainter& p, const QRectF& r, const QString& text, bool highlighted) {
    p.setPen(QPen(highlighted ? Accent : Ink, highlighted ? 2.0 : 1.0));
    p.setBrush(QColor(230, 230, 230));
    p.drawRoundedRect(r, 3, 3);
    p.setPen(Ink);
    p.drawText(r, Qt::AlignCenter, text);
    // The brush is reset so that the caller's later shapes stay unfilled; arrowTo does the same.
    p.setBrush(Qt::NoBrush);
}

void arrowTo(QPainter& p, const QPointF& from, const QPointF& to) {
    p.setPen(QPen(Accent, 2));
    p.drawLine(from, to);
    // The two back corners of the head lie 8 px behind the tip, 0.5 rad to either side of the
    // shaft direction.
    const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
    const QPointF l = to - QPointF(std::cos(a - 0.5) * 8, std::sin(a - 0.5) * 8);
    const QPointF r = to - QPointF(std::cos(a + 0.5) * 8, std::sin(a + 0.5) * 8);
    p.setBrush(Accent);
    p.drawPolygon(QPolygonF{to, l, r});
    p.setBrush(Qt::NoBrush);
}

void caption(QPainter& p, const QString& text) {
    p.setPen(Ink);
    p.drawText(QRectF(0, Height - 18, Width, 16), Qt::AlignCenter, text);
}

// Choose the channels, the concentrations and the method, then "Add".
void drawStart(QPainter& p) {
    p.setPen(Ink);
    const QStringList rows{QStringLiteral("[x] Channel 1"), QStringLiteral("[ ] Channel 2"),
                           QStringLiteral("Conc. x100: 100"), QStringLiteral("Method: Auto")};
    for (int i = 0; i < rows.size(); ++i)
        p.drawText(QPointF(12, 24 + i * 20), rows[i]);
    button(p, QRectF(130, 50, 56, 24), QStringLiteral("Add"), true);
    arrowTo(p, QPointF(110, 40), QPointF(128, 56));
    caption(p, QStringLiteral("1. Parameters, then Add"));
}

// Record a kinetics (or open a kinetics file); the wizard waits for its end.
void drawRecording(QPainter& p) {
    const QRectF plot = axes(p, QRectF(4, 4, 130, 120));
    p.setPen(QPen(Qt::darkGreen, 2));
    const QPolygonF curve = association(plot, 0.8, 5.0);
    // Only the first 40 of the 61 points are drawn, with a dot on the last one, so the curve looks
    // unfinished.
    p.drawPolyline(curve.mid(0, 40));
    p.setBrush(Accent);
    p.drawEllipse(curve[39], 3, 3);
    p.setBrush(Qt::NoBrush);
    button(p, QRectF(140, 30, 56, 22), QStringLiteral("Kinetic"), true);
    button(p, QRectF(140, 62, 56, 22), QStringLiteral("Open"), false);
    caption(p, QStringLiteral("2. Measure or open a kinetics"));
}

// Several kinetics loaded: add another or go on.
void drawLoaded(QPainter& p) {
    const QRectF plot = axes(p, QRectF(4, 4, 130, 120));
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(colours[i], 2));
        p.drawPolyline(association(plot, 0.35 + 0.25 * i, 3.0 + 2.5 * i));
    }
    button(p, QRectF(140, 30, 56, 22), QStringLiteral("Add"), false);
    button(p, QRectF(140, 62, 56, 22), QStringLiteral("Futher"), true);
    caption(p, QStringLiteral("3. Add more, or Futher"));
}

// A marker line on a kinetics, placed with the mouse.
void drawMarker(QPainter& p, bool start) {
    const QRectF plot = axes(p, QRectF(4, 4, 192, 124));
    p.setPen(QPen(Qt::red, 2));
    const QPolygonF curve = association(plot, 0.85, 4.0);
    p.drawPolyline(curve);
    // Points 12 and 48 of 61 sit at 20 % and 80 % of the width. The arrow comes in from 30 px
    // beyond the line: from the right for Start, from the left for End.
    const double x = curve[start ? 12 : 48].x();
    p.setPen(QPen(QColor(0, 0, 128), 2, Qt::DashLine));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    arrowTo(p, QPointF(x + (start ? 30 : -30), plot.top() + 20), QPointF(x, plot.top() + 30));
    caption(p, start ? QStringLiteral("4. Drag the Start line, Ok")
                     : QStringLiteral("5. Drag the End line, Ok"));
}

// The observed rate constants against concentration: a straight line gives the constants.
void drawConstants(QPainter& p) {
    const QRectF plot = axes(p, QRectF(4, 4, 192, 124));
    p.setPen(QPen(Qt::blue, 1.5));
    p.drawLine(QPointF(plot.left(), plot.bottom() - 20), QPointF(plot.right(), plot.top() + 6));
    p.setBrush(Accent);
    p.setPen(Qt::NoPen);
    // The dots lie on the line drawn above. That line drops by height - 26 over the width,
    // starting at bottom - 20, and each dot sits at the same fraction f of both.
    for (double f : {0.2, 0.45, 0.75})
        p.drawEllipse(
            QPointF(plot.left() + f * plot.width(), plot.bottom() - 20 - f * (plot.height() - 26)),
            4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(Ink);
    p.drawText(QPointF(plot.left() + 6, plot.top() + 12), QStringLiteral("K_s"));
    p.drawText(QPointF(plot.right() - 40, plot.bottom() - 4), QStringLiteral("Conc."));
    caption(p, QStringLiteral("6. Futher: K_ass and K_diss"));
}

} // namespace

QImage drawn(const QString& fileName) {
    const QString name = fileName.toLower();
    // Lambdas without captures convert to this plain function pointer. Only the six names below
    // get a painter; any other name returns a null image.
    void (*draw)(QPainter&) = nullptr;
    if (name == QLatin1String("step0.bmp"))
        draw = drawStart;
    else if (name == QLatin1String("step1.bmp"))
        draw = drawRecording;
    else if (name == QLatin1String("step2.bmp"))
        draw = drawLoaded;
    else if (name == QLatin1String("step5.bmp"))
        draw = [](QPainter& p) { drawMarker(p, true); };
    else if (name == QLatin1String("step6.bmp"))
        draw = [](QPainter& p) { drawMarker(p, false); };
    else if (name == QLatin1String("step7.bmp"))
        draw = drawConstants;
    if (!draw)
        return {};
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Paper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    draw(p);
    p.setPen(QPen(Ink, 1));
    // The half-pixel offset puts the 1 px frame exactly on the outermost pixels.
    p.drawRect(QRectF(0.5, 0.5, Width - 1, Height - 1));
    return image;
}

QImage load(const QString& programPath, const QString& fileName) {
    // A missing or unreadable file leaves the image null, which hands the request to drawn. The
    // result can still be null for a name drawn does not know.
    QImage image(programPath + fileName);
    if (image.isNull())
        image = drawn(fileName);
    return image;
}

} // namespace stepPicture
