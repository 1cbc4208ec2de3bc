// The base of the windows that talk to a target: a "Target" strip whose box picks the
// connection the window is bound to.
#pragma once

#include "shell/TMDIChild.h"

#include <functional>
#include <string>

class QComboBox;
class QLabel;

namespace orbiqa {

class TConnectionObject;

class TBaseConnectionForm : public TMDIChild {
    Q_OBJECT
public:
    explicit TBaseConnectionForm(int kindTag = ktDiagnostics, QWidget* parent = nullptr);
    ~TBaseConnectionForm() override;

    // Fills the box, picks the connection to start on (StartConnection) and binds it; falls
    // back to "[none]" when the target does not answer.
    virtual void FormShow();
    // The connection a new window starts on: OpenOn when set (the main window sets it to the
    // connection of the window that was active), else the preferred default connection.
    std::string StartConnection() const;
    std::string OpenOn;
    // Binds the connection chosen in the box: a job on its line thread opens and identifies
    // it, and Connected follows when that has ended. Work a window starts meanwhile on the
    // connection runs after it.
    virtual void ConnectionChanged();
    // The binding started last has not ended yet.
    bool IsConnecting() const { return ConnectPending; }
    void ReloadConnections();
    void FillConnections();

    QComboBox* cbConnections;
    QLabel* Label1;
    QWidget* LTopPanel;
    // The window's own controls go here, below the "Target" strip.
    QWidget* Content;

    // Work of this window runs on its connection's line thread now (or waits its turn there).
    bool IsLineRunning() const { return LineJobs > 0; }

    // While work of this window runs on the line the window stays: the close asks "Cancel
    // the running operation?" and, on Yes, cancels it and closes once it has ended. Work
    // that is only looking is cancelled without a question, and the window goes at once.
    bool CloseQuery() override;
    bool ClosesWhenIdle() const override { return CloseWhenIdle; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Cancels this window's work on the line and waits until none of it runs: a window whose
    // work uses its own members calls it first thing in its destructor.
    void EndLineWork();

    // Runs work on the bound connection's line thread; done runs here once it has ended,
    // unless this window is gone. Nothing is started without a connection. Closing the window
    // meanwhile asks "Cancel the running operation?" and, on Yes, cancels and closes when the
    // work has ended. Work that is only looking (a poll) is cancelled by a close without a
    // question: ask false.
    bool RunOnLine(std::function<void(TConnectionObject&)> work, std::function<void()> done = {},
                   bool ask = true);
    // What cancelling this window's line work does: the job ends at its next wait. A window
    // that moves the robot stops it as well.
    virtual void CancelLineWork();

    // The box's selection handler; the terminal replaces it.
    virtual void cbConnectionsChange();
    // The binding of ConnectionChanged has ended: the connection is identified, silent, not
    // open, or none ("[none]"). The caption is set already.
    virtual void Connected();
    // The connection opened again by itself after its device came back, or its target
    // answered again after a long silence (how), and was identified again (previousKind: what
    // answered before). A window of the same kind goes on, its polls finding the line open
    // again; for another kind it is bound anew, and builds what it shows for that kind or
    // says that it cannot. Nothing a window was doing is taken up again.
    virtual void Reconnected(const std::string& previousDescription, int previousKind, TargetBack how);
    // "NAME now answers as WHAT, was WHAT BEFORE": said by windows when that happens.
    std::string TargetReplacedText(const std::string& previousDescription) const;
    // The next binding's connection is let go for "[none]" (through cbConnectionsChange) when
    // it does not answer: a window opened on the default connection.
    bool FallBackIfSilent = false;

private:
    bool Filling = false;
    int Bindings = 0;
    bool ConnectPending = false;
    QMetaObject::Connection ReconnectWatch, AnswerWatch;
    int LineJobs = 0;
    int AskingJobs = 0;  // of LineJobs, those a close asks about
    bool CloseWhenIdle = false;
};

}  // namespace orbiqa
