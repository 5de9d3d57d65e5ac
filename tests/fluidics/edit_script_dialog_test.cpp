/*
 * Drives the TEditScript dialog, whose grid holds one script row per line, with columns for
 * number, action, time, speed and volume, and saves it as a .ssc text file. Tests pick actions
 * through the combo box and set the speed, volume and time edits, then read the cells the editor
 * derives from them. Scoped responders answer every file dialog and message box and record the
 * requests, so nothing waits on a user. Pump settings are a shared global: the fixture resets them
 * to defaults and restores them afterwards, since the editor reads its fast speed and volume limit
 * from them and stores the saved or opened file's path there.
 */
#include "fluidics/edit_script_dialog.h"

#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/pump_settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Lets gtest print a QString in a failed check as quoted text; it sits outside the anonymous
// namespace so that lookup for QString can find it.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

// messages_ answers every message box raised during a test and records its text, so a test can
// check that none appeared.
class EditScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Each test starts from default pump settings, whatever script path an earlier test left
        // in PumpScriptFile.
        saved_ = pumpSettings();
        pumpSettings() = PumpSettings{};
    }
    void TearDown() override { pumpSettings() = saved_; }

    // Setting the index alone does not emit activated, which Qt sends only for a user's pick, so
    // the signal is emitted here to run the editor's handler.
    static void choose(TEditScript& e, int action) {
        e.cbAction->setCurrentIndex(action);
        emit e.cbAction->activated(action);
    }
    // A missing file yields an empty array, so a comparison with the expected text fails instead
    // of stopping the test.
    QByteArray saved(const QString& name) const {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Answers any file dialog as accepted with that name inside the temporary folder.
    platform::FileDialogResponder saveAs(const QString& name) const {
        const QString path = dir_.filePath(name);
        return [path](const FileDialogRequest&) { return FileDialogResult{true, path, 1}; };
    }

    QTemporaryDir dir_;
    ScopedMessageResponder messages_;

private:
    PumpSettings saved_;
};

