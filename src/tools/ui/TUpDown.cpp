#include "tools/ui/TUpDown.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace orbiqa {

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto arrow = [this, layout](Qt::ArrowType type, int direction) {
        auto* b = new QToolButton(this);
        b->setArrowType(type);
        b->setFixedSize(16, 11);
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(80);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, direction] { emit stepped(direction); });
        // Auto-repeat reports every repeat as a release; the arrow is up only when it no
        // longer shows pressed.
        connect(b, &QToolButton::released, this, [this, b] {
            if (!b->isDown()) emit released();
        });
        layout->addWidget(b);
        return b;
    };
    Up = arrow(Qt::UpArrow, +1);
    Down = arrow(Qt::DownArrow, -1);
    setFixedSize(16, 22);
}

}  // namespace orbiqa
