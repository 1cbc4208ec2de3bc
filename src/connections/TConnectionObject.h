// One configured connection at run time: owns the link while open, identifies the firmware
// and the robot, serialises commands through a lock, offers typed queries, manages the
// target's ".info" mode and streams unsolicited output to the terminal that asked for it.
// Windows talk to a target only through this object: its operations and its signals.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connections/TLineThread.h"
#include "connections/TPollTimer.h"
#include "connections/TargetFiles.h"
#include "link/TConnection.h"

namespace orbiqa {

// Kinds of firmware found by identification.
enum : uint8_t {
    tkNone = 0,
    tkLegacyPql = 1,
    tkKorvexia = 3,
    tkCommandLine = 4,
    tkFramework = 5,
};

// What connecting (open, identification, ping) tried and what came of it: for the window's
// messages and the connection dialog's test.
struct ConnectReport {
    std::string Port;    // the port of the connection string ("COM1" or a device path)
    std::string Device;  // the device of this machine it stands for
    std::string Rate;    // in bit/s, as the connection string gives it
    bool Opened = false;
    std::string OpenError;    // why the port did not open (missing, in use, not a serial device, ...)
    std::string OpenFailure;  // the message of a failed open
    bool Cancelled = false;
    bool Answered = false;          // the target replied to anything
    std::vector<std::string> Sent;  // what went to the target, readable ("CR", ".ver")

    // "COM1 (/dev/ttyS0)", or the device alone when the port is a path.
    std::string Where() const;
    // "Connecting to COM1 (/dev/ttyS0)..."
    std::string ConnectingText() const { return "Connecting to " + Where() + "..."; }
    // What was tried and why it failed; empty after a success.
    std::string FailureText() const;
};

// Body and prompt of one exchange. PromptSeen is the link's Prompt after an accepted reply,
// its ErrorPrompt after a rejected one, empty when no reply came.
struct ExecReply {
    std::string Body;
    std::string PromptSeen;
    bool Accepted = false;  // PromptSeen is the normal prompt
};

// How a target came back to a connection's windows: its device was plugged in again (the
// connection reopened by itself), or it answered again after a long silence (it may have
// been switched off and on). Either way it was identified again.
enum class TargetBack { Replugged, AnsweredAgain };

// When the target last answered, and whether a long silence has ended since: a controller
// that left a command unanswered, stayed silent for a while and answers again may have
// restarted (been switched off and on), so it is identified again.
class TargetSilence {
public:
    // A silence at least this long, from the last answer, counts as a possible restart.
    static constexpr int RestartMs = 1000;

