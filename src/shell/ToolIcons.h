// The pictures of the workbench: the application's icon and the icons of the main window's
// commands. A command with a standard name in the desktop's icon theme takes the theme's
// picture; our own drawings (data/icons, compiled in) stand in where the theme has none and
// are always used for the machine commands, so that servo, stop and the tool windows look
// the same on every desktop.
#pragma once

#include <QIcon>
#include <QString>

namespace orbiqa {

// The application's icon: a wafer on a robot arm.
QIcon ApplicationIcon();
// One of our own drawings by its file name without ".svg" ("stop", "servo-on").
QIcon OwnIcon(const QString& name);
// The icon of a main-window command by the action's object name; a null icon for commands
// that have none.
QIcon ActionIcon(const QString& actionName);
// The servo pictures: 26 off, 27 off (servo on), 28 on, 29 on (servo off).
QIcon ServoIcon(int image);

}  // namespace orbiqa
