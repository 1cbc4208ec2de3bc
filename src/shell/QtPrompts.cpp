/*
 * Shows the core's messages and questions as modal Qt message boxes and input dialogs over the
 * active window, and sets and clears the wait cursor. IconOf picks each box's icon from the
 * MsgKind. The offered Answer values become standard buttons, and the clicked button is mapped
 * back to its Answer. Text reaches the widgets through MessageText or Latin1.
 */
#include "shell/QtPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

#include "shell/TextTools.h"

namespace orbiqa {

namespace {

// Error, and any other kind not listed, shows the critical icon.
QMessageBox::Icon IconOf(MsgKind kind) {
    switch (kind) {
        case MsgKind::Information: return QMessageBox::Information;
        case MsgKind::Confirmation: return QMessageBox::Question;
        case MsgKind::Warning: return QMessageBox::Warning;
        default: return QMessageBox::Critical;
    }
}

// An Answer with no standard button of its own maps to NoButton.
QMessageBox::StandardButton ButtonOf(Answer a) {
    switch (a) {
        case Answer::Ok: return QMessageBox::Ok;
        case Answer::Cancel: return QMessageBox::Cancel;
        case Answer::Yes: return QMessageBox::Yes;
        case Answer::No: return QMessageBox::No;
        case Answer::Abort: return QMessageBox::Abort;
        case Answer::Retry: return QMessageBox::Retry;
        case Answer::Ignore: return QMessageBox::Ignore;
        case Answer::YesToAll: return QMessageBox::YesToAll;
        default: return QMessageBox::NoButton;
    }
}

}  // namespace

void QtPrompts::Message(MsgKind kind, const std::string& text) {
    // The title is always the application's display name. TitledMessage is for callers that need
    // another title.
    TitledMessage(kind, QApplication::applicationDisplayName().toStdString(), text);
}

void QtPrompts::TitledMessage(MsgKind kind, const std::string& title, const std::string& text) {
    QMessageBox box(IconOf(kind), QString::fromStdString(title), MessageText(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

Answer QtPrompts::Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) {
    QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), MessageText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    for (Answer a : buttons) box.addButton(ButtonOf(a));
    // exec returns the standard button that was clicked. It is matched back to the first offered
    // answer that maps to it.
    const int chosen = box.exec();
    for (Answer a : buttons)
        if (chosen == ButtonOf(a)) return a;
    // Any result that matches none of the offered answers is reported as Cancel.
    return Answer::Cancel;
}

bool QtPrompts::AskText(const std::string& caption, const std::string& prompt, std::string& text) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(MessageText(caption));
    dialog.setLabelText(Latin1(prompt));
    dialog.setTextValue(Latin1(text));
    // Wide enough for its caption ("Send a-long-host-name.txt as"), which a window manager
    // would cut otherwise.
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setMinimumWidth(std::min(800, dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 120));
    // When the dialog is cancelled, text is left as it was and false is returned.
    if (dialog.exec() != QDialog::Accepted) return false;
    // The entry comes back as Latin-1 bytes. Characters outside Latin-1 become question marks.
    text = dialog.textValue().toLatin1().toStdString();
    return true;
}

// Qt keeps a stack of override cursors, so each BeginWait needs its own EndWait.
void QtPrompts::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void QtPrompts::EndWait() { QApplication::restoreOverrideCursor(); }

}  // namespace orbiqa
