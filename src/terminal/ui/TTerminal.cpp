#include "terminal/ui/TTerminal.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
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
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "connections/Preferences.h"
#include "connections/Progress.h"
#include "base/TextFile.h"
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

QString DateTimeText() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + ", " + locale.toString(now.time(), QLocale::LongFormat);
}

// Where the pane's options are remembered for the next terminal.
constexpr const char* OptionsSection = "Terminal";

// Marks a line of the pane that belongs to a rejected reply: the first Columns characters
// (the whole line when -1) are drawn in the warning colour.
class WarningMark : public QTextBlockUserData {
public:
    explicit WarningMark(int columns) : Columns(columns) {}
    int Columns;
};

// Draws a line in the warning colour as far as its mark says, or plain. The colour is a
// format of the line's layout, not of its text: what is copied, logged and typed stays as it
// was, and the pane pays nothing for it while output streams in.
void PaintMark(QTextDocument* doc, const QTextBlock& block, bool on) {
    const auto* mark = static_cast<const WarningMark*>(block.userData());
    QList<QTextLayout::FormatRange> ranges;
    if (on && mark) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = mark->Columns < 0 ? block.length() - 1 : std::min(mark->Columns, block.length() - 1);
        range.format.setForeground(TTerminal::WarningColour());
        ranges.append(range);
    }
    if (block.layout()->formats().isEmpty() && ranges.isEmpty()) return;
    block.layout()->setFormats(ranges);
    doc->markContentsDirty(block.position(), block.length());
}

// What the progress window sees of a file being sent: the bytes of the lines sent so far,
// which line is on its way, and a request to stop.
class SendFileStatus : public ITransferStatus {
public:
    explicit SendFileStatus(bool& cancel) : Cancel(cancel) {}
    int64_t TransferredBytes() const override { return Sent; }
    std::string TransferStatusText() const override {
        return "Line " + std::to_string(Line) + " of " + std::to_string(Lines);
    }
    void RequestCancel() override { Cancel = true; }
    int64_t Sent = 0;
    int Line = 0;
    int Lines = 0;

private:
    bool& Cancel;
};

QString PaneText(const std::string& text) {
    // Line ends as the target sends them (CR LF, or a lone CR) start new lines.
    QString shown = Latin1(text);
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}

}  // namespace

QString (*TTerminal::AskSendFile)(QWidget*) = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, "Send file", QString(), "Text files (*.txt);;All files (*)");
};

QColor TTerminal::WarningColour() { return QColor(0xB0, 0x3A, 0x00); }  // dark orange, readable on white

QString TTerminal::HexRows(const std::string& bytes) {
    QString rows;
    QString hex, text;
    auto endRow = [&] {
        rows += hex.leftJustified(16 * 3 + 1) + text + '\n';
        hex.clear();
        text.clear();
    };
    for (const char ch : bytes) {
        const auto b = uint8_t(ch);
        hex += QString::asprintf("%02X ", b);
        text += b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
        if (b == '\n' || text.size() == 16) endRow();
    }
    if (!text.isEmpty()) endRow();
    return rows;
}

