#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

// Where the labels of a chart's event marks go: in rows at the top of the plot, each beside its
// mark, none over another or over an area kept clear (the labels a window lays over its chart).
// A label that finds no room whole is shortened to the room there is (its full text comes on
// hover); one that finds none is left out, its mark keeps its line. Plain geometry, tested
// without a chart.
namespace platform {

struct MarkLabel {
    QRectF box;    // empty: no label
    QString shown; // the text drawn: the label, or its start with "…"
};

// `xs` (pixels, ascending) and `texts` belong together. `width` measures a text, `elide` cuts a
// text to a width.
QList<MarkLabel> layoutMarkLabels(const QList<double>& xs, const QStringList& texts,
                                  const QRectF& area, const QList<QRectF>& keepClear, int rows,
                                  double rowHeight,
                                  const std::function<double(const QString&)>& width,
                                  const std::function<QString(const QString&, double)>& elide);

} // namespace platform
