/*
 * Builds and drives the curve window: a zoomable main chart, whose series 0 and 1 are dashed
 * minimum lines and whose later series are the scan curves, beside a narrow chart with one bar per
 * channel. AddCurve, Chart1Draw and Chart1ReDraw work on the newest one or two series at the end
 * of the series list, so n_series is refreshed from the chart after each addition or removal.
 * FormRes takes geometry, axis titles and ranges from the shared curve display state. Colours and
 * the legend come from the settings, and the context menu reuses the main window's actions.
 */
#include "curve/curve_window.h"

#include "curve/dip.h"
#include "platform/chart_widget.h"
#include "shell/main_window.h"
#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

namespace text {
const QString Title = QStringLiteral("SPR 1");
} // namespace text

const QColor Channel1Color(255, 0, 0);
const QColor Channel2Color(0, 0, 255);

} // namespace

TSPR1::TSPR1(TForm1& form, QWidget* parent) : QWidget(parent), form_(form) {
    setWindowTitle(QStringLiteral(" SPR 1"));
    // Only the enclosing subwindow frees the window, through deleteWindow.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);

    Chart_ = new platform::Chart(this);
    Chart_->setTitle(text::Title);
    Chart_->setZoomEnabled(true);
    Chart_->setScrollEnabled(true);
    // The dip lines in colours of their own, dashed: no curve is drawn in them.
    const int m1 = Chart_->addSeries(platform::SeriesKind::FastLine, QStringLiteral("Minimum1"),
                                     QColor(110, 0, 0));
    const int m2 = Chart_->addSeries(platform::SeriesKind::FastLine, QStringLiteral("Minimum2"),
                                     QColor(0, 0, 110));
    for (int m : {m1, m2})
        Chart_->setSeriesPenStyle(m, Qt::DashLine);

    // The bar chart's fixed 0..1.5 bottom axis puts channel 1's bar at 0.3 and channel 2's at 1.0,
    // and its left axis spans full scale.
    ChartBar_ = new platform::Chart(this);
    ChartBar_->setFixedWidth(110);
    ChartBar_->setLegendVisible(false);
    bar1_ = ChartBar_->addSeries(platform::SeriesKind::Bar, QStringLiteral("Bar1"), Channel1Color);
    bar2_ = ChartBar_->addSeries(platform::SeriesKind::Bar, QStringLiteral("Bar2"), Channel2Color);
    for (int bar : {bar1_, bar2_}) {
        ChartBar_->setSeriesValueMarks(bar, true, 0);
        ChartBar_->setSeriesBarWidth(bar, 0.5);
    }
    ChartBar_->setAxisRange(platform::ChartAxis::Bottom, 0, 1.5);
    ChartBar_->setAxisRange(platform::ChartAxis::Left, 0, FullScaleIntensity);
    ChartBar_->setAxisVisible(platform::ChartAxis::Bottom, false);
    ChartBar_->setAxisVisible(platform::ChartAxis::Left, false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Chart_, 1);
    layout->addWidget(ChartBar_);

    // Labels are children of the chart, drawn over it, and let mouse events through to the chart's
    // zoom and scroll.
    auto makeLabel = [this](const QColor& color) {
        auto* label = new QLabel(Chart_);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };
    Lab = makeLabel(QColor(128, 0, 128));
    Lab1 = makeLabel(Channel1Color);
    Lab2 = makeLabel(Channel2Color);
    Panel1 = new QWidget(Chart_);
    Panel1->setFixedSize(40, 16);
    Panel1->hide();

    // The flag is only set here, never cleared.
    connect(Chart_, &platform::Chart::viewChanged, this, [this] {
        chartZoomed = true;
        emit viewChanged();
    });

    createMenu();

    // Creation: a fresh curve, the legend and colours from the settings, the labels emptied.
    AddCurve();
    setLegendShown(settings().legend[0]);
    applyColors(true);
    if (form_.aMarkerSPR1)
        form_.aMarkerSPR1->setChecked(settings().curveMarks);
    FormRes();
    Lab->clear();
    Lab1->clear();
    Lab2->clear();
    // The same values as the members' initialisers, with channels 1 and 2 in slots 1 and 2.
    leftLimit = {0, 7, 7};
    bottonLimit = {0, 0, 0};
    ChartBar_->clearSeries(bar1_);
    ChartBar_->clearSeries(bar2_);
}

TSPR1::~TSPR1() {
    // Emitted from the destructor body, before QWidget's destructor deletes the child charts and
    // labels.
    emit deleted();
}