TTerminal::LogChoice (*TTerminal::AskLogFile)(QWidget*) = [](QWidget* parent) {
    QFileDialog dialog(parent, "Log file", QString(), "Log files (*.log);;All files (*)");
    dialog.setDefaultSuffix("LOG");
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the terminal asks its own question
    dialog.setOption(QFileDialog::DontUseNativeDialog);   // for the time stamp box below
    auto* stamps = new QCheckBox("Time stamp every line of output (milliseconds)", &dialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(stamps, grid->rowCount(), 0, 1, -1);
    if (dialog.exec() != QDialog::Accepted) return LogChoice{};
    return LogChoice{dialog.selectedFiles().value(0), stamps->isChecked()};
};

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

    actClear = new QAction("C&lear Window", this);
    actClear->setShortcut(QKeySequence("Ctrl+L"));  // shown in the menu; the pane takes the key itself
    actClear->setShortcutContext(Qt::WidgetShortcut);
    connect(actClear, &QAction::triggered, this, &TTerminal::ClearPane);
    auto option = [this](const QString& caption, void (TTerminal::*set)(bool)) {
        QAction* a = new QAction(caption, this);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, set);
        return a;
    };
    actTimeStamps = option("&Time Stamps", &TTerminal::SetPaneTimeStamps);
    actHexView = option("&Hexadecimal View", &TTerminal::SetHexView);
    actMarkErrors = option("Colour &Rejected Replies", &TTerminal::SetMarkErrors);
    actSendFile = new QAction("Send file...", this);
    connect(actSendFile, &QAction::triggered, this, &TTerminal::SendFile);
    if (SettingsStore* store = Settings()) {
        SetPaneTimeStamps(store->ReadInteger(OptionsSection, "TimeStamps", 0) != 0);
        SetHexView(store->ReadInteger(OptionsSection, "HexView", 0) != 0);
        SetMarkErrors(store->ReadInteger(OptionsSection, "MarkErrors", 1) != 0);
    } else {
        SetMarkErrors(true);
    }
    RememberOptions = true;

    // The pane's output can be copied, never changed: its menu is Copy, Select All and
    // Paste (into the command being typed), Clear, the pane's options and Send File.
    redTermWin->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(redTermWin, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction("&Copy", redTermWin, &QPlainTextEdit::copy)->setEnabled(redTermWin->textCursor().hasSelection());
        menu.addAction("Select &All", this, &TTerminal::SelectAll);
        menu.addAction("&Paste", this, [this] { PasteCommands(QApplication::clipboard()->text()); })
            ->setEnabled(!QApplication::clipboard()->text().isEmpty() && !Busy() && !SendingFile);
        menu.addAction(actClear);
        menu.addSeparator();
        menu.addAction(actTimeStamps);
        menu.addAction(actHexView);
        menu.addAction(actMarkErrors);
        menu.addSeparator();
        actSendFile->setEnabled(Connection() && Connection()->IsOpen() && !Busy() && !SendingFile);
        menu.addAction(actSendFile);
        menu.exec(redTermWin->mapToGlobal(at));
    });
    Label1->installEventFilter(this);
    auto* layout = new QVBoxLayout(Content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(redTermWin);
    resize(480, 309);
    LineTimer.setInterval(10);
    connect(&LineTimer, &QTimer::timeout, this, &TTerminal::LineTick);
}

TTerminal::~TTerminal() {
    if (SendingFile) Progress().HideProgress();
    if (Logging) StopLog();
}

void TTerminal::SelectAll() { redTermWin->selectAll(); }

bool TTerminal::Busy() const { return Connection() && !Connection()->TerminalIdle; }

void TTerminal::SetCaption() {
    QString caption = "Terminal: " + cbConnections->currentText();
    if (Connection()) caption += ": " + Latin1(Connection()->Description());
    setWindowTitle(caption);
}

void TTerminal::FormShow() {
    FillConnections();
    cbConnections->setCurrentIndex(0);
    FallBackIfSilent = true;
    SelectConnectionByName(StartConnection());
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
    for (QMetaObject::Connection& f : Followed) disconnect(f);
    TConnectionObject* c = Connection();
    if (!c) return;
    Followed[0] = connect(c, &TConnectionObject::outputReceived, this, [this](QObject* terminal, const std::string& text, const std::string& raw) {
        if (terminal == this) AppendOutput(text, raw);
    });
    Followed[1] = connect(c, &TConnectionObject::deviceLost, this, &TTerminal::DeviceLost);
    Followed[2] = connect(c, &TConnectionObject::deviceBack, this, &TTerminal::DeviceBack);
    // What was typed ahead goes out when the command before has ended.
    Followed[3] = connect(c, &TConnectionObject::busyChanged, this, [this](bool busy) {
        if (!busy) QTimer::singleShot(0, this, &TTerminal::FlushTypeAhead);
    });
}

void TTerminal::cbConnectionsChange() {
    GreetWhenConnected = true;
    ConnectionChanged();
    redTermWin->setFocus();
}

void TTerminal::Connected() {
    TConnectionObject* c = Connection();
    if (!std::exchange(GreetWhenConnected, false) || !c) return;
    if (c->IsOpen()) {
        // The target answers a bare CR with its prompt, which streams into the pane.
        c->DiscardInput();
        c->TerminalSend(this, "\r");
    } else {
        // The window follows "[none]" in everything: caption, commands and connection.
        cbConnections->setCurrentIndex(0);
        ConnectionChanged();
    }
}

QString TTerminal::LastLine() const { return redTermWin->document()->lastBlock().text(); }

void TTerminal::SetLastLine(const QString& text) {
    QTextCursor c(redTermWin->document()->lastBlock());
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(text);
    redTermWin->moveCursor(QTextCursor::End);
}

void TTerminal::ShowCommand() {
    const QTextBlock last = redTermWin->document()->lastBlock();
    QTextCursor c(last);
    c.setPosition(last.position() + std::min(InputColumn, last.length() - 1));
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(edtSavedCmd->text());
    PlaceCaret();
}

void TTerminal::PlaceCaret() {
    const QTextBlock last = redTermWin->document()->lastBlock();
    QTextCursor c(last);
    c.setPosition(last.position() + std::clamp(InputColumn + CommandCaret, 0, last.length() - 1));
    redTermWin->setTextCursor(c);
}

