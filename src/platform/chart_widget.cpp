/*
 * Chart widget on Qt Charts that keeps each series' points itself and hands Qt only what it draws.
 * Line and point series go through a carrier QXYSeries, reduced when dense and split into pieces
 * at line breaks. Bars, arrows, value labels and vertical marks are painted by an overlay item
 * above the plot. Setters only flag a series or the view as dirty and start a zero-delay timer;
 * refresh then computes the axis ranges, pushes them with tick steps to Qt and rebuilds what dirty
 * series draw. Mouse input arrives through the inner view, and output renders the scene at a
 * chosen size.
 */
#include "platform/chart_widget.h"

#include "platform/mark_labels.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QRubberBand>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace platform {
namespace {

// Empty Extents start inverted at plus and minus infinity, so the first add sets both ends. kInf
// also means "not hit" in hit testing.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Below this many points per pixel column a series is drawn whole.
constexpr double kRawPointsPerColumn = 4.0;
// A drag shorter than this (in pixels, either way) is a click.
constexpr int kDragThreshold = 4;

// Series added without a valid colour take these in turn, cycling after twelve. removeAllSeries
// starts the cycle again at red.
const QList<QColor>& seriesPalette() {
    static const QList<QColor> colors{
        QColor(Qt::red),     QColor(Qt::blue),     QColor(0, 128, 0),    QColor(Qt::magenta),
        QColor(0, 128, 128), QColor(255, 128, 0),  QColor(128, 128, 0),  QColor(128, 0, 128),
        QColor(Qt::black),   QColor(Qt::darkGray), QColor(Qt::darkBlue), QColor(128, 0, 0)};
    return colors;
}

// These kinds are drawn by their Qt carrier. Every other kind uses its carrier only as its legend
// entry and is painted by the overlay.
bool isXy(SeriesKind kind) {
    return kind == SeriesKind::Line || kind == SeriesKind::FastLine || kind == SeriesKind::Points;
}

// Bounding box of the finite points only, so NaN or infinite values never stretch an automatic
// axis. empty() holds until a finite point arrives, and merging an empty box changes nothing.
struct Extents {
    double xmin = kInf, xmax = -kInf, ymin = kInf, ymax = -kInf;

    bool empty() const { return xmin > xmax; }
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    void add(const Extents& o) {
        xmin = std::min(xmin, o.xmin);
        xmax = std::max(xmax, o.xmax);
        ymin = std::min(ymin, o.ymin);
        ymax = std::max(ymax, o.ymax);
    }
};

// One column of the reduced drawing: the points holding the least and the greatest y.
struct Bucket {
    // floor(x / bucketWidth). Buckets are kept in ascending key order, so visibleBuckets can
    // search them by binary search.
    qint64 key = 0;
    // Index into pts of the column's lowest point. On equal y the earlier point stays.
    int minIndex = 0;
    int maxIndex = 0;
};

// Everything a series keeps on its own side. pts is authoritative; drawn and the carriers'
// contents are derived from it by reduce and pushDrawn on refresh.
struct SeriesData {
    SeriesKind kind = SeriesKind::Line;
    QString title;
    QColor color;
    int penWidth = 1;
    Qt::PenStyle penStyle = Qt::SolidLine;
    bool pointsVisible = false;
    PointStyle pointStyle = PointStyle::Rectangle;
    int pointSize = 6;
    bool active = true;
    bool inLegend = true;
    bool valueMarks = false;
    int markDecimals = 0;
    double barWidth = 0.5;
    ChartAxis verticalAxis = ChartAxis::Left;
    Qt::CursorShape cursor = Qt::ArrowCursor;

    QList<QPointF> pts;
    QList<QPointF> ends; // arrow end points
    bool sorted = true;  // x never decreases, so columns can be built as points arrive
    Extents extents;

    double bucketWidth = 0.0; // 0: no reduction cache
    std::vector<Bucket> buckets;
    qsizetype covered = 0; // points already in the buckets
    // Set by every change to the points, and cleared only after reduce has rebuilt drawn.
    bool dirty = true;
    // What the carrier and pieces were last given: either all of pts, or up to two points per
    // visible column. Hit testing of lines uses it, so it follows the screen.
    QList<QPointF> drawn;

    QXYSeries* carrier = nullptr;   // draws line and point series; the legend entry
    std::vector<qsizetype> breaks;  // points that begin a new piece of line, ascending
    std::vector<QXYSeries*> pieces; // draw the pieces after the first; not in the legend

    // A bar counts from zero to its value and half its width either side, so the automatic axis
    // shows the whole bar with its base. An arrow counts both of its ends.
    void addExtents(qsizetype i) {
        const QPointF& p = pts[i];
        switch (kind) {
        case SeriesKind::Bar:
            extents.add(p.x() - barWidth / 2, 0.0);
            extents.add(p.x() + barWidth / 2, p.y());
            break;
        case SeriesKind::HorizontalBar:
            extents.add(0.0, p.y() - barWidth / 2);
            extents.add(p.x(), p.y() + barWidth / 2);
            break;
        case SeriesKind::Arrow:
            extents.add(p.x(), p.y());
            if (i < ends.size())
                extents.add(ends[i].x(), ends[i].y());
            break;
        default:
            extents.add(p.x(), p.y());
        }
    }
    // A full pass is needed whenever pts are replaced or the bar width changes. Sortedness may
    // change too, so the reduction cache is dropped with it.
    void recomputeExtents() {
        extents = Extents{};
        sorted = true;
        for (qsizetype i = 0; i < pts.size(); ++i) {
            addExtents(i);
            if (i > 0 && pts[i].x() < pts[i - 1].x())
                sorted = false;
        }
        resetReduction();
    }
    void resetReduction() {
        bucketWidth = 0.0;
        buckets.clear();
        covered = 0;
        dirty = true;
    }
};

// autoMin and autoMax take that end from the data. follow overrides both for a value axis, using
// the data within the bottom axis's range plus followMargin of its span.
struct AxisState {
    QValueAxis* axis = nullptr;
    bool autoMin = true;
    bool autoMax = true;
    double min = 0.0; // the range shown
    double max = 1.0;
    double fixedMin = 0.0; // the range last set, kept while the axis follows the data
    double fixedMax = 1.0;
    bool follow = false;
    double followMargin = 0.05;
};

// The axis states from before the first zoom or scroll. valid stays set through further zooms, so
// undo returns to that first view.
struct SavedView {
    bool valid = false;
    AxisState axes[3];
};

// The constructor creates the axes in slots 0, 1, 2 for bottom, left and right, so each ChartAxis
// value has to map to its slot this way.
int axisSlot(ChartAxis a) {
    return static_cast<int>(a);
}

// A tick spacing of 1, 2 or 5 times a power of ten near the wanted one.
double niceStep(double wanted) {
    // Example: wanted 0.034 gives magnitude 0.01 and f 3.4, rounded to 2, so the step is 0.02.
    // Wanted 80 gives magnitude 10 and f 8, rounded to 10, so the step is 100. Zero, negative, NaN
    // or infinite input gives 1.
    if (!(wanted > 0) || !std::isfinite(wanted))
        return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    const double f = wanted / magnitude;
    const double nice = f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0;
    return nice * magnitude;
}

// Projects p onto the segment and clamps to its ends. A segment of zero length therefore measures
// to a.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// At least 2 pixels wide, filled with the colour inside a darker outline, on a transparent
// background. This is the look the scatter series gives Points series.
QImage markerImage(PointStyle style, int size, const QColor& color) {
    const int s = std::max(size, 2);
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color.darker(150), 1));
    p.setBrush(color);
    const QRectF r(0.5, 0.5, s - 1.0, s - 1.0);
    switch (style) {
    case PointStyle::Circle:
        p.drawEllipse(r);
        break;
    case PointStyle::Triangle:
        p.drawPolygon(QPolygonF{QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()});
        break;
    case PointStyle::Diamond:
        p.drawPolygon(
            QPolygonF{QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                      QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())});
        break;
    case PointStyle::Rectangle:
        p.drawRect(r);
        break;
    }
    return image;
}

} // namespace

class ChartView;
class OverlayItem;

// Everything behind Chart: the Qt chart and its three axes, the series data, the marks and the
// mouse drag state. ChartView and OverlayItem hold raw pointers to it and call back into it.
struct Chart::Impl {
    Chart* q = nullptr;
    ChartView* view = nullptr;
    QChart* chart = nullptr;
    OverlayItem* overlay = nullptr;
    QRubberBand* rubber = nullptr;
    // Single-shot with zero interval, set in the constructor. Any number of changes in one pass of
    // the event loop lead to one refresh.
    QTimer refreshTimer;
    std::vector<SeriesData> series;
    AxisState axes[3];
    // Set when the range, the plot width or the series list changes. Every XY series is then
    // reduced again, not only the dirty ones.
    bool viewDirty = true;
    // -1 so that the first refresh always sees a new width.
    double lastPlotWidth = -1.0;
    int paletteNext = 0;
    QColor background = Qt::white;
    QColor gradientTop, gradientBottom;
    bool gradientVisible = false;

    bool zoomEnabled = true;
    bool scrollEnabled = true;
    bool zoomed = false;
    SavedView saved;
    QList<Chart::Mark> marks;
    // Where the marks and their labels were last drawn (chart coordinates), for the hover text.
    struct MarkBox {
        double x = 0;
        QRectF box;
        int mark = -1;
    };
    std::vector<MarkBox> markBoxes;
    QList<QRect> reserved;  // widget rectangles the labels keep clear of
    bool rendering = false; // drawing a picture or a page, not the screen

    enum class Drag { None, Zoom, Scroll };
    Drag drag = Drag::None;
    QPointF pressPixel;
    QPointF lastPixel;
    bool dragMoved = false;
    // Index of the mark under the mouse at the last move, -1 for none. The tooltip is hidden only
    // when the mouse leaves a mark.
    int hoveredMark = -1;

