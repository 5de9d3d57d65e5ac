#include "program_fixture.h"

#include "platform/messages.h"
#include "platform/open_document_ui.h"

#include <QUrl>

namespace {

using platform::Button;
using platform::ScopedDocumentResponder;
using platform::ScopedMessageResponder;

struct HelpCase {
    const char* name;
    bool hardware; // the "Hardware" action, else "Help"
    bool manualInstalled;
    bool deviceHelpInstalled;
    const char* opened;  // file opened, relative to the program folder, with its chapter; or none
    const char* message; // part of the message box shown instead
};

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
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }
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
        EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String("manual.html")));
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, HelpActionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A device name without a help file of its own (any but the two named ones) gets the hardware
// chapter even when another device's help file lies beside the program.
TEST_F(HelpWindowTest, DeviceWithoutHelpFileGetsTheHardwareChapter) {
    install(QStringLiteral("doc/manual.html"));
    install(QStringLiteral("Korvane-9_ru.chm"));
    form().DeviceHelp.clear();
    ScopedMessageResponder boxes;
    ScopedDocumentResponder viewer;
    form().aHelpHard->trigger();
    ASSERT_EQ(viewer.urls().size(), 1);
    EXPECT_EQ(viewer.urls()[0].fragment(), QStringLiteral("hardware"));
    EXPECT_TRUE(viewer.urls()[0].toLocalFile().endsWith(QLatin1String("/doc/manual.html")));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(HelpWindowTest, ViewerThatCannotOpenIsReported) {
    install(QStringLiteral("doc/manual.html"));
    ScopedMessageResponder boxes;
    ScopedDocumentResponder refusing(false);
    form().aHelp->trigger();
    EXPECT_EQ(refusing.urls().size(), 1);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains(QLatin1String("could not be opened")));
}

} // namespace