TEST_F(EditScriptTest, StartsWithOneEmptyRow) {
    TEditScript e(0);
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Pump 0  Edit script"));
    EXPECT_EQ(TEditScript(1).windowTitle(), QStringLiteral("Pump 1  Edit script"));
    EXPECT_EQ(e.rowCount(), 1);
    // cell takes the column first and then a row counted from 1; column 0 holds the row number.
    EXPECT_EQ(e.cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(e.strg->horizontalHeaderItem(2)->text(), QStringLiteral("Time, min"));
    EXPECT_FALSE(e.bbNext->isEnabled());
    EXPECT_FALSE(e.bbOk->isEnabled());
    EXPECT_TRUE(e.seSpeed->isHidden());
    EXPECT_TRUE(e.seVol->isHidden());
    EXPECT_EQ(e.cbAction->placeholderText(), QStringLiteral("Action"));
}

TEST_F(EditScriptTest, DrainBySpeedAndVolumeThenStopByTimeSaves) {
    TEditScript e(0);
    choose(e, 1); // Drain
    EXPECT_TRUE(e.bbNext->isEnabled());
    EXPECT_TRUE(e.bbOk->isEnabled());
    // Choosing Drain copies the speed edit's current value, 10, into the speed cell.
    EXPECT_EQ(e.cell(3, 1), QStringLiteral("10")); // the speed edit's value
    e.seSpeed->setValue(50);
    e.seVol->setValue(125);
    // The time is derived from volume and speed: 125 ul at 50 ul/min gives 2.5 min.
    EXPECT_EQ(e.cell(2, 1), QStringLiteral("2.5"));
    EXPECT_EQ(e.cell(4, 1), QStringLiteral("125"));

    e.bbNext->click();
    // Next appends row 2 and makes it the current row.
    EXPECT_EQ(e.cell(0, 2), QStringLiteral("2"));
    EXPECT_EQ(e.CurrentString, 2);
    choose(e, 4); // Stop
    EXPECT_TRUE(e.seSpeed->isHidden());
    e.eTime->setValue(3);

    ScopedFileDialogResponder dialog(saveAs(QStringLiteral("a.ssc")));
    EXPECT_TRUE(e.bbOkClick());
    ASSERT_EQ(dialog.requests().size(), 1);
    EXPECT_EQ(dialog.requests().at(0).kind, FileDialogRequest::Save);
    EXPECT_EQ(dialog.requests().at(0).fileName, QStringLiteral("*.ssc"));
    EXPECT_EQ(dialog.requests().at(0).filter, QStringLiteral("Script files|*.ssc|All files|*.*"));
    // Each row is written as number, action, time with one decimal, speed and volume, three spaces
    // apart and ending in CRLF; the Stop row writes 0 for speed and volume.
    EXPECT_EQ(saved(QStringLiteral("a.ssc")),
              QByteArray("1   Drain   2.5   50   125\r\n2   Stop   3.0   0   0\r\n"));
    // A successful save remembers the file's path for pump 0.
    EXPECT_EQ(pumpSettings().PumpScriptFile[0], dir_.filePath(QStringLiteral("a.ssc")));
    EXPECT_TRUE(messages_.texts().isEmpty());
}

TEST_F(EditScriptTest, DerivedCells) {
    TEditScript e(1);
    choose(e, 3); // Pump
    e.seSpeed->setValue(30);
    // The volume edit already holds 100, so setting 100 at once would change nothing and send no
    // update; passing through 50 forces one.
    e.seVol->setValue(50); // the edit starts at 100
    e.seVol->setValue(100);
    // 100 ul at 30 ul/min is 3.33 min, shown as 3.3.
    EXPECT_EQ(e.cell(2, 1), QStringLiteral("3.3"));
    e.eTime->setValue(2);
    // Typing a time derives the volume instead: 30 ul/min for 2 min gives 60 ul.
    EXPECT_EQ(e.cell(2, 1), QStringLiteral("2.0"));
    EXPECT_EQ(e.cell(4, 1), QStringLiteral("60"));
    // A fast line runs at the fast speed of the pump settings.
    choose(e, 0);
    EXPECT_EQ(e.cell(3, 1), QStringLiteral("8000"));
    EXPECT_TRUE(e.seSpeed->isHidden());
    // The hidden speed edit does not override the fast speed: the volume stays 8000 ul/min times 2
    // min.
    e.seSpeed->setValue(31);
    EXPECT_EQ(e.cell(4, 1), QStringLiteral("16000")) << "8000 ul/min for 2 min";
    // Pause: no volume.
    choose(e, 5);
    e.eTime->setValue(1.5);
    // The Pause action writes a volume of 0 whatever time is given.
    EXPECT_EQ(e.cell(4, 1), QStringLiteral("0"));
}

// A line of no time would run for an instant: a time of 0 from the edit is refused like a
// missing one, and so is a volume and speed whose time rounds to "0.0".
TEST_F(EditScriptTest, ZeroOrMissingTimeFails) {
    struct Case {
        const char* name;
        std::function<void(TEditScript&)> fill;
    };
    const Case cases[] = {
        {"pause of 0 min",
         [](TEditScript& e) {
             choose(e, 5); // Pause
             e.eTime->setValue(0);
             EXPECT_EQ(e.cell(2, 1), QStringLiteral("0.0"));
         }},
        {"drain of 0.005 min",
         [](TEditScript& e) {
             choose(e, 1); // Drain
             e.seSpeed->setValue(10000);
             e.seVol->setValue(50); // 50 ul at 10000 ul/min: 0.005 min
             EXPECT_EQ(e.cell(2, 1), QStringLiteral("0.0"));
         }},
        {"drain without time", [](TEditScript& e) { choose(e, 1); }},
    };
    // Each case gets a fresh editor, so one case's rows cannot affect the next.
    for (const Case& c : cases) {
        TEditScript e(0);
        c.fill(e);
        ScopedMessageResponder boxes;
        ScopedFileDialogResponder dialog(saveAs(QStringLiteral("zero.ssc")));
        EXPECT_FALSE(e.bbOkClick()) << c.name;
        // The refusal shows one box, selects the time cell of the first row, and opens no save
        // dialog, so no file is created.
        EXPECT_EQ(boxes.texts(), QStringList{"Data Mismatch "}) << c.name;
        EXPECT_EQ(e.strg->currentRow(), 0) << c.name;
        EXPECT_EQ(e.strg->currentColumn(), 2) << c.name;
        EXPECT_TRUE(dialog.requests().isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("zero.ssc")))) << c.name;
    }
}

