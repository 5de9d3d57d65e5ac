/*
 * Drives the program's file windows end to end. Each test starts the program on the simulated
 * instrument and acts through menu actions, popup items or fileWindows() calls. It then checks the
 * charts, the global measure and settings state, and the files written in the current directory.
 * File dialogs and message boxes never show: scoped responders answer them with a fixed result or
 * button, and they record each request and message text for the checks.
 */
#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "files/data_file.h"
#include "files/file_windows_ui.h"
#include "files/view_window.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/curve_state.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

using platform::Button;
using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

// Builds a path under the build-time KORVANE_TEST_DATA folder, so fixture("curve.sp1") names
// KORVANE_TEST_DATA/files/curve.sp1.
QString fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/files/") + QLatin1String(name);
}

class FileWindowsTest : public ProgramTest {
protected:
    // The instrument and device set-up come before startProgram, and connectWindows is set before
    // it so the window wiring is in place when the program starts; the responder without a button
    // absorbs any box raised during start.
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        options_.connectWindows = connectProgramWindows;
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    void TearDown() override {
        // Closes only a program that is still open and not already closing, with Yes answering any
        // confirmation; the curve windows pointer is then cleared so a later test cannot reach a
        // window of this program.
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        setCurveWindows(nullptr);
        ProgramTest::TearDown();
    }
};

TEST_F(FileWindowsTest, ViewWindowOverlaysFilesOfOneKind) {
    form().aViewing->trigger();
    TKineticGraph* view = fileWindows()->viewWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "View...");

    ScopedMessageResponder answers;
    // The first file names the chart and adds one series per channel, and channel 2 holds one
    // point fewer than channel 1.
    ASSERT_TRUE(view->AddFileNamed(fixture("curve.sp1")));
    EXPECT_EQ(view->chart()->title(), "curve.sp1");
    ASSERT_EQ(view->chart()->seriesCount(), 2);
    EXPECT_EQ(view->chart()->seriesTitle(0), "1-curve.sp1 (channel 1)");
    EXPECT_EQ(view->chart()->pointCount(0), 4);
    EXPECT_EQ(view->chart()->pointCount(1), 3);

    // A file of the other kind is refused with kViewCurveMismatch as the only message, and both
    // series stay in place.
    EXPECT_FALSE(view->AddFileNamed(fixture("temperature.sp2")));
    EXPECT_EQ(answers.texts(), QStringList{kViewCurveMismatch});
    EXPECT_EQ(view->chart()->seriesCount(), 2);

    // Clearing empties the chart, so the temperature files are now accepted; each adds two series,
    // 2 + 2 = 4, and the title joins the names with " || ".
    view->ClearClick();
    EXPECT_EQ(view->chart()->seriesCount(), 0);
    ASSERT_TRUE(view->AddFileNamed(fixture("temperature.sp2")));
    ASSERT_TRUE(view->AddFileNamed(fixture("old_temperature.sp2")));
    EXPECT_EQ(view->chart()->title(), "temperature.sp2 || old_temperature.sp2");
    EXPECT_EQ(view->chart()->seriesCount(), 4);
    EXPECT_EQ(measureState().BaseMode, 2); // "degree"
}

// readDataFile routes a curve file to the curve window, which takes the file name as title and
// caption and draws the file's two channels as its last two series.
TEST_F(FileWindowsTest, ReadDataFilePlotsACurveFileIntoTheCurveWindow) {
    ScopedMessageResponder answers;
    ASSERT_TRUE(form().hooks.readDataFile(fixture("curve.sp1")));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    TSPR1* window = curveWindows()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "curve.sp1");
    EXPECT_EQ(curveDisplay().CurveFileCaption, "curve.sp1");
    EXPECT_EQ(curveDisplay().CurveAxisRange, (std::array<int, 4>{1, 5, 0, 3700}));
    EXPECT_EQ(window->chart()->pointCount(window->n_series - 2), 4);
    EXPECT_EQ(window->chart()->pointCount(window->n_series - 1), 3);
    EXPECT_EQ(measureState().CurveData->at(1, 4), 1350);
}

