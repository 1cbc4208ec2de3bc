// F9 while the workbench is busy: how long from the key until the stop command is on the
// line, and does anything follow the stop? Each row keeps the program busy in its own way
// (a sequence line that waits for a move, diagnostics on a silent robot, a terminal command
// waiting for its prompt, a pasted list, a file sent line by line), then "presses" F9 from
// another thread: the press is queued to the window thread, as a key would be, and the time
// runs from the press until the simulator has read the stop.
// Usage: bench_stop [--rounds N]   (a KORVEXIA robot at 9600 bit/s)
#include <QApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "BenchWorkbench.h"
#include "terminal/ui/TTerminal.h"
#include "tools/ui/TDiagnostic.h"
#include "tools/ui/TSequencer.h"

using namespace orbiqa;

namespace {

struct Row {
    const char* Name;
    // Makes the program busy; returns the windows to close afterwards.
    std::function<std::vector<TMDIChild*>(bench::Workbench&, const QString& folder)> Start;
};

struct Result {
    double LatencyMs = -1;
    int CommandsAfter = 0;
};

// Presses F9 after delayMs and measures until the stop is on the line; then counts the
// command lines that still came within the next second (a bare CR is none).
Result PressF9(bench::Workbench& w, int delayMs) {
    Result r;
    QApplication& app = *static_cast<QApplication*>(QCoreApplication::instance());
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        w.Sim.ClearReceived();
        const double pressed = bench::Now();
        QMetaObject::invokeMethod(
            w.Main.get(), [&w] { w.Main->Action("actStopAll")->trigger(); }, Qt::QueuedConnection);
        if (w.Sim.WaitReceived("STP_\r", 60000)) r.LatencyMs = (bench::Now() - pressed) * 1000;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::string sent = w.Sim.Received();
        const std::string after = sent.substr(std::min(sent.size(), sent.find("STP_\r") + 5));
        // Command lines only: a bare CR (a window's ping) moves nothing.
        size_t start = 0;
        for (size_t end = after.find('\r'); end != std::string::npos; start = end + 1, end = after.find('\r', start))
            r.CommandsAfter += end > start ? 1 : 0;
        QMetaObject::invokeMethod(&app, [&app] { app.exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    presser.join();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    bench::Workbench w("korvexia", 9600);
    // A move that answers only when it ends: no prompt comes until the stop's.
    w.Sim.SetAnswer("MOVE_AND_WAIT", "\r\nmoving");
    QTemporaryDir folder;
    const QString seq = folder.path() + "/wait.seq", lines = folder.path() + "/lines.txt";
    {
        QFile f(seq);
        f.open(QIODevice::WriteOnly);
        f.write("MOVE_AND_WAIT\r\nSTA_\r\n");
        QFile g(lines);
        g.open(QIODevice::WriteOnly);
        for (int i = 0; i < 200; ++i) g.write(".pos\r\n");
    }
    auto terminal = [](bench::Workbench& b) { return static_cast<TTerminal*>(b.Main->NewChild(ktTerminal)); };
    const Row rows[] = {
        {"a sequence line (mode 0) waiting for its move",
         [&](bench::Workbench& b, const QString&) -> std::vector<TMDIChild*> {
             Settings()->WriteInteger("Preferences", "SeqMode", 0);
             auto* s = static_cast<TSequencer*>(b.Main->NewChild(ktSequencer));
             s->LoadSequence(seq);
             QTimer::singleShot(0, s, [s] { s->btRunClick(); });
             return {s};
         }},
        {"diagnostics open on a silent robot",
         [&](bench::Workbench& b, const QString&) -> std::vector<TMDIChild*> {
             auto* d = static_cast<TDiagnostic*>(b.Main->NewChild(ktDiagnostics));
             b.Sim.SetSilent(true);
             return {d};
         }},
        {"a terminal command waiting for its prompt",
         [&](bench::Workbench& b, const QString&) -> std::vector<TMDIChild*> {
             TTerminal* t = terminal(b);
             QTimer::singleShot(0, t, [t] { t->PasteCommands("MOVE_AND_WAIT\r\n"); });
             return {t};
         }},
        {"a pasted list of 200 commands",
         [&](bench::Workbench& b, const QString&) -> std::vector<TMDIChild*> {
             TTerminal* t = terminal(b);
             QString text;
             for (int i = 0; i < 200; ++i) text += ".pos\r\n";
             QTimer::singleShot(0, t, [t, text] { t->PasteCommands(text); });
             return {t};
         }},
        {"a file of 200 lines being sent",
         [&](bench::Workbench& b, const QString&) -> std::vector<TMDIChild*> {
             TTerminal* t = terminal(b);
             QTimer::singleShot(0, t, [t, lines] { t->SendFileLines(lines); });
             return {t};
         }},
    };
    std::printf("F9 on a KORVEXIA robot at 9600 bit/s, %d rounds a row (goal: under 50 ms, nothing after the stop)\n",
                rounds);
    for (const Row& row : rows) {
        std::vector<double> latencies;
        int after = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<TMDIChild*> windows = row.Start(w, folder.path());
            const Result r = PressF9(w, 700);
            w.Sim.SetSilent(false);
            latencies.push_back(r.LatencyMs);
            after = std::max(after, r.CommandsAfter);
            for (TMDIChild* child : windows) {
                if (QMdiSubWindow* frame = child->Frame()) frame->close();
                else child->close();
            }
            // Whatever the last round left on the line is not the next round's.
            QTimer::singleShot(300, &app, [&app] { app.exit(0); });
            app.exec();
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf("%-48s median %7.1f ms, max %7.1f ms; command lines after the stop: %d\n", row.Name,
                    latencies[latencies.size() / 2], latencies.back(), after);
    }
    return 0;
}
