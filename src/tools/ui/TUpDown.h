// The pair of small arrows beside a value box: each click steps the value up or down, and a
// held arrow repeats its clicks.
#pragma once

#include <QWidget>

class QToolButton;

namespace orbiqa {

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    QToolButton* Up;
    QToolButton* Down;

signals:
    // One click (or one repeat of a held arrow): +1 for up, -1 for down.
    void stepped(int direction);
    // The arrow was let go.
    void released();
};

}  // namespace orbiqa
