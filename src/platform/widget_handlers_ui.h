#pragma once

#include "platform/cursor.h"
#include "platform/messages.h"

#include <QMessageBox>

#include <memory>

class QWidget;

// The windows library's side of the platform hooks: real message boxes, the real mouse cursor and
// wave playback. The program installs them once at start-up; tests leave them out or override
// the message handler with platform::ScopedMessageResponder.
namespace platform {

// The application title, the caption of a message box that names none.
inline constexpr const char* kApplicationTitle = "Korvane-9";

void installWidgetHandlers();

// The pieces of the message handler, kept apart so that they can be checked without showing a
// modal box: the configured (not yet shown) box for a request, and the answer for the button
// the operator pressed (Button::None when the box was closed without one).
std::unique_ptr<QMessageBox> makeMessageBox(const MessageRequest& request,
                                            QWidget* parent = nullptr);
Button buttonFromStandard(int standardButton);

// The Qt cursor shape shown for a program cursor (Qt::ArrowCursor for Cursor::Default).
Qt::CursorShape cursorShape(Cursor cursor);

} // namespace platform
