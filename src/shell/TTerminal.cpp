/*
 * Runs a terminal window bound to one connection: the target's output streams into a plain-text
 * pane, and what the technician types there is gathered into a hidden line edit and sent as a
 * command on Enter. Key events reach the pane through eventFilter, which hands each press to
 * KeyDown and then KeyPress and each release to KeyUp; those decide what the pane may show and
 * what goes out. The window follows the chosen connection's output, lost-device and back signals
 * through FollowConnection. It keeps a command history and can copy everything shown and sent into
 * a log file, optionally time-stamped per line.
 */
#include "shell/TTerminal.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "base/TextUtils.h"
#include "base/Timing.h"
#include "shell/Workbench.h"
#include "shell/TextTools.h"

namespace orbiqa {

namespace {

// Local date in short form and time in long form, used in the log's start and stop lines.
QString DateTimeText() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + ", " + locale.toString(now.time(), QLocale::LongFormat);
}

}  // namespace

// The default picker: an empty LogChoice on Cancel, whose empty Path makes StartLog return without
// touching the log.
TTerminal::LogChoice (*TTerminal::AskLogFile)(QWidget*) = [](QWidget* parent) {
    QFileDialog dialog(parent, "Log file", QString(), "Log files (*.log);;All files (*)");
    dialog.setDefaultSuffix("LOG");
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the terminal asks its own question
    dialog.setOption(QFileDialog::DontUseNativeDialog);   // for the time stamp box below
    auto* stamps = new QCheckBox("Time stamp every line of output (milliseconds)", &dialog);
    // The check box is added only when the dialog's layout is a grid; otherwise the choice still
    // works and TimeStamps comes back false.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(stamps, grid->rowCount(), 0, 1, -1);
    if (dialog.exec() != QDialog::Accepted) return LogChoice{};
    return LogChoice{dialog.selectedFiles().value(0), stamps->isChecked()};
};

// The pane uses a fixed-pitch 13-pixel font without wrapping or undo; its keys and Label1's clicks
// both go through eventFilter.
TTerminal::TTerminal(QWidget* parent) : TBaseConnectionForm(ktTerminal, parent) {
    edtSavedCmd = new QLineEdit(LTopPanel);
    edtSavedCmd->hide();
    LTopPanel->layout()->addWidget(edtSavedCmd);
    redTermWin = new QPlainTextEdit(Content);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    redTermWin->setFont(font);
    redTermWin->setLineWrapMode(QPlainTextEdit::NoWrap);
    redTermWin->setUndoRedoEnabled(false);
    redTermWin->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redTermWin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redTermWin->installEventFilter(this);
    // The pane's output can be copied, never changed: its menu is Copy, Select All and
    // Paste (into the command being typed).
    redTermWin->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(redTermWin, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction("&Copy", redTermWin, &QPlainTextEdit::copy)->setEnabled(redTermWin->textCursor().hasSelection());
        menu.addAction("Select &All", this, &TTerminal::SelectAll);
        menu.addAction("&Paste", this, [this] { PasteCommands(QApplication::clipboard()->text()); })
            ->setEnabled(!QApplication::clipboard()->text().isEmpty() && !Busy());
        menu.exec(redTermWin->mapToGlobal(at));
    });
    Label1->installEventFilter(this);
    auto* layout = new QVBoxLayout(Content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(redTermWin);
    resize(480, 309);
}

TTerminal::~TTerminal() {
    // Writes the stop line and closes the file when the window goes away with a log open.
    if (Logging) StopLog();
}

void TTerminal::SelectAll() { redTermWin->selectAll(); }

// Busy only while a bound connection is not TerminalIdle; with no connection nothing is busy.
bool TTerminal::Busy() const { return Connection() && !Connection()->TerminalIdle; }

void TTerminal::SetCaption() {
    QString caption = "Terminal: " + cbConnections->currentText();
    if (Connection()) caption += ": " + Latin1(Connection()->TargetDescription);
    setWindowTitle(caption);
}

