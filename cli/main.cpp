// orbiqa-cli: the command layer from the shell, for scripts and for checking a controller
// without the workbench. No windows: questions get fixed answers, messages go to stderr.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

#include "connections/PreferenceFlags.h"
#include "base/ProgramInfo.h"
#include "connections/ConnectionSpec.h"
#include "connections/Preferences.h"
#include "connections/Progress.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "base/TextFile.h"
#include "base/TextUtils.h"
#include "connections/TargetFiles.h"
#include "errors/ErrorReport.h"
#include "link/TRS232Connection.h"
#include "DeviceLoss.h"
#include "ExitCodes.h"
#include "SequenceCommand.h"
#include "SignalHandling.h"
#include "StationsCommand.h"

using namespace orbiqa;
using namespace orbiqa::cli;

namespace {

const char* const Help =
    "Usage: orbiqa-cli [--port PORT | --connection NAME] [--baud RATE] [--prompt TEXT]\n"
    "                  [--wait-device SECONDS] COMMAND ...\n"
    "\n"
    "  PORT is a device path or COMn (mapped through [Ports] of the settings store);\n"
    "  NAME is a configured connection; RATE defaults to 9600 (or the connection's own).\n"
    "  Without either, the preferred default connection is used.\n"
    "  --prompt TEXT: the target's prompt as it follows a line end (\"ROBOT>\"); without it\n"
    "  the prompt is \">\", or learned from the target when the settings store's\n"
    "  CheckPrompts preference is on (about 4 s more).\n"
    "  --wait-device SECONDS: wait up to SECONDS for the port's device to appear (an adapter\n"
    "  being plugged in) before the command; exit 4 when it does not.\n"
    "\n"
    "commands:\n"
    "  ident                       identify the target: its description, then\n"
    "                              kind=K (NAME) variant=V robot=R (NAME) echo=0|1\n"
    "                              kind: 0 unknown, 1 Legacy PQL, 3 KORVEXIA, 4 Command-line\n"
    "                              QRX, 5 FRAMEWORK; variant: 1 FRAMEWORK legacy, 2 robot\n"
    "                              firmware (FRAMEWORK current), 3 prealigner; robot: 0 none,\n"
    "                              1 standard, 2 dual-arm, 3 yaw; echo: 1 when the target\n"
    "                              echoes commands\n"
    "  exec TEXT [--chars N]       send TEXT and CR, write the reply's body to stdout\n"
    "                              (N: expected reply size in characters, default 1000)\n"
    "  query NAME [--hex]          send NAME and print its value in decimal (N/A for none;\n"
    "                              nothing, exit 1, when the target refuses NAME)\n"
    "  stop                        send the stop command for this kind of target\n"
    "  dir [--json]                list the target's current directory, one entry a line:\n"
    "                              name, size, type, modified, separated by tabs; or as JSON\n"
    "                              with exact sizes in bytes and ISO times\n"
    "  get TARGET [HOSTPATH]       copy a target file to the host (default ./TARGET)\n"
    "  put HOSTPATH [TARGET]       copy a host file to the target (default: its own name)\n"
    "  xrecv HOSTPATH              receive a file by block transfer, no command sent first\n"
    "  xsend HOSTPATH              send a file by block transfer, no command sent first\n"
    "  stations export FILE        read every station of the robot into a station file\n"
    "                              (replaced only after a complete read)\n"
    "  stations import FILE        write every station of FILE to the robot and store them\n"
    "                              (FILE is checked whole first: nothing is sent when a\n"
    "                              value is missing or no whole number)\n"
    "  stations diff FILE          compare FILE with the robot, one line a difference:\n"
    "                              General KEY file=F robot=R, NAME FIELD file=F robot=R,\n"
    "                              NAME only-in-file, NAME only-on-robot\n"
    "  seq FILE [--passes N] [--mode 0|1|2] [--log LOGFILE]\n"
    "                              run a sequence file: each line as \"> COMMAND\", its reply\n"
    "                              and prompt; markers as \"# LINE\" (not comments); after each\n"
    "                              pass from the second \"pass N: cycle T ms (min A, mean B,\n"
    "                              max C)\", over the passes from the second on, as the\n"
    "                              sequencer window counts them; N passes (default 1, 0:\n"
    "                              until Ctrl+C); the mode\n"
    "                              overrides the preference; LOGFILE gets time-stamped\n"
    "                              S:\"...\", R:\"...\" lines\n"
    "  errors LOGFILE [--json]     decode a controller error log (no port needed): each\n"
    "                              error with its time and codes explained, or a JSON array\n"
    "                              (texts as arrays of lines); exit 1 when the file holds\n"
    "                              no error block\n"
    "\n"
    "options of get and put: --retries N  answer the first N transfer errors with Retry\n"
    "                                     (default 0: the first error aborts)\n"
    "\n"
    "  --version                   print the program's version\n"
    "\n"
    "exit codes: 0 accepted or transferred, 1 rejected (error prompt) or transfer failed,\n"
    "            2 usage, 3 no reply (or a garbled one: check the line rate), or the\n"
    "            device went away (\"the device PORT went away (REASON)\"; no partial\n"
    "            result is printed),\n"
    "            4 port missing or in use,\n"
    "            5 the target speaks no station commands, or not those this file needs,\n"
    "            6 the station file cannot be read or written; stations diff: 1 when\n"
    "            file and robot differ; stations import: 1 when the robot refused a\n"
    "            value or storing them, 3 when it stopped answering (what was not\n"
    "            written is listed); stations export: 3 when a value did not come\n"
    "            (no file is written);\n"
    "            seq: 1 when the target refused a line or a status condition was not\n"
    "            met in time, 3 when a line got no reply, 6 when the file cannot be read,\n"
    "            is over 10 MB, has an option out of range or has no command;\n"
    "            129 SIGHUP, 130 SIGINT (Ctrl+C), 143 SIGTERM: the running command\n"
    "            ends (a transfer is cancelled, its peer told; a sequence's target is\n"
    "            sent its stop at once) and the port is closed; a second signal ends\n"
    "            the program at once\n";

// Waits until the device of the connection's port is there, for a script started while the
// adapter is being plugged in; says which device it waited for when it does not come.
bool WaitForDevice(const std::string& connectionString, int seconds) {
    const std::string port = ConnectionSpec::Parse(connectionString).Port;
    std::string device = port;
    if (int n = 0; UpperCase(port).rfind("COM", 0) == 0) {
        if (!TryStrToInt(port.substr(3), n)) return true;  // the open says what is wrong with the name
        device = ResolvePortDevice(n);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!QFile::exists(QString::fromStdString(device))) {
        if (SignalHandling::Caught()) return false;
        if (std::chrono::steady_clock::now() >= until) {
            std::fprintf(stderr, "orbiqa-cli: %s did not appear within %d s\n", device.c_str(), seconds);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "orbiqa-cli: %s (see --help)\n", message.c_str());
    return ExitUsage;
}

bool ParseCount(const std::string& text, int& value) { return TryStrToInt(text, value) && value >= 0; }

// A run that a signal ended: said, and its exit code (128 + the signal's number).
int Interrupted() {
    std::fprintf(stderr, "orbiqa-cli: interrupted by %s%s\n", SignalHandling::Name(SignalHandling::Caught()),
                 SignalHandling::StopSent() ? ": the target was sent its stop" : "");
    return SignalHandling::ExitCode();
}

// Answers the transfer question with Retry a given number of times, then with Abort.
class CliPrompts : public ConsolePrompts {
public:
    int RetriesLeft = 0;
    // The connection whose device loss the command's end reports in the tool's own words.
    const TConnectionObject* Target = nullptr;
    // Every message with the tool's name in front, as its own messages have it.
    void Message(MsgKind kind, const std::string& text) override {
        if (Target && IsDeviceLossMessage(*Target, text)) return;
        const char* label = kind == MsgKind::Warning ? "warning: " : "";
        std::string said = text;
        for (size_t at = said.find("\r\n"); at != std::string::npos; at = said.find("\r\n", at)) said.replace(at, 2, "\n");
        std::fprintf(stderr, "orbiqa-cli: %s%s\n", label, said.c_str());
    }
    Answer Ask(MsgKind kind, const std::string& text, const std::vector<Answer>& buttons) override {
        Message(kind, text);
        const bool canRetry = std::find(buttons.begin(), buttons.end(), Answer::Retry) != buttons.end();
        if (canRetry && RetriesLeft > 0) {
            --RetriesLeft;
            return Answer::Retry;
        }
        return buttons.empty() ? Answer::None : buttons.front();
    }
};

// One line on a terminal's standard error, rewritten every 100 ms while a transfer runs.
class CliProgress : public IProgress {
public:
    CliProgress() {
        Timer.setInterval(100);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Draw(); });
    }
    void ShowProgress(ITransferStatus& status, int64_t total, const std::string& title, int) override {
        Status = &status;
        Total = total;
        Title = title;
        if (isatty(2)) Timer.start();
    }
    void HideProgress() override {
        if (!Timer.isActive()) return;
        Timer.stop();
        Draw();
        std::fputs("\n", stderr);
    }
    bool CancelDeclined() const override { return false; }

private:
    void Draw() {
        if (!Status) return;
        const long long bytes = Status->TransferredBytes();
        std::string line = "\r" + Title + ": " + std::to_string(bytes) + " bytes";
        if (Total > 0) line += " (" + std::to_string(std::min<long long>(100, bytes * 100 / Total)) + "%)";
        line += " " + Status->TransferStatusText() + "\x1b[K";
        std::fputs(line.c_str(), stderr);
    }
    QTimer Timer;
    ITransferStatus* Status = nullptr;
    int64_t Total = 0;
    std::string Title;
};

