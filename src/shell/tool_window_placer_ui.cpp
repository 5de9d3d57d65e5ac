#include "shell/tool_window_placer_ui.h"

#include "platform/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

const char* const kPlaced = "toolWindowPlaced";

bool ownedBy(const QWidget& window, const QWidget& main) {
    for (const QWidget* w = window.parentWidget(); w; w = w->parentWidget())
        if (w == &main)
            return true;
    return false;
}

bool isToolWindow(const QWidget& w) {
    const Qt::WindowType type = w.windowType();
    return type == Qt::Window || type == Qt::Tool;
}

} // namespace

ToolWindowPlacer::ToolWindowPlacer(QMainWindow& main) : QObject(&main), main_(main) {
    qApp->installEventFilter(this);
}

bool ToolWindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A window moved by its own code keeps that place (a position the operator left it at).
        if (w->isWindow() && w != &main_ && isToolWindow(*w) && !w->property(kPlaced).toBool() &&
            !w->testAttribute(Qt::WA_Moved) && ownedBy(*w, main_))
            place(*w);
    }
    return QObject::eventFilter(watched, event);
}

void ToolWindowPlacer::place(QWidget& window) {
    window.setProperty(kPlaced, true);
    const QScreen* screen = main_.screen();
    if (!screen)
        return;
    platform::PlacementRoom room;
    room.screen = screen->availableGeometry();
    room.main = main_.frameGeometry();
    if (const QWidget* central = main_.centralWidget())
        room.mainChromeTop = central->mapToGlobal(QPoint(0, 0)).y() - room.main.top();
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != &window && other != &main_ && other->isVisible() && isToolWindow(*other))
            room.taken << other->frameGeometry();
    // Not shown yet: the frame is the window's size and whatever frame it had before.
    QSize frame = window.frameGeometry().size().expandedTo(window.size());
    const QSize border = frame - window.size();
    // A window a little wider than the room beside the main window gives way to fit there, as
    // far as its contents allow; one taller than the screen too.
    const int besideRight = room.screen.right() - room.main.right() - 4;
    const int narrowest = window.minimumSizeHint().width() + border.width();
    if (frame.width() > besideRight && besideRight >= narrowest)
        frame.setWidth(besideRight);
    frame.setHeight(std::min(frame.height(), room.screen.height()));
    if (frame != window.frameGeometry().size().expandedTo(window.size()))
        window.resize(frame - border);
    window.move(platform::placeBeside(frame, room));
}
