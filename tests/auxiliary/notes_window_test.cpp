/*
 * Checks the notes window: its starting look, time-stamp lines added by clicking the date and time
 * labels, and lines added from other windows through appendNoteLine. It also checks read-only mode
 * after filling from a side file, the confirmed clear, and printing. Printing is checked by
 * sending the window's QPrinter to a PDF in a temporary folder and counting page objects in that
 * file. The fixture builds a fresh window for each test and resets measureState().KinPointIndex,
 * because time-stamp lines include it. ScopedMessageResponder answers message boxes and records
 * their texts and requests.
 */
#include "auxiliary/notes_window.h"

#include "auxiliary/clickable_label_widget.h"
#include "auxiliary/notes_text.h"
#include "auxiliary/timer_window.h"
#include "platform/messages.h"
#include "state/auxiliary_state.h"
#include "state/measure_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// Sends a left press and release at the widget's centre straight to it, without a running event
// loop, which is enough for handlers reacting to that pair.
void click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// Counts PDF page objects by matching "/Type /Page" followed by anything but "s", so the "/Pages"
// tree node is not counted; returns -1 when the file cannot be opened.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 maps each byte to one character, so binary streams in the PDF do not disturb the
    // search.
    const QString pdf = QString::fromLatin1(f.readAll());
    return static_cast<int>(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

class NotesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        notes_ = std::make_unique<TFormNotes>();
        // Start at point 0, which the first time-stamp line in TimeStampNamesThePointOfTheKinetics
        // relies on.
        measureState().KinPointIndex = 0;
    }
    void TearDown() override {
        // Destroying the window also clears auxiliaryState().FormNotes, as
        // OtherWindowsAppendOnlyWhileTheNotesExist checks.
        notes_.reset();
        measureState().KinPointIndex = 0;
    }
    // Points the window's own printer at a PDF file and runs the print handler; the returned path
    // may not exist when nothing was printed.
    QString printToPdf(const QString& name) {
        const QString path = dir_.filePath(name);
        notes_->printer()->setOutputFormat(QPrinter::PdfFormat);
        notes_->printer()->setOutputFileName(path);
        notes_->Print1Click();
        return path;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TFormNotes> notes_;
};

TEST_F(NotesWindowTest, StartsEmptyAtItsSize) {
    EXPECT_EQ(notes_->windowTitle(), QStringLiteral("Notes"));
    EXPECT_EQ(notes_->size(), QSize(360, 195));
    EXPECT_EQ(notes_->minimumSize(), QSize(335, 195));
    EXPECT_TRUE(notes_->MemoIn->toPlainText().isEmpty());
    EXPECT_FALSE(notes_->bbPrint->isEnabled());
    EXPECT_TRUE(notes_->sbDrPin->isChecked());
    EXPECT_TRUE(notes_->windowFlags() & Qt::WindowStaysOnTopHint);
    // The window has no close button.
    EXPECT_FALSE(notes_->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(notes_->bbCopy->toolTip(), QStringLiteral("Copy to Clipboard"));
    EXPECT_EQ(notes_->bbClear->toolTip(), QStringLiteral("Clear All"));
    EXPECT_EQ(auxiliaryState().FormNotes, notes_.get());
}

TEST_F(NotesWindowTest, TimeStampNamesThePointOfTheKinetics) {
    // Each click appends one time-stamp line; KinPointIndex is read at the moment of each click,
    // so the first line carries 0 and the second 120.
    click(notes_->stTime);
    measureState().KinPointIndex = 120;
    click(notes_->stData);
    const QStringList lines = notes_->lines();
    ASSERT_EQ(lines.size(), 2);
    // The line starts with the labels' texts as they read after the clicks.
    const QString expected = QStringLiteral("***  ") + notes_->stData->text() +
                             QStringLiteral("    ") + notes_->stTime->text();
    EXPECT_TRUE(lines[0].startsWith(expected)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("   Point Number - 0")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("   Point Number - 120")));
    EXPECT_NE(notes_->stData->text(), QStringLiteral("Data")); // refreshed to today's date
    // Printing becomes possible once there is text.
    EXPECT_TRUE(notes_->bbPrint->isEnabled());
}

TEST_F(NotesWindowTest, OtherWindowsAppendOnlyWhileTheNotesExist) {
    // appendNoteLine returns true while a notes window is registered; after it is destroyed the
    // line is dropped and false returned.
    EXPECT_TRUE(appendNoteLine(QStringLiteral("first")));
    EXPECT_TRUE(appendNoteLine(QStringLiteral("second")));
    EXPECT_EQ(notes_->lines(), (QStringList{"first", "second"}));
    notes_.reset();
    EXPECT_EQ(auxiliaryState().FormNotes, nullptr);
    EXPECT_FALSE(appendNoteLine(QStringLiteral("lost")));
}

