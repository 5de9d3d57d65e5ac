/*
 * Reads the run events of a data file's notes side file and turns them into break minutes that cut
 * chart lines into pieces.
 */
#include "files/stored_run.h"

#include "files/data_file.h"

#include <algorithm>

QList<RunEvent> storedRunEvents(const QString& dataFileName) {
    QList<RunEvent> events;
    if (const auto lines = readNotesFile(dataFileName))
        for (const QString& line : *lines)
            if (const auto e = parseRunEventLine(line))
                events << *e;
    return events;
}

QList<double> breakMinutes(const QList<RunEvent>& events, int count,
                           const std::function<double(int)>& minutes) {
    QList<double> out;
    if (count < 2 || events.isEmpty())
        return out;
    for (int i : pauseGapPoints(events, 1, count, minutes))
        out << minutes(i);
    // Sorted so that splitAtBreaks can pass the breaks in one forward sweep.
    std::sort(out.begin(), out.end());
    return out;
}

QList<QList<QPointF>> splitAtBreaks(const QList<QPointF>& points, const QList<double>& breaks) {
    // With no points the result is one empty piece.
    QList<QList<QPointF>> pieces(1);
    qsizetype next = 0; // the first break not yet passed
    for (const QPointF& p : points) {
        bool cut = false;
        // Several breaks passed at once give one cut, and the empty-piece check keeps breaks
        // before the first point from making an empty first piece.
        while (next < breaks.size() && p.x() >= breaks[next]) {
            cut = true;
            ++next;
        }
        if (cut && !pieces.last().isEmpty())
            pieces.append(QList<QPointF>{});
        pieces.last().append(p);
    }
    return pieces;
}