    AxisState& axis(ChartAxis a) { return axes[axisSlot(a)]; }
    const AxisState& axis(ChartAxis a) const { return axes[axisSlot(a)]; }
    // Each public per-series call checks its index with this. Out of range, it does nothing or
    // returns a default.
    bool valid(int i) const { return i >= 0 && i < int(series.size()); }

    void scheduleRefresh() {
        if (!refreshTimer.isActive())
            refreshTimer.start();
    }
    void touchSeries(SeriesData& s) {
        s.dirty = true;
        scheduleRefresh();
    }
    void touchView() {
        viewDirty = true;
        scheduleRefresh();
    }

    // --- drawing ------------------------------------------------------------------------------

    void applyPen(SeriesData& s) {
        if (!s.carrier)
            return;
        // Cosmetic pens keep their width in pixels at any zoom or output size.
        QPen pen(s.color, s.penWidth, s.penStyle);
        pen.setCosmetic(true);
        // Points series style the scatter markers only. A scatter has no pieces, since pushDrawn
        // splits only lines.
        if (s.kind == SeriesKind::Points) {
            auto* scatter = static_cast<QScatterSeries*>(s.carrier);
            scatter->setColor(s.color);
            scatter->setBorderColor(s.color.darker(150));
            scatter->setMarkerSize(s.pointSize);
            scatter->setMarkerShape(
                s.pointStyle == PointStyle::Circle     ? QScatterSeries::MarkerShapeCircle
                : s.pointStyle == PointStyle::Triangle ? QScatterSeries::MarkerShapeTriangle
                : s.pointStyle == PointStyle::Diamond  ? QScatterSeries::MarkerShapeRotatedRectangle
                                                       : QScatterSeries::MarkerShapeRectangle);
            return;
        }
        // A null image clears any light marker, so turning points off on a Line removes them.
        // Other kinds never show markers this way.
        const QImage marker = s.kind == SeriesKind::Line && s.pointsVisible
                                  ? markerImage(s.pointStyle, s.pointSize, s.color)
                                  : QImage();
        for (QXYSeries* c : carriersOf(s)) {
            c->setPen(pen);
            c->setLightMarker(marker);
            if (!marker.isNull())
                c->setMarkerSize(s.pointSize);
        }
        // Bars and arrows are painted by the overlay from the same fields, so it must repaint.
        overlayChanged();
    }

    // The carrier first, then its pieces. Pen, visibility and axis changes must reach all of them,
    // or one piece would look or map differently.
    static std::vector<QXYSeries*> carriersOf(const SeriesData& s) {
        std::vector<QXYSeries*> out{s.carrier};
        out.insert(out.end(), s.pieces.begin(), s.pieces.end());
        return out;
    }

    void applyVisibility(SeriesData& s) {
        for (QXYSeries* c : carriersOf(s))
            c->setVisible(s.active);
        // Only the carrier's legend marker is shown. The pieces' markers were hidden when they
        // were added.
        const auto markers = chart->legend()->markers(s.carrier);
        for (auto* m : markers)
            m->setVisible(s.active && s.inLegend);
        overlayChanged();
    }

    // A carrier for one more piece of a broken line, drawn like the series' own.
    QXYSeries* addPiece(SeriesData& s) {
        // Attached to the bottom axis and to the series' value axis so that it maps like the
        // carrier. It takes the series' pen and visibility at once.
        auto* piece = new QLineSeries;
        chart->addSeries(piece);
        piece->attachAxis(axis(ChartAxis::Bottom).axis);
        piece->attachAxis(axis(s.verticalAxis).axis);
        for (auto* m : chart->legend()->markers(piece))
            m->setVisible(false);
        s.pieces.push_back(piece);
        applyPen(s);
        applyVisibility(s);
        return piece;
    }

    void deletePieces(SeriesData& s) {
        for (QXYSeries* piece : s.pieces) {
            // Removing a series from the chart hands its ownership back, so the piece is deleted
            // here.
            chart->removeSeries(piece);
            delete piece;
        }
        s.pieces.clear();
    }

    // What is drawn goes to the carrier, split into pieces at the breaks (by their x: drawn
    // points are taken whole from the data, in order, for a series whose x never decreases).
    void pushDrawn(SeriesData& s) {
        const bool line = s.kind == SeriesKind::Line || s.kind == SeriesKind::FastLine;
        // Unsorted series, series without breaks, and every kind but Line and FastLine go to the
        // carrier whole. Existing pieces are emptied rather than deleted.
        if (s.breaks.empty() || !s.sorted || !line) {
            s.carrier->replace(s.drawn);
            for (QXYSeries* piece : s.pieces)
                piece->clear();
            return;
        }
        // Breaks are turned into x edges because reduced drawn points no longer match pts by
        // index. Breaks at 0 or past the last point are left out.
        std::vector<double> edges;
        for (qsizetype b : s.breaks)
            if (b > 0 && b < s.pts.size())
                edges.push_back(s.pts[b].x());
        std::vector<QList<QPointF>> parts(edges.size() + 1);
        for (const QPointF& p : s.drawn) {
            // upper_bound puts a point exactly at an edge into the piece after it. Example: edges
            // {10, 20}: x 5 goes to part 0, x 10 and 15 to part 1, x 25 to part 2.
            const auto k = std::upper_bound(edges.begin(), edges.end(), p.x()) - edges.begin();
            parts[std::size_t(k)].append(p);
        }
        // Pieces are created here as needed but deleted only when the series is removed. Surplus
        // ones are cleared in the loop below.
        while (s.pieces.size() + 1 < parts.size())
            addPiece(s);
        s.carrier->replace(parts[0]);
        for (std::size_t k = 0; k < s.pieces.size(); ++k) {
            if (k + 1 < parts.size())
                s.pieces[k]->replace(parts[k + 1]);
            else
                s.pieces[k]->clear();
        }
    }

    double plotWidth() const {
        const double w = chart->plotArea().width();
        // Before the first layout the plot area may have no width. The widget's width is used
        // then, at least 1, so reduce never divides by zero.
        return w >= 1.0 ? w : std::max(1.0, double(q->width()));
    }

    Extents extentsFor(ChartAxis vertical) const {
        Extents e;
        for (const auto& s : series) {
            if (!s.active || s.extents.empty())
                continue;
            // For the bottom axis every active series counts. For a value axis, only the series
            // attached to it count.
            if (vertical == ChartAxis::Bottom || s.verticalAxis == vertical)
                e.add(s.extents);
        }
        return e;
    }

    // The data of the line and point series on a value axis within the bottom axis's range.
    Extents visibleExtents(ChartAxis vertical) const {
        const AxisState& bx = axis(ChartAxis::Bottom);
        Extents e;
        for (const auto& s : series) {
            if (!s.active || s.extents.empty() || s.verticalAxis != vertical ||
                (s.kind != SeriesKind::Line && s.kind != SeriesKind::Points))
                continue;
            // In a sorted series the points within the x range are found by binary search. An
            // unsorted series is scanned whole.
            if (s.extents.xmin >= bx.min && s.extents.xmax <= bx.max) {
                e.add(s.extents); // all in view: nothing to search
                continue;
            }
            qsizetype from = 0, to = s.pts.size();
            if (s.sorted) {
                auto lessX = [](const QPointF& p, double x) { return p.x() < x; };
                from = std::lower_bound(s.pts.begin(), s.pts.end(), bx.min, lessX) - s.pts.begin();
                to = std::upper_bound(s.pts.begin(), s.pts.end(), bx.max,
                                      [](double x, const QPointF& p) { return x < p.x(); }) -
                     s.pts.begin();
            }
            for (qsizetype i = from; i < to; ++i)
                if (s.pts[i].x() >= bx.min && s.pts[i].x() <= bx.max)
                    e.add(s.pts[i].x(), s.pts[i].y());
        }
        return e;
    }

    // True when the axis took the range of the data in view.
    bool followData(AxisState& st, ChartAxis a) {
        // The bottom axis never follows. Without data in view the axis goes back to its last fixed
        // range, and false lets updateAutoRanges apply its automatic ends.
        if (!st.follow || a == ChartAxis::Bottom)
            return false;
        const Extents e = visibleExtents(a);
        if (!e.empty()) {
            const double span = e.ymax - e.ymin;
            // Examples with margin 0.05: data 2..4 gives 1.9..4.1; a single value 3 gives
            // 2.85..3.15; a single 0 gives -1..1.
            const double pad =
                span > 0 ? span * st.followMargin : (e.ymin == 0.0 ? 1.0 : std::abs(e.ymin) * 0.05);
            st.min = e.ymin - pad;
            st.max = e.ymax + pad;
            return true;
        }
        st.min = st.fixedMin;
        st.max = st.fixedMax;
        return false;
    }

    // Following comes first. A fixed end still bounds the automatic one: with autoMin off, lo is
    // the set minimum but never above the data's maximum.
    void updateAutoRanges() {
        for (ChartAxis a : {ChartAxis::Bottom, ChartAxis::Left, ChartAxis::Right}) {
            AxisState& st = axis(a);
            if (followData(st, a))
                continue;
            if (!st.autoMin && !st.autoMax)
                continue;
            const Extents e = extentsFor(a);
            if (e.empty())
                continue;
            double lo = a == ChartAxis::Bottom ? e.xmin : e.ymin;
            double hi = a == ChartAxis::Bottom ? e.xmax : e.ymax;
            if (!st.autoMin)
                lo = std::min(st.min, hi);
            if (!st.autoMax)
                hi = std::max(st.max, lo);
            // Example: a single value 50 with both ends automatic gives 47.5 to 52.5. A fixed end
            // stays where it is.
            if (lo == hi) {
                // One value alone still needs a scale around it.
                const double pad = lo == 0.0 ? 1.0 : std::abs(lo) * 0.05;
                if (st.autoMin)
                    lo -= pad;
                if (st.autoMax)
                    hi += pad;
            }
            st.min = lo;
            st.max = hi;
        }
    }

