/*
 * Checks the widget-based handlers behind the platform's message boxes and cursor. makeMessageBox
 * builds a QMessageBox from a MessageRequest, and buttonFromStandard maps the pressed standard
 * button back to the platform's Button answer. installWidgetHandlers puts real handlers behind
 * platform::messageBox and setCursor. The fixture installs them for each test and afterwards
 * restores the earlier message handler and clears the cursor and wave-player handlers. A
 * ScopedMessageResponder still answers over those real handlers.
 */
#include "platform/widget_handlers_ui.h"

#include "platform/sound.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::Button;
using platform::Cursor;
using platform::Icon;
using platform::MessageRequest;

// Each request gives text, caption, button flags and icon; an empty caption gets the program's
// default caption, and the text is shown as plain text.
TEST(MessageBoxHandler, BuildsTheBoxTheRequestDescribes) {
    struct Case {
        MessageRequest request;
        QString caption;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {{QStringLiteral("Error of \"Slope2\" procedure.\nPort closed"),
          {},
          platform::OkButton,
          Icon::Error},
         QStringLiteral("Korvane-9"),
         QMessageBox::Ok,
         QMessageBox::Critical},
        {{QStringLiteral("          Ok?           "), QStringLiteral("Delta Y"), platform::YesNo,
          Icon::Question},
         QStringLiteral("Delta Y"),
         QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Question},
        {{QStringLiteral("Save kinetics?"), {}, platform::YesNoCancel, Icon::Warning},
         QStringLiteral("Korvane-9"),
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Warning},
        {{QStringLiteral("Ready"), {}, platform::OkCancel, Icon::None},
         QStringLiteral("Korvane-9"),
         QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::NoIcon},
        // A request without buttons still gets one to close the box with.
        {{QStringLiteral("x"), {}, 0u, Icon::Information},
         QStringLiteral("Korvane-9"),
         QMessageBox::Ok,
         QMessageBox::Information},
    };
    for (const Case& c : cases) {
        const auto box = platform::makeMessageBox(c.request);
        EXPECT_EQ(box->text(), c.request.text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText) << "texts with '<' must show as typed";
        EXPECT_EQ(box->windowTitle(), c.caption);
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.request.text.toStdString();
        EXPECT_EQ(box->icon(), c.icon);
    }
}

// Each standard button maps to the Button of the same name, and NoButton maps to None.
TEST(MessageBoxHandler, ThePressedButtonIsTheAnswer) {
    const std::pair<QMessageBox::StandardButton, Button> cases[] = {
        {QMessageBox::Ok, Button::Ok},         {QMessageBox::Cancel, Button::Cancel},
        {QMessageBox::Yes, Button::Yes},       {QMessageBox::No, Button::No},
        {QMessageBox::Abort, Button::Abort},   {QMessageBox::Retry, Button::Retry},
        {QMessageBox::Ignore, Button::Ignore}, {QMessageBox::NoButton, Button::None},
    };
    for (const auto& [standard, answer] : cases)
        EXPECT_EQ(platform::buttonFromStandard(standard), answer) << int(standard);
}

// Installs the real handlers for one test and takes them out again, so that no later test in
// the process can meet a real modal box.
class InstalledHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty handler is set first so the real ones install over nothing, and the handler it
        // returns is kept for TearDown.
        previous_ = platform::setMessageHandler({});
        platform::installWidgetHandlers();
    }
    void TearDown() override {
        // Resets the cursor while the real cursor handler is still installed, so no override
        // cursor outlives the test.
        platform::setCursor(Cursor::Default);
        platform::setMessageHandler(std::move(previous_));
        platform::setCursorHandler({});
        platform::setWavePlayer({});
    }

private:
    platform::MessageHandler previous_;
};

// Escape and the close button of the title bar answer Cancel wherever the box has one: the
// procedures that offer it end on it instead of taking a No.
TEST_F(InstalledHandlers, EscapeAndClosingABoxWithCancelAnswerCancel) {
    // Covers all four mixes of closing method and button set; both sets contain Cancel, which is
    // the answer expected.
    for (const bool closeIt : {false, true}) {
        for (const unsigned buttons :
             {unsigned(platform::YesNoCancel), platform::YesButton | platform::CancelButton}) {
            int tries = 0;
            QTimer poll;
            poll.setInterval(10);
            // Polls every 10 ms for the modal box that messageBox opens, and once it appears sends
            // it Escape or closes it; after 1000 tries, about 10 seconds, it gives up, and the
            // wrong answer then fails the check.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box) {
                    if (++tries > 1000)
                        poll.stop(); // the box never came: the answer below shows it
                    return;
                }
                poll.stop();
                if (closeIt) {
                    box->close();
                } else {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(box, &escape);
                }
            });
            poll.start();
            // messageBox runs the box modally, which lets the timer fire meanwhile; the streamed
            // values name the failing case.
            EXPECT_EQ(platform::messageBox(QStringLiteral("Go on?"), buttons, Icon::Question),
                      Button::Cancel)
                << closeIt << ' ' << buttons;
        }
    }
}

TEST_F(InstalledHandlers, AResponderStillAnswersOverTheRealMessageHandler) {
    // The responder answers No without showing a box and records the text it was asked.
    platform::ScopedMessageResponder responder(Button::No);
    EXPECT_EQ(platform::messageBox(QStringLiteral("Save?"), platform::YesNo), Button::No);
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("Save?")});
}

TEST_F(InstalledHandlers, TheCursorHandlerSetsAndRestoresTheApplicationCursor) {
    const std::pair<Cursor, Qt::CursorShape> cases[] = {
        {Cursor::Busy, Qt::WaitCursor},
        {Cursor::Forbidden, Qt::ForbiddenCursor},
        {Cursor::SplitVertical, Qt::SplitVCursor},
        {Cursor::SplitHorizontal, Qt::SplitHCursor},
    };
    for (const auto& [cursor, shape] : cases) {
        platform::setCursor(cursor);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), shape);
    }
    // One Default undoes any number of changes.
    platform::setCursor(Cursor::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    platform::setCursor(Cursor::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
