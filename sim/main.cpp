// orbiqa-sim: a simulated controller on a pseudo-terminal, for the demo, tests and benchmarks.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "ControllerSim.h"
#include "connections/SettingsStore.h"
#include "base/ProgramInfo.h"
#include "base/TextUtils.h"
#include "base/Timing.h"

using namespace orbiqa;
using namespace orbiqa::sim;

namespace {

// Set only by OnSignal and read by the main loop, which checks it at least every 200 ms.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// A file that cannot be opened is left out without any message.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(data);
}

// A small disk as a controller leaves the factory.
void WriteSampleDisk(const std::string& folder) {
    // Lines end in CR LF. PROGRAM.TXT has 2000 lines of 33 bytes plus the line number's digits,
    // 72,890 bytes in all, which makes 570 blocks of 128, so a transfer of it wraps past block
    // number 255.
    const QString root = QString::fromStdString(folder);
    WriteFile(root + "/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH A:\\;A:\\BIN\r\nQRX.EXE\r\n");
    WriteFile(root + "/CONFIG.SYS", "FILES=20\r\nBUFFERS=10\r\n");
    QByteArray stations = "[Station A]\r\nT=1000\r\nR=2500\r\nZ=300\r\n";
    WriteFile(root + "/STATIONS.INI", stations);
    // An empty folder, there for CD and the folder commands.
    QDir(root).mkdir("LOGS");
    QByteArray big;
    for (int i = 0; i < 2000; ++i) big += "Line " + QByteArray::number(i) + " of a long program listing\r\n";
    WriteFile(root + "/PROGRAM.TXT", big);
}

// Prints to stdout for --help and to stderr after an unknown option.
void Usage(FILE* to) {
    std::fprintf(to,
                 "Usage: orbiqa-sim [options]\n"
                 "  --personality NAME     which controller to be (default korvexia; see --list)\n"
                 "  --list                 list the personalities and exit\n"
                 "  --echo on|off          echo command lines (default: the personality's)\n"
                 "  --prompt-name NAME     answer with the prompt CR LF NAME '>'\n"
                 "  --track --elevator --preal-axis   add optional robot axes\n"
                 "  --board 628|952|749    the board model in the error log (default 628)\n"
                 "  --baud N               pace output at N bit/s (ten bits a byte)\n"
                 "  --silent               never answer\n"
                 "  --reply-delay MS       wait before each answer\n"
                 "  --chunks N [--chunk-gap MS]  send each answer in N pieces\n"
                 "  --garbage P            replace answer bytes by random ones with probability P\n"
                 "  --disconnect-after N   close the device on the N-th command line\n"
                 "  --disconnect-after-bytes N  close the device after N bytes of output\n"
                 "  --back-after MS        a closed device comes back MS later (a new device\n"
                 "                         path, printed; --link and --register follow it)\n"
                 "  --register COMn        map COMn to the device in the settings store\n"
                 "  --connection NAME      with --register: also configure a connection NAME on COMn\n"
                 "                         (both are removed again on exit)\n"
                 "  --link PATH            also make PATH a symbolic link to the device\n"
                 "  --disk FOLDER          the controller's disk (default: a temporary folder\n"
                 "                         with a few sample files, removed on exit)\n"
                 "  --version              print the program's version\n");
}