void TSPR1::createMenu() {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->addAction(form_.aClearSPR1);
    PopupMenu2->addAction(form_.aMarkerSPR1);
    legendItem_ = PopupMenu2->addAction(QStringLiteral("Legend"));
    legendItem_->setCheckable(true);
    // The choice also goes into the settings, so the next menu opening and later windows take it
    // over.
    connect(legendItem_, &QAction::triggered, this, [this](bool on) {
        settings().legend[0] = on;
        setLegendShown(on);
    });
    QMenu* align = PopupMenu2->addMenu(QStringLiteral("Align"));
    align->addAction(form_.aNormalWin);
    align->addAction(form_.aTileHWin);
    align->addAction(form_.aCascadeWin);
    align->addAction(QStringLiteral("Minimize all"), this, [this] {
        // Minimises every subwindow of the main area, not only curve windows.
        for (QMdiSubWindow* w : form_.mdiArea->subWindowList())
            w->showMinimized();
    });
    align->addAction(form_.aArrangeWin);
    PopupMenu2->addAction(QStringLiteral("Save file"), this, &TSPR1::saveFile);
    PopupMenu2->addAction(QStringLiteral("Export CSV"), this, [this] {
        // The File menu's export takes the active window's data.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            form_.mdiArea->setActiveSubWindow(sub);
        if (form_.hooks.exportCsv)
            form_.hooks.exportCsv();
    });
    PopupMenu2->addAction(form_.aCopy2Clipboard);
    PopupMenu2->addAction(form_.aPrinting);
    PopupMenu2->addAction(QStringLiteral("Delete  Window"), this, &TSPR1::deleteWindow);
}

// The check mark follows the stored setting at each opening, not the chart's legend, which endScan
// hides without touching the setting.
void TSPR1::contextMenuEvent(QContextMenuEvent* event) {
    setFocus();
    legendItem_->setChecked(settings().legend[0]);
    PopupMenu2->exec(event->globalPos());
}

void TSPR1::saveFile() {
    // Activating this subwindow first makes the main window's save hook work on this window's
    // data.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        form_.mdiArea->setActiveSubWindow(sub);
    if (form_.hooks.saveFile)
        form_.hooks.saveFile();
}

void TSPR1::deleteWindow() {
    // Without an MDI frame the window frees itself; deleteLater defers the deletion until control
    // returns to the event loop.
    QWidget* frame = parentWidget() ? parentWidget() : this;
    frame->hide();
    frame->deleteLater();
}

void TSPR1::setLegendShown(bool shown) {
    Chart_->setLegendVisible(shown);
}

void TSPR1::AddCurve() {
    const Settings& s = settings();
    // Each scan's pair of curves in colours of its own: channel 1 in warm, channel 2 in cool
    // colours, the first pair red and blue.
    static const QColor warm[] = {QColor(255, 0, 0), QColor(200, 0, 160), QColor(230, 120, 0),
                                  QColor(150, 90, 0)};
    static const QColor cool[] = {QColor(0, 0, 255), QColor(0, 150, 200), QColor(0, 140, 0),
                                  QColor(110, 0, 200)};
    // The pair index counts the scans already added: (series - 2) divided by one or two series,
    // wrapped at four. With both channels and six series, (6 - 2) / 2 = 2 picks warm[2] and
    // cool[2].
    const std::size_t pair = static_cast<std::size_t>((Chart_->seriesCount() - FirstCurveSeries) /
                                                      (s.BothChannels ? 2 : 1)) %
                             std::size(warm);
    auto add = [&](const QColor& color, platform::PointStyle style) {
        const int series = Chart_->addSeries(platform::SeriesKind::Line, {}, color);
        // n_series is refreshed after each addition, so titles number the curve series from 1: the
        // first curve makes the count 3 and is titled Curve 1.
        n_series = Chart_->seriesCount();
        Chart_->setSeriesTitle(series, QStringLiteral("Curve ") + QString::number(n_series - 2));
        Chart_->setSeriesPenWidth(series, s.lineWidth);
        Chart_->setSeriesPointStyle(series, style);
        Chart_->setSeriesPointsVisible(series, s.curveMarks);
    };
    add(warm[pair], platform::PointStyle::Triangle);
    if (s.BothChannels)
        add(cool[pair], platform::PointStyle::Rectangle);
}

