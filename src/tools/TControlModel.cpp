/*
 * Holds the control panel's axes and sends its commands: BuildAxes learns the axis list with
 * speeds and limits, Poll reads positions, and Move, SendMotionValue and SetLimit change the
 * controller. Jogging spans two threads: the window thread marks presses and releases in a
 * mutex-guarded latch, while StartJog sends the commands on the line thread and checks that latch
 * between each step. Jobs work on copies of the model, which share one latch through the
 * shared_ptr. The Take methods copy a job's results back only while both models still list the
 * same axis names in the same order. ClickSteps sets the step of the arrow buttons, and
 * PositionHistory keeps a strip chart's recent samples.
 */
#include "tools/TControlModel.h"

#include <algorithm>

#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"
#include "tools/ToolReplies.h"

namespace orbiqa {

namespace {

constexpr int64_t MayNotJog = 0x80;  // bit 7 of an axis's ".sta"

}  // namespace

int64_t ControlAxis::Clip(int64_t value) const {
    // Without limits there is nothing to clip to: the bars' empty range would turn every
    // target into 0, and "Move Axes" would then send the axis there.
    if (!LimitsActive()) return value;
    // std::clamp needs Reverse <= Forward, which LimitsActive ensures. With limits -100..500, a
    // target of 700 becomes 500 and -300 becomes -100.
    return std::clamp(value, Reverse, Forward);
}

bool TControlModel::Speaks(int targetKind) { return targetKind == tkLegacyPql || targetKind == tkKorvexia; }

// A body containing '=' counts as a named reply, so its second field is the value; otherwise the
// first field is. A decimal word that does not convert gives 0.
int64_t TControlModel::QueryAxisValue(TConnectionObject& c, const std::string& query, bool hex) {
    const std::string body = c.Execute(query + "\r", 0).Body;
    const std::string word = GetField(BlankCrLfEq(body), " ", body.find('=') != std::string::npos ? 2 : 1);
    if (hex) return HexToInt(word);
    return AxisNumber(word).value_or(0);
}

bool TControlModel::BuildAxes(TConnectionObject& c) {
    // NeedsWake makes the next Poll send a bare CR before it asks for positions.
    if (!Speaks(c.Identify())) {
        NeedsWake = true;
        return false;
    }
    c.Ping();
    c.SetInfoMode(0, -1);
    c.Execute(".info text\r", 0);
    std::vector<std::string> names;
    c.ReadAxisNames(&names);
    // Only the first MaxAxes names are kept: 14 names leave 12 axes.
    if (names.size() > size_t(MaxAxes)) names.resize(size_t(MaxAxes));
    std::vector<ControlAxis> axes(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        axes[i].Name = names[i];
        axes[i].Velocity = FormatValue(c.QueryValue(".Vel " + names[i], false));
        axes[i].Acceleration = FormatValue(c.QueryValue(".Acc " + names[i], false));
        // The old position is carried over by index, not by name, and stays until RefreshLimits
        // reads a new one.
        if (i < Axes.size()) axes[i].Current = Axes[i].Current;
    }
    Axes = std::move(axes);
    // RefreshLimits walks Axes, so it must come after the new list is in place.
    RefreshLimits(c);
    c.RestoreInfoMode();
    return true;
}

void TControlModel::RefreshLimits(TConnectionObject& c) {
    for (ControlAxis& a : Axes) {
        a.Reverse = c.QueryValue(".RLI " + a.Name, false);
        a.Forward = c.QueryValue(".FLI " + a.Name, false);
        const int position = c.QueryValue(".pos " + a.Name, false);
        // An axis that answers NoValue is marked absent and keeps its last Current.
        a.Present = position != NoValue;
        if (a.Present) a.Current = position;
    }
}

bool TControlModel::ReadMotionSettings(TConnectionObject& c) {
    if (!c.HasLink() || !Speaks(c.Identify())) {
        NeedsWake = true;
        return false;
    }
    // Stale input is dropped first so that it is not read as the reply to ".vel".
    c.DiscardInput();
    // One reply lists every axis. Its words are taken in Axes order, a name and then a value per
    // axis, and the member pointer lets one loop fill either Velocity or Acceleration.
    auto read = [&](const char* command, std::string ControlAxis::*field) {
        ReplyWords words(c.Execute(command, 1000).Body);
        for (ControlAxis& a : Axes) {
            words.SkipName();
            a.*field = words.Next();
        }
    };
    read(".vel\r", &ControlAxis::Velocity);
    read(".acc\r", &ControlAxis::Acceleration);
    return true;
}

bool TControlModel::Poll(TConnectionObject& c, std::vector<int>& updated, bool& copied) {
    updated.clear();
    copied = false;
    if (c.NoReply || NeedsWake) {
        c.NoReply = NeedsWake = false;
        c.Execute("\r", 1600);
    }
    // The flags are tested again after the CR, so the poll goes on only if they are still clear.
    if (c.NoReply || NeedsWake || !c.PollEnabled) return false;
    ReplyWords words(c.Execute(".pos\r", 1000).Body);
    // A word is consumed for every axis, present or not, so later axes stay aligned with the
    // reply.
    for (int i = 0; i < int(Axes.size()); ++i) {
        words.SkipName();
        const std::optional<int64_t> position = AxisNumber(words.Next());
        if (!Axes[size_t(i)].Present) continue;  // its "_NA" is no sign of a sleeping target
        // A present axis without a number marks the target for waking, but the other axes are
        // still updated. With axes 0, 1 and 2, where 1 is absent, updated ends as {0, 2}.
        if (!position) {
            NeedsWake = true;
            continue;
        }
        Axes[size_t(i)].Current = *position;
        updated.push_back(i);
    }
    // CopyTargets is one-shot: it starts true, so only the first successful poll reports copied.
    copied = CopyTargets;
    CopyTargets = false;
    return true;
}

bool TControlModel::MayJog(TConnectionObject& c, int axis) {
    // A status of 0x81 has bit 7 set, so the axis may not jog; 0x01 lets it jog.
    return (QueryAxisValue(c, ".sta " + Axes[size_t(axis)].Name, true) & MayNotJog) == 0;
}

bool TControlModel::PressJog(int axis) {
    if (axis < 0 || axis >= int(Axes.size())) return false;
    const std::lock_guard<std::mutex> hold(Jogs->Lock);
    // set::insert reports false for an axis already held, so a second press during one hold starts
    // nothing.
    return Jogs->Held.insert(axis).second;
}

bool TControlModel::StartJog(TConnectionObject& c, int axis, bool forward) {
    if (axis < 0 || axis >= int(Axes.size())) return false;
    auto released = [&] {
        const std::lock_guard<std::mutex> hold(Jogs->Lock);
        return Jogs->Held.count(axis) == 0;
    };
    if (released()) return false;
    // Dropping the press here means the later ReleaseJog finds the axis neither held nor jogging
    // and returns AskStatus.
    if (!MayJog(c, axis)) {
        const std::lock_guard<std::mutex> hold(Jogs->Lock);
        Jogs->Held.erase(axis);
        return false;
    }
    const std::string& name = Axes[size_t(axis)].Name;
    if (released()) return false;
    c.Execute((forward ? ".For " : ".Rev ") + name + "\r", 0);
    if (released()) return false;
    c.Execute(".Go " + name + "\r", 0);
    {
        // Either the release finds the axis jogging and halts it, or the jog finds it
        // released and halts it here: never both, never neither.
        const std::lock_guard<std::mutex> hold(Jogs->Lock);
        if (Jogs->Held.count(axis)) {
            Jogs->Jogging.insert(axis);
            return true;
        }
    }
    // Reached only when the release came after .Go: ReleaseJog found the axis not yet jogging and
    // left the halt to this thread.
    c.ExecuteStop(HaltCommand(name), 0);
    return false;
}

TControlModel::JogEnd TControlModel::ReleaseJog(int axis) {
    // Both sets are changed under one lock. Jogging gives HaltNow; held but not jogging gives
    // Nothing, since StartJog will see the release; neither gives AskStatus.
    if (axis < 0 || axis >= int(Axes.size())) return JogEnd::Nothing;
    const std::lock_guard<std::mutex> hold(Jogs->Lock);
    const bool held = Jogs->Held.erase(axis) > 0;
    if (Jogs->Jogging.erase(axis) > 0) return JogEnd::HaltNow;
    return held ? JogEnd::Nothing : JogEnd::AskStatus;
}

std::vector<int> TControlModel::ReleaseAllJogs() {
    const std::lock_guard<std::mutex> hold(Jogs->Lock);
    std::vector<int> running;
    for (int axis : Jogs->Jogging)
        if (axis < int(Axes.size())) running.push_back(axis);
    Jogs->Held.clear();
    Jogs->Jogging.clear();
    return running;
}

void TControlModel::HaltIfJogging(TConnectionObject& c, int axis) {
    // The halt goes out only when MayJog reads the status as able to jog.
    if (axis >= 0 && axis < int(Axes.size()) && MayJog(c, axis)) c.ExecuteStop(HaltCommand(Axes[size_t(axis)].Name), 0);
}

bool TControlModel::AnyJogging() const {
    const std::lock_guard<std::mutex> hold(Jogs->Lock);
    // A press whose jog has not started yet counts too.
    return !Jogs->Jogging.empty() || !Jogs->Held.empty();
}

// The names are compared in order, so the same axes listed in another order do not match.
bool TControlModel::SameAxes(const TControlModel& copy) const {
    if (copy.Axes.size() != Axes.size()) return false;
    for (size_t i = 0; i < Axes.size(); ++i)
        if (copy.Axes[i].Name != Axes[i].Name) return false;
    return true;
}

void TControlModel::TakePositions(const TControlModel& copy, const std::vector<int>& updated) {
    // NeedsWake is taken before the axis check, so a copy that found the target asleep marks this
    // model even when their axes differ.
    NeedsWake = copy.NeedsWake;
    if (!SameAxes(copy)) return;
    for (int i : updated) Axes[size_t(i)].Current = copy.Axes[size_t(i)].Current;
}

void TControlModel::TakeMotionSettings(const TControlModel& copy) {
    NeedsWake = copy.NeedsWake;
    if (!SameAxes(copy)) return;
    for (size_t i = 0; i < Axes.size(); ++i) {
        Axes[i].Velocity = copy.Axes[i].Velocity;
        Axes[i].Acceleration = copy.Axes[i].Acceleration;
    }
}

void TControlModel::TakeLimits(const TControlModel& copy) {
    if (!SameAxes(copy)) return;
    for (size_t i = 0; i < Axes.size(); ++i) {
        Axes[i].Reverse = copy.Axes[i].Reverse;
        Axes[i].Forward = copy.Axes[i].Forward;
        Axes[i].Present = copy.Axes[i].Present;
        Axes[i].Current = copy.Axes[i].Current;
    }
}

bool TControlModel::Move(TConnectionObject& c, const std::vector<std::optional<int64_t>>& targets) {
    bool any = false;
    // targets is matched to Axes by index, and entries beyond the axis list are ignored. With
    // targets {nullopt, 250}, only the second axis gets ".Abs <name>=250", followed by ".Go".
    for (size_t i = 0; i < Axes.size() && i < targets.size(); ++i) {
        if (!targets[i]) continue;
        c.Execute(".Abs " + Axes[i].Name + "=" + std::to_string(*targets[i]) + "\r", 1000);
        any = true;
    }
    // No axis given a target: nothing moves, not even a .Go for targets set elsewhere.
    if (any) c.Execute(".Go\r", 1000);
    return any;
}

bool TControlModel::SendMotionValue(TConnectionObject& c, int axis, bool velocity, int64_t value) {
    if (axis < 0 || axis >= int(Axes.size())) return false;
    ControlAxis& a = Axes[size_t(axis)];
    const std::string word = velocity ? ".vel " : ".acc ";
    if (c.Execute(word + a.Name + "=" + std::to_string(value) + "\r", 1000).Accepted) {
        (velocity ? a.Velocity : a.Acceleration) = std::to_string(value);
        return true;
    }
    // Refused: the controller keeps its value, which is read back to be shown.
    (velocity ? a.Velocity : a.Acceleration) = FormatValue(c.QueryValue((velocity ? ".Vel " : ".Acc ") + a.Name, false));
    return false;
}

void TControlModel::SetLimit(TConnectionObject& c, int axis, bool forward, const std::string& position) {
    if (axis < 0 || axis >= int(Axes.size())) return;
    c.Execute((forward ? ".FLimit " : ".RLimit ") + Axes[size_t(axis)].Name + "=" + position + "\r", 0);
    // Every axis's limits and position are read back, so the model shows what the controller now
    // holds.
    RefreshLimits(c);
}

int ClickSteps::Step(int64_t nowMs) {
    // A first click, with no earlier time, or a gap of 500 ms or more sets Count back to 0.
    if (LastMs && nowMs - *LastMs < 500) ++Count;
    else Count = 0;
    LastMs = nowMs;
    // Counts 0..7 give 1 and 8..16 give 10, so the ninth quick click is the first to step by 10.
    // Counts 17..25 give 100, and any higher count gives 1000.
    if (Count < 8) return 1;
    if (Count <= 16) return 10;
    if (Count <= 25) return 100;
    return 1000;
}

void PositionHistory::Add(double atSeconds, double value) {
    Points.push_back({atSeconds, value});
    const double oldest = atSeconds - Span;
    // The leading samples older than the span are dropped, up to the first one inside it. With a
    // span of 60, adding at 100 drops everything before 40 and keeps a sample at exactly 40.
    const auto keep = std::find_if(Points.begin(), Points.end(), [&](const Sample& s) { return s.At >= oldest; });
    Points.erase(Points.begin(), keep);
}

}  // namespace orbiqa
