/*
 * Exercises the temperature script editor through its own widgets. The time and temperature spin
 * edits write into the current grid row, Next and Escape add rows, and Ok or the Save and Close
 * menu item write the rows out through a save dialog. File dialogs and message boxes are answered
 * by scoped responders, so the tests check the requests and texts those saw and nothing is shown.
 * Each test starts with no remembered script file in the shared monitor state, restores the whole
 * state afterwards, and keeps its files in a temporary directory.
 */
#include "temperature/temp_script_dialog.h"

#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/monitor_state.h"
#include "temperature/temp_script.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest show QString values in failure messages as quoted text.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

class TempScriptDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole state is copied before the remembered file is cleared, so TearDown can put
        // back exactly what the test found. The editor is built after the clear, so it starts with
        // no remembered file.
        saved_ = monitorState();
        monitorState().TermScriptFile.clear();
        ASSERT_TRUE(dir_.isValid());
        editor_ = std::make_unique<TTempScript>();
    }
    void TearDown() override {
        // The editor goes first, then the saved state is copied back, so no test's remembered file
        // reaches the next test.
        editor_.reset();
        monitorState() = saved_;
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QByteArray bytesOf(const QString& file) const {
        QFile f(file);
        // An unopenable file reads as "<missing>", which no expected content matches, so a file
        // that was never written fails the comparison visibly.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeBytes(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        // A fatal assertion in a void helper returns only from the helper; the test itself carries
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A row: its time and temperature through the spin edits.
    void enter(int seconds, int tenths) {
        // The temperature edit counts tenths of a degree: 250 shows in the row as "25.0".
        editor_->seTime->setValue(seconds);
        editor_->eTemper->setValue(tenths);
    }
    QStringList row(int r) const {
        // The row index is 1-based: row(1) is grid row 0. Columns are number, time and
        // temperature.
        return {editor_->cell(r, 0), editor_->cell(r, 1), editor_->cell(r, 2)};
    }
    QAction* menuItem(const char* text) const {
        // Matches the exact item text. Callers trigger the result directly, so an item that is not
        // found fails as a null dereference.
        for (QAction* a : editor_->PopupMenu1->actions())
            if (a->text() == QLatin1String(text))
                return a;
        return nullptr;
    }

    // Removed together with its files when the fixture is destroyed.
    QTemporaryDir dir_;
    std::unique_ptr<TTempScript> editor_;
    MonitorState saved_;
};

TEST_F(TempScriptDialogTest, StartsWithOneNumberedRowAndNothingToSave) {
    EXPECT_EQ(editor_->windowTitle(), QStringLiteral("Temperature Script"));
    EXPECT_EQ(editor_->strg->rowCount(), 1);
    EXPECT_EQ(row(1), (QStringList{"1", "", ""}));
    EXPECT_EQ(editor_->strg->horizontalHeaderItem(1)->text(), QStringLiteral("Time, sec"));
    EXPECT_EQ(editor_->strg->horizontalHeaderItem(2)->text(), QStringLiteral("temperature, C"));
    // Both edits start at 10, but nothing is copied into the row until a value is entered, so Next
    // and Ok stay disabled.
    EXPECT_EQ(editor_->seTime->value(), 10);
    EXPECT_EQ(editor_->eTemper->value(), 10);
    EXPECT_FALSE(editor_->bbNext->isEnabled());
    EXPECT_FALSE(editor_->bbOk->isEnabled());
}

TEST_F(TempScriptDialogTest, RowsSaveAsLinesWithThreeBlanks) {
    // Entering one value is enough to enable both Next and Ok.
    enter(600, 250);
    EXPECT_TRUE(editor_->bbNext->isEnabled());
    EXPECT_TRUE(editor_->bbOk->isEnabled());
    editor_->bbNext->click();
    enter(1200, 375);
    EXPECT_EQ(row(1), (QStringList{"1", "600", "25.0"}));
    EXPECT_EQ(row(2), (QStringList{"2", "1200", "37.5"}));

    const QString file = path("new.tsc");
    // The remembered name is offered as the suggested file name. After the save, the chosen path
    // replaces it.
    monitorState().TermScriptFile = QStringLiteral("proposed.tsc");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest& r) {
        EXPECT_EQ(r.kind, FileDialogRequest::Save);
        EXPECT_EQ(r.fileName, QStringLiteral("proposed.tsc"));
        EXPECT_EQ(r.filter, QStringLiteral("Script files|*.tsc|All files|*.*"));
        EXPECT_EQ(r.defaultExtension, QStringLiteral("tsc"));
        return FileDialogResult{true, file, 1};
    });
    EXPECT_TRUE(editor_->bbOkClick());
    // Fields are separated by three blanks, and every line ends in CR LF, the last one included.
    EXPECT_EQ(bytesOf(file), QByteArray("1   600   25.0\r\n2   1200   37.5\r\n"));
    EXPECT_EQ(monitorState().TermScriptFile, file);
}