void TSPR1::DelCurve() {
    // Removing from the top keeps the lower indices valid; the two minimum lines stay.
    for (int i = Chart_->seriesCount() - 1; i >= FirstCurveSeries; --i)
        Chart_->removeSeries(i);
    const auto& on = settings().ChannelOn;
    // Each minimum line is active only while its channel is on; ChannelOn is indexed by channel 1
    // and 2.
    Chart_->setSeriesActive(0, on[1]);
    Chart_->setSeriesActive(1, on[2]);
    clearMarkerLines();
    n_series = Chart_->seriesCount();
}

void TSPR1::clearMarkerLines() {
    Chart_->clearSeries(0);
    Chart_->clearSeries(1);
}

void TSPR1::deleteNewestCurve() {
    const int count = settings().BothChannels ? 2 : 1;
    // Stops at index 2, so the minimum lines are never removed, even when there are fewer series
    // than one scan adds.
    for (int k = 0; k < count && Chart_->seriesCount() > FirstCurveSeries; ++k)
        Chart_->removeSeries(Chart_->seriesCount() - 1);
    n_series = Chart_->seriesCount();
}

void TSPR1::setNewestCurveMarks(bool visible) {
    const int count = settings().BothChannels ? 2 : 1;
    // k counts back from the last series, and the bound keeps it off the minimum lines.
    for (int k = 1; k <= count && Chart_->seriesCount() - k >= FirstCurveSeries; ++k)
        Chart_->setSeriesPointsVisible(Chart_->seriesCount() - k, visible);
}

void TSPR1::setSearchAxes(bool search) {
    if (search) {
        Chart_->setAxisAutomatic(platform::ChartAxis::Bottom, true);
    } else {
        Chart_->setAxisRange(platform::ChartAxis::Bottom, 0, ScanRange);
    }
}

void TSPR1::plotSample(int series, int channel, int positionIndex, int valueIndex) {
    const auto& m = measureState();
    // Row 0 of the curve data holds positions and rows 1 and 2 the channels' intensities; each
    // channel is lowered by its own CurveShift, indexed from 0.
    const double x = curveAngle(m.CurveData->at(0, positionIndex), CurveSource::Scan);
    const double y = m.CurveData->at(channel, valueIndex) -
                     settings().CurveShift[static_cast<std::size_t>(channel - 1)];
    Chart_->appendPoint(series, x, y);
}

bool TSPR1::Chart1Draw(int n) {
    const auto& m = measureState();
    // n must exceed 2 because the position is read at n - 3, and at least one curve series must
    // exist.
    if (n <= 2 || !m.CurveData || n_series < FirstCurveSeries + 1)
        return false;
    const Settings& s = settings();
    auto bar = [&](int series, double x, int channel) {
        const double y =
            m.CurveData->at(channel, n - 1) - s.CurveShift[static_cast<std::size_t>(channel - 1)];
        // Each bar holds a single point, replaced by the newest intensity.
        ChartBar_->clearSeries(series);
        ChartBar_->appendPoint(series, x, y);
    };
    ChartBar_->clearSeries(bar1_);
    ChartBar_->clearSeries(bar2_);
    // The live point pairs the position of sample n - 3 with the newest intensity.
    if (s.BothChannels && n_series >= FirstCurveSeries + 2) {
        // With both channels, channel 1 draws into the second newest series and channel 2 into the
        // newest. For n = 10, the point is the position of sample 7 with the intensity of sample
        // 9.
        plotSample(n_series - 2, 1, n - 3, n - 1);
        plotSample(n_series - 1, 2, n - 3, n - 1);
        bar(bar1_, 0.3, 1);
        bar(bar2_, 1.0, 2);
    } else {
        if (s.ChannelOn[1]) {
            plotSample(n_series - 1, 1, n - 3, n - 1);
            bar(bar1_, 0.3, 1);
        }
        if (s.ChannelOn[2]) {
            plotSample(n_series - 1, 2, n - 3, n - 1);
            bar(bar2_, 1.0, 2);
        }
    }
    return true;
}

void TSPR1::Chart1ReDraw() {
    const auto& m = measureState();
    // In adjustment and later modes the chart is left as it is.
    if (m.MeasMode >= ModeAdjustment)
        return;
    const Settings& s = settings();
    n_series = Chart_->seriesCount();
    // Removes the newest curve (one series, or two with both channels) but never a minimum line,
    // then starts a fresh one for the dip alone.
    if (n_series > FirstCurveSeries)
        Chart_->removeSeries(--n_series);
    if (s.BothChannels && n_series > FirstCurveSeries)
        Chart_->removeSeries(--n_series);
    AddCurve();
    // The fresh curve stays empty when fewer than four samples are stored or there is no data.
    if (m.CurvePointCount < 4 || !m.CurveData)
        return;
    for (int channel = 1; channel <= 2; ++channel) {
        if (!s.ChannelOn[static_cast<std::size_t>(channel)])
            continue;
        // Follows AddCurve's order: with both channels on, channel 1 is the second newest series.
        const int series = s.BothChannels && channel == 1 ? n_series - 2 : n_series - 1;
        const DipLimits limits =
            LocateDip(*m.CurveData, m.CurvePointCount, channel, s.cutting,
                      [&](int i) { plotSample(series, channel, i - 3, i - 3); });
        // Limits are kept per channel; a channel that is off keeps its earlier limits.
        leftLimit[static_cast<std::size_t>(channel)] = limits.leftLimit;
        bottonLimit[static_cast<std::size_t>(channel)] = limits.bottonLimit;
    }
}

