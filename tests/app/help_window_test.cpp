/*
 * Checks what the Help and Hardware actions of the running program open, depending on which
 * documents lie beside it. Each test writes stub files into the program folder, then triggers an
 * action while a message responder and a document responder are in scope. This lets the test read
 * either the URL handed to the viewer or the text of the message box shown instead. The
 * parameterised cases cover the combinations of manual and device help file. Separate tests cover
 * a device with no help file, a desktop launcher found through PATH, and a viewer that refuses.
 * SetUp starts the simulated instrument and the program, and TearDown closes them.
 */
#include "program_fixture.h"

#include "platform/event_pump.h"
#include "platform/messages.h"
#include "platform/open_document_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>

namespace {

using platform::Button;
using platform::ScopedDocumentResponder;
using platform::ScopedMessageResponder;

// One row of the parameterised test: the action, which files exist, and the expected outcome. In
// every row of kCases exactly one of opened and message is set.
struct HelpCase {
    const char* name;
    bool hardware; // the "Hardware" action, else "Help"
    bool manualInstalled;
    bool deviceHelpInstalled;
    // Resolved against the program folder's URL. Because programPath_ ends in '/',
    // "doc/manual.html#hardware" becomes that folder's doc/manual.html with fragment "hardware";
    // without the slash the folder's last segment would be replaced.
    const char* opened;  // file opened, relative to the program folder, with its chapter; or none
    const char* message; // part of the message box shown instead
};

// With both files present, Hardware opens the device file. Without the device file it falls back
// to the manual's hardware chapter, and without the manual both actions show the same message.
const HelpCase kCases[] = {
    {"HelpOpensTheManual", false, true, true, "doc/manual.html", nullptr},
    {"HelpWithoutManualSaysSo", false, false, true, nullptr, "manual is not installed"},
    {"HardwareOpensTheDeviceHelpFile", true, true, true, "Korvane-9_ru.chm", nullptr},
    {"HardwareWithoutDeviceHelpOpensTheHardwareChapter", true, true, false,
     "doc/manual.html#hardware", nullptr},
    {"HardwareWithoutEitherSaysTheManualIsMissing", true, false, false, nullptr,
     "manual is not installed"},
};

class HelpWindowTest : public ProgramTest {
protected:
    // The quiet responder answers any box raised at startup, and the assertion that it saw none
    // keeps later responders to the boxes caused by the action alone.
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
    }
    // Closes only while the program is up and not already closing, answering Yes to any question
    // at close.
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }
    // Only the file's existence matters to the program, so a minimal page is written; mkpath
    // creates "doc" first when the relative path has one.
    void install(const QString& relative) {
        const QString file = programPath_ + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<html></html>");
    }
    void trigger(bool hardware) { (hardware ? form().aHelpHard : form().aHelp)->trigger(); }
};

class HelpActionTest : public HelpWindowTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpActionTest, OpensTheRightDocument) {
    const HelpCase& c = GetParam();
    if (c.manualInstalled)
        install(QStringLiteral("doc/manual.html"));
    if (c.deviceHelpInstalled)
        install(QStringLiteral("Korvane-9_ru.chm"));

    // Both responders are installed before the trigger, so the box texts and the URLs given to the
    // viewer are recorded for the checks below.
    ScopedMessageResponder boxes;
    ScopedDocumentResponder viewer;
    trigger(c.hardware);

    if (c.opened) {
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
        ASSERT_EQ(viewer.urls().size(), 1);
        const QUrl expected = QUrl::fromLocalFile(programPath_).resolved(QUrl(c.opened));
        EXPECT_EQ(viewer.urls()[0], expected) << viewer.urls()[0].toString().toStdString();
        EXPECT_TRUE(viewer.urls()[0].isLocalFile());
    } else {
        EXPECT_TRUE(viewer.urls().isEmpty());
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String(c.message)))
            << boxes.texts()[0].toStdString();
        // The message names the file that is missing.
        EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String("manual.html")));
    }
}

