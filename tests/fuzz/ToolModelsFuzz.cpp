// The control panel's and the diagnostics window's models (TControlModel, TDiagnosticsModel,
// ReadStatusWord) and the reply readers under them (ReplyNames, ReplyWords) against a target
// that answers anything, driven as the windows drive them: the window's model for what
// happens on the window thread (a press, a release, the end of every jog), a copy of it for
// each job on the line, the jobs one after another. A release can also come while a job's
// command awaits its reply, as a key let go at any time does.
//
// Checked: every command written is one line; the axes taken are at most MaxAxes, each a name
// that can go into a command, and none when the target's list was refused; a jog whose .Go
// went out is halted before the scenario ends (the window closes at its end); the rows and
// reads of the diagnostics lists stay within them; a reply's names and words hold no blank,
// line end or "=".
//
// Input: the prompts, the number of actions, two bytes an action (what, and its argument),
// then the script of the fake link.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakeTarget.h"
#include "FuzzSupport.h"
#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"
#include "tools/StatusWord.h"
#include "tools/TControlModel.h"
#include "tools/TDiagnosticsModel.h"
#include "tools/ToolReplies.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

namespace {

void CheckReplyReaders(const std::string& reply) {
    for (const std::string& name : ReplyNames(reply))
        FUZZ_CHECK(name.find('=') == std::string::npos && name.find("\r\n") == std::string::npos);
    ReplyWords words(reply);
    for (size_t i = 0; i <= reply.size(); ++i) {
        const std::string word = words.Next();
        if (word.empty()) return;
        FUZZ_CHECK(word.find_first_of(" \r\n=") == std::string::npos);
    }
    FUZZ_CHECK(words.Next().empty());  // every word taken shortens what is left
}

void CheckAxes(const TControlModel& model) {
    FUZZ_CHECK(model.Axes.size() <= size_t(TControlModel::MaxAxes));
    for (const ControlAxis& axis : model.Axes) FUZZ_CHECK(IsCommandWord(axis.Name));
}

// Every jog of the commands written was halted after its last .Go.
void CheckJogsHalted(const std::string& written) {
    std::map<std::string, size_t> lastGo, lastHalt;
    size_t index = 0;
    for (const std::string& command : SplitFields(written, "\r")) {
        ++index;
        if (command.rfind(".Go ", 0) == 0) lastGo[command.substr(4)] = index;
        if (command.rfind(".hal ", 0) == 0) lastHalt[command.substr(5)] = index;
    }
    for (const auto& [name, go] : lastGo) FUZZ_CHECK(lastHalt.count(name) && lastHalt[name] > go);
}

// The window, its models and the jobs it started on the line, which run one after another.
struct Windows {
    explicit Windows(TConnectionObject& c) : C(c) {}

    TConnectionObject& C;
    TControlModel Control;
    TDiagnosticsModel Diagnostics;
    std::deque<std::function<void()>> Jobs;
    // A release to come while the commands of a jog's start go out: before the reply of
    // its Write-th command.
    int ReleaseAxis = -1;
    int ReleaseWrite = 0;
    int Writes = 0;

    void RunOnModel(std::function<void(TControlModel&, TConnectionObject&)> work,
                    std::function<void(TControlModel&)> done = {}) {
        auto copy = std::make_shared<TControlModel>(Control);
        Jobs.push_back([this, copy, work = std::move(work), done = std::move(done)] {
            work(*copy, C);
            if (done) done(*copy);
        });
    }
    void RunJobs() {
        while (!Jobs.empty()) {
            const std::function<void()> job = std::move(Jobs.front());
            Jobs.pop_front();
            job();
        }
    }
    // A command written at once, ahead of the line's work; its reply is read on the line
    // after that work, as a stop's (TConnectionObject::SendAtOnce queues that read as a job
    // of its own, which this stands for).
    void SendAtOnce(const std::string& command) {
        if (C.IsBusy()) {  // a job's command awaits its reply: that read takes the reply too
            C.SendAtOnce(command);
            return;
        }
        if (!C.Link || !C.Link->IsOpen() || !C.Link->WriteAside(command)) return;
        Jobs.push_back([this] {
            if (C.Link && !C.Link->ReadReply(200).empty()) C.NoReply = false;
        });
    }
    void JogRelease(int axis) {
        switch (Control.ReleaseJog(axis)) {
            case TControlModel::JogEnd::HaltNow:
                SendAtOnce(TControlModel::HaltCommand(Control.Axes[size_t(axis)].Name));
                break;
            case TControlModel::JogEnd::AskStatus:
                RunOnModel([axis](TControlModel& model, TConnectionObject& c) { model.HaltIfJogging(c, axis); });
                break;
            case TControlModel::JogEnd::Nothing: break;
        }
    }
    void EndAllJogs() {
        for (const int axis : Control.ReleaseAllJogs())
            SendAtOnce(TControlModel::HaltCommand(Control.Axes[size_t(axis)].Name));
    }
    // Told of each command the link writes.
    void Written() {
        if (ReleaseAxis < 0 || ++Writes != ReleaseWrite) return;
        const int axis = ReleaseAxis;
        ReleaseAxis = -1;
        JogRelease(axis);
    }

