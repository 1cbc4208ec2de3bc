/*
 * Runs a firmware model behind a pseudo-terminal on its own thread. Start opens the device and
 * launches Run, whose loop takes Mutex to apply pending disconnect and reconnect requests and
 * flush due output, then reads host bytes without the lock, using the wait FlushDue returned as
 * the timeout. HandleInput cuts the bytes into CR-ended lines, and HandleLine asks the model, then
 * applies echo, garbage, delay, chunking, byte cuts and rate changes before queueing the answer. A
 * line that requests a block transfer hands the bytes after it to TransferEngine, which runs
 * without the lock. Setters take Mutex, so their changes land between passes of the loop.
 */
#include "ControllerSim.h"

#include <unistd.h>
#include <utility>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace orbiqa::sim {

namespace {

Personality Named(const std::string& name) {
    Personality p;
    if (!FindPersonality(name, p)) FindPersonality("korvexia", p);
    return p;
}

}  // namespace

ControllerSim::ControllerSim(const Personality& personality) : Model(personality) {}
ControllerSim::ControllerSim(const std::string& personalityName) : Model(Named(personalityName)) {}

// Joining in Stop matters here: destroying a std::thread that is still joinable terminates the
// program.
ControllerSim::~ControllerSim() {
    Stop();
}

int64_t ControllerSim::NowUs() {
    return PacedOutput::NowUs();
}

bool ControllerSim::Start(std::string* error) {
    // On failure Running stays false, so a later Stop skips the join.
    if (!Pty.Open(error)) {
        Output.Clear();
        return false;
    }
    // Set before the thread starts, so Run's loop condition holds on its first check.
    Running = true;
    Thread = std::thread([this] { Run(); });
    return true;
}

void ControllerSim::Stop() {
    // exchange lets only the first Stop after a successful Start join the thread; Wake lets the
    // blocking Read return so Run sees Running false.
    if (Running.exchange(false)) {
        Pty.Wake();
        Thread.join();
    }
    // Clearing ReconnectRequested and notifying releases any Reconnect caller still waiting, which
    // then returns the last ReconnectOk.
    std::lock_guard<std::mutex> lock(Mutex);
    CloseDevice();
    Pty.CloseWakeUp();
    if (!LinkPath.empty()) unlink(LinkPath.c_str());
    LinkPath.clear();
    ReconnectRequested = false;
    Reconnected.notify_all();
}

std::string ControllerSim::DevicePath() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Pty.Path();
}

bool ControllerSim::DeviceOpen() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Pty.IsOpen();
}

bool ControllerSim::PointLink(std::string* error) {
    // No link was asked for, so there is nothing to point and it succeeds.
    if (LinkPath.empty()) return true;
    // A new link beside the old one, renamed over it: the path never goes missing half-way.
    const std::string fresh = LinkPath + ".new";
    // A ".new" left by an earlier failed attempt would make symlink fail, so it is removed first.
    unlink(fresh.c_str());
    if (symlink(Pty.Path().c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), LinkPath.c_str()) != 0) {
        if (error) *error = LinkPath + ": " + std::strerror(errno);
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

bool ControllerSim::SetLinkPath(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(Mutex);
    // Moving to another path removes the old link; the same path is simply pointed again.
    if (!LinkPath.empty() && LinkPath != path) unlink(LinkPath.c_str());
    LinkPath = path;
    return PointLink(error);
}

void ControllerSim::SetDisconnectAfterBytes(int64_t bytes) {
    std::lock_guard<std::mutex> lock(Mutex);
    Output.CutAfter(bytes);
}

void ControllerSim::SetDisconnectInAnswerTo(const std::string& needle, int64_t bytes) {
    std::lock_guard<std::mutex> lock(Mutex);
    DisconnectNeedle = needle;
    // Zero and negative counts are both stored as 0.
    DisconnectNeedleBytes = bytes > 0 ? bytes : 0;
}

bool ControllerSim::Reconnect(std::string* error) {
    std::unique_lock<std::mutex> lock(Mutex);
    // Checked under the lock: with no Run thread, nothing would ever clear ReconnectRequested and
    // the wait below would never end.
    if (!Running) {
        if (error) *error = "the simulator is not running";
        return false;
    }
    ReconnectRequested = true;
    Pty.Wake();
    // Returns once ReopenDevice or Stop clears the flag.
    Reconnected.wait(lock, [this] { return !ReconnectRequested; });
    if (error) *error = ReconnectError;
    return ReconnectOk;
}

void ControllerSim::ReopenDevice() {
    ReconnectRequested = false;
    ReconnectError.clear();
    // An open device counts as success at once; otherwise Open runs first and PointLink only if it
    // succeeds, and ReconnectError holds the reason from whichever step failed.
    ReconnectOk = Pty.IsOpen() || (Pty.Open(&ReconnectError) && PointLink(&ReconnectError));
    if (ReconnectOk) {
        // A new line: nothing of what the old one carried is left over.
        Output.Clear();
        LineBuffer.clear();
        PendingTransfer = {};
    }
    Reconnected.notify_all();
}

void ControllerSim::CloseDevice() {
    Pty.Close();
    Output.Clear();
    Output.ForgetCut();
}

void ControllerSim::SetLineRate(int baud) {
    std::lock_guard<std::mutex> lock(Mutex);
    // Negative rates become 0, the unpaced rate.
    Output.SetRate(baud > 0 ? baud : 0);
}

int ControllerSim::LineRateNow() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Output.Rate();
}

