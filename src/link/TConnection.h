// The byte link to one controller: the reply protocol (when a reply is complete, echo
// removal, time-outs scaled by the line rate), the prompts learned from the target, and the
// byte primitives block transfer is built on. TRS232Connection is the concrete link.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "base/SharedText.h"
#include "link/TransferStatus.h"

namespace orbiqa {

class TConnection : public ITransferStatus {
public:
    TConnection() = default;
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    virtual ~TConnection() = default;

    // --- State read and written by the command layer and the windows -------------------
    // The command layer has identified the firmware: only then are echoed commands stripped.
    bool Identified = false;
    bool EchoOn = false;     // the target echoes each command line before its answer
    // The text of the last WriteString less its last character: the echo a reply drops.
    // Written by the line's work, maybe while a terminal command goes out from elsewhere.
    SharedText LastCommand;
    std::string Prompt;       // ends an accepted reply
    std::string ErrorPrompt;  // ends a rejected reply
    // Replies are read whole: a reply ends with the prompt or the error prompt at its end, or
    // with a last '>' or '?' after which the line stays quiet; never at a piece that happens
    // to end in one of them. Identification reads this way, whatever way the line splits it.
    bool WholeReplies = false;
    std::atomic<bool> CancelRequested{false};
    // Set from another thread to end the operation under way: every wait returns at once,
    // a reply counts as not come, a transfer as cancelled. Cleared by whoever starts anew.
    std::atomic<bool> Abandoned{false};
    void Abandon() {
        Abandoned = true;
        CancelRequested = true;
    }
    std::string TransferResult;
    // Written by the transfer, read by the progress display, maybe from another thread.
    SharedText TransferMessage;
    std::atomic<int32_t> BlockCount{0};
    bool TransferActive = false;
    std::function<void(TConnection&)> OnIdle;  // raised when a wait polls and gets nothing
    double MsPerChar = 0;                        // time of one character on the line
    int32_t CharTimeout = 0;
    int32_t BlockTimeout = 0;
    int32_t ReplyTimeout = 0;
    int32_t Retries = 0;
    // How long a sender waits for the receiver to start (its first NAK); 0: ten times Retries
    // block time-outs, as a controller's disk waits.
    int32_t SenderStartMs = 0;
    int32_t SettleTicks = 0;  // CharTimeout x MsPerChar, rounded
    // Set when the device went away while open (unplugged adapter, closed pseudo-terminal);
    // the link has closed itself and LastError says why.
    std::atomic<bool> DeviceLost{false};
    std::string LastError;
    // Told just before the port closes, whoever closes it (the owner stops watching it).
    std::function<void()> OnClosing;
    // Told once, with LastError, when the device goes away while open.
    std::function<void(const std::string&)> OnDeviceLost;

    // --- Virtual operations ----------------------------------------------------------
    virtual bool Open(const std::string& spec);
    virtual void Close() {}
    virtual bool HasInput() { return false; }
    virtual void Purge() {}
    virtual bool WriteString(const std::string& text);
    virtual int ReadBlock(uint8_t* buffer, int count, int timeoutMs);
    // What has arrived so far, without waiting: up to 256 bytes, or one when singleChar.
    virtual std::string ReadString(bool singleChar);
    // Collects a reply up to its prompt; empty when none came in time.
    virtual std::string ReadReply(int charCount);
    virtual bool WriteBuffer(const uint8_t* buffer, int count);
    // Writes text whole from any thread, without making it the command whose echo the reply
    // being read drops: a stop or a control character written while a job reads its reply.
    bool WriteAside(const std::string& text);
    virtual int ReadBuffer(uint8_t* buffer, int maxCount);
    virtual void ChangeTargetDir(const std::string& path, bool plainCd);

