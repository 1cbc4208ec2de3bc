// The controller simulator: a pseudo-terminal whose other end answers like a controller's
// firmware. Runs on its own thread so tests can drive the host side from theirs; every
// setter is safe to call while it runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "Firmware.h"
#include "PacedOutput.h"
#include "PtyEndpoint.h"
#include "TransferEngine.h"

namespace orbiqa::sim {

// A controller on a pseudo-terminal: answers the host as its firmware would, on its own thread.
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
    // The device the host opens, such as /dev/pts/7; a device opened again by Reconnect may
    // have another path (the link path of SetLinkPath stays).
    std::string DevicePath() const;
    // Makes path a symbolic link to the device, kept pointing at it when Reconnect opens a new
    // one (as a udev name of an adapter stays when it is plugged in again); removed by Stop.
    bool SetLinkPath(const std::string& path, std::string* error = nullptr);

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
    // Falls silent (as SetSilent(true)) from the first command line that contains needle:
    // a controller that stops answering in the middle of a sequence.
    void SetSilentFrom(const std::string& needle);
    // Waits this long before an answer starts.
    void SetReplyDelay(int ms);
    // Sends each answer in this many pieces with the gap between them.
    void SetChunks(int pieces, int gapMs);
    // Replaces each output byte by a random one with this probability.
    void SetGarbage(double probability);
    // Closes the pseudo-terminal after this many command lines (0 = never).
    void SetDisconnectAfter(int commands);
    // Closes the pseudo-terminal once this many more bytes have gone to the host (negative:
    // never): in the middle of an answer, a listing or streamed output.
    void SetDisconnectAfterBytes(int64_t bytes);
    // Closes the pseudo-terminal this many bytes into the answer to the first command line
    // that contains needle (once): the adapter pulled out in the middle of that reply, however
    // many lines came before it. An empty needle cuts nothing.
    void SetDisconnectInAnswerTo(const std::string& needle, int64_t bytes);

    // Answers the exact command line with this text (prompt included) from now on.
    void SetAnswer(const std::string& line, const std::string& answer);

    // The controller's disk is this host folder (none until set); see Firmware::SetDisk.
    void SetDisk(const std::string& folder);
    void SetTransferFaults(const TransferFaults& faults);
    // Transfers finished by the controller's side: completed ones and all.
    int TransfersCompleted() const { return Transfers.Completed(); }

    // Queues raw bytes for the host, after the given delay.
    void Send(const std::string& bytes, int afterMs = 0);
    // Closes the pseudo-terminal now, as an unplugged adapter would.
    void Disconnect();
    // Plugs the adapter in again after a disconnect: a new pseudo-terminal (the link of
    // SetLinkPath follows it), the controller as it was, nothing of the old line left. Returns
    // when the device is there; true at once when it was never closed.
    bool Reconnect(std::string* error = nullptr);
    // Whether the device is open (not disconnected).
    bool DeviceOpen() const;
    // Restarts the controller (see Firmware::Restart): output still queued is dropped, motion
    // stops, the info mode is Text again, and for quietMs every line is lost unanswered. The
    // command "SIM_RESTART [ms]" does the same from the host's side. With banner (a power
    // cycle, "SIM_POWERCYCLE [ms]"), the controller says it has started when quietMs end.
    void Restart(int quietMs = 250, bool banner = false);

    // Everything the host has written so far.
    std::string Received() const;
    void ClearReceived();
    // Waits until the host has written text containing needle; false after timeoutMs.
    bool WaitReceived(const std::string& needle, int timeoutMs) const;
    // Number of command lines answered so far.
    int Commands() const { return CommandCount; }
    // Monotonic time (microseconds) at which the last queued byte went into the pty.
    int64_t LastOutputUs() const { return Output.LastOutputUs(); }
    // Bytes sent to the host so far.
    int64_t BytesSent() const { return Output.BytesWritten(); }
    static int64_t NowUs();

    // Runs fn on the firmware model with the simulator's lock held.
    template <typename Fn>
    void WithFirmware(Fn fn) {
        std::lock_guard<std::mutex> lock(Mutex);
        fn(Model);
    }

private:
    void Run();
    // Takes bytes the host wrote, with the lock held; returns the bytes after a line that
    // started a block transfer (its first bytes).
    std::string HandleInput(const char* data, size_t n);
    void HandleLine(const std::string& line);
    // Queues the banner a restart asked for, due when the controller is up again.
    void QueueBootBanner();
    void KeepReceived(const char* data, size_t n);
    void CloseDevice();
    // Opens the device again and points the link at it; with the lock held, on the thread.
    void ReopenDevice();
    bool PointLink(std::string* error);

    Firmware Model;
    std::thread Thread;
    std::atomic<bool> Running{false};

    mutable std::mutex Mutex;
    mutable std::condition_variable ReceivedChanged;
    std::string ReceivedBytes;
    std::string LineBuffer;
    bool Silent = false;
    std::string SilentFrom;
    int ReplyDelayMs = 0;
    int ChunkCount = 1;
    int ChunkGapMs = 0;
    double GarbageRate = 0;
    int DisconnectAfter = 0;
    std::string DisconnectNeedle;  // SetDisconnectInAnswerTo
    int64_t DisconnectNeedleBytes = 0;
    bool DisconnectRequested = false;
    bool ReconnectRequested = false;
    bool ReconnectOk = false;
    std::string ReconnectError;
    std::condition_variable Reconnected;
    std::string LinkPath;
    std::atomic<int> CommandCount{0};
    Firmware::TransferRequest PendingTransfer;
    std::mt19937 Random{12345};  // one sequence for garbage, line noise and transfer faults
    PtyEndpoint Pty;
    PacedOutput Output{Pty, Random};
    TransferEngine Transfers{Mutex,
                             Pty,
                             Output,
                             Model.Disk,
                             Random,
                             [this] { return !Running || DisconnectRequested; },
                             [this](const char* data, size_t n) { KeepReceived(data, n); }};
};

}  // namespace orbiqa::sim
