#include "app/chart_output_ui.h"

#include "curve/curve_window.h"
#include "files/view_window.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/subsidiary_window.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"
#include "platform/print_dialog.h"
#include "shell/main_window.h"
#include "shell/main_window_texts.h"
#include "state/app_state.h"
#include "state/settings.h"

#include <QDateTime>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinter>

#include <algorithm>

namespace {

const QString kPrinterBusy = QStringLiteral("Printer is busy");
const char* const kOriented = "chartPrinterOriented";

struct ActiveChart {
    platform::Chart* chart = nullptr;
    QString copying;  // status while copying
    QString printing; // status while printing
};

// The chart of the current child window. The current window stays current while another
// top-level window (the notes, a tool window) has the focus, so their menus reach it too.
ActiveChart activeChart(TForm1& form) {
    QMdiSubWindow* sub = form.mdiArea ? form.mdiArea->currentSubWindow() : nullptr;
    QWidget* w = sub ? sub->widget() : nullptr;
    if (!w)
        return {};
    if (auto* curve = qobject_cast<TSPR1*>(w))
        return {curve->chart(), QStringLiteral("SPR 1 is copying"),
                QStringLiteral("SPR1 is printing")};
    if (auto* kinetics = qobject_cast<TSPR2*>(w))
        return {kinetics->chart(), QStringLiteral("SPR 2 is copying"),
                QStringLiteral("SPR2 is printing")};
    if (auto* subsidiary = qobject_cast<TSubsidiary*>(w))
        return {subsidiary->chart(), QStringLiteral("Subsidiary is copying"),
                QStringLiteral("Subsidiary is printing")};
    if (auto* view = qobject_cast<TKineticGraph*>(w))
        return {view->chart(), QStringLiteral("View is copying"),
                QStringLiteral("View is printing")};
    // Any other window with a chart (the wizard's) has it copied and printed all the same.
    return {w->findChild<platform::Chart*>(), {}, {}};
}

void copyChart(TForm1& form) {
    const ActiveChart active = activeChart(form);
    if (!active.chart)
        return;
    const QString before = form.status();
    if (!active.copying.isEmpty())
        form.setStatus(active.copying);
    active.chart->copyToClipboard();
    // The copy is done: the status says again what it said.
    form.setStatus(before);
}

// The header of a printed chart: what it shows, when, and in which units.
QStringList pageHeader(const platform::Chart& chart, const QString& caption) {
    QStringList header;
    header << (caption.trimmed().isEmpty() ? chart.title() : caption.trimmed());
    header << QStringLiteral("Printed %1 on %2")
                  .arg(QLocale::c().toString(QDateTime::currentDateTime(),
                                             QStringLiteral("yyyy-MM-dd HH:mm")),
                       mainwindowtext::windowTitle(settings().DeviceName,
                                                   appState().simulatedInstrument));
    QStringList curves;
    for (int s = 0; s < chart.seriesCount(); ++s) {
        const platform::SeriesKind kind = chart.seriesKind(s);
        const bool line = kind == platform::SeriesKind::Line ||
                          kind == platform::SeriesKind::FastLine ||
                          kind == platform::SeriesKind::Points;
        if (line && chart.seriesActive(s) && chart.pointCount(s) > 0 &&
            !chart.seriesTitle(s).isEmpty())
            curves << chart.seriesTitle(s);
    }
    if (!curves.isEmpty())
        header << QStringLiteral("Curves: ") + curves.join(QStringLiteral(", "));
    header << QStringLiteral("Axes: %1 (horizontal), %2 (vertical)")
                  .arg(chart.axisTitle(platform::ChartAxis::Bottom),
                       chart.axisTitle(platform::ChartAxis::Left));
    return header;
}

void printChart(TForm1& form) {
    const ActiveChart active = activeChart(form);
    if (!active.chart)
        return;
    QPrinter* printer = form.printer();
    if (printer->printerState() == QPrinter::Active) {
        platform::showMessage(kPrinterBusy);
        return;
    }
    if (!form.property(kOriented).toBool()) {
        // A chart is wider than high: the first print of the session is landscape.
        printer->setPageOrientation(QPageLayout::Landscape);
        form.setProperty(kOriented, true);
    }
    QPointer<platform::Chart> chart = active.chart;
    // The caption of the chart's window: the file it shows, or what it measures.
    QString caption;
    for (QWidget* w = chart; w; w = w->parentWidget())
        if (w->parentWidget() && qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            caption = w->windowTitle();
            break;
        }
    const QStringList header = pageHeader(*chart, caption);
    const auto paint = [chart, header](QPainter& painter, const QRectF& page) {
        platform::paintChartPage(painter, page, header, [chart](QPainter& p, const QRectF& r) {
            if (!chart)
                return;
            // Laid out as on a screen of the page's size, so that its text keeps its size.
            const double scale = std::max(1.0, p.device()->logicalDpiX() / 96.0);
            chart->renderChart(p, r, QSize(qRound(r.width() / scale), qRound(r.height() / scale)));
        });
    };
    // Not modal: a run goes on while the operator chooses.
    auto* dialog = new platform::PrintDialog(*printer, paint, &form);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString before = form.status();
    if (!active.printing.isEmpty())
        form.setStatus(active.printing);
    QObject::connect(dialog, &QDialog::finished, &form, [&form, dialog, before](int r) {
        // The printing is over: the status says again what it said.
        form.setStatus(before);
        if (r == QDialog::Accepted && !dialog->error().isEmpty())
            platform::messageBox(dialog->error(), platform::OkButton, platform::Icon::Error);
    });
    dialog->open();
}

} // namespace

void connectChartOutput(TForm1& form) {
    form.hooks.copyToClipboard = [&form] { copyChart(form); };
    form.hooks.print = [&form] { printChart(form); };
}