void TTerminal::FormShow() {
    FillConnections();
    cbConnections->setCurrentIndex(0);
    // Index 0 is "[none]" first; findText gives -1 for an unknown or empty name, which clears the
    // choice.
    SelectConnectionByName(Settings() ? Preferences::Load(*Settings()).DefaultConnection : "");
    // A connection that does not reply is not kept: the window falls back to "[none]".
    if (Connection() && Connection()->NoReply) {
        cbConnections->setCurrentIndex(0);
        cbConnectionsChange();
    }
}

void TTerminal::SelectConnectionByName(const std::string& name) {
    cbConnections->setCurrentIndex(cbConnections->findText(QString::fromStdString(name)));
    cbConnectionsChange();
}

void TTerminal::ConnectionChanged() {
    TBaseConnectionForm::ConnectionChanged();
    FollowConnection();
}

void TTerminal::FollowConnection() {
    // Drops the links to the previous connection first, so output is never appended twice after a
    // change.
    for (QMetaObject::Connection& f : Followed) disconnect(f);
    TConnectionObject* c = Connection();
    if (!c) return;
    Followed[0] = connect(c, &TConnectionObject::outputReceived, this, [this](QObject* terminal, const std::string& text) {
        // The connection carries output for more than one terminal; only the pieces addressed to
        // this window are shown.
        if (terminal == this) AppendOutput(text);
    });
    Followed[1] = connect(c, &TConnectionObject::deviceLost, this, &TTerminal::DeviceLost);
    Followed[2] = connect(c, &TConnectionObject::deviceBack, this, &TTerminal::DeviceBack);
}

void TTerminal::cbConnectionsChange() {
    ConnectionChanged();
    TConnectionObject* c = Connection();
    if (c) {
        if (c->IsOpen()) {
            // The target answers a bare CR with its prompt, which streams into the pane.
            c->DiscardInput();
            // Input pending from before is dropped first so the pane starts at the fresh prompt.
            c->TerminalSend(this, "\r");
        } else {
            // The window follows "[none]" in everything: caption, commands and connection.
            cbConnections->setCurrentIndex(0);
            ConnectionChanged();
        }
    }
    redTermWin->setFocus();
}

QString TTerminal::LastLine() const { return redTermWin->document()->lastBlock().text(); }

// Replaces the whole text of the last line, prompt included; callers rebuild it from
// LastLine().left(InputColumn) plus the command.
void TTerminal::SetLastLine(const QString& text) {
    QTextCursor c(redTermWin->document()->lastBlock());
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(text);
    redTermWin->moveCursor(QTextCursor::End);
}

void TTerminal::UpdateCaretPosition() {
    // The caret is read only after PumpMessages, so positions reflect text the pane has just
    // taken.
    PumpMessages();
    const QTextCursor c = redTermWin->textCursor();
    CaretLine = c.blockNumber();
    CaretColumn = c.positionInBlock();
}

void TTerminal::WriteLog(const QByteArray& bytes, bool reportErrors) {
    if (!Logging) return;
    // Success needs every byte written and the flush to succeed; output pieces pass reportErrors
    // false, while commands, log lines and start and stop lines raise a message.
    const bool ok = Log.write(bytes) == bytes.size() && Log.flush();
    if (!ok && reportErrors) Prompts().Message(MsgKind::Error, "Cannot write the log file " + LogFileName.toStdString());
}