    void pushAxes() {
        for (ChartAxis a : {ChartAxis::Bottom, ChartAxis::Left, ChartAxis::Right}) {
            AxisState& st = axis(a);
            double lo = st.min, hi = st.max;
            if (!(hi > lo))
                hi = lo + 1.0; // Qt refuses an empty range; ours stays readable as set
            const QRectF area = chart->plotArea();
            const double length = a == ChartAxis::Bottom ? area.width() : area.height();
            const double pixelsPerTick = a == ChartAxis::Bottom ? 90.0 : 45.0;
            // Aims at a tick every 90 pixels across and every 45 up. A 600-pixel-wide plot showing
            // 0..30 asks for 30 / 6.67 = 4.5 per tick, which niceStep makes 5. At least two ticks
            // are asked for however short the axis is.
            const double step = niceStep((hi - lo) / std::max(2.0, length / pixelsPerTick));
            // Qt is called only on a real change, so equal values cause no new axis layout.
            // viewDirty follows range changes only.
            const bool newRange = st.axis->min() != lo || st.axis->max() != hi;
            const bool newStep = st.axis->tickInterval() != step;
            // Qt lays the ticks out at once: a wide range must never meet a fine step, even
            // between the two calls.
            const bool stepFirst = step > st.axis->tickInterval();
            if (newStep && stepFirst)
                st.axis->setTickInterval(step);
            if (newRange) {
                st.axis->setRange(lo, hi);
                viewDirty = true;
            }
            if (newStep && !stepFirst)
                st.axis->setTickInterval(step);
        }
    }

    // Keeps the minimum and maximum point of every column. Column widths come from a fixed
    // ladder (quarter powers of two) and are the widest step no wider than one pixel: the columns
    // then stay put while points are appended and the range grows, so a new point only touches
    // the last column, and they are rebuilt only when the range has grown by a fifth.
    void reduce(SeriesData& s, double width) {
        const AxisState& bx = axis(ChartAxis::Bottom);
        const double span = bx.max - bx.min;
        // Drawn whole at up to four points per pixel column, for example up to 1600 points on a
        // 400-pixel plot.
        const bool few = s.pts.size() <= kRawPointsPerColumn * width;
        const double wanted = span / width;
        // Rounded down to a quarter power of two. Example: span 100 over 400 pixels wants 0.25,
        // exactly 2^-2. Wanting 0.3 gives log2 -1.74, times 4 is -6.95, floored to -7, so bw =
        // 2^-1.75 ≈ 0.297.
        const double bw = std::exp2(std::floor(4.0 * std::log2(wanted)) / 4.0);
        const double reach = std::max({std::abs(s.extents.xmin), std::abs(s.extents.xmax),
                                       std::abs(bx.min), std::abs(bx.max)});
        // Keys are floor(x / bw) held in qint64. Limiting them to 1e15 columns from zero keeps
        // them well within what a double holds exactly; past that the series is drawn whole.
        if (few || !(span > 0) || !std::isfinite(span) || !(bw > 0) || reach / bw > 1e15) {
            s.resetReduction();
            s.dirty = false;
            s.drawn = s.pts;
            return;
        }
        if (!s.sorted) {
            buildUnsorted(s, bw);
        } else {
            // A new column width invalidates every column. The same width keeps them, and only
            // points past covered are added.
            if (bw != s.bucketWidth) {
                s.bucketWidth = bw;
                s.buckets.clear();
                s.covered = 0;
            }
            for (qsizetype i = s.covered; i < s.pts.size(); ++i)
                addToBuckets(s, i);
            s.covered = s.pts.size();
        }
        s.drawn = visibleBuckets(s, bx.min, bx.max);
        s.dirty = false;
    }

    // Points without a finite place have no column; they are kept but not drawn when reduced.
    static bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

    // Relies on sorted x: a point either joins the last column or opens a new one. Non-finite
    // points are skipped, and on equal y the earlier point stays.
    static void addToBuckets(SeriesData& s, qsizetype i) {
        if (!finite(s.pts[i]))
            return;
        const double y = s.pts[i].y();
        const auto key = static_cast<qint64>(std::floor(s.pts[i].x() / s.bucketWidth));
        if (s.buckets.empty() || key > s.buckets.back().key) {
            s.buckets.push_back({key, int(i), int(i)});
            return;
        }
        Bucket& b = s.buckets.back();
        if (y < s.pts[b.minIndex].y())
            b.minIndex = int(i);
        if (y > s.pts[b.maxIndex].y())
            b.maxIndex = int(i);
    }

