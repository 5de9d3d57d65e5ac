// "Copy clipboard" and "Print" on the chart windows of the whole program.
#include "app/kinetics_program_fixture.h"

#include "auxiliary/notes_window.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "platform/chart_widget.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/print_dialog.h"
#include "shell/main_window.h"
#include "state/auxiliary_state.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <set>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The pages of a PDF file, counted by its page objects; -1 when it cannot be read.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString pdf = QString::fromLatin1(f.readAll());
    return static_cast<int>(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// The page size of a PDF's first page, from its /MediaBox.
QSizeF pdfMediaBox(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString pdf = QString::fromLatin1(f.readAll());
    const auto m =
        QRegularExpression(
            QStringLiteral(
                "/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)"))
            .match(pdf);
    if (!m.hasMatch())
        return {};
    return {m.captured(3).toDouble() - m.captured(1).toDouble(),
            m.captured(4).toDouble() - m.captured(2).toDouble()};
}

// How many different colours a picture has (a blank one has one).
int colours(const QImage& image) {
    std::set<QRgb> seen;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); y += 2)
        for (int x = 0; x < argb.width(); x += 2)
            seen.insert(argb.pixel(x, y));
    return static_cast<int>(seen.size());
}

class ChartOutputTest : public KineticsProgramTest {
protected:
    TSPR1* curve() { return curveWindows() ? curveWindows()->window() : nullptr; }
    void makeCurrent(QWidget* window) {
        auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        ASSERT_NE(frame, nullptr);
        form().mdiArea->setActiveSubWindow(frame);
    }
    // Points the main window's printer at a PDF file.
    QString printToPdf(const QString& name) {
        const QString pdf = path(name);
        form().printer()->setOutputFormat(QPrinter::PdfFormat);
        form().printer()->setOutputFileName(pdf);
        return pdf;
    }
    // The print dialog the action opened (it does not hold the program while it is open).
    platform::PrintDialog* printDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<platform::PrintDialog*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    // Prints from the open print dialog with what it shows.
    void printFromDialog() {
        platform::PrintDialog* dialog = printDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->printButton->click();
        platform::pumpOnce();
        EXPECT_EQ(printDialog(), nullptr);
    }
    // The size of a PDF of one empty page on the same printer.
    qint64 blankPdfSize() {
        const QString blank = printToPdf(QStringLiteral("blank.pdf"));
        QPainter painter(form().printer());
        painter.end();
        return QFile(blank).size();
    }
};

TEST_F(ChartOutputTest, CopyPutsTheActiveChartOnTheClipboardAsAPicture) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    ASSERT_NE(curve(), nullptr);
    ASSERT_NO_FATAL_FAILURE(makeCurrent(curve()));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(QGuiApplication::clipboard()->image().isNull());
    ASSERT_TRUE(form().aCopy2Clipboard->isEnabled());
    form().setStatus(QStringLiteral(" Ready"));

    form().aCopy2Clipboard->trigger();

    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), curve()->chart()->size());
    EXPECT_GT(colours(copied), 3) << "the chart is drawn, not a blank";
    // What is read back from the clipboard is the chart as it draws itself.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
              curve()->chart()->toImage().convertToFormat(QImage::Format_RGB32));
    // The copy is over: the status says what it said before, not that it is copying.
    EXPECT_EQ(form().status(), QStringLiteral(" Ready"));
}

TEST_F(ChartOutputTest, PrintGoesToTheChosenPrinterAPdfFileIncluded) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    ASSERT_NE(curve(), nullptr);
    ASSERT_NO_FATAL_FAILURE(makeCurrent(curve()));
    const qint64 blank = blankPdfSize();
    ASSERT_GT(blank, 0);
    const QString pdf = printToPdf(QStringLiteral("curve.pdf"));
    ScopedMessageResponder boxes;
    form().setStatus(QStringLiteral(" Ready"));

    form().aPrinting->trigger();

    // The dialog with its preview, on the PDF file chosen before; a chart goes out landscape.
    platform::PrintDialog* dialog = printDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->printerBox->currentText(), platform::PrintDialog::pdfChoice());
    EXPECT_EQ(dialog->fileEdit->text(), pdf);
    EXPECT_TRUE(dialog->landscape->isChecked());
    ASSERT_NE(dialog->preview, nullptr);
    EXPECT_EQ(form().status(), QStringLiteral("SPR1 is printing"));
    EXPECT_FALSE(QFile::exists(pdf)) << "nothing is printed before the operator says so";
    ASSERT_NO_FATAL_FAILURE(printFromDialog());

    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_GT(QFile(pdf).size(), blank + 1000) << "the page carries the chart";
    EXPECT_EQ(pdfMediaBox(pdf).width() > pdfMediaBox(pdf).height(), true) << "landscape";
    // Printed: the status says again what it said before.
    EXPECT_EQ(form().status(), QStringLiteral(" Ready"));
}

// Print Setup chooses, and only chooses: its button says OK and nothing is printed.
TEST_F(ChartOutputTest, PrintSetupChoosesWithoutPrinting) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    const QString pdf = printToPdf(QStringLiteral("setup.pdf"));
    form().aPrintSetup->trigger();
    platform::PrintDialog* dialog = printDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->printButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->preview, nullptr);
    dialog->portrait->setChecked(true);
    dialog->printButton->click();
    platform::pumpOnce();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(form().printer()->pageLayout().orientation(), QPageLayout::Portrait);
}

// The kinetics window's own menu prints it, and so does the notes' menu while the notes window is
// the active one: both hold the main window's "Print".
TEST_F(ChartOutputTest, KineticsPrintsFromItsMenuAndFromTheNotes) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    auto& m = measureState();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (m.KinPointIndex >= 4 && !m.Stopped) {
            poll.stop();
            form().aStoped->trigger();
        }
    });
    poll.start();
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }
    TSPR2* kinetics = kineticsWindows()->window();
    ASSERT_NE(kinetics, nullptr);
    ASSERT_NO_FATAL_FAILURE(makeCurrent(kinetics));
    ASSERT_TRUE(kinetics->PopupMenu2->actions().contains(form().aPrinting));

    const QString fromMenu = printToPdf(QStringLiteral("kinetics.pdf"));
    ScopedMessageResponder boxes;
    kinetics->PopupMenu2->actions()
        .at(kinetics->PopupMenu2->actions().indexOf(form().aPrinting))
        ->trigger();
    EXPECT_EQ(form().status(), QStringLiteral("SPR2 is printing"));
    ASSERT_NO_FATAL_FAILURE(printFromDialog());
    EXPECT_EQ(pdfPages(fromMenu), 1);

    form().aNotes1->trigger();
    TFormNotes* notes = auxiliaryState().FormNotes;
    ASSERT_NE(notes, nullptr);
    QApplication::setActiveWindow(notes);
    platform::pumpOnce();
    const QString fromNotes = printToPdf(QStringLiteral("notes-menu.pdf"));
    form().setStatus(QString());
    form().aPrinting->trigger();
    EXPECT_EQ(form().status(), QStringLiteral("SPR2 is printing"));
    ASSERT_NO_FATAL_FAILURE(printFromDialog());
    EXPECT_EQ(pdfPages(fromNotes), 1);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}

} // namespace
