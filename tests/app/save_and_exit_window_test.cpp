/*
 * Exercises Save and Exit when the notes window holds text. The fixture starts the program with
 * its windows wired, opens the notes window on first use and appends typed text at its end. Tests
 * answer the save question and the file dialog through scoped responders. They then check whether
 * the program is closing and what was written to disk, read back as CRLF-separated lines.
 */
#include "program_fixture.h"

#include "app/window_wiring_ui.h"
#include "auxiliary/notes_window.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "kinetics/kinetics_windows_ui.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/main_window_texts.h"

#include <QFile>
#include <QPlainTextEdit>

namespace {

using platform::Button;
using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

// The file is read as Latin-1 and split on CRLF, dropping empty parts. An unreadable file gives an
// empty list, which compares unequal to any expected lines.
QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The whole program with its windows; the notes window is opened and written into as the
// operator would.
class SaveAndExitTest : public ProgramTest {
protected:
    // connectWindows must be set before startProgram, because the options are taken when the
    // Application is built there.
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        options_.connectWindows = connectProgramWindows;
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    // No to every question at close drops any unsaved notes without a file dialog. The window
    // holders the wiring set are cleared once the program is gone.
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder no(Button::No);
            closeProgram();
        }
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        setFileWindows(nullptr);
        ProgramTest::TearDown();
    }
    // The first call opens the window through its action; later calls return the same window.
    TFormNotes& notes() {
        if (!auxiliaryState().FormNotes)
            form().aNotes1->trigger();
        return *auxiliaryState().FormNotes;
    }
    // Moving to the end first makes each call append. "   " followed by "run 1 ok" gives the
    // single line "   run 1 ok".
    void type(const QString& text) {
        QPlainTextEdit* memo = notes().MemoIn;
        memo->moveCursor(QTextCursor::End);
        memo->insertPlainText(text);
    }
};

// Notes typed during the day are asked about at Save and Exit: Cancel (or a cancelled file
// dialog) keeps the program, No drops them, Yes writes them where the operator says.
TEST_F(SaveAndExitTest, UnsavedNotesAreAskedAboutAtSaveAndExit) {
    type(QStringLiteral("buffer A, 25 C\nsample 2 looked cloudy"));
    const QString target = path(QStringLiteral("day.txt"));

    {
        // Cancel keeps the program running, and the question offers Yes, No and Cancel.
        ScopedMessageResponder cancel(Button::Cancel);
        form().aClose->trigger();
        EXPECT_EQ(cancel.texts(), QStringList{mainwindowtext::SaveNotes});
        EXPECT_EQ(cancel.requests().value(0).buttons, unsigned(platform::YesNoCancel));
        EXPECT_FALSE(form().isClosing());
    }
    {
        // Yes, then Cancel in the file dialog: nothing written, the program stays.
        ScopedMessageResponder yes(Button::Yes);
        // A dialog result whose first field is false is a cancelled dialog: Yes then leads
        // nowhere, and the program stays.
        ScopedFileDialogResponder dialog([](const FileDialogRequest&) {
            return FileDialogResult{false, {}, 1};
        });
        form().aClose->trigger();
        EXPECT_EQ(dialog.requests().size(), 1);
        EXPECT_FALSE(form().isClosing());
    }
    {
        ScopedMessageResponder yes(Button::Yes);
        ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
            return FileDialogResult{true, target, 1};
        });
        form().aClose->trigger();
        ASSERT_EQ(dialog.requests().size(), 1);
        EXPECT_EQ(dialog.requests()[0].defaultExtension, QStringLiteral("txt"));
        // Closing goes ahead only once the notes were written to the chosen file.
        EXPECT_TRUE(form().isClosing());
    }
    EXPECT_EQ(fileLines(target), (QStringList{QStringLiteral("buffer A, 25 C"),
                                              QStringLiteral("sample 2 looked cloudy")}));
}

TEST_F(SaveAndExitTest, NoLeavesWithoutWritingAnything) {
    type(QStringLiteral("scratch"));
    ScopedMessageResponder no(Button::No);
    // The dialog responder is in scope only to prove that No never opens a file dialog.
    ScopedFileDialogResponder dialog([](const FileDialogRequest&) {
        return FileDialogResult{false, {}, 1};
    });
    form().aClose->trigger();
    EXPECT_EQ(no.texts(), QStringList{mainwindowtext::SaveNotes});
    EXPECT_TRUE(dialog.requests().isEmpty());
    EXPECT_TRUE(form().isClosing());
}

TEST_F(SaveAndExitTest, SavedOrEmptyNotesAreNotAskedAbout) {
    // Empty notes hold nothing to lose.
    notes();
    {
        ScopedMessageResponder boxes(Button::No);
        ScopedFileDialogResponder dialog([](const FileDialogRequest&) {
            return FileDialogResult{false, {}, 1};
        });
        // Text of spaces alone does not count as unsaved; the later typed words do.
        type(QStringLiteral("   "));
        EXPECT_FALSE(notes().hasUnsavedText());
        type(QStringLiteral("run 1 ok"));
        EXPECT_TRUE(notes().hasUnsavedText());
        // SaveNotes returns false when its dialog is cancelled, and the text stays unsaved.
        ASSERT_FALSE(fileWindows()->SaveNotes()); // the dialog was cancelled
        EXPECT_TRUE(notes().hasUnsavedText());
    }
    {
        ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
            // Saving under run1.sp2 writes the notes to run1.txt beside it, leading spaces kept.
            return FileDialogResult{true, path(QStringLiteral("run1.sp2")), 1};
        });
        ScopedMessageResponder quiet;
        ASSERT_TRUE(fileWindows()->SaveNotes());
        EXPECT_FALSE(notes().hasUnsavedText());
        // The notes of a data file go to its side file.
        EXPECT_EQ(fileLines(path(QStringLiteral("run1.txt"))),
                  QStringList{QStringLiteral("   run 1 ok")});
    }
    {
        // Cancel would keep the program if anything were asked, so closing with no boxes proves
        // nothing was asked.
        ScopedMessageResponder boxes(Button::Cancel);
        form().aClose->trigger();
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(form().isClosing());
    }
}

} // namespace
