/*
 * Builds and runs the kinetics chart window. The window holds a chart with seven series, coloured
 * labels for rate constants and read-outs, and a context menu. FormRes places the MDI frame, picks
 * the active series, and sets titles and axis ranges, then FormResize lays the labels out over the
 * chart. setDifference and setUnit write the settings, clear the plotted series and rebuild them
 * with RedrawKinetics from the measurement data. Clicks on a series go through seriesClick, which
 * either places a single marker arrow or feeds the multi-step tools in toolPoint; mouseMove and
 * mouseUp drive the draggable horizontal line. State is shared through settings(), measureState()
 * and kineticsDisplay(), and the tool fields pointStep, PointsX/PointsY, PointAssign and
 * toolResultShown carry a measurement from one click to the next.
 */
#include "kinetics/kinetics_window.h"

#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "curve/dip.h"
#include "kinetics/follow_signal_ui.h"
#include "kinetics/kinetics_view.h"
#include "kinetics/readout_panels_widget.h"
#include "measure/run_events.h"
#include "platform/chart_widget.h"
#include "platform/cursor.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "state/auxiliary_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>
#include <stdexcept>

namespace {

namespace text {
// Caption is only the first window title; FormRes replaces it with Title plus a difference-mode
// suffix.
const QString Caption = QStringLiteral(" SPR 2");
const QString Title = QStringLiteral("SPR 2");
const QString Diff21Caption = QStringLiteral(" - difference mode 2-1");
const QString Diff12Caption = QStringLiteral(" - difference mode 1-2");
// FormRes puts this in front of the text of any exception it catches.
const QString ResizeError = QStringLiteral("Error of SPR2-form resize - \r");
const QString OkQuestion = QStringLiteral("          Ok?           ");
} // namespace text

// Each channel's colour is shared by its line series, its arrow marker series and its
// rate-constant label.
const QColor Channel1Color(255, 0, 0);
const QColor Channel2Color(0, 0, 255);

QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// True for refractive index or degree units; callers then show 3 or 4 decimals, and 0 decimals for
// any other unit.
bool angleUnit() {
    const int u = settings().AxisUnit;
    return u == UnitRefractiveIndex || u == UnitDegree;
}

// True for Pr_index 0, 2 or 3; contextMenuEvent uses it to enable the unit items that need a prism
// index.
bool prismHasIndex() {
    const int p = settings().Pr_index;
    return p == 0 || p == 2 || p == 3;
}

// Which channel a clicked series stands for: 1, 2, or 0 for the difference.
int channelOf(int series) {
    if (series == TSPR2::Series1 || series == TSPR2::Series3)
        return 1;
    if (series == TSPR2::Series2 || series == TSPR2::Series4)
        return 2;
    return 0;
}

// Example: suffixOf(channelOf(Series4)) gives "_2", and a click on Series5 gives "_d".
QString suffixOf(int channel) {
    return channel == 1   ? QStringLiteral("_1")
           : channel == 2 ? QStringLiteral("_2")
                          : QStringLiteral("_d");
}

} // namespace