    // Something asked of the target got no answer.
    void Unanswered() { Missed = true; }
    // Bytes came from the target.
    void Answered();
    // The target answered after a long silence; cleared by the identification that follows.
    std::atomic<bool> Ended{false};

private:
    std::atomic<bool> Missed{false};
    std::atomic<int> LastAnswer{0};  // ElapsedMs tick
};

class TConnectionObject : public QObject,
                          public ITransferStatus,
                          public std::enable_shared_from_this<TConnectionObject> {
    Q_OBJECT
public:
    // Reads the connection string of name and the terminal time-out; does not open.
    explicit TConnectionObject(const std::string& name, QObject* parent = nullptr);
    ~TConnectionObject() override;

    // The link while open. The command layer, the command-line tool and the tests use it;
    // windows never do. It is replaced (opened, closed) only while LinkUse is held; what the
    // window thread asks of it goes through the accessors below, which take LinkSwap.
    std::unique_ptr<TConnection> Link;
    std::atomic<bool> TerminalIdle{true};
    std::atomic<bool> NoReply{false};
    TargetSilence Silence;
    std::atomic<bool> PollEnabled{true};
    TPollTimer PollTimer{[this] { TerminalPoll(); }, [this] { return PollHasWork(); },
                         [this] { WatchLinkInput(); }};
    // What identification found. It is written by the work that identifies (a job on the line
    // thread); any thread may read the figures. The texts are read directly only by that
    // work; elsewhere through Description(), Version() and Axes(), which take a copy.
    std::atomic<uint8_t> TargetKind{tkNone};
    std::atomic<uint8_t> FirmwareVariant{0};
    std::atomic<uint8_t> RobotType{0};
    std::atomic<bool> OnTrack{false};
    std::atomic<bool> HasPrealignerAxis{false};
    std::atomic<bool> HasElevator{false};
    std::string TargetDescription;
    std::string FirmwareVersion;  // the version identification read ("unknown" when unreadable); empty when none
    std::vector<std::string> AxisNames;
    std::string AxisProblem;
    std::string Description() const;
    std::string Version() const;
    std::vector<std::string> Axes() const;
    // Why the last list of axis names was not taken (a name that cannot go into a command);
    // empty when it was.
    std::string AxisListProblem() const;
    std::atomic<uint8_t> InfoMode{0};
    std::atomic<int> InfoNumber{-1};
    std::atomic<char> ValueSeparator{' '};
    std::string ConnectionString;
    int TerminalTimeout = 2000;
    int LastActivity = 0;
    std::string TerminalText;  // a piece of output as the pane shows it
    std::string TerminalRaw;   // the same piece as the line delivered it
    bool LfAdded = false;      // the last piece ended with a CR, to which the poll added its LF
    std::atomic<bool> TransferInProgress{false};

    // The link, opened and identified; nullptr when the port cannot be opened.
    TConnection* Open();
    // The link opened with its prompts, the target not identified yet (a caller that checks
    // first that anything answers); nullptr when the port cannot be opened.
    TConnection* OpenLink();
    void Close();
    bool IsOpen() const;
    // A link was opened and not closed by the program; it may have lost its device since.
    bool HasLink() const;
    // The device behind the link ("" without one), the rate its port runs at now (-1 when
    // closed or not a serial port), and whether it went away while open: for the status bar.
    std::string DeviceName() const;
    int LineRate() const;
    bool IsDeviceLost() const;
    // The device went away and is watched for, to reopen when it is back.
    bool WaitingForDevice() const { return !LostDevice.empty() || !Reconnecting.empty(); }
    // When the connection last opened again by itself ("hh:mm:ss"); empty when it has not
    // since its device last went.
    std::string ReconnectedAt;
    int Identify();
    // A bare CR; true when a prompt came back within a reply of charCount characters' time.
    bool Ping(int charCount = 500);
    // Opens (or reuses) the link, identifies the target and pings it, as a window's binding
    // does: a job on the line thread, while the progress display shows "Connecting to ..."
    // with Cancel, which ends the job at its next wait and closes the link. done gets the
    // report on the window thread, unless context went meanwhile; closing context's jobs
    // cancels the connect too. With report, a failure or a Cancel pressed is told through
    // the prompts, saying what was tried; the report says it in any case.
    void Connect(QObject* context, std::function<void(const ConnectReport&)> done = {}, bool report = true);
    // The same work on the caller's thread, nothing shown and nothing told: the job's, the
    // command-line tool's. r says where (DescribeTarget); the result adds what happened.
    ConnectReport ConnectHere(ConnectReport r);
    // The name of a TargetKind ("KORVEXIA", "FRAMEWORK", ...).
    static std::string KindName(int kind);
    // The port, device and rate of ConnectionString, nothing tried yet.
    ConnectReport DescribeTarget() const;
    // Replies waited for after a target said nothing to the first CR of identification: the
    // time of this many characters instead of the full allowance.
    static constexpr int QuietAllowance = 200;
    // The device of COMn; the settings store's "Ports" mapping unless replaced (the connection
    // dialog's test tries the device entered before it is saved).
    std::function<std::string(int)> PortResolver;
    // Identification sets the target's clock ("Sync date to target"). The store is read on
    // the thread that owns it, on construction and by every Connect, never by a job.
    std::atomic<bool> SyncDate{false};
    void ReadSyncDate();
    // The last identification got no reply to its first CR.
    std::atomic<bool> LastIdentifySilent{false};
    // The last identification got bytes that no controller sends: the line is damaged or
    // runs at another rate than the target's. The description says so.
    std::atomic<bool> Garbled{false};

    ExecReply Execute(const std::string& command, int charCount);
    // A command that stops motion (a halt, the stop): it goes out at once even to a target
    // that answers again after a long silence and is not identified again yet; the
    // identification waits for the next command.
    ExecReply ExecuteStop(const std::string& command, int charCount);
    // A command whose reply may take long (a move that answers when it ends): waits up to
    // timeoutMs; a stop written meanwhile (SendStop) gets through, and its own prompt then
    // ends the wait.
    ExecReply ExecuteLong(const std::string& command, int timeoutMs);
    ExecReply ExecuteUntil(const std::string& command, const std::string& expected, int charCount);
    // The value the target gives for name; NoValue for none ("_NA", no reply, a refusal,
    // which reply, when given, tells apart).
    int QueryValue(const std::string& name, bool asHex, ExecReply* reply = nullptr);
    // Takes prompt as the target's prompt from now on, instead of the default or the learned one.
    void UsePrompt(const std::string& prompt);
    std::string QueryText(const std::string& command);
    int QueryValues(const std::string& command, bool asHex, int lastIndex, std::vector<int>& values);
    // The stop command of this kind of target (".sto" below KORVEXIA, else "STP_"), with
    // its reply awaited.
    ExecReply Stop();
    std::string StopCommand() const;
    // The emergency stop: writes the stop command at once, whatever holds the command lock,
    // and waits for nothing. False when the link is not open.
    bool SendStop();
    // How many stops were sent so far: a queue of commands (a paste, a file sent line by
    // line, a sequence) that sees it change sends nothing more.
    int Stops() const { return StopsSent; }
    // Reads the reply of a stop sent by SendStop on the line thread, after the work queued
    // there, unless a terminal command waits: its reader takes the reply then. Nothing here
    // waits.
    void CollectStopReply();
    // Writes a command at once, ahead of the work on the line thread (the halt of a jog),
    // and reads its reply after that work as a stop's. False when the link is not open.
    bool SendAtOnce(const std::string& command);
    int SetHostBaud(int baud);

    void ReadInfoMode();
    void SetInfoMode(int mode, int number);
    void RestoreInfoMode() { SetInfoMode(InfoMode, InfoNumber); }
    void ReadAxisNames(std::vector<std::string>* list);

    // --- Files on the target's disk ------------------------------------------------------
    // The current directory of the target, sorted (folders first); info gets the folder's
    // name and the disk's free space as the listing gives them.
    std::vector<TargetFileRow> ListTargetDir(TargetListingInfo* info = nullptr);
    // Copies a target file to the host; size is the expected length, negative when unknown.
    bool UploadFile(const std::string& targetName, const std::string& hostPath, int64_t size);
    // Copies a host file to the target.
    bool DownloadFile(const std::string& hostPath, const std::string& targetName);
    // A name to receive a file under on a controller at its command line: none of the files
    // listed there, and not targetName ("OQXFR000.TMP" onwards); empty when none is free.
    std::string StagingName(const std::string& targetName);
    // The command that makes a target of this kind send (toHost) or receive a file; empty
    // for kinds that cannot. pending is what the target sent by itself before the command.
    static std::string TransferCommand(int kind, bool toHost, const std::string& targetName,
                                       const std::string& pending);
    // The figures of the transfer running on the link, for the progress display; they stay
    // safe to read when the link closes meanwhile.
    int64_t TransferredBytes() const override;
    std::string TransferStatusText() const override;
    void RequestCancel() override;
    // Attempts of one upload or download before "Too many retries.".
    static constexpr int TransferAttempts = 10;
    // The last upload or download ended because it was cancelled (its Cancel, or its job's).
    bool TransferCancelled() const { return LastTransferCancelled; }

    // --- The terminal -------------------------------------------------------------------
    // Sends a terminal command; its output streams to window (outputReceived) and the
    // connection stays busy until the prompt comes back or the terminal time-out passes.
    void TerminalSend(QObject* window, const std::string& text);
    // Collects the reply of the command the terminal just sent, instead of streaming it,
    // on the caller's thread (waiting for the line thread's work to end first).
    std::string AwaitTerminalReply(int charCount);
    // The prompts that end an accepted and a rejected reply on the open link; empty while
    // closed.
    std::string Prompt() const;
    std::string ErrorPrompt() const;
    // The terminal that receives streamed output; nullptr for none.
    QObject* TerminalWindow() const { return TerminalForm; }
    // window no longer takes this connection's output.
    void DetachTerminal(const QObject* window);
    void TerminalPoll();
    void DeliverToTerminal();
    // Writes text at once, whoever holds the command lock: control characters typed in the
    // terminal. Nothing is awaited.
    void SendNow(const std::string& text);
    // Drops whatever the target sent that nobody has read.
    void DiscardInput();

    // --- Jobs on the line thread --------------------------------------------------------
    // Runs work on this connection's line thread, which has the link to itself meanwhile
    // (commands from elsewhere get no reply); then done runs on the window thread, unless
    // context was deleted meanwhile. Nothing here waits: a window starts a job and takes its
    // result in done. Jobs run one after another in the order they were started.
    void RunJob(QObject* context, std::function<void()> work, std::function<void()> done = {});
    // The same with a result handed from work to done.
    template <class R>
    void RunJob(QObject* context, std::function<R()> work, std::function<void(R)> done) {
        auto result = std::make_shared<R>();
        RunJob(
            context, [result, work = std::move(work)] { *result = work(); },
            [result, done = std::move(done)] { done(std::move(*result)); });
    }
    // Jobs started and not ended yet (the one running included).
    int JobsPending() const { return PendingJobs; }
    // A job runs on the line thread now.
    bool JobRunning() const { return JobActive; }
    // Ends the running job at its next wait: its commands get no reply, a transfer is
    // cancelled, and JobCancelled tells the job's own loops.
    void CancelJob();
    // Cancels the jobs started with this context: the running one as CancelJob does, and
    // those still queued do not run their work (their done still runs). Other windows'
    // jobs go on.
    void CancelJobsOf(const QObject* context);
    // CancelJobsOf, then waits until no work of context runs: what a window that goes while
    // its work runs does before the data that work uses goes with it. The cancelled work
    // ends at its next wait.
    void EndJobsOf(const QObject* context);
    bool JobCancelled() const { return CancelledJob; }
    // The caller is the job running on this connection's line thread.
    bool OnLineThread() const { return Line && Line->IsCurrent(); }

    // --- The command lock --------------------------------------------------------------------
    bool IsBusy() const { return Busy; }
    bool Acquire();
    void Release() {
        if (!OnLineThread()) SetBusy(false);  // a job keeps the line until it ends
    }
    // Holds the lock for one scope: taken on construction (waiting for the holder, breaking
    // a lock held for longer than LockTimeoutMs), given back on destruction.
    class Lock {
    public:
        explicit Lock(TConnectionObject& c) : Object(&c), Held(c.Acquire()) {}
        ~Lock() {
            if (Held && Object) Object->Release();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        explicit operator bool() const { return Held && Object; }

    private:
        QPointer<TConnectionObject> Object;
        bool Held;
    };

    // --- Users ---------------------------------------------------------------------------
    // How many windows hold this connection (ConnectionUse); the link closes when the last
    // one lets go.
    int Users() const { return UserCount; }
    void AddUser() { ++UserCount; }
    void RemoveUser();

    // The lock is broken after this long.
    static constexpr int LockTimeoutMs = 5000;
    // SetHostBaud waits this long for the target to change its rate.
    int BaudSwitchPauseMs = 2000;

signals:
    // Streamed output of a terminal command, for the terminal window that sent it: text is
    // the piece with a CR at its end followed by its LF at once (and that LF dropped from the
    // next piece), raw the bytes as they came from the line.
    void outputReceived(QObject* terminal, const std::string& text, const std::string& raw);
    // The device went away while open (why says how); the link has closed itself.
    void deviceLost(const std::string& why);
    // A device that went away is there again: opening the connection anew can succeed. Not
    // told when the connection reopens by itself ("ReconnectAutomatically"): reconnected is.
    void deviceBack(const std::string& device);
    // The connection opened again by itself when its device came back, and identified its
    // target; previousDescription and previousKind are what answered before.
    void reconnected(const std::string& previousDescription, int previousKind);
    // The target answered again after a long silence and was identified again before the
    // next command went to it: it may have restarted. previousDescription and previousKind
    // are what answered before; a target of another kind got no command of the old one.
    void answeredAgain(const std::string& previousDescription, int previousKind);
    // Identification ended; TargetKind and TargetDescription say what was found.
    void identified();
    // The command lock was taken or given back.
    void busyChanged(bool busy);

private:
    void SetBusy(bool busy);
    void WatchForDeviceReturn();
    // Opens the connection again on its device, which is back, for the windows that hold it.
    void ReconnectTo(const std::string& device);
    // Identifies the target again after a long silence, on the thread that has the line, and
    // tells the windows; false when it now is of another kind.
    bool IdentifyAfterSilence();
    std::atomic<bool> IdentifyingAgain{false};
    std::string Reconnecting;  // the device a reconnect runs on (window thread)
    // The link opened with its prompts; nullptr with why set to the message when it cannot be.
    TConnection* OpenLinkQuietly(std::string& why);
    std::string LastOpenError;  // the link's reason of the last failed open
    // While ConnectHere runs (on one thread): what is sent is noted.
    bool Connecting = false;
    std::vector<std::string> ConnectSent;
    // Connects whose display is shown (window thread).
    int ConnectsShown = 0;
    // Connects started (window thread): a cancelled connect that a later one followed leaves
    // the link to it.
    int ConnectsStarted = 0;
    // RunJob with the job's owner (whose cancel ends it) apart from the receiver of done.
    void PostJob(const QObject* owner, QObject* receiver, std::function<void()> work, std::function<void()> done);
    std::atomic<bool> Busy{false};
    // Set as the object goes: a job still queued then opens no link (it would outlive the
    // line thread that watches it).
    std::atomic<bool> Ending{false};
    int UserCount = 0;
    // Guards the writing of the identification's texts against their copies elsewhere.
    mutable std::mutex IdentityLock;
    // The prompts ApplyPrompts learned, for Prompt() and ErrorPrompt() (under IdentityLock).
    std::string PromptText, ErrorPromptText;
    // Guards Link itself (not what it does) against its replacement by another thread.
    mutable std::mutex LinkSwap;
    // Puts link in the place of the one there (under LinkUse); the old one closes.
    void ReplaceLink(std::unique_ptr<TConnection> link);
    // fn(link) under LinkSwap; fallback when there is no link.
    template <class R, class F>
    R WithLink(F fn, R fallback) const {
        const std::lock_guard<std::mutex> hold(LinkSwap);
        return Link ? fn(*Link) : fallback;
    }
    // The line thread, from the first job or watch on; ends before the link does.
    std::unique_ptr<TLineThread> Line;
    TLineThread& LineThread();
    // Held by whoever uses the link: the running job for its whole length, a command of the
    // window thread for its exchange, the terminal poll for a read.
    std::recursive_mutex LinkUse;
    std::atomic<bool> JobActive{false};
    std::atomic<bool> CancelledJob{false};
    std::atomic<int> PendingJobs{0};
    // Jobs started and not ended, with whose they are; the running one is first.
    struct JobTicket {
        const QObject* Owner;
        std::atomic<bool> Cancelled{false};
    };
    std::mutex TicketsLock;
    std::vector<std::shared_ptr<JobTicket>> Tickets;
    std::atomic<const QObject*> RunningOwner{nullptr};
    // The line thread waits for a terminal command's prompt before its job takes the line,
    // unless the job is cancelled meanwhile.
    void AwaitTerminalIdle(const std::atomic<bool>& cancelled);
    QPointer<QObject> TerminalForm;
    std::string LostDevice;  // the device that went away, watched until it is back
    bool PollHasWork();
    bool AcceptTargetName(const std::string& name);
    bool LastTransferCancelled = false;
    // After an attempt: decides whether to go on; false ends the attempts.
    void JudgeAttempt(int code, const std::string& targetName, bool& success, bool& abort);
    void EndAttempt();
    void WatchLinkInput();
    ExecReply Exchange(const std::string& command, const std::string* expected, int charCount,
                       bool stopping = false);
    std::atomic<int> StopsSent{0};
    std::atomic<bool> Exchanging{false};  // a command is reading its reply
    void SetKind(uint8_t kind);
    void AnalyseAxes();
    void ApplyPrompts();
    void BuildDescription(const std::string& version);
};

}  // namespace orbiqa
