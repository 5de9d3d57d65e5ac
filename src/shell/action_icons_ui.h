#pragma once

#include <QIcon>
#include <QString>

// Tool-bar pictures of the main window's actions, drawn rather than loaded so that the program
// needs no image files beside it. An unknown name gives an empty icon.
QIcon actionIcon(const QString& name);