    int AxisOf(uint8_t arg) const { return Control.Axes.empty() ? 0 : (arg & 0x07) % int(Control.Axes.size()); }

    // One thing the user or the timers do; false when it leaves its job for later.
    bool Act(uint8_t what, uint8_t arg) {
        const int axis = AxisOf(arg);
        switch (what % 12) {
            case 0:  // the panel (re)builds its axes, as when its connection changes
                EndAllJogs();
                RunOnModel(
                    [](TControlModel& model, TConnectionObject& c) {
                        if (!model.BuildAxes(c)) model.Axes.clear();
                    },
                    [this](TControlModel& built) {
                        Control.Axes = built.Axes;
                        Control.NeedsWake = built.NeedsWake;
                        CheckAxes(Control);
                        FUZZ_CHECK(C.AxisListProblem().empty() || Control.Axes.empty());
                    });
                break;
            case 1: {  // the position poll
                auto updated = std::make_shared<std::vector<int>>();
                RunOnModel(
                    [updated](TControlModel& model, TConnectionObject& c) {
                        bool copied = false;
                        if (!model.Poll(c, *updated, copied)) updated->clear();
                        for (size_t i = 0; i < updated->size(); ++i)
                            FUZZ_CHECK((*updated)[i] >= 0 && (*updated)[i] < int(model.Axes.size()) &&
                                       (i == 0 || (*updated)[i] > (*updated)[i - 1]));
                    },
                    [this, updated](TControlModel& polled) { Control.TakePositions(polled, *updated); });
                break;
            }
            case 2:
                RunOnModel([](TControlModel& model, TConnectionObject& c) { model.ReadMotionSettings(c); },
                           [this](TControlModel& read) {
                               if (!(read.NeedsWake && !Control.SameAxes(read))) Control.TakeMotionSettings(read);
                           });
                break;
            case 3: {  // a jog button or key pressed: the jog starts on the line
                const bool forward = arg & 0x10;
                const int releaseAt = arg >> 5;
                if (!Control.PressJog(axis)) break;
                RunOnModel([this, axis, forward, releaseAt](TControlModel& model, TConnectionObject& c) {
                    ReleaseAxis = releaseAt > 0 ? axis : -1;
                    ReleaseWrite = releaseAt;
                    Writes = 0;
                    model.StartJog(c, axis, forward);
                    ReleaseAxis = -1;
                });
                if (arg & 0x08) return false;  // the line is busy: it starts after what comes next
                break;
            }
            case 4: JogRelease(axis); break;
            case 5: EndAllJogs(); break;  // the focus went elsewhere
            case 6: {
                std::vector<std::optional<int64_t>> targets;
                for (size_t i = 0; i < Control.Axes.size(); ++i)
                    if (arg & (1u << (i % 8))) targets.emplace_back(Control.Axes[i].Current + int64_t(i) * 10);
                    else targets.emplace_back();
                RunOnModel([targets](TControlModel& model, TConnectionObject& c) { model.Move(c, targets); });
                break;
            }
            case 7: {
                const bool velocity = arg & 0x08;
                const int64_t value = int64_t(int8_t(arg)) * 100;
                RunOnModel([axis, velocity, value](TControlModel& model, TConnectionObject& c) {
                    model.SendMotionValue(c, axis, velocity, value);
                });
                break;
            }
            case 8: {
                const bool forward = arg & 0x08;
                const std::string position =
                    (arg & 0x10) && axis < int(Control.Axes.size()) ? std::to_string(Control.Axes[size_t(axis)].Current) : "0";
                RunOnModel([axis, forward, position](TControlModel& model,
                                                     TConnectionObject& c) { model.SetLimit(c, axis, forward, position); },
                           [this](TControlModel& read) { Control.TakeLimits(read); });
                break;
            }
            case 9: DiagnosticsTick(arg); break;
            case 10: {  // an output's row double-clicked
                if (Diagnostics.Outputs.empty()) break;
                const int row = arg % int(Diagnostics.Outputs.size());
                FUZZ_CHECK(Diagnostics.IsOutputRow(TDiagnosticsModel::OutputsPage, row));
                DiagnosticRow& output = Diagnostics.Outputs[size_t(row)];
                const bool named = TDiagnosticsModel::OutputNumber(output.Caption).has_value();
                FUZZ_CHECK(Diagnostics.FlipOutput(C, output) == named);
                break;
            }
            default:
                if (arg & 1) {
                    uint16_t word = 0;
                    FUZZ_CHECK(ReadStatusWord(C, word) == (C.TargetKind == tkKorvexia));
                } else {
                    std::vector<std::string> names;
                    C.ReadAxisNames(&names);
                    for (const std::string& name : names) FUZZ_CHECK(IsCommandWord(name));
                    FUZZ_CHECK(C.AxisListProblem().empty() || names.empty());
                }
                break;
        }
        return true;
    }