void ControllerSim::SetEcho(bool on) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.SetEcho(on);
}

void ControllerSim::SetPromptName(const std::string& name) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.SetPromptName(name);
}

void ControllerSim::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(Mutex);
    Silent = silent;
}

void ControllerSim::SetSilentFrom(const std::string& needle) {
    std::lock_guard<std::mutex> lock(Mutex);
    SilentFrom = needle;
}

void ControllerSim::SetReplyDelay(int ms) {
    std::lock_guard<std::mutex> lock(Mutex);
    ReplyDelayMs = ms > 0 ? ms : 0;
}

void ControllerSim::SetChunks(int pieces, int gapMs) {
    std::lock_guard<std::mutex> lock(Mutex);
    // At least one piece and a gap of at least zero.
    ChunkCount = pieces > 0 ? pieces : 1;
    ChunkGapMs = gapMs > 0 ? gapMs : 0;
}

void ControllerSim::SetGarbage(double probability) {
    std::lock_guard<std::mutex> lock(Mutex);
    // Not clamped: since the draw lies in [0, 1), a probability of 1 or more replaces every answer
    // byte, and 0 or less replaces none.
    GarbageRate = probability;
}

void ControllerSim::SetDisk(const std::string& folder) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.SetDisk(folder);
}

void ControllerSim::SetTransferFaults(const TransferFaults& faults) {
    std::lock_guard<std::mutex> lock(Mutex);
    Transfers.SetFaults(faults);
}

void ControllerSim::SetDisconnectAfter(int commands) {
    std::lock_guard<std::mutex> lock(Mutex);
    DisconnectAfter = commands;
}

// The bytes are due afterMs later, so 50 gives NowUs() + 50000. Wake comes after the lock is
// released, so Run recomputes its wait.
void ControllerSim::Send(const std::string& bytes, int afterMs) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Output.Enqueue(bytes, NowUs() + int64_t(afterMs) * 1000);
    }
    Pty.Wake();
}

void ControllerSim::SetAnswer(const std::string& line, const std::string& answer) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.Canned[line] = answer;
}

// Only a flag: Run closes the device on its next pass, so opening and closing stay on that thread.
void ControllerSim::Disconnect() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        DisconnectRequested = true;
    }
    Pty.Wake();
}

void ControllerSim::Restart(int quietMs, bool banner) {
    std::lock_guard<std::mutex> lock(Mutex);
    // Queued output and any half-typed line are dropped before the model restarts, so only the new
    // banner stays queued.
    Output.Clear();
    LineBuffer.clear();
    Model.Restart(quietMs, banner);
    QueueBootBanner();
}

void ControllerSim::QueueBootBanner() {
    // exchange empties RequestedBanner, so each requested banner is queued exactly once.
    if (Model.RequestedBanner.empty()) return;
    Output.Enqueue(std::exchange(Model.RequestedBanner, std::string()),
                   NowUs() + int64_t(Model.RequestedBannerAfterMs) * 1000);
}

std::string ControllerSim::Received() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return ReceivedBytes;
}

void ControllerSim::ClearReceived() {
    std::lock_guard<std::mutex> lock(Mutex);
    ReceivedBytes.clear();
}

bool ControllerSim::WaitReceived(const std::string& needle, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(Mutex);
    // The predicate is checked again on each KeepReceived notification; the result is its value
    // when the wait ends, so a timeout gives false unless needle arrived.
    return ReceivedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return ReceivedBytes.find(needle) != std::string::npos;
    });
}

void ControllerSim::KeepReceived(const char* data, size_t n) {
    ReceivedBytes.append(data, n);
    ReceivedChanged.notify_all();
}

std::string ControllerSim::HandleInput(const char* raw, size_t n) {
    // The bytes are recorded before ScrambleIfRatesDiffer changes the copy, so Received shows
    // exactly what the host wrote.
    KeepReceived(raw, n);
    std::string bytes(raw, n);
    Output.ScrambleIfRatesDiffer(bytes);
    const char* data = bytes.data();
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\x03') {
            // Ctrl+C: whatever is still to be sent is dropped, and the prompt comes back.
            Output.Clear();
            LineBuffer.clear();
            if (!Silent && !Model.Quiet()) Output.Enqueue("^C" + Model.PromptText(), NowUs());
            continue;
        }
        // A CR ends a line and an LF is dropped, so both CR and CR LF endings give the same line.
        if (c == '\r') {
            const std::string line = LineBuffer;
            LineBuffer.clear();
            HandleLine(line);
            // The rest of this read belongs to the transfer: for "upload f\rXYZ" (n = 12) the CR
            // is at i = 8 and "XYZ" is returned unparsed.
            if (PendingTransfer.Active)
                return std::string(data + i + 1, n - i - 1);  // the transfer's first bytes
        } else if (c != '\n') {
            LineBuffer += c;
        }
    }
    return {};
}

