/*
 * Keeps the last cursor set in a function-local static and passes each change on to the installed
 * handler, if there is one; without a handler only the stored value changes.
 */
#include "platform/cursor.h"

namespace platform {
namespace {

struct CursorState {
    Cursor current = Cursor::Default;
    std::function<void(Cursor)> handler;
};

CursorState& state() {
    static CursorState s;
    return s;
}

} // namespace

void setCursor(Cursor cursor) {
    state().current = cursor;
    if (state().handler)
        state().handler(cursor);
}

Cursor currentCursor() {
    return state().current;
}

void setCursorHandler(std::function<void(Cursor)> handler) {
    state().handler = std::move(handler);
}

} // namespace platform
