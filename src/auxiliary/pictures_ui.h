#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// Pictures of the auxiliary windows, drawn rather than shipped: the resonance dip of the
// instrument's curve over a prism, in the program's blues.
namespace pictures {

QPixmap resonance(QSize size, bool framed);
// The tall strip at the left of the splash windows.
QPixmap splashStrip(QSize size);
// The picture behind the device name on the splash windows.
QPixmap splashPanel(QSize size);

// Tool-button icons of the notes window.
QIcon pin();
QIcon copy();
QIcon paste();
QIcon print();
QIcon clear();

} // namespace pictures
