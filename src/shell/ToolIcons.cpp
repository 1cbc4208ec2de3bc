#include "shell/ToolIcons.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace orbiqa {

QIcon ServoIcon(int image) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = image == 28 || image == 29;
    const bool lit = image == 27 || image == 29;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(lit ? (on ? QColor(40, 180, 60) : QColor(220, 50, 40)) : QColor(200, 200, 200));
    p.drawEllipse(2, 2, 20, 20);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(2, 2, 20, 20), Qt::AlignCenter, on ? "ON" : "OFF");
    return QIcon(pixmap);
}

QIcon LetterIcon(const QString& letters, const QColor& color) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(QPen(color.darker(), 1));
    p.drawRoundedRect(1, 3, 22, 18, 3, 3);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(letters.size() > 2 ? 8 : 10);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(1, 3, 22, 18), Qt::AlignCenter, letters);
    return QIcon(pixmap);
}

}  // namespace orbiqa
