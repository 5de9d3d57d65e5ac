#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Every modal message box of the program goes through here. The windows library installs a
// handler that shows a real box; tests install a responder that records the text and answers.
namespace platform {

enum class Button { None = 0, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

enum ButtonSet : unsigned {
    OkButton = 1u << 0,
    CancelButton = 1u << 1,
    YesButton = 1u << 2,
    NoButton = 1u << 3,
    OkCancel = OkButton | CancelButton,
    YesNo = YesButton | NoButton,
    YesNoCancel = YesButton | NoButton | CancelButton,
};

enum class Icon { None, Information, Warning, Error, Question };

struct MessageRequest {
    QString text;
    QString caption;
    unsigned buttons = OkButton;
    Icon icon = Icon::None;
};

using MessageHandler = std::function<Button(const MessageRequest&)>;

// Shows a modal box and returns the button pressed. Without an installed handler the text goes
// to the diagnostic log and the first button of the set is taken.
Button messageBox(const QString& text, unsigned buttons = OkButton, Icon icon = Icon::None,
                  const QString& caption = {});

// The plain box with one OK button, the most common kind.
void showMessage(const QString& text);

// Installs the handler and returns the one it replaces.
MessageHandler setMessageHandler(MessageHandler handler);

// For tests: answers every box with a fixed button (or with a function of the request) and
// keeps every request, restoring the previous handler when it goes out of scope.
class ScopedMessageResponder {
public:
    explicit ScopedMessageResponder(Button answer = Button::Ok);
    explicit ScopedMessageResponder(std::function<Button(const MessageRequest&)> answer);
    ~ScopedMessageResponder();
    ScopedMessageResponder(const ScopedMessageResponder&) = delete;
    ScopedMessageResponder& operator=(const ScopedMessageResponder&) = delete;

    const QList<MessageRequest>& requests() const { return requests_; }
    QStringList texts() const;

private:
    QList<MessageRequest> requests_;
    MessageHandler previous_;
};

} // namespace platform
