// The sequence engine (TSequenceEngine) running lines of any text against a target that
// answers anything, as the sequencer window drives it: Run, then a Tick a line, the next
// after the pause the tick asked for; a tick that did nothing (-2, the target silent) again
// once the target says something; a run through once, a run over and over that the user
// stops, or a run step by step. The target may be asked its axis names first (which Run
// zeroes), stops may come from the user (ShouldStop) or from a stop sent while a line waits.
//
// Checked: every command written is one line. Tick keeps its word: -2 only when the target
// was silent, and then nothing is sent and nothing moves on; -1 only with the run stopped or
// waiting for a step, and at once when a stop was asked for; else a pause of 0 to
// MaxSequenceMs + 1 with the run going on. A tick lasts on the virtual clock no longer than
// its line may wait (its time-out, and one period for a condition) and what one command may
// take (its reply, the command lock) for each command it wrote, and one more. A run through
// once ends within as many ticks as it has lines.
//
// Input: flags, the delay, period and time-out of the preferences (chosen from a list),
// the stops, the first line and the run's ending, the status command and value of the
// preferences, the lines (up to 255 bytes, split at line ends; or a file of them that Load
// reads), then the script of the fake link.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeTarget.h"
#include "FuzzSupport.h"
#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"
#include "tools/TSequenceEngine.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