// Order matters: the chart and labels must exist before createMenu and FormRes use them, and
// createMenu must run before the settings block checks diff12Item and diff21Item.
TSPR2::TSPR2(TForm1& form, QWidget* parent) : QWidget(parent), form_(form) {
    setWindowTitle(text::Caption);
    setFocusPolicy(Qt::StrongFocus);
    Chart_ = new platform::Chart(this);
    Chart_->setTitle(text::Title);
    Chart_->setZoomEnabled(true);
    Chart_->setScrollEnabled(true);
    Chart_->setAxisLabelFormat(platform::ChartAxis::Left, QStringLiteral("%.7g"));
    using platform::SeriesKind;
    Chart_->addSeries(SeriesKind::Line, QStringLiteral("Kinetic1"), Channel1Color);
    Chart_->addSeries(SeriesKind::Line, QStringLiteral("Kinetic2"), Channel2Color);
    Chart_->addSeries(SeriesKind::Arrow, QStringLiteral("Marker 1"), Channel1Color);
    Chart_->addSeries(SeriesKind::Arrow, QStringLiteral("Marker 2"), Channel2Color);
    Chart_->addSeries(SeriesKind::Line, QStringLiteral("Difference"), QColor(0, 128, 0));
    Chart_->addSeries(SeriesKind::FastLine, QStringLiteral("Marker 1 Horizont"), Qt::black);
    Chart_->addSeries(SeriesKind::FastLine, QStringLiteral("Marker 2 Horizont"), Qt::black);
    // Channel lines get distinct point shapes, while both arrow series get large rectangles so the
    // clicked point stands out.
    Chart_->setSeriesPointStyle(Series1, platform::PointStyle::Triangle);
    Chart_->setSeriesPointStyle(Series2, platform::PointStyle::Rectangle);
    for (int s : {Series3, Series4}) {
        Chart_->setSeriesPointStyle(s, platform::PointStyle::Rectangle);
        Chart_->setSeriesPointSize(s, 8);
    }
    for (int s : {Series6, Series7})
        Chart_->setSeriesPenStyle(s, Qt::DashLine);
    for (int s : {Series1, Series2, Series5})
        Chart_->setSeriesCursor(s, Qt::PointingHandCursor);

    // Each label is a child of the chart, so it floats over the plot and FormResize positions it
    // in chart coordinates.
    auto label = [this](const QColor& color) {
        auto* l = new QLabel(Chart_);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
        return l;
    };
    LabelK1 = label(Channel1Color);
    LabelK2 = label(Channel2Color);
    labelK3 = label(QColor(0, 128, 0));
    LabTimer = label(Qt::black);
    LabPoint = label(Qt::black);
    LabVal = label(Qt::black);
    // These labels let clicks through to the chart; LabTimer is left out because eventFilter
    // handles its clicks and double-clicks.
    for (QLabel* l : {LabelK1, LabelK2, labelK3, LabPoint, LabVal})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    readout_ = new ReadoutPanels(Chart_);
    PanX = readout_->PanX;
    PanY = readout_->PanY;
    // Clicks on the two read-out panels are caught in eventFilter and copied into the notes.
    for (QLabel* p : {PanX, PanY})
        p->installEventFilter(this);
    LabTimer->installEventFilter(this);
    // Panel1 is the averaging indicator; FormResize shows or hides it and keeps it in the
    // bottom-right corner.
    Panel1 = label(Qt::black);
    Panel1->setFrameShape(QFrame::Panel);

    connect(Chart_, &platform::Chart::seriesClicked, this,
            [this](int series, int, const platform::ChartMouseEvent& e) {
                // Only left and middle clicks pick points; a right click is left to the context
                // menu.
                if (e.button == Qt::LeftButton || e.button == Qt::MiddleButton)
                    seriesClick(series, e.value.x(), e.value.y());
            });
    connect(Chart_, &platform::Chart::mouseMoved, this, [this](const platform::ChartMouseEvent& e) {
        // Passes whether the left button is held, which mouseMove needs for dragging the
        // horizontal line.
        mouseMove(e.value.x(), e.value.y(), e.buttons & Qt::LeftButton);
    });
    connect(Chart_, &platform::Chart::mouseReleased, this,
            [this](const platform::ChartMouseEvent& e) {
                if (e.button == Qt::LeftButton)
                    mouseUp();
            });
    // Once the main form is gone, no tool stays active in this window.
    connect(&form_, &TForm1::destroyed, this, [this] { activeTool = KineticsTool::None; });

    createMenu();

    // Creation: legend, colours, line widths and marks from the settings; labels emptied.
    const auto& s = settings();
    Chart_->setLegendVisible(s.legend[1]);
    Chart_->setBackgroundGradient(platform::colorFromStored(s.kineticsColors[0]),
                                  platform::colorFromStored(s.kineticsColors[1]));
    Chart_->setPlotAreaColor(platform::colorFromStored(s.kineticsColors[2]));
    for (int sr : {Series1, Series2})
        Chart_->setSeriesPenWidth(sr, s.lineWidth);
    setMarks(s.kineticsMarks);
    normaliseDifference();
    diff12Item->setChecked(s.difference12);
    diff21Item->setChecked(s.difference21);
    // Labels start empty, so FormResize leaves them out of the rectangles that event-mark labels
    // must avoid.
    for (QLabel* l : {LabelK1, LabelK2, labelK3, LabTimer, LabPoint, LabVal})
        l->clear();
    // All series start empty and FormRes then sizes the window and sets the axes from the current
    // state.
    DelCurve();
    FormRes();
}

TSPR2::~TSPR2() {
    // Emitted in the body, so receivers are notified while this object is still a complete TSPR2.
    emit deleted();
}