// A row with a temperature only is no line and is left out; a row with a time but no
// temperature is refused: it would switch the heater off when it runs.
TEST_F(TempScriptDialogTest, RowsWithoutATimeAreLeftOutAndRowsWithoutATemperatureRefused) {
    // Row 1: a temperature only. Row 2: a time only.
    editor_->eTemper->setValue(300);
    // Next is enabled here because a temperature has been entered, even though there is no time.
    editor_->bbNext->click();
    editor_->seTime->setValue(45);
    EXPECT_EQ(row(1), (QStringList{"1", "", "30.0"}));
    EXPECT_EQ(row(2), (QStringList{"2", "45", ""}));

    const QString file = path("partial.tsc");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, file, 1};
    });
    {
        ScopedMessageResponder boxes;
        EXPECT_FALSE(editor_->bbOkClick());
        // The message text is compared exactly, including its trailing blank.
        EXPECT_EQ(boxes.texts(), QStringList{"Data Mismatch "});
    }
    // The check comes before the save dialog: no request is made and no file is created.
    EXPECT_TRUE(dialog.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    // The focus moves to the cell that lacks a value (grid row 1, temperature column), so the next
    // temperature edit fills it.
    EXPECT_EQ(editor_->strg->currentRow(), 1);
    EXPECT_EQ(editor_->strg->currentColumn(), 2);

    // The operator gives row 2 its temperature; now it saves.
    editor_->eTemper->setValue(310);
    EXPECT_EQ(row(2), (QStringList{"2", "45", "31.0"}));
    ASSERT_TRUE(editor_->bbOkClick());
    // Row 1, which has no time, is left out. The saved line keeps its row number 2 and is not
    // renumbered.
    EXPECT_EQ(bytesOf(file), QByteArray("2   45   31.0\r\n"));
    EXPECT_DOUBLE_EQ(tempscript::parseLine(*tempscript::readLines(file)->begin()).temperature,
                     31.0);
}

TEST_F(TempScriptDialogTest, ClickOnTheTimeBoxTakesItsValue) {
    // Releasing the mouse on the time box copies its unchanged value (10) into the row, and that
    // alone enables Ok.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor_->seTime, &release);
    EXPECT_EQ(row(1)[1], QStringLiteral("10"));
    EXPECT_TRUE(editor_->bbOk->isEnabled());
}

// Cancelling the save dialog writes nothing: the remembered script stays as it was.
TEST_F(TempScriptDialogTest, CancelledSaveWritesNothing) {
    const QString file = path("kept.tsc");
    // Known content, so any overwrite would show.
    writeBytes(file, "1   5   20.0\r\n");
    monitorState().TermScriptFile = file;
    editor_->show();
    enter(600, 250);
    // A default-constructed result stands for a cancelled dialog.
    ScopedFileDialogResponder dialog([](const FileDialogRequest&) { return FileDialogResult{}; });
    EXPECT_FALSE(editor_->bbOkClick());
    // Nothing saved, so Save and Close leaves the editor open.
    menuItem("Save and Close")->trigger();
    EXPECT_TRUE(editor_->isVisible());
    EXPECT_EQ(bytesOf(file), QByteArray("1   5   20.0\r\n"));
    EXPECT_EQ(monitorState().TermScriptFile, file);
}

TEST_F(TempScriptDialogTest, SaveAndCloseClosesOnceWritten) {
    editor_->show();
    enter(60, 300);
    const QString file = path("closed.tsc");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, file, 1};
    });
    menuItem("Save and Close")->trigger();
    // Once the file is written, Save and Close accepts the dialog and hides it.
    EXPECT_EQ(editor_->result(), QDialog::Accepted);
    EXPECT_TRUE(editor_->isHidden());
    EXPECT_EQ(bytesOf(file), QByteArray("1   60   30.0\r\n"));
}

TEST_F(TempScriptDialogTest, UnwritableFileIsReported) {
    enter(60, 300);
    // A folder that does not exist makes creating the file fail.
    const QString file = path("no/such/folder/x.tsc");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, file, 1};
    });
    ScopedMessageResponder boxes;
    EXPECT_FALSE(editor_->bbOkClick());
    ASSERT_EQ(boxes.texts().size(), 1);
    // Only the start of the message, up to the quoted path, is checked. The grid is kept as it
    // was.
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Cannot create file \"") + file));
    EXPECT_EQ(row(1), (QStringList{"1", "60", "30.0"}));
}