void TTerminal::AppendOutput(const std::string& text) {
    // A stream of pieces is drawn at most every 40 ms, not once per piece: the pane takes
    // its text at once but paints it with the next frame.
    if (!RepaintPending) {
        RepaintPending = true;
        redTermWin->setUpdatesEnabled(false);
        QTimer::singleShot(40, this, [this] {
            RepaintPending = false;
            redTermWin->setUpdatesEnabled(true);
        });
    }
    try {
        QTextDocument* doc = redTermWin->document();
        // Past MaxLines the first 201 blocks are selected and removed: 1001 blocks leave 800.
        if (doc->blockCount() > MaxLines) {
            QTextCursor c(doc);
            c.movePosition(QTextCursor::Start);
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 201);
            c.removeSelectedText();
        }
        // Line ends as the target sends them (CR LF, or a lone CR) start new lines.
        QString shown = Latin1(text);
        shown.replace("\r\n", "\n");
        shown.replace('\r', '\n');
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        end.insertText(shown);
        redTermWin->moveCursor(QTextCursor::End);  // also scrolls it into view
        if (TimeStamps && Logging) {
            // Each line of output starts with the time it began to arrive.
            QByteArray stamped;
            const QByteArray stamp = QTime::currentTime().toString("hh:mm:ss.zzz ").toLatin1();
            // Example with AtLineStart true and text "ok\r\nA": the log gets stamp, "ok\r\n",
            // stamp, "A". A lone CR does not start a new stamp, and AtLineStart carries over to
            // the next piece.
            for (char ch : text) {
                if (AtLineStart && ch != '\n') stamped += stamp, AtLineStart = false;
                stamped += ch;
                if (ch == '\n') AtLineStart = true;
            }
            WriteLog(stamped, false);
        } else {
            WriteLog(QByteArray(text.data(), qsizetype(text.size())), false);
        }
        // The caret now sits after the prompt, so InputColumn marks where the typed command begins
        // on the last line.
        UpdateCaretPosition();
        InputColumn = CaretColumn;
        // A selection would make typed characters replace pane text, so it is cleared after each
        // piece.
        if (redTermWin->textCursor().hasSelection()) {
            QTextCursor plain = redTermWin->textCursor();
            plain.clearSelection();
            redTermWin->setTextCursor(plain);
        }
    } catch (...) {
    }
}

void TTerminal::SendCommand(const std::string& text) {
    const QString command = Latin1(text);
    if (!command.isEmpty()) {
        // One entry per command whatever its case, the newest at the end.
        for (int i = int(History.size()) - 1; i >= 0; --i) {
            if (History[i].compare(command, Qt::CaseInsensitive) == 0) {
                History.removeAt(i);
                break;
            }
        }
        History.append(command);
    }
    HistoryIndex = int(History.size());  // past the newest: the command line is new
    TConnectionObject* c = Connection();
    if (!c) return;
    if (Workbench()) Workbench()->QuietStatusTimer(2);
    // The target gets CR; the pane gets a local newline so the reply starts on its own line, and
    // the log gets CR LF.
    c->TerminalSend(this, text + "\r");
    QTextCursor end(redTermWin->document());
    end.movePosition(QTextCursor::End);
    end.insertText("\n");
    redTermWin->moveCursor(QTextCursor::End);
    WriteLog(QByteArray(text.data(), qsizetype(text.size())) + "\r\n", true);
}