    // stable_sort keeps each column's points in index order, so ties keep the earliest point, as
    // in addToBuckets.
    static void buildUnsorted(SeriesData& s, double bw) {
        std::vector<int> order;
        order.reserve(s.pts.size());
        for (qsizetype i = 0; i < s.pts.size(); ++i)
            if (finite(s.pts[i]))
                order.push_back(int(i));
        auto keyOf = [&](int i) { return static_cast<qint64>(std::floor(s.pts[i].x() / bw)); };
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keyOf(a) < keyOf(b); });
        s.bucketWidth = bw;
        s.buckets.clear();
        for (int i : order) {
            const qint64 key = keyOf(i);
            if (s.buckets.empty() || key != s.buckets.back().key) {
                s.buckets.push_back({key, i, i});
                continue;
            }
            Bucket& b = s.buckets.back();
            if (s.pts[i].y() < s.pts[b.minIndex].y())
                b.minIndex = i;
            if (s.pts[i].y() > s.pts[b.maxIndex].y())
                b.maxIndex = i;
        }
        s.covered = 0; // rebuilt on every pass: unsorted series cannot grow column by column
    }

    static QList<QPointF> visibleBuckets(const SeriesData& s, double xmin, double xmax) {
        const auto first = static_cast<qint64>(std::floor(xmin / s.bucketWidth));
        const auto last = static_cast<qint64>(std::floor(xmax / s.bucketWidth));
        auto lo = std::lower_bound(s.buckets.begin(), s.buckets.end(), first,
                                   [](const Bucket& b, qint64 k) { return b.key < k; });
        auto hi = std::upper_bound(s.buckets.begin(), s.buckets.end(), last,
                                   [](qint64 k, const Bucket& b) { return k < b.key; });
        // One column beyond each edge, so that lines run on out of the plot.
        if (lo != s.buckets.begin())
            --lo;
        if (hi != s.buckets.end())
            ++hi;
        QList<QPointF> out;
        out.reserve(2 * (hi - lo));
        // Min and max go out in index order, so the line through a column follows the data's
        // direction. A column whose min and max are one point gives one point.
        for (auto it = lo; it != hi; ++it) {
            const int a = std::min(it->minIndex, it->maxIndex);
            const int b = std::max(it->minIndex, it->maxIndex);
            out.append(s.pts[a]);
            if (b != a)
                out.append(s.pts[b]);
        }
        return out;
    }

    // Order matters. Ranges come first, then the axes, which may set viewDirty, then the plot
    // width, and last the reduction, which needs both the range and the width.
    void refresh() {
        refreshTimer.stop();
        updateAutoRanges();
        pushAxes();
        const double width = plotWidth();
        if (width != lastPlotWidth) {
            lastPlotWidth = width;
            viewDirty = true;
        }
        for (auto& s : series) {
            // Bars and arrows are not reduced or pushed. The overlay paints them from pts at the
            // end.
            if (!isXy(s.kind)) {
                s.dirty = false;
                continue;
            }
            if (!s.dirty && !viewDirty)
                continue;
            reduce(s, width);
            pushDrawn(s);
        }
        viewDirty = false;
        overlayChanged();
    }

    void overlayChanged();

    // The plot area depends on the axis labels and the labels on the plot area: lay out until
    // they agree (at most a few rounds; label widths settle at once).
    void flush() {
        QGraphicsLayout* layout = chart->layout();
        for (int round = 0; round < 4; ++round) {
            if (layout)
                layout->activate();
            const QRectF before = chart->plotArea();
            refresh();
            if (layout)
                layout->activate();
            // Stops once a refresh leaves the plot area as it was, after at most four rounds.
            if (chart->plotArea() == before)
                break;
        }
    }

    // --- coordinates --------------------------------------------------------------------------

    QPointF chartToWidget(const QPointF& p) const;
    QPointF widgetToChart(const QPointF& p) const;

    // Uses the range the Qt axis really has. After pushAxes that may be lo..lo+1 for an empty
    // stored range, so pixels match what is drawn.
    double toPixelX(double v, const QRectF& area) const {
        const AxisState& a = axis(ChartAxis::Bottom);
        const double span = a.axis->max() - a.axis->min();
        return area.left() + (v - a.axis->min()) / span * area.width();
    }
    double toPixelY(double v, ChartAxis vertical, const QRectF& area) const {
        const AxisState& a = axis(vertical);
        const double span = a.axis->max() - a.axis->min();
        return area.bottom() - (v - a.axis->min()) / span * area.height();
    }
    QPointF toChart(const QPointF& value, ChartAxis vertical) const {
        const QRectF area = chart->plotArea();
        return {toPixelX(value.x(), area), toPixelY(value.y(), vertical, area)};
    }
    // Inverse of toChart. A plot area of zero size maps every pixel to the axes' minimum instead
    // of dividing by zero.
    QPointF fromChart(const QPointF& p, ChartAxis vertical) const {
        const QRectF area = chart->plotArea();
        const AxisState& x = axis(ChartAxis::Bottom);
        const AxisState& y = axis(vertical);
        const double fx = area.width() > 0 ? (p.x() - area.left()) / area.width() : 0.0;
        const double fy = area.height() > 0 ? (area.bottom() - p.y()) / area.height() : 0.0;
        return {x.axis->min() + fx * (x.axis->max() - x.axis->min()),
                y.axis->min() + fy * (y.axis->max() - y.axis->min())};
    }

    // value holds x and the left axis's y. yRight is the same pixel read on the right axis, so
    // handlers need no conversions of their own.
    ChartMouseEvent mouseEvent(const QPointF& pixel, Qt::MouseButton button,
                               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const {
        ChartMouseEvent e;
        e.pixel = pixel;
        const QPointF c = widgetToChart(pixel);
        e.value = fromChart(c, ChartAxis::Left);
        e.yRight = fromChart(c, ChartAxis::Right).y();
        e.button = button;
        e.buttons = buttons;
        e.modifiers = mods;
        return e;
    }

    // --- hit testing --------------------------------------------------------------------------

    QRectF barRect(const SeriesData& s, const QPointF& p) const {
        const QRectF area = chart->plotArea();
        // A Bar stands from y 0 to its value and is barWidth wide. A HorizontalBar runs from x 0
        // to its value and is barWidth high. normalized() keeps rectangles of negative values
        // proper.
        if (s.kind == SeriesKind::Bar) {
            const double x0 = toPixelX(p.x() - s.barWidth / 2, area);
            const double x1 = toPixelX(p.x() + s.barWidth / 2, area);
            const double y0 = toPixelY(0.0, s.verticalAxis, area);
            const double y1 = toPixelY(p.y(), s.verticalAxis, area);
            return QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized();
        }
        const double x0 = toPixelX(0.0, area);
        const double x1 = toPixelX(p.x(), area);
        const double y0 = toPixelY(p.y() - s.barWidth / 2, s.verticalAxis, area);
        const double y1 = toPixelY(p.y() + s.barWidth / 2, s.verticalAxis, area);
        return QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized();
    }

    // Distance in pixels from c (chart coordinates) to what series s draws, and the nearest
    // point; kInf when nothing of it is within reach.
    double hitDistance(const SeriesData& s, const QPointF& c, double tolerance,
                       int* nearest) const {
        double best = kInf;
        *nearest = -1;
        if (!s.active || s.pts.isEmpty())
            return kInf;
        // The first bar within tolerance wins at distance 0, and later bars of the series are not
        // looked at.
        if (s.kind == SeriesKind::Bar || s.kind == SeriesKind::HorizontalBar) {
            for (qsizetype i = 0; i < s.pts.size(); ++i) {
                if (barRect(s, s.pts[i])
                        .adjusted(-tolerance, -tolerance, tolerance, tolerance)
                        .contains(c)) {
                    *nearest = int(i);
                    return 0.0;
                }
            }
            return kInf;
        }
        if (s.kind == SeriesKind::Arrow) {
            for (qsizetype i = 0; i < s.pts.size() && i < s.ends.size(); ++i) {
                const double d = distanceToSegment(c, toChart(s.pts[i], s.verticalAxis),
                                                   toChart(s.ends[i], s.verticalAxis));
                if (d < best) {
                    best = d;
                    *nearest = int(i);
                }
            }
            // Arrows are measured to their shafts, with half the point size added for the head.
            return best <= tolerance + s.pointSize / 2.0 ? best : kInf;
        }
        // Lines are hit along what is drawn; the point reported is the nearest data point.
        const double markReach =
            s.kind == SeriesKind::Points || s.pointsVisible ? s.pointSize / 2.0 : 0.0;
        const double reach = tolerance + markReach;
        const QList<QPointF>& drawn = s.drawn;
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            const QPointF a = toChart(drawn[i], s.verticalAxis);
            double d = std::hypot(a.x() - c.x(), a.y() - c.y());
            if (s.kind != SeriesKind::Points && i + 1 < drawn.size())
                d = std::min(d, distanceToSegment(c, a, toChart(drawn[i + 1], s.verticalAxis)));
            best = std::min(best, d);
        }
        if (best > reach)
            return kInf;
        *nearest = nearestPoint(s, c);
        return best;
    }

    int nearestPoint(const SeriesData& s, const QPointF& c) const {
        qsizetype from = 0, to = s.pts.size();
        if (s.sorted) {
            // Points more than a column or two away in x cannot be the nearest on screen
            // unless the neighbours on either side are: search that window plus one each side.
            const double x0 = fromChart(c - QPointF(8, 0), s.verticalAxis).x();
            // 8 pixels either side of the cursor, mapped to x.
            const double x1 = fromChart(c + QPointF(8, 0), s.verticalAxis).x();
            auto lessX = [](const QPointF& p, double x) { return p.x() < x; };
            from = std::lower_bound(s.pts.begin(), s.pts.end(), x0, lessX) - s.pts.begin();
            to = std::lower_bound(s.pts.begin(), s.pts.end(), x1, lessX) - s.pts.begin();
            from = std::max<qsizetype>(0, from - 1);
            to = std::min<qsizetype>(s.pts.size(), to + 1);
        }
        int best = -1;
        double bestD = kInf;
        for (qsizetype i = from; i < to; ++i) {
            const QPointF a = toChart(s.pts[i], s.verticalAxis);
            const double d = std::hypot(a.x() - c.x(), a.y() - c.y());
            if (d < bestD) {
                bestD = d;
                best = int(i);
            }
        }
        return best;
    }

    SeriesHit hitAt(const QPointF& pixel, double tolerance) const {
        const QPointF c = widgetToChart(pixel);
        SeriesHit hit;
        double best = kInf;
        // From the last added series, drawn on top, down to the first. Only a strictly smaller
        // distance replaces a hit, so on a tie the upper series wins.
        for (int i = int(series.size()) - 1; i >= 0; --i) {
            int point = -1;
            const double d = hitDistance(series[i], c, tolerance, &point);
            if (d < best) {
                best = d;
                hit = {i, point};
            }
        }
        return hit;
    }

    // --- overlay: arrows, bars and their value marks ------------------------------------------

    void paintOverlay(QPainter* p) {
        const QRectF area = chart->plotArea();
        p->save();
        // Clipped to the plot area, so bars and arrows beyond the range never cover the axes.
        // Marks are painted last, above the bars and arrows.
        p->setClipRect(area);
        p->setRenderHint(QPainter::Antialiasing);
        for (const auto& s : series) {
            if (!s.active || isXy(s.kind))
                continue;
            if (s.kind == SeriesKind::Arrow)
                paintArrows(p, s);
            else
                paintBars(p, s);
        }
        paintMarks(p);
        p->restore();
    }

    // Labels of marks go in rows at the top of the plot, none over another or over what the
    // window keeps clear; one without room is shortened or left to its line, and its whole text
    // comes on hover (markAt).
    void paintMarks(QPainter* p) {
        const QRectF area = chart->plotArea();
        const QFontMetricsF metrics = p->fontMetrics();
        const double rowHeight = metrics.height() + 2;
        QList<double> xs;
        QStringList texts;
        QList<int> shown; // index into marks of each x
        for (int i = 0; i < marks.size(); ++i) {
            const Chart::Mark& m = marks[i];
            // Only the pixel x is used. A mark outside the bottom axis's range draws no line and
            // gets no box.
            const double x = toChart(QPointF(m.x, axis(ChartAxis::Left).min), ChartAxis::Left).x();
            if (x < area.left() || x > area.right())
                continue;
            QPen pen(m.color, 1, Qt::DashLine);
            pen.setCosmetic(true);
            p->setPen(pen);
            p->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            xs << x;
            texts << m.label;
            shown << i;
        }
        // The labels a window lays over the chart are on the screen only: a picture or a print
        // of the chart has the whole top for the marks.
        QList<QRectF> keepClear;
        if (!rendering)
            for (const QRect& r : reserved)
                keepClear << QRectF(widgetToChart(r.topLeft()), widgetToChart(r.bottomRight()));
        // Up to a third of the plot's height in rows, at least 1 and at most 4. A 300-pixel plot
        // with 16-pixel rows has room for 6, clamped to 4.
        const int rows = std::clamp(int(area.height() / 3 / rowHeight), 1, 4);
        const QList<MarkLabel> labels = layoutMarkLabels(
            xs, texts, area, keepClear, rows, rowHeight,
            [&metrics](const QString& t) { return metrics.horizontalAdvance(t); },
            [&metrics](const QString& t, double w) {
                return metrics.elidedText(t, Qt::ElideRight, w);
            });
        // Every shown mark gets a box, empty for a label left out, so markAt can still find it by
        // its line.
        markBoxes.clear();
        for (int k = 0; k < labels.size(); ++k) {
            markBoxes.push_back({xs[k], labels[k].box, shown[k]});
            if (labels[k].box.isEmpty())
                continue;
            const Chart::Mark& m = marks[shown[k]];
            p->save();
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 200));
            p->drawRect(labels[k].box);
            p->setPen(m.color);
            p->drawText(labels[k].box, Qt::AlignCenter, labels[k].shown);
            p->restore();
        }
    }

    // The mark whose label or line is under the pixel (chart widget coordinates), -1 for none.
    int markAt(const QPointF& pixel) const {
        // Label boxes are checked first. Inside the plot, a mark line within 3 pixels in x also
        // matches.
        const QPointF c = widgetToChart(pixel);
        for (const MarkBox& b : markBoxes)
            if (b.box.contains(c))
                return b.mark;
        const QRectF area = chart->plotArea();
        if (!area.contains(c))
            return -1;
        for (const MarkBox& b : markBoxes)
            if (std::abs(b.x - c.x()) <= 3)
                return b.mark;
        return -1;
    }

    void paintArrows(QPainter* p, const SeriesData& s) {
        QPen pen(s.color, std::max(1, s.penWidth), s.penStyle);
        p->setPen(pen);
        p->setBrush(s.color);
        // The head's two sides run 0.4 rad either side of the shaft back from the end point and
        // are at least 4 pixels long. They close into a filled triangle.
        const double head = std::max(4, s.pointSize);
        for (qsizetype i = 0; i < s.pts.size() && i < s.ends.size(); ++i) {
            const QPointF a = toChart(s.pts[i], s.verticalAxis);
            const QPointF b = toChart(s.ends[i], s.verticalAxis);
            p->drawLine(a, b);
            const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
            const QPointF left =
                b - QPointF(head * std::cos(angle - 0.4), head * std::sin(angle - 0.4));
            const QPointF right =
                b - QPointF(head * std::cos(angle + 0.4), head * std::sin(angle + 0.4));
            p->drawPolygon(QPolygonF{b, left, right});
        }
    }

    void paintBars(QPainter* p, const SeriesData& s) {
        p->setPen(QPen(s.color.darker(150), 1));
        p->setBrush(s.color);
        // C locale without group separators: 1234.5 with one decimal is written 1234.5 whatever
        // the system locale.
        QLocale locale(QLocale::C);
        locale.setNumberOptions({});
        for (const QPointF& pt : s.pts) {
            const QRectF r = barRect(s, pt);
            p->drawRect(r);
            if (!s.valueMarks)
                continue;
            const double value = s.kind == SeriesKind::Bar ? pt.y() : pt.x();
            const QString text = locale.toString(value, 'f', s.markDecimals);
            const QRectF box = p->fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
            QRectF label(QPointF(0, 0), box.size());
            // Beside the bar's end, or just inside it when the plot ends there.
            const QRectF area = chart->plotArea();
            if (s.kind == SeriesKind::Bar) {
                label.moveCenter(QPointF(r.center().x(), r.top() - box.height() / 2 - 2));
                if (label.top() < area.top())
                    label.moveTop(std::max(r.top(), area.top()) + 2);
            } else {
                label.moveCenter(QPointF(r.right() + box.width() / 2 + 2, r.center().y()));
                if (label.right() > area.right())
                    label.moveRight(std::min(r.right(), area.right()) - 2);
            }
            p->save();
            p->setPen(QPen(Qt::black, 1));
            p->setBrush(QColor(255, 255, 225));
            p->drawRect(label);
            p->drawText(label, Qt::AlignCenter, text);
            p->restore();
        }
    }

    // --- zoom and scroll ----------------------------------------------------------------------

    void saveView() {
        // Only the first zoom or scroll saves, so one undo returns to the view before all of them.
        if (saved.valid)
            return;
        saved.valid = true;
        for (int i = 0; i < 3; ++i)
            saved.axes[i] = axes[i];
    }

    // A zoom or scroll: the view stays as the operator made it (following included) until the
    // zoom is undone and the saved view comes back.
    void fixAxis(ChartAxis a, double lo, double hi) {
        AxisState& st = axis(a);
        st.autoMin = st.autoMax = false;
        st.min = st.fixedMin = lo;
        st.max = st.fixedMax = hi;
        st.follow = false;
    }

    ChartRanges currentRanges() {
        // Refreshes first, so the ranges emitted are the ones applied, following axes included.
        refresh();
        return {{axis(ChartAxis::Bottom).min, axis(ChartAxis::Bottom).max},
                {axis(ChartAxis::Left).min, axis(ChartAxis::Left).max},
                {axis(ChartAxis::Right).min, axis(ChartAxis::Right).max}};
    }

    void zoomPixels(const QRectF& chartRect) {
        // bottomLeft gives the lower values and topRight the higher ones, since chart y grows
        // downward.
        const QPointF a = fromChart(chartRect.bottomLeft(), ChartAxis::Left);
        const QPointF b = fromChart(chartRect.topRight(), ChartAxis::Left);
        const double r0 = fromChart(chartRect.bottomLeft(), ChartAxis::Right).y();
        const double r1 = fromChart(chartRect.topRight(), ChartAxis::Right).y();
        saveView();
        fixAxis(ChartAxis::Bottom, a.x(), b.x());
        fixAxis(ChartAxis::Left, a.y(), b.y());
        fixAxis(ChartAxis::Right, r0, r1);
        zoomed = true;
        touchView();
        emit q->viewChanged(ViewChange::Zoom, currentRanges());
    }

    // The pixel move is read as a change of values at the plot centre and subtracted. Dragging
    // right moves the range to lower x, so the data follows the mouse.
    void scrollPixels(const QPointF& delta) {
        const QPointF origin = chart->plotArea().center();
        const QPointF v0 = fromChart(origin, ChartAxis::Left);
        const QPointF v1 = fromChart(origin + delta, ChartAxis::Left);
        const double r0 = fromChart(origin, ChartAxis::Right).y();
        const double r1 = fromChart(origin + delta, ChartAxis::Right).y();
        scrollValues(v0.x() - v1.x(), v0.y() - v1.y(), r0 - r1);
    }

    void scrollValues(double dx, double dy, double dyRight) {
        refresh();
        saveView();
        // Copies taken after the refresh, so the shift starts from the ranges on screen, automatic
        // or following ones included.
        const AxisState bx = axis(ChartAxis::Bottom);
        const AxisState ly = axis(ChartAxis::Left);
        const AxisState ry = axis(ChartAxis::Right);
        fixAxis(ChartAxis::Bottom, bx.min + dx, bx.max + dx);
        fixAxis(ChartAxis::Left, ly.min + dy, ly.max + dy);
        fixAxis(ChartAxis::Right, ry.min + dyRight, ry.max + dyRight);
        zoomed = true;
        touchView();
        emit q->viewChanged(ViewChange::Scroll, currentRanges());
    }

    void undoZoom() {
        if (saved.valid) {
            // Each slot keeps its own QValueAxis pointer. Without a saved view only the zoom flag
            // is cleared and the chart redrawn.
            for (int i = 0; i < 3; ++i) {
                QValueAxis* keep = axes[i].axis;
                axes[i] = saved.axes[i];
                axes[i].axis = keep;
            }
        }
        saved.valid = false;
        zoomed = false;
        touchView();
        emit q->viewChanged(ViewChange::UndoZoom, currentRanges());
    }

    // --- mouse --------------------------------------------------------------------------------

    void press(QMouseEvent* e, const QPointF& pixel) {
        pressPixel = lastPixel = pixel;
        dragMoved = false;
        // Left starts a zoom drag and right a scroll drag, each only when enabled. Any other
        // button, or a disabled one, starts no drag.
        if (e->button() == Qt::LeftButton && zoomEnabled)
            drag = Drag::Zoom;
        else if (e->button() == Qt::RightButton && scrollEnabled)
            drag = Drag::Scroll;
        else
            drag = Drag::None;
        emit q->mousePressed(mouseEvent(pixel, e->button(), e->buttons(), e->modifiers()));
    }

    void move(QMouseEvent* e, const QPointF& pixel) {
        const QPointF moved = pixel - pressPixel;
        // More than 4 pixels in either direction makes it a drag. Until then, the release counts
        // as a click.
        if (drag != Drag::None && !dragMoved &&
            (std::abs(moved.x()) > kDragThreshold || std::abs(moved.y()) > kDragThreshold))
            dragMoved = true;
        if (drag == Drag::Zoom && dragMoved) {
            rubber->setGeometry(QRectF(pressPixel, pixel).normalized().toRect());
            rubber->show();
        } else if (drag == Drag::Scroll && dragMoved) {
            scrollPixels(pixel - lastPixel);
        }
        lastPixel = pixel;
        // Hover cursor and mark tooltips only while no drag is in progress.
        if (drag == Drag::None) {
            updateHoverCursor(pixel);
            // A mark's whole text, also when its label had to be shortened or left out.
            const int mark = markAt(pixel);
            if (mark >= 0) {
                const Chart::Mark& m = marks[mark];
                QToolTip::showText(q->mapToGlobal(pixel.toPoint()),
                                   m.detail.isEmpty() ? m.label : m.detail, q);
            } else if (hoveredMark >= 0) {
                QToolTip::hideText();
            }
            hoveredMark = mark;
        }
        emit q->mouseMoved(mouseEvent(pixel, Qt::NoButton, e->buttons(), e->modifiers()));
    }

    void release(QMouseEvent* e, const QPointF& pixel) {
        const Drag was = drag;
        drag = Drag::None;
        rubber->hide();
        const ChartMouseEvent event = mouseEvent(pixel, e->button(), e->buttons(), e->modifiers());
        emit q->mouseReleased(event);
        // Dragging down and to the right zooms into the rectangle. Any other direction undoes the
        // zoom.
        if (was == Drag::Zoom && dragMoved) {
            const QPointF d = pixel - pressPixel;
            if (d.x() > 0 && d.y() > 0)
                zoomPixels(QRectF(widgetToChart(pressPixel), widgetToChart(pixel)).normalized());
            else
                undoZoom();
            return;
        }
        if (dragMoved)
            return;
        if (e->button() == Qt::RightButton) {
            // The context menu opens on release, so that dragging with the right button can
            // scroll; the chart's contextMenuPolicy decides what opens.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, pixel.toPoint(),
                                   q->mapToGlobal(pixel.toPoint()), e->modifiers());
            QApplication::sendEvent(q, &menu);
        }
        // Reports the series hit within 4 pixels first, then the click itself.
        const SeriesHit hit = hitAt(pixel, 4.0);
        if (hit.series >= 0)
            emit q->seriesClicked(hit.series, hit.point, event);
        emit q->clicked(event);
    }

    void doubleClick(QMouseEvent* e, const QPointF& pixel) {
        emit q->doubleClicked(mouseEvent(pixel, e->button(), e->buttons(), e->modifiers()));
    }

    void wheel(QWheelEvent* e) {
        if (!scrollEnabled)
            return;
        // One wheel notch, 120 units, scrolls a tenth of the plot. With Shift held it scrolls
        // sideways.
        const double steps = e->angleDelta().y() / 120.0;
        if (steps == 0.0)
            return;
        const QRectF area = chart->plotArea();
        if (e->modifiers() & Qt::ShiftModifier)
            scrollPixels(QPointF(steps * area.width() / 10.0, 0.0));
        else
            scrollPixels(QPointF(0.0, steps * area.height() / 10.0));
    }

    void updateHoverCursor(const QPointF& pixel);
};

