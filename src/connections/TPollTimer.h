// The terminal poll timer of a connection object: while it runs and its connection has
// something to do (input waiting, a terminal command awaiting its prompt, polling paused for
// a transfer), it ticks every 10 ms. An idle connection does not tick: its link wakes the
// timer when bytes arrive. All ticking timers share one clock.
#pragma once

#include <functional>

namespace orbiqa {

class TPollTimer {
public:
    static constexpr int IntervalMs = 10;

    // onTick runs the poll; needsTicks tells whether the owner still has something to do;
    // onSleep runs when it has not, so the owner can ask its link to wake it again.
    TPollTimer(std::function<void()> onTick, std::function<bool()> needsTicks,
               std::function<void()> onSleep);
    ~TPollTimer();
    TPollTimer(const TPollTimer&) = delete;
    TPollTimer& operator=(const TPollTimer&) = delete;

    void start();
    void stop() { Active = false; }
    bool isActive() const { return Active; }
    // Something happened: tick from the next clock tick on.
    void Wake();
    // The timer ticks now (it is running and its owner has work).
    bool isTicking() const { return Active && Awake; }

private:
    friend class PollClock;
    std::function<void()> OnTick;
    std::function<bool()> NeedsTicks;
    std::function<void()> OnSleep;
    bool Active = false;
    bool Awake = false;
    bool InTick = false;  // a tick whose handlers tick the clock again is not entered again
};

}  // namespace orbiqa
