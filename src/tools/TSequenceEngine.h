// Sequences: a text file of controller commands run one line a tick, with an optional wait
// for a condition after each (motion complete, or a status word), once through or over and
// over, timing each pass and each status poll. The sequencer window and the command-line
// tool drive the same engine; a clock and a pause that tests control stand in for time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbiqa {

class SettingsStore;
class TConnectionObject;

// The longest delay, polling period or time-out a sequence line or the preferences may set,
// in ms: half an hour, well within the hour in which the program's millisecond tick measures a
// wait.
constexpr int MaxSequenceMs = 30 * 60 * 1000;
// A sequence file larger than this is refused before it is read.
constexpr int64_t MaxSequenceFileBytes = 10 * 1024 * 1024;

// One line of a sequence file, taken apart.
struct SequenceLine {
    enum Kind { Marker, Comment, Empty, Command };
    Kind What = Empty;
    bool OwnReply = false;  // "+": the command's own reply is shown, not the last poll's
    std::string Text;       // the line without its "+"
    std::string Echo;       // what the output pane shows: the text before the first "!"
    std::string Send;       // the command
    bool HasOptions = false;  // "!": runs in mode 2
    std::string StatusCommand;
    std::string StatusValue;
    std::optional<int> Delay, Period, TimeOut;  // unset: the preference's value
    // Why the line cannot run (an option out of range), or empty.
    std::string Error;

    static SequenceLine Parse(const std::string& raw);
    // Why command cannot go to the target as one command line (a control character in it),
    // or empty.
    static std::string ControlCharacterIn(const std::string& command);
};

// The sequencer's preferences.
struct SequenceSettings {
    int Mode = 0;  // 0 unconditional, 1 motion complete, 2 other condition
    std::string StatusCommand;
    std::string StatusValue;
    int Delay = 0;  // ms between lines; 0 runs them back to back
    int Period = 600;
    int TimeOut = 60000;
    static SequenceSettings Read(const SettingsStore& store);
};

// Minimum, maximum and mean of a series of milliseconds.
struct TimeStats {
    int Count = 0;
    int64_t Last = 0, Min = 0, Max = 0;
    double Mean = 0;
    void Add(int64_t ms);
    // "last ms (min a, mean b, max c)".
    std::string Text() const;
};

// What a run shows: the window draws it, the command-line tool prints it.
class ISequenceView {
public:
    virtual ~ISequenceView() = default;
    // A line as it starts (blue in the window).
    virtual void Echo(const SequenceLine& line) = 0;
    // How a reply is drawn: the reply to the command itself (blue), a refused or unanswered
    // command (red), or the last poll's of a line that went through.
    enum class Look { Own, Failed, Plain };
    // The reply shown and the prompt the command itself got.
    virtual void Reply(const std::string& reply, const std::string& prompt, Look look) = 0;
    virtual void CycleTime(const std::string& text) { (void)text; }
    virtual void StatusTime(const std::string& text) { (void)text; }
    // "S:\"command\", R:\"reply\"" for the terminal's log.
    virtual void Log(const std::string& line) { (void)line; }
    // The next line to run changed (the window moves its marker).
    virtual void NextLineChanged(int line) { (void)line; }
};

class TSequenceEngine {
public:
    using Clock = std::function<int64_t()>;
    using Pause = std::function<void(int ms)>;
    // clock: monotonic milliseconds (default: the steady clock); pause: a wait (default:
    // SleepMs).
    explicit TSequenceEngine(Clock clock = {}, Pause pause = {});

    // The lines that run: Load keeps the commands and markers of a file, not its empty lines
    // and comments.
    std::vector<std::string> Lines;
    // Each line's number in its file, from 1, and the file's count of lines. Empty when the
    // lines were set without a file: each then counts as its own line.
    std::vector<int> FileLines;
    int FileLineCount = 0;
    // Why the last Load failed.
    std::string LoadError;
    SequenceSettings Settings;
    int NextLine = 0;
    bool IsStopped = true;
    bool IsStepping = false;
    bool IsContinuous = true;
    bool IsBusy = false;
    bool TimedOut = false;  // a mode-2 condition was not met: the run stopped
    // A stop of the target (F9, from any window) or ShouldStop ended the run.
    bool StoppedByStop = false;
    // What the last line's own command got: refused (the error prompt) or no reply at all.
    bool LastRefused = false;
    bool LastUnanswered = false;
    // The word the last mode-2 poll read.
    std::string ConditionWord;
    // Why the run ended, when it was not its own end: "Stop at line 3 of 7" and the like.
    std::string EndReason;
    // Asked before each line and during each wait; true ends the run (Ctrl+C in the
    // command-line tool).
    std::function<bool()> ShouldStop;
    int CycleCount = 0;
    TimeStats Cycles;  // from the second completed pass on
    TimeStats Status;
    ISequenceView* View = nullptr;
    // Passes run through to their end since Run.
    int CompletedPasses() const { return CycleCount <= 1 ? 0 : Cycles.Count + 1; }

    // Reads a sequence file's lines; false, with LoadError, when it cannot be read, is larger
    // than MaxSequenceFileBytes or has a line that cannot run. A failed Load keeps the lines
    // it had.
    bool Load(const std::string& path);
    // "line 3 of 7": where Lines[index] stands in its file.
    std::string LinePlace(int index) const;
    // Starts running from line first: statistics reset, each of the connection's axes
    // zeroed ("rel N=0", "go N").
    void Run(TConnectionObject& c, int first);
    void Step();
    void Stop();
    // Stop, and the target is told to stop: "STP_" then ".HALT", also when nothing runs.
    void Abort(TConnectionObject* c);

    // Runs one line. Returns the pause before the next tick in ms, or -1 when the run
    // stopped or waits for the next Step; -2 when the tick did nothing and should be tried
    // again later (the target did not answer last time). No other value below 0 comes back,
    // and -1 only with IsStopped or IsStepping set: never while the run goes on.
    int Tick(TConnectionObject* c);

private:
    // Ends the run at the current line, which cannot run (why); nothing of it was sent.
    int RefuseLine(const std::string& why);
    void PassTiming();
    void Wait(TConnectionObject& c, int mode, int period, int timeout,
              const std::string& statusCommand, const std::string& statusValue, std::string& lastReply);
    // A stop was sent to the target since Run, the line's job was cancelled, or ShouldStop
    // says so.
    bool StopRequested(const TConnectionObject& c) const;
    // Ends the run for a stop, saying at which line.
    void EndForStop(int line);
    Clock Now;
    Pause Sleep;
    int64_t CycleStart = 0;
    int StopsAtRun = 0;
};

}  // namespace orbiqa
