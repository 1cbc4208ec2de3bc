#include "tools/TSequenceEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <QFile>

#include "base/TextUtils.h"
#include "base/Timing.h"
#include "connections/Preferences.h"
#include "connections/TConnectionObject.h"

namespace orbiqa {

namespace {

// An option that is "_" or empty keeps the preference; a number from 0 to MaxSequenceMs
// replaces it, and a number out of that range is an error (what is wrong goes to error);
// anything else ends the reading of options.
bool ReadOption(const std::string& text, const char* name, std::optional<int>& value, std::string& error) {
    if (text.empty() || text == "_") return true;
    // A number: blanks, a sign, then digits to the end.
    size_t i = text.find_first_not_of(' ');
    if (i != std::string::npos && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || text.find_first_not_of("0123456789", i) != std::string::npos) return false;
    int n = 0;
    if (!TryStrToInt(text, n) || n < 0 || n > MaxSequenceMs) {
        const std::string shown = text.size() > 24 ? text.substr(0, 24) + "..." : text;
        error = std::string("the ") + name + " " + shown + " is out of range (0 to " + std::to_string(MaxSequenceMs) +
                " ms)";
        return false;
    }
    value = n;
    return true;
}

}  // namespace

std::string SequenceLine::ControlCharacterIn(const std::string& command) {
    // What goes to the target is one command line: a control character in it (a break, an
    // escape, a line end) would be a command of its own. A tab is a blank.
    for (const unsigned char c : command)
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            return std::string("the control character ") + code + " cannot be sent in a command";
        }
    return {};
}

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
            const char* const names[] = {"delay", "period", "time-out"};
            for (size_t i = 0; i < 3 && 3 + i < parts.size(); ++i)
                if (!ReadOption(parts[3 + i], names[i], *options[i], line.Error)) break;
        }
        for (const std::string* sent : {&line.Send, &line.StatusCommand})
            if (line.Error.empty()) line.Error = ControlCharacterIn(*sent);
    }
    return line;
}

SequenceSettings SequenceSettings::Read(const SettingsStore& store) {
    const Preferences p = Preferences::Load(store);
    SequenceSettings s;
    s.Mode = p.SeqMode;
    s.StatusCommand = p.StatusCommand;
    s.StatusValue = p.StatusValue;
    // The settings file may hold any number: each is kept to what a line may set.
    s.Delay = std::clamp(p.SequencerDelay, 0, MaxSequenceMs);
    s.Period = std::clamp(p.SequencerPeriod, 0, MaxSequenceMs);
    s.TimeOut = std::clamp(p.TimeOutToAbort, 0, MaxSequenceMs);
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
    LoadError.clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        LoadError = "Cannot read " + path + ": " + file.errorString().toStdString();
        return false;
    }
    // A file past the limit is refused unread; one whose size is not known beforehand (a
    // device, a pipe) is read in pieces, no further than one byte past it.
    const std::string tooLarge = path + " is larger than a sequence file may be (" +
                                 std::to_string(MaxSequenceFileBytes / (1024 * 1024)) + " MB): it was not read";
    if (file.size() > MaxSequenceFileBytes) {
        LoadError = tooLarge;
        return false;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(file.size()));
    for (;;) {
        const QByteArray piece = file.read(std::min<qint64>(64 * 1024, MaxSequenceFileBytes + 1 - bytes.size()));
        if (piece.isEmpty()) break;
        bytes += piece;
        if (bytes.size() > MaxSequenceFileBytes) {
            LoadError = tooLarge;
            return false;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        LoadError = "Cannot read " + path + ": " + file.errorString().toStdString();
        return false;
    }
    // The lines end at CR, LF or CR LF, as SplitLines has them. Only the commands and the
    // markers are kept, each with its number in the file for what a run says about it.
    std::vector<std::string> lines;
    std::vector<int> numbers;
    int count = 0;
    const char* const data = bytes.constData();
    const size_t size = size_t(bytes.size());
    size_t start = 0;
    auto take = [&](size_t end) {
        ++count;
        std::string raw(data + start, end - start);
        const SequenceLine line = SequenceLine::Parse(raw);
        if (!line.Error.empty()) {
            LoadError = path + ", line " + std::to_string(count) + ": " + line.Error;
            return false;
        }
        if (line.What == SequenceLine::Command || line.What == SequenceLine::Marker) {
            lines.push_back(std::move(raw));
            numbers.push_back(count);
        }
        return true;
    };
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n') continue;
        if (!take(i)) return false;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < size && !take(size)) return false;
    Lines = std::move(lines);
    FileLines = std::move(numbers);
    FileLineCount = count;
    NextLine = 0;
    return true;
}

std::string TSequenceEngine::LinePlace(int index) const {
    if (FileLines.size() == Lines.size() && index >= 0 && size_t(index) < FileLines.size())
        return "line " + std::to_string(FileLines[size_t(index)]) + " of " + std::to_string(FileLineCount);
    return "line " + std::to_string(index + 1) + " of " + std::to_string(Lines.size());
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
    EndReason = "Stop: the sequence ended at " + LinePlace(line);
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

int TSequenceEngine::RefuseLine(const std::string& why) {
    Stop();
    EndReason = "The sequence stopped at " + LinePlace(NextLine) + ": " + why;
    IsBusy = false;
    if (View) View->NextLineChanged(NextLine);
    return -1;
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
    // Lines set without Load are not checked beforehand: one that cannot run ends the run
    // there, before anything is sent.
    if (!line.Error.empty()) return RefuseLine(line.Error);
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
        // The preferences' status command, which a file cannot check beforehand.
        if (const std::string bad = mode == 0 ? std::string() : SequenceLine::ControlCharacterIn(statusCommand);
            !bad.empty())
            return RefuseLine("the status command: " + bad);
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
            EndReason = "The condition of " + LinePlace(NextLine) + " was not met in time (" + statusCommand +
                        " answered \"" + ConditionWord + "\", expected \"" + statusValue + "\"): the sequence stopped";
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
    // Never below 0 while the run goes on: a line's delay was checked as it was read, and
    // the preference's is kept to the same range here.
    return IsStepping ? -1 : std::clamp(pause, 0, MaxSequenceMs + 1);
}

}  // namespace orbiqa