// Answering No to the single temperature window question still fills the kinetics buffer with
// three points, marks the cycle done and draws them in the kinetics window.
TEST_F(FileWindowsTest, ReadDataFileFillsKineticsAndAsksForTheTemperatureOnce) {
    ScopedMessageResponder answers(Button::No);
    ASSERT_TRUE(form().hooks.readDataFile(fixture("temperature.sp2")));
    EXPECT_EQ(answers.texts(), QStringList{"Make of Temperature window ?"});
    EXPECT_EQ(measureState().KinPointIndex, 3);
    EXPECT_DOUBLE_EQ(measureState().KinData->at(1, 2), 25930.5);
    EXPECT_TRUE(appState().CycleDone);

    // The kinetics window draws every point read, the last one included: with the default
    // "Difference1-2" as the difference of the channels (series 5).
    ASSERT_NE(kineticsWindows(), nullptr);
    TSPR2* kinetics = kineticsWindows()->window();
    ASSERT_NE(kinetics, nullptr);
    EXPECT_EQ(kinetics->chart()->pointCount(4), 3);
}

// Seeds five kinetics points, indices 1 to 5 in rows 0 to 2 of KinData, then saves through the
// dialog, cancels a save, picks a format that cannot hold the data, and lets AutoSave fail.
TEST_F(FileWindowsTest, SaveKineticsThenCancelThenAutoSaveIntoAMissingFolder) {
    auto& m = measureState();
    m.allocateBuffers();
    for (int i = 1; i <= 5; ++i) {
        m.KinData->set(0, i, i * 10);
        m.KinData->set(1, i, 100 + i);
        m.KinData->set(2, i, 200 + i);
    }
    m.KinPointIndex = 5;
    m.KinShown = 5;
    m.LastMode = ModeKinetic;
    const QString target = QDir::current().filePath("run.sp2");
    {
        ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
            return FileDialogResult{true, target, 1};
        });
        ScopedMessageResponder answers;
        fileWindows()->SaveData("SPR 2");
        ASSERT_EQ(dialog.requests().size(), 1);
        EXPECT_EQ(dialog.requests()[0].title, " Save SPR2 to file");
        EXPECT_TRUE(dialog.requests()[0].filter.contains("Metafiles |*.svg"));
        EXPECT_TRUE(answers.texts().isEmpty());
    }
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray written = saved.readAll();
    // The file opens with "spr3" and the point count 5 and holds 3 + 5 = 8 line ends, one per
    // point plus three; the chosen path becomes settings().lastDataFile.
    EXPECT_TRUE(written.startsWith("spr3       5 "));
    EXPECT_EQ(written.count('\n'), 3 + 5);
    EXPECT_EQ(settings().lastDataFile, target);
    {
        ScopedFileDialogResponder dialog([](const FileDialogRequest&) {
            return FileDialogResult{false, {}, 1};
        });
        // A cancel says nothing.
        ScopedMessageResponder answers;
        fileWindows()->SaveData("SPR 2");
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    }
    {
        // "All files" with a name that is no picture: nothing to save it as.
        ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
            return FileDialogResult{true, QDir::current().filePath("run.dat"), 4};
        });
        ScopedMessageResponder answers;
        fileWindows()->SaveData("SPR 2");
        EXPECT_EQ(answers.texts(), QStringList{"Can not save this graphic to this format."});
        EXPECT_FALSE(QFile::exists(QDir::current().filePath("run.dat")));
    }
    {
        settings().autoSaveOn = true;
        // The auto-save target lies in a folder that does not exist, so the write fails: one
        // message ending in "AutoSave disabled." appears and both autoSaveOn and autoSaveRequested
        // are cleared.
        settings().autoSaveKineticsFile = QDir::current().filePath("missing/auto.sp2");
        fileWindows()->autoSaveRequested = true;
        ScopedMessageResponder answers;
        fileWindows()->AutoSave();
        ASSERT_EQ(answers.texts().size(), 1);
        EXPECT_TRUE(answers.texts()[0].endsWith("\nAutoSave disabled."));
        EXPECT_FALSE(settings().autoSaveOn);
        EXPECT_FALSE(fileWindows()->autoSaveRequested);
        fileWindows()->AutoSave(); // switched off: no second report
        EXPECT_EQ(answers.texts().size(), 1);
    }
}

