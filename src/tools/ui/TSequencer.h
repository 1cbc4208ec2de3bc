// The sequencer: a sequence file's lines run on the bound target one a tick by the sequence
// engine, with the replies in an output pane, pass and status times in the status bar, and
// the commands logged to a terminal's log when one is found at Run.
#pragma once

#include <QPointer>
#include <QTimer>

#include "shell/TBaseConnectionForm.h"
#include "tools/TSequenceEngine.h"

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;
class QTreeWidget;

namespace orbiqa {

class TConnectionObject;

class TSequencer : public TBaseConnectionForm, public ISequenceView {
    Q_OBJECT
public:
    explicit TSequencer(QWidget* parent = nullptr);
    ~TSequencer() override;

    // The open dialog; tests replace it.
    using FileAsker = QString (*)(QWidget* parent, const QString& folder);
    static FileAsker AskSequenceFile;
    // The output pane keeps fewer lines than this: past it the oldest DropLines go at once.
    static constexpr int MaxOutputLines = 1000;
    static constexpr int DropLines = 301;

    void FormShow() override;
    void cbConnectionsChange() override;
    void SetCaption() override;
    bool LoadSequence(const QString& path);
    void ReadSettings();
    void UpdateButtons();

    void btRunClick();
    void btStepClick();
    void btStopClick();
    void btHaltClick();
    void btFileOpenClick();
    void Timer1Timer();
    // The figures of the run as text: passes, cycle and status times.
    QString Statistics() const;

    // ISequenceView
    void Echo(const SequenceLine& line) override;
    void Reply(const std::string& reply, const std::string& prompt, Look look) override;
    void CycleTime(const std::string& text) override;
    void StatusTime(const std::string& text) override;
    void Log(const std::string& line) override;
    void NextLineChanged(int line) override;

    // The engine lives as long as the job that runs its line, which may outlast the window.
    std::shared_ptr<TSequenceEngine> EngineHolder = std::make_shared<TSequenceEngine>();
    // Read and changed only while no line runs (IsLineRunning).
    TSequenceEngine& Engine = *EngineHolder;
    // Running, as the buttons show it: a run goes on, or its line still ends.
    bool IsRunning() const { return Running; }
    QLineEdit* eFileName;
    QToolButton *btFileOpen, *btRun, *btStep, *btStop, *btHalt;
    QCheckBox* cbContinuous;
    QTreeWidget* SourceListView;
    QTextEdit* MemoOut;
    QLabel* StatusTimePanel;
    QTimer Timer1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Puts what the run produced since the last time into the pane and moves the marker:
    // a fast run repaints a few times a second, not once a line.
    void FlushOutput();

private:
    // The terminal whose log gets the run's lines, or none.
    QWidget* LoggingTerminal() const;
    void AddOutput(const QString& text, const QColor& colour);
    void MarkRow(int row);
    int MarkedLine = 0;
    int PendingMarker = -1;
    std::vector<std::pair<QString, QColor>> PendingOutput;
    QTimer FlushTimer;
    QPointer<QWidget> LogTerminal;  // the terminal found at Run; gone when it closes
    // Runs work on the line thread with the engine; then done here.
    void RunLineJob(std::function<void(TSequenceEngine&, TConnectionObject&)> work, std::function<void()> done);
    void LineEnded(int next);
    void CancelLineWork() override;
    // Applies what the window changed while a line ran.
    void ApplyPendingChoices();
    bool Running = false;
    int ChosenLine = -1;  // a row clicked while a line ran
    // Set by Stop, read by the engine between lines and in its waits.
    std::shared_ptr<std::atomic<bool>> StopAsked = std::make_shared<std::atomic<bool>>(false);
    // Hands the engine's reports from the line thread to this window.
    std::shared_ptr<ISequenceView> Relay;
};

}  // namespace orbiqa
