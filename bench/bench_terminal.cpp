// Terminal benchmark: a controller streams about 1 MB of output at 115200 bit/s (paced by the
// simulator) into a terminal window with logging on. Does the terminal keep up with the line
// (no growing backlog in the port), and what does it cost the program's thread?
// Usage: bench_terminal [--kb N]
#include <QApplication>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include "app/Application.h"
#include "connections/ConnectionSpec.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "shell/TMainForm.h"
#include "terminal/ui/TTerminal.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;

namespace {

class Yes : public ConsolePrompts {
public:
    Answer Ask(MsgKind, const std::string&, const std::vector<Answer>& buttons) override {
        return buttons.empty() ? Answer::None : buttons.front();
    }
};

QString g_logPath;

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int kb = 1024;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--kb")) kb = std::atoi(argv[i + 1]);
    QTemporaryDir home;
    OpenSettingsFile(home.path() + "/ZPR.ini");
    Yes prompts;
    SetPrompts(&prompts);
    sim::ControllerSim sim("korvexia");
    sim.Start();
    sim.SetLineRate(115200);
    Application workbench;
    TMainForm main(workbench.Kinds());
    main.LayoutPath = home.path() + "/Desktop.tmp";
    Settings()->WriteString("Connections", "robot", ConnectionSpec::Serial(sim.DevicePath(), 115200).Format());
    Settings()->WriteString("Preferences", "DefaultConnection", "robot");
    ConnectionList()->RefreshConnections();
    main.show();
    auto* terminal = static_cast<TTerminal*>(main.NewChild(ktTerminal));
    g_logPath = home.path() + "/stream.log";
    TTerminal::AskLogFile = [](QWidget*) { return TTerminal::LogChoice{g_logPath, false}; };
    terminal->StartLog();
    terminal->Connection()->TerminalTimeout = 600000;
    while (terminal->Busy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);  // the first prompt

    // Lines of the trace are about 34 bytes.
    const int lines = kb * 1024 / 34;
    const double wall0 = bench::Now(), cpu0 = bench::ThreadCpu();
    int maxBacklog = 0;
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (terminal->Connection() && terminal->Connection()->Link)
            maxBacklog = std::max(maxBacklog, terminal->Connection()->Link->HasInput() ? int(static_cast<TRS232Connection*>(terminal->Connection()->Link.get())->InputCount()) : 0);
        if (!terminal->Busy()) app.exit(0);  // quit() would close the windows first
    });
    terminal->SendCommand("trace " + std::to_string(lines));
    probe.start();
    app.exec();
    const double wall = bench::Now() - wall0, cpu = bench::ThreadCpu() - cpu0;
    terminal->StopLog();
    const double bytes = double(QFileInfo(g_logPath).size());
    std::printf("streamed %.0f KB in %.1f s (%.0f B/s; the line carries 11520 B/s)\n", bytes / 1024, wall, bytes / wall);
    std::printf("largest backlog waiting in the port: %d bytes\n", maxBacklog);
    std::printf("program thread CPU: %.2f s = %.1f%% of one core\n", cpu, 100 * cpu / wall);
    SetPrompts(nullptr);
    return 0;
}