void TTerminal::UpdateCaretPosition() {
    const QTextCursor c = redTermWin->textCursor();
    CaretLine = c.blockNumber();
    CaretColumn = c.positionInBlock();
}

void TTerminal::WriteLog(const QByteArray& bytes) {
    if (!Logging) return;
    if (Log.write(bytes) == bytes.size() && Log.flush()) return;
    // A full disk or a vanished file: said once, and logging stops there, so that the log is
    // never taken for whole.
    const std::string why = Log.errorString().toStdString();
    Log.close();
    Logging = false;
    LogFailed = true;
    if (Workbench()) Workbench()->CommandStatesChanged();
    // Said after the output being shown, not in the middle of it.
    const std::string message = "Cannot write the log file " + LogFileName.toStdString() + ": " + why +
                                ". Logging stopped; what came after is not in the log.";
    QMetaObject::invokeMethod(this, [message] { Prompts().Message(MsgKind::Error, message); }, Qt::QueuedConnection);
}

void TTerminal::AppendOutput(const std::string& text, const std::string& raw) { AppendToPane(text, true, &raw); }

void TTerminal::AppendToPane(const std::string& text, bool received, const std::string* raw) {
    // The hexadecimal view and the log take the bytes as the line delivered them.
    const std::string& bytes = raw ? *raw : text;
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
        if (doc->blockCount() > MaxLines) {
            QTextCursor c(doc);
            c.movePosition(QTextCursor::Start);
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 201);
            c.removeSelectedText();
        }
        bool atLineStart = doc->lastBlock().length() <= 1;
        QString shown;
        if (received && HexView) {
            // Rows of their own, below whatever the last line holds.
            shown = HexRows(bytes);
            if (!shown.isEmpty() && !atLineStart) shown.prepend('\n');
        } else {
            shown = PaneText(text);
            if (received && EchoEndedLine && shown.startsWith('\n')) shown.remove(0, 1);
        }
        if (received && !text.empty()) EchoEndedLine = false;
        if (PaneTimeStamps && received) {
            // Each line of output starts with the time it began to arrive, as in the log.
            const QString stamp = QTime::currentTime().toString("hh:mm:ss.zzz ");
            QString stamped;
            for (const QChar ch : std::as_const(shown)) {
                if (atLineStart && ch != '\n') stamped += stamp, atLineStart = false;
                stamped += ch;
                if (ch == '\n') atLineStart = true;
            }
            shown = stamped;
        }
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        end.insertText(shown);
        redTermWin->moveCursor(QTextCursor::End);  // also scrolls it into view
        if (TimeStamps && Logging) {
            // Each line of output starts with the time it began to arrive.
            QByteArray stamped;
            const QByteArray stamp = QTime::currentTime().toString("hh:mm:ss.zzz ").toLatin1();
            for (char ch : bytes) {
                if (AtLineStart && ch != '\n') stamped += stamp, AtLineStart = false;
                stamped += ch;
                if (ch == '\n') AtLineStart = true;
            }
            WriteLog(stamped);
        } else {
            WriteLog(QByteArray(bytes.data(), qsizetype(bytes.size())));
        }
        if (received && !text.empty()) {
            // The poll has already judged the piece: when the connection is idle now, its
            // prompt (or error prompt) came.
            Recent += text;
            if (Recent.size() > 256) Recent.erase(0, Recent.size() - 256);
            const std::string error = Connection() ? Connection()->ErrorPrompt() : std::string();
            ReplyRejected = EndsWithPrompt(error);
            // A prompt split between two pieces escapes the poll, which then waits for its
            // time-out; the reply is whole all the same.
            if (!Busy() || ReplyRejected || EndsWithPrompt(Connection() ? Connection()->Prompt() : std::string()))
                ReplyComplete = true;
            if (ReplyRejected && !HexView) MarkRejectedReply(error);
        }
        UpdateCaretPosition();
        InputColumn = CaretColumn;
        CommandCaret = int(edtSavedCmd->text().size());
        if (redTermWin->textCursor().hasSelection()) {
            QTextCursor plain = redTermWin->textCursor();
            plain.clearSelection();
            redTermWin->setTextCursor(plain);
        }
    } catch (...) {
    }
}

bool TTerminal::EndsWithPrompt(const std::string& prompt) const {
    return !prompt.empty() && Recent.size() >= prompt.size() &&
           Recent.compare(Recent.size() - prompt.size(), prompt.size(), prompt) == 0;
}

