/*
 * Edits a caller-owned QPrinter through a dialog and, when given a page painter, prints one page
 * with it. The widgets start from the printer's state. Each change of printer, orientation or
 * finished file edit runs applyChoices, which writes the widgets back into the printer, and then
 * redraws the preview, which paints through the same callback onto that printer. accept applies
 * the choices once more, paints the page and leaves any failure in error_ for the caller to read
 * after the dialog closes. paintChartPage lays out such a page: header lines above, the chart
 * below.
 */
#include "platform/print_dialog.h"

#include "platform/file_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace platform {

namespace {
// Index 0 of printerBox carries this text, and applyChoices chooses PDF output by that index, not
// by the text.
const QString kPdf = QStringLiteral("Print to File (PDF)");
const QString kNotStarted = QStringLiteral("The printer \"%1\" could not be started.");
const QString kNotWritten = QStringLiteral("The file \"%1\" could not be written.");
} // namespace

QString PrintDialog::pdfChoice() {
    return kPdf;
}

PrintDialog::PrintDialog(QPrinter& printer, PagePainter paint, QWidget* parent)
    : QDialog(parent), printer_(printer), paint_(std::move(paint)) {
    // An empty painter means set-up only: no preview is built and accept prints nothing.
    setWindowTitle(paint_ ? QStringLiteral("Print") : QStringLiteral("Print Setup"));
    setObjectName(QStringLiteral("PrintDialog"));

    auto* choices = new QGroupBox(QStringLiteral("Printer"));
    auto* form = new QFormLayout(choices);
    printerBox = new QComboBox;
    printerBox->addItem(kPdf);
    printerBox->addItems(QPrinterInfo::availablePrinterNames());
    fileEdit = new QLineEdit;
    fileBrowse = new QPushButton(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(fileBrowse);
    landscape = new QRadioButton(QStringLiteral("Landscape"));
    portrait = new QRadioButton(QStringLiteral("Portrait"));
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(landscape);
    orientation->addWidget(portrait);
    form->addRow(QStringLiteral("&Name"), printerBox);
    auto* fileLabel = new QLabel(QStringLiteral("&File"));
    fileLabel->setBuddy(fileEdit);
    form->addRow(fileLabel, fileRow);
    form->addRow(QStringLiteral("Orientation"), orientation);

    auto* buttons = new QDialogButtonBox;
    printButton = buttons->addButton(paint_ ? QStringLiteral("Print") : QStringLiteral("OK"),
                                     QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    printButton->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addWidget(choices);
    left->addStretch(1);
    left->addWidget(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    if (paint_) {
        // The preview renders onto printer_ itself, so it shows the page with whatever printer,
        // file and orientation applyChoices last wrote there.
        preview = new QPrintPreviewWidget(&printer_, this);
        preview->setMinimumSize(420, 320);
        preview->setZoomMode(QPrintPreviewWidget::FitInView);
        connect(preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
            QPainter painter(p);
            paint_(painter, p->pageLayout().paintRectPixels(p->resolution()));
        });
        layout->addWidget(preview, 1);
    }

    // The printer's present choices.
    const bool pdf = printer_.outputFormat() == QPrinter::PdfFormat ||
                     printerBox->findText(printer_.printerName()) < 1;
    // findText gives -1 for a name that is not listed and 0 only for the PDF entry, so anything
    // below 1 falls back to index 0. Example: a printer name that is not among the installed
    // printers gives -1, and the box opens on the PDF entry.
    printerBox->setCurrentIndex(pdf ? 0 : printerBox->findText(printer_.printerName()));
    fileEdit->setText(printer_.outputFileName());
    (printer_.pageLayout().orientation() == QPageLayout::Portrait ? portrait : landscape)
        ->setChecked(true);

    const auto changed = [this] {
        applyChoices();
        if (preview)
            preview->updatePreview();
    };
    // The signals are connected only after the widgets got their starting values, so those setters
    // trigger no apply; the call at the end of the constructor does it once.
    connect(printerBox, &QComboBox::currentIndexChanged, this, changed);
    connect(landscape, &QRadioButton::toggled, this, changed);
    // editingFinished fires when editing ends, not on each keystroke; a name still being typed
    // when Print is pressed is taken by accept's own applyChoices.
    connect(fileEdit, &QLineEdit::editingFinished, this, changed);
    connect(fileBrowse, &QPushButton::clicked, this, &PrintDialog::browseFile);
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Writes the shown choices back at once, so a printer whose name was not listed leaves the
    // constructor set to PDF output.
    applyChoices();
}

void PrintDialog::applyChoices() {
    const bool pdf = printerBox->currentIndex() == 0;
    fileEdit->setEnabled(pdf);
    fileBrowse->setEnabled(pdf);
    if (pdf) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        // Trimmed so that a name made only of spaces becomes empty, which accept treats as no file
        // chosen.
        printer_.setOutputFileName(fileEdit->text().trimmed());
    } else {
        printer_.setOutputFormat(QPrinter::NativeFormat);
        printer_.setPrinterName(printerBox->currentText());
    }
    printer_.setPageOrientation(landscape->isChecked() ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait);
}

void PrintDialog::browseFile() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral(" Print to file");
    request.fileName = fileEdit->text().isEmpty() ? QStringLiteral("chart.pdf") : fileEdit->text();
    request.filter = QStringLiteral("PDF files (*.pdf)|*.pdf");
    request.defaultExtension = QStringLiteral("pdf");
    const FileDialogResult result = runFileDialog(request, this);
    if (!result.accepted)
        return;
    // setText emits no editingFinished, so the printer is updated by the call below instead.
    fileEdit->setText(result.fileName);
    applyChoices();
}