// True when another argument follows the option at i; otherwise it prints a message and returns
// false.
bool NeedValue(int i, int argc, const char* option) {
    if (i + 1 < argc) return true;
    std::fprintf(stderr, "orbiqa-sim: %s needs a value\n", option);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // From the start, so that a stop that comes early still removes what was registered.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    // Starts as the default personality. --personality replaces it, and the other options change
    // its fields after all the arguments are read.
    Personality who;
    FindPersonality("korvexia", who);
    int board = 628;
    // -1 means the option was not given: echo keeps the personality's setting, and disconnectBytes
    // and backAfter stay off.
    int echo = -1, baud = 0, delay = 0, chunks = 1, gap = 0, disconnectAfter = 0, disconnectBytes = -1, backAfter = -1;
    bool silent = false, track = false, elevator = false, prealAxis = false;
    double garbage = 0;
    std::string promptName, registerPort, linkPath, disk, connectionName;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it; a missing value ends the program at once
        // with status 2.
        auto value = [&]() -> std::string {
            if (!NeedValue(i, argc, a.c_str())) std::exit(2);
            return argv[++i];
        };
        // Accepts only whole numbers from 0 up, so "--baud -1" or "--chunks two" ends the program
        // with status 2.
        auto number = [&]() {
            const std::string v = value();
            int n = 0;
            if (!TryStrToInt(v, n) || n < 0) {
                std::fprintf(stderr, "orbiqa-sim: %s needs a whole number, not '%s'\n", a.c_str(), v.c_str());
                std::exit(2);
            }
            return n;
        };
        // Options are handled in order, and --help, --version and --list end the program at once
        // even after other options.
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--version") {
            const VersionInfo info = ReadVersionInfo();
            std::printf("orbiqa-sim (%s) %s\n", info.ProductName.c_str(), info.Version.c_str());
            return 0;
        } else if (a == "--list") {
            for (const Personality& p : Personalities())
                std::printf("%-22s %s\n", p.Name.c_str(), p.Summary.c_str());
            return 0;
        } else if (a == "--personality") {
            const std::string name = value();
            if (!FindPersonality(name, who)) {
                std::fprintf(stderr, "orbiqa-sim: no personality '%s' (see --list)\n", name.c_str());
                return 2;
            }
        } else if (a == "--echo") {
            const std::string v = value();
            if (v != "on" && v != "off") {
                std::fprintf(stderr, "orbiqa-sim: --echo takes on or off\n");
                return 2;
            }
            echo = v == "on";
        } else if (a == "--prompt-name") {
            promptName = value();
        } else if (a == "--board") {
            board = number();
            if (board != 628 && board != 952 && board != 749) {
                std::fprintf(stderr, "orbiqa-sim: --board takes 628, 952 or 749\n");
                return 2;
            }
        } else if (a == "--track") {
            track = true;
        } else if (a == "--elevator") {
            elevator = true;
        } else if (a == "--preal-axis") {
            prealAxis = true;
        } else if (a == "--baud") {
            baud = number();
        } else if (a == "--silent") {
            silent = true;
        } else if (a == "--reply-delay") {
            delay = number();
        } else if (a == "--chunks") {
            chunks = number();
        } else if (a == "--chunk-gap") {
            gap = number();
        } else if (a == "--garbage") {
            garbage = std::atof(value().c_str());
        } else if (a == "--disconnect-after") {
            disconnectAfter = number();
        } else if (a == "--disconnect-after-bytes") {
            disconnectBytes = number();
        } else if (a == "--back-after") {
            backAfter = number();
        } else if (a == "--register") {
            registerPort = value();
            int n = 0;
            // COM must be upper case and followed by a number of at least 1: COM3 passes, while
            // com3 and COM0 do not.
            if (registerPort.rfind("COM", 0) != 0 || !TryStrToInt(registerPort.substr(3), n) || n < 1) {
                std::fprintf(stderr, "orbiqa-sim: --register takes COMn, not '%s'\n", registerPort.c_str());
                return 2;
            }
        } else if (a == "--connection") {
            connectionName = value();
        } else if (a == "--disk") {
            disk = value();
            // The folder must already exist; it is used in place and stays after exit.
            if (!QDir(QString::fromStdString(disk)).exists()) {
                std::fprintf(stderr, "orbiqa-sim: no folder '%s'\n", disk.c_str());
                return 2;
            }
        } else if (a == "--link") {
            linkPath = value();
        } else {
            std::fprintf(stderr, "orbiqa-sim: unknown option '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    // Echo changes only when given. The axis options can only add an axis the personality lacks,
    // never remove one.
    if (echo >= 0) who.Echo = echo == 1;
    who.Board = board;
    who.Track = who.Track || track;
    who.Elevator = who.Elevator || elevator;
    who.PrealignerAxis = who.PrealignerAxis || prealAxis;
    if (!promptName.empty()) who.PromptName = promptName;

    // The temporary folder is created in either case. With --disk it stays empty and unused, and
    // it is removed, with any sample files, when main returns.
    QTemporaryDir sampleDisk;
    if (disk.empty()) {
        disk = sampleDisk.path().toStdString();
        WriteSampleDisk(disk);
    }
    // Every setting reaches the simulator before Start opens the device.
    ControllerSim sim(who);
    sim.SetDisk(disk);
    sim.SetLineRate(baud);
    sim.SetSilent(silent);
    sim.SetReplyDelay(delay);
    sim.SetChunks(chunks, gap);
    sim.SetGarbage(garbage);
    sim.SetDisconnectAfter(disconnectAfter);
    sim.SetDisconnectAfterBytes(disconnectBytes);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "orbiqa-sim: %s\n", error.c_str());
        return 1;
    }
    // This path changes when --back-after brings the device back under a new one.
    std::string device = sim.DevicePath();
    // A failed link is only reported, and the simulator keeps running.
    if (!linkPath.empty() && !sim.SetLinkPath(linkPath, &error))
        std::fprintf(stderr, "orbiqa-sim: cannot link %s\n", error.c_str());
    // This is checked only after the device is up, so this error return happens with the simulator
    // already started.
    if (!connectionName.empty() && registerPort.empty()) {
        std::fprintf(stderr, "orbiqa-sim: --connection needs --register COMn\n");
        return 2;
    }
    if (!registerPort.empty()) {
        OpenSettings("Software\\Tarvex, Inc\\ZPR");
        // A store that was never set up gets its defaults first, so that the workbench's first
        // start does not wipe what is registered here.
        CheckFirstRun("");
        // The port number is the digits after COM, so COM3 gives 3.
        Settings()->RegisterPort(std::atoi(registerPort.c_str() + 3), device);
        if (!connectionName.empty())
            Settings()->WriteString("Connections", connectionName, "RS-232," + registerPort + "," +
                                                                      std::to_string(baud > 0 ? baud : 9600) + ",8,,");
    }
    // A caller learns the device path from stdout, so it is flushed at once rather than left in a
    // buffer.
    std::printf("%s\n", device.c_str());
    std::fflush(stdout);

    // closedFor grows by 200 only for waits in which the device is closed; with --back-after 1000
    // a reconnect is tried on the fifth such wait.
    int closedFor = 0;
    while (!g_stop) {
        poll(nullptr, 0, 200);  // a signal ends the wait at once, a missed one within 0.2 s
        if (backAfter < 0 || sim.DeviceOpen()) continue;
        closedFor += 200;
        if (closedFor < backAfter) continue;
        closedFor = 0;
        // closedFor was already reset, so a failed reconnect is tried again after another
        // backAfter.
        if (!sim.Reconnect(&error)) {
            std::fprintf(stderr, "orbiqa-sim: the device cannot come back: %s\n", error.c_str());
            continue;
        }
        const std::string before = device;
        device = sim.DevicePath();
        // The store is reloaded first, and the port moves to the new path only if it still names
        // the old one, so a port changed elsewhere is left alone.
        if (!registerPort.empty() && Settings()) {
            Settings()->Reload();
            if (Settings()->ReadString("Ports", registerPort, "") == before)
                Settings()->RegisterPort(std::atoi(registerPort.c_str() + 3), device);
        }
        // Each new path goes out on its own line, as the first one did.
        std::printf("%s\n", device.c_str());
        std::fflush(stdout);
    }

    // The simulator is stopped before the settings are cleaned up.
    sim.Stop();
    if (!registerPort.empty() && Settings()) {
        // Leave the store as it was unless another simulator took the port over meanwhile.
        Settings()->Reload();
        if (Settings()->ReadString("Ports", registerPort, "") == device) Settings()->DeleteKey("Ports", registerPort);
        // The connection entry is removed whatever it now holds.
        if (!connectionName.empty()) Settings()->DeleteKey("Connections", connectionName);
        CloseSettings();
    }
    if (!linkPath.empty()) unlink(linkPath.c_str());
    return 0;
}