TEST_F(TempScriptDialogTest, OpenFillsTheGridFromTheFile) {
    const QString file = path("stored.tsc");
    // The third line uses single blanks and a whole-number temperature, to show that cells keep
    // the file's text.
    writeBytes(file, "1   600   25.0\r\n2   1200   37.5\r\n3 15 40\r\n");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest& r) {
        EXPECT_EQ(r.kind, FileDialogRequest::Open);
        // The open filter's first label differs from the save filter's.
        EXPECT_EQ(r.filter, QStringLiteral("Script file (*.tsc)|*.tsc|All files|*.*"));
        return FileDialogResult{true, file, 1};
    });
    editor_->sbOpen1->click();
    EXPECT_EQ(editor_->windowTitle(), QStringLiteral("Script from ") + file);
    EXPECT_EQ(monitorState().TermScriptFile, file);
    EXPECT_EQ(editor_->n_string, 3);
    EXPECT_EQ(editor_->strg->rowCount(), 3);
    EXPECT_EQ(row(2), (QStringList{"2", "1200", "37.5"}));
    // The cells keep the text as read ("40") until the row is selected.
    EXPECT_EQ(row(3), (QStringList{"3", "15", "40"}));
    EXPECT_TRUE(editor_->bbOk->isEnabled());

    // Selecting a row brings its values into the spin edits, which write them back in the
    // editor's format.
    editor_->strg->setCurrentCell(2, 1);
    EXPECT_EQ(editor_->CurrentString, 3);
    EXPECT_EQ(editor_->seTime->value(), 15);
    EXPECT_EQ(editor_->eTemper->value(), 400);
    EXPECT_EQ(row(3), (QStringList{"3", "15", "40.0"}));
}

TEST_F(TempScriptDialogTest, CellThatDoesNotReadStopsTheCopying) {
    const QString file = path("odd.tsc");
    writeBytes(file, "1   600   25.0\r\n2   30   warm\r\n3   x\r\n");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, file, 1};
    });
    editor_->sbOpen1->click();
    // Selecting row 1 first loads 600 and 250 into the edits, so the later checks show what was or
    // was not overwritten.
    editor_->strg->setCurrentCell(0, 1);
    editor_->strg->setCurrentCell(1, 1); // time reads, temperature does not
    EXPECT_EQ(editor_->seTime->value(), 30);
    // "warm" does not read, so the temperature edit keeps row 1's 250.
    EXPECT_EQ(editor_->eTemper->value(), 250);
    editor_->strg->setCurrentCell(2, 1); // the time does not read: nothing copied
    EXPECT_EQ(editor_->CurrentString, 3);
    EXPECT_EQ(editor_->seTime->value(), 30);
    // The time cell is empty and "x" sits in the temperature cell. Because nothing was copied, the
    // row is not rewritten.
    EXPECT_EQ(row(3), (QStringList{"3", "", "x"}));
}

TEST_F(TempScriptDialogTest, CancelledOpenReadsTheRememberedFileAgain) {
    const QString file = path("remembered.tsc");
    writeBytes(file, "1   100   21.0\r\n");
    monitorState().TermScriptFile = file;
    // Cancelling Open while a file is remembered loads that file again, so the second click
    // discards the edit made in between.
    ScopedFileDialogResponder dialog([](const FileDialogRequest&) { return FileDialogResult{}; });
    editor_->sbOpen1->click();
    EXPECT_EQ(row(1), (QStringList{"1", "100", "21.0"}));
    enter(5, 500);
    EXPECT_EQ(row(1), (QStringList{"1", "5", "50.0"}));
    editor_->sbOpen1->click();
    EXPECT_EQ(row(1), (QStringList{"1", "100", "21.0"}));
    EXPECT_EQ(monitorState().TermScriptFile, file);
}

TEST_F(TempScriptDialogTest, UnreadableFileKeepsTheGrid) {
    enter(70, 220);
    const QString missing = path("missing.tsc");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, missing, 1};
    });
    ScopedMessageResponder boxes;
    editor_->sbOpen1->click();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Cannot open file \"") + missing));
    // A failed open leaves both the grid and the title as they were.
    EXPECT_EQ(row(1), (QStringList{"1", "70", "22.0"}));
    EXPECT_EQ(editor_->windowTitle(), QStringLiteral("Temperature Script"));
}

TEST_F(TempScriptDialogTest, EscapeAddsALineAndCancelClosesWithoutWriting) {
    editor_->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(editor_.get(), &escape);
    // Escape acts as Next line rather than closing the dialog.
    EXPECT_EQ(editor_->strg->rowCount(), 1); // nothing entered yet: Next line is disabled
    EXPECT_TRUE(editor_->isVisible());
    enter(10, 200);
    QCoreApplication::sendEvent(editor_.get(), &escape);
    EXPECT_EQ(editor_->strg->rowCount(), 2);
    // The new row becomes current.
    EXPECT_EQ(editor_->CurrentString, 2);
    EXPECT_EQ(row(2), (QStringList{"2", "", ""}));

    ScopedFileDialogResponder dialog([](const FileDialogRequest&) {
        // Cancel must close the dialog without opening any dialog or writing anything.
        ADD_FAILURE() << "no dialog on Cancel";
        return FileDialogResult{};
    });
    editor_->bbCancel->click();
    EXPECT_EQ(editor_->result(), QDialog::Rejected);
    EXPECT_TRUE(editor_->isHidden());
}

} // namespace
