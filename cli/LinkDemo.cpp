// orbiqa-linkdemo: opens a serial link, learns the prompts and shows a short conversation.
// Usage: orbiqa-linkdemo SPEC [COMMAND ...]   (SPEC such as "COM1,9600" or "/dev/pts/4,9600")
#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "connections/SettingsStore.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;

// Makes raw bytes printable: CR and LF become \r and \n, any other byte outside 32..126 becomes
// \xHH in uppercase hex (byte 7 shows as \x07), so a prompt made only of control characters still
// shows.
static std::string Visible(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += char(c);
    }
    return out;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orbiqa-linkdemo SPEC [COMMAND ...]\n");
        return 2;
    }
    OpenSettings("Software\\Tarvex, Inc\\ZPR");
    TRS232Connection link;
    try {
        // A malformed SPEC throws EConvertError out of Open and exits 2 like a usage error; a port
        // that exists in the right form but will not open exits 1 with the link's LastError.
        if (!link.Open(argv[1])) {
            std::fprintf(stderr, "Port does not exist, or already in use. (%s)\n", link.LastError.c_str());
            return 1;
        }
    } catch (const EConvertError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::printf("Opened %s at %d bit/s\n", link.DevicePath.c_str(), link.BaudRate);
    // Prompt and ErrorPrompt are learnt before any command is sent, and printed next in visible
    // form.
    link.DetectPrompts(300, false);
    std::printf("Prompt \"%s\", error prompt \"%s\"\n", Visible(link.Prompt).c_str(),
                Visible(link.ErrorPrompt).c_str());
    std::vector<std::string> commands;
    for (int i = 2; i < argc; ++i) commands.push_back(argv[i]);
    // Without commands on the line, five defaults are sent; each gets a CR appended and waits up
    // to 1000 ms for its reply.
    if (commands.empty()) commands = {".ver", "ver_", ".info", ".pos", "nonsense"};
    for (const std::string& command : commands) {
        link.WriteString(command + "\r");
        const std::string reply = link.ReadReply(1000, false);
        std::printf("> %-10s %s\n", command.c_str(),
                    reply.empty() ? "(no reply)" : Visible(reply).c_str());
    }
    CloseSettings();
    return 0;
}