    // The diagnostics window: its connection chosen (the lists learnt anew), or a tick of
    // its timer on a page; Start lets a stopped window tick again.
    void DiagnosticsTick(uint8_t arg) {
        TDiagnosticsModel& d = Diagnostics;
        if (arg & 0x40) d.Stopped = false;
        if (arg & 0x80) {
            d.Clear();
            d.Stopped = false;
            bool korvexia = true;
            if (C.TargetKind == tkKorvexia) C.RestoreInfoMode();
            else korvexia = C.Identify() == tkKorvexia;
            if (korvexia && !C.NoReply && d.BuildLists(C)) {
                const size_t axes = d.Axes.size(), inputs = d.Inputs.size();
                FUZZ_CHECK(d.All.size() == 3 + axes + inputs + d.Outputs.size());
                FUZZ_CHECK(d.FirstAxisRow == 1 && d.FirstInputRow == int(2 + axes) &&
                           d.FirstOutputRow == int(3 + axes + inputs));
            }
            return;
        }
        if (d.Stopped) return;  // the timer is off
        const int page = arg % 4;
        d.AxesRead.clear();  // what this tick reads, if it reads the axes
        d.Tick(C, page);
        for (size_t i = 0; i < d.AxesRead.size(); ++i)
            FUZZ_CHECK(d.AxesRead[i] >= 0 && d.AxesRead[i] < int(d.Axes.size()) &&
                       (i == 0 || d.AxesRead[i] > d.AxesRead[i - 1]));
        for (const auto* list : {&d.Axes, &d.Inputs, &d.Outputs, &d.All})
            for (const DiagnosticRow& row : *list)
                FUZZ_CHECK(row.Image == DiagnosticRow::None || row.Image == DiagnosticRow::Off ||
                           row.Image == DiagnosticRow::On || row.Image == DiagnosticRow::Axis ||
                           row.Image == DiagnosticRow::Missing);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const uint8_t choice = in.Byte();
    const int actions = in.Byte() % 16 + 1;
    std::vector<std::pair<uint8_t, uint8_t>> script;
    for (int i = 0; i < actions; ++i) {
        const uint8_t what = in.Byte();
        script.emplace_back(what, in.Byte());
    }

    ScopedPrompts quiet;
    ScopedVirtualClock clock;
    TConnectionObject target("fuzz");
    FakeLink& fake = AttachFakeLink(target, in.Rest(), in.RestSize(), clock, choice);
    CheckReplyReaders(fake.Served());

    Windows windows(target);
    fake.OnWrite = [&windows](const std::string&) { windows.Written(); };
    for (const auto& [what, arg] : script) {
        if (windows.Act(what, arg)) windows.RunJobs();
        FUZZ_CHECK(WholeCommandLines(fake.Written));
    }
    // The line ends its work, and the window closes: every jog ends.
    windows.RunJobs();
    windows.EndAllJogs();
    windows.RunJobs();
    FUZZ_CHECK(!windows.Control.AnyJogging());
    FUZZ_CHECK(WholeCommandLines(fake.Written));
    // A device that went away takes no halt; a controller loses its jogs with it.
    if (fake.IsOpen()) CheckJogsHalted(fake.Written);
    fake.OnWrite = nullptr;
    return 0;
}
