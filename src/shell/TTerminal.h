// The terminal: the technician's command line to one controller, with history, control
// characters, a log file and the last-motion-error shortcut.
#pragma once

#include <QFile>
#include <QTimer>
#include <QStringList>

#include "shell/Capabilities.h"
#include "shell/TBaseConnectionForm.h"

class QLineEdit;
class QPlainTextEdit;

namespace orbiqa {

class TTerminal : public TBaseConnectionForm,
                  public ICanLog,
                  public ICanRefresh,
                  public ICanSelectAll,
                  public IOwnsEditKeys {
    Q_OBJECT
public:
    explicit TTerminal(QWidget* parent = nullptr);
    ~TTerminal() override;

    void AppendOutput(const std::string& text);
    void SendCommand(const std::string& text);
    void PasteCommands(const QString& text);
    void LogLine(const std::string& text) override;
    void StartLog() override;
    void StopLog() override;
    bool IsLogging() const override { return Logging; }
    std::string LogFilePath() const override { return LogFileName.toStdString(); }
    void UpdateCaretPosition();
    void SelectConnectionByName(const std::string& name);
    void SetCaption() override;
    void Refresh() override { cbConnectionsChange(); }
    void SelectAll() override;
    void FormShow() override;
    void ConnectionChanged() override;
    void cbConnectionsChange() override;
    bool Busy() const;
    QString LastLine() const;

    QLineEdit* edtSavedCmd;
    QPlainTextEdit* redTermWin;
    QStringList History;
    int HistoryIndex = 0;  // History.size() stands for a new command line
    int InputColumn = 0;
    int CaretLine = 0;
    int CaretColumn = 0;
    bool Logging = false;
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
    void WriteLog(const QByteArray& bytes, bool reportErrors);
    QFile Log;
    bool RepaintPending = false;
    bool AtLineStart = true;
    // Follows the signals of the bound connection object.
    void FollowConnection();
    QMetaObject::Connection Followed[3];
};

}  // namespace orbiqa