void TSPR2::createMenu() {
    PopupMenu2 = new QMenu(this);
    diff12Item = PopupMenu2->addAction(QStringLiteral("Difference 1-2"));
    diff21Item = PopupMenu2->addAction(QStringLiteral("Difference 2-1"));
    diff12Item->setCheckable(true);
    diff21Item->setCheckable(true);
    // triggered passes the new check state; setDifference keeps the two difference modes mutually
    // exclusive.
    connect(diff12Item, &QAction::triggered, this, [this](bool on) { setDifference(1, on); });
    connect(diff21Item, &QAction::triggered, this, [this](bool on) { setDifference(2, on); });

    unitMenu = PopupMenu2->addMenu(QStringLiteral("Axis - units"));
    auto* group = new QActionGroup(this);
    // Each tag is stored in its action's data; contextMenuEvent compares it with AxisUnit to check
    // the current unit, and the QActionGroup keeps one item checked.
    const std::pair<const char*, int> units[] = {
        {"Angle degree", 2}, {"Angle minute", 3}, {"Angle second", 4}, {"Refr. index", 1}};
    for (const auto& [caption, tag] : units) {
        QAction* a = unitMenu->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setData(tag);
        group->addAction(a);
        unitItems_ << a;
        // tag = tag copies the structured binding, because a C++17 lambda cannot capture a
        // structured binding directly.
        connect(a, &QAction::triggered, this, [this, tag = tag] { setUnit(tag); });
    }

    QMenu* tools = PopupMenu2->addMenu(QStringLiteral("Tools"));
    // Actions the main form did not create are null and are skipped.
    for (QAction* a : {form_.aSPR2Coordinate, form_.aSPR2DeltaPoint, form_.aSPR2DeltaLine,
                       form_.aSPR2DeltaRegion, form_.aSPR2Gradient})
        if (a)
            tools->addAction(a);
    if (form_.aMarkerSPR2)
        PopupMenu2->addAction(form_.aMarkerSPR2);
    followItem = addFollowSignalItem(*PopupMenu2, *Chart_, settings().followSignal[FollowKinetics]);
    legendItem_ = PopupMenu2->addAction(QStringLiteral("Legend"));
    legendItem_->setCheckable(true);
    connect(legendItem_, &QAction::triggered, this, [this](bool on) {
        // Slot 1 of the legend settings belongs to this window; the constructor reads the same
        // slot.
        settings().legend[1] = on;
        Chart_->setLegendVisible(on);
    });
    showConstItem_ = PopupMenu2->addAction(QStringLiteral("Show const"));
    showConstItem_->setCheckable(true);
    connect(showConstItem_, &QAction::triggered, this, [this](bool on) {
        // The flag is mirrored into kineticsDisplay, so code outside this window sees the same
        // choice.
        ShowConst = on;
        kineticsDisplay().ShowConst = on;
        for (QLabel* l : {LabelK1, LabelK2, labelK3})
            l->setVisible(on);
    });
    QMenu* align = PopupMenu2->addMenu(QStringLiteral("Align"));
    for (QAction* a : {form_.aNormalWin, form_.aTileHWin, form_.aCascadeWin, form_.aArrangeWin})
        if (a)
            align->addAction(a);
    PopupMenu2->addAction(QStringLiteral("Save file"), this, &TSPR2::saveFile);
    PopupMenu2->addAction(QStringLiteral("Export CSV"), this, [this] {
        // The File menu's export takes the kinetics unless the curve window is active.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            form_.mdiArea->setActiveSubWindow(sub);
        if (form_.hooks.exportCsv)
            form_.hooks.exportCsv();
    });
    if (form_.aCopy2Clipboard)
        PopupMenu2->addAction(form_.aCopy2Clipboard);
    if (form_.aPrinting)
        PopupMenu2->addAction(form_.aPrinting);
    PopupMenu2->addAction(QStringLiteral("Delete Window"), this, &TSPR2::deleteWindow);

    // Chart right-clicks are routed through contextMenuEvent, so the menu is refreshed the same
    // way on every request.
    Chart_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, Chart_->mapToGlobal(pos));
        contextMenuEvent(&e);
    });
}

// Menu items are enabled and checked again on each request, because settings and the measurement
// mode change between openings.
void TSPR2::contextMenuEvent(QContextMenuEvent* event) {
    setFocus();
    const auto& s = settings();
    const auto& m = measureState();
    const bool both = s.ChannelOn[1] && s.ChannelOn[2];
    // A difference needs both channels, so the two difference items are disabled unless channels 1
    // and 2 are both on.
    setDifferenceItemsEnabled(both);
    for (QAction* a : unitItems_) {
        const int tag = a->data().toInt();
        a->setChecked(tag == s.AxisUnit);
        if (tag == UnitRefractiveIndex)
            a->setEnabled(prismHasIndex());
    }
    // Outside modes 2 and 3 the unit menu is enabled only when slope values are angles, and the
    // degree item follows the prism-index rule too.
    const bool otherMode = m.LastMode != 2 && m.LastMode != 3;
    unitMenu->setEnabled(!otherMode || slopeValuesAreAngles());
    if (otherMode)
        for (QAction* a : unitItems_)
            if (a->data().toInt() == UnitDegree)
                a->setEnabled(prismHasIndex());
    legendItem_->setChecked(s.legend[1]);
    showConstItem_->setChecked(ShowConst);
    PopupMenu2->popup(event->globalPos());
}

void TSPR2::saveFile() {
    // The data-file writer takes it from the main window's save action.
    if (form_.aSavefile)
        form_.aSavefile->trigger();
}

// Inside an MDI frame, the frame is marked "deleting" before it closes so its close handling can
// read the mark; a window without a frame is just scheduled for deletion.
void TSPR2::deleteWindow() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame->setProperty("deleting", true);
        frame->close();
    } else {
        deleteLater();
    }
}

// Shows or hides point marks on both channel lines and on the difference line.
void TSPR2::setMarks(bool shown) {
    for (int s : {Series1, Series2, Series5})
        Chart_->setSeriesPointsVisible(s, shown);
}

void TSPR2::hidePanels() {
    PanX->hide();
    PanY->hide();
}

void TSPR2::setUnitMenuEnabled(bool enabled) {
    unitMenu->setEnabled(enabled);
}

void TSPR2::setDifferenceItemsEnabled(bool enabled) {
    diff12Item->setEnabled(enabled);
    diff21Item->setEnabled(enabled);
}

// Empties every series, including the arrows and horizontal lines; Clear below empties only the
// two channel lines and makes them active again.
void TSPR2::DelCurve() {
    for (int s = 0; s < Chart_->seriesCount(); ++s)
        Chart_->clearSeries(s);
}

