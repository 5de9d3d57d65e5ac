#pragma once

#include <QImage>
#include <QString>

// The pictures that lead the operator through the wizard's steps ("Step0.bmp" .. "Step7.bmp").
// A file of that name in the program's folder is shown when it can be read; otherwise the
// program's own drawing of the step.
namespace stepPicture {

// The program's own drawing for a picture name; a null image for a name it does not know.
QImage drawn(const QString& fileName);

// The picture from programPath (with its trailing separator), or the drawing when the file is
// missing or unreadable.
QImage load(const QString& programPath, const QString& fileName);

} // namespace stepPicture
