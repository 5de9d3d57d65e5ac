/*
 * Checks how the dialog layer converts filters and how its responder hook works, without opening a
 * real dialog. qtFilters turns the program's caption|patterns pairs, separated by pipes, into the
 * list that Qt file dialogs take. While a ScopedFileDialogResponder is alive, runFileDialog passes
 * each request to its callback instead of showing a dialog, and the responder records the requests
 * it answered. The answer then gets an extension from the chosen filter or the default extension
 * when the name has none. Responders nest: the innermost one answers until it is destroyed.
 */
#include "platform/file_dialog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;

// Each case pairs a filter string in the program's notation with the list qtFilters must return;
// the ';' between patterns becomes a space.
TEST(FileDialogFilters, TheProgramsNotationBecomesQts) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    // Traced on the second case: the caption ends in '(*.sp1)' but its patterns are '*.sp1;*.spr',
    // so ' (*.sp1 *.spr)' is appended, while 'Bitmap files (*.bmp)' already ends with its only
    // pattern and stays as it is; the empty string gives an empty list.
    const Case cases[] = {
        {"Script file (*.ssc)|*.ssc|All files|*.*", {"Script file (*.ssc)", "All files (*.*)"}},
        // Qt reads the patterns from the last parentheses, so captions that end otherwise get
        // the real patterns appended.
        {"SPR files (*.sp1)|*.sp1;*.spr|Bitmap files (*.bmp)|*.bmp",
         {"SPR files (*.sp1) (*.sp1 *.spr)", "Bitmap files (*.bmp)"}},
        {"Data files (*.spd - last data only)|*.spd",
         {"Data files (*.spd - last data only) (*.spd)"}},
        {"Data files (.spr;.sp1;.sp2)|*.spr;*.sp1;*.sp2|spd - file|*.spd",
         {"Data files (.spr;.sp1;.sp2) (*.spr *.sp1 *.sp2)", "spd - file (*.spd)"}},
        {"", {}},
        // A caption without its pattern list is dropped rather than guessed at.
        {"Text files|*.txt|Broken", {"Text files (*.txt)"}},
    };
    // The filter text is streamed with each failure so the failing case is named.
    for (const Case& c : cases)
        EXPECT_EQ(platform::qtFilters(QString::fromLatin1(c.filter)), c.expected) << c.filter;
}

// Three filters, so filter indexes 1, 2 and 3 pick bitmap, metafile and all files in the extension
// cases below.
const QString kSaveFilter = QStringLiteral("Bitmap files (*.bmp)|*.bmp|Metafiles (*.svg)|*.svg|"
                                           "All files|*.*");

// The responder's answer comes back from runFileDialog, and the recorded request carries the
// caller's title, filter index and default extension.
TEST(FileDialogResponder, AnswersInsteadOfTheDialogAndKeepsTheRequests) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral(" Save Graphics");
    request.fileName = QStringLiteral("/data/run1");
    request.filter = kSaveFilter;
    // Index 2 is the metafile filter; the responder echoes it, so the result's index shows the
    // round trip.
    request.filterIndex = 2;
    request.defaultExtension = QStringLiteral("bmp");
    {
        ScopedFileDialogResponder responder([](const FileDialogRequest& r) {
            // The answered name already has an extension, so nothing is appended to it.
            return FileDialogResult{true, QStringLiteral("/data/picture.svg"), r.filterIndex};
        });
        const FileDialogResult result = platform::runFileDialog(request);
        EXPECT_TRUE(result.accepted);
        EXPECT_EQ(result.fileName, QStringLiteral("/data/picture.svg"));
        EXPECT_EQ(result.filterIndex, 2);
        // ASSERT rather than EXPECT, so the test stops before indexing [0] of an empty list.
        ASSERT_EQ(responder.requests().size(), 1);
        EXPECT_EQ(responder.requests()[0].title, request.title);
        EXPECT_EQ(responder.requests()[0].filterIndex, 2);
        EXPECT_EQ(responder.requests()[0].defaultExtension, QStringLiteral("bmp"));

        // An inner responder takes over and hands back on leaving.
        {
            // A default-constructed FileDialogResult reads as not accepted.
            ScopedFileDialogResponder inner(
                [](const FileDialogRequest&) { return FileDialogResult{}; });
            EXPECT_FALSE(platform::runFileDialog(request).accepted);
        }
        // Once the inner responder is gone, the outer one answers again; its count of 2 shows the
        // inner responder's request was not recorded by the outer one.
        EXPECT_TRUE(platform::runFileDialog(request).accepted);
        EXPECT_EQ(responder.requests().size(), 2);
    }
}

