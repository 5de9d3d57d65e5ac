/*
 * Exercises platform::Chart through its public calls and through mouse events sent straight to the
 * viewport of the chart's QGraphicsView. The fixture shows an 800 by 600 chart, so the plot area
 * has a real pixel width before each test starts. Most tests compare what the chart reports (drawn
 * points, axis ranges, pixel and value conversions, emitted signals) with numbers derived from the
 * data they fed in. The reduction tests map every point to a pixel column with the bottom axis
 * range, exactly as columnOf does, and check the drawn envelope column by column.
 */
#include "platform/chart_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPrinter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using platform::Chart;
using platform::ChartAxis;
using platform::ChartRanges;
using platform::SeriesKind;
using platform::ViewChange;

// Each test gets a fresh chart; tests that need an unlaid-out chart or one of another size build
// their own local Chart instead.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(800, 600);
        chart.show();
        // Processing events lets the show and resize take effect before flush, so plotArea has its
        // final size when a test reads it.
        QApplication::processEvents();
        chart.flush();
    }

    // Mouse input in a QGraphicsView is received by its viewport, so every synthetic event goes
    // there rather than to the chart widget itself.
    QWidget* viewport() { return chart.findChild<QGraphicsView*>()->viewport(); }

    void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
        // The event is delivered synchronously by sendEvent, so any signal handler connected in a
        // test has already run when mouse() returns.
        QMouseEvent e(type, at, chart.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
    }
    void drag(const QPointF& from, const QPointF& to, Qt::MouseButton button) {
        // A press with the button, then two moves carrying it only in the held-buttons mask (as Qt
        // reports moves), then a release with nothing held; the midpoint move makes the chart see
        // motion before it reaches the end point.
        mouse(QEvent::MouseButtonPress, from, button, button);
        const QPointF mid = (from + to) / 2;
        mouse(QEvent::MouseMove, mid, Qt::NoButton, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }

    // Pixel columns of the plot area, as the bottom axis maps x onto them.
    std::function<int(double)> columnOf() {
        const double left = chart.axisMinimum(ChartAxis::Bottom);
        const double right = chart.axisMaximum(ChartAxis::Bottom);
        const double width = chart.plotArea().width();
        // The axis range and width are captured now, so a later zoom or resize needs a fresh call.
        // Example: left 0, right 2000, width 700 maps x = 1000 to floor(0.5 * 700) = 350.
        return [=](double x) { return int(std::floor((x - left) / (right - left) * width)); };
    }

    Chart chart;
};

// A long noisy trace with one spike up and one dip down, as a kinetics with a bubble looks.
QList<QPointF> trace(int n, int spikeAt, int dipAt) {
    QList<QPointF> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // A slow sine of amplitude 10 plus a repeating noise term between 0 and 1.2; the spike at
        // 500 and the dip at -400 lie far outside that band, so a reduction that dropped them
        // would be caught. x advances by 0.01 per point.
        double y = std::sin(i * 0.001) * 10.0 + ((i * 7919) % 13) * 0.1;
        if (i == spikeAt)
            y = 500.0;
        if (i == dipAt)
            y = -400.0;
        out.append(QPointF(i * 0.01, y));
    }
    return out;
}

