// The millisecond tick of the hour, waits that let the event loop run, and date texts.
#pragma once

#include <functional>
#include <string>

class QDateTime;

namespace orbiqa {

constexpr int MsPerHour = 3600000;

// Source of the tick: the millisecond within the current hour (0..3599999).
using TickSource = std::function<int()>;
// Replaces the tick source (tests shift the clock); an empty function restores local time.
void SetTickSource(TickSource source);
// Millisecond within the hour of the local time now.
int LocalTickNow();

// ElapsedMs(0) is the current tick; ElapsedMs(tick) the milliseconds since tick,
// correct across the change of the hour for waits shorter than an hour.
int ElapsedMs(int since);

// Lets pending events run until ms milliseconds have passed. Sleeps between events.
void Delay(int ms);

// Lets the event loop of this thread process pending events once (no-op without one).
void PumpMessages();
// True when this thread runs the application's event loop, so waits may let events run.
bool HaveEventLoopHere();

// part 0: date + " " + time, 1: date, 2: time; compact drops the separators.
std::string FormatNow(int part, bool compact);
std::string FormatDateTime(const QDateTime& when, int part, bool compact);

}  // namespace orbiqa
