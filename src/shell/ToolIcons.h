// The pictures of the main window's tool bar and menus, drawn rather than shipped.
#pragma once

#include <QIcon>
#include <QString>

class QColor;

namespace orbiqa {

// The servo pictures: 26 off, 27 off (servo on), 28 on, 29 on (servo off).
QIcon ServoIcon(int image);
// A rounded tile in color with up to three letters.
QIcon LetterIcon(const QString& letters, const QColor& color);

}  // namespace orbiqa
