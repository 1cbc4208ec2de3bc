// One configured connection at run time: owns the link while open, identifies the firmware
// and the robot, serialises commands through a lock, offers typed queries, manages the
// target's ".info" mode and streams unsolicited output to a bound terminal window.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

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

// Body and prompt of one exchange. PromptSeen is the link's Prompt after an accepted reply,
// its ErrorPrompt after a rejected one, empty when no reply came.
struct ExecReply {
    std::string Body;
    std::string PromptSeen;
    bool Accepted = false;  // PromptSeen is the normal prompt
};

class TConnectionObject : public QObject {
    Q_OBJECT
public:
    // Reads the connection string of name and the terminal time-out; does not open.
    explicit TConnectionObject(const std::string& name, QObject* parent = nullptr);
    ~TConnectionObject() override;

    std::unique_ptr<TConnection> Link;
    bool TerminalIdle = true;
    bool NoReply = false;
    bool PollEnabled = true;
    TPollTimer PollTimer{[this] { TerminalPoll(); }, [this] { return PollHasWork(); },
                         [this] { WatchLinkInput(); }};
    uint8_t TargetKind = tkNone;
    uint8_t FirmwareVariant = 0;
    uint8_t RobotType = 0;
    bool OnTrack = false;
    bool HasPrealignerAxis = false;
    bool HasElevator = false;
    std::string TargetDescription;
    std::vector<std::string> AxisNames;
    uint8_t InfoMode = 0;
    int InfoNumber = -1;
    char ValueSeparator = ' ';
    std::string ConnectionString;
    int Busy = 0;
    int TerminalTimeout = 2000;
    int LastActivity = 0;
    std::string TerminalText;
    QPointer<QObject> TerminalForm;
    bool TransferInProgress = false;

    // The link, opened and identified; nullptr when the port cannot be opened.
    TConnection* Open();
    void Close();
    int Identify();
    bool Ping();

    ExecReply Execute(const std::string& command, int charCount);
    ExecReply ExecuteUntil(const std::string& command, const std::string& expected, int charCount);
    int QueryValue(const std::string& name, bool asHex);
    std::string QueryText(const std::string& command);
    int QueryValues(const std::string& command, bool asHex, int lastIndex, std::vector<int>& values);
    void SendRaw(const std::string& text);
    // The stop command of this kind of target (".sto" below KORVEXIA, else "STP_"), with
    // its reply awaited.
    ExecReply Stop();
    int SetHostBaud(int baud);

    void ReadInfoMode();
    void SetInfoMode(int mode, int number);
    void RestoreInfoMode() { SetInfoMode(InfoMode, InfoNumber); }
    void ReadAxisNames(std::vector<std::string>* list);

    // --- Files on the target's disk ------------------------------------------------------
    // The current directory of the target, sorted (folders first).
    std::vector<TargetFileRow> ListTargetDir();
    // Copies a target file to the host; size is the expected length, negative when unknown.
    bool UploadFile(const std::string& targetName, const std::string& hostPath, int64_t size);
    // Copies a host file to the target.
    bool DownloadFile(const std::string& hostPath, const std::string& targetName);
    // The command that makes a target of this kind send (toHost) or receive a file; empty
    // for kinds that cannot. pending is what the target sent by itself before the command.
    static std::string TransferCommand(int kind, bool toHost, const std::string& targetName,
                                       const std::string& pending);
    // Attempts of one upload or download before "Too many retries.".
    static constexpr int TransferAttempts = 10;

    void TerminalSend(QObject* window, const std::string& text);
    void TerminalPoll();
    void DeliverToTerminal();

    bool Acquire();
    void Release() { Busy = 0; }

    // The lock is broken after this long.
    static constexpr int LockTimeoutMs = 5000;
    // SetHostBaud waits this long for the target to change its rate.
    int BaudSwitchPauseMs = 2000;

private:
    bool PollHasWork();
    bool AcceptTargetName(const std::string& name);
    // After an attempt: decides whether to go on; false ends the attempts.
    void JudgeAttempt(int code, const std::string& targetName, bool& success, bool& abort);
    void EndAttempt();
    void WatchLinkInput();
    ExecReply Exchange(const std::string& command, const std::string* expected, int charCount);
    void SetKind(uint8_t kind);
    void AnalyseAxes();
    void ApplyPrompts();
    void BuildDescription(const std::string& version);
};

}  // namespace orbiqa
