/*
 * Keeps the process-wide tick source and sleep hook behind one mutex. ElapsedMs, SteadyUs and the
 * sleeps consult them and fall back to local time, the steady clock and a real sleep when they are
 * empty. ScopedVirtualClock installs both for one scope and restores the earlier ones.
 */
#include "base/Timing.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

namespace orbiqa {

namespace {

std::mutex g_tickMutex;
TickSource g_tickSource;
SleepHook g_sleepHook;  // guarded by g_tickMutex too

// The hook is copied under the lock and called after the lock is released, so a hook can itself
// set hooks or read the tick without deadlock.
SleepHook CurrentSleepHook() {
    std::lock_guard<std::mutex> lock(g_tickMutex);
    return g_sleepHook;
}

}  // namespace

TickSource SetTickSource(TickSource source) {
    std::lock_guard<std::mutex> lock(g_tickMutex);
    return std::exchange(g_tickSource, std::move(source));
}

SleepHook SetSleepHook(SleepHook hook) {
    std::lock_guard<std::mutex> lock(g_tickMutex);
    return std::exchange(g_sleepHook, std::move(hook));
}

// A hook gets ms as given, even 0 or less; the real sleep runs only for a positive ms.
void SleepMs(int ms) {
    if (const SleepHook hook = CurrentSleepHook()) hook(ms);
    else if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepUs(int us) {
    // Rounds up to whole milliseconds, at least one: 1500 us gives 2, and 0 gives 1.
    if (const SleepHook hook = CurrentSleepHook()) hook(std::max(1, (us + 999) / 1000));
    else if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// Now is declared before the saved hooks, so it is set before the lambdas can read it; the tick is
// Now within the hour.
ScopedVirtualClock::ScopedVirtualClock(int64_t startMs)
    : Now(startMs),
      TickBefore(SetTickSource([this] { return int(Now % MsPerHour); })),
      SleepBefore(SetSleepHook([this](int ms) { Advance(ms); })) {}

ScopedVirtualClock::~ScopedVirtualClock() {
    // Restores in the reverse order of installing.
    SetSleepHook(std::move(SleepBefore));
    SetTickSource(std::move(TickBefore));
}

int LocalTickNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // At 12:34:56.789 this gives 34 * 60000 + 56 * 1000 + 789 = 2096789.
    return local.tm_min * 60000 + local.tm_sec * 1000 + int(ts.tv_nsec / 1000000);
}

int64_t SteadyUs() {
    {
        std::lock_guard<std::mutex> lock(g_tickMutex);
        // The tick source is called under the lock, so it must not call these functions itself.
        // Its value, and so this result, wraps every hour.
        if (g_tickSource) return int64_t(g_tickSource()) * 1000;
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int ElapsedMs(int since) {
    int now;
    {
        std::lock_guard<std::mutex> lock(g_tickMutex);
        now = g_tickSource ? g_tickSource() : LocalTickNow();
    }
    // Adding the hour before the second modulo makes a negative difference positive: since 3599000
    // and a tick of 500 give 1500.
    return int(((int64_t(now) - since) % MsPerHour + MsPerHour) % MsPerHour);
}

std::string FormatDateTime(const QDateTime& when, int part, bool compact) {
    const QString date = when.toString(compact ? "yyyyMMdd" : "yyyy-MM-dd");
    const QString time = when.toString(compact ? "hhmmss" : "hh:mm:ss");
    switch (part) {
        case 0: return (date + " " + time).toStdString();
        case 1: return date.toStdString();
        case 2: return time.toStdString();
        // Any other part gives this text instead of a date.
        default: return "Invalid request";
    }
}

std::string FormatNow(int part, bool compact) {
    return FormatDateTime(QDateTime::currentDateTime(), part, compact);
}

}  // namespace orbiqa
