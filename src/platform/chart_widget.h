#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QPainter;
class QPrinter;

// The one chart class of the program. Series are addressed by their 0-based index in the order
// they were added (the windows' "Series1" is index 0). All points are kept; what is drawn is
// reduced to the minimum and maximum of each pixel column, so a long kinetics draws as fast as a
// short one. Changes are drawn together on the next pass of the event loop (or by flush()).
namespace platform {

// Colours as the settings store them: red in the low byte (0x00BBGGRR).
inline QColor colorFromStored(int rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
inline int colorToStored(const QColor& c) {
    return c.red() | c.green() << 8 | c.blue() << 16;
}

enum class SeriesKind {
    Line,          // line, optional point marks
    FastLine,      // line without point marks
    Points,        // point marks only
    Arrow,         // line segments with an arrow head at the end point
    Bar,           // vertical bars from 0 up to y, centred on x
    HorizontalBar, // horizontal bars from 0 out to x, centred on y
};

enum class ChartAxis { Bottom, Left, Right };

enum class PointStyle { Rectangle, Circle, Triangle, Diamond };

enum class ViewChange { Zoom, UndoZoom, Scroll };

struct AxisRange {
    double min = 0.0;
    double max = 0.0;
};

struct ChartRanges {
    AxisRange bottom;
    AxisRange left;
    AxisRange right;
};

// A mouse event over the chart: the pixel in the chart widget's coordinates and the axis values
// under it (x on the bottom axis, y on the left axis, yRight on the right axis).
struct ChartMouseEvent {
    QPointF pixel;
    QPointF value;
    double yRight = 0.0;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::NoButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct SeriesHit {
    int series = -1; // -1: no series there
    int point = -1;  // nearest point (or arrow, or bar) of that series
};

class Chart : public QWidget {
    Q_OBJECT
public:
    explicit Chart(QWidget* parent = nullptr);
    ~Chart() override;

    // --- series -------------------------------------------------------------------------------
    // Adds a series and returns its index. Without a colour the next colour of the palette is
    // taken.
    int addSeries(SeriesKind kind, const QString& title = {}, const QColor& color = {});
    // Later series move down by one index.
    void removeSeries(int series);
    void removeAllSeries();
    int seriesCount() const;
    SeriesKind seriesKind(int series) const;

    void setSeriesTitle(int series, const QString& title);
    QString seriesTitle(int series) const;
    void setSeriesColor(int series, const QColor& color);
    QColor seriesColor(int series) const;
    void setSeriesPenWidth(int series, int width);
    void setSeriesPenStyle(int series, Qt::PenStyle style);
    // Point marks of line and point series; for arrows the size is the arrow head's.
    void setSeriesPointsVisible(int series, bool visible);
    bool seriesPointsVisible(int series) const;
    void setSeriesPointStyle(int series, PointStyle style);
    void setSeriesPointSize(int series, int pixels);
    int seriesPointSize(int series) const;
    // An inactive series is not drawn, not in the legend, not clickable and not counted in the
    // automatic axis ranges; its points are kept.
    void setSeriesActive(int series, bool active);
    bool seriesActive(int series) const;
    void setSeriesVisible(int series, bool visible) { setSeriesActive(series, visible); }
    bool seriesVisible(int series) const { return seriesActive(series); }
    void setSeriesShowInLegend(int series, bool show);
    // The value written on each bar (grouped thousands, the given number of decimals).
    void setSeriesValueMarks(int series, bool visible, int decimals = 0);
    // Bar thickness in axis units (default 0.5).
    void setSeriesBarWidth(int series, double width);
    // The value axis the series is drawn against: Left (default) or Right.
    void setSeriesVerticalAxis(int series, ChartAxis axis);
    // The mouse cursor over the series' points and lines (e.g. Qt::PointingHandCursor);
    // Qt::ArrowCursor switches it off.
    void setSeriesCursor(int series, Qt::CursorShape shape);

    // --- points -------------------------------------------------------------------------------
    // For bars x is the position and y the height; for horizontal bars x is the length and y the
    // position.
    void appendPoint(int series, double x, double y);
    void appendPoints(int series, const QList<QPointF>& points);
    void appendArrow(int series, double x0, double y0, double x1, double y1);
    void replacePoints(int series, const QList<QPointF>& points);
    void clearSeries(int series);
    // A gap: the line is not drawn from the last point appended so far to the next one (a pause
    // in a recording). Breaks go with the points when they are cleared or replaced.
    void breakLine(int series);
    // The indexes of the points that begin a new piece of line.
    QList<int> lineBreaks(int series) const;
    int pointCount(int series) const;
    // The point (the start of an arrow); index checked, (0, 0) when out of range.
    QPointF point(int series, int index) const;
    QPointF arrowEnd(int series, int index) const;
    QList<QPointF> points(int series) const;

    // --- axes ---------------------------------------------------------------------------------
    // Fixing a range switches the automatic range of that end (or both) off.
    void setAxisRange(ChartAxis axis, double min, double max);
    void setAxisMinimum(ChartAxis axis, double min);
    void setAxisMaximum(ChartAxis axis, double max);
    void setAxisAutomatic(ChartAxis axis, bool automatic);
    void setAxisAutomaticMinimum(ChartAxis axis, bool automatic);
    void setAxisAutomaticMaximum(ChartAxis axis, bool automatic);
    bool axisAutomaticMinimum(ChartAxis axis) const;
    bool axisAutomaticMaximum(ChartAxis axis) const;
    // The range in force now, automatic ranges brought up to date first.
    double axisMinimum(ChartAxis axis) const;
    double axisMaximum(ChartAxis axis) const;
    ChartRanges ranges() const;
    void setAxisTitle(ChartAxis axis, const QString& title);
    QString axisTitle(ChartAxis axis) const;
    // The right axis is hidden until shown here.
    void setAxisVisible(ChartAxis axis, bool visible);
    bool axisVisible(ChartAxis axis) const;
    // printf-style label format, e.g. "%.7g".
    void setAxisLabelFormat(ChartAxis axis, const QString& format);
    // A value axis that follows the data: its range becomes that of the line and point series
    // drawn against it, as far as they lie within the bottom axis's range, widened by `margin`
    // (a fraction of that span) below and above. The range set on the axis is kept: it is shown
    // while no data lie in view and comes back when following is switched off. A zoom or scroll
    // holds its own view until it is undone.
    void setAxisFollowsData(ChartAxis axis, bool follow, double margin = 0.05);
    bool axisFollowsData(ChartAxis axis) const;

    // --- event marks --------------------------------------------------------------------------
    // A dashed vertical line over the whole plot at x (bottom axis) with its label at the top.
    // Marks take no part in axis ranges, clicks or the legend. Labels never cover each other:
    // one without room is shortened or left out, and the mouse over a mark shows `detail` (its
    // label when empty).
    struct Mark {
        double x = 0.0;
        QString label;
        QColor color;
        QString detail;
    };
    void addMark(double x, const QString& label, const QColor& color = QColor(96, 96, 96),
                 const QString& detail = {});
    void clearMarks();
    QList<Mark> marks() const;
    // Rectangles of the chart widget (labels a window lays over it) that mark labels keep clear
    // of.
    void setMarkLabelsClearOf(const QList<QRect>& areas);
    // The marks whose labels are drawn, with their boxes in the widget's coordinates.
    QList<Mark> markLabelsShown(QList<QRectF>* boxes = nullptr);

    // Room for the value axis' numbers, a plot and the legend's titles.
    QSize minimumSizeHint() const override;

    // --- look ---------------------------------------------------------------------------------
    void setTitle(const QString& title);
    QString title() const;
    void setLegendVisible(bool visible);
    bool legendVisible() const;
    void setLegendColors(const QColor& background, const QColor& text = {});
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;
    // A vertical gradient behind the whole chart; an invalid colour pair switches it off and the
    // plain background colour returns.
    void setBackgroundGradient(const QColor& top, const QColor& bottom);
    void setBackgroundGradientVisible(bool visible);
    void setPlotAreaColor(const QColor& color);

    // --- zoom and scroll ----------------------------------------------------------------------
    // The operator zooms by dragging a rectangle with the left button to the right and down,
    // undoes it by dragging to the left or up, scrolls by dragging with the right button or with
    // the wheel (shift + wheel: sideways). Each reports viewChanged. A right click without a drag
    // opens the context menu on release, as the chart's contextMenuPolicy says (e.g. connect
    // customContextMenuRequested). Switch zoom off while the left button drags something else.
    void setZoomEnabled(bool enabled);
    void setScrollEnabled(bool enabled);
    void zoomTo(const QRectF& values); // x and y ranges of the bottom and left axes
    void undoZoom();
    bool isZoomed() const;
    void scrollBy(double dx, double dy);

    // --- coordinates --------------------------------------------------------------------------
    // In the chart widget's pixel coordinates; the vertical axis is Left or Right.
    QPointF valueAt(const QPointF& pixel, ChartAxis vertical = ChartAxis::Left) const;
    QPointF pixelOf(const QPointF& value, ChartAxis vertical = ChartAxis::Left) const;
    QRectF plotArea() const;
    SeriesHit seriesAt(const QPointF& pixel, double tolerance = 4.0) const;

    // --- output -------------------------------------------------------------------------------
    // An empty size means the chart's size on screen.
    QImage toImage(const QSize& size = {});
    bool saveImage(const QString& fileName, const char* format, const QSize& size = {});
    bool savePng(const QString& fileName, const QSize& size = {});
    bool saveBmp(const QString& fileName, const QSize& size = {});
    bool saveSvg(const QString& fileName, const QSize& size = {});
    void copyToClipboard(const QSize& size = {});
    // Fills the printable page width, keeping the chart's proportions; false when the printer
    // could not be started.
    bool print(QPrinter* printer);
    // Draws the chart as it looks at `size` into `target` of any painter (pictures made of
    // several charts).
    void renderChart(QPainter& painter, const QRectF& target, const QSize& size);

    // --- drawing ------------------------------------------------------------------------------
    // Draws what is pending now instead of on the next pass of the event loop.
    void flush();
    // What is drawn for a line or point series now (after reduction to the pixel width).
    QList<QPointF> drawnPoints(int series) const;

signals:
    void clicked(const platform::ChartMouseEvent& event);
    void doubleClicked(const platform::ChartMouseEvent& event);
    void mouseMoved(const platform::ChartMouseEvent& event);
    void mousePressed(const platform::ChartMouseEvent& event);
    void mouseReleased(const platform::ChartMouseEvent& event);
    // Before clicked, when the click hit a series.
    void seriesClicked(int series, int point, const platform::ChartMouseEvent& event);
    void viewChanged(platform::ViewChange change, const platform::ChartRanges& ranges);

private:
    friend class ChartView;
    friend class OverlayItem;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
