#include "platform/window_placement.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {

namespace {

constexpr int kGap = 4;

long long overlapArea(const QRect& a, const QList<QRect>& taken) {
    long long area = 0;
    for (const QRect& t : taken) {
        const QRect i = a.intersected(t);
        if (!i.isEmpty())
            area += static_cast<long long>(i.width()) * i.height();
    }
    return area;
}

} // namespace

QPoint placeBeside(const QSize& size, const PlacementRoom& room) {
    const QRect& screen = room.screen;
    const QRect& main = room.main;
    // Columns to try, best first, each with the height it starts at.
    struct Column {
        int x;
        int top;
    };
    std::vector<Column> columns;
    if (main.right() + kGap + size.width() <= screen.right() + 1)
        columns.push_back({main.right() + 1 + kGap, std::max(screen.top(), main.top())});
    if (main.left() - kGap - size.width() >= screen.left())
        columns.push_back({main.left() - kGap - size.width(), std::max(screen.top(), main.top())});
    // Over the main window's right edge, below its menus and tool bars.
    const int insideX =
        std::max(screen.left(), std::min(main.right(), screen.right()) - size.width() - kGap + 1);
    columns.push_back({insideX, std::max(screen.top(), main.top() + room.mainChromeTop + kGap)});

    QPoint best;
    long long bestOverlap = std::numeric_limits<long long>::max();
    for (const Column& c : columns) {
        // Downwards from the top, past each window in the way.
        int y = c.top;
        for (int guard = 0; guard <= room.taken.size(); ++guard) {
            QRect candidate(QPoint(c.x, y), size);
            if (candidate.bottom() > screen.bottom())
                candidate.moveBottom(screen.bottom());
            candidate.moveTop(std::max(candidate.top(), screen.top()));
            const long long overlap = overlapArea(candidate, room.taken);
            if (overlap == 0)
                return candidate.topLeft();
            if (overlap < bestOverlap) {
                bestOverlap = overlap;
                best = candidate.topLeft();
            }
            // The lowest bottom of the windows this place runs into: try just below it.
            int next = y;
            for (const QRect& t : room.taken)
                if (candidate.intersects(t))
                    next = std::max(next, t.bottom() + 1 + kGap);
            if (next == y || next + size.height() - 1 > screen.bottom())
                break;
            y = next;
        }
    }
    return best;
}

} // namespace platform