void TSPR2::Clear() {
    Chart_->clearSeries(Series1);
    Chart_->clearSeries(Series2);
    Chart_->setSeriesActive(Series1, true);
    Chart_->setSeriesActive(Series2, true);
}

void TSPR2::clearConstants() {
    LabelK1->clear();
    LabelK2->clear();
    labelK3->clear();
}

// Example: checking 1-2 while 2-1 is on turns 2-1 off; unchecking either one leaves both off.
void TSPR2::setDifference(int which, bool checked) {
    auto& s = settings();
    if (which == 1) {
        s.difference12 = checked;
        if (checked)
            s.difference21 = false;
    } else {
        s.difference21 = checked;
        if (checked)
            s.difference12 = false;
    }
    diff12Item->setChecked(s.difference12);
    diff21Item->setChecked(s.difference21);
    normaliseDifference();
    FormRes();
    // The redraw appends every point again: a series left filled would get a second copy,
    // joined to the first by a line from its last point back to its start.
    for (int series : {Series1, Series2, Series5})
        Chart_->clearSeries(series);
    RedrawKinetics();
}

// The default branch labels the axis "degree" for the degree tag and for any tag not listed; the
// series are cleared before the redraw, as in setDifference.
void TSPR2::setUnit(int unit) {
    settings().AxisUnit = static_cast<quint8>(unit);
    auto& k = kineticsDisplay();
    switch (unit) {
    case UnitRefractiveIndex:
        k.KinAxisTitle = QStringLiteral("Refr. index");
        break;
    case UnitArcSecond:
        k.KinAxisTitle = QStringLiteral("Angle sec.");
        break;
    case UnitArcMinute:
        k.KinAxisTitle = QStringLiteral("Angle min.");
        break;
    default:
        k.KinAxisTitle = QStringLiteral("degree");
        break;
    }
    for (int s : {Series1, Series2, Series5})
        Chart_->clearSeries(s);
    FormRes();
    RedrawKinetics();
}

// Steps run in order inside one try block; an exception shows a message and leaves the steps
// already done in place.
void TSPR2::FormRes() {
    try {
        auto& s = settings();
        const auto& m = measureState();
        auto& k = kineticsDisplay();
        using platform::ChartAxis;

        // 1. Beside the curve window, the upper half when the subsidiary window shares the side.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            QWidget* area = form_.mdiArea ? form_.mdiArea->viewport() : nullptr;
            TSPR1* curve = curveWindows() ? curveWindows()->window() : nullptr;
            // The window starts just right of the curve window's frame when that window is
            // visible. Example: a 1200-wide area and a 500-wide curve frame give left 501 and
            // width max(100, 1200 - 501 - 5) = 694.
            const int left = curve && curve->isVisible() && curve->parentWidget()
                                 ? curve->parentWidget()->width() + 1
                                 : 1;
            if (area) {
                const int width = std::max(100, area->width() - left - 5);
                int height = std::max(80, area->height() - 5);
                // The subsidiary window takes the lower half: an 805-high area gives 800, halved
                // to 400.
                if (s.subsidiaryOn)
                    height /= 2;
                // In ModeScan and mode 7 the frame is minimised; otherwise it is only moved when
                // it is not already minimised.
                if (m.LastMode == ModeScan || m.LastMode == 7)
                    frame->showMinimized();
                else if (!frame->isMinimized())
                    frame->setGeometry(left, 0, width, height);
            }
        }

        // 2. Which series show.
        const bool diff = normaliseDifference();
        // In difference mode only the difference line is active; otherwise each channel line and
        // its arrow series follow that channel's on flag.
        Chart_->setSeriesActive(Series5, diff);
        Chart_->setSeriesActive(Series1, !diff && s.ChannelOn[1]);
        Chart_->setSeriesActive(Series3, !diff && s.ChannelOn[1]);
        Chart_->setSeriesActive(Series2, !diff && s.ChannelOn[2]);
        Chart_->setSeriesActive(Series4, !diff && s.ChannelOn[2]);

        // 3. Titles.
        Chart_->setTitle(text::Title);
        Chart_->setAxisTitle(ChartAxis::Left, kineticsAxisTitle());
        Chart_->setAxisTitle(ChartAxis::Bottom, k.KinTimeTitle);

        // 4. Time axis.
        if (s.autoIncrement) {
            // With auto-increment, only the start of the time axis is fixed and its end grows with
            // the data.
            Chart_->setAxisAutomaticMaximum(ChartAxis::Bottom, true);
            Chart_->setAxisMinimum(ChartAxis::Bottom, k.KinAxisRange[0]);
        } else {
            Chart_->setAxisRange(ChartAxis::Bottom, k.KinAxisRange[0], k.KinAxisRange[1]);
        }

        // 5. Value axis.
        double vmin = Chart_->axisMinimum(ChartAxis::Left);
        double vmax = Chart_->axisMaximum(ChartAxis::Left);
        // A loaded file uses its stored value range, except in relative units, which get a fixed 0
        // to 3700.
        if (k.FileLoaded) {
            if (s.AxisUnit != UnitRelative) {
                vmin = k.KinAxisRange[2];
                vmax = k.KinAxisRange[3];
            } else {
                vmin = 0;
                vmax = 3700;
            }
        } else if (m.LastMode > ModeScan) {
            TSPR1* curve = curveWindows() ? curveWindows()->window() : nullptr;
            if (curve) {
                const double a = curve->chart()->axisMinimum(ChartAxis::Bottom);
                const double b = curve->chart()->axisMaximum(ChartAxis::Bottom);
                const bool slope = m.LastMode == ModeKinetic || m.LastMode == ModeKineticFile;
                if (!slope || slopeValuesAreAngles()) {
                    switch (s.AxisUnit) {
                    case UnitArcSecond:
                        vmin = a * 3600, vmax = b * 3600;
                        break;
                    case UnitArcMinute:
                        vmin = a * 60, vmax = b * 60;
                        break;
                    case UnitRefractiveIndex:
                        vmin = slope ? scanAngleToIndex(a) : degree2index(a);
                        vmax = slope ? scanAngleToIndex(b) : degree2index(b);
                        break;
                    default:
                        vmin = a, vmax = b;
                        break;
                    }
                } else {
                    vmin = curve->chart()->axisMinimum(ChartAxis::Left);
                    vmax = curve->chart()->axisMaximum(ChartAxis::Left);
                }
            }
        }
        // An empty or inverted range is widened to one unit: vmin = vmax = 2 gives 2 to 3.
        if (vmax <= vmin)
            vmax = vmin + 1;

        // 6. Caption by the difference mode.
        QString caption = text::Title;
        if (s.difference21)
            caption += text::Diff21Caption;
        else if (s.difference12)
            caption += text::Diff12Caption;
        setWindowTitle(caption);

        // 7. In difference mode the value axis moves by the subtracted channel's value.
        if (diff) {
            // Both ends move by the same amount, so the range width set above is kept.
            const double e = differenceAxisShift();
            vmin -= e;
            vmax -= e;
        }
        Chart_->setAxisRange(ChartAxis::Left, vmin, vmax);
        // Labels are placed last, after the axis titles and ranges that change the plot area.
        FormResize();
    } catch (const std::exception& e) {
        platform::showMessage(text::ResizeError + QString::fromLocal8Bit(e.what()));
    }
}

