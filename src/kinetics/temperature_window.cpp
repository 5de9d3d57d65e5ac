/*
 * Shows one window of temperature points against time in minutes. The window is created on first
 * request and kept in a guarded pointer. Points come in through write, and a left or middle click
 * on the chart is turned by seriesClick into an arrow and a "t=" label at the nearest point.
 * Closing only hides the window, and the pin button toggles stay-on-top while keeping the window
 * visible.
 */
#include "kinetics/temperature_window.h"

#include "kinetics/follow_signal_ui.h"
#include "kinetics/kinetics_view.h"
#include "platform/chart_widget.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {
// QPointer turns null when the window is destroyed, so ensureTemperatureWindow then builds a new
// one instead of using a dangling pointer.
QPointer<TTemper> instance;
} // namespace

// Null until ensureTemperatureWindow has run, or after the window is destroyed.
TTemper* temperatureWindow() {
    return instance;
}

TTemper& ensureTemperatureWindow() {
    if (!instance) {
        instance = new TTemper;
        instance->move(0, 0);
    }
    return *instance;
}

// The three addSeries calls must stay in this order: Series1, Series2 and Series3 are their
// indices. The left axis is fixed at 0 to MaxCellTemp + 5 rather than following the data.
TTemper::TTemper(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral(" Temperature"));
    resize(309, 205);
    Chart_ = new platform::Chart(this);
    Chart_->setTitle(QStringLiteral("        Temperature"));
    Chart_->setLegendVisible(false);
    Chart_->setBackgroundColor(Qt::white);
    Chart_->setAxisTitle(platform::ChartAxis::Bottom, QStringLiteral("min"));
    Chart_->setAxisAutomatic(platform::ChartAxis::Bottom, true);
    Chart_->setAxisRange(platform::ChartAxis::Left, 0, MonitorState::MaxCellTemp + 5);
    Chart_->setAxisLabelFormat(platform::ChartAxis::Left, QStringLiteral("%.4f"));
    Chart_->addSeries(platform::SeriesKind::Line, QStringLiteral("Temperature"), Qt::red);
    Chart_->addSeries(platform::SeriesKind::Line, QStringLiteral("Marker"), QColor(0, 128, 0));
    Chart_->addSeries(platform::SeriesKind::Arrow, QString(), QColor(128, 0, 0));
    Chart_->setSeriesPointStyle(Series1, platform::PointStyle::Triangle);
    Chart_->setSeriesPointStyle(Series2, platform::PointStyle::Rectangle);
    Chart_->setSeriesPointsVisible(Series1, false);
    Chart_->setSeriesPointsVisible(Series2, false);
    Chart_->setSeriesCursor(Series1, Qt::PointingHandCursor);
    Chart_->setSeriesPointSize(Series3, 8);

    // The label is a child of the chart so it draws over the plot; resizeEvent and seriesClick
    // keep it 15 px from the right edge.
    Lab = new QLabel(Chart_);
    sbDrPin = new QToolButton(this);
    sbDrPin->setCheckable(true);
    sbDrPin->setFixedSize(25, 21);
    sbDrPin->setText(QStringLiteral("^"));
    sbDrPin->move(0, 0);
    connect(sbDrPin, &QToolButton::toggled, this, &TTemper::setPinned);

    PopupMenu1 = new QMenu(this);
    marksItem = PopupMenu1->addAction(QStringLiteral("Marks"));
    marksItem->setCheckable(true);
    connect(marksItem, &QAction::toggled, this,
            [this](bool on) { Chart_->setSeriesPointsVisible(Series1, on); });
    followItem =
        addFollowSignalItem(*PopupMenu1, *Chart_, settings().followSignal[FollowTemperature]);
    Chart_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Chart_->mapToGlobal(pos)); });
    // Only the x value of the click is used; the temperature is taken from the nearest point.
    connect(Chart_, &platform::Chart::clicked, this, [this](const platform::ChartMouseEvent& e) {
        if (e.button == Qt::LeftButton || e.button == Qt::MiddleButton)
            seriesClick(e.value.x());
    });
}

void TTemper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The chart fills the whole window, so the pin button created after it is raised to stay
    // clickable at the top-left corner.
    Chart_->setGeometry(rect());
    Lab->adjustSize();
    Lab->move(width() - Lab->width() - 15, 12);
    sbDrPin->raise();
}

void TTemper::closeEvent(QCloseEvent* event) {
    // Hidden, not destroyed: the points stay for the next show.
    QWidget::closeEvent(event);
    emit closedByOperator(false);
}

// Changing a window flag hides a visible top-level widget in Qt, so a window that was shown is
// shown again.
void TTemper::setPinned(bool pinned) {
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    if (shown)
        show();
}

void TTemper::write(double x, double y) {
    Chart_->appendPoint(Series1, x, y);
}

// The click arrow (Series3) and the label text are left as they were.
void TTemper::clear() {
    Chart_->clearSeries(Series1);
    Chart_->clearSeries(Series2);
}

void TTemper::seriesClick(double x) {
    // The points as they were drawn: their time base is the one of the run or file that wrote
    // them, whatever mode the program is in now.
    const int count = Chart_->pointCount(Series1);
    // Index i is 1-based: i maps to point i - 1, and 0 maps to time 0.0.
    auto minutes = [this](int i) { return i < 1 ? 0.0 : Chart_->point(Series1, i - 1).x(); };
    const auto d = nearestPoint(x, count, minutes);
    // No point found leaves the previous arrow and label in place.
    if (!d)
        return;
    const double t = Chart_->point(Series1, *d - 1).y();
    Chart_->clearSeries(Series3);
    // The arrow runs from the top of the left axis down to one degree above the point, at the
    // point's time. For example, a point at 37.0 puts the tip at 38.0.
    Chart_->appendArrow(Series3, minutes(*d), Chart_->axisMaximum(platform::ChartAxis::Left),
                        minutes(*d), t + 1);
    // One decimal place: 36.96 shows as "t= 37.0".
    Lab->setText(QStringLiteral("t= ") + QString::number(t, 'f', 1));
    Lab->adjustSize();
    Lab->move(width() - Lab->width() - 15, 12);
}
