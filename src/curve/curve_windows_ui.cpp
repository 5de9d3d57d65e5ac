/*
 * Keeps the single pointer to the curve window helper, which creates and prepares the curve
 * window; a scan then drives it through the ScanDisplay calls. Each create puts a new TSPR1 in a
 * new minimising subwindow and makes it the current window. Because window_ is a QPointer, it
 * turns null once that window is freed, and the next ensure or prepareScan creates another.
 * connect installs the main window's hooks for scans, clearing and tool release.
 */
#include "curve/curve_windows_ui.h"

#include "curve/curve_window.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"
#include "shell/main_window.h"
#include "state/app_state.h"
#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {
CurveWindows* instance = nullptr;

// A child window of the main window minimises on close; only "Delete  Window" frees it.
class CurveSubWindow : public QMdiSubWindow {
public:
    using QMdiSubWindow::QMdiSubWindow;

protected:
    void closeEvent(QCloseEvent* event) override {
        // While deleting is false, closing only minimises; otherwise the base handler closes, and
        // WA_DeleteOnClose frees the subwindow.
        if (!deleting) {
            event->ignore();
            showMinimized();
            return;
        }
        QMdiSubWindow::closeEvent(event);
    }

public:
    bool deleting = false;
};
} // namespace

CurveWindows* curveWindows() {
    return instance;
}
void setCurveWindows(CurveWindows* windows) {
    instance = windows;
}

CurveWindows::CurveWindows(TForm1& form) : form_(form) {}

TSPR1* CurveWindows::window() const {
    return window_;
}

TSPR1* CurveWindows::create() {
    auto* frame = new CurveSubWindow;
    auto* window = new TSPR1(form_, frame);
    frame->setWidget(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(window->windowTitle());
    form_.mdiArea->addSubWindow(frame);
    // Title changes such as "SPR 1-2" carry over to the subwindow's caption.
    QObject::connect(window, &QWidget::windowTitleChanged, frame, &QWidget::setWindowTitle);
    // The window is the connection's context, so the forwarding ends with it; viewChanged may be
    // empty.
    QObject::connect(window, &TSPR1::viewChanged, window, [this] {
        if (viewChanged)
            viewChanged();
    });
    frame->show();
    window->FormRes();
    // An earlier curve window stays open but is no longer the one that scans draw into.
    window_ = window;
    return window;
}

TSPR1& CurveWindows::ensure() {
    return window_ ? *window_ : *create();
}

void CurveWindows::connect() {
    form_.hooks.scan = [this](bool search) { Scan(search, *this); };
    form_.hooks.clearCurve = [this] {
        if (!window_)
            return;
        // Ctrl+C clears here, where other programs copy: a scan that was never saved is not
        // thrown away without a question.
        const bool hasCurve = window_->n_series > TSPR1::FirstCurveSeries;
        // A curve still being scanned is in no file either.
        const bool unsaved = appState().curveUnsaved || measureState().MeasMode == ModeScan;
        // Asks only when a curve exists and is unsaved or still being scanned; any answer but Yes
        // keeps the curve.
        if (hasCurve && unsaved &&
            platform::messageBox(curvetext::ClearUnsaved, platform::YesNo,
                                 platform::Icon::Question) != platform::Button::Yes)
            return;
        window_->deleteNewestCurve();
        // The flag is cleared only when there was a curve to remove.
        if (hasCurve)
            appState().curveUnsaved = false;
    };
    form_.hooks.releaseCurveTools = [this] {
        if (window_)
            window_->Lab->clear();
    };
}

void CurveWindows::prepareScan() {
    const auto& m = measureState();
    if (window_) {
        window_->setLegendShown(settings().legend[0]);
        // While measuring, a window whose title lacks "SPR 1" is replaced by a new one; otherwise
        // the scan's curve joins the current window. When idle, or with no window, a new one is
        // always created.
        if (m.MeasMode != ModeIdle) {
            if (!window_->windowTitle().contains(QStringLiteral("SPR 1")))
                create();
            else {
                window_->AddCurve();
                const int curves = window_->n_series - TSPR1::FirstCurveSeries;
                const int perScan = settings().BothChannels ? 2 : 1;
                // The title counts scans: with both channels, three scans give 6 curve series and
                // the title "SPR 1-3", while the first scan keeps the plain title.
                if (curves > perScan)
                    window_->setWindowTitle(QStringLiteral("SPR 1-") +
                                            QString::number(curves / perScan));
            }
        } else {
            create();
        }
    } else {
        create();
    }
    // The caption follows the window title, which may have just changed.
    curveDisplay().CurveFileCaption = window_->windowTitle();
    curveDisplay().CurveDataSource = CurveSource::Scan;
    window_->FormRes();
    window_->clearMarkerLines();
}

void CurveWindows::applyScanAxes() {
    if (!window_)
        return;
    window_->Lab1->clear();
    window_->Lab2->clear();
    window_->FormRes();
}

void CurveWindows::beginAcquisition(bool search) {
    TSPR1& w = ensure();
    w.setSearchAxes(search);
    // When a curve exists, the newest is replaced by an empty one in the same colours, since
    // AddCurve derives them from the series count that the removal restored.
    if (w.chart()->seriesCount() > TSPR1::FirstCurveSeries) {
        w.deleteNewestCurve();
        w.AddCurve();
        // A minimum search draws without point marks; a scan follows "SPR1 Marks".
        const bool marks = !search && form_.aMarkerSPR1 && form_.aMarkerSPR1->isChecked();
        w.setNewestCurveMarks(marks);
    }
}

void CurveWindows::drawPoint(int n) {
    if (window_)
        window_->Chart1Draw(n);
}

void CurveWindows::pointsLost() {
    form_.showLostPoints();
}

void CurveWindows::redrawDip() {
    if (window_)
        window_->Chart1ReDraw();
}

void CurveWindows::endScan() {
    // The legend is hidden after a scan whatever the setting says; prepareScan shows it again.
    if (window_)
        window_->setLegendShown(false);
}
