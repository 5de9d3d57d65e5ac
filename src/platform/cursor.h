#pragma once

#include <functional>

// The application-wide mouse cursor, set by logic that runs long (an hourglass while the
// instrument works). The windows library installs the handler that really changes it.
namespace platform {

enum class Cursor { Default, Busy, Forbidden, SplitHorizontal, SplitVertical };

void setCursor(Cursor cursor);
Cursor currentCursor();
void setCursorHandler(std::function<void(Cursor)> handler);

} // namespace platform
