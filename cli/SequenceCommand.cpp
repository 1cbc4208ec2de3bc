/*
 * Runs a sequence file from the command line: ParseSequenceOptions fills SequenceOptions from the
 * arguments, then RunSequence loads the file into a TSequenceEngine, attaches a PrintedRun as its
 * view and calls Tick in a loop until a signal, a failure or the requested pass count ends it.
 * PrintedRun prints each echoed line and reply to stdout and, when a log file is open, appends
 * timestamped lines to it. Passes are counted by RunSequence rather than the engine, and every way
 * out maps to an exit code from ExitCodes.h.
 */
#include "SequenceCommand.h"

#include "ExitCodes.h"

#include <QFile>
#include <QLocale>
#include <QTime>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/TextUtils.h"
#include "base/Timing.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "tools/TSequenceEngine.h"

#include <algorithm>

#include "DeviceLoss.h"
#include "SignalHandling.h"

namespace orbiqa {

namespace {

using namespace cli;
// A status condition not met in time shares the exit code of a rejected line.
constexpr int ExitConditionTimedOut = ExitErrorPrompt;

// Prints a run as the sequencer's pane shows it, and keeps the figures per pass.
class PrintedRun : public ISequenceView {
public:
    explicit PrintedRun(QFile* log) : Log_(log) {}

    // Command lines print with "> " before what is sent, other non-empty lines with "# "; stdout
    // is flushed each time so a piped reader sees progress as it happens.
    void Echo(const SequenceLine& line) override {
        if (line.What == SequenceLine::Command) std::printf("> %s\n", line.Send.c_str());
        else if (line.What != SequenceLine::Empty) std::printf("# %s\n", line.Text.c_str());
        std::fflush(stdout);
    }
    void Reply(const std::string& reply, const std::string& prompt, Look) override {
        if (reply.empty() && prompt.empty()) {
            std::printf("(no reply)\n");  // as the sequencer window shows it
            std::fflush(stdout);
            return;
        }
        std::string text = reply;
        // A leading CR LF of the reply is dropped and the rest printed one piece per line; the
        // prompt loses its leading CR and LF characters before it is printed.
        if (text.compare(0, 2, "\r\n") == 0) text.erase(0, 2);
        for (const std::string& piece : SplitLines(text)) std::printf("%s\n", piece.c_str());
        std::string shownPrompt = prompt;
        shownPrompt.erase(0, shownPrompt.find_first_not_of("\r\n"));
        std::printf("%s\n", shownPrompt.c_str());
        std::fflush(stdout);
    }
    void Log(const std::string& line) override {
        if (!Log_) return;
        // Each log line starts with the current time in the system locale's long format and ends
        // with CR LF; flushing after each write keeps the file up to date with every line so far.
        const QByteArray stamp = (QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat) + ": ").toLocal8Bit();
        Log_->write(stamp + QByteArray(line.data(), qsizetype(line.size())) + "\r\n");
        Log_->flush();
    }

private:
    QFile* Log_;
};

}  // namespace

std::string ParseSequenceOptions(const std::vector<std::string>& args, SequenceOptions& o) {
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // Takes the next argument as an integer in [low, high] and consumes it; a missing,
        // non-numeric or out-of-range value gives an error naming the option, so "--mode 3" gives
        // "--mode needs a number from 0 to 2".
        auto value = [&](int& out, int low, int high) -> std::string {
            if (k + 1 >= args.size() || !TryStrToInt(args[k + 1], out) || out < low || out > high)
                return a + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
            ++k;
            return {};
        };
        std::string error;
        if (a == "--passes") error = value(o.Passes, 0, 1000000000);
        else if (a == "--mode") error = value(o.Mode, 0, 2);
        else if (a == "--log") {
            if (k + 1 >= args.size()) return "--log needs LOGFILE";
            o.LogPath = args[++k];
        } else if (o.Path.empty() && a.compare(0, 2, "--") != 0) o.Path = a;
        else return "unexpected '" + a + "'";
        if (!error.empty()) return error;
    }
    return o.Path.empty() ? "seq needs FILE" : std::string();
}