    virtual bool IsOpen() const { return false; }
    // The device behind the link (a serial device's path); empty when there is none.
    virtual std::string DeviceName() const { return {}; }
    // The descriptor to watch for input; -1 for a link without one.
    virtual int Descriptor() const { return -1; }
    // Closes the link as gone when its device hung up with nothing left to read.
    virtual bool CheckHangUp() { return false; }
    // Blocks until input may be waiting or timeoutMs passes; never spins.
    virtual void WaitForInput(int timeoutMs);

    // --- Operations of the link --------------------------------------------------------
    void SetTimeouts(int charTimeout, int blockTimeout, int replyTimeout, int retries);
    std::string ReadReplyUntil(const std::string& expected, int charCount);
    int ReadChar(int timeoutMs);
    bool DetectPrompts(int silenceMs);

    // --- Block file transfer (128-byte blocks, additive checksum) -----------------------
    // Result codes: 0 success, -1 synchronisation time-out, -4 zero length, -5 cancelled by
    // the target, -6 invalid synchronisation, -7 cancelled by the user, -8 file error, -9 a
    // file shorter than expectedSize (when that is known, >= 0), -10 the device went away.
    int ReceiveFile(const std::string& hostPath, const std::string& targetName, int64_t expectedSize = -1);
    int SendFile(const std::string& hostPath, const std::string& targetName);
    void CancelTransfer();

    // ITransferStatus
    int64_t TransferredBytes() const override { return int64_t(BlockCount) * 128; }
    std::string TransferStatusText() const override { return TransferMessage.Get(); }
    void RequestCancel() override { CancelTransfer(); }
    // Sends sendByte (0: nothing) and reads until a byte of acceptSet comes; -1 after maxTries
    // silent waits of timeoutMs, or on a cancel. A byte read before the steady time
    // dropBeforeUs (SteadyUs) is no answer: it is dropped.
    int WaitForChar(int sendByte, std::initializer_list<int> acceptSet, int maxTries, int timeoutMs,
                    int64_t dropBeforeUs = 0);
    int ReceiveBlock(uint8_t* buffer);
    int SendBlock(int number, const uint8_t* data);
    int ReceiveFileBlocks(const std::string& hostPath, int64_t expectedSize = -1);
    int SendFileBlocks(const std::string& hostPath);
    static std::string TransferResultText(int code);
    // The host's file could not be created, written or read (TransferMessage says which and why).
    static constexpr int TransferHostFileError = -8;
    static constexpr int TransferTooShort = -9;
    static constexpr int TransferDeviceLost = -10;

    // The wait of a reply of charCount characters: five times their time on the line.
    int ReplyTimeoutFor(int charCount) const;
    void RecomputeSettleTicks();

    // A probe of DetectPrompts ends at the latest this many times its silence after it began,
    // so a target that never stops talking cannot hold the program.
    static constexpr int ProbeBoundFactor = 5;
    // Longest single sleep of a wait loop, so every loop re-reads the tick often.
    static constexpr int WaitSliceMs = 50;

protected:
    void LoadLinkDefaults();

private:
    void SendCan(int times);
    int FinishTransfer(int code);
    void Drain();
    // Reads and drops bytes until none comes within timeoutMs (bounded, so a target that
    // never stops talking cannot hold the transfer).
    void DiscardInput(int timeoutMs);
    // A few character times: how long the line must say nothing to count as quiet.
    int QuietUs() const;
    // Waits QuietUs and reads the first byte that arrived meanwhile; -1 when none did.
    int ByteWithinQuiet();
    // The time a block needs on a line that paces its bytes, less 3% for rates apart.
    int64_t BlockCrossingUs() const;
    // Drops what arrived, until the line has been quiet for QuietUs.
    void DropStaleInput();
    // The first byte after our answer (skipping its echo); a NAK after each long silence;
    // -1 when the sender stays silent, the user cancels or the device goes away.
    int AwaitPacketStart(int answer);
    std::string CollectReply(const std::string* expected, int charCount,
                             bool& complete);
    std::string Probe(const std::string& text, int silenceMs);
    // Bytes a transfer read ahead and put back: ReadChar and ReadBlock take them first.
    std::string Unread;
};

}  // namespace orbiqa
