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
#include "shell/main_window.h"
#include "state/auxiliary_state.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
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

    form().aCopy2Clipboard->trigger();

    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), curve()->chart()->size());
    EXPECT_GT(colours(copied), 3) << "the chart is drawn, not a blank";
    // What is read back from the clipboard is the chart as it draws itself.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
              curve()->chart()->toImage().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(form().status(), QStringLiteral("SPR 1 is copying"));
}

TEST_F(ChartOutputTest, PrintGoesToTheChosenPrinterAPdfFileIncluded) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    ASSERT_NE(curve(), nullptr);
    ASSERT_NO_FATAL_FAILURE(makeCurrent(curve()));
    const qint64 blank = blankPdfSize();
    ASSERT_GT(blank, 0);
    const QString pdf = printToPdf(QStringLiteral("curve.pdf"));
    ScopedMessageResponder boxes;

    form().aPrinting->trigger();

    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_GT(QFile(pdf).size(), blank + 1000) << "the page carries the chart";
    EXPECT_EQ(form().status(), QStringLiteral("SPR1 is printing"));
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
    EXPECT_EQ(pdfPages(fromMenu), 1);
    EXPECT_EQ(form().status(), QStringLiteral("SPR2 is printing"));

    form().aNotes1->trigger();
    TFormNotes* notes = auxiliaryState().FormNotes;
    ASSERT_NE(notes, nullptr);
    QApplication::setActiveWindow(notes);
    platform::pumpOnce();
    const QString fromNotes = printToPdf(QStringLiteral("notes-menu.pdf"));
    form().setStatus(QString());
    form().aPrinting->trigger();
    EXPECT_EQ(pdfPages(fromNotes), 1);
    EXPECT_EQ(form().status(), QStringLiteral("SPR2 is printing"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}

} // namespace