TEST_F(ChartTest, ReductionKeepsTheEnvelopeOfEveryPixelColumnAndEverySpike) {
    const int s = chart.addSeries(SeriesKind::Line, QStringLiteral("Kinetic1"));
    const QList<QPointF> data = trace(200000, 123457, 54321);
    chart.replacePoints(s, data);

    const QList<QPointF> drawn = chart.drawnPoints(s);
    const double width = chart.plotArea().width();
    ASSERT_GT(width, 100.0);
    // The reduction may draw at most four points per pixel column plus six; with a width of 700
    // that is 2806 of the 200 000 points.
    EXPECT_LE(drawn.size(), 4 * width + 6);
    EXPECT_TRUE(drawn.contains(data[123457]));
    EXPECT_TRUE(drawn.contains(data[54321]));
    // pointCount reports the stored points, not the drawn ones.
    EXPECT_EQ(chart.pointCount(s), 200000); // the data stay whole

    // Every pixel column's lowest and highest value is drawn there or in a neighbouring column.
    const int columns = int(width) + 1;
    const auto column = columnOf();
    std::vector<double> dataMin(columns, 1e300), dataMax(columns, -1e300);
    std::vector<double> drawnMin(columns + 2, 1e300), drawnMax(columns + 2, -1e300);
    for (const QPointF& p : data) {
        // Clamping folds any point that maps outside the plot into the edge columns.
        const int c = std::clamp(column(p.x()), 0, columns - 1);
        dataMin[c] = std::min(dataMin[c], p.y());
        dataMax[c] = std::max(dataMax[c], p.y());
    }
    for (const QPointF& p : drawn) {
        // Drawn columns are shifted by one so that the neighbours c - 1, c and c + 1 land at
        // indexes c, c + 1 and c + 2 without going negative; that is why these vectors hold two
        // more entries.
        const int c = std::clamp(column(p.x()), 0, columns - 1) + 1;
        drawnMin[c] = std::min(drawnMin[c], p.y());
        drawnMax[c] = std::max(drawnMax[c], p.y());
    }
    for (int c = 0; c < columns; ++c) {
        // A column no data point maps to keeps its start values (minimum above maximum) and has
        // nothing to check.
        if (dataMin[c] > dataMax[c])
            continue;
        const double lowest = std::min({drawnMin[c], drawnMin[c + 1], drawnMin[c + 2]});
        const double highest = std::max({drawnMax[c], drawnMax[c + 1], drawnMax[c + 2]});
        EXPECT_LE(lowest, dataMin[c]) << "column " << c;
        EXPECT_GE(highest, dataMax[c]) << "column " << c;
    }
}

TEST_F(ChartTest, PointsAppendedOneByOneDrawLikeTheWholeSeriesAtOnce) {
    // The growing series is drawn between appends, so its columns are built as points arrive
    // and rebuilt when the growing range widens them.
    const int grown = chart.addSeries(SeriesKind::Line);
    const QList<QPointF> data = trace(30000, 29000, 12000);
    for (int i = 0; i < data.size(); ++i) {
        chart.appendPoint(grown, data[i].x(), data[i].y());
        // Flushing every 997 appends (at i = 0, 997, 1994, ...) forces drawing while the series is
        // still growing.
        if (i % 997 == 0)
            chart.flush();
    }
    const QList<QPointF> incremental = chart.drawnPoints(grown);

    Chart whole;
    whole.resize(chart.size());
    whole.show();
    QApplication::processEvents();
    const int s = whole.addSeries(SeriesKind::Line);
    whole.replacePoints(s, data);
    // Equal plot areas give equal pixel columns, which the exact comparison of drawn points relies
    // on.
    ASSERT_EQ(whole.plotArea(), chart.plotArea());
    EXPECT_EQ(incremental, whole.drawnPoints(s));
    // Fewer than 6000 drawn points shows the growing series was reduced and not drawn whole.
    EXPECT_LT(incremental.size(), data.size() / 5);
}

TEST_F(ChartTest, ZoomAndResizeRedoTheReduction) {
    const int s = chart.addSeries(SeriesKind::FastLine);
    // The spike and the dip at 50010 and 50020 fall inside the zoomed window of points 50000 to
    // 50199.
    const QList<QPointF> data = trace(100000, 50010, 50020);
    chart.replacePoints(s, data);
    const qsizetype wide = chart.drawnPoints(s).size();

    // 200 points in view: all of them are drawn, plus the neighbours that run out of the plot.
    chart.zoomTo(QRectF(QPointF(data[50000].x(), -500), QPointF(data[50199].x(), 600)));
    const QList<QPointF> zoomed = chart.drawnPoints(s);
    for (int i = 50000; i < 50200; ++i)
        ASSERT_TRUE(zoomed.contains(data[i])) << i;
    // Under 400 drawn points shows that points outside the view are not drawn, apart from the
    // neighbours at the edges.
    EXPECT_LT(zoomed.size(), 400);

    chart.undoZoom();
    // A narrower widget gives fewer pixel columns, so the redone reduction must draw fewer points
    // than at full width.
    chart.resize(300, 600);
    QApplication::processEvents();
    const qsizetype narrow = chart.drawnPoints(s).size();
    EXPECT_LT(narrow, wide);
    EXPECT_LE(narrow, 4 * chart.plotArea().width() + 6);
}