void TTerminal::MarkRejectedReply(const std::string& errorPrompt) {
    // The error prompt's own line up to its end (not what is typed after it later), and the
    // lines it ends: the target's reason for refusing the command.
    const int lineEnds = int(PaneText(errorPrompt).count('\n'));
    QTextBlock block = redTermWin->document()->lastBlock();
    block.setUserData(new WarningMark(block.length() - 1));
    PaintMark(redTermWin->document(), block, MarkErrors);
    for (int i = 0; i < lineEnds && (block = block.previous()).isValid(); ++i) {
        block.setUserData(new WarningMark(-1));
        PaintMark(redTermWin->document(), block, MarkErrors);
    }
}

void TTerminal::ShowErrorStatus() {
    // "EST" goes out as a command typed, and its reply goes to the error browser, not into
    // the pane.
    RememberCommand("EST");
    TConnectionObject* c = Connection();
    if (!c || !c->IsOpen()) return;
    EchoCommand("EST");
    auto reply = std::make_shared<std::string>();
    RunOnLine(
        [reply](TConnectionObject& t) {
            const ExecReply r = t.Execute("EST\r", 1000);
            *reply = r.Body + r.PromptSeen;
        },
        [this, reply] {
            TMDIChild* browser = Workbench() ? Workbench()->OpenWindow(ktErrorBrowser) : nullptr;
            if (auto* viewer = Capability<ICanShowText>(browser)) viewer->LoadString(*reply, "Vevav Ozoverid: EST");
        });
}

void TTerminal::SendCommand(const std::string& text) {
    RememberCommand(text);
    Transmit(text);
}

void TTerminal::RememberCommand(const std::string& text) {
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
}

void TTerminal::Transmit(const std::string& text) {
    TConnectionObject* c = Connection();
    if (!c) return;
    if (Workbench()) Workbench()->QuietStatusTimer(2);
    ReplyRejected = false;
    ReplyComplete = false;
    Recent.clear();
    c->TerminalSend(this, text + "\r");
    EchoCommand(text);
}

void TTerminal::EchoCommand(const std::string& text) {
    QTextCursor end(redTermWin->document());
    end.movePosition(QTextCursor::End);
    end.insertText("\n");
    EchoEndedLine = true;
    redTermWin->moveCursor(QTextCursor::End);
    WriteLog(QByteArray(text.data(), qsizetype(text.size())) + "\r\n");
}

void TTerminal::PasteCommands(const QString& text) {
    // Each complete line goes out as a command of its own once the one before has its
    // prompt, as if it were typed; the last piece stays as the command being typed.
    if (LineStep) return;  // a paste or a file is going out already
    auto pieces = std::make_shared<QStringList>(text.split(QRegularExpression("\r\n|\r|\n")));
    // A stop sent to the target meanwhile (F9, the Stop button, from any window) ends the
    // list: the robot must not move again on the next line.
    QPointer<TConnectionObject> c = Connection();
    const int stops = c ? c->Stops() : 0;
    auto next = std::make_shared<qsizetype>(0);
    RunLineByLine([this, pieces, next, c, stops] {
        const qsizetype i = (*next)++;
        const qsizetype commands = pieces->size() - 1;
        if (i < commands && c && Connection() == c && c->Stops() != stops) {
            AppendToPane("\r\n*** Stop: the pasted commands ended before line " + std::to_string(i + 1) + " of " +
                             std::to_string(commands) + ". ***\r\n",
                         false);
            return false;
        }
        const QString command = edtSavedCmd->text() + (*pieces)[i];
        edtSavedCmd->setText(command);
        CommandCaret = int(command.size());
        ShowCommand();
        if (i >= commands) return false;
        edtSavedCmd->clear();
        CommandCaret = 0;
        SendCommand(command.toLatin1().toStdString());
        return true;
    });
}

void TTerminal::RunLineByLine(std::function<bool()> step) {
    LineStep = std::move(step);
    LineTick();
    if (LineStep) LineTimer.start();
}

void TTerminal::LineTick() {
    // The command on its way waits for its prompt (or its time-out) first; a step that asks
    // a question is not stepped again from inside its box.
    if (!LineStep || InLineStep || (Busy() && Connection() && Connection()->IsOpen())) return;
    InLineStep = true;
    const bool more = LineStep();
    InLineStep = false;
    if (!more) {
        LineStep = nullptr;
        LineTimer.stop();
    }
}

void TTerminal::LogLine(const std::string& text) {
    WriteLog((QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat) + ": ").toLocal8Bit() +
             QByteArray(text.data(), qsizetype(text.size())) + "\r\n");
}

