#include "PacedRelay.h"

#include "PtySupport.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <deque>

namespace {

// One direction of the line: bytes wait here until the line has had time to carry them.
struct Direction {
    std::deque<char> Queue;
    double NextUs = 0;
};

}  // namespace

PacedRelay::PacedRelay(int baud, const std::string& otherDevice) : Baud(baud) {
    FdA = NewPty(PathA, HeldA);
    FdB = OpenOtherEnd(otherDevice, PathB, HeldB);
    if (Ok()) Thread = std::thread([this] { Run(); });
}

PacedRelay::~PacedRelay() {
    Running = false;
    if (Thread.joinable()) Thread.join();
    CloseAll({FdA, FdB, HeldA, HeldB});
}

void PacedRelay::Run() {
    const double perByteUs = 1e7 / Baud;
    Direction toB, toA;  // bytes read from A go to B, and back
    char buffer[4096];
    while (Running) {
        const int64_t now = NowUs();
        int64_t waitUs = 50000;
        for (auto [dir, out] : {std::pair{&toB, FdB}, std::pair{&toA, FdA}}) {
            if (dir->Queue.empty()) continue;
            std::string due;
            // A byte is handed over when its last bit has crossed the line.
            while (!dir->Queue.empty() && dir->NextUs + perByteUs <= double(now)) {
                due += dir->Queue.front();
                dir->Queue.pop_front();
                dir->NextUs += perByteUs;
            }
            if (!due.empty()) {
                [[maybe_unused]] ssize_t n = write(out, due.data(), due.size());
                std::atomic<int64_t>& first = dir == &toB ? FirstAB : FirstBA;
                if (first == 0) first = now;
                Last = now;
            }
            if (!dir->Queue.empty())
                waitUs = std::min(waitUs, std::max<int64_t>(1, int64_t(dir->NextUs + perByteUs) - now));
        }
        pollfd fds[2] = {{FdA, POLLIN, 0}, {FdB, POLLIN, 0}};
        // Microsecond time-outs: each byte leaves when the line has carried the one before.
        const timespec timeout{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
        if (ppoll(fds, 2, &timeout, nullptr) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            Direction& dir = i == 0 ? toB : toA;
            // A line that stood idle has no time in hand: these bytes start from now.
            if (n > 0 && dir.Queue.empty() && dir.NextUs < double(NowUs())) dir.NextUs = double(NowUs());
            std::lock_guard<std::mutex> lock(FaultMutex);
            for (ssize_t k = 0; k < n; ++k) {
                // A byte the line loses or doubles: the chosen occurrences of one value, one way.
                int copies = 1;
                for (ByteFault& f : Faults) {
                    if ((i == 0) == f.FromA && buffer[k] == f.Value &&
                        std::find(f.At.begin(), f.At.end(), ++f.Seen) != f.At.end())
                        copies = f.Repeats ? 2 : 0;
                }
                for (int c = 0; c < copies; ++c) dir.Queue.push_back(buffer[k]);
            }
        }
    }
}