TEST_F(ChartTest, AUnsortedSeriesIsReducedToo) {
    const int s = chart.addSeries(SeriesKind::Line);
    QList<QPointF> data = trace(50000, 10, 20000);
    // Reversed, x runs downwards; the spike at original index 10 is still the point (0.1, 500).
    std::reverse(data.begin(), data.end());
    chart.replacePoints(s, data);
    const QList<QPointF> drawn = chart.drawnPoints(s);
    EXPECT_LE(drawn.size(), 4 * chart.plotArea().width() + 6);
    EXPECT_TRUE(drawn.contains(QPointF(10 * 0.01, 500.0)));
    EXPECT_TRUE(drawn.contains(QPointF(20000 * 0.01, -400.0)));
}

TEST_F(ChartTest, PointsWithoutAFinitePlaceAreKeptButNotDrawnWhenReduced) {
    const int s = chart.addSeries(SeriesKind::Line);
    QList<QPointF> data = trace(50000, 100, 200);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    data[1000] = QPointF(nan, 1.0);
    data[2000] = QPointF(20.0, inf);
    data[3000] = QPointF(inf, 2.0);
    chart.replacePoints(s, data);
    EXPECT_EQ(chart.pointCount(s), 50000);
    // The axis ends at the last finite x (499.99): the infinite x at index 3000 does not stretch
    // the axis.
    EXPECT_DOUBLE_EQ(chart.axisMaximum(ChartAxis::Bottom), data.last().x());
    const QList<QPointF> drawn = chart.drawnPoints(s);
    EXPECT_LE(drawn.size(), 4 * chart.plotArea().width() + 6);
    for (const QPointF& p : drawn)
        ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    EXPECT_TRUE(drawn.contains(data[100]));
}

// One automatic-range case: a name for failure messages, the calls made on a fresh chart and the
// bottom, left and right ranges expected afterwards.
struct RangeCase {
    const char* name;
    std::function<void(Chart&)> setup;
    ChartRanges expected;
};

TEST_F(ChartTest, AxisRangesFollowTheDataOrStayFixed) {
    // The right axis expects 0 to 1 in every case where no series is bound to it. A single point
    // at (2, 0) expects 1.9 to 2.1 and -1 to 1. The horizontal bars of width 0.8 expect the bottom
    // axis from zero to 3700 and the left axis widened by half the width, 0.4, past the positions
    // 0 and 1. The arrow from 10 down to 4 expects the left axis to cover both ends.
    const RangeCase cases[] = {
        {"automatic: exactly the data",
         [](Chart& c) {
             const int s = c.addSeries(SeriesKind::Line);
             c.appendPoints(s, {{1, 10}, {3, -2}, {2, 7}});
         },
         {{1, 3}, {-2, 10}, {0, 1}}},
        {"fixed ranges ignore the data",
         [](Chart& c) {
             const int s = c.addSeries(SeriesKind::Line);
             c.setAxisRange(ChartAxis::Bottom, 0, 3);
             c.setAxisRange(ChartAxis::Left, 0, 3700);
             c.appendPoints(s, {{10, 5000}, {20, -1}});
         },
         {{0, 3}, {0, 3700}, {0, 1}}},
        {"automatic maximum above a fixed minimum",
         [](Chart& c) {
             const int s = c.addSeries(SeriesKind::Line);
             c.setAxisRange(ChartAxis::Bottom, 0, 1);
             c.setAxisAutomaticMaximum(ChartAxis::Bottom, true);
             c.appendPoints(s, {{2, 1}, {7.5, 2}});
         },
         {{0, 7.5}, {1, 2}, {0, 1}}},
        {"one point gets a scale around it",
         [](Chart& c) { c.appendPoint(c.addSeries(SeriesKind::Points), 2, 0); },
         {{1.9, 2.1}, {-1, 1}, {0, 1}}},
        {"inactive series and the right axis leave the left axis alone",
         [](Chart& c) {
             const int a = c.addSeries(SeriesKind::Line);
             const int b = c.addSeries(SeriesKind::Line);
             const int r = c.addSeries(SeriesKind::Line);
             c.appendPoints(a, {{0, 1}, {1, 2}});
             c.appendPoints(b, {{0, -100}, {50, 100}});
             c.setSeriesActive(b, false);
             c.setSeriesVerticalAxis(r, ChartAxis::Right);
             c.appendPoints(r, {{0, 20}, {2, 30}});
         },
         {{0, 2}, {1, 2}, {20, 30}}},
        {"bars stand on zero",
         [](Chart& c) {
             const int s = c.addSeries(SeriesKind::HorizontalBar);
             c.setSeriesBarWidth(s, 0.8);
             c.appendPoints(s, {{250, 0}, {3700, 1}});
         },
         {{0, 3700}, {-0.4, 1.4}, {0, 1}}},
        {"arrows span both ends",
         [](Chart& c) { c.appendArrow(c.addSeries(SeriesKind::Arrow), 2, 10, 2, 4); },
         {{1.9, 2.1}, {4, 10}, {0, 1}}},
    };
    for (const RangeCase& rc : cases) {
        // A local chart per case, so that no case inherits the ranges of another.
        Chart c;
        rc.setup(c);
        const ChartRanges r = c.ranges();
        EXPECT_DOUBLE_EQ(r.bottom.min, rc.expected.bottom.min) << rc.name;
        EXPECT_DOUBLE_EQ(r.bottom.max, rc.expected.bottom.max) << rc.name;
        EXPECT_DOUBLE_EQ(r.left.min, rc.expected.left.min) << rc.name;
        EXPECT_DOUBLE_EQ(r.left.max, rc.expected.left.max) << rc.name;
        EXPECT_DOUBLE_EQ(r.right.min, rc.expected.right.min) << rc.name;
        EXPECT_DOUBLE_EQ(r.right.max, rc.expected.right.max) << rc.name;
    }
}

