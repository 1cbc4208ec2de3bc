#include "FaultRelay.h"

#include "PtySupport.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <random>

namespace {

// The relay wakes at most this often: a few bytes' time at 115200 bit/s, about what a
// serial adapter passes on at once, and far fewer wake-ups than one a byte.
constexpr int64_t SliceUs = 250;

// One direction of the line: its bytes wait here until the line has had time to carry them.
struct Direction {
    std::deque<char> Queue;
    double NextUs = 0;
    std::mt19937_64 Random;
};

}  // namespace

FaultRelay::FaultRelay(int baud, double rate, uint64_t seed, const std::string& otherDevice)
    : Baud(baud), Rate(rate), Seed(seed) {
    FdA = NewPty(PathA, HeldA);
    FdB = OpenOtherEnd(otherDevice, PathB, HeldB);
    if (Ok()) Thread = std::thread([this] { Run(); });
}

FaultRelay::~FaultRelay() {
    Running = false;
    if (Thread.joinable()) Thread.join();
    CloseAll({FdA, FdB, HeldA, HeldB});
}

int FaultRelay::Faults(bool fromA) const {
    int sum = 0;
    for (int k = 0; k < FaultKinds; ++k) sum += Faults(fromA, Fault(k));
    return sum;
}

void FaultRelay::Run() {
    const double perByteUs = 1e7 / Baud;
    Direction toB, toA;  // bytes read from A go to B, and back
    toB.Random.seed(Seed * 2 + 1);
    toA.Random.seed(Seed * 2 + 2);
    std::bernoulli_distribution spoil(Rate > 0 ? 1.0 / Rate : 0.0);
    std::uniform_int_distribution<int> kind(0, FaultKinds - 1), bit(0, 7), byte(0, 255);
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
            }
            if (!dir->Queue.empty())
                waitUs = std::min(waitUs, std::max<int64_t>(SliceUs, int64_t(dir->NextUs + perByteUs) - now));
        }
        pollfd fds[2] = {{FdA, POLLIN, 0}, {FdB, POLLIN, 0}};
        const timespec timeout{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
        if (ppoll(fds, 2, &timeout, nullptr) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            Direction& dir = i == 0 ? toB : toA;
            // A line that stood idle has no time in hand: these bytes start from now.
            if (dir.Queue.empty() && dir.NextUs < double(NowUs())) dir.NextUs = double(NowUs());
            Read[i] += n;
            for (ssize_t k = 0; k < n; ++k) {
                const char c = buffer[k];
                if (!spoil(dir.Random)) {
                    dir.Queue.push_back(c);
                    continue;
                }
                const Fault f = Fault(kind(dir.Random));
                ++Done[i][f];
                switch (f) {
                    case Flip: dir.Queue.push_back(char(c ^ (1 << bit(dir.Random)))); break;
                    case Drop: break;
                    case Duplicate: dir.Queue.insert(dir.Queue.end(), 2, c); break;
                    case Insert:
                        dir.Queue.push_back(char(byte(dir.Random)));
                        dir.Queue.push_back(c);
                        break;
                    default: break;
                }
            }
        }
    }
}
