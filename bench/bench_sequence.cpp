// A sequence of 1,000 unconditional lines run over and over by the sequencer window against
// a simulated robot pacing its replies at 115200 bit/s, with a terminal logging every line
// and "SequencerDelay" 0. Lines per second against what the line allows (its commands and
// replies on the wire), the program's CPU, and its memory pass after pass.
// Usage: bench_sequence [--passes N]
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "BenchSupport.h"
#include "BenchWorkbench.h"
#include "connections/SettingsStore.h"
#include "terminal/ui/TTerminal.h"
#include "tools/ui/TSequencer.h"

using namespace orbiqa;

namespace {

QString g_logPath;

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int passes = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--passes")) passes = std::atoi(argv[i + 1]);
    bench::Workbench w("korvexia", 115200);
    sim::ControllerSim& sim = w.Sim;
    TMainForm& main = *w.Main;
    QTemporaryDir& home = w.Home;
    Settings()->WriteInteger("Preferences", "SequencerDelay", 0);
    Settings()->WriteInteger("Preferences", "SeqMode", 0);

    // 1,000 short commands of a few kinds.
    const char* const kinds[] = {"STA_", ".info", "CST_", "NST_"};
    QFile seq(home.path() + "/bench.seq");
    seq.open(QIODevice::WriteOnly);
    for (int i = 0; i < 1000; ++i) seq.write(QByteArray(kinds[i % 4]) + "\r\n");
    seq.close();

    auto* terminal = static_cast<TTerminal*>(main.NewChild(ktTerminal));
    g_logPath = home.path() + "/sequence.log";
    TTerminal::AskLogFile = [](QWidget*) { return TTerminal::LogChoice{g_logPath, false}; };
    terminal->StartLog();
    auto* sequencer = static_cast<TSequencer*>(main.NewChild(ktSequencer));
    sequencer->LoadSequence(seq.fileName());
    main.Mdi()->setActiveSubWindow(sequencer->Frame());

    std::vector<double> rss;
    std::vector<double> passWall;
    int64_t sent0 = 0;
    size_t received0 = 0;
    double wall0 = 0, cpu0 = 0, passStart = 0;
    int lastCycle = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // A pass ends when the engine starts line 0 again.
        const int completed = sequencer->Engine.CompletedPasses();
        if (completed == lastCycle) return;
        lastCycle = completed;
        rss.push_back(ResidentMb());
        passWall.push_back(bench::Now() - passStart);
        passStart = bench::Now();
        if (completed == 1) {  // measure from the second pass on: the first one warms up
            sent0 = sim.BytesSent();
            received0 = sim.Received().size();
            wall0 = bench::Now();
            cpu0 = bench::ThreadCpu();
        }
        if (completed >= passes) app.exit(0);
    });
    sim.ClearReceived();
    passStart = bench::Now();
    sequencer->btRunClick();
    probe.start();
    app.exec();
    sequencer->btStopClick();
    const double wall = bench::Now() - wall0, cpu = bench::ThreadCpu() - cpu0;
    const double lines = 1000.0 * (passes - 1);
    // The pty passes the commands at once; a real line takes their time too.
    const double commands = double(sim.Received().size() - received0) * 10 / 115200;
    const double replies = double(sim.BytesSent() - sent0) * 10 / 115200;
    const double onLine = wall + commands;
    std::printf("%d passes of 1000 lines at 115200 bit/s, logging on, delay 0: %.0f lines/s on a real line "
                "(%.0f on the pty) against %.0f lines/s the line allows = %.1f%%; host CPU %.2f s = %.1f%% of one "
                "core (%.1f%% of the pty wall time)\n",
                passes, lines / onLine, lines / wall, lines / (commands + replies),
                100 * (commands + replies) / onLine, cpu, 100 * cpu / onLine, 100 * cpu / wall);
    std::printf("resident memory after each pass (MB):");
    for (double mb : rss) std::printf(" %.1f", mb);
    std::printf("\n");
    QFile log(g_logPath);
    std::printf("terminal log: %lld bytes\n", static_cast<long long>(log.size()));
    return 0;
}
