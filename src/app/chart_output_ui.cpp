#include "app/chart_output_ui.h"

#include "curve/curve_window.h"
#include "files/view_window.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/subsidiary_window.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"
#include "shell/main_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

const QString kPrinterBusy = QStringLiteral("Printer is busy");
const QString kNoPrinter = QStringLiteral("There is no default printer currently selected");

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
    if (!active.copying.isEmpty())
        form.setStatus(active.copying);
    active.chart->copyToClipboard();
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
    const bool noPrinter = printer->outputFormat() == QPrinter::NativeFormat &&
                           printer->printerName().isEmpty() &&
                           QPrinterInfo::defaultPrinter().isNull();
    if (noPrinter) {
        platform::messageBox(kNoPrinter, platform::OkButton, platform::Icon::Error);
        return;
    }
    if (!active.printing.isEmpty())
        form.setStatus(active.printing);
    if (!active.chart->print(printer))
        platform::messageBox(kNoPrinter, platform::OkButton, platform::Icon::Error);
}

} // namespace

void connectChartOutput(TForm1& form) {
    form.hooks.copyToClipboard = [&form] { copyChart(form); };
    form.hooks.print = [&form] { printChart(form); };
}