// A break leaves the line out between two points (a pause in a recording): the picture has no
// line there, the points on both sides are kept and drawn, and clearing takes the break away.
TEST_F(ChartTest, ABreakLeavesAGapInTheLine) {
    // Red with pen width 3 makes the line easy to find among the pixels of the rendered image.
    const int s = chart.addSeries(SeriesKind::Line, QStringLiteral("Kinetic1"), Qt::red);
    chart.setSeriesPenWidth(s, 3);
    chart.setAxisRange(ChartAxis::Bottom, 0, 10);
    chart.setAxisRange(ChartAxis::Left, 0, 2);
    for (int x = 0; x <= 4; ++x)
        chart.appendPoint(s, x, 1);
    chart.breakLine(s);
    chart.breakLine(s); // once is enough
    for (int x = 6; x <= 10; ++x)
        chart.appendPoint(s, x, 1);
    // The break is recorded at index 5, the first point after it (x = 6); the second breakLine
    // added no second entry.
    EXPECT_EQ(chart.lineBreaks(s), QList<int>{5});
    EXPECT_EQ(chart.pointCount(s), 10);

    // Counts strongly red pixels in a nine-pixel vertical strip around y = 1 at the given x. At
    // 2.5 and 8.5 the line runs between points; at 5.0 there is no point and the break removes the
    // segment from 4 to 6, so the count is zero.
    auto redAround = [this](const QImage& image, double x) {
        const QPoint at = chart.pixelOf(QPointF(x, 1)).toPoint();
        int red = 0;
        for (int dy = -4; dy <= 4; ++dy) {
            const QColor c = image.pixelColor(at.x(), at.y() + dy);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
        return red;
    };
    const QImage broken = chart.toImage();
    EXPECT_GT(redAround(broken, 2.5), 0);
    EXPECT_GT(redAround(broken, 8.5), 0);
    EXPECT_EQ(redAround(broken, 5.0), 0) << "the line crosses the gap";
    // Only the series itself stands in the legend.
    EXPECT_EQ(chart.seriesCount(), 1);

    // Points given anew come without the break.
    QList<QPointF> whole;
    for (int x = 0; x <= 10; ++x)
        whole.append(QPointF(x, 1));
    chart.replacePoints(s, whole);
    // replacePoints takes the recorded breaks away, and the line is drawn across x = 5 again.
    EXPECT_TRUE(chart.lineBreaks(s).isEmpty());
    EXPECT_GT(redAround(chart.toImage(), 5.0), 0);
}

// Following the data, the value axis takes the span of what is in view with a small margin; the
// range set on the axis comes back when following ends, and a zoom holds its own view.
TEST_F(ChartTest, AValueAxisCanFollowTheDataInView) {
    const int s = chart.addSeries(SeriesKind::Line);
    const int marker = chart.addSeries(SeriesKind::Arrow);
    chart.setAxisRange(ChartAxis::Bottom, 0, 60);
    chart.setAxisRange(ChartAxis::Left, 0, 3700);
    chart.setAxisFollowsData(ChartAxis::Left, true);
    EXPECT_TRUE(chart.axisFollowsData(ChartAxis::Left));
    // Nothing in view yet: the range set stays.
    EXPECT_DOUBLE_EQ(chart.axisMinimum(ChartAxis::Left), 0);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(ChartAxis::Left), 3700);

    // A binding of 400 on a base line of 1000, and a point beyond the time axis.
    chart.appendPoints(s, {{1, 1000}, {10, 1000}, {20, 1400}, {30, 1390}, {90, 3000}});
    // The tool markers reach up to the axis' top: they must not drag the range up with them.
    chart.appendArrow(marker, 20, 3700, 20, 1400);
    // In view (x from 0 to 60) the values span 1000 to 1400, a span of 400; the point at x = 90
    // and the arrow reaching 3700 do not count. A 5 % margin of 20 gives 980 to 1420.
    const double lo = chart.axisMinimum(ChartAxis::Left);
    const double hi = chart.axisMaximum(ChartAxis::Left);
    EXPECT_LT(lo, 1000);
    EXPECT_GT(hi, 1400);
    EXPECT_NEAR(lo, 1000 - 0.05 * 400, 1e-9);
    EXPECT_NEAR(hi, 1400 + 0.05 * 400, 1e-9);

    // A range set while following is what comes back afterwards.
    chart.setAxisRange(ChartAxis::Left, -10, 3710);
    // Setting a range while following leaves the shown maximum at 1420; the set range is only kept
    // for later.
    EXPECT_NEAR(chart.axisMaximum(ChartAxis::Left), 1420, 1e-9);

    // The bottom axis decides what is in view.
    chart.setAxisRange(ChartAxis::Bottom, 0, 100);
    // Widening the bottom axis to 100 brings (90, 3000) into view: the span becomes 1000 to 3000,
    // and 3000 + 100 = 3100.
    EXPECT_NEAR(chart.axisMaximum(ChartAxis::Left), 3000 + 0.05 * 2000, 1e-9);
    chart.setAxisRange(ChartAxis::Bottom, 0, 60);

    // A zoom holds its view, and undoing it brings the following back.
    chart.zoomTo(QRectF(5, 1100, 10, 200));
    EXPECT_NEAR(chart.axisMinimum(ChartAxis::Left), 1100, 1e-6);
    chart.appendPoint(s, 40, 1500);
    EXPECT_NEAR(chart.axisMinimum(ChartAxis::Left), 1100, 1e-6);
    chart.undoZoom();
    // After undoing the zoom, (40, 1500) is in view: a span of 1000 to 1500 gives a maximum of
    // 1500 + 25 = 1525.
    EXPECT_NEAR(chart.axisMaximum(ChartAxis::Left), 1500 + 0.05 * 500, 1e-9);

    chart.setAxisFollowsData(ChartAxis::Left, false);
    // Ending following restores the -10 to 3710 set earlier while following was on.
    EXPECT_DOUBLE_EQ(chart.axisMinimum(ChartAxis::Left), -10);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(ChartAxis::Left), 3710);

    // A flat line still gets a scale around it.
    Chart flat;
    const int f = flat.addSeries(SeriesKind::Line);
    flat.setAxisFollowsData(ChartAxis::Left, true);
    flat.appendPoints(f, {{0, 200}, {1, 200}});
    // Two equal values give a span of zero, yet the axis still opens around 200.
    EXPECT_LT(flat.axisMinimum(ChartAxis::Left), 200);
    EXPECT_GT(flat.axisMaximum(ChartAxis::Left), 200);
}

