// Dialogs as wide as their titles: a window manager cuts a title that is wider than its
// dialog, and a short question ("Exit application?") makes a box narrower than the
// program's name. Installed once on the application, it widens every dialog as it is shown.
#pragma once

#include <QObject>

class QWidget;

namespace orbiqa {

class DialogFit : public QObject {
    Q_OBJECT
public:
    explicit DialogFit(QObject* parent = nullptr) : QObject(parent) {}
    // The width a window needs to show its whole title beside the frame's icon and buttons.
    static int TitleWidth(const QWidget& window);
    // Widens dialog to its title (a message box through its layout, which sizes it).
    static void Fit(QWidget& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orbiqa