// Labels are placed in three rows, at 4, 16 and 28 pixels from the top. A constant label sits 200
// pixels plus its own width from the right edge (w = 800 and a 100-wide label give x = 500);
// read-outs sit 5 pixels from the edge. Both x values are clamped at 0.
void TSPR2::FormResize() {
    const int w = Chart_->width();
    const int h = Chart_->height();
    const int tops[] = {4, 16, 28};
    QLabel* kLabels[] = {LabelK1, LabelK2, labelK3};
    QLabel* right[] = {LabTimer, LabPoint, LabVal};
    for (int i = 0; i < 3; ++i) {
        kLabels[i]->adjustSize();
        kLabels[i]->move(std::max(0, w - 80 - kLabels[i]->width() - 120), tops[i]);
        right[i]->adjustSize();
        right[i]->move(std::max(0, w - right[i]->width() - 5), tops[i]);
    }
    readout_->anchor();
    // The labels of the run's events keep clear of the constants and the read-outs at the top.
    QList<QRect> labels;
    // Only visible labels with text take up room.
    for (QLabel* l : {LabelK1, LabelK2, labelK3, LabTimer, LabPoint, LabVal})
        if (l->isVisible() && !l->text().isEmpty())
            labels << l->geometry();
    Chart_->setMarkLabelsClearOf(labels);
    // Averaging indicator.
    const auto& s = settings();
    if (s.slopeAveraging) {
        // In ModeKinetic the averaging length is shown in seconds; in other modes the minimum
        // averaging length is shown without a unit.
        Panel1->setText(measureState().LastMode == ModeKinetic
                            ? QStringLiteral("Aver. %1s").arg(s.slopeAverLength)
                            : QStringLiteral("Aver. %1").arg(s.minimumAverLength));
        Panel1->adjustSize();
        Panel1->move(w - Panel1->width() - 2, h - Panel1->height() - 2);
        Panel1->show();
    } else {
        Panel1->hide();
    }
}

QSize TSPR2::minimumSizeHint() const {
    return Chart_->minimumSizeHint();
}

void TSPR2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The chart fills the whole widget; its labels are placed again for the new size.
    Chart_->setGeometry(rect());
    FormResize();
}

void TSPR2::keyPressEvent(QKeyEvent* event) {
    // Every key press goes on to the main form, and none is handled in this window.
    QCoreApplication::sendEvent(&form_, event);
}

void TSPR2::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        applyActivation(isActiveWindow());
}