void ControllerSim::HandleLine(const std::string& line) {
    // Every line counts, including ones that disconnect or go unanswered. With DisconnectAfter 3,
    // the third line sets the flag, gets no answer, and the limit resets to 0.
    const int count = ++CommandCount;
    if (DisconnectAfter > 0 && count >= DisconnectAfter) {
        DisconnectAfter = 0;  // pulled out once: a device plugged in again stays
        DisconnectRequested = true;
        return;
    }
    // The needle is used up even if the line is then swallowed by silence, and in that case
    // nothing is cut.
    const bool cutInAnswer = !DisconnectNeedle.empty() && line.find(DisconnectNeedle) != std::string::npos;
    if (cutInAnswer) DisconnectNeedle.clear();  // pulled out once
    // The matching line is itself left unanswered.
    if (!SilentFrom.empty() && line.find(SilentFrom) != std::string::npos) {
        SilentFrom.clear();
        Silent = true;
    }
    if (Silent) return;
    const int64_t now = NowUs();
    // starting records whether the model was quiet before this line, so a line that starts the
    // quiet period is treated as a restart.
    const bool starting = Model.Quiet();
    std::string answer = Model.Answer(line);
    if (!starting && Model.Quiet()) {
        Output.Clear();  // this line restarted the controller
        QueueBootBanner();
    }
    // No echo while the controller is quiet. For example, an answer "\r\nOK>" becomes the echo
    // "cmd\r" followed by "\nOK>".
    if (Model.Who().Echo && !starting && !Model.Quiet()) {
        // The echo ends with the command's CR; the answer's own CR is then not repeated.
        Output.Enqueue(line + "\r", now);
        if (!answer.empty() && answer[0] == '\r') answer.erase(0, 1);
    }
    // Only the answer is garbled; the echo queued above stays intact.
    if (GarbageRate > 0) {
        std::uniform_real_distribution<double> chance(0, 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (char& c : answer)
            if (chance(Random) < GarbageRate) c = char(byte(Random));
    }
    // Both requests are taken out of the model and reset, so each rate change and transfer applies
    // once.
    const int newRate = Model.RequestedRate;
    Model.RequestedRate = 0;
    PendingTransfer = Model.RequestedTransfer;
    Model.RequestedTransfer = {};
    // With an empty answer, pieces is 0 and nothing is queued. Each piece takes what is left
    // divided by the pieces left: 10 bytes in 3 pieces gives 3, 3 and 4, due at start, start + gap
    // and start + 2 gaps.
    const size_t pieces = std::min<size_t>(size_t(ChunkCount), answer.size());
    const int64_t start = now + int64_t(ReplyDelayMs) * 1000;
    size_t at = 0;
    for (size_t k = 0; k < pieces; ++k) {
        const size_t len = (answer.size() - at) / (pieces - k);
        Output.Append(answer.substr(at, len), start + int64_t(k) * ChunkGapMs * 1000);
        at += len;
    }
    // Counted from here: the host has read every earlier answer before it sent this line.
    if (cutInAnswer) Output.CutAfter(DisconnectNeedleBytes);
    if (newRate > 0) {
        // The answer goes out at the old rate; then the controller switches and, a moment
        // later, greets the host with a prompt at the new one.
        Output.AppendRateChange(newRate, start);
        // The greeting is due 300 ms after the answer's start time.
        Output.Append("\r\n" + Model.Who().PromptName + ">", start + 300000);
    }
}

void ControllerSim::Run() {
    char buffer[4096];
    while (Running) {
        int64_t waitUs;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            // A requested disconnect is handled before a reconnect in the same pass, so Disconnect
            // followed by Reconnect ends with a fresh device.
            if (DisconnectRequested) {
                CloseDevice();
                DisconnectRequested = false;
            }
            if (ReconnectRequested) ReopenDevice();
            waitUs = Output.FlushDue(NowUs());
        }
        // Only this thread opens or closes the device while it runs.
        const ssize_t n = Pty.Read(buffer, sizeof buffer, waitUs);
        // A timeout or error only restarts the loop, which rechecks Running and flushes output due
        // by now.
        if (n <= 0) continue;
        Firmware::TransferRequest transfer;
        std::string transferStart;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            transferStart = HandleInput(buffer, size_t(n));
            // The request is moved out under the lock, so HandleLine cannot overwrite it while the
            // transfer runs.
            transfer = PendingTransfer;
            PendingTransfer = {};
        }
        // The block transfer runs without the lock, reading and writing the device directly.
        // What came after its end (the host's next command) goes to the command line.
        while (transfer.Active) {
            const std::string after = Transfers.Run(transfer, std::move(transferStart));
            std::lock_guard<std::mutex> lock(Mutex);
            // If nothing followed the transfer, the next transfer (if any) starts with no bytes
            // already read.
            transferStart = after.empty() ? std::string() : HandleInput(after.data(), after.size());
            transfer = PendingTransfer;
            PendingTransfer = {};
        }
    }
}

}  // namespace orbiqa::sim
