#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QRadioButton;
class QRectF;

// The print dialog of the chart windows: the printer (or a PDF file), the orientation, and a
// preview of the page as it will come out. It never opens a modal loop of its own (a
// measurement goes on while it is open): open() shows it, and the answer comes through
// `finished`. Without a page to paint it is the printer set-up: the choice is kept in the
// printer for the next print.
namespace platform {

// One page: `paint` draws it into `page` (the printable area, in the painter's device pixels).
using PagePainter = std::function<void(QPainter& painter, const QRectF& page)>;

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    // `printer` is kept by the caller and takes the choices. An empty `paint` makes the set-up
    // dialog ("OK" instead of "Print").
    PrintDialog(QPrinter& printer, PagePainter paint, QWidget* parent = nullptr);

    // The printers offered, the PDF file first ("Print to File (PDF)").
    QComboBox* printerBox = nullptr;
    QLineEdit* fileEdit = nullptr;
    QPushButton* fileBrowse = nullptr;
    QRadioButton* landscape = nullptr;
    QRadioButton* portrait = nullptr;
    QPrintPreviewWidget* preview = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // What went wrong with the last print, in words; empty when it went out.
    QString error() const { return error_; }

    static QString pdfChoice();

public slots:
    void accept() override;

private:
    void applyChoices();
    void browseFile();
    QPrinter& printer_;
    PagePainter paint_;
    QString error_;
};

// Draws a chart page: a header of lines (the first in bold) above, the rest of the page for
// `chart`, which paints itself into the rectangle it is given.
void paintChartPage(QPainter& painter, const QRectF& page, const QStringList& header,
                    const std::function<void(QPainter&, const QRectF&)>& chart);

} // namespace platform
