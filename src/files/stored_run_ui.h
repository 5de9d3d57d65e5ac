#pragma once

#include "measure/run_events.h"

#include <QList>
#include <QPointF>

namespace platform {
class Chart;
}

// Draws a stored run as the kinetics window draws it (files/stored_run.h has the pieces).

// Appends each piece to the series, with no line from one piece to the next.
void appendPieces(platform::Chart& chart, int series, const QList<QList<QPointF>>& pieces);
// The events as marks on the chart, in the kinetics window's colours.
void addEventMarks(platform::Chart& chart, const QList<RunEvent>& events);
