#include "connections/TPollTimer.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace orbiqa {

// The one clock behind every ticking poll timer; it stops when none ticks.
class PollClock {
public:
    static PollClock& Instance() {
        static PollClock clock;
        return clock;
    }

    void Add(TPollTimer* timer) {
        if (!Has(timer)) Timers.push_back(timer);
    }
    void Remove(TPollTimer* timer) { Timers.erase(std::remove(Timers.begin(), Timers.end(), timer), Timers.end()); }
    void Run() {
        if (!Clock.isActive()) Clock.start();
    }

private:
    PollClock() {
        Clock.setInterval(TPollTimer::IntervalMs);
        QObject::connect(&Clock, &QTimer::timeout, [this] { Tick(); });
    }

    bool Has(const TPollTimer* timer) const { return std::find(Timers.begin(), Timers.end(), timer) != Timers.end(); }

    void Tick() {
        // A tick's handlers (a terminal taking its output) may start, stop or destroy timers:
        // work on a copy and look each timer up again before touching it.
        const std::vector<TPollTimer*> snapshot = Timers;
        for (TPollTimer* timer : snapshot) {
            if (!Has(timer) || !timer->isTicking() || timer->InTick) continue;
            timer->InTick = true;
            timer->OnTick();
            if (!Has(timer)) continue;  // destroyed by the tick
            timer->InTick = false;
            if (!timer->NeedsTicks()) {
                timer->Awake = false;
                timer->OnSleep();
            }
        }
        if (std::none_of(Timers.begin(), Timers.end(), [](const TPollTimer* t) { return t->isTicking(); }))
            Clock.stop();
    }

    QTimer Clock;
    std::vector<TPollTimer*> Timers;
};

TPollTimer::TPollTimer(std::function<void()> onTick, std::function<bool()> needsTicks,
                       std::function<void()> onSleep)
    : OnTick(std::move(onTick)), NeedsTicks(std::move(needsTicks)), OnSleep(std::move(onSleep)) {}

TPollTimer::~TPollTimer() { PollClock::Instance().Remove(this); }

void TPollTimer::start() {
    Active = true;
    Wake();
}

void TPollTimer::Wake() {
    Awake = true;
    PollClock::Instance().Add(this);
    if (Active) PollClock::Instance().Run();
}

}  // namespace orbiqa