void TTerminal::PasteCommands(const QString& text) {
    // Each complete line goes out as a command of its own once the one before has its
    // prompt, as if it were typed; the last piece stays as the command being typed.
    QPointer<TTerminal> self(this);
    const QStringList pieces = text.split(QRegularExpression("\r\n|\r|\n"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        while (self && Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (!self) return;
        // Example: with "ls" typed, pasting " -l\nx" sends "ls -l", waits for its prompt, then
        // leaves "x" as the typed command. Text ending in a line break leaves an empty command.
        const QString command = edtSavedCmd->text() + pieces[i];
        SetLastLine(LastLine().left(InputColumn) + command);
        if (i + 1 == pieces.size()) {
            edtSavedCmd->setText(command);
        } else {
            edtSavedCmd->clear();
            SendCommand(command.toLatin1().toStdString());
        }
    }
}

void TTerminal::LogLine(const std::string& text) {
    WriteLog((QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat) + ": ").toLocal8Bit() +
                 QByteArray(text.data(), qsizetype(text.size())) + "\r\n",
             true);
}

void TTerminal::StartLog() {
    const LogChoice choice = AskLogFile(this);
    const QString path = choice.Path;
    if (path.isEmpty()) return;
    // A new file is always created fresh; for an existing one Yes truncates, No appends and Cancel
    // stops.
    Answer answer = Answer::Yes;
    if (QFile::exists(path))
        answer = Prompts().Ask(MsgKind::Confirmation, "Yes to create a new file or No to append to file " + path.toStdString(),
                               {Answer::Yes, Answer::No, Answer::Cancel});
    LogFileName = path;
    if (answer != Answer::Yes && answer != Answer::No) return;
    if (Log.isOpen()) Log.close();
    Log.setFileName(path);
    const QIODevice::OpenMode mode = answer == Answer::Yes ? QIODevice::WriteOnly | QIODevice::Truncate
                                                           : QIODevice::WriteOnly | QIODevice::Append;
    if (!Log.open(mode)) {
        Prompts().Message(MsgKind::Error, "Cannot open the log file " + path.toStdString() + ": " + Log.errorString().toStdString());
        return;
    }
    Logging = true;
    TimeStamps = choice.TimeStamps;
    // Time stamps start with the first byte of output after the start line.
    AtLineStart = true;
    WriteLog("\r\nLog start time: " + DateTimeText().toLocal8Bit() + "\r\n\r\n", true);
    SetCaption();
}

void TTerminal::StopLog() {
    if (Logging) {
        WriteLog("\r\nLog stop time: " + DateTimeText().toLocal8Bit() + "\r\n\r\n", true);
        Log.close();
        // The caption then omits the target description that SetCaption would add.
        setWindowTitle("Terminal: " + cbConnections->currentText() + ": Online. Log file is closed.");
    }
    Logging = false;
}

void TTerminal::DeviceLost(const std::string& why) {
    AppendOutput("\r\n*** " + why + ". Waiting for it to come back. ***\r\n");
}

void TTerminal::DeviceBack(const std::string& device) {
    AppendOutput("*** " + device + " is back: press F5 to reconnect. ***\r\n");
}

void TTerminal::closeEvent(QCloseEvent* event) {
    TBaseConnectionForm::closeEvent(event);
    // The log stays open when the base form refuses the close.
    if (event->isAccepted()) StopLog();
}

void TTerminal::WriteControl(QKeyEvent* key) {
    TConnectionObject* c = Connection();
    // Nothing goes out without Ctrl held or without an open connection.
    if (!(key->modifiers() & Qt::ControlModifier) || !c || !c->IsOpen()) return;
    // Control characters go out at once, even while a command waits for its prompt.
    switch (key->key()) {
        // Ctrl+C, Ctrl+T and Ctrl+X send their ASCII control codes through SendNow, passing the
        // queue of commands.
        case Qt::Key_C: c->SendNow("\x03"); break;
        case Qt::Key_T: c->SendNow("\x14"); break;
        case Qt::Key_X: c->SendNow("\x18"); break;
        default: break;
    }
}

bool TTerminal::KeyDown(QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Ctrl+Insert copies the selection and then drops it, so later typing cannot overwrite pane
    // text.
    if (key->key() == Qt::Key_Insert && (mods & Qt::ControlModifier)) {
        redTermWin->copy();
        QTextCursor c = redTermWin->textCursor();
        c.clearSelection();
        redTermWin->setTextCursor(c);
        return true;
    }
    if ((key->key() == Qt::Key_Insert && (mods & Qt::ShiftModifier)) || (key->key() == Qt::Key_V && (mods & Qt::ControlModifier))) {
        PasteCommands(QApplication::clipboard()->text());
        return true;
    }
    if (key->key() != Qt::Key_Control) WriteControl(key);
    // While a command waits for its prompt every other key is swallowed, so nothing can be typed
    // into the reply.
    if (Busy()) return true;
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        // As in a shell: Up goes to older commands and stops at the oldest, Down to newer
        // ones and past the newest to an empty command line.
        const int newest = int(History.size());
        // Example with three entries at index 3: Up shows History[2], Up again History[1]; Down
        // from 3 stays at 3 and shows an empty command.
        HistoryIndex = std::clamp(HistoryIndex + (key->key() == Qt::Key_Up ? -1 : 1), 0, newest);
        const QString entry = HistoryIndex < newest ? History[HistoryIndex] : QString();
        SetLastLine(LastLine().left(InputColumn) + entry);
        edtSavedCmd->setText(entry);
        return true;
    }
    return false;
}