// Yes answers the temperature window question; curveDataPresent is set and the idle actions
// re-enabled before the test checks that Export CSV is enabled.
TEST_F(FileWindowsTest, ExportCsvOfTheReadKinetics) {
    ScopedMessageResponder answers(Button::Yes);
    ASSERT_TRUE(form().hooks.readDataFile(fixture("old_temperature.sp2")));
    const QString target = QDir::current().filePath("k.csv");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, target, 1};
    });
    measureState().curveDataPresent = true;
    form().enableIdleActions(true);
    ASSERT_TRUE(form().aExportCsv->isEnabled());
    form().aExportCsv->trigger(); // the File menu's "Export CSV"
    ASSERT_EQ(dialog.requests().size(), 1);
    QFile csv(target);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // Splitting on '\n' gives the header, two data rows and the empty piece after the last line
    // end; rows keep their '\r' because lines end in CR LF.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("time (min),channel 1 (degree)"));
    EXPECT_EQ(lines[1], "0,72,72.1,0,24.5\r");
}

// Returns the first action whose text matches exactly, or nullptr, which the callers' ASSERT_NE
// checks catch.
QAction* menuItem(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Splits a CSV on '\n' and drops the empty piece after the final line end, so rows keep their
// '\r'; a file that cannot be opened gives an empty list, which the size assertions catch.
QList<QByteArray> csvLines(const QString& fileName) {
    QFile csv(fileName);
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = csv.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Each chart window's own "Export CSV" writes that window's data, whichever window was active;
// a cancelled dialog writes nothing.
TEST_F(FileWindowsTest, ChartWindowsExportTheirOwnDataAsCsv) {
    ScopedMessageResponder answers(Button::Yes);
    ASSERT_TRUE(form().hooks.readDataFile(fixture("curve.sp1")));
    ASSERT_TRUE(form().hooks.readDataFile(fixture("old_temperature.sp2")));
    TSPR1* curve = curveWindows()->window();
    TSPR2* kinetics = kineticsWindows()->window();
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(kinetics, nullptr);
    QAction* curveItem = menuItem(curve->PopupMenu2, "Export CSV");
    QAction* kineticsItem = menuItem(kinetics->PopupMenu2, "Export CSV");
    ASSERT_NE(curveItem, nullptr);
    ASSERT_NE(kineticsItem, nullptr);

    const QString target = QDir::current().filePath("window.csv");
    {
        // Both items ask for a file, with "csv" as the default extension, and a cancel writes
        // nothing.
        ScopedFileDialogResponder cancel([](const FileDialogRequest&) {
            return FileDialogResult{false, {}, 1};
        });
        curveItem->trigger();
        kineticsItem->trigger();
        ASSERT_EQ(cancel.requests().size(), 2);
        EXPECT_EQ(cancel.requests()[0].defaultExtension, "csv");
    }
    EXPECT_FALSE(QFile::exists(target));

    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, target, 1};
    });
    // The kinetics window is made active before the curve item fires, so the rows show that the
    // export follows the item's own window and not the active one.
    form().mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(kinetics->parentWidget()));
    curveItem->trigger();
    const QList<QByteArray> curveRows = csvLines(target);
    // Header plus the four channel 1 points, each row holding the angle and both channels;
    // 0.3333333333333333 is 120 / 360.
    ASSERT_EQ(curveRows.size(), 5);
    EXPECT_EQ(curveRows[0], "angle (degree),channel 1 (counts),channel 2 (counts)\r");
    // "spr1" positions are drawn at position / 360.
    EXPECT_EQ(curveRows[1], "0.3333333333333333,1500,1600\r");
    EXPECT_EQ(curveRows[4], "0.35833333333333334,1350,1500\r");

    form().mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(curve->parentWidget()));
    kineticsItem->trigger();
    const QList<QByteArray> kineticsRows = csvLines(target);
    ASSERT_EQ(kineticsRows.size(), 3);
    EXPECT_TRUE(kineticsRows[0].startsWith("time (min),channel 1 (degree),channel 2 (degree)"));
    EXPECT_EQ(kineticsRows[1], "0,72,72.1,0,24.5\r");
    // indexOf(',', 2) skips the comma at index 1 and finds the second one, so left() keeps the
    // time and channel 1 of the second point, "1,72.02916666666667".
    EXPECT_EQ(kineticsRows[2].left(kineticsRows[2].indexOf(',', 2)), "1,72.02916666666667");
    EXPECT_EQ(dialog.requests().size(), 2);
    EXPECT_TRUE(answers.texts().filter("Error").isEmpty());
}

