/*
 * Checks the about box, which reads the controller version from the instrument over a simulated
 * link and fills its labels from the configured device name. It also checks that the box registers
 * itself in the shared auxiliary state. The fixture copies the global settings and writes them
 * back in TearDown, so each test can change repair mode, device setup, name and program path
 * freely. A ScopedMessageResponder answers every message box with Ok and records it. The link's
 * server trace shows how many version requests were sent, and an empty trace shows the instrument
 * was never asked.
 */
#include "auxiliary/about_dialog.h"

#include "platform/messages.h"
#include "state/auxiliary_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// The exact bytes of the version request; readInfoFrames counts the traced frames that equal it.
const std::vector<std::uint8_t> kReadInfoFrame{0x55, 7};

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // settings() is shared by all tests, so the copy taken here is what TearDown restores.
        saved_ = settings();
        settings().RepairMode = true;
        settings().DeviceSet = true;
        settings().DeviceName = QStringLiteral("Korvane-9");
        // The program's folder holds the model's picture.
        settings().ProgramPath = QStringLiteral(KORVANE_SOURCE_DIR "/resources/");
    }
    void TearDown() override { settings() = saved_; }

    // The label texts the box keeps when it does not fill them from the device name and the
    // instrument's answer.
    static void expectDesignTexts(const TAboutBox& box) {
        EXPECT_EQ(box.ProductName->text(), QStringLiteral("Korvane 9"));
        EXPECT_EQ(box.Version->text(), QStringLiteral("Version 9"));
        EXPECT_EQ(box.Label2->text(), QStringLiteral("for.."));
        EXPECT_EQ(box.Label1->text(), QStringLiteral("Controller version"));
        EXPECT_EQ(box.Label3->text(), QStringLiteral("Release  5"));
    }
    // Each traced frame equal to kReadInfoFrame adds one (the bool converts to 0 or 1), so two
    // boxes built on one link give 2.
    static int readInfoFrames(SimulatedLink& link) {
        int n = 0;
        for (const auto& entry : link.server().trace())
            n += entry.bytes == kReadInfoFrame;
        return n;
    }

    Settings saved_;
};

TEST_F(AboutBoxTest, ShowsTheControllerVersionInQuotes) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    ScopedMessageResponder answer(Button::Ok);
    TAboutBox box;
    // No message box appeared; on failure the recorded texts are joined with '|' to show which
    // ones did.
    EXPECT_TRUE(answer.texts().isEmpty()) << answer.texts().join('|').toStdString();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.Label3->text(), QStringLiteral("\"PelionSPR v1.2\""));
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Korvane-9"));
    EXPECT_EQ(box.Label2->text(), QStringLiteral("For \"Korvane-9\" devices"));
    EXPECT_EQ(box.Label1->text(), QStringLiteral("Controller version "));
    EXPECT_EQ(box.Version->text(), QStringLiteral("Version 9"));
    EXPECT_EQ(readInfoFrames(link), 1);
    // The box stores itself as the current about box in the shared auxiliary state.
    EXPECT_EQ(auxiliaryState().AboutBox, &box);

    // A new box asks again and takes the reference over.
    auto second = std::make_unique<TAboutBox>();
    EXPECT_EQ(readInfoFrames(link), 2);
    EXPECT_EQ(auxiliaryState().AboutBox, second.get());
    second.reset();
    // Destroying the newest box sets the reference to nullptr even though the first box is still
    // alive.
    EXPECT_EQ(auxiliaryState().AboutBox, nullptr);
}

TEST_F(AboutBoxTest, SilentInstrumentGivesUnknown) {
    sim::ServerOptions options;
    // Every frame is dropped, so the request gets no reply; the box still sends it once and shows
    // "Unknown" in quotes.
    options.faults.dropPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    ScopedMessageResponder answer(Button::Ok);
    TAboutBox box;
    EXPECT_EQ(box.Label3->text(), QStringLiteral("\"Unknown\""));
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Korvane-9"));
    EXPECT_EQ(readInfoFrames(link), 1);
}

TEST_F(AboutBoxTest, DeviceNotSetUpSendsNothing) {
    // With DeviceSet false the box neither queries the instrument nor replaces its design texts.
    settings().DeviceSet = false;
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    ScopedMessageResponder answer(Button::Ok);
    TAboutBox box;
    EXPECT_TRUE(answer.texts().isEmpty());
    expectDesignTexts(box);
    EXPECT_TRUE(link.server().trace().empty());
}

TEST_F(AboutBoxTest, MissingPictureIsReportedAndTheDesignTextsStay) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // An empty temporary folder as the program path, so the model's picture cannot be found there.
    settings().ProgramPath = empty.path() + QLatin1Char('/');
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    ScopedMessageResponder answer(Button::Ok);
    TAboutBox box;
    // Exactly one error message naming the picture file; after it the box sends nothing and keeps
    // its design texts.
    ASSERT_EQ(answer.requests().size(), 1);
    EXPECT_EQ(answer.requests()[0].icon, platform::Icon::Error);
    EXPECT_TRUE(answer.texts()[0].contains(QStringLiteral("norvik--9-1.jpg")));
    expectDesignTexts(box);
    EXPECT_TRUE(link.server().trace().empty());
}

TEST_F(AboutBoxTest, OtherModelsNeedNoPicture) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    settings().ProgramPath = empty.path() + QLatin1Char('/');
    // A different model needs no picture, so the empty folder causes no message and the version is
    // read as usual.
    settings().DeviceName = QStringLiteral("Tesmora-6");
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    ScopedMessageResponder answer(Button::Ok);
    TAboutBox box;
    EXPECT_TRUE(answer.texts().isEmpty());
    EXPECT_EQ(box.Label2->text(), QStringLiteral("For \"Tesmora-6\" devices"));
    EXPECT_EQ(box.Label3->text(), QStringLiteral("\"PelionSPR v1.2\""));
}

} // namespace
