#include "tools/TSequenceEngine.h"

#include <chrono>
#include <cmath>

#include <QFile>

#include "base/TextUtils.h"
#include "base/Timing.h"
#include "connections/Preferences.h"
#include "connections/TConnectionObject.h"

namespace orbiqa {

namespace {

// An option that is "_" or empty keeps the preference; a number replaces it; anything else
// ends the reading of options.
bool ReadOption(const std::string& text, std::optional<int>& value) {
    if (text.empty() || text == "_") return true;
    int n = 0;
    if (!TryStrToInt(text, n)) return false;
    value = n;
    return true;
}

}  // namespace

SequenceLine SequenceLine::Parse(const std::string& raw) {
    SequenceLine line;
    line.Text = raw;
    if (!line.Text.empty() && line.Text[0] == '+') {
        line.OwnReply = true;
        line.Text.erase(0, 1);
    }
    line.Echo = line.Text.substr(0, line.Text.find('!'));
    const std::string upper = UpperCase(line.Text);
    if (upper == "INIT" || upper == "LOOP") {
        line.What = Marker;
    } else if (line.Text.compare(0, 2, "//") == 0) {
        line.What = Comment;
    } else if (line.Text.empty()) {
        line.What = Empty;
    } else {
        line.What = Command;
        std::vector<std::string> parts;
        size_t at = 0;
        for (;;) {
            const size_t bang = line.Text.find('!', at);
            parts.push_back(line.Text.substr(at, bang == std::string::npos ? std::string::npos : bang - at));
            if (bang == std::string::npos) break;
            at = bang + 1;
        }
        line.Send = parts[0];
        line.HasOptions = parts.size() > 1;
        if (line.HasOptions) {
            auto text = [&](size_t i) {
                if (i >= parts.size()) return std::string();
                return parts[i].empty() ? std::string("_") : parts[i];
            };
            line.StatusCommand = text(1);
            line.StatusValue = text(2);
            std::optional<int>* options[] = {&line.Delay, &line.Period, &line.TimeOut};
            for (size_t i = 0; i < 3 && 3 + i < parts.size(); ++i)
                if (!ReadOption(parts[3 + i], *options[i])) break;
        }
    }
    return line;
}

SequenceSettings SequenceSettings::Read(const SettingsStore& store) {
    const Preferences p = Preferences::Load(store);
    SequenceSettings s;
    s.Mode = p.SeqMode;
    s.StatusCommand = p.StatusCommand;
    s.StatusValue = p.StatusValue;
    s.Delay = std::max(0, p.SequencerDelay);
    s.Period = p.SequencerPeriod;
    s.TimeOut = p.TimeOutToAbort;
    return s;
}

void TimeStats::Add(int64_t ms) {
    Last = ms;
    if (Count == 0) {
        Min = Max = ms;
        Mean = double(ms);
    } else {
        Min = std::min(Min, ms);
        Max = std::max(Max, ms);
        Mean += (double(ms) - Mean) / double(Count + 1);
    }
    ++Count;
}

std::string TimeStats::Text() const {
    return std::to_string(Last) + " ms (min " + std::to_string(Min) + ", mean " + std::to_string(std::llround(Mean)) +
           ", max " + std::to_string(Max) + ")";
}

TSequenceEngine::TSequenceEngine(Clock clock, Pause pause) : Now(std::move(clock)), Sleep(std::move(pause)) {
    if (!Now)
        Now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    if (!Sleep) Sleep = [](int ms) { SleepMs(ms); };
}

bool TSequenceEngine::Load(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    Lines = SplitLines(std::string(bytes.constData(), size_t(bytes.size())));
    NextLine = 0;
    return true;
}

void TSequenceEngine::Run(TConnectionObject& c, int first) {
    CycleCount = 0;
    Cycles = TimeStats{};
    Status = TimeStats{};
    TimedOut = StoppedByStop = LastRefused = LastUnanswered = false;
    EndReason.clear();
    StopsAtRun = c.Stops();
    IsStopped = IsStepping = false;
    for (const std::string& axis : c.AxisNames) {
        c.Execute("rel " + axis + "=0\r", 0);
        c.Execute("go " + axis + "\r", 0);
    }
    IsBusy = false;
    NextLine = first >= 0 && first < int(Lines.size()) ? first : 0;
    if (View) View->NextLineChanged(NextLine);
}

void TSequenceEngine::Step() {
    IsStopped = false;
    IsStepping = true;
}

void TSequenceEngine::Stop() {
    IsStopped = true;
    IsStepping = false;
}

bool TSequenceEngine::StopRequested(const TConnectionObject& c) const {
    // A cancelled job (its window closed, its connection closing) ends the run as a stop does.
    return c.Stops() != StopsAtRun || c.JobCancelled() || (ShouldStop && ShouldStop());
}

void TSequenceEngine::EndForStop(int line) {
    Stop();
    StoppedByStop = true;
    EndReason = "Stop: the sequence ended at line " + std::to_string(line + 1) + " of " + std::to_string(Lines.size());
}

void TSequenceEngine::Abort(TConnectionObject* c) {
    Stop();
    if (!c) return;
    c->Execute("STP_\r", 0);
    c->Execute(".HALT\r", 0);
}

void TSequenceEngine::PassTiming() {
    const int64_t now = Now();
    if (CycleCount == 0) {
        CycleCount = 1;
    } else if (CycleCount == 1) {
        if (View) View->CycleTime("Cycle time: " + std::to_string(now - CycleStart) + " ms");
        CycleCount = 2;
    } else {
        Cycles.Add(now - CycleStart);
        if (View) View->CycleTime("Cycle time: " + Cycles.Text());
    }
    CycleStart = now;
}

void TSequenceEngine::Wait(TConnectionObject& c, int mode, int period, int timeout,
                           const std::string& statusCommand, const std::string& statusValue,
                           std::string& lastReply) {
    auto recordStatus = [&](int64_t ms) {
        Status.Add(ms);
        if (View) View->StatusTime("Status Time: " + Status.Text());
    };
    const int64_t start = Now();
    auto expired = [&] { return Now() - start > timeout; };
    if (mode == 1) {
        for (;;) {
            const int64_t asked = Now();
            lastReply = c.Execute("STA\r", 0).Body;
            recordStatus(Now() - asked);
            // Each axis line: bits 8 and 10 set is an axis at rest; bit 8 alone one still moving.
            bool moving = false;
            for (const std::string& piece : SplitLines(lastReply)) {
                if (piece.empty()) continue;
                const size_t eq = piece.find('=');
                const int64_t bits = HexToInt(eq == std::string::npos ? piece : piece.substr(eq + 1));
                if ((bits & 0x500) == 0x500) continue;
                moving = (bits & 0x100) != 0;
                break;
            }
            if (!moving || expired() || IsStopped || StopRequested(c) || !c.IsOpen()) return;
            Sleep(period);
        }
    }
    // Mode 2: the status command's word must equal the value. The polls are timed, as in mode 1.
    for (;;) {
        const int64_t asked = Now();
        const ExecReply reply = c.Execute(statusCommand + "\r", 0);
        recordStatus(Now() - asked);
        lastReply = reply.Body;
        const std::string word =
            GetField(BlankCrLfEq(reply.Body), " ", reply.Body.find('=') != std::string::npos ? 2 : 1);
        ConditionWord = word;
        if (word == statusValue || !c.IsOpen() || StopRequested(c)) return;  // met, stopped, or no device
        if (expired()) {
            TimedOut = true;
            Stop();
            return;
        }
        if (IsStopped) return;
        Sleep(period);
    }
}

int TSequenceEngine::Tick(TConnectionObject* c) {
    if (!c || !c->PollEnabled) {
        Stop();
        return -1;
    }
    if (IsBusy || c->NoReply) return -2;
    if (Lines.empty()) {
        Stop();
        return -1;
    }
    IsBusy = true;
    int pause = Settings.Delay;
    if (NextLine < 0 || NextLine >= int(Lines.size())) NextLine = 0;
    if (NextLine == 0) PassTiming();
    const SequenceLine line = SequenceLine::Parse(Lines[size_t(NextLine)]);
    LastRefused = LastUnanswered = false;
    // A stop sent to the target ends the run before another line can move it again.
    if (StopRequested(*c)) {
        EndForStop(NextLine);
        IsBusy = false;
        if (View) View->NextLineChanged(NextLine);
        return -1;
    }
    if (View) View->Echo(line);
    if (line.What == SequenceLine::Command) {
        int mode = Settings.Mode, period = Settings.Period, timeout = Settings.TimeOut;
        std::string statusCommand = Settings.StatusCommand, statusValue = Settings.StatusValue;
        if (line.HasOptions) {
            mode = 2;
            statusCommand = line.StatusCommand;
            statusValue = line.StatusValue;
            if (line.Delay) pause = *line.Delay + 1;
            if (line.Period) period = *line.Period;
            if (line.TimeOut) timeout = *line.TimeOut;
        }
        ExecReply own;
        std::string lastReply;
        if (mode == 0) {
            // The time-out is milliseconds (the preference's 60 000 is a minute); the wait
            // lets a stop through, whose own prompt ends it.
            own = c->ExecuteLong(line.Send + "\r", timeout);
            lastReply = own.Body;
        } else {
            own = c->Execute(line.Send + "\r", 0);
            lastReply = own.Body;
            Wait(*c, mode, period, timeout, statusCommand, statusValue, lastReply);
        }
        LastUnanswered = own.PromptSeen.empty();
        LastRefused = !LastUnanswered && !own.Accepted;
        const std::string shown = line.OwnReply ? own.Body : lastReply;
        if (View) {
            using Look = ISequenceView::Look;
            View->Reply(shown, own.PromptSeen,
                        LastUnanswered || LastRefused ? Look::Failed : line.OwnReply ? Look::Own : Look::Plain);
            View->Log("S:\"" + line.Send + "\", R:\"" + shown + "\"");
        }
        if (!c->IsOpen()) {
            // The device went away: the run ends, and why is shown where the replies are.
            Stop();
            if (View && c->Link) View->Reply(c->Link->LastError, "", ISequenceView::Look::Failed);
        } else if (StopRequested(*c)) {
            EndForStop(NextLine);
        } else if (TimedOut) {
            EndReason = "The condition of line " + std::to_string(NextLine + 1) + " of " +
                        std::to_string(Lines.size()) + " was not met in time (" + statusCommand + " answered \"" +
                        ConditionWord + "\", expected \"" + statusValue + "\"): the sequence stopped";
        }
    }
    if (++NextLine >= int(Lines.size())) {
        NextLine = 0;
        if (!IsContinuous) Stop();
    }
    if (View) View->NextLineChanged(NextLine);
    IsBusy = false;
    if (IsStopped) {
        NextLine = 0;
        if (View) View->NextLineChanged(NextLine);
        return -1;
    }
    return IsStepping ? -1 : pause;
}

}  // namespace orbiqa