int ReportTransfer(bool ok, TConnection* link) {
    if (ok || !link) return ok ? ExitOk : ExitErrorPrompt;
    // The protocol's verdict, its last step, and beside them what the port itself last said
    // went wrong.
    // The blocks may all have gone through while a step after them failed: their "Transfer
    // successful." is never said of a copy that failed.
    std::string said = link->TransferResult == TConnection::TransferResultText(0) ? std::string() : link->TransferResult;
    const std::string message = link->TransferMessage.Get();
    if (!message.empty() && message != link->LastError && message != link->TransferResult)
        said += (said.empty() ? "" : " ") + message;
    if (!link->LastError.empty()) said += (said.empty() ? "" : " ") + ("(" + link->LastError + ")");
    if (!said.empty()) std::fprintf(stderr, "orbiqa-cli: %s\n", said.c_str());
    return ExitErrorPrompt;
}

// A connection object for a connection string that lives only for this run.
class CliConnection : public TConnectionObject {
public:
    explicit CliConnection(const std::string& connectionString) : TConnectionObject("") {
        ConnectionString = connectionString;
        PollTimer.stop();  // no terminal here: nothing may read behind our back
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // From here on a signal ends the command's work and lets it unwind, the port closed.
    const SignalHandling signalHandling;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string port, connection, rate, prompt, waitDevice;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(Help, stdout);
            return ExitOk;
        }
        if (a == "--version") {
            const VersionInfo info = ReadVersionInfo();
            std::printf("orbiqa-cli (%s) %s\n", info.ProductName.c_str(), info.Version.c_str());
            return ExitOk;
        }
        if (a != "--port" && a != "--connection" && a != "--baud" && a != "--prompt" && a != "--wait-device") break;
        if (i + 1 >= args.size()) return Usage(a + " needs a value");
        const std::string value = args[++i];
        (a == "--port"         ? port
         : a == "--connection" ? connection
         : a == "--baud"       ? rate
         : a == "--prompt"     ? prompt
                               : waitDevice) = value;
    }
    if (!port.empty() && !connection.empty()) return Usage("give --port or --connection, not both");
    if (prompt.find_first_of("\r\n") != std::string::npos) return Usage("--prompt is the text after the line end");
    int waitSeconds = 0;
    if (!waitDevice.empty() && (!TryStrToInt(waitDevice, waitSeconds) || waitSeconds < 0 || waitSeconds > 86400))
        return Usage("--wait-device takes 0 to 86400 seconds");
    if (i >= args.size()) return Usage("no command given");
    const std::string command = args[i++];
    const std::vector<std::string> rest(args.begin() + long(i), args.end());
    if (command == "errors") {
        // A log on the host: no port and no settings are involved.
        std::string path;
        bool json = false;
        for (const std::string& a : rest) {
            if (a == "--json") json = true;
            else if (path.empty()) path = a;
            else return Usage("unexpected '" + a + "'");
        }
        if (path.empty()) return Usage("errors needs LOGFILE");
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "orbiqa-cli: cannot read %s: %s\n", path.c_str(), file.errorString().toStdString().c_str());
            return ExitErrorPrompt;
        }
        // The report is written as the log is read, block by block: the first error is out at
        // once and memory does not grow with the log. The text report numbers the blocks "of"
        // their total, which a first quick pass counts.
        const int64_t total = json ? 0 : TErrorLog::CountBlocks(file);
        file.seek(0);
        TErrorLog log;
        int64_t number = 0;
        log.OnBlock = [&](const ErrorInfo& e) {
            const std::string out = json ? (number ? ",\n " : "[\n ") + ErrorBlockJson(log, e)
                                         : ErrorBlockText(log, e, number + 1, std::max(total, number + 1));
            ++number;
            std::fwrite(out.data(), 1, out.size(), stdout);
        };
        log.Begin();
        ReadTextLinesFrom(file, [&log](const std::string& line) { return log.Read(line), SignalHandling::Caught() == 0; });
        if (SignalHandling::Caught()) {
            std::fflush(stdout);
            return Interrupted();
        }
        log.Finish();
        std::fputs(json ? (number ? "\n]\n" : "[]\n") : "", stdout);
        if (number == 0) {
            // A file that is no error log (or an empty one) is said as such, not as a clean log.
            std::fprintf(stderr, "orbiqa-cli: no error blocks in %s\n", path.c_str());
            return ExitErrorPrompt;
        }
        return ExitOk;
    }
    int baud = 9600;
    if (!rate.empty() && (!TryStrToInt(rate, baud) || baud <= 0))
        return Usage("'" + rate + "' is not a line rate");

    // Command arguments.
    std::string text, second;
    int chars = 1000;
    int retries = 0;
    bool hex = false;
    bool jsonForm = false;
    SequenceOptions sequence;
    if (command == "exec" || command == "query") {
        for (size_t k = 0; k < rest.size(); ++k) {
            if (command == "exec" && rest[k] == "--chars") {
                if (k + 1 >= rest.size() || !ParseCount(rest[k + 1], chars))
                    return Usage("--chars needs a whole number");
                ++k;
            } else if (command == "query" && rest[k] == "--hex") {
                hex = true;
            } else if (text.empty()) {
                text = rest[k];
            } else {
                return Usage("unexpected '" + rest[k] + "'");
            }
        }
        if (text.empty()) return Usage(command + " needs " + (command == "exec" ? "TEXT" : "NAME"));
    } else if (command == "dir" && rest.size() == 1 && rest[0] == "--json") {
        jsonForm = true;
    } else if (command == "ident" || command == "stop" || command == "dir") {
        if (!rest.empty()) return Usage("unexpected '" + rest.front() + "'");
    } else if (command == "get" || command == "put" || command == "xrecv" || command == "xsend") {
        const bool twoPaths = command == "get" || command == "put";
        for (size_t k = 0; k < rest.size(); ++k) {
            if (twoPaths && rest[k] == "--retries") {
                if (k + 1 >= rest.size() || !ParseCount(rest[k + 1], retries))
                    return Usage("--retries needs a whole number");
                ++k;
            } else if (text.empty()) {
                text = rest[k];
            } else if (twoPaths && second.empty()) {
                second = rest[k];
            } else {
                return Usage("unexpected '" + rest[k] + "'");
            }
        }
        if (text.empty()) return Usage(command + " needs " + (command == "get" ? "TARGET" : "HOSTPATH"));
    } else if (command == "seq") {
        if (const std::string error = ParseSequenceOptions(rest, sequence); !error.empty()) return Usage(error);
    } else if (command == "stations") {
        if (rest.size() != 2) return Usage("stations needs export, import or diff and FILE");
    } else {
        return Usage("unknown command '" + command + "'");
    }
    std::unique_ptr<StationsCommand> stations;
    if (command == "stations") {
        stations = std::make_unique<StationsCommand>(rest[0], rest[1]);
        if (!stations->Known()) return Usage("unknown stations action '" + rest[0] + "'");
    }

    OpenSettings("Software\\Tarvex, Inc\\ZPR");
    LoadPreferenceFlags(*Settings());
    std::string connectionString;
    if (port.empty()) {
        if (connection.empty()) connection = Preferences::Load(*Settings()).DefaultConnection;
        if (connection.empty() || connection == "[none]")
            return Usage("no port: give --port PORT or --connection NAME");
        if (!Settings()->ValueExists("Connections", connection))
            return Usage("no connection named '" + connection + "'");
        connectionString = Settings()->ReadString("Connections", connection, "");
        if (!rate.empty()) {
            // Keep the connection's type and port; only the rate changes.
            ConnectionSpec spec = ConnectionSpec::Serial(ConnectionSpec::Parse(connectionString).Port, baud);
            spec.Type = ConnectionSpec::Parse(connectionString).Type;
            connectionString = spec.Format();
        }
    } else {
        if (port.find(',') != std::string::npos) return Usage("'" + port + "' is not a port");
        connectionString = ConnectionSpec::Serial(port, baud).Format();
    }

    if (waitSeconds > 0 && !WaitForDevice(connectionString, waitSeconds))
        return SignalHandling::Caught() ? Interrupted() : ExitNoPort;

    CliPrompts prompts;
    prompts.RetriesLeft = retries;
    SetPrompts(&prompts);
    CliProgress progress;
    SetProgress(&progress);

    if (command == "xrecv" || command == "xsend") {
        // The bare block transfer on the port, for any peer that speaks it.
        TRS232Connection link(LinkOptions{ResolvePortDevice, GlobalFlags().CheckPrompts});
        bool opened = false;
        try {
            opened = link.Open(ConnectionSpec::Parse(connectionString).LinkSpec());
        } catch (const EConvertError& e) {
            return Usage(e.what());
        }
        if (!opened) {
            if (link.PermissionDenied) std::fprintf(stderr, "orbiqa-cli: %s\n", link.LastError.c_str());
            else std::fprintf(stderr, "orbiqa-cli: Port does not exist, or already in use. (%s)\n", link.LastError.c_str());
            return ExitNoPort;
        }
        // A receiver gives up on a silent sender after about ten seconds (its start time-out);
        // so does this sender on a silent receiver.
        link.SenderStartMs = 10000;
        const SignalHandling::Watch watch(link);
        progress.ShowProgress(link, -1, command + " " + text, -2);
        const int code = command == "xrecv" ? link.ReceiveFile(text, "") : link.SendFile(text, "");
        progress.HideProgress();
        if (SignalHandling::Caught()) return Interrupted();
        if (ReportDeviceLoss(link)) return ExitNoReply;
        if (code == -1) {
            std::fprintf(stderr, "orbiqa-cli: nothing answered on %s: no %s started (%s)\n", link.DevicePath.c_str(),
                         command == "xrecv" ? "sender" : "receiver", link.TransferMessage.Get().c_str());
            return ExitNoReply;
        }
        return ReportTransfer(code == 0, &link);
    }

    // The file to import or compare is read before anything goes to the robot.
    if (stations && !stations->ReadFile()) return ExitFile;
    if (command == "seq" && !QFileInfo(QString::fromStdString(sequence.Path)).isReadable()) {
        std::fprintf(stderr, "orbiqa-cli: cannot read %s\n", sequence.Path.c_str());
        return ExitFile;
    }
    if (command == "put" && !QFileInfo(QString::fromStdString(text)).isFile()) {
        std::fprintf(stderr, "orbiqa-cli: there is no file %s to send\n", text.c_str());
        return ExitErrorPrompt;
    }
    CliConnection target(connectionString);
    prompts.Target = &target;
    // A target that says nothing is found with one short exchange, before identification
    // would wait out every one of its questions.
    if (!target.OpenLink()) return ExitNoPort;
    // Ends before the link closes, whichever way main returns from here.
    SignalHandling::Watch watch(*target.Link);
    if (!prompt.empty()) target.UsePrompt("\r\n" + prompt);
    const bool answered = target.Ping();
    if (SignalHandling::Caught()) return Interrupted();
    if (ReportDeviceLoss(target)) return ExitNoReply;
    if (!answered) {
        const ConnectReport where = target.DescribeTarget();
        std::fprintf(stderr, "orbiqa-cli: nothing answered on %s at %s bit/s (sent: CR); check the cable, the port and the line rate\n",
                     where.Where().c_str(), where.Rate.c_str());
        return ExitNoReply;
    }
    target.Identify();
    // An identification cut short is no identity: nothing of it is printed or acted on.
    if (SignalHandling::Caught()) return Interrupted();
    if (ReportDeviceLoss(target)) return ExitNoReply;
    if (target.Garbled) {
        std::fprintf(stderr, "orbiqa-cli: garbled reply from %s: check the line rate\n", target.DeviceName().c_str());
        return ExitNoReply;
    }
    if (target.TargetKind == tkKorvexia && (command == "dir" || command == "get" || command == "put")) {
        std::fprintf(stderr, "orbiqa-cli: a KORVEXIA controller runs its firmware and keeps no files to list or transfer\n");
        return ExitErrorPrompt;
    }

    // A result goes to stdout only when it came whole: not after a signal ended the work, nor
    // after the device went away (the end of main says which).
    const auto cut = [&target] { return SignalHandling::Caught() != 0 || target.IsDeviceLost(); };
    int exitCode = ExitOk;
    if (command == "ident") {
        static const char* const robots[] = {"none", "standard", "dual-arm", "yaw"};
        const int robot = target.RobotType <= 3 ? int(target.RobotType) : 0;
        std::printf("%s\nkind=%d (%s) variant=%d robot=%d (%s) echo=%d\n", target.TargetDescription.c_str(),
                    int(target.TargetKind), TConnectionObject::KindName(target.TargetKind).c_str(), int(target.FirmwareVariant),
                    robot, robots[robot], target.Link->EchoOn ? 1 : 0);
    } else if (command == "exec") {
        const ExecReply reply = target.Execute(text + "\r", chars);
        if (!cut()) {
            // The reply as lines: without the line end that starts every reply, with one at its end.
            std::string body = reply.Body;
            if (body.compare(0, 2, "\r\n") == 0) body.erase(0, 2);
            if (!body.empty() && body.back() != '\n') body += '\n';
            std::fwrite(body.data(), 1, body.size(), stdout);
            exitCode = reply.PromptSeen.empty() ? ExitNoReply : reply.Accepted ? ExitOk : ExitErrorPrompt;
            if (exitCode == ExitErrorPrompt && body.empty()) std::fprintf(stderr, "orbiqa-cli: rejected by the target\n");
        }
    } else if (command == "query") {
        ExecReply reply;
        const int value = target.QueryValue(text, hex, &reply);
        if (cut()) {
            // said below
        } else if (reply.PromptSeen.empty()) {
            exitCode = ExitNoReply;
        } else if (!reply.Accepted) {
            std::fprintf(stderr, "orbiqa-cli: rejected by the target\n");
            exitCode = ExitErrorPrompt;
        } else {
            std::printf("%s\n", FormatValue(value).c_str());
        }
    } else if (command == "dir") {
        const std::vector<TargetFileRow> rows = target.ListTargetDir();
        if (cut()) {
            // said below: part of a folder is not shown as the folder
        } else if (jsonForm) {
            // For programs: exact sizes and ISO times ("12-13-26 12:04p" is 2026-12-13T12:04).
            std::string out = "[";
            for (const TargetFileRow& row : rows) {
                const std::string key = TargetTimeKey(row.Modified);
                const bool iso = key.size() == 12 && key.find_first_not_of("0123456789") == std::string::npos;
                const std::string when = iso ? key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2) + "T" +
                                                   key.substr(8, 2) + ":" + key.substr(10, 2)
                                             : row.Modified;
                const int64_t size = TargetSizeOf(row.RawSize);
                out += std::string(out.size() > 1 ? ",\n " : "\n ") + "{\"name\": " + JsonString(row.Caption) +
                       ", \"folder\": " + (row.IsFolder() ? "true" : "false") +
                       ", \"size\": " + (row.IsFolder() || size < 0 ? std::string("null") : std::to_string(size)) +
                       ", \"modified\": " + JsonString(when) + "}";
            }
            out += rows.empty() ? "]\n" : "\n]\n";
            std::fputs(out.c_str(), stdout);
        } else {
            for (const TargetFileRow& row : rows)
                std::printf("%s\t%s\t%s\t%s\n", row.Caption.c_str(), row.SizeText.c_str(), row.Type.c_str(),
                            row.Modified.c_str());
        }
        if (target.NoReply) exitCode = ExitNoReply;
    } else if (command == "get") {
        const std::string hostPath = second.empty() ? "./" + text : second;
        // The size the target lists ("5,000": with separators) lets the copy lose the last
        // block's padding.
        // A listing that a noisy line spoiled may lack the file: it is asked for again before
        // the copy goes ahead without the size.
        int64_t size = -1;
        bool wholeListing = false;
        std::string why;
        // A name the target cannot have is refused as such (by the copy), not looked for.
        const bool nameOk = CheckTargetName(text, why);
        for (int listing = 0; nameOk && listing < 3 && size < 0 && !wholeListing && !target.NoReply && !cut(); ++listing) {
            TargetListingInfo info;
            for (const TargetFileRow& row : target.ListTargetDir(&info))
                if (!row.IsFolder() && SameNameIgnoringCase(row.Caption, text)) size = DigitsToInt(row.RawSize);
            wholeListing = info.FreeBytes >= 0;  // the listing came to its end
        }
        if (cut()) {
            // said below; no copy is started
        } else if (size < 0 && wholeListing) {
            std::fprintf(stderr, "orbiqa-cli: %s: no such file on the target\n", text.c_str());
            exitCode = ExitErrorPrompt;
        } else {
            const bool ok = target.UploadFile(text, hostPath, size);
            if (!cut()) {
                if (!ok && target.TargetKind == tkKorvexia)
                    std::fprintf(stderr, "orbiqa-cli: Unable to transfer %s to host.\n", text.c_str());
                exitCode = ReportTransfer(ok, target.Link.get());
            }
        }
    } else if (command == "put") {
        const std::string name = second.empty() ? QFileInfo(QString::fromStdString(text)).fileName().toStdString() : second;
        const bool ok = target.DownloadFile(text, name);
        if (!cut()) {
            if (!ok && target.TargetKind == tkKorvexia)
                std::fprintf(stderr, "orbiqa-cli: Unable to transfer %s to target.\n", text.c_str());
            exitCode = ReportTransfer(ok, target.Link.get());
        }
    } else if (command == "stations") {
        exitCode = stations->Run(target);
    } else if (command == "seq") {
        exitCode = RunSequence(target, sequence);
    } else if (command == "stop") {
        const ExecReply reply = target.Stop();
        if (!cut()) exitCode = reply.PromptSeen.empty() ? ExitNoReply : reply.Accepted ? ExitOk : ExitErrorPrompt;
    }
    // A signal decides the exit code whatever the command made of its cut-short work; a
    // device that went away is said in the same words by every command.
    if (SignalHandling::Caught()) exitCode = Interrupted();
    else if (ReportDeviceLoss(target)) exitCode = ExitNoReply;
    std::fflush(stdout);
    // The port closes (its exclusive mode cleared) after no handler can use its link any more.
    watch.End();
    target.Close();
    SetPrompts(nullptr);
    SetProgress(nullptr);
    CloseSettings();
    return exitCode;
}
