#include "shell/DialogFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

namespace orbiqa {

namespace {
// Room for the frame's icon and its close, minimise and maximise buttons.
constexpr int FrameButtons = 130;
const char* const FittedWidth = "orbiqaFittedWidth";
}  // namespace

int DialogFit::TitleWidth(const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);  // title bars commonly are
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + FrameButtons;
}

void DialogFit::Fit(QWidget& dialog) {
    const int width = TitleWidth(dialog);
    if (dialog.property(FittedWidth).toInt() >= width) return;
    dialog.setProperty(FittedWidth, width);
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        // A message box sets its own size from its layout each time it is shown.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        return;
    }
    if (dialog.minimumWidth() < width && dialog.maximumWidth() >= width) dialog.setMinimumWidth(width);
    if (dialog.width() < width) dialog.resize(std::min(width, dialog.maximumWidth()), dialog.height());
}

bool DialogFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) Fit(*dialog);
    return QObject::eventFilter(watched, event);
}

}  // namespace orbiqa
