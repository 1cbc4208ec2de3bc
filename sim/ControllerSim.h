// The controller simulator: a pseudo-terminal whose other end answers like a controller's
// firmware. Runs on its own thread so tests can drive the host side from theirs; every
// setter is safe to call while it runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "Firmware.h"

namespace orbiqa::sim {

// Faults of the controller's side of a block transfer, for tests and benchmarks.
struct TransferFaults {
    int NakBlocks = 0;           // receiving: answer the first N blocks with NAK
    int CorruptBlock = 0;        // sending: this block (1 = first) goes out with a bad checksum...
    int CorruptTimes = 0;        // ...this many times
    double DropRate = 0;         // sending: each byte of a block is lost with this probability
    double DuplicateRate = 0;    // sending: each byte of a block goes out twice with this probability
    bool Silent = false;         // take the start command, then say nothing
    int CancelAtBlock = 0;       // send CAN instead of this block (sending) or its ACK (receiving)
    bool StartAtBlockZero = false;  // sending: a block numbered 0 comes first
    int SkipBlock = 0;           // sending: this block is never sent
    int RepeatBlock = 0;         // sending: this block goes out twice
    bool EotFirst = false;       // sending: the first NAK is answered with EOT
    bool EchoNak = false;        // sending: every NAK received is echoed
    int Transfers = -1;          // how many of the next transfers have these faults (-1: all)
};

class ControllerSim {
public:
    explicit ControllerSim(const Personality& personality);
    explicit ControllerSim(const std::string& personalityName = "korvexia");
    ~ControllerSim();
    ControllerSim(const ControllerSim&) = delete;
    ControllerSim& operator=(const ControllerSim&) = delete;

    // Opens the pseudo-terminal and starts answering; false (with the reason) on failure.
    bool Start(std::string* error = nullptr);
    void Stop();
    // The device the host opens, such as /dev/pts/7.
    std::string DevicePath() const { return Device; }

    // --- Behaviour ---------------------------------------------------------------------
    // The controller's line rate: output is paced at it (ten bits a byte), and while the
    // host's port is set to another rate both directions turn to garbage, as on a real line.
    // 0 sends as fast as the pty takes it and understands the host at any rate.
    void SetLineRate(int baud);
    int LineRateNow() const;
    void SetEcho(bool on);
    void SetPromptName(const std::string& name);
    // Reads and forgets every command: a controller that does not answer.
    void SetSilent(bool silent);
    // Waits this long before an answer starts.
    void SetReplyDelay(int ms);
    // Sends each answer in this many pieces with the gap between them.
    void SetChunks(int pieces, int gapMs);
    // Replaces each output byte by a random one with this probability.
    void SetGarbage(double probability);
    // Closes the pseudo-terminal after this many command lines (0 = never).
    void SetDisconnectAfter(int commands);

    // Answers the exact command line with this text (prompt included) from now on.
    void SetAnswer(const std::string& line, const std::string& answer);

    // The controller's disk is this host folder (none until set).
    void SetDisk(const std::string& folder);
    void SetTransferFaults(const TransferFaults& faults);
    // Transfers finished by the controller's side: completed ones and all.
    int TransfersCompleted() const { return Completed; }

    // Queues raw bytes for the host, after the given delay.
    void Send(const std::string& bytes, int afterMs = 0);
    // Closes the pseudo-terminal now, as an unplugged adapter would.
    void Disconnect();

    // Everything the host has written so far.
    std::string Received() const;
    void ClearReceived();
    // Waits until the host has written text containing needle; false after timeoutMs.
    bool WaitReceived(const std::string& needle, int timeoutMs) const;
    // Number of command lines answered so far.
    int Commands() const { return CommandCount; }
    // Monotonic time (microseconds) at which the last queued byte went into the pty.
    int64_t LastOutputUs() const { return LastOutput; }
    static int64_t NowUs();

    // Runs fn on the firmware model with the simulator's lock held.
    template <typename Fn>
    void WithFirmware(Fn fn) {
        std::lock_guard<std::mutex> lock(Mutex);
        fn(Model);
    }

private:
    struct Pending {
        std::string Bytes;
        int64_t DueUs;
        int NewRate = 0;  // a line rate change that takes effect here, after what went before
    };

    void Run();
    void Wake();
    void HandleInput(const char* data, size_t n);
    void HandleLine(const std::string& line);
    void Enqueue(std::string bytes, int64_t dueUs);
    int FlushDue(int64_t now);  // returns ms until more output is due, -1 when none
    void CloseDevice();
    bool RatesDiffer() const;
    // The controller's side of a block transfer; runs on the simulator's thread without the
    // lock, reading and writing the device directly.
    void RunTransfer(const Firmware::TransferRequest& request);
    void SendFileToHost(const std::string& name);
    void ReceiveFileFromHost(const std::string& name);
    int ReadByte(int timeoutMs);
    bool ReadBytes(std::string& out, size_t n, int timeoutMs);
    void WriteNow(std::string bytes);
    void WriteBlock(int number, const std::string& data, bool corrupt);
    bool TransferStopped();
    void FlushAllNow();
    void Scramble(char* data, size_t n);

    Firmware Model;
    std::string Device;
    int Master = -1;
    int HeldSlave = -1;  // keeps the pty alive while no host has it open
    int WakeFd = -1;
    std::thread Thread;
    std::atomic<bool> Running{false};

    mutable std::mutex Mutex;
    mutable std::condition_variable ReceivedChanged;
    std::string ReceivedBytes;
    std::string LineBuffer;
    std::deque<Pending> Output;
    int LineRate = 0;
    int64_t NextByteUs = 0;
    bool Silent = false;
    int ReplyDelayMs = 0;
    int ChunkCount = 1;
    int ChunkGapMs = 0;
    double GarbageRate = 0;
    int DisconnectAfter = 0;
    bool DisconnectRequested = false;
    std::atomic<int> CommandCount{0};
    std::atomic<int> Completed{0};
    Firmware::TransferRequest PendingTransfer;
    TransferFaults Faults;
    std::string Backlog;  // bytes read but not yet used by a transfer
    std::atomic<int64_t> LastOutput{0};
    std::mt19937 Random{12345};
};

}  // namespace orbiqa::sim