namespace {

// What the window would show: only the line marker is looked at.
struct MarkerView : ISequenceView {
    const TSequenceEngine* Engine = nullptr;
    void Echo(const SequenceLine&) override {}
    void Reply(const std::string&, const std::string&, Look) override {}
    void NextLineChanged(int line) override {
        FUZZ_CHECK(line >= 0 && (line == 0 || line < int(Engine->Lines.size())));
    }
};

std::vector<std::string> SplitAtLineEnds(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

// How long the tick of the line at index may wait beyond its commands' replies: the line's
// time-out, and one period more for a condition polled.
int64_t LineWait(const TSequenceEngine& engine, int index) {
    if (engine.Lines.empty()) return 0;
    if (index < 0 || index >= int(engine.Lines.size())) index = 0;
    const SequenceLine line = SequenceLine::Parse(engine.Lines[size_t(index)]);
    if (line.What != SequenceLine::Command || !line.Error.empty()) return 0;
    int mode = engine.Settings.Mode, period = engine.Settings.Period, timeout = engine.Settings.TimeOut;
    if (line.HasOptions) {
        mode = 2;
        if (line.Period) period = *line.Period;
        if (line.TimeOut) timeout = *line.TimeOut;
    }
    return int64_t(timeout) + (mode == 0 ? 0 : period);
}

int CountCr(const std::string& text) { return int(std::count(text.begin(), text.end(), '\r')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int times[] = {0, 1, 20, 100, 600, 5000, 60000, MaxSequenceMs};
    InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t delay = in.Byte(), period = in.Byte(), timeout = in.Byte();
    const uint8_t stops = in.Byte();
    const uint8_t start = in.Byte();
    const std::string statusCommand = in.Text(16);
    const std::string statusValue = in.Text(8);
    const std::string lines = in.Text(255);
    const bool continuous = flags & 0x10, stepping = flags & 0x20;

    ScopedPrompts quiet;
    ScopedVirtualClock clock;
    TConnectionObject target("fuzz");
    FakeLink& fake = AttachFakeLink(target, in.Rest(), in.RestSize(), clock, flags);

    if (flags & 0x40) {
        target.ReadAxisNames(nullptr);
        const std::vector<std::string> axes = target.Axes();
        for (const std::string& name : axes) FUZZ_CHECK(IsCommandWord(name));
        FUZZ_CHECK(target.AxisListProblem().empty() || axes.empty());
    }

    // The user's stop: asked for by the ShouldStop-th question, or sent by the window (F9)
    // in the stop-th pause of a line that waits; and after two hours in any case.
    const int64_t patience = clock.NowMs() + 2 * 3600000;
    int asked = 0, paused = 0;
    bool stopAsked = false, stopSent = false;
    TSequenceEngine engine([&clock] { return clock.NowMs(); },
                           [&](int ms) {
                               clock.Advance(ms);
                               if (++paused == (stops >> 4) && target.SendStop()) stopSent = true;
                           });
    engine.ShouldStop = [&] {
        if ((stops & 0x0F) != 0 && ++asked >= (stops & 0x0F)) stopAsked = true;
        if (clock.NowMs() > patience) stopAsked = true;
        return stopAsked;
    };
    MarkerView view;
    view.Engine = &engine;
    if (start & 0x08) engine.View = &view;
    engine.Settings.Mode = (flags >> 2) % 4 % 3;
    engine.Settings.Delay = times[delay % 8];
    engine.Settings.Period = times[period % 8];
    engine.Settings.TimeOut = times[timeout % 8];
    engine.Settings.StatusCommand = statusCommand;
    engine.Settings.StatusValue = statusValue;
    engine.IsContinuous = continuous;
    if (flags & 0x80) {
        const std::string path = WriteScratchFile("run.seq", reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
        if (!engine.Load(path)) FUZZ_CHECK(!engine.LoadError.empty() && engine.Lines.empty());
    } else {
        engine.Lines = SplitAtLineEnds(lines);
    }
    const int lineCount = int(engine.Lines.size());

    engine.Run(target, start % 4);
    FUZZ_CHECK(WholeCommandLines(fake.Written));
    // What one command may take: the reply of a command's default length with the wait slice
    // after it, and the command lock a command waits for (that of a re-identification, which a
    // command asks for while it holds the lock itself, off the line thread).
    const int64_t reply = fake.ReplyTimeoutFor(1000) + TConnection::WaitSliceMs + 1 +
                          TConnectionObject::LockTimeoutMs + 1;
    int counted = 0, silent = 0;
    for (;;) {
        if (stepping) engine.Step();
        const int next = engine.NextLine;
        const int64_t begun = clock.NowMs();
        const size_t before = fake.Written.size();
        const bool noReply = target.NoReply;
        const int64_t wait = LineWait(engine, next);
        stopAsked = stopSent = false;
        const int result = engine.Tick(&target);
        const std::string sent = fake.Written.substr(before);
        FUZZ_CHECK(WholeCommandLines(sent));
        if (result == -2) {
            FUZZ_CHECK(noReply && sent.empty() && clock.NowMs() == begun && engine.NextLine == next);
            // Tried again after the delay; meanwhile the terminal takes what the target
            // says, and a target that said something is answering again.
            if (++silent > 8) break;  // the user gives up
            fake.WaitForInput(std::max(1, engine.Settings.Delay));
            if (fake.HasInput()) {
                while (fake.HasInput()) fake.ReadString(false);
                target.NoReply = false;
                target.Silence.Answered();
            }
            continue;
        }
        silent = 0;
        ++counted;
        FUZZ_CHECK(result >= -1 && result <= MaxSequenceMs + 1);
        if (result == -1) FUZZ_CHECK(engine.IsStopped || engine.IsStepping);
        else FUZZ_CHECK(!engine.IsStopped && !engine.IsStepping);
        if (stopAsked || stopSent) FUZZ_CHECK(result == -1 && engine.IsStopped);
        FUZZ_CHECK(clock.NowMs() - begun <= wait + int64_t(CountCr(sent) + 1) * reply);
        if (!continuous && !stepping) FUZZ_CHECK(counted <= std::max(lineCount, 1));
        if (engine.IsStopped || counted >= 2 * lineCount + 4) break;  // ended, or the user stops it
        if (result > 0) clock.Advance(result);
    }
    if (start & 0x04) {
        engine.Abort(&target);
        FUZZ_CHECK(engine.IsStopped);
    }
    FUZZ_CHECK(WholeCommandLines(fake.Written));
    return 0;
}
