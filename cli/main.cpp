// orbiqa-cli: the command layer from the shell, for scripts and for checking a controller
// without the workbench. No windows: questions get fixed answers, messages go to stderr.
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "connections/PreferenceFlags.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "connections/Utils.h"

using namespace orbiqa;

namespace {

// Exit codes.
constexpr int ExitOk = 0;
constexpr int ExitErrorPrompt = 1;
constexpr int ExitUsage = 2;
constexpr int ExitNoReply = 3;
constexpr int ExitNoPort = 4;

const char* const Help =
    "usage: orbiqa-cli [--port PORT | --connection NAME] [--baud RATE] COMMAND ...\n"
    "\n"
    "  PORT is a device path or COMn (mapped through [Ports] of the settings store);\n"
    "  NAME is a configured connection; RATE defaults to 9600 (or the connection's own).\n"
    "  Without either, the preferred default connection is used.\n"
    "\n"
    "commands:\n"
    "  ident                       identify the target: its description, then\n"
    "                              kind=K variant=V robot=R echo=0|1\n"
    "  exec TEXT [--chars N]       send TEXT and CR, write the reply's body to stdout\n"
    "                              (N: expected reply size in characters, default 1000)\n"
    "  query NAME [--hex]          send NAME and print its value in decimal (N/A for none)\n"
    "  stop                        send the stop command for this kind of target\n"
    "\n"
    "exit codes: 0 accepted, 1 rejected (error prompt), 2 usage, 3 no reply,\n"
    "            4 port missing or in use\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "orbiqa-cli: %s (see --help)\n", message.c_str());
    return ExitUsage;
}

bool ParseCount(const std::string& text, int& value) { return TryStrToInt(text, value) && value >= 0; }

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
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string port, connection, rate;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(Help, stdout);
            return ExitOk;
        }
        if (a != "--port" && a != "--connection" && a != "--baud") break;
        if (i + 1 >= args.size()) return Usage(a + " needs a value");
        const std::string value = args[++i];
        (a == "--port" ? port : a == "--connection" ? connection : rate) = value;
    }
    if (!port.empty() && !connection.empty()) return Usage("give --port or --connection, not both");
    if (i >= args.size()) return Usage("no command given");
    const std::string command = args[i++];
    const std::vector<std::string> rest(args.begin() + long(i), args.end());
    int baud = 9600;
    if (!rate.empty() && (!TryStrToInt(rate, baud) || baud <= 0))
        return Usage("'" + rate + "' is not a line rate");

    // Command arguments.
    std::string text;
    int chars = 1000;
    bool hex = false;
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
    } else if (command == "ident" || command == "stop") {
        if (!rest.empty()) return Usage("unexpected '" + rest.front() + "'");
    } else {
        return Usage("unknown command '" + command + "'");
    }

    OpenSettings("Software\\Tarvex, Inc\\ZPR");
    LoadPreferenceFlags(*Settings());
    std::string connectionString;
    if (port.empty()) {
        if (connection.empty()) connection = Settings()->ReadString("Preferences", "DefaultConnection", "");
        if (connection.empty() || connection == "[none]")
            return Usage("no port: give --port PORT or --connection NAME");
        if (!Settings()->ValueExists("Connections", connection))
            return Usage("no connection named '" + connection + "'");
        connectionString = Settings()->ReadString("Connections", connection, "");
        if (!rate.empty()) {
            // Keep the connection's type and port; only the rate changes.
            connectionString = GetField(connectionString, ",", 1) + "," + GetField(connectionString, ",", 2) +
                               "," + std::to_string(baud) + ",8,,";
        }
    } else {
        if (port.find(',') != std::string::npos) return Usage("'" + port + "' is not a port");
        connectionString = "RS-232," + port + "," + std::to_string(baud) + ",8,,";
    }

    CliConnection target(connectionString);
    if (!target.Open()) return ExitNoPort;

    int exitCode = ExitOk;
    if (command == "ident") {
        std::printf("%s\nkind=%d variant=%d robot=%d echo=%d\n", target.TargetDescription.c_str(),
                    target.TargetKind, target.FirmwareVariant, target.RobotType, target.Link->EchoOn ? 1 : 0);
    } else if (command == "exec") {
        const ExecReply reply = target.Execute(text + "\r", chars);
        std::fwrite(reply.Body.data(), 1, reply.Body.size(), stdout);
        exitCode = reply.PromptSeen.empty() ? ExitNoReply : reply.Accepted ? ExitOk : ExitErrorPrompt;
    } else if (command == "query") {
        const int value = target.QueryValue(text, hex);
        std::printf("%s\n", FormatValue(value).c_str());
        if (target.NoReply) exitCode = ExitNoReply;
    } else if (command == "stop") {
        const ExecReply reply = target.Stop();
        exitCode = reply.PromptSeen.empty() ? ExitNoReply : reply.Accepted ? ExitOk : ExitErrorPrompt;
    }
    std::fflush(stdout);
    target.Close();
    CloseSettings();
    return exitCode;
}