TEST_F(ChartTest, MarksStandInOrderAndLeaveTheRangesAlone) {
    const int s = chart.addSeries(SeriesKind::Line);
    chart.appendPoints(s, {{0, 1}, {10, 2}});
    chart.addMark(7, QStringLiteral("Continue"));
    chart.addMark(3, QStringLiteral("Pause"), Qt::blue);
    chart.addMark(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("nowhere"));
    const auto marks = chart.marks();
    // The mark at NaN is not kept, and the two others come back sorted by x even though they were
    // added in reverse.
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].label, QStringLiteral("Pause"));
    EXPECT_DOUBLE_EQ(marks[0].x, 3);
    EXPECT_EQ(marks[0].color, QColor(Qt::blue));
    EXPECT_EQ(marks[1].label, QStringLiteral("Continue"));
    chart.addMark(50, QStringLiteral("later"));
    // A mark at 50, beyond the data, does not widen the bottom axis past the data's 10.
    EXPECT_DOUBLE_EQ(chart.axisMaximum(ChartAxis::Bottom), 10);
    EXPECT_FALSE(chart.toImage().isNull());
    chart.clearMarks();
    EXPECT_TRUE(chart.marks().isEmpty());
}

TEST_F(ChartTest, PixelsAndValuesConvertBothWays) {
    chart.setAxisRange(ChartAxis::Bottom, -2, 8);
    chart.setAxisRange(ChartAxis::Left, 100, 3700);
    chart.setAxisRange(ChartAxis::Right, 20, 40);
    chart.setAxisVisible(ChartAxis::Right, true);
    const QRectF area = chart.plotArea();
    ASSERT_GT(area.width(), 100.0);

    // The lower-left corner of the ranges maps to the bottom-left of the plot area, because pixel
    // y grows downwards.
    const QPointF corner = chart.pixelOf(QPointF(-2, 100));
    EXPECT_NEAR(corner.x(), area.left(), 1e-6);
    EXPECT_NEAR(corner.y(), area.bottom(), 1e-6);
    // Passing the right axis maps y through its own range of 20 to 40 instead of the left one.
    const QPointF top = chart.pixelOf(QPointF(8, 40), ChartAxis::Right);
    EXPECT_NEAR(top.x(), area.right(), 1e-6);
    EXPECT_NEAR(top.y(), area.top(), 1e-6);

    for (const QPointF v : {QPointF(0, 1850), QPointF(7.25, 101), QPointF(-1.5, 3600)}) {
        const QPointF back = chart.valueAt(chart.pixelOf(v));
        EXPECT_NEAR(back.x(), v.x(), 1e-9);
        EXPECT_NEAR(back.y(), v.y(), 1e-9);
    }
    // The centre of the plot lies halfway on each axis: (-2 + 8) / 2 = 3 across and (20 + 40) / 2
    // = 30 on the right axis.
    const QPointF middle = chart.valueAt(area.center(), ChartAxis::Right);
    EXPECT_NEAR(middle.x(), 3.0, 1e-9);
    EXPECT_NEAR(middle.y(), 30.0, 1e-9);
}

