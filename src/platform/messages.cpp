/*
 * Routes message boxes through a handler kept in a function-local static. With no handler
 * installed, the text goes to the warning log and the first button offered counts as the answer.
 * ScopedMessageResponder installs a handler that records each request and returns a fixed or
 * computed answer, then restores the previous handler when destroyed.
 */
#include "platform/messages.h"

#include <QDebug>

namespace platform {
namespace {

MessageHandler& handler() {
    static MessageHandler current;
    return current;
}

// Priority is Ok, Yes, No, Cancel, whatever the bit order, so Yes|No answers Yes; no buttons gives
// None.
Button firstButtonOf(unsigned buttons) {
    if (buttons & OkButton)
        return Button::Ok;
    if (buttons & YesButton)
        return Button::Yes;
    if (buttons & NoButton)
        return Button::No;
    if (buttons & CancelButton)
        return Button::Cancel;
    return Button::None;
}

} // namespace

Button messageBox(const QString& text, unsigned buttons, Icon icon, const QString& caption) {
    MessageRequest request{text, caption, buttons, icon};
    if (handler())
        return handler()(request);
    qWarning().noquote() << "message:" << text;
    return firstButtonOf(buttons);
}

void showMessage(const QString& text) {
    messageBox(text, OkButton);
}

MessageHandler setMessageHandler(MessageHandler next) {
    MessageHandler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

ScopedMessageResponder::ScopedMessageResponder(Button answer)
    : ScopedMessageResponder([answer](const MessageRequest&) { return answer; }) {}

ScopedMessageResponder::ScopedMessageResponder(
    std::function<Button(const MessageRequest&)> answer) {
    // The handler captures this, so the responder must not move while it is installed.
    previous_ = setMessageHandler([this, answer](const MessageRequest& request) {
        requests_.append(request);
        return answer(request);
    });
}

ScopedMessageResponder::~ScopedMessageResponder() {
    setMessageHandler(std::move(previous_));
}

QStringList ScopedMessageResponder::texts() const {
    QStringList out;
    for (const auto& r : requests_)
        out << r.text;
    return out;
}

} // namespace platform
