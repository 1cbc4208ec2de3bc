#include "PacedOutput.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace orbiqa::sim {

int64_t PacedOutput::NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PacedOutput::ScrambleIfRatesDiffer(std::string& bytes) {
    if (!RatesDiffer()) return;
    std::uniform_int_distribution<int> byte(0x80, 0xFF);
    for (char& c : bytes) c = char(byte(Random));
}

void PacedOutput::Enqueue(std::string bytes, int64_t dueUs) {
    if (bytes.empty()) return;
    // A line that stood idle has no time in hand: paced output starts from now.
    if (Queue.empty()) NextByteUs = std::max(NextByteUs, NowUs());
    // Keep the queue in time order so a delayed piece never overtakes an earlier one.
    if (!Queue.empty() && Queue.back().DueUs > dueUs) dueUs = Queue.back().DueUs;
    Queue.push_back({std::move(bytes), dueUs});
}

void PacedOutput::Append(std::string bytes, int64_t dueUs) {
    Queue.push_back({std::move(bytes), dueUs});
}

void PacedOutput::AppendRateChange(int baud, int64_t dueUs) {
    Queue.push_back({std::string(), dueUs, baud});
}

void PacedOutput::MakeAllDue() {
    for (Pending& p : Queue) p.DueUs = 0;
}

int64_t PacedOutput::FlushDue(int64_t now) {
    if (CloseAtUs > 0) {
        // A pty throws away what the host has not read when it closes; a line has delivered
        // it. The host gets a moment to take the bytes before the cut (they reach its queue a
        // moment after the write), two seconds at most.
        const bool taken = now - LastOutput > CutGraceUs && Pty.Unread() == 0;
        if (Pty.IsOpen() && !taken && now < CloseAtUs) return 1000;
        CloseAtUs = 0;
        Pty.Close();
        Queue.clear();
        return -1;
    }
    while (!Queue.empty() && Pty.IsOpen()) {
        Pending& front = Queue.front();
        if (front.DueUs > now) return front.DueUs - now;
        if (front.NewRate > 0) {
            LineRate = front.NewRate;
            NextByteUs = now;
            Queue.pop_front();
            continue;
        }
        size_t n = front.Bytes.size();
        double perByteUs = 0;
        if (LineRate > 0) {
            perByteUs = 1e7 / LineRate;
            if (NextByteUs < front.DueUs) NextByteUs = front.DueUs;  // the line was idle
            if (NextByteUs > now) return NextByteUs - now;
            n = std::min(n, size_t((now - NextByteUs) / perByteUs) + 1);
        }
        if (CutAt >= 0) n = std::min(n, size_t(std::max<int64_t>(CutAt - Written, 0)));
        std::string piece = front.Bytes.substr(0, n);
        ScrambleIfRatesDiffer(piece);
        const ssize_t w = Pty.Write(piece.data(), n);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) return 1000;
            Pty.Close();
            Queue.clear();
            return -1;
        }
        LastOutput = NowUs();
        Written += w;
        NextByteUs += int64_t(double(w) * perByteUs);
        front.Bytes.erase(0, size_t(w));
        if (front.Bytes.empty()) Queue.pop_front();
        if (CutAt >= 0 && Written >= CutAt) {
            // The adapter is pulled out here: the rest of the answer never arrives.
            CutAt = -1;
            Queue.clear();
            CloseAtUs = now + 2000000;
            return FlushDue(now);
        }
    }
    return -1;
}

void PacedOutput::Drain(std::unique_lock<std::mutex>& lock) {
    while ((!Queue.empty() || CloseAtUs > 0) && Pty.IsOpen()) {
        const int64_t wait = FlushDue(NowUs());
        if (wait < 0) break;
        lock.unlock();
        // The line's pace, or a full pty, sets the wait.
        const timespec pause{time_t(wait / 1000000), long(wait % 1000000) * 1000};
        nanosleep(&pause, nullptr);
        lock.lock();
    }
}

}  // namespace orbiqa::sim
