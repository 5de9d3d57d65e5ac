/*
 * Checks the printing layer. paintChartPage draws a header of text lines at the top of a rectangle
 * and hands the remaining rectangle to a paint callback for the chart. PrintDialog, built on a
 * QPrinter and the same kind of callback, prints once on Print, using the file and orientation set
 * on its widgets. The widgets are public members, so the tests drive the dialog by setting them
 * and clicking.
 */
#include "platform/print_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A chart page: the header on top, the chart in all the rest of the page.
TEST(PrintPage, TheChartFillsThePageBelowItsHeader) {
    // A white raster image serves as the page, so the header's ink can be looked for in its
    // pixels.
    QImage page(1100, 780, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QRectF given;
    const QRectF whole(20, 20, 1060, 740);
    // The callback only records the rectangle it is given, which the checks below compare with the
    // whole page.
    platform::paintChartPage(painter, whole,
                             {QStringLiteral("run1.sp2"),
                              QStringLiteral("Printed 2025-03-10 14:05"),
                              QStringLiteral("Axes: min (horizontal), r.u. (vertical)")},
                             [&given](QPainter&, const QRectF& r) { given = r; });
    painter.end();
    EXPECT_DOUBLE_EQ(given.left(), whole.left());
    EXPECT_DOUBLE_EQ(given.width(), whole.width());
    EXPECT_DOUBLE_EQ(given.bottom(), whole.bottom());
    // The chart starts more than 20 units below the top yet keeps over 80% of the height, here
    // more than 592 of 740.
    EXPECT_GT(given.top(), whole.top() + 20) << "room for the three lines of the header";
    EXPECT_GT(given.height(), 0.8 * whole.height());
    // The header is drawn above the chart's rectangle.
    bool ink = false;
    // Scans the leftmost 200 pixels of the band above the chart for any pixel that is not white,
    // stopping at the first.
    for (int y = int(whole.top()); y < int(given.top()) && !ink; ++y)
        for (int x = int(whole.left()); x < int(whole.left()) + 200 && !ink; ++x)
            ink = page.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(ink);
}

TEST(PrintDialogTest, PrintsWhatItPreviewsWhereTheOperatorSays) {
    QTemporaryDir dir;
    QPrinter printer;
    // Landscape set on the printer must show as the checked landscape button when the dialog
    // opens.
    printer.setPageOrientation(QPageLayout::Landscape);
    int painted = 0;
    platform::PrintDialog dialog(printer, [&painted](QPainter&, const QRectF&) { ++painted; });
    ASSERT_NE(dialog.preview, nullptr);
    EXPECT_EQ(dialog.printButton->text(), QStringLiteral("Print"));
    EXPECT_TRUE(dialog.landscape->isChecked());
    dialog.printerBox->setCurrentIndex(0);
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    dialog.fileEdit->setText(pdf);
    dialog.portrait->setChecked(true);
    // Reset so that only painting caused by the click is counted, not any preview painting done
    // before.
    painted = 0;
    dialog.printButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.error().isEmpty()) << dialog.error().toStdString();
    EXPECT_EQ(painted, 1);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    // The orientation chosen in the dialog is written back to the printer.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

TEST(PrintDialogTest, AFileThatCannotBeWrittenIsNamed) {
    QPrinter printer;
    platform::PrintDialog dialog(printer, [](QPainter&, const QRectF&) {});
    dialog.printerBox->setCurrentIndex(0);
    // A folder that does not exist makes the write fail, and the error text must name the file.
    const QString pdf = QStringLiteral("/nonexistent-folder/page.pdf");
    dialog.fileEdit->setText(pdf);
    dialog.printButton->click();
    EXPECT_TRUE(dialog.error().contains(pdf)) << dialog.error().toStdString();
}

} // namespace
