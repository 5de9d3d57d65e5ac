#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where a tool window opens: beside the main window, where it covers neither the main window's
// menus and tool bars nor another tool window. Plain geometry, so that the rules are tested
// without a screen.
namespace platform {

struct PlacementRoom {
    QRect screen;          // the available area of the screen (without panels and docks)
    QRect main;            // the main window's frame
    int mainChromeTop = 0; // the height of the main window's title, menus and tool bars
    QList<QRect> taken;    // frames of the tool windows already shown
};

// The top-left corner for a window of `size` (its frame): right of the main window when there
// is room, else left of it, else over the main window's right edge below its menus and tool
// bars; in each column the first height where it overlaps no window in `taken`. When every
// place overlaps, the place right of the main window (or at the screen's right edge) that
// overlaps least.
QPoint placeBeside(const QSize& size, const PlacementRoom& room);

} // namespace platform
