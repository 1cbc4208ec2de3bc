// Clocks shared by the benchmarks.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace bench {

inline double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU time (user and system) of the whole process, or of the calling thread only.
inline double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

inline double ThreadCpu() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// Monotonic wall-clock seconds.
inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace bench