// Prints synchronously. A missing PDF file name keeps the dialog open; every other outcome closes
// it, and a failure shows only in error().
void PrintDialog::accept() {
    applyChoices();
    error_.clear();
    if (paint_) {
        const bool pdf = printer_.outputFormat() == QPrinter::PdfFormat;
        if (pdf && printer_.outputFileName().isEmpty()) {
            // Nothing to write to yet: the dialog stays for the name.
            fileEdit->setFocus();
            return;
        }
        QPainter painter;
        // begin fails when the PDF file cannot be opened or the printer cannot be started, and
        // nothing is painted then.
        if (!painter.begin(&printer_)) {
            error_ = pdf ? kNotWritten.arg(printer_.outputFileName())
                         : kNotStarted.arg(printer_.printerName());
        } else {
            paint_(painter, printer_.pageLayout().paintRectPixels(printer_.resolution()));
            if (!painter.end())
                error_ = pdf ? kNotWritten.arg(printer_.outputFileName())
                             : kNotStarted.arg(printer_.printerName());
        }
    }
    // Closes as accepted even after a failure; the caller tells the two apart by an empty error().
    QDialog::accept();
}

void paintChartPage(QPainter& painter, const QRectF& page, const QStringList& header,
                    const std::function<void(QPainter&, const QRectF&)>& chart) {
    painter.save();
    QFont font = painter.font();
    font.setPointSizeF(10);
    QFont bold = font;
    bold.setBold(true);
    double y = page.top();
    for (int i = 0; i < header.size(); ++i) {
        painter.setFont(i == 0 ? bold : font);
        // Heights are measured on the painter's device, so the same code fits a high-resolution
        // printer and the preview; each line is elided on the right to the page width, so it never
        // wraps.
        const QFontMetricsF metrics(painter.font(), painter.device());
        const QRectF line(page.left(), y, page.width(), metrics.height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(header[i], Qt::ElideRight, page.width()));
        y += metrics.height();
    }
    if (!header.isEmpty())
        y += QFontMetricsF(font, painter.device()).height() * 0.5;
    painter.restore();
    // A header taller than the page leaves the chart zero height rather than a negative one.
    chart(painter, QRectF(page.left(), y, page.width(), std::max(0.0, page.bottom() - y)));
}

} // namespace platform