void TTerminal::StartLog() {
    const LogChoice choice = AskLogFile(this);
    const QString path = choice.Path;
    if (path.isEmpty()) return;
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
    LogFailed = false;
    TimeStamps = choice.TimeStamps;
    AtLineStart = true;
    WriteLog("\r\nLog start time: " + DateTimeText().toLocal8Bit() + "\r\n\r\n");
    SetCaption();
}

void TTerminal::StopLog() {
    if (Logging) {
        WriteLog("\r\nLog stop time: " + DateTimeText().toLocal8Bit() + "\r\n\r\n");
        Log.close();
        setWindowTitle("Terminal: " + cbConnections->currentText() + ": Online. Log file is closed.");
    }
    Logging = false;
}

void TTerminal::ClearPane() {
    // The last line stays: the prompt and the command being typed go on where they were.
    redTermWin->document()->setPlainText(LastLine());
    PlaceCaret();
    UpdateCaretPosition();
}

void TTerminal::SetPaneTimeStamps(bool on) {
    PaneTimeStamps = on;
    const QSignalBlocker quiet(actTimeStamps);
    actTimeStamps->setChecked(on);
    RememberOption("TimeStamps", on);
}

void TTerminal::SetHexView(bool on) {
    HexView = on;
    const QSignalBlocker quiet(actHexView);
    actHexView->setChecked(on);
    RememberOption("HexView", on);
}

void TTerminal::SetMarkErrors(bool on) {
    MarkErrors = on;
    const QSignalBlocker quiet(actMarkErrors);
    actMarkErrors->setChecked(on);
    // Marks are kept either way; switching on draws the ones already there.
    for (QTextBlock b = redTermWin->document()->firstBlock(); b.isValid(); b = b.next())
        if (b.userData()) PaintMark(redTermWin->document(), b, on);
    RememberOption("MarkErrors", on);
}

void TTerminal::RememberOption(const char* key, bool on) {
    if (SettingsStore* store = Settings(); store && RememberOptions) store->WriteInteger(OptionsSection, key, on ? 1 : 0);
}

void TTerminal::SendFile() {
    if (SendingFile) return;
    if (!Connection() || !Connection()->IsOpen()) {
        Prompts().Message(MsgKind::Error, "The terminal is not connected to a target.");
        return;
    }
    const QString path = AskSendFile(this);
    if (!path.isEmpty()) SendFileLines(path);
}

