// The millisecond tick of the hour, waits, and date texts. No wait here lets events run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QDateTime;

namespace orbiqa {

constexpr int MsPerHour = 3600000;

// Source of the tick: the millisecond within the current hour (0..3599999).
using TickSource = std::function<int()>;
// Replaces the tick source (tests shift the clock) and returns the one it replaces; an empty
// function means local time.
TickSource SetTickSource(TickSource source);

// A tick source for one scope; the earlier one comes back however the scope ends.
class ScopedTickSource {
public:
    explicit ScopedTickSource(TickSource source) : Before(SetTickSource(std::move(source))) {}
    ~ScopedTickSource() { SetTickSource(std::move(Before)); }
    ScopedTickSource(const ScopedTickSource&) = delete;
    ScopedTickSource& operator=(const ScopedTickSource&) = delete;

private:
    TickSource Before;
};
// Millisecond within the hour of the local time now.
int LocalTickNow();

// ElapsedMs(0) is the current tick; ElapsedMs(tick) the milliseconds since tick,
// correct across the change of the hour for waits shorter than an hour.
int ElapsedMs(int since);

// Microseconds of a steady clock, for the time between two events; under a tick source of
// its own (a virtual clock) that source's milliseconds, in microseconds.
int64_t SteadyUs();

// Sleeps ms milliseconds without letting events run.
void SleepMs(int ms);
// The same to the microsecond (a hook is given whole milliseconds, at least one).
void SleepUs(int us);
// Takes the place of the real sleep of SleepMs; an empty function means the real
// sleep. Returns the hook it replaces.
using SleepHook = std::function<void(int ms)>;
SleepHook SetSleepHook(SleepHook hook);

// A clock that moves only when the program waits, for one scope: ElapsedMs reads it, and
// every wait (SleepMs, the waits of the link) moves it on at once, by at least one
// millisecond, instead of sleeping. Time-outs then cost nothing and a run is repeatable.
// The earlier tick source and sleep come back however the scope ends.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(int64_t startMs = 0);
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    int64_t NowMs() const { return Now; }
    void Advance(int ms) { Now += ms > 0 ? ms : 1; }

private:
    int64_t Now;
    TickSource TickBefore;
    SleepHook SleepBefore;
};

// part 0: date + " " + time, 1: date, 2: time; compact drops the separators.
std::string FormatNow(int part, bool compact);
std::string FormatDateTime(const QDateTime& when, int part, bool compact);

}  // namespace orbiqa