bool TTerminal::KeyPress(QKeyEvent* key) {
    if (Busy()) return true;
    const int code = key->key();
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        const std::string typed = edtSavedCmd->text().toLatin1().toStdString();
        edtSavedCmd->clear();
        // "EST T" in any case sends EST, waits up to 1000 ms for the reply and shows it in an
        // error browser window when the workbench opens one.
        if (UpperCase(typed) == "EST T") {
            SendCommand("EST");
            TConnectionObject* c = Connection();
            if (c && c->IsOpen()) {
                const std::string reply = c->AwaitTerminalReply(1000);
                TMDIChild* browser = Workbench() ? Workbench()->OpenWindow(ktErrorBrowser) : nullptr;
                if (auto* viewer = Capability<ICanShowText>(browser)) viewer->LoadString(reply, "Vevav Ozoverid: EST");
            }
        } else {
            SendCommand(typed);
        }
        return true;
    }
    if (code == Qt::Key_Backspace) {
        // Backspace takes back a character of the command being typed, wherever the caret
        // is; the target's output is never erased.
        QString typed = edtSavedCmd->text();
        if (!typed.isEmpty()) {
            typed.chop(1);
            edtSavedCmd->setText(typed);
            SetLastLine(LastLine().left(InputColumn) + typed);
        }
        return true;
    }
    if (code == Qt::Key_Escape) {
        const QString typed = edtSavedCmd->text();
        QString last = LastLine();
        // Escape removes the first place in the last line where the typed text appears, then
        // forgets the command.
        const int at = typed.isEmpty() ? -1 : int(last.indexOf(typed));
        if (at >= 0) SetLastLine(last.remove(at, typed.size()));
        edtSavedCmd->clear();
        return true;
    }
    // Keys that would move the caret or delete do nothing in the pane.
    static const int blocked[] = {Qt::Key_Left,     Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down,   Qt::Key_Home,
                                  Qt::Key_End,      Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Delete, Qt::Key_Insert};
    // Up and Down reach here only when the history branch of KeyDown did not take them.
    if (std::find(std::begin(blocked), std::end(blocked), code) != std::end(blocked)) return true;
    if (code >= Qt::Key_F1 && code <= Qt::Key_F35) return true;
    const QString text = key->text();
    // Printable text without Ctrl is let through to the pane at its end and also added to the
    // hidden command; control characters are swallowed.
    if (!text.isEmpty() && text[0].unicode() >= 32 && !(key->modifiers() & Qt::ControlModifier)) {
        redTermWin->moveCursor(QTextCursor::End);
        edtSavedCmd->setText(edtSavedCmd->text() + text);
        return false;  // the pane shows it
    }
    // Tab alone is passed on to the pane; every other remaining key is swallowed.
    return code != Qt::Key_Tab;
}

bool TTerminal::KeyUp(QKeyEvent* key) {
    if (key->isAutoRepeat()) return false;
    // F9 on release stops every open target, whatever else is held.
    if (key->key() == Qt::Key_F9) {
        if (TConnectionList* list = ConnectionList()) list->StopAll();
    }
    WriteControl(key);
    if (Busy()) return true;
    UpdateCaretPosition();
    // After Enter the release is swallowed too, and the caret position is refreshed for the next
    // line.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool TTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == redTermWin) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A key KeyDown handled never reaches KeyPress; otherwise KeyPress decides whether the
            // pane gets it.
            if (KeyDown(key)) return true;
            return KeyPress(key);
        }
        if (event->type() == QEvent::KeyRelease) return KeyUp(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::ShortcutOverride) {
            // Ctrl+C and Ctrl+X belong to the pane, not to the main window's Copy and Cut.
            auto* key = static_cast<QKeyEvent*>(event);
            // Accepting the override makes these keys arrive as key presses in the pane instead of
            // triggering shortcuts.
            if ((key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_C || key->key() == Qt::Key_X ||
                                                             key->key() == Qt::Key_V || key->key() == Qt::Key_T)) {
                event->accept();
                return true;
            }
        }
    }
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers mods = mouse->modifiers();
        // Ctrl+Alt with a right click in the label's top-left 100 by 100 pixels toggles the hidden
        // command line edit.
        if (mouse->button() == Qt::RightButton && (mods & Qt::ControlModifier) && (mods & Qt::AltModifier) &&
            mouse->position().x() < 100 && mouse->position().y() < 100)
            edtSavedCmd->setVisible(edtSavedCmd->isHidden());
    }
    return TBaseConnectionForm::eventFilter(watched, event);
}

}  // namespace orbiqa