// The graphics view inside the chart widget: hands its mouse to the chart's own handling.
class ChartView : public QChartView {
public:
    ChartView(QChart* chart, Chart::Impl* d, QWidget* parent) : QChartView(chart, parent), d_(d) {
        setFrameShape(QFrame::NoFrame);
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing);
    }

    // Adds the viewport's offset in the Chart widget, so every handler works in Chart widget
    // pixels.
    QPointF toChartWidget(const QPointF& viewportPos) const {
        return viewportPos + QPointF(viewport()->mapTo(d_->q, QPoint(0, 0)));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { d_->press(e, toChartWidget(e->position())); }
    void mouseMoveEvent(QMouseEvent* e) override { d_->move(e, toChartWidget(e->position())); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        d_->release(e, toChartWidget(e->position()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        d_->doubleClick(e, toChartWidget(e->position()));
    }
    void wheelEvent(QWheelEvent* e) override { d_->wheel(e); }
    void contextMenuEvent(QContextMenuEvent* e) override {
        // Menus asked for by the mouse open on release (see release()); the menu key still
        // opens one at once.
        if (e->reason() == QContextMenuEvent::Mouse)
            return e->accept();
        QContextMenuEvent forwarded(e->reason(), toChartWidget(e->pos()).toPoint(), e->globalPos(),
                                    e->modifiers());
        QApplication::sendEvent(d_->q, &forwarded);
    }

private:
    Chart::Impl* d_;
};

class OverlayItem : public QGraphicsItem {
public:
    // A child of the QChart at z 1000, above the series. It accepts no mouse buttons, so clicks
    // reach the view's handlers.
    OverlayItem(Chart::Impl* d, QGraphicsItem* parent) : QGraphicsItem(parent), d_(d) {
        setZValue(1000);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;
    using QGraphicsItem::prepareGeometryChange;

private:
    Chart::Impl* d_;
};

QRectF OverlayItem::boundingRect() const {
    // The plot area grown by 2 pixels on each side, so strokes on its edges are repainted too.
    return d_->chart->plotArea().adjusted(-2, -2, 2, 2);
}

void OverlayItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    d_->paintOverlay(p);
}

void Chart::Impl::overlayChanged() {
    if (!overlay)
        return;
    // boundingRect follows the plot area, which may have moved since the last paint.
    overlay->prepareGeometryChange();
    overlay->update();
}

QPointF Chart::Impl::chartToWidget(const QPointF& p) const {
    // Chart item coordinates to scene, to viewport, to Chart widget pixels. widgetToChart runs the
    // same steps backwards.
    const QPointF scene = chart->mapToScene(p);
    return view->toChartWidget(view->viewportTransform().map(scene));
}

QPointF Chart::Impl::widgetToChart(const QPointF& p) const {
    const QPointF viewportPos = p - QPointF(view->viewport()->mapTo(q, QPoint(0, 0)));
    const QPointF scene = view->viewportTransform().inverted().map(viewportPos);
    return chart->mapFromScene(scene);
}

void Chart::Impl::updateHoverCursor(const QPointF& pixel) {
    // Hit testing on every move is skipped unless some series has a cursor of its own.
    const bool any = std::any_of(series.begin(), series.end(),
                                 [](const SeriesData& s) { return s.cursor != Qt::ArrowCursor; });
    if (!any)
        return;
    const SeriesHit hit = hitAt(pixel, 4.0);
    if (hit.series >= 0 && series[hit.series].cursor != Qt::ArrowCursor)
        view->viewport()->setCursor(series[hit.series].cursor);
    else
        view->viewport()->unsetCursor();
}

// ------------------------------------------------------------------------------------------------

Chart::Chart(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->chart = new QChart;
    d->chart->setAnimationOptions(QChart::NoAnimation);
    d->chart->legend()->setAlignment(Qt::AlignRight);
    d->chart->setBackgroundRoundness(0);
    d->chart->setBackgroundBrush(d->background);
    d->chart->setPlotAreaBackgroundVisible(false);
    d->chart->setMargins(QMargins(4, 4, 4, 4));

    // Slots 0, 1, 2 hold bottom, left and right. The right axis exists from the start but is
    // hidden, ready for series moved to it.
    const Qt::Alignment sides[3] = {Qt::AlignBottom, Qt::AlignLeft, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        auto* axis = new QValueAxis;
        // Dynamic ticks anchored at 0 fall on multiples of the step that pushAxes sets later.
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0.0);
        axis->setTickInterval(0.2);
        axis->setRange(0.0, 1.0);
        d->chart->addAxis(axis, sides[i]);
        d->axes[i].axis = axis;
    }
    d->axis(ChartAxis::Right).axis->setVisible(false);

    d->view = new ChartView(d->chart, d.get(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->view);

    d->overlay = new OverlayItem(d.get(), d->chart);
    d->rubber = new QRubberBand(QRubberBand::Rectangle, this);

    // Zero-interval single shot: it fires once after the current pass of the event loop, however
    // many touches came before.
    d->refreshTimer.setSingleShot(true);
    d->refreshTimer.setInterval(0);
    connect(&d->refreshTimer, &QTimer::timeout, this, [this] { d->refresh(); });
    connect(d->chart, &QChart::plotAreaChanged, this, [this] { d->touchView(); });
}

Chart::~Chart() {
    // The overlay and the view call back into d; they go while it is still whole.
    d->refreshTimer.stop();
    delete d->overlay;
    d->overlay = nullptr;
    delete d->view;
    d->view = nullptr;
}

// --- series
// ---------------------------------------------------------------------------------------

int Chart::addSeries(SeriesKind kind, const QString& title, const QColor& color) {
    // Every series gets a carrier on the bottom and left axes. Non-XY kinds get a 6-pixel pen, so
    // their legend entry shows the colour. The returned index shifts down when an earlier series
    // is removed.
    SeriesData s;
    s.kind = kind;
    s.title = title;
    if (color.isValid()) {
        s.color = color;
    } else {
        s.color = seriesPalette()[d->paletteNext % seriesPalette().size()];
        ++d->paletteNext;
    }
    s.pointsVisible = kind == SeriesKind::Points;
    if (kind == SeriesKind::Points)
        s.carrier = new QScatterSeries;
    else
        s.carrier = new QLineSeries;
    s.carrier->setName(title);
    d->chart->addSeries(s.carrier);
    s.carrier->attachAxis(d->axis(ChartAxis::Bottom).axis);
    s.carrier->attachAxis(d->axis(ChartAxis::Left).axis);
    d->series.push_back(std::move(s));
    SeriesData& added = d->series.back();
    d->applyPen(added);
    if (!isXy(kind)) {
        // The carrier only stands for the series in the legend; the overlay draws it.
        QPen pen(added.color, 6);
        added.carrier->setPen(pen);
    }
    d->touchSeries(added);
    return int(d->series.size()) - 1;
}

void Chart::removeSeries(int i) {
    if (!d->valid(i))
        return;
    // Later series move down by one index, and their callers' indexes with them.
    auto* carrier = d->series[i].carrier;
    d->deletePieces(d->series[i]);
    d->chart->removeSeries(carrier);
    delete carrier;
    d->series.erase(d->series.begin() + i);
    d->touchView();
}

void Chart::removeAllSeries() {
    // Removed from the end, so no erase shifts the others.
    while (!d->series.empty())
        removeSeries(int(d->series.size()) - 1);
    d->paletteNext = 0;
}

int Chart::seriesCount() const {
    return int(d->series.size());
}

SeriesKind Chart::seriesKind(int i) const {
    return d->valid(i) ? d->series[i].kind : SeriesKind::Line;
}

void Chart::setSeriesTitle(int i, const QString& title) {
    if (!d->valid(i))
        return;
    d->series[i].title = title;
    d->series[i].carrier->setName(title);
}

QString Chart::seriesTitle(int i) const {
    return d->valid(i) ? d->series[i].title : QString();
}

void Chart::setSeriesColor(int i, const QColor& color) {
    if (!d->valid(i))
        return;
    SeriesData& s = d->series[i];
    s.color = color;
    d->applyPen(s);
    if (!isXy(s.kind))
        s.carrier->setPen(QPen(color, 6));
}

QColor Chart::seriesColor(int i) const {
    return d->valid(i) ? d->series[i].color : QColor();
}

void Chart::setSeriesPenWidth(int i, int width) {
    if (!d->valid(i))
        return;
    d->series[i].penWidth = std::max(0, width);
    if (isXy(d->series[i].kind))
        d->applyPen(d->series[i]);
    d->overlayChanged();
}

void Chart::setSeriesPenStyle(int i, Qt::PenStyle style) {
    if (!d->valid(i))
        return;
    d->series[i].penStyle = style;
    if (isXy(d->series[i].kind))
        d->applyPen(d->series[i]);
    d->overlayChanged();
}

void Chart::setSeriesPointsVisible(int i, bool visible) {
    if (!d->valid(i))
        return;
    d->series[i].pointsVisible = visible;
    if (d->series[i].kind == SeriesKind::Line)
        d->applyPen(d->series[i]);
}

bool Chart::seriesPointsVisible(int i) const {
    return d->valid(i) && d->series[i].pointsVisible;
}

void Chart::setSeriesPointStyle(int i, PointStyle style) {
    if (!d->valid(i))
        return;
    d->series[i].pointStyle = style;
    if (isXy(d->series[i].kind))
        d->applyPen(d->series[i]);
}

void Chart::setSeriesPointSize(int i, int pixels) {
    if (!d->valid(i))
        return;
    d->series[i].pointSize = std::max(1, pixels);
    if (isXy(d->series[i].kind))
        d->applyPen(d->series[i]);
    d->overlayChanged();
}

int Chart::seriesPointSize(int i) const {
    return d->valid(i) ? d->series[i].pointSize : 0;
}

void Chart::setSeriesActive(int i, bool active) {
    // An unchanged state returns at once, avoiding a full redraw.
    if (!d->valid(i) || d->series[i].active == active)
        return;
    d->series[i].active = active;
    d->applyVisibility(d->series[i]);
    d->touchView();
}

bool Chart::seriesActive(int i) const {
    return d->valid(i) && d->series[i].active;
}

void Chart::setSeriesShowInLegend(int i, bool show) {
    if (!d->valid(i))
        return;
    d->series[i].inLegend = show;
    d->applyVisibility(d->series[i]);
}

void Chart::setSeriesValueMarks(int i, bool visible, int decimals) {
    if (!d->valid(i))
        return;
    d->series[i].valueMarks = visible;
    d->series[i].markDecimals = std::clamp(decimals, 0, 15);
    d->overlayChanged();
}

void Chart::setSeriesBarWidth(int i, double width) {
    // Rejects zero, negative and NaN widths. Extents are recomputed because bars count half their
    // width either side.
    if (!d->valid(i) || !(width > 0))
        return;
    d->series[i].barWidth = width;
    d->series[i].recomputeExtents();
    d->touchView();
}

void Chart::setSeriesVerticalAxis(int i, ChartAxis axis) {
    // The bottom axis cannot serve as a value axis. Every carrier, pieces included, moves to the
    // new axis.
    if (!d->valid(i) || axis == ChartAxis::Bottom)
        return;
    SeriesData& s = d->series[i];
    if (s.verticalAxis == axis)
        return;
    for (QXYSeries* c : Impl::carriersOf(s)) {
        c->detachAxis(d->axis(s.verticalAxis).axis);
        c->attachAxis(d->axis(axis).axis);
    }
    s.verticalAxis = axis;
    d->touchView();
}

void Chart::setSeriesCursor(int i, Qt::CursorShape shape) {
    if (d->valid(i))
        d->series[i].cursor = shape;
}

// --- points
// ---------------------------------------------------------------------------------------

void Chart::appendPoint(int i, double x, double y) {
    if (!d->valid(i))
        return;
    SeriesData& s = d->series[i];
    // One x below the last marks the series unsorted until replacePoints or clearSeries recomputes
    // it. An Arrow appended this way ends where it starts, with no length.
    if (!s.pts.isEmpty() && x < s.pts.last().x())
        s.sorted = false;
    s.pts.append(QPointF(x, y));
    if (s.kind == SeriesKind::Arrow)
        s.ends.append(QPointF(x, y));
    s.addExtents(s.pts.size() - 1);
    d->touchSeries(s);
}

void Chart::appendPoints(int i, const QList<QPointF>& points) {
    for (const QPointF& p : points)
        appendPoint(i, p.x(), p.y());
}

void Chart::appendArrow(int i, double x0, double y0, double x1, double y1) {
    if (!d->valid(i))
        return;
    SeriesData& s = d->series[i];
    // Arrow ends are appended for any kind, keeping ends in step with pts.
    if (!s.pts.isEmpty() && x0 < s.pts.last().x())
        s.sorted = false;
    s.pts.append(QPointF(x0, y0));
    s.ends.append(QPointF(x1, y1));
    s.addExtents(s.pts.size() - 1);
    d->touchSeries(s);
}

void Chart::replacePoints(int i, const QList<QPointF>& points) {
    if (!d->valid(i))
        return;
    SeriesData& s = d->series[i];
    // Line breaks go with the old points. Arrows get ends equal to their starts.
    s.pts = points;
    s.ends = s.kind == SeriesKind::Arrow ? points : QList<QPointF>();
    s.breaks.clear();
    s.recomputeExtents();
    d->touchSeries(s);
}

void Chart::clearSeries(int i) {
    replacePoints(i, {});
}

void Chart::breakLine(int i) {
    if (!d->valid(i))
        return;
    SeriesData& s = d->series[i];
    // The break is the index of the next point to come. Example: after 3 points the break is 3, so
    // point 3 starts a new piece. A second break there is ignored.
    const qsizetype next = s.pts.size();
    if (next == 0 || (!s.breaks.empty() && s.breaks.back() == next))
        return; // nothing to break from, or broken there already
    s.breaks.push_back(next);
    d->touchSeries(s);
}

QList<int> Chart::lineBreaks(int i) const {
    QList<int> out;
    if (!d->valid(i))
        return out;
    // A break recorded with no point after it yet is not reported.
    for (qsizetype b : d->series[i].breaks)
        if (b < d->series[i].pts.size())
            out.append(int(b));
    return out;
}

int Chart::pointCount(int i) const {
    return d->valid(i) ? int(d->series[i].pts.size()) : 0;
}

QPointF Chart::point(int i, int index) const {
    if (!d->valid(i) || index < 0 || index >= d->series[i].pts.size())
        return {};
    return d->series[i].pts[index];
}

QPointF Chart::arrowEnd(int i, int index) const {
    if (!d->valid(i) || index < 0 || index >= d->series[i].ends.size())
        return {};
    return d->series[i].ends[index];
}

QList<QPointF> Chart::points(int i) const {
    return d->valid(i) ? d->series[i].pts : QList<QPointF>();
}

// --- axes
// -----------------------------------------------------------------------------------------

void Chart::setAxisRange(ChartAxis a, double min, double max) {
    AxisState& st = d->axis(a);
    st.autoMin = st.autoMax = false;
    st.min = st.fixedMin = min;
    st.max = st.fixedMax = max;
    d->touchView();
}

void Chart::setAxisMinimum(ChartAxis a, double min) {
    AxisState& st = d->axis(a);
    st.autoMin = false;
    st.min = st.fixedMin = min;
    d->touchView();
}

void Chart::setAxisMaximum(ChartAxis a, double max) {
    AxisState& st = d->axis(a);
    st.autoMax = false;
    st.max = st.fixedMax = max;
    d->touchView();
}

// Turning following off brings back the last fixed range. A negative or non-finite margin becomes
// 0.05.
void Chart::setAxisFollowsData(ChartAxis a, bool follow, double margin) {
    if (a == ChartAxis::Bottom)
        return;
    AxisState& st = d->axis(a);
    if (st.follow && !follow) {
        st.min = st.fixedMin;
        st.max = st.fixedMax;
    }
    st.follow = follow;
    st.followMargin = std::isfinite(margin) && margin >= 0 ? margin : 0.05;
    // Undoing a zoom made before brings the view back with this choice.
    if (d->saved.valid) {
        d->saved.axes[axisSlot(a)].follow = follow;
        d->saved.axes[axisSlot(a)].followMargin = st.followMargin;
    }
    d->touchView();
}

bool Chart::axisFollowsData(ChartAxis a) const {
    return d->axis(a).follow;
}

void Chart::addMark(double x, const QString& label, const QColor& color, const QString& detail) {
    if (!std::isfinite(x))
        return;
    Mark m{x, label, color, detail};
    // Kept in order of x, so that neighbouring labels can make room for each other.
    auto at = std::upper_bound(d->marks.begin(), d->marks.end(), x,
                               [](double v, const Mark& k) { return v < k.x; });
    d->marks.insert(at, m);
    d->overlayChanged();
}

void Chart::clearMarks() {
    d->marks.clear();
    d->overlayChanged();
}

QList<Chart::Mark> Chart::marks() const {
    return d->marks;
}

void Chart::setMarkLabelsClearOf(const QList<QRect>& areas) {
    // Unchanged areas do not repaint.
    if (d->reserved == areas)
        return;
    d->reserved = areas;
    d->overlayChanged();
}

QList<Chart::Mark> Chart::markLabelsShown(QList<QRectF>* boxes) {
    // Laid out when drawn: drawn once as on the screen, with what the window keeps clear.
    QSize s = size();
    if (s.isEmpty())
        s = QSize(640, 480);
    QImage image(s, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    d->flush();
    d->chart->scene()->render(&painter, QRectF(QPointF(0, 0), s), d->chart->sceneBoundingRect());
    painter.end();
    QList<Mark> out;
    for (const auto& b : d->markBoxes) {
        if (b.box.isEmpty() || b.mark < 0 || b.mark >= d->marks.size())
            continue;
        out << d->marks[b.mark];
        if (boxes)
            *boxes << QRectF(d->chartToWidget(b.box.topLeft()),
                             d->chartToWidget(b.box.bottomRight()));
    }
    return out;
}

QSize Chart::minimumSizeHint() const {
    // Room for the value axis' numbers and title, a plot that shows a curve's shape, and, when
    // the legend is shown, its titles.
    const QValueAxis* left = d->axis(ChartAxis::Left).axis;
    const QFontMetrics labels(left->labelsFont());
    const QString format =
        left->labelFormat().isEmpty() ? QStringLiteral("%.6g") : left->labelFormat();
    int widest = 0;
    const double lo = left->min(), hi = left->max();
    for (double v : {lo, hi, (lo + hi) / 2 + (hi - lo) / 7})
        widest = std::max(
            widest, labels.horizontalAdvance(QString::asprintf(format.toLatin1().constData(), v)));
    const int title =
        left->titleText().isEmpty() ? 0 : QFontMetrics(left->titleFont()).height() + 4;
    // Counted also while the legend is hidden: a window that hides it for a while (the curve
    // window during a run) keeps the room it comes back to.
    int legend = 0;
    const QFontMetrics lf(d->chart->legend()->font());
    for (const auto& s : d->series)
        if (s.active && s.inLegend && !s.title.isEmpty())
            legend = std::max(legend, lf.horizontalAdvance(s.title) + 40);
    return {widest + title + 24 + 100 + legend, 150};
}

void Chart::setAxisAutomatic(ChartAxis a, bool automatic) {
    d->axis(a).autoMin = d->axis(a).autoMax = automatic;
    d->touchView();
}

void Chart::setAxisAutomaticMinimum(ChartAxis a, bool automatic) {
    d->axis(a).autoMin = automatic;
    d->touchView();
}

void Chart::setAxisAutomaticMaximum(ChartAxis a, bool automatic) {
    d->axis(a).autoMax = automatic;
    d->touchView();
}

bool Chart::axisAutomaticMinimum(ChartAxis a) const {
    return d->axis(a).autoMin;
}

bool Chart::axisAutomaticMaximum(ChartAxis a) const {
    return d->axis(a).autoMax;
}

double Chart::axisMinimum(ChartAxis a) const {
    // Computes the automatic ranges without pushing them to Qt, so the value is current before the
    // refresh timer fires.
    d->updateAutoRanges();
    return d->axis(a).min;
}

double Chart::axisMaximum(ChartAxis a) const {
    d->updateAutoRanges();
    return d->axis(a).max;
}

ChartRanges Chart::ranges() const {
    d->updateAutoRanges();
    return {{d->axis(ChartAxis::Bottom).min, d->axis(ChartAxis::Bottom).max},
            {d->axis(ChartAxis::Left).min, d->axis(ChartAxis::Left).max},
            {d->axis(ChartAxis::Right).min, d->axis(ChartAxis::Right).max}};
}

void Chart::setAxisTitle(ChartAxis a, const QString& title) {
    d->axis(a).axis->setTitleText(title);
    // An empty title also hides the title's space.
    d->axis(a).axis->setTitleVisible(!title.isEmpty());
}

QString Chart::axisTitle(ChartAxis a) const {
    return d->axis(a).axis->titleText();
}

void Chart::setAxisVisible(ChartAxis a, bool visible) {
    d->axis(a).axis->setVisible(visible);
}

bool Chart::axisVisible(ChartAxis a) const {
    return d->axis(a).axis->isVisible();
}

void Chart::setAxisLabelFormat(ChartAxis a, const QString& format) {
    d->axis(a).axis->setLabelFormat(format);
}

// --- look
// -----------------------------------------------------------------------------------------

void Chart::setTitle(const QString& title) {
    d->chart->setTitle(title);
}

QString Chart::title() const {
    return d->chart->title();
}

void Chart::setLegendVisible(bool visible) {
    d->chart->legend()->setVisible(visible);
}

bool Chart::legendVisible() const {
    return d->chart->legend()->isVisible();
}

void Chart::setLegendColors(const QColor& background, const QColor& text) {
    auto* legend = d->chart->legend();
    if (background.isValid()) {
        legend->setBrush(background);
        legend->setBackgroundVisible(true);
    } else {
        legend->setBackgroundVisible(false);
    }
    if (text.isValid())
        legend->setLabelColor(text);
}

void Chart::setBackgroundColor(const QColor& color) {
    d->background = color;
    if (!d->gradientVisible)
        d->chart->setBackgroundBrush(color);
}

QColor Chart::backgroundColor() const {
    return d->background;
}

void Chart::setBackgroundGradient(const QColor& top, const QColor& bottom) {
    d->gradientTop = top;
    d->gradientBottom = bottom;
    // An invalid colour at either end turns the gradient off, and the plain background comes back.
    setBackgroundGradientVisible(top.isValid() && bottom.isValid());
}

void Chart::setBackgroundGradientVisible(bool visible) {
    d->gradientVisible = visible && d->gradientTop.isValid() && d->gradientBottom.isValid();
    if (!d->gradientVisible) {
        d->chart->setBackgroundBrush(d->background);
        return;
    }
    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    // Object-bounding coordinates make 0..1 run from top to bottom of the chart background at any
    // size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, d->gradientTop);
    gradient.setColorAt(1.0, d->gradientBottom);
    d->chart->setBackgroundBrush(gradient);
}

void Chart::setPlotAreaColor(const QColor& color) {
    d->chart->setPlotAreaBackgroundBrush(color);
    d->chart->setPlotAreaBackgroundVisible(color.isValid());
}

// --- zoom and scroll
// ------------------------------------------------------------------------------

void Chart::setZoomEnabled(bool enabled) {
    d->zoomEnabled = enabled;
}

void Chart::setScrollEnabled(bool enabled) {
    d->scrollEnabled = enabled;
}

void Chart::zoomTo(const QRectF& values) {
    // Refreshes first so the values map through the current ranges. The rectangle is normalized
    // again in pixels because y flips.
    d->refresh();
    const QRectF r = values.normalized();
    const QPointF a = d->toChart(r.topLeft(), ChartAxis::Left);
    const QPointF b = d->toChart(r.bottomRight(), ChartAxis::Left);
    d->zoomPixels(QRectF(a, b).normalized());
}

void Chart::undoZoom() {
    d->undoZoom();
}

bool Chart::isZoomed() const {
    return d->zoomed;
}

void Chart::scrollBy(double dx, double dy) {
    d->refresh();
    const AxisState& l = d->axis(ChartAxis::Left);
    const AxisState& r = d->axis(ChartAxis::Right);
    const double leftSpan = l.max - l.min;
    // The left axis moves by dy, and the right one by the same share of its own span. Example:
    // left span 10, right span 100, dy 1 moves the right axis by 10.
    const double ratio = leftSpan != 0.0 ? (r.max - r.min) / leftSpan : 0.0;
    d->scrollValues(dx, dy, dy * ratio);
}

// --- coordinates
// ----------------------------------------------------------------------------------

QPointF Chart::valueAt(const QPointF& pixel, ChartAxis vertical) const {
    // Flushes first, so the layout and ranges used are the ones on screen.
    d->flush();
    return d->fromChart(d->widgetToChart(pixel), vertical);
}

QPointF Chart::pixelOf(const QPointF& value, ChartAxis vertical) const {
    d->flush();
    return d->chartToWidget(d->toChart(value, vertical));
}

QRectF Chart::plotArea() const {
    d->flush();
    const QRectF area = d->chart->plotArea();
    return QRectF(d->chartToWidget(area.topLeft()), d->chartToWidget(area.bottomRight()));
}

SeriesHit Chart::seriesAt(const QPointF& pixel, double tolerance) const {
    d->flush();
    return d->hitAt(pixel, tolerance);
}

// --- output
// ---------------------------------------------------------------------------------------

// Lays the chart out at the given size, paints it into target, and puts it back as it was.
void Chart::renderChart(QPainter& painter, const QRectF& target, const QSize& size) {
    const QSizeF oldSize = d->chart->size();
    // At the same size a refresh is enough. Otherwise the chart is laid out at the target size and
    // afterwards laid out back at its own.
    const bool resize = QSizeF(size) != oldSize;
    if (resize) {
        d->chart->resize(size);
        d->flush();
    } else {
        d->refresh();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Set only around the render, so paintMarks leaves out the window's reserved areas in the
    // output.
    d->rendering = true;
    d->overlayChanged();
    d->chart->scene()->render(&painter, target, d->chart->sceneBoundingRect());
    d->rendering = false;
    d->overlayChanged();
    if (resize) {
        d->chart->resize(oldSize);
        d->flush();
    }
}

QImage Chart::toImage(const QSize& size) {
    // An invalid or empty size means the widget's size, and 640×480 if that is empty too. White is
    // filled under the scene.
    QSize s = size.isValid() && !size.isEmpty() ? size : this->size();
    if (s.isEmpty())
        s = QSize(640, 480);
    QImage image(s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderChart(painter, QRectF(QPointF(0, 0), s), s);
    painter.end();
    return image;
}

bool Chart::saveImage(const QString& fileName, const char* format, const QSize& size) {
    return toImage(size).save(fileName, format);
}

bool Chart::savePng(const QString& fileName, const QSize& size) {
    return saveImage(fileName, "PNG", size);
}

bool Chart::saveBmp(const QString& fileName, const QSize& size) {
    // Bitmaps carry no alpha; an opaque image keeps them readable everywhere.
    return toImage(size).convertToFormat(QImage::Format_RGB32).save(fileName, "BMP");
}

bool Chart::saveSvg(const QString& fileName, const QSize& size) {
    QSize s = size.isValid() && !size.isEmpty() ? size : this->size();
    if (s.isEmpty())
        s = QSize(640, 480);
    QSvgGenerator generator;
    generator.setFileName(fileName);
    generator.setSize(s);
    generator.setViewBox(QRect(QPoint(0, 0), s));
    generator.setTitle(title());
    QPainter painter;
    // False when the SVG generator cannot be opened for painting.
    if (!painter.begin(&generator))
        return false;
    renderChart(painter, QRectF(QPointF(0, 0), s), s);
    return painter.end();
}

void Chart::copyToClipboard(const QSize& size) {
    QGuiApplication::clipboard()->setImage(toImage(size));
}

bool Chart::print(QPrinter* printer) {
    if (!printer)
        return false;
    QSize s = size();
    if (s.isEmpty())
        s = QSize(640, 480);
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Laid out at the widget's size, then scaled to fit the printable page area keeping its aspect
    // ratio.
    QSizeF fitted = QSizeF(s).scaled(page.size(), Qt::KeepAspectRatio);
    renderChart(painter, QRectF(QPointF(0, 0), fitted), s);
    return painter.end();
}

// --- drawing
// --------------------------------------------------------------------------------------

void Chart::flush() {
    d->flush();
}

QList<QPointF> Chart::drawnPoints(int i) const {
    if (!d->valid(i))
        return {};
    d->flush();
    // For XY series, the reduced points as drawn. For other kinds, all their points.
    return isXy(d->series[i].kind) ? d->series[i].drawn : d->series[i].pts;
}

} // namespace platform
