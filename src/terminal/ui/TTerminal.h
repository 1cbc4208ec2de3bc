// The terminal: the technician's command line to one controller, with history, control
// characters, a log file and the last-motion-error shortcut; a command line that can be
// edited in place, a pane that can be cleared, show time stamps or bytes in hexadecimal and
// mark rejected commands, and text files sent line by line.
#pragma once

#include <QColor>
#include <QFile>
#include <QTimer>
#include <QStringList>

#include <functional>

#include "shell/Capabilities.h"
#include "shell/TBaseConnectionForm.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;

namespace orbiqa {

class TTerminal : public TBaseConnectionForm,
                  public ICanClear,
                  public ICanLog,
                  public ICanRefresh,
                  public ICanSelectAll,
                  public IOwnsEditKeys {
    Q_OBJECT
public:
    explicit TTerminal(QWidget* parent = nullptr);
    ~TTerminal() override;

    // A piece of output: text for the pane, raw (the bytes as received) for the hexadecimal
    // view and the log.
    void AppendOutput(const std::string& text, const std::string& raw);
    void AppendOutput(const std::string& text) { AppendOutput(text, text); }
    void SendCommand(const std::string& text);
    void PasteCommands(const QString& text);
    void LogLine(const std::string& text) override;
    void StartLog() override;
    void StopLog() override;
    bool IsLogging() const override { return Logging; }
    bool LogStopped() const override { return LogFailed; }
    std::string LogFilePath() const override { return LogFileName.toStdString(); }
    void UpdateCaretPosition();
    void SelectConnectionByName(const std::string& name);
    void SetCaption() override;
    void Refresh() override { cbConnectionsChange(); }
    void SelectAll() override;
    void FormShow() override;
    void ConnectionChanged() override;
    void Connected() override;
    void cbConnectionsChange() override;
    bool Busy() const;
    QString LastLine() const;

    // Empties the pane but for its last line (the prompt and what is being typed).
    void ClearPane();
    void ClearWindow() override { ClearPane(); }
    // The pane's options; each is a check item of the pane's menu, and the last choice is
    // what a new terminal starts with.
    void SetPaneTimeStamps(bool on);
    void SetHexView(bool on);
    void SetMarkErrors(bool on);
    bool PaneTimeStamps = false;  // each line of output starts with hh:mm:ss.zzz
    bool HexView = false;         // output shown as rows of bytes in hexadecimal and as text
    bool MarkErrors = true;       // a rejected reply and its error prompt in WarningColour
    static QColor WarningColour();
    // Rows of the hexadecimal view of bytes: up to 16 bytes a row, a row ends after a line
    // feed; each row is the bytes in hexadecimal, then the printable ones as text.
    static QString HexRows(const std::string& bytes);

    // Chooses a text file and sends it a line at a time, each line once the one before has
    // its prompt, with progress and Cancel. Empty lines are skipped. A line the target
    // refuses asks whether to go on; Cancel, Ctrl+C and F9 stop before the next line; no
    // reply or a lost connection stops with a message.
    void SendFile();
    enum class SendResult { Done, Cancelled, Refused, NoReply, Lost, Unreadable, NotConnected, Stopped, Started };
    // Started when the lines go out from now on (SendingFile holds until they end, and
    // LastSendResult then says how); otherwise why nothing was sent.
    SendResult SendFileLines(const QString& path);
    SendResult LastSendResult = SendResult::Done;
    // A paste or a file is going out line by line.
    bool LinesPending() const { return bool(LineStep); }
    static QString (*AskSendFile)(QWidget* parent);  // tests replace it
    bool SendingFile = false;
    // Whether the last reply ended with the error prompt, and whether it ended with a prompt
    // at all (false after a time-out).
    bool ReplyRejected = false;
    bool ReplyComplete = false;

    QAction* actClear;
    QAction* actTimeStamps;
    QAction* actHexView;
    QAction* actMarkErrors;
    QAction* actSendFile;

    QLineEdit* edtSavedCmd;
    QPlainTextEdit* redTermWin;
    QStringList History;
    int HistoryIndex = 0;  // History.size() stands for a new command line
    int InputColumn = 0;
    int CommandCaret = 0;  // the caret's place in the command being typed
    int CaretLine = 0;
    int CaretColumn = 0;
    QStringList TypedAhead;  // commands typed while one ran, oldest first
    int StopsBeforeTypeAhead = 0;  // the connection's stops when the first of them was typed
    bool Logging = false;
    bool LogFailed = false;  // the log's disk refused a write: logging stopped there
    QString LogFileName;

    // Picks the log file and whether each line of output gets a time stamp; tests replace it.
    struct LogChoice {
        QString Path;
        bool TimeStamps = false;
    };
    static LogChoice (*AskLogFile)(QWidget* parent);
    bool TimeStamps = false;  // each logged line of output starts with hh:mm:ss.zzz

    // Says in the pane when the connection's device went away and when it is back (F5 then
    // reconnects).
    void DeviceLost(const std::string& why);
    void DeviceBack(const std::string& device);
    // The connection opened again by itself: a time-stamped line, in the log too, and what
    // the target is now when it is another kind. The terminal speaks to any kind.
    void Reconnected(const std::string& previousDescription, int previousKind, TargetBack how) override;
    // The pane keeps at most this many lines before it drops the oldest 201.
    static constexpr int MaxLines = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool KeyDown(QKeyEvent* key);
    bool KeyPress(QKeyEvent* key);
    bool KeyUp(QKeyEvent* key);
    void WriteControl(QKeyEvent* key);
    void SetLastLine(const QString& text);
    // Shows the command being typed after InputColumn and puts the caret at CommandCaret.
    void ShowCommand();
    void PlaceCaret();
    void Transmit(const std::string& text);
    // The pane and the log take a command that goes out: a line end after it.
    void EchoCommand(const std::string& text);
    // A command typed goes into the history, once whatever its case, as the newest.
    void RememberCommand(const std::string& text);
    // "EST T": the error status read and shown in the error browser.
    void ShowErrorStatus();
    void AppendToPane(const std::string& text, bool received, const std::string* raw = nullptr);
    void MarkRejectedReply(const std::string& errorPrompt);
    bool EndsWithPrompt(const std::string& prompt) const;
    std::string Recent;  // the last bytes received, to find a prompt split between pieces
    // Lines that go out one by one (a paste, a file sent): step runs whenever no command
    // waits for its prompt, each time sending the next line, until it returns false. The
    // window is live meanwhile; nothing waits.
    void RunLineByLine(std::function<bool()> step);
    void LineTick();
    std::function<bool()> LineStep;
    bool InLineStep = false;
    QTimer LineTimer;
    SendResult Lost(const std::string& where, size_t line, int lines);
    bool CancelSend = false;
    bool GreetWhenConnected = false;  // the binding under way was chosen in the box
    bool RememberOptions = false;  // the options' changes are stored once the window is built
    void RememberOption(const char* key, bool on);
    void WriteLog(const QByteArray& bytes);
    // The typed command goes out (or EST T opens the error browser).
    void SubmitTyped();
    // Keys typed while a command runs; lines ended with Enter wait in TypedAhead.
    bool TypeAhead(QKeyEvent* key);
    void ShowWaiting();
    void FlushTypeAhead();
    QFile Log;
    bool RepaintPending = false;
    bool AtLineStart = true;
    // The pane ended the echoed command's line itself: the line end its reply starts with is
    // not shown again.
    bool EchoEndedLine = false;
    // Follows the signals of the bound connection object.
    void FollowConnection();
    QMetaObject::Connection Followed[4];
};

}  // namespace orbiqa