// The generator names each instance after its row, so a failure reads as the case it came from.
INSTANTIATE_TEST_SUITE_P(Actions, HelpActionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A device name without a help file of its own (any but the two named ones) gets the hardware
// chapter even when another device's help file lies beside the program.
TEST_F(HelpWindowTest, DeviceWithoutHelpFileGetsTheHardwareChapter) {
    install(QStringLiteral("doc/manual.html"));
    install(QStringLiteral("Korvane-9_ru.chm"));
    // An empty DeviceHelp stands for a device without a help file of its own. The installed help
    // file stays in place to show that it is not picked up.
    form().DeviceHelp.clear();
    ScopedMessageResponder boxes;
    ScopedDocumentResponder viewer;
    form().aHelpHard->trigger();
    ASSERT_EQ(viewer.urls().size(), 1);
    EXPECT_EQ(viewer.urls()[0].fragment(), QStringLiteral("hardware"));
    EXPECT_TRUE(viewer.urls()[0].toLocalFile().endsWith(QLatin1String("/doc/manual.html")));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Where the desktop's launcher (xdg-open) is there, starting it says nothing about the manual
// being shown: its answer decides. "not opened" comes when it reports that no viewer took the
// manual, and nothing when one did.
TEST_F(HelpWindowTest, ALauncherThatFindsNoViewerIsReported) {
    install(QStringLiteral("doc/manual.html"));
    struct Case {
        const char* what;
        int exitCode;
        bool reported;
    };
    const Case cases[] = {
        {"no viewer for the type", 3, true},
        {"the viewer failed", 4, true},
        {"handed to a viewer", 0, false},
    };
    // The fake launcher's folder is put first on PATH so it is found before any system xdg-open.
    const QString bin = path(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString launcher = bin + QStringLiteral("/xdg-open");
    const QString handed = path(QStringLiteral("handed.txt"));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(handed);
        {
            QFile f(launcher);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The script records its first argument in the handed file and exits with the case's
            // code. Exit codes 3 and 4 must be reported; 0 must not.
            f.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nexit %2\n")
                        .arg(handed)
                        .arg(c.exitCode)
                        .toUtf8());
        }
        // Owner execute permission is what lets the shell run the freshly written script.
        QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ScopedMessageResponder boxes;
        form().aHelp->trigger();
        // The launcher answers in its own time: wait until it has run and the program has heard
        // its answer (no process of its own is left).
        QElapsedTimer waited;
        waited.start();
        // The handed file appears before the launcher exits, so the wait also needs no QProcess
        // left. Otherwise the check could run before the program has read the exit code; the 30 s
        // limit ends a hung run.
        platform::pumpUntil([&] {
            return !boxes.texts().isEmpty() || waited.hasExpired(30000) ||
                   (QFile::exists(handed) && qApp->findChildren<QProcess*>().isEmpty());
        });
        QFile url(handed);
        ASSERT_TRUE(url.open(QIODevice::ReadOnly));
        // The launcher was given the manual's path, whatever it then answered.
        EXPECT_TRUE(url.readAll().trimmed().endsWith("doc/manual.html"));
        if (c.reported) {
            ASSERT_EQ(boxes.texts().size(), 1);
            EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String("could not be opened")));
            EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String("manual.html")));
        } else {
            EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
        }
    }
    qputenv("PATH", savedPath);
}

TEST_F(HelpWindowTest, ViewerThatCannotOpenIsReported) {
    install(QStringLiteral("doc/manual.html"));
    ScopedMessageResponder boxes;
    // This responder records the URL but reports the open as failed, so one URL is offered and one
    // box follows.
    ScopedDocumentResponder refusing(false);
    form().aHelp->trigger();
    EXPECT_EQ(refusing.urls().size(), 1);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String("could not be opened")));
}

} // namespace