int RunSequence(TConnectionObject& target, const SequenceOptions& options) {
    TSequenceEngine engine;
    if (!engine.Load(options.Path)) {
        // Unreadable, too large, or a line that cannot run: nothing is sent.
        std::fprintf(stderr, "orbiqa-cli: %s\n", engine.LoadError.c_str());
        return ExitFile;
    }
    // A file of only comments or empty lines would send nothing, so it is rejected before Run
    // touches the target.
    if (std::none_of(engine.Lines.begin(), engine.Lines.end(), [](const std::string& text) {
            return SequenceLine::Parse(text).What == SequenceLine::Command;
        })) {
        std::fprintf(stderr, "orbiqa-cli: %s has no command to send\n", options.Path.c_str());
        return ExitFile;
    }
    QFile log(QString::fromStdString(options.LogPath));
    if (!options.LogPath.empty() && !log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "orbiqa-cli: cannot write %s: %s\n", options.LogPath.c_str(),
                     log.errorString().toStdString().c_str());
        return ExitFile;
    }
    // Stored settings, when a store is open, come first; --mode replaces only the mode, and only
    // when the option holds 0 or more.
    if (Settings()) engine.Settings = SequenceSettings::Read(*Settings());
    if (options.Mode >= 0) engine.Settings.Mode = options.Mode;
    engine.IsContinuous = true;  // the passes are counted here
    PrintedRun view(options.LogPath.empty() ? nullptr : &log);
    engine.View = &view;

    // A signal stops the robot at once, from the handler itself: a robot in the middle of a
    // move is stopped before anything else happens.
    const SignalHandling::StopFirst stopFirst(target.StopCommand());
    // ShouldStop turns true as soon as any signal has been caught.
    engine.ShouldStop = [] { return SignalHandling::Caught() != 0; };
    engine.Run(target, 0);
    TimeStats passes;
    int pass = 0;
    int64_t passStart = 0;
    int exitCode = ExitOk;
    auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    while (!SignalHandling::Caught()) {
        if (engine.NextLine == 0) passStart = now();
        const int result = engine.Tick(&target);
        // Checked again after Tick: a signal during a line ends the loop before its outcome is
        // judged, and the exit code then comes from the signal.
        if (SignalHandling::Caught()) break;
        // An unanswered line, a target marked NoReply or a closed port all end with ExitNoReply; a
        // lost device prints its own sentence, anything else the generic one.
        if (engine.LastUnanswered || target.NoReply || !target.IsOpen()) {
            if (!ReportDeviceLoss(target)) std::fprintf(stderr, "orbiqa-cli: the target stopped answering\n");
            exitCode = ExitNoReply;
            break;
        }
        if (engine.LastRefused) {
            std::fprintf(stderr, "orbiqa-cli: the target refused a line; the sequence stopped\n");
            exitCode = ExitErrorPrompt;
            break;
        }
        // A timed-out status condition sends the target its stop before EndReason is reported.
        if (engine.TimedOut) {
            target.SendStop();
            std::fprintf(stderr, "orbiqa-cli: %s\n", engine.EndReason.c_str());
            exitCode = ExitConditionTimedOut;
            break;
        }
        // NextLine back at 0 after a Tick marks the end of a pass; with --passes 3 the loop breaks
        // once pass reaches 3, having printed cycle figures for passes 2 and 3 only.
        if (engine.NextLine == 0) {
            ++pass;
            // The first pass also zeroes the axes (Run's "rel"/"go"): the figures count the
            // passes from the second on, as the sequencer window does.
            if (pass >= 2) passes.Add(now() - passStart);
            if (pass >= 2)
                std::printf("pass %d: cycle %lld ms (min %lld, mean %lld, max %lld)\n", pass,
                            static_cast<long long>(passes.Last), static_cast<long long>(passes.Min),
                            static_cast<long long>(std::llround(passes.Mean)), static_cast<long long>(passes.Max));
            if (options.Passes > 0 && pass >= options.Passes) break;
        }
        // A result of -1 with the engine stopped ends the run normally; a positive result is slept
        // off in milliseconds before the next Tick.
        if (result == -1 && engine.IsStopped) break;
        if (result > 0) SleepMs(result);
    }
    // The caller says how the signal ended the run.
    if (SignalHandling::Caught()) exitCode = SignalHandling::ExitCode();
    // Status poll figures are printed only when at least one poll was timed.
    if (engine.Status.Count > 0)
        std::printf("status time: %d polls, min %lld ms, mean %lld ms, max %lld ms\n", engine.Status.Count,
                    static_cast<long long>(engine.Status.Min), static_cast<long long>(std::llround(engine.Status.Mean)),
                    static_cast<long long>(engine.Status.Max));
    std::fflush(stdout);
    return exitCode;
}

}  // namespace orbiqa
