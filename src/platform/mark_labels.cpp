/*
 * Places event-mark labels greedily, in the order given. Each label first tries its whole text in
 * the first row with room. Failing that, it tries the elided text in the row with the most free
 * width to the right of its mark. Each placed box joins the taken list that later labels must
 * avoid. The caller supplies text measurement and elision.
 */
#include "platform/mark_labels.h"

#include <QStringList>

#include <algorithm>

namespace platform {

namespace {

constexpr double kPad = 6;   // around the text inside its box
constexpr double kGap = 2;   // between a mark's line and its label
constexpr double kSpace = 3; // between two labels in a row

// Only horizontal spacing is added, so labels in vertically adjacent rows may touch, while labels
// in one row stay kSpace apart.
bool clear(const QRectF& box, const QList<QRectF>& taken) {
    for (const QRectF& t : taken)
        if (box.adjusted(-kSpace, 0, kSpace, 0).intersects(t))
            return false;
    return true;
}

} // namespace

QList<MarkLabel> layoutMarkLabels(const QList<double>& xs, const QStringList& texts,
                                  const QRectF& area, const QList<QRectF>& keepClear, int rows,
                                  double rowHeight,
                                  const std::function<double(const QString&)>& width,
                                  const std::function<QString(const QString&, double)>& elide) {
    QList<MarkLabel> out;
    QList<QRectF> taken = keepClear;
    // The narrowest label worth drawing is one letter plus an ellipsis plus padding; with less
    // room the label is left out.
    const double shortest = width(QStringLiteral("W\u2026")) + kPad;
    for (qsizetype i = 0; i < xs.size() && i < texts.size(); ++i) {
        MarkLabel label;
        const QString& text = texts[i];
        // An empty text still gets an entry with an empty box, so the output stays aligned with
        // xs.
        if (text.isEmpty()) {
            out << label;
            continue;
        }
        const double full = width(text) + kPad;
        const double x = xs[i];
        // Whole, right of the line, in the first row with room; near the right edge left of it.
        for (int row = 0; row < rows && label.box.isEmpty(); ++row) {
            const double top = area.top() + kGap + row * rowHeight;
            QRectF box(QPointF(x + kGap, top), QSizeF(full, rowHeight));
            // Flips the label to the left of the line. For example, with x 390, full 40 and
            // area.right 400, the box 392..432 moves to 348..388.
            if (box.right() > area.right())
                box.moveRight(x - kGap);
            if (box.left() >= area.left() && box.bottom() <= area.bottom() && clear(box, taken)) {
                label.box = box;
                label.shown = text;
            }
        }
        // Shortened, in the row that leaves the most room to the right of the line.
        if (label.box.isEmpty()) {
            double bestRoom = 0;
            int bestRow = -1;
            for (int row = 0; row < rows; ++row) {
                const double top = area.top() + kGap + row * rowHeight;
                const QRectF band(QPointF(x + kGap, top), QSizeF(1, rowHeight));
                // A 1-pixel-wide probe just right of the line: a row is usable only if this spot
                // is free.
                if (band.bottom() > area.bottom() || !clear(band, taken))
                    continue;
                double right = area.right();
                // Room ends kSpace before the nearest taken box to the right whose height overlaps
                // this row's band.
                for (const QRectF& t : taken)
                    if (t.left() > band.left() && t.top() < band.bottom() &&
                        t.bottom() > band.top())
                        right = std::min(right, t.left() - kSpace);
                if (right - band.left() > bestRoom) {
                    bestRoom = right - band.left();
                    bestRow = row;
                }
            }
            // bestRoom starts at 0, so a row with no room is never picked. Room below shortest
            // leaves the label out.
            if (bestRow >= 0 && bestRoom >= shortest) {
                const double top = area.top() + kGap + bestRow * rowHeight;
                label.shown = elide(text, bestRoom - kPad);
                label.box =
                    QRectF(QPointF(x + kGap, top),
                           QSizeF(std::min(bestRoom, width(label.shown) + kPad), rowHeight));
            }
        }
        if (!label.box.isEmpty())
            taken << label.box;
        out << label;
    }
    return out;
}

} // namespace platform