TTerminal::SendResult TTerminal::SendFileLines(const QString& path) {
    // A stop of the target from now on ends the sending before its next line.
    const int stops = Connection() ? Connection()->Stops() : 0;
    const std::string where = QDir::toNativeSeparators(path).toStdString();
    if (!Connection() || !Connection()->IsOpen()) {
        Prompts().Message(MsgKind::Error, "The terminal is not connected to a target.");
        return SendResult::NotConnected;
    }
    QFile file(path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly)) content = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        Prompts().Message(MsgKind::Error, "Cannot read the file " + where + ": " + file.errorString().toStdString());
        return SendResult::Unreadable;
    }
    // Lines of text only: a control byte (other than tab and line ends) or a file mostly of
    // bytes above 127 is binary, which a robot must never get as command lines. A received
    // file's block padding at its end is no part of it.
    content = QByteArray::fromStdString(WithoutBlockPadding(content.toStdString()));
    qsizetype control = -1, high = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const unsigned char c = uchar(content[i]);
        if (c >= 0x80) ++high;
        else if (control < 0 && (c < 0x20 || c == 0x7F) && c != '\t' && c != '\r' && c != '\n') control = i;
    }
    if (control >= 0 || high * 2 > content.size()) {
        const std::string why = control >= 0 ? FormatText("it holds the control byte %s at offset %s",
                                                          QString::asprintf("0x%02X", uchar(content[control])).toStdString(),
                                                          std::to_string(control))
                                              : "most of its bytes are above 127";
        Prompts().Message(MsgKind::Error, "The file " + where + " is not a text file (" + why + "): nothing was sent.");
        return SendResult::Unreadable;
    }
    std::vector<std::string> lines;
    int64_t total = 0;
    for (const QByteArray& line : content.replace("\r\n", "\n").replace('\r', '\n').split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        lines.push_back(line.toStdString());
        total += line.size() + 1;
    }
    if (lines.empty()) {
        Prompts().Message(MsgKind::Information, "The file " + where + " has no lines to send.");
        return SendResult::Done;
    }

    if (LineStep) return SendResult::Cancelled;  // a paste is going out
    const int count = int(lines.size());
    SendingFile = true;
    CancelSend = false;
    auto status = std::make_shared<SendFileStatus>(CancelSend);
    status->Line = 1;
    status->Lines = count;
    const std::string title = "Sending [" + QFileInfo(path).fileName().toStdString() + "]";
    Progress().ShowProgress(*status, total, title, 0);
    auto connected = [this] { return Connection() && Connection()->IsOpen(); };
    auto finish = [this, status](SendResult result) {
        Progress().HideProgress();
        SendingFile = false;
        LastSendResult = result;
        return false;
    };
    auto next = std::make_shared<size_t>(0);
    auto waiting = std::make_shared<bool>(false);
    RunLineByLine([=, this, lines = std::move(lines)] {
        size_t& i = *next;
        if (std::exchange(*waiting, false)) {
            // The line before has its prompt, or its time-out.
            status->Sent += int64_t(lines[i].size()) + 1;
            if (!connected()) return finish(Lost(where, i, count));
            if (!ReplyComplete) {
                Prompts().Message(MsgKind::Error, "No reply to line " + std::to_string(i + 1) + " of " +
                                                      std::to_string(count) + " (" + lines[i] + "): sending " + where +
                                                      " stopped.");
                return finish(SendResult::NoReply);
            }
            if (ReplyRejected && i + 1 < lines.size() &&
                Prompts().Ask(MsgKind::Warning,
                              "The target refused line " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                  " (" + lines[i] + "). Go on with the next line?",
                              {Answer::Yes, Answer::No}) != Answer::Yes)
                return finish(SendResult::Refused);
            ++i;
        }
        if (i == lines.size()) return finish(SendResult::Done);
        status->Line = int(i + 1);
        // A stop of the target, from any window, ends the sending before the next line.
        if (Connection() && Connection()->Stops() != stops) {
            Prompts().Message(MsgKind::Warning, "Stop: sending " + where + " stopped before line " +
                                                    std::to_string(i + 1) + " of " + std::to_string(count) + ".");
            return finish(SendResult::Stopped);
        }
        if (CancelSend) {
            if (!Progress().CancelDeclined()) return finish(SendResult::Cancelled);
            CancelSend = false;
            Progress().ShowProgress(*status, total, title, 0);  // a fresh Cancel asks again
        }
        if (!connected()) return finish(Lost(where, i, count));
        // The line shows as if typed, and goes out as a command (not kept in the history).
        const std::string& line = lines[i];
        edtSavedCmd->setText(Latin1(line));
        CommandCaret = int(edtSavedCmd->text().size());
        ShowCommand();
        edtSavedCmd->clear();
        CommandCaret = 0;
        Transmit(line);
        *waiting = true;
        return true;
    });
    return SendingFile ? SendResult::Started : LastSendResult;
}

TTerminal::SendResult TTerminal::Lost(const std::string& where, size_t line, int lines) {
    Prompts().Message(MsgKind::Error, "The connection to the target was lost: sending " + where + " stopped at line " +
                                          std::to_string(line + 1) + " of " + std::to_string(lines) + ".");
    return SendResult::Lost;
}

void TTerminal::DeviceLost(const std::string& why) {
    AppendToPane("\r\n*** " + why + ". Waiting for it to come back. ***\r\n", false);
}

void TTerminal::DeviceBack(const std::string& device) {
    AppendToPane("*** " + device + " is back: press F5 to reconnect. ***\r\n", false);
}

void TTerminal::Reconnected(const std::string& previousDescription, int previousKind, TargetBack how) {
    TConnectionObject* c = Connection();
    if (!c) return;
    const std::string now = QTime::currentTime().toString("hh:mm:ss").toStdString();
    const std::string target = c->NoReply ? "not answering" : c->Description();
    const std::string what = how == TargetBack::Replugged ? " reconnected to " + c->DeviceName()
                                                          : " the target on " + c->DeviceName() + " answers again";
    std::string text = std::string(LastLine().isEmpty() ? "" : "\r\n") + "*** " + now + what + " (target: " + target + ") ***\r\n";
    if (c->TargetKind != previousKind && c->TargetKind != tkNone)
        text += "*** " + TargetReplacedText(previousDescription) + " ***\r\n";
    AppendToPane(text, false);
    // The target's prompt, as when the terminal first connected.
    if (c->IsOpen() && !c->NoReply) c->TerminalSend(this, "\r");
}

void TTerminal::closeEvent(QCloseEvent* event) {
    TBaseConnectionForm::closeEvent(event);
    if (event->isAccepted()) StopLog();
}