TEST_F(ChartTest, DraggingZoomsUndoesAndScrollsAndReportsTheRanges) {
    const int s = chart.addSeries(SeriesKind::Line);
    chart.appendPoints(s, {{0, 0}, {10, 100}});
    std::vector<std::pair<ViewChange, ChartRanges>> seen;
    QObject::connect(&chart, &Chart::viewChanged,
                     [&](ViewChange c, const ChartRanges& r) { seen.emplace_back(c, r); });

    const QPointF from = chart.pixelOf(QPointF(2, 80));
    const QPointF to = chart.pixelOf(QPointF(6, 20));
    const QPointF a = chart.valueAt(from), b = chart.valueAt(to);
    // A left drag from upper-left to lower-right zooms to the dragged rectangle: x from a to b,
    // and values from the lower point b up to the upper point a.
    drag(from, to, Qt::LeftButton);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, ViewChange::Zoom);
    EXPECT_NEAR(seen[0].second.bottom.min, a.x(), 1e-9);
    EXPECT_NEAR(seen[0].second.bottom.max, b.x(), 1e-9);
    EXPECT_NEAR(seen[0].second.left.min, b.y(), 1e-9);
    EXPECT_NEAR(seen[0].second.left.max, a.y(), 1e-9);
    EXPECT_TRUE(chart.isZoomed());
    // Zooming turns off the automatic maximum of the bottom axis.
    EXPECT_FALSE(chart.axisAutomaticMaximum(ChartAxis::Bottom));

    // Scrolling keeps the spans and moves the view against the drag.
    const QPointF start = chart.plotArea().center();
    // A right drag of 100 pixels to the left scrolls the view to larger x while keeping both
    // spans; a purely horizontal drag leaves the left range at b.y.
    drag(start, start + QPointF(-100, 0), Qt::RightButton);
    ASSERT_GE(seen.size(), 2u);
    const ChartRanges scrolled = seen.back().second;
    EXPECT_EQ(seen.back().first, ViewChange::Scroll);
    EXPECT_NEAR(scrolled.bottom.max - scrolled.bottom.min, b.x() - a.x(), 1e-9);
    EXPECT_GT(scrolled.bottom.min, a.x());
    EXPECT_NEAR(scrolled.left.min, b.y(), 1e-9);

    // Dragging to the left undoes it all: automatic ranges again.
    drag(chart.pixelOf(QPointF(6, 50)), chart.pixelOf(QPointF(3, 50)), Qt::LeftButton);
    EXPECT_EQ(seen.back().first, ViewChange::UndoZoom);
    EXPECT_DOUBLE_EQ(seen.back().second.bottom.min, 0.0);
    EXPECT_DOUBLE_EQ(seen.back().second.bottom.max, 10.0);
    EXPECT_DOUBLE_EQ(seen.back().second.left.max, 100.0);
    EXPECT_FALSE(chart.isZoomed());
    EXPECT_TRUE(chart.axisAutomaticMaximum(ChartAxis::Bottom));
}

