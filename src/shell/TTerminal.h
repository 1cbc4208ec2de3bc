// The terminal: the technician's command line to one controller, with history, control
// characters, a log file and the last-motion-error shortcut.
#pragma once

#include <QFile>
#include <QStringList>

#include "connections/ConnectionWindow.h"
#include "shell/TBaseConnectionForm.h"

class QLineEdit;
class QPlainTextEdit;

namespace orbiqa {

class TTerminal : public TBaseConnectionForm, public ITerminalOutput {
    Q_OBJECT
public:
    explicit TTerminal(QWidget* parent = nullptr);
    ~TTerminal() override;

    void AppendOutput(const std::string& text) override;
    void SendCommand(const std::string& text);
    void LogLine(const std::string& text);
    void StartLog() override;
    void StopLog() override;
    bool IsLogging() const override { return Logging; }
    void UpdateCaretPosition();
    void SelectConnectionByName(const std::string& name);
    void SetCaption() override;
    void Refresh() override { cbConnectionsChange(); }
    void FormShow() override;
    void cbConnectionsChange() override;
    bool Busy() const;
    QString LastLine() const;

    QLineEdit* edtSavedCmd;
    QPlainTextEdit* redTermWin;
    QStringList History;
    int HistoryIndex = -1;
    int InputColumn = 0;
    int CaretLine = 0;
    int CaretColumn = 0;
    bool Logging = false;
    QString LogFileName;

    // Picks the log file; tests replace it.
    static QString (*AskLogFile)(QWidget* parent);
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
};

}  // namespace orbiqa
