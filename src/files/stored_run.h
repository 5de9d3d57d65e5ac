#pragma once

#include "measure/run_events.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

// How a stored kinetics is drawn wherever it is drawn (the kinetics window, the View window, a
// picture of --export, a print): the events of its run from its notes side file, its pauses and
// stretches without points as breaks in the lines, the events as marks.

// The events recorded in a data file's notes side file; none without one.
QList<RunEvent> storedRunEvents(const QString& dataFileName);

// The chart minutes at which a new piece of line begins, for points 1 .. count whose minutes
// `minutes` gives: the first point after each pause or stretch without points.
QList<double> breakMinutes(const QList<RunEvent>& events, int count,
                           const std::function<double(int)>& minutes);

// A line's points cut into the pieces drawn without a line between them: a new piece begins at
// the first point at or after each break.
QList<QList<QPointF>> splitAtBreaks(const QList<QPointF>& points, const QList<double>& breaks);