void TSPR1::FormRes() {
    const auto& m = measureState();
    QWidget* frame = parentWidget() ? parentWidget() : this;
    const QSize client = form_.mdiArea->viewport()->size();
    const int height = client.height() - 5;
    // LastMode 2 to 6 shares the area with the kinetics, so the curve takes a fifth of the width.
    const bool beside = m.LastMode >= 2 && m.LastMode <= 6; // kinetics take the rest
    int width = beside ? static_cast<int>(0.2 * client.width()) : client.width() - 5;
    if (beside) {
        // A fifth of the area, but never so narrow that the axis numbers and the legend go.
        const int frameExtra = frame != this ? frame->width() - this->width() : 0;
        // frameExtra is the subwindow's border beyond this widget. A 1000 pixel wide area gives
        // 200 pixels, unless the minimum size hint plus that border is wider.
        width = std::max(width, minimumSizeHint().width() + std::max(0, frameExtra));
    }
    // Sizes never drop below 100 by 80 pixels, even in a tiny area.
    frame->setGeometry(0, 0, std::max(width, 100), std::max(height, 80));

    const auto& c = curveDisplay();
    Chart_->setTitle(text::Title);
    Chart_->setAxisTitle(platform::ChartAxis::Left, c.CurveYTitle);
    Chart_->setAxisTitle(platform::ChartAxis::Bottom, c.CurveXTitle);
    Chart_->setAxisRange(platform::ChartAxis::Left, c.CurveAxisRange[2], c.CurveAxisRange[3]);
    Chart_->setAxisRange(platform::ChartAxis::Bottom, c.CurveAxisRange[0], c.CurveAxisRange[1]);
}

void TSPR1::FormResize() {
    const int w = Chart_->width();
    // Labels sit right-aligned 12 pixels from the chart's right edge, at tops of 6, 20 and 34
    // pixels; adjustSize comes first so the width fits the current text.
    for (auto [label, top] : {std::pair{Lab, 6}, std::pair{Lab1, 20}, std::pair{Lab2, 34}}) {
        label->adjustSize();
        label->move(w - label->width() - 12, top);
    }
    // Panel1 takes the chart's bottom right corner, 2 pixels in.
    Panel1->move(w - Panel1->width() - 2, Chart_->height() - Panel1->height() - 2);
}

void TSPR1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TSPR1::keyPressEvent(QKeyEvent* event) {
    // Keys go to the main window's handler (N for the notes, P for the pause).
    QCoreApplication::sendEvent(&form_, event);
}

void TSPR1::applyColors(bool active) {
    const Settings& s = settings();
    // Colours 1 and 2 form the active gradient, and colour 2 also tints the legend; an inactive
    // window is flat in colour 0.
    const QColor back = platform::colorFromStored(s.curveColors[0]);
    if (active) {
        Chart_->setBackgroundGradient(platform::colorFromStored(s.curveColors[1]),
                                      platform::colorFromStored(s.curveColors[2]));
        Chart_->setBackgroundGradientVisible(true);
        Chart_->setLegendColors(platform::colorFromStored(s.curveColors[2]));
    } else {
        Chart_->setBackgroundGradientVisible(false);
        Chart_->setBackgroundColor(back);
        Chart_->setLegendColors(back);
    }
}

void TSPR1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool active =
        isActiveWindow() && (!parentWidget() || form_.mdiArea->activeSubWindow() == parentWidget());
    applyColors(active);
    if (active) {
        const auto& on = settings().ChannelOn;
        // On activation the minimum lines follow the channel switches again, and the bars stay
        // empty until the next sample.
        Chart_->setSeriesActive(0, on[1]);
        Chart_->setSeriesActive(1, on[2]);
        ChartBar_->clearSeries(bar1_);
        ChartBar_->clearSeries(bar2_);
    }
}