TEST_F(ChartTest, AClickReportsItsValueAndTheSeriesPointUnderIt) {
    chart.setAxisRange(ChartAxis::Bottom, 0, 10);
    chart.setAxisRange(ChartAxis::Left, 0, 10);
    const int other = chart.addSeries(SeriesKind::Line);
    const int s = chart.addSeries(SeriesKind::Line);
    chart.appendPoints(other, {{0, 9}, {10, 9}});
    chart.appendPoints(s, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    int clickedSeries = -1, clickedPoint = -1, clicks = 0;
    QPointF clickedValue;
    // seriesClicked gives the series index and the index of the point hit; point 2 of s is (3, 3),
    // the one nearest the click at (2.9, 2.9).
    QObject::connect(&chart, &Chart::seriesClicked, [&](int series, int point, const auto&) {
        clickedSeries = series;
        clickedPoint = point;
    });
    QObject::connect(&chart, &Chart::clicked, [&](const platform::ChartMouseEvent& e) {
        ++clicks;
        clickedValue = e.value;
    });

    const QPointF near3 = chart.pixelOf(QPointF(2.9, 2.9));
    mouse(QEvent::MouseButtonPress, near3, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, near3, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clickedSeries, s);
    EXPECT_EQ(clickedPoint, 2);
    EXPECT_NEAR(clickedValue.x(), 2.9, 0.02);
    EXPECT_NEAR(clickedValue.y(), 2.9, 0.02);

    // Away from every series: a plain click.
    clickedSeries = -1;
    // (8, 3) lies beyond the end of s at x = 4 and far below the other series at 9: clicked fires
    // again but seriesClicked does not.
    const QPointF empty = chart.pixelOf(QPointF(8, 3));
    mouse(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(clickedSeries, -1);
}

TEST_F(ChartTest, ARightClickOpensTheMenuButARightDragOnlyScrolls) {
    chart.appendPoints(chart.addSeries(SeriesKind::Line), {{0, 0}, {10, 10}});
    // With the custom policy the chart emits customContextMenuRequested, which the test records,
    // instead of showing a menu.
    chart.setContextMenuPolicy(Qt::CustomContextMenu);
    QList<QPoint> menus;
    int scrolls = 0;
    QObject::connect(&chart, &QWidget::customContextMenuRequested,
                     [&](const QPoint& at) { menus.append(at); });
    QObject::connect(&chart, &Chart::viewChanged,
                     [&](ViewChange c, const ChartRanges&) { scrolls += c == ViewChange::Scroll; });

    const QPointF at = chart.plotArea().center();
    mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0], at.toPoint());
    EXPECT_EQ(scrolls, 0);

    // A right press that moves before release is taken as a scroll, and no menu request follows.
    drag(at, at + QPointF(60, 30), Qt::RightButton);
    EXPECT_EQ(menus.size(), 1);
    EXPECT_GT(scrolls, 0);
}

TEST_F(ChartTest, SeriesAreAddressedByTheirPlaceAndMoveUpWhenOneGoes) {
    const int a = chart.addSeries(SeriesKind::Line, QStringLiteral("Kinetic1"), Qt::red);
    chart.addSeries(SeriesKind::Line, QStringLiteral("Kinetic2"), Qt::blue);
    const int c = chart.addSeries(SeriesKind::Arrow, QStringLiteral("Marker 1"));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    chart.appendArrow(c, 1, 10, 1, 2);
    // Removing index 1 moves the series behind it up one place: "Marker 1" is now index 1 and
    // keeps its kind and its arrow.
    chart.removeSeries(1);
    ASSERT_EQ(chart.seriesCount(), 2);
    EXPECT_EQ(chart.seriesTitle(1), QStringLiteral("Marker 1"));
    EXPECT_EQ(chart.seriesKind(1), SeriesKind::Arrow);
    EXPECT_EQ(chart.arrowEnd(1, 0), QPointF(1, 2));
    // An out-of-range point reads as a default QPointF, and writing to a series index that does
    // not exist adds nothing.
    EXPECT_EQ(chart.point(1, 5), QPointF()); // out of range reads nothing
    chart.appendPoint(7, 1, 1);              // nor does a write to a series that is not there
    EXPECT_EQ(chart.seriesCount(), 2);
}