// The view window exports through PopupMenu1 and writes one row per drawn point of each series,
// with the series title first.
TEST_F(FileWindowsTest, ViewWindowExportsEverySeriesAsCsv) {
    form().aViewing->trigger();
    TKineticGraph* view = fileWindows()->viewWindow();
    ASSERT_NE(view, nullptr);
    QAction* item = menuItem(view->PopupMenu1, "Export CSV");
    ASSERT_NE(item, nullptr);
    const QString target = QDir::current().filePath("view.csv");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, target, 1};
    });
    item->trigger(); // an empty window has nothing to export
    EXPECT_TRUE(dialog.requests().isEmpty());

    ScopedMessageResponder answers;
    ASSERT_TRUE(view->AddFileNamed(fixture("curve.sp1")));
    item->trigger();
    const QList<QByteArray> rows = csvLines(target);
    // Channel 1 has four points, channel 2 three (a zero intensity is not drawn).
    ASSERT_EQ(rows.size(), 1 + 4 + 3);
    EXPECT_EQ(rows[0], "series,angle (degree),intensity (counts)\r");
    EXPECT_EQ(rows[1], "1-curve.sp1 (channel 1),0.3333333333333333,1500\r");
    // Rows 1 to 4 are channel 1, so channel 2 starts at row 5 with the same first angle.
    EXPECT_EQ(rows[5], "2-curve.sp1 (channel 2),0.3333333333333333,1600\r");
    EXPECT_EQ(rows[6], "2-curve.sp1 (channel 2),0.35,1450\r");

    QFile::remove(target);
    ScopedFileDialogResponder cancel([](const FileDialogRequest&) {
        return FileDialogResult{false, {}, 1};
    });
    item->trigger();
    EXPECT_EQ(cancel.requests().size(), 1);
    EXPECT_FALSE(QFile::exists(target));
}

// SaveResults takes the name by reference and offers it as the dialog's fileName; a cancel leaves
// it and writes nothing, and an accepted dialog replaces it with the chosen path and writes the
// text followed by CR LF.
TEST_F(FileWindowsTest, SaveResultsWritesOneLineOrNothing) {
    QString name = "*.txt";
    const QString target = QDir::current().filePath("results.txt");
    {
        ScopedFileDialogResponder cancel([](const FileDialogRequest&) {
            return FileDialogResult{false, {}, 1};
        });
        fileWindows()->SaveResults(name, "ka = 1.5E+0003");
        EXPECT_EQ(cancel.requests()[0].fileName, "*.txt");
    }
    EXPECT_EQ(name, "*.txt");
    EXPECT_FALSE(QFile::exists(target));
    ScopedFileDialogResponder accept([&](const FileDialogRequest&) {
        return FileDialogResult{true, target, 1};
    });
    fileWindows()->SaveResults(name, "ka = 1.5E+0003");
    EXPECT_EQ(name, target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ka = 1.5E+0003\r\n"));
}

} // namespace