// The background gradient is shown only while the window is active. On activation, series
// visibility is taken from DiffMode and ShowConst from the constantShown slot for the measurement
// mode (1, 2 or 3); any other mode keeps the current ShowConst.
void TSPR2::applyActivation(bool active) {
    const auto& s = settings();
    const auto& m = measureState();
    Chart_->setBackgroundGradientVisible(active);
    if (!active)
        return;
    const bool diff = kineticsDisplay().DiffMode;
    Chart_->setSeriesActive(Series5, diff);
    Chart_->setSeriesActive(Series1, !diff && s.ChannelOn[1]);
    Chart_->setSeriesActive(Series2, !diff && s.ChannelOn[2]);
    int flag = 0;
    if (m.MeasMode == 2)
        flag = 1;
    else if (m.MeasMode == 3)
        flag = 2;
    else if (m.MeasMode == ModeKinetic || m.MeasMode == ModeKineticFile)
        flag = 3;
    if (flag)
        ShowConst = s.constantShown[static_cast<std::size_t>(flag)];
    kineticsDisplay().ShowConst = ShowConst;
    for (QLabel* l : {LabelK1, LabelK2, labelK3})
        l->setVisible(ShowConst);
}

bool TSPR2::eventFilter(QObject* watched, QEvent* event) {
    // A press on either read-out panel copies both panels' text into the notes and consumes the
    // event.
    if ((watched == PanX || watched == PanY) && event->type() == QEvent::MouseButtonPress) {
        appendNoteLine(QStringLiteral("***  SPR2  ") + PanX->text() + QStringLiteral("   ") +
                       PanY->text());
        return true;
    }
    if (watched == LabTimer) {
        // A double-click also sends a press first, so the timer text is noted before the timer
        // window opens.
        if (event->type() == QEvent::MouseButtonPress) {
            appendNoteLine(QStringLiteral("***  Oper. time  ") + LabTimer->text());
            return true;
        }
        // The timer window opens only if it is not already on; the label is cleared and hidden
        // while that window shows the time.
        if (event->type() == QEvent::MouseButtonDblClick && !auxiliaryState().TimerWindowOn) {
            auxiliaryState().TimerWindowOn = true;
            LabTimer->clear();
            LabTimer->hide();
            emit timerDoubleClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// A pause between point i - 1 and point i, as far as the points up to `last` show: no line is
// drawn across it.
QList<int> pauseGaps(int first, int last) {
    // Pauses are read from the run's events, using kineticMinutes to turn point indexes into
    // times.
    return pauseGapPoints(runEvents(), first, last, kineticMinutes);
}

// Pause and Continue fall through to the same grey that is used for any kind not listed.
QColor eventColor(RunEventKind kind) {
    switch (kind) {
    case RunEventKind::Inject:
    case RunEventKind::InjectionStart:
    case RunEventKind::InjectionEnd:
        return QColor(128, 0, 128);
    case RunEventKind::PumpPause:
        return QColor(128, 128, 0);
    case RunEventKind::SetPoint:
        return QColor(200, 100, 0);
    case RunEventKind::Note:
        return QColor(0, 110, 0);
    case RunEventKind::Pause:
    case RunEventKind::Continue:
        break;
    }
    return QColor(96, 96, 96);
}

} // namespace

// Adds one point to the live plot. From the second point on, a pause just before point i breaks
// each series first, so no line crosses the pause.
void TSPR2::plotPoint(int i) {
    const PlottedPoint p = plottedPoint(i);
    const bool gap = i >= 2 && pauseGaps(i - 1, i).contains(i);
    auto append = [&](int series, double value) {
        if (gap)
            Chart_->breakLine(series);
        Chart_->appendPoint(series, p.minutes, value);
    };
    if (p.difference)
        append(Series5, *p.difference);
    if (p.channel1)
        append(Series1, *p.channel1);
    if (p.channel2)
        append(Series2, *p.channel2);
}

// Callers clear the series first, since every point is appended again. Points are buffered and
// flushed at each pause with a line break. Example: last = 5 with a pause before point 3 sends
// points 1 and 2, a break, then points 3 to 5. Non-finite values are dropped.
void TSPR2::RedrawKinetics() {
    // Up to the newest final point, as a run draws them and as a file is read; each piece
    // between pauses goes in at once.
    const int last = measureState().KinShown;
    const QList<int> gaps = pauseGaps(1, last);
    QList<QPointF> s1, s2, s5;
    auto flush = [this, &s1, &s2, &s5](bool gap) {
        for (auto [series, points] :
             {std::pair{Series1, &s1}, std::pair{Series2, &s2}, std::pair{Series5, &s5}}) {
            Chart_->appendPoints(series, *points);
            points->clear();
            if (gap)
                Chart_->breakLine(series);
        }
    };
    for (int i = 1; i <= last; ++i) {
        if (gaps.contains(i))
            flush(true);
        const PlottedPoint p = plottedPoint(i);
        if (p.difference && std::isfinite(*p.difference))
            s5 << QPointF(p.minutes, *p.difference);
        if (p.channel1 && std::isfinite(*p.channel1))
            s1 << QPointF(p.minutes, *p.channel1);
        if (p.channel2 && std::isfinite(*p.channel2))
            s2 << QPointF(p.minutes, *p.channel2);
    }
    flush(false);
}

void TSPR2::showEventMarks() {
    // Marks are rebuilt from the full event list, so an earlier mark never stays behind.
    Chart_->clearMarks();
    for (const RunEvent& e : runEvents())
        addEventMark(e);
}

void TSPR2::addEventMark(const RunEvent& event) {
    Chart_->addMark(event.minutes, runEventLabel(event), eventColor(event.kind),
                    runEventDetail(event));
}

QColor runEventColor(RunEventKind kind) {
    return eventColor(kind);
}

// Gives the event name, then ": text" if there is text, then the clock as HH:mm:ss and the minutes
// to two decimals, e.g. 12.5 becomes "12.50 min".
QString runEventDetail(const RunEvent& event) {
    QString text = runEventName(event.kind);
    if (!event.text.isEmpty())
        text += QStringLiteral(": ") + event.text;
    return text + QStringLiteral("  (%1, %2 min)")
                      .arg(event.clock.toString(QStringLiteral("HH:mm:ss")))
                      .arg(event.minutes, 0, 'f', 2);
}

// Without kinetic data nothing changes. A label whose text comes back empty keeps its previous
// text, and FormResize then fits the labels to their new widths.
void TSPR2::UpdateRateConstants(int newest) {
    const auto& m = measureState();
    const auto& s = settings();
    if (!m.KinData)
        return;
    const RateConstantTexts t =
        rateConstants(*m.KinData, newest, s.ChannelOn[1], s.ChannelOn[2], s.computeConstants);
    QLabel* labels[] = {LabelK1, LabelK2, labelK3};
    for (int i = 0; i < 3; ++i)
        if (t.text[static_cast<std::size_t>(i)])
            labels[i]->setText(*t.text[static_cast<std::size_t>(i)]);
    FormResize();
}

// Gives the value at row r for the clicked series; a missing data set reads as 0. With a slope
// time base, angle values take the mouse's y and other values take raw channel data. Otherwise
// each channel is converted to the axis unit before the 1 - 2 difference is taken.
double TSPR2::pointValue(int channelSeries, int r, double mouseY) const {
    const auto& m = measureState();
    const int c = channelOf(channelSeries);
    auto raw = [&](int ch) { return m.KinData ? m.KinData->at(ch, r) : 0.0; };
    if (slopeTimeBase()) {
        if (slopeValuesAreAngles())
            return mouseY;
        return c == 0 ? raw(1) - raw(2) : raw(c);
    }
    // Kinetics of "spr2" files: resonance angles in 1/360 degree.
    auto conv = [](double v) {
        const double degrees = v / Spr2UnitsPerDegree;
        switch (settings().AxisUnit) {
        case UnitDegree:
            return degrees;
        case UnitArcSecond:
            return degrees * 3600.0;
        case UnitArcMinute:
            return degrees * 60.0;
        default:
            return degree2index(degrees);
        }
    };
    return c == 0 ? conv(raw(1)) - conv(raw(2)) : conv(raw(c));
}

// The arrow runs from the top of the value axis down to (x, y); clicks on channel 2 or on the
// difference line go to the second arrow series.
void TSPR2::addArrow(int channelSeries, double x, double y) {
    const int target = channelOf(channelSeries) == 1 ? Series3 : Series4;
    Chart_->appendArrow(target, x, Chart_->axisMaximum(platform::ChartAxis::Left), x, y);
}

// The horizontal tool lines do not respond to clicks. Any other click snaps to the nearest point
// up to KinPointIndex, and x and y become that point's time and value. Distance, DeltaRegion and
// Gradient take the point as a tool step; otherwise it becomes the single marker.
void TSPR2::seriesClick(int series, double x, double y) {
    const auto& m = measureState();
    if (series == Series6 || series == Series7)
        return;
    const auto r = nearestPoint(x, m.KinPointIndex, kineticMinutes);
    if (!r)
        return;
    x = kineticMinutes(*r);
    y = pointValue(series, *r, y);
    if (activeTool == KineticsTool::Distance || activeTool == KineticsTool::DeltaRegion ||
        activeTool == KineticsTool::Gradient) {
        toolPoint(series, x, y);
        return;
    }
    for (int s : {Series3, Series4}) {
        Chart_->setSeriesActive(s, true);
        Chart_->clearSeries(s);
        Chart_->setSeriesPointSize(s, 8);
    }
    addArrow(series, x, y);
    // Point number and value are shown only in modes below ModeKineticFile.
    if (m.LastMode < ModeKineticFile) {
        LabPoint->setText(QStringLiteral("Point # %1").arg(*r));
        LabVal->setText(QStringLiteral("Val= ") + fixed(y, angleUnit() ? 3 : 0));
        FormResize();
    }
}

// pointStep chooses the tool step from 1 to 4; step 1 clears the previous arrows. PointAssign is
// cleared after each step and on error, which also stops the line dragging in mouseMove.
void TSPR2::toolPoint(int series, double x, double y) {
    const int c = channelOf(series);
    for (int s : {Series3, Series4})
        Chart_->setSeriesPointSize(s, 20);
    if (pointStep == 1)
        for (int s : {Series3, Series4}) {
            Chart_->setSeriesActive(s, true);
            Chart_->clearSeries(s);
        }
    for (int s : {Series3, Series4})
        Chart_->setSeriesPointSize(s, 16);
    try {
        switch (pointStep) {
        case 1:
            PointsX1 = x, PointsY1 = y;
            addArrow(series, x, y);
            PointAssign = false;
            break;
        case 2:
            PointsX2 = x, PointsY2 = y;
            addArrow(series, x, y);
            // Example: (1, 2) then (3, 8) gives (8 - 2) / (3 - 1) = 3.0000; equal x values throw,
            // and the catch below reports the error.
            if (activeTool == KineticsTool::Gradient) {
                if (x == PointsX1)
                    throw std::runtime_error("division by zero");
                PanX->setText(QStringLiteral("Gradient") + suffixOf(c) + QStringLiteral("="));
                PanY->setText(fixed((y - PointsY1) / (x - PointsX1), 4));
                toolResultShown = true;
            } else if (activeTool == KineticsTool::Distance) {
                PanX->setText(QStringLiteral("dX") + suffixOf(c) + QStringLiteral("=") +
                              fixed(x - PointsX1, 4));
                PanY->setText(QStringLiteral("dY") + suffixOf(c) + QStringLiteral("=") +
                              fixed(y - PointsY1, 4));
                toolResultShown = true;
            }
            FormResize();
            PointAssign = false;
            break;
        case 3:
            PointsX3 = x, PointsY3 = y;
            addArrow(series, x, y);
            PointAssign = false;
            break;
        case 4: {
            addArrow(series, x, y);
            const int last = measureState().KinPointIndex;
            // The four clicked times become point indexes up to KinPointIndex, and regionDelta
            // works on those rows in the current axis unit.
            const double d = regionDelta(c, firstPointAtOrAfter(PointsX1, last),
                                         firstPointAtOrAfter(PointsX2, last),
                                         firstPointAtOrAfter(PointsX3, last),
                                         firstPointAtOrAfter(x, last), settings().AxisUnit);
            PanX->setText(QStringLiteral("Delta Y") + suffixOf(c) + QStringLiteral(" (r)="));
            PanY->setText(fixed(d, 4));
            toolResultShown = true;
            FormResize();
            PointAssign = false;
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        PointAssign = false;
        // In repair mode a calculation error is dropped without a message.
        if (!settings().RepairMode)
            platform::showMessage(QStringLiteral("Error of calculate.\r") +
                                  QString::fromLocal8Bit(e.what()));
    }
}

void TSPR2::mouseMove(double x, double y, bool leftHeld) {
    // The coordinate read-out follows the mouse only until a tool result is shown in the same
    // panels.
    if (ToolCoordinates && !toolResultShown && Chart_->seriesCount() > 0) {
        PanX->setText(QStringLiteral("X= ") + fixed(x, 3));
        PanY->setText(QStringLiteral("Y= ") + fixed(y, angleUnit() ? 4 : 0));
    }
    if (activeTool != KineticsTool::DeltaLine || !PointAssign)
        return;
    using platform::ChartAxis;
    const bool diff = kineticsDisplay().DiffMode;
    // The reference is the first plotted value: channel 1, minus channel 2 in difference mode, or
    // the difference line's first point if it has one.
    double reference = 0;
    if (Chart_->pointCount(Series1) > 0)
        reference = Chart_->point(Series1, 0).y();
    if (diff && Chart_->pointCount(Series2) > 0)
        reference -= Chart_->point(Series2, 0).y();
    if (diff && Chart_->pointCount(Series5) > 0)
        reference = Chart_->point(Series5, 0).y();
    // The grab band is a twentieth of the value range: an axis from 100 to 140 gives 2, so the
    // line is grabbed within 2 of the reference.
    const double band =
        (Chart_->axisMaximum(ChartAxis::Left) - Chart_->axisMinimum(ChartAxis::Left)) / 20;
    if (!setSlopeMarker && std::abs(y - reference) <= band) {
        platform::setCursor(platform::Cursor::SplitVertical);
        setSlopeMarker = true;
        // The left button drags the line now, not a zoom rectangle.
        Chart_->setZoomEnabled(false);
    }
    if (setSlopeMarker && leftHeld) {
        lineLevel_ = y;
        // Step 1 drags the first dashed line, and later steps drag the second; each line spans the
        // whole time axis at the mouse's level.
        const int line = pointStep == 1 ? Series6 : Series7;
        Chart_->clearSeries(line);
        Chart_->appendPoint(line, Chart_->axisMinimum(ChartAxis::Bottom), y);
        Chart_->appendPoint(line, Chart_->axisMaximum(ChartAxis::Bottom), y);
    }
}

// Ends a drag, restores the cursor and zoom, and asks for confirmation. At step 1 a Yes stores the
// level in PointsX1; at later steps it shows first minus current level, e.g. 120.5 and 118.25 give
// 2.2500. A No keeps the tool waiting.
void TSPR2::mouseUp() {
    if (activeTool != KineticsTool::DeltaLine || !setSlopeMarker)
        return;
    platform::setCursor(platform::Cursor::Default);
    setSlopeMarker = false;
    Chart_->setZoomEnabled(true);
    if (platform::messageBox(text::OkQuestion, platform::YesNo, platform::Icon::Question) !=
        platform::Button::Yes)
        return;
    if (pointStep == 1) {
        PointsX1 = lineLevel_;
    } else {
        PanX->setText(QStringLiteral("Delta Y (l)="));
        PanY->setText(fixed(PointsX1 - lineLevel_, 4));
        toolResultShown = true;
    }
    PointAssign = false;
}
