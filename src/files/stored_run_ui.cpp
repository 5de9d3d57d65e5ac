/*
 * Puts a stored run's pieces and event marks on a chart, breaking the series line between pieces.
 */
#include "files/stored_run_ui.h"

#include "kinetics/kinetics_window.h"
#include "platform/chart_widget.h"

void appendPieces(platform::Chart& chart, int series, const QList<QList<QPointF>>& pieces) {
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            chart.breakLine(series);
        chart.appendPoints(series, pieces[i]);
    }
}

void addEventMarks(platform::Chart& chart, const QList<RunEvent>& events) {
    // Each event is marked at its minutes with its label, its kind's colour and its detail.
    for (const RunEvent& e : events)
        chart.addMark(e.minutes, runEventLabel(e), runEventColor(e.kind), runEventDetail(e));
}