void TTerminal::WriteControl(QKeyEvent* key) {
    TConnectionObject* c = Connection();
    if (!(key->modifiers() & Qt::ControlModifier) || !c || !c->IsOpen()) return;
    // Control characters go out at once, even while a command waits for its prompt.
    switch (key->key()) {
        case Qt::Key_C:
            c->SendNow("\x03");
            CancelSend = CancelSend || SendingFile;  // and a file being sent stops
            if (!TypedAhead.isEmpty()) {
                // A break drops what was typed to follow it.
                SetPanelText(0, "Dropped after Ctrl+C: " + TypedAhead.join(", "));
                TypedAhead.clear();
            }
            break;
        case Qt::Key_T: c->SendNow("\x14"); break;
        case Qt::Key_X: c->SendNow("\x18"); break;
        default: break;
    }
}

bool TTerminal::KeyDown(QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers();
    const int code = key->key();
    if (code == Qt::Key_Insert && (mods & Qt::ControlModifier)) {
        redTermWin->copy();
        QTextCursor c = redTermWin->textCursor();
        c.clearSelection();
        redTermWin->setTextCursor(c);
        return true;
    }
    if ((code == Qt::Key_Insert && (mods & Qt::ShiftModifier)) || (code == Qt::Key_V && (mods & Qt::ControlModifier))) {
        PasteCommands(QApplication::clipboard()->text());
        return true;
    }
    if (code == Qt::Key_L && (mods & Qt::ControlModifier)) {
        ClearPane();
        return true;
    }
    if (code != Qt::Key_Control) WriteControl(key);
    if (SendingFile) return true;
    if (Busy()) return false;  // typed ahead (KeyPress)
    QString typed = edtSavedCmd->text();
    const int length = int(typed.size());
    switch (code) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // As in a shell: Up goes to older commands and stops at the oldest, Down to newer
            // ones and past the newest to an empty command line.
            const int newest = int(History.size());
            HistoryIndex = std::clamp(HistoryIndex + (code == Qt::Key_Up ? -1 : 1), 0, newest);
            const QString entry = HistoryIndex < newest ? History[HistoryIndex] : QString();
            edtSavedCmd->setText(entry);
            CommandCaret = int(entry.size());
            ShowCommand();
            return true;
        }
        // The caret moves within the command being typed, never into the output.
        case Qt::Key_Left: CommandCaret = std::max(0, std::min(CommandCaret, length) - 1); break;
        case Qt::Key_Right: CommandCaret = std::min(length, CommandCaret + 1); break;
        case Qt::Key_Home: CommandCaret = 0; break;
        case Qt::Key_End: CommandCaret = length; break;
        case Qt::Key_Delete:
            if (CommandCaret < length) {
                typed.remove(CommandCaret, 1);
                edtSavedCmd->setText(typed);
                ShowCommand();
            }
            return true;
        default: return false;
    }
    PlaceCaret();
    return true;
}

void TTerminal::SubmitTyped() {
    const std::string typed = edtSavedCmd->text().toLatin1().toStdString();
    edtSavedCmd->clear();
    CommandCaret = 0;
    if (UpperCase(typed) == "EST T") ShowErrorStatus();
    else SendCommand(typed);
}

void TTerminal::ShowWaiting() {
    QString text = "Waiting for the prompt";
    if (!TypedAhead.isEmpty()) text += "; then: " + TypedAhead.join(", ");
    if (!edtSavedCmd->text().isEmpty()) text += (TypedAhead.isEmpty() ? "; typed: " : ", ") + edtSavedCmd->text();
    SetPanelText(0, text);
}

bool TTerminal::TypeAhead(QKeyEvent* key) {
    // While a command runs, what is typed waits in the command line, as in a terminal: each
    // line ended with Enter goes out when the prompt before it has come.
    const int code = key->key();
    QString typed = edtSavedCmd->text();
    const int at = std::min(CommandCaret, int(typed.size()));
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        if (TypedAhead.isEmpty() && Connection()) StopsBeforeTypeAhead = Connection()->Stops();
        TypedAhead << typed;
        edtSavedCmd->clear();
        CommandCaret = 0;
    } else if (code == Qt::Key_Escape) {
        TypedAhead.clear();
        edtSavedCmd->clear();
        CommandCaret = 0;
    } else if (code == Qt::Key_Backspace && at > 0) {
        edtSavedCmd->setText(typed.remove(at - 1, 1));
        CommandCaret = at - 1;
    } else if (const QString text = key->text();
               !text.isEmpty() && text[0].unicode() >= 32 && !(key->modifiers() & Qt::ControlModifier)) {
        edtSavedCmd->setText(typed.insert(at, text));
        CommandCaret = at + int(text.size());
    } else {
        return true;  // nothing typed (a control key went out at once, or nothing at all)
    }
    ShowWaiting();
    return true;
}