// A name typed without an extension gets the chosen filter's extension, or defaultExtension when
// that filter is '*.*' or the index is out of range, as with 9 against three filters; the filter
// index comes back untouched.
TEST(FileDialogResponder, ANameWithoutExtensionGetsTheChosenFiltersOrTheDefault) {
    struct Case {
        const char* name;
        FileDialogRequest::Kind kind;
        const char* typed;
        int chosenFilter;
        const char* expected;
    };
    const Case cases[] = {
        {"bitmap filter", FileDialogRequest::Save, "/d/graph", 1, "/d/graph.bmp"},
        {"metafile filter, not the default extension", FileDialogRequest::Save, "/d/graph", 2,
         "/d/graph.svg"},
        {"all files: the default extension", FileDialogRequest::Save, "/d/graph", 3,
         "/d/graph.bmp"},
        {"an extension typed is kept", FileDialogRequest::Save, "/d/graph.png", 1, "/d/graph.png"},
        {"a trailing dot takes the extension", FileDialogRequest::Save, "/d/graph.", 2,
         "/d/graph.svg"},
        {"a dot in a folder name is no extension", FileDialogRequest::Save, "/d.x/graph", 1,
         "/d.x/graph.bmp"},
        {"filter index out of range: the default", FileDialogRequest::Save, "/d/graph", 9,
         "/d/graph.bmp"},
        {"open: a missing bare name gets the extension", FileDialogRequest::Open,
         "/nonexistent/run", 1, "/nonexistent/run.bmp"},
    };
    for (const Case& c : cases) {
        FileDialogRequest request;
        request.kind = c.kind;
        request.filter = kSaveFilter;
        request.defaultExtension = QStringLiteral("bmp");
        // Captures c by reference; the responder lives for one iteration only, so each case has
        // its own and none is left installed.
        ScopedFileDialogResponder responder([&](const FileDialogRequest&) {
            return FileDialogResult{true, QString::fromLatin1(c.typed), c.chosenFilter};
        });
        const FileDialogResult result = platform::runFileDialog(request);
        EXPECT_EQ(result.fileName, QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(result.filterIndex, c.chosenFilter) << c.name;
    }
}

// On Open, an existing file named without an extension keeps its bare name, unlike the missing
// '/nonexistent/run' above, which got '.bmp'.
TEST(FileDialogResponder, AnExistingFileOpenedByItsBareNameKeepsIt) {
    QTemporaryDir dir;
    // QTemporaryDir removes the file and its folder when the test ends.
    const QString bare = dir.filePath(QStringLiteral("README"));
    QFile f(bare);
    ASSERT_TRUE(f.open(QFile::WriteOnly));
    f.close();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.filter = QStringLiteral("Data files|*.spr");
    request.defaultExtension = QStringLiteral("spr");
    ScopedFileDialogResponder responder([&](const FileDialogRequest&) {
        return FileDialogResult{true, bare, 1};
    });
    EXPECT_EQ(platform::runFileDialog(request).fileName, bare);
}

// A cancelled result is returned as given: no extension is added even though the name lacks one.
TEST(FileDialogResponder, ACancelLeavesTheNameAlone) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.filter = kSaveFilter;
    request.defaultExtension = QStringLiteral("bmp");
    ScopedFileDialogResponder responder([](const FileDialogRequest&) {
        return FileDialogResult{false, QStringLiteral("/d/graph"), 1};
    });
    const FileDialogResult result = platform::runFileDialog(request);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.fileName, QStringLiteral("/d/graph"));
}

} // namespace
