// The control panel's axes and what it sends: the axis list, limits, velocities and
// accelerations, the position poll, jogging, moves and software limits. A jog that was
// started is always halted, however the press that started it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbiqa {

class TConnectionObject;

struct ControlAxis {
    std::string Name;
    int64_t Reverse = 0;  // software limits; both 0: none
    int64_t Forward = 0;
    int64_t Current = 0;
    std::string Velocity;
    std::string Acceleration;
    // The robot has this axis: an optional axis it lacks answers "_NA" for its position.
    bool Present = true;
    // The technician set a target for this axis since the last move: "Move Axes" sends it.
    bool TargetSet = false;
    // The target and current position bars work only within limits that are set.
    bool LimitsActive() const { return !(Reverse == 0 && Forward == 0) && Forward >= Reverse; }
    // A target within the limits; unchanged while they are not active.
    int64_t Clip(int64_t value) const;
};

class TControlModel {
public:
    static constexpr int MaxAxes = 12;
    static constexpr int RowHeight = 54;

    std::vector<ControlAxis> Axes;  // in reply order, at most MaxAxes
    bool NeedsWake = false;    // send a bare CR before the next position poll
    bool CopyTargets = true;   // the next polled positions become the targets too
    bool ResizeOnBuild = true; // the window fits its axes at the next build

    // Targets of this kind take the panel's commands.
    static bool Speaks(int targetKind);
    // A value query as the panel reads it: the second word of a named reply, else the first,
    // in hexadecimal or as a 64-bit decimal (0 when it does not convert).
    static int64_t QueryAxisValue(TConnectionObject& c, const std::string& query, bool hex);

    // Learns the axes with their velocity, acceleration and limits; false (NeedsWake) for a
    // target of another kind.
    bool BuildAxes(TConnectionObject& c);
    void RefreshLimits(TConnectionObject& c);
    // Reads the velocities and accelerations of all axes; false for a target of another kind.
    bool ReadMotionSettings(TConnectionObject& c);
    // One position poll. updated gets the axes whose position was read; copied is true when
    // those positions are to become the targets too. False when nothing was asked (the
    // target is silent, asleep or busy with a transfer).
    bool Poll(TConnectionObject& c, std::vector<int>& updated, bool& copied);

    // Jogging axis (0-based) while a button or key is held. The press is taken on the window
    // thread (PressJog: false when the axis is held already, or unknown: one hold is one
    // jog), the jog's commands go out on the line thread (StartJog), and the release comes
    // back on the window thread (ReleaseJog), whenever it happens. A jog whose .Go went out
    // always gets its halt, exactly one.
    bool PressJog(int axis);
    // Sends ".sta", ".For"/".Rev" and ".Go" unless the press ended meanwhile: then nothing
    // more goes out, and a .Go already on its way is halted at once. False when the axis may
    // not jog now (bit 7 of its ".sta") or was released before it started.
    bool StartJog(TConnectionObject& c, int axis, bool forward);
    // What the end of a press asks for.
    enum class JogEnd {
        Nothing,    // the jog had not started: its StartJog sees the release
        HaltNow,    // its .Go went out: the halt goes out at once
        AskStatus,  // no press of this panel: the axis's status decides (HaltIfJogging)
    };
    JogEnd ReleaseJog(int axis);
    // Every jog held or running ends: the axes whose halt goes out at once. Focus or
    // activation lost, window closed, connection changed.
    std::vector<int> ReleaseAllJogs();
    // Halts the axis when its status says it may jog (and so may be jogging).
    void HaltIfJogging(TConnectionObject& c, int axis);
    static std::string HaltCommand(const std::string& axisName) { return ".hal " + axisName + "\r"; }
    // A jog runs or waits to start (its button or key is down).
    bool AnyJogging() const;

    // The poll, the settings or the limits read into copy, a model that a job worked on, are
    // taken here: only while copy still has this model's axes.
    bool SameAxes(const TControlModel& copy) const;
    void TakePositions(const TControlModel& copy, const std::vector<int>& updated);
    void TakeMotionSettings(const TControlModel& copy);
    void TakeLimits(const TControlModel& copy);

    // ".Abs A=V" for each axis given a target, then ".Go"; false, sending nothing, when no
    // axis has one.
    bool Move(TConnectionObject& c, const std::vector<std::optional<int64_t>>& targets);
    // ".vel A=V" or ".acc A=V"; true when taken. A refused value leaves the axis's
    // Velocity or Acceleration as the controller reads it back.
    bool SendMotionValue(TConnectionObject& c, int axis, bool velocity, int64_t value);
    // Sets a limit at the axis's current position (text as shown), or removes it ("0").
    void SetLimit(TConnectionObject& c, int axis, bool forward, const std::string& position);

private:
    bool MayJog(TConnectionObject& c, int axis);
    // Shared by the window thread and the line thread, and by the copies jobs work on.
    struct JogLatch {
        mutable std::mutex Lock;
        std::set<int> Held;     // axes whose button or key is down: a jog pending or running
        std::set<int> Jogging;  // axes sent their .Go
    };
    std::shared_ptr<JogLatch> Jogs = std::make_shared<JogLatch>();
};

// The step of the up/down arrows: 1, then 10, 100 and 1000 as clicks follow each other
// quickly. A click within 500 ms of the one before counts; a slower one starts again at 1.
class ClickSteps {
public:
    int Step(int64_t nowMs);
    void Reset() { Count = 0; }

private:
    int Count = 0;
    std::optional<int64_t> LastMs;
};

// Strip chart data: an axis's positions over the last seconds, as polled.
class PositionHistory {
public:
    explicit PositionHistory(double seconds = 60) : Span(seconds) {}
    void Add(double atSeconds, double value);
    struct Sample {
        double At;
        double Value;
    };
    const std::vector<Sample>& Samples() const { return Points; }
    double SpanSeconds() const { return Span; }

private:
    double Span;
    std::vector<Sample> Points;
};

}  // namespace orbiqa