void TTerminal::FlushTypeAhead() {
    if (Busy() || SendingFile || !Connection()) return;
    if (PanelText(0).startsWith("Waiting for the prompt")) SetPanelText(0, "");
    if (TypedAhead.isEmpty()) {
        if (!edtSavedCmd->text().isEmpty()) ShowCommand();  // typed while the command ran
        return;
    }
    // A stop of the target (F9, Stop, a stop from another window) since the lines were typed
    // drops them: nothing typed before a stop goes out after it.
    if (Connection()->Stops() != StopsBeforeTypeAhead) {
        SetPanelText(0, "Dropped after the stop: " + TypedAhead.join(", "));
        TypedAhead.clear();
        return;
    }
    // The next line typed ahead goes out as if typed now; what was typed after it waits on.
    const QString later = edtSavedCmd->text();
    const int caret = CommandCaret;
    edtSavedCmd->setText(TypedAhead.takeFirst());
    CommandCaret = int(edtSavedCmd->text().size());
    ShowCommand();
    SubmitTyped();
    edtSavedCmd->setText(later);
    CommandCaret = caret;
    if (Busy()) ShowWaiting();
    else FlushTypeAhead();
}

bool TTerminal::KeyPress(QKeyEvent* key) {
    if (SendingFile) return true;
    if (Busy()) return TypeAhead(key);
    const int code = key->key();
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        if (!Connection() || !Connection()->IsOpen()) {
            // The typed command stays; the status bar says what is missing.
            SetPanelText(0, "Not connected \u2014 F5 to reconnect");
            return true;
        }
        SubmitTyped();
        return true;
    }
    if (code == Qt::Key_Backspace) {
        // Backspace takes back the character of the command being typed before its caret,
        // wherever the pane's caret is; the target's output is never erased.
        QString typed = edtSavedCmd->text();
        const int at = std::min(CommandCaret, int(typed.size()));
        if (at > 0) {
            typed.remove(at - 1, 1);
            edtSavedCmd->setText(typed);
            CommandCaret = at - 1;
            ShowCommand();
        }
        return true;
    }
    if (code == Qt::Key_Escape) {
        const QString typed = edtSavedCmd->text();
        QString last = LastLine();
        const int at = typed.isEmpty() ? -1 : int(last.indexOf(typed));
        if (at >= 0) SetLastLine(last.remove(at, typed.size()));
        edtSavedCmd->clear();
        CommandCaret = 0;
        return true;
    }
    // Keys that would move the caret elsewhere or insert do nothing in the pane.
    static const int blocked[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Insert};
    if (std::find(std::begin(blocked), std::end(blocked), code) != std::end(blocked)) return true;
    if (code >= Qt::Key_F1 && code <= Qt::Key_F35) return true;
    const QString text = key->text();
    if (!text.isEmpty() && text[0].unicode() >= 32 && !(key->modifiers() & Qt::ControlModifier)) {
        // Typed characters go in at the command's caret.
        QString typed = edtSavedCmd->text();
        const int at = std::min(CommandCaret, int(typed.size()));
        typed.insert(at, text);
        edtSavedCmd->setText(typed);
        CommandCaret = at + int(text.size());
        ShowCommand();
        return true;
    }
    return code != Qt::Key_Tab;
}

bool TTerminal::KeyUp(QKeyEvent* key) {
    if (key->isAutoRepeat()) return false;
    if (key->key() == Qt::Key_F9) {
        if (TConnectionList* list = ConnectionList()) list->StopAll();
        CancelSend = CancelSend || SendingFile;  // a stopped robot gets no more lines of the file
    }
    WriteControl(key);
    if (Busy()) return true;
    UpdateCaretPosition();
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool TTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == redTermWin) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (KeyDown(key)) return true;
            return KeyPress(key);
        }
        if (event->type() == QEvent::KeyRelease) return KeyUp(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::ShortcutOverride) {
            // Ctrl+C and Ctrl+X belong to the pane, not to the main window's Copy and Cut;
            // Ctrl+L clears it.
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->modifiers() & Qt::ControlModifier) &&
                (key->key() == Qt::Key_C || key->key() == Qt::Key_X || key->key() == Qt::Key_V || key->key() == Qt::Key_T ||
                 key->key() == Qt::Key_L)) {
                event->accept();
                return true;
            }
        }
    }
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::KeyboardModifiers mods = mouse->modifiers();
        if (mouse->button() == Qt::RightButton && (mods & Qt::ControlModifier) && (mods & Qt::AltModifier) &&
            mouse->position().x() < 100 && mouse->position().y() < 100)
            edtSavedCmd->setVisible(edtSavedCmd->isHidden());
    }
    return TBaseConnectionForm::eventFilter(watched, event);
}

}  // namespace orbiqa