TEST_F(NotesWindowTest, ReadOnlyOnceFilledFromASideFile) {
    notes_->show();
    EXPECT_FALSE(notes_->MemoIn->isReadOnly());
    // setLines with NoteIn set marks side-file content; the next show makes the editor read-only,
    // and later shows keep it so.
    notes_->setLines({QStringLiteral("from the side file")});
    notes_->NoteIn = true;
    notes_->hide();
    notes_->show();
    EXPECT_TRUE(notes_->MemoIn->isReadOnly());
    notes_->hide();
    notes_->show();
    EXPECT_TRUE(notes_->MemoIn->isReadOnly());
    // Lines dropped by other windows still arrive.
    appendNoteLine(QStringLiteral("***Oper. time  0: 01: 00"));
    // Read-only does not block appendNoteLine: one line plus one gives 2.
    EXPECT_EQ(notes_->lines().size(), 2);
}

TEST_F(NotesWindowTest, ClearAsksFirst) {
    notes_->setLines({QStringLiteral("a"), QStringLiteral("b")});
    {
        // Answered No, the window asks "Are You Sure?" with Yes/No buttons and keeps both lines;
        // this responder's scope ends before the Yes responder is installed.
        ScopedMessageResponder no(Button::No);
        notes_->bbClear->click();
        EXPECT_EQ(no.texts(), QStringList{QStringLiteral("Are You Sure?")});
        EXPECT_EQ(no.requests()[0].buttons, unsigned(platform::YesNo));
    }
    EXPECT_EQ(notes_->lines().size(), 2);
    ScopedMessageResponder yes(Button::Yes);
    notes_->bbClear->click();
    EXPECT_TRUE(notes_->MemoIn->toPlainText().isEmpty());
}

TEST_F(NotesWindowTest, OneLineIsNotPrinted) {
    // One line gives no page to lay out, so no file is written and no message is shown.
    notes_->setLines({QStringLiteral("only line")});
    ScopedMessageResponder answer(Button::Ok);
    const QString path = printToPdf(QStringLiteral("one.pdf"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(answer.texts().isEmpty());
}

TEST_F(NotesWindowTest, LongNotesContinueOnNewPages) {
    QStringList lines;
    for (int i = 0; i < 2; ++i)
        lines << QStringLiteral("line %1").arg(i);
    notes_->setLines(lines);
    ScopedMessageResponder answer(Button::Ok);
    // Two lines fit one page with the printer as it starts.
    EXPECT_EQ(pdfPages(printToPdf(QStringLiteral("two.pdf"))), 1);

    for (int i = 2; i < 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    notes_->setLines(lines);
    // A whole A4 page at 1200 dpi is 297 / 25.4 x 1200 = 14031 pixels high; 8-point lines are
    // 1200 / 16 x 8 = 600 pixels apart, one line's room left free at the top: 14031 / 600 - 1 =
    // 22 lines a page, so 300 lines fill 13 pages of 22 and a 14th of 14.
    QPrinter* printer = notes_->printer();
    printer->setResolution(1200);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    // The full sheet counts as the page, which is the 14031-pixel height used in the figure above.
    printer->setFullPage(true);
    const QString path = printToPdf(QStringLiteral("long.pdf"));
    EXPECT_EQ(pdfPages(path), 14);
    EXPECT_TRUE(answer.texts().isEmpty());
}

TEST_F(NotesWindowTest, BusyPrinterPrintsNothing) {
    notes_->setLines({QStringLiteral("a"), QStringLiteral("b")});
    const QString path = dir_.filePath(QStringLiteral("busy.pdf"));
    notes_->printer()->setOutputFormat(QPrinter::PdfFormat);
    notes_->printer()->setOutputFileName(path);
    QPainter other(notes_->printer()); // another document is being printed
    ASSERT_EQ(notes_->printer()->printerState(), QPrinter::Active);
    ScopedMessageResponder answer(Button::Ok);
    // The printer is already Active, so the handler only reports "Printer is busy".
    notes_->Print1Click();
    EXPECT_EQ(answer.texts(), QStringList{QStringLiteral("Printer is busy")});
    // Finishes the other painter's document before TearDown destroys the window and its printer.
    other.end();
}

TEST_F(NotesWindowTest, TimerClockClickAddsTheOperatingTime) {
    TTim timer;
    timer.showTime(QStringLiteral("1: 02: 03"));
    // A click on the timer's clock appends the operating-time line to the registered notes window.
    click(timer.Tim);
    EXPECT_EQ(notes_->lines(), QStringList{QStringLiteral("***Oper. time  1: 02: 03")});
}

} // namespace