TEST_F(ChartTest, BarsAndArrowsCanBeHit) {
    chart.setAxisRange(ChartAxis::Bottom, 0, 1.5);
    chart.setAxisRange(ChartAxis::Left, 0, 3700);
    const int bar1 = chart.addSeries(SeriesKind::Bar, QStringLiteral("Bar1"), Qt::red);
    const int bar2 = chart.addSeries(SeriesKind::Bar, QStringLiteral("Bar2"), Qt::blue);
    chart.appendPoint(bar1, 0.3, 2000);
    chart.appendPoint(bar2, 1.0, 3000);
    const int arrow = chart.addSeries(SeriesKind::Arrow);
    chart.appendArrow(arrow, 0.65, 3700, 0.65, 1000);

    // A bar is hit anywhere between zero and its height, so 1000 hits the bar of 2000 and 3400
    // misses the bar of 3000.
    EXPECT_EQ(chart.seriesAt(chart.pixelOf(QPointF(0.3, 1000))).series, bar1);
    EXPECT_EQ(chart.seriesAt(chart.pixelOf(QPointF(1.0, 2900))).series, bar2);
    EXPECT_EQ(chart.seriesAt(chart.pixelOf(QPointF(1.0, 3400))).series, -1); // above the bar
    // The arrow runs down from 3700 to 1000 at x = 0.65, so a point on its shaft at 2000 hits it.
    EXPECT_EQ(chart.seriesAt(chart.pixelOf(QPointF(0.65, 2000))).series, arrow);
}

TEST_F(ChartTest, ExportsPicturesThatReadBackAtTheAskedSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    chart.setTitle(QStringLiteral("SPR 2"));
    const int s = chart.addSeries(SeriesKind::Line, QStringLiteral("Kinetic1"), Qt::red);
    chart.setSeriesPenWidth(s, 3);
    chart.replacePoints(s, trace(50000, 100, 200));
    const QRectF areaBefore = chart.plotArea();

    const QSize size(500, 350);
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    const QString bmp = dir.filePath(QStringLiteral("chart.bmp"));
    const QString svg = dir.filePath(QStringLiteral("chart.svg"));
    // The exports are made at 500 by 350 whatever the widget's own size.
    ASSERT_TRUE(chart.savePng(png, size));
    ASSERT_TRUE(chart.saveBmp(bmp, size));
    ASSERT_TRUE(chart.saveSvg(svg, size));

    for (const QString& file : {png, bmp}) {
        const QImage image(file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        EXPECT_EQ(image.size(), size);
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += image.pixelColor(x, y) == QColor(Qt::red);
        // Over 100 pixels of pure red show that the thick curve was rendered into each exported
        // image.
        EXPECT_GT(red, 100) << file.toStdString(); // the curve is in the picture
    }
    QFile text(svg);
    ASSERT_TRUE(text.open(QFile::ReadOnly));
    const QByteArray content = text.readAll();
    EXPECT_TRUE(content.contains("<svg"));
    EXPECT_TRUE(content.contains("SPR 2"));
    QSvgRenderer renderer(svg);
    EXPECT_TRUE(renderer.isValid());
    // The title text and a view box of the asked size show the SVG was written for the export and
    // not for the widget.
    EXPECT_EQ(renderer.viewBox().size(), size);

    // The chart on screen is laid out as before.
    EXPECT_EQ(chart.plotArea(), areaBefore);
}

TEST_F(ChartTest, CopiesAndPrints) {
    chart.appendPoints(chart.addSeries(SeriesKind::Line), {{0, 0}, {1, 1}});
    chart.copyToClipboard(QSize(320, 200));
    // The clipboard image has the size asked for, not the widget's size.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(320, 200));

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("chart.pdf")));
    chart.print(&printer);
    QFile pdf(printer.outputFileName());
    ASSERT_TRUE(pdf.open(QFile::ReadOnly));
    // A PDF file starts with "%PDF-"; more than 1000 bytes shows that a page was actually written.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_GT(pdf.size(), 1000);
}

} // namespace
