// The controller's output at its line rate: queued pieces go into the pty when they are due,
// no faster than ten bits a byte at the rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <string>

#include "PtyEndpoint.h"

namespace orbiqa::sim {

// Writes the controller's bytes at its line rate; the caller holds the simulator's lock.
class PacedOutput {
public:
    PacedOutput(PtyEndpoint& pty, std::mt19937& random) : Pty(pty), Random(random) {}

    // Monotonic time in microseconds.
    static int64_t NowUs();

    // 0 sends as fast as the pty takes it.
    void SetRate(int baud) { LineRate = baud; }
    int Rate() const { return LineRate; }
    // Whether the host's port is set to another rate than the line's: then both directions
    // turn to garbage.
    bool RatesDiffer() const { return Pty.HostRateDiffers(LineRate); }
    // What a receiver set to the wrong rate makes of the bytes, while the rates differ: framing
    // noise, never a clean character of the protocol.
    void ScrambleIfRatesDiffer(std::string& bytes);

    // Queues bytes due at dueUs: a line that stood idle has no time in hand, and a piece never
    // overtakes an earlier one.
    void Enqueue(std::string bytes, int64_t dueUs);
    // Queues a piece at the time given (an answer's pieces, timed by its delay and gaps).
    void Append(std::string bytes, int64_t dueUs);
    // The line changes to this rate at dueUs, after what was queued before.
    void AppendRateChange(int baud, int64_t dueUs);
    void Clear() { Queue.clear(); }
    // Makes everything queued due now.
    void MakeAllDue();

    // Writes what is due; returns microseconds until more output is due, -1 when none. A failed write
    // closes the pty and drops the queue.
    int64_t FlushDue(int64_t now);
    // Writes everything queued, at the line's pace; releases the lock while it waits.
    void Drain(std::unique_lock<std::mutex>& lock);

    // Closes the pty, as an unplugged adapter, once this many more bytes have gone into it
    // (negative: never) and the host has read them; what is still queued then is lost. With
    // the caller's lock held.
    void CutAfter(int64_t bytes) { CutAt = bytes < 0 ? -1 : Written + bytes; }
    // No cut pending any more (the pty was closed another way).
    void ForgetCut() {
        CutAt = -1;
        CloseAtUs = 0;
    }

    // Monotonic time (microseconds) at which the last queued byte went into the pty.
    int64_t LastOutputUs() const { return LastOutput; }
    // Bytes that went into the pty so far.
    int64_t BytesWritten() const { return Written; }

private:
    struct Pending {
        std::string Bytes;
        int64_t DueUs;
        int NewRate = 0;  // a line rate change that takes effect here, after what went before
    };

    PtyEndpoint& Pty;
    std::mt19937& Random;
    std::deque<Pending> Queue;
    int LineRate = 0;
    int64_t NextByteUs = 0;
    std::atomic<int64_t> LastOutput{0};
    std::atomic<int64_t> Written{0};
    int64_t CutAt = -1;  // the count of bytes written at which the pty closes; -1 never
    int64_t CloseAtUs = 0;  // the cut is reached: the pty closes once the host has read, or then
    static constexpr int64_t CutGraceUs = 50000;
};

}  // namespace orbiqa::sim