// After a script is opened, changing one row's speed derives that row's volume from that row's
// own time; the time typed for another row before stays where it was typed.
TEST_F(EditScriptTest, ASpeedChangeKeepsTheRowsOwnTime) {
    TEditScript e(0);
    choose(e, 4); // Stop, 5 min: the last time typed in this session
    e.eTime->setValue(5);
    const QString path = dir_.filePath(QStringLiteral("two.ssc"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is written and closed before the editor opens it.
        f.write("1   Drain   2.0   50   100\r\n2   Pump   1.0   20   20\r\n");
    }
    {
        ScopedFileDialogResponder dialog([path](const FileDialogRequest&) {
            return FileDialogResult{true, path, 1};
        });
        e.sbOpen1Click();
    }
    // Selecting grid row index 1 makes row 2 current, since CurrentString counts from 1.
    e.strg->setCurrentCell(1, 3); // row 2's speed
    ASSERT_EQ(e.CurrentString, 2);
    e.seSpeed->setValue(40);
    EXPECT_EQ(e.cell(2, 2).trimmed(), QStringLiteral("1.0")) << "its own time";
    EXPECT_EQ(e.cell(3, 2), QStringLiteral("40"));
    // The volume uses row 2's own 1.0 min, not the 5 min typed before the file was opened: 40
    // ul/min times 1 min gives 40.
    EXPECT_EQ(e.cell(4, 2), QStringLiteral("40")) << "40 ul/min for 1 min";
    // The row not touched keeps every cell.
    EXPECT_EQ(e.cell(2, 1).trimmed(), QStringLiteral("2.0"));
    EXPECT_EQ(e.cell(3, 1).trimmed(), QStringLiteral("50"));
    EXPECT_EQ(e.cell(4, 1), QStringLiteral("100"));

    // A row with a volume but no time yet gets the time from its volume.
    e.bbNextClick();
    choose(e, 3); // Pump, row 3: the speed edit's 40
    e.seVol->setValue(120);
    // 120 ul at the copied 40 ul/min gives 3.0 min.
    EXPECT_EQ(e.cell(2, 3), QStringLiteral("3.0"));
    e.seSpeed->setValue(50);
    // Once the row has a time, a new speed keeps it and derives the volume again: 50 ul/min times
    // 3 min gives 150.
    EXPECT_EQ(e.cell(2, 3), QStringLiteral("3.0"));
    EXPECT_EQ(e.cell(4, 3), QStringLiteral("150"));
    EXPECT_TRUE(messages_.texts().isEmpty());
}

// On the peristaltic pump of type 4 one run moves at most 620 ul: a longer Drain row is refused
// with the limit, its volume cell selected, and nothing is written.
TEST_F(EditScriptTest, DrainBeyondOneRunIsRefused) {
    PumpSettings& p = pumpSettings();
    p.PumpType = 4;
    // Derives the type's dependent pump values before the editor is built, so the editor checks
    // against type 4.
    derivePumpValues(p);
    TEditScript e(0);
    choose(e, 1); // Drain
    e.seSpeed->setValue(500);
    e.seVol->setValue(1000);
    ScopedFileDialogResponder dialog(saveAs(QStringLiteral("big.ssc")));
    EXPECT_FALSE(e.bbOkClick());
    EXPECT_EQ(messages_.texts(),
              QStringList{"Volume too large: the pump moves at most 620 ul in one line"});
    EXPECT_EQ(e.strg->currentRow(), 0);
    // Column 4, the volume cell of the refused row, is selected.
    EXPECT_EQ(e.strg->currentColumn(), 4);
    EXPECT_TRUE(dialog.requests().isEmpty());

    e.seVol->setValue(620);
    EXPECT_TRUE(e.bbOkClick());
    // 620 ul at 500 ul/min is 1.24 min, written as 1.2.
    EXPECT_EQ(saved(QStringLiteral("big.ssc")), QByteArray("1   Drain   1.2   500   620\r\n"));
}

TEST_F(EditScriptTest, CancelledSaveWritesNothing) {
    const QString remembered = dir_.filePath(QStringLiteral("old.ssc"));
    {
        QFile f(remembered);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1   Stop   1.0   0   0\r\n");
    }
    pumpSettings().PumpScriptFile[0] = remembered;
    TEditScript e(0);
    choose(e, 5);
    e.eTime->setValue(4);
    // A default FileDialogResult counts as cancelled, so every save here is given up.
    ScopedFileDialogResponder dialog([](const FileDialogRequest&) { return FileDialogResult{}; });
    EXPECT_FALSE(e.bbOkClick());
    // saveAndClose meets the same cancel and leaves the dialog rejected.
    e.saveAndClose();
    EXPECT_EQ(e.result(), QDialog::Rejected);
    // Neither the remembered file nor its path in the pump settings changes.
    EXPECT_EQ(saved(QStringLiteral("old.ssc")), QByteArray("1   Stop   1.0   0   0\r\n"));
    EXPECT_EQ(pumpSettings().PumpScriptFile[0], remembered);
}

TEST_F(EditScriptTest, OpenFillsTheGrid) {
    const QString path = dir_.filePath(QStringLiteral("open.ssc"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1   Fast_Drain   0.5   8000   40\r\n2   Pump   1.0   20   20\r\n");
    }
    TEditScript e(1);
    ScopedFileDialogResponder dialog([path](const FileDialogRequest&) {
        return FileDialogResult{true, path, 1};
    });
    e.sbOpen1->click();
    // The Open dialog's filter text differs from the one used for saving.
    EXPECT_EQ(dialog.requests().at(0).filter,
              QStringLiteral("Script file (*.ssc)|*.ssc|All files|*.*"));
    // An opened file's path replaces the words after the pump number in the title and is
    // remembered for pump 1.
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Pump 1  ") + path);
    EXPECT_EQ(pumpSettings().PumpScriptFile[1], path);
    EXPECT_EQ(e.rowCount(), 2);
    // Cells read from the file keep their trailing space, except the last column.
    EXPECT_EQ(e.cell(1, 1), QStringLiteral("Fast_Drain "));
    EXPECT_EQ(e.cell(2, 1), QStringLiteral("0.5 "));
    EXPECT_EQ(e.cell(3, 1), QStringLiteral("8000 "));
    EXPECT_EQ(e.cell(4, 1), QStringLiteral("40"));
    EXPECT_EQ(e.cell(0, 2), QStringLiteral("2"));
    EXPECT_TRUE(e.bbOk->isEnabled());
    // Memo1 ends with as many entries as the file has lines.
    EXPECT_EQ(e.Memo1.size(), 2);
}

TEST_F(EditScriptTest, OpenCancelledOrUnreadableKeepsTheGrid) {
    TEditScript e(0);
    choose(e, 4);
    {
        ScopedFileDialogResponder dialog(
            [](const FileDialogRequest&) { return FileDialogResult{}; });
        // Cancelling the Open dialog keeps the Stop row, the enabled OK button and the first
        // title.
        e.sbOpen1Click();
    }
    EXPECT_TRUE(e.bbOk->isEnabled());
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Pump 0  Edit script"));
    const QString missing = dir_.filePath(QStringLiteral("missing.ssc"));
    ScopedFileDialogResponder dialog([missing](const FileDialogRequest&) {
        return FileDialogResult{true, missing, 1};
    });
    // A missing file gives one "Cannot open file" box and leaves the grid as it was.
    e.sbOpen1Click();
    ASSERT_EQ(messages_.texts().size(), 1);
    EXPECT_TRUE(messages_.texts().at(0).startsWith(QStringLiteral("Cannot open file")));
    EXPECT_EQ(e.cell(1, 1), QStringLiteral("Stop"));
}

TEST_F(EditScriptTest, EscapeAddsALineAndTheMenuSavesAndCloses) {
    TEditScript e(0);
    choose(e, 4);
    e.eTime->setValue(2);
    e.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape sent to the dialog adds a row instead of closing it.
    QCoreApplication::sendEvent(&e, &escape);
    EXPECT_EQ(e.rowCount(), 2);
    EXPECT_TRUE(e.isVisible()) << "Escape does not close the editor";
    ScopedFileDialogResponder dialog(saveAs(QStringLiteral("m.ssc")));
    // The menu item saves through the file dialog, then accepts and hides the dialog.
    e.miSaveAndClose->trigger();
    EXPECT_EQ(e.result(), QDialog::Accepted);
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(saved(QStringLiteral("m.ssc")), QByteArray("1   Stop   2.0   0   0\r\n"));
}

} // namespace
