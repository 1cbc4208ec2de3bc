// Does the window thread stay live while the line is busy? The workbench runs offscreen
// against the simulator at 9600 bit/s. Each row starts an operation that keeps a line busy for
// long; meanwhile a 5-ms timer on the window thread records the longest gap between its ticks.
// After a while F9 is "pressed" (queued to the window thread, as a key would be), and the time
// runs until the simulator has read the stop command; then Cancel (the window's own, as its
// button or its close does it), and the time runs until the operation has ended.
// Usage: bench_responsiveness [--run-ms N]   (how long each operation runs before F9; 2000)
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "BenchSupport.h"
#include "BenchWorkbench.h"
#include "connections/TConnectionObject.h"
#include "files/ui/TFilesWindow.h"
#include "terminal/ui/TTerminal.h"
#include "stations/ui/TfrmStations.h"
#include "tools/ui/TDiagnostic.h"
#include "tools/ui/TSequencer.h"

using namespace orbiqa;

namespace {

// An operation under way: its window, how to cancel it and whether it has ended.
struct Operation {
    QPointer<TMDIChild> Window;
    std::function<void()> Cancel;  // empty: the row has no cancel of its own
    std::function<bool()> Ended;
    sim::ControllerSim* Line = nullptr;  // the controller the stop goes to; the workbench's own when none
    // The cancelled work itself has ended, before what the window does after it (a transfer's
    // clean-up on the target and the new listing); empty: when Ended holds.
    std::function<bool()> Stopped = {};
};

struct Row {
    const char* Name;
    std::function<Operation(bench::Workbench&)> Start;
};

struct Figures {
    double LongestGapMs = 0;
    double StopMs = -1;    // F9 until the stop command was read by the simulator
    double CancelMs = -1;   // Cancel until the operation had ended
    double StoppedMs = -1;  // Cancel until the cancelled work itself had ended (Operation::Stopped)
};

// Runs the window thread's event loop until done holds or timeoutMs passes.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const double until = bench::Now() + timeoutMs / 1000.0;
    while (!done() && bench::Now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);  // the benchmark's own loop
    return done();
}

Figures Measure(bench::Workbench& w, const Operation& op, int runMs) {
    Figures f;
    double last = bench::Now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = bench::Now();
        f.LongestGapMs = std::max(f.LongestGapMs, (now - last) * 1000);
        last = now;
    });
    ticker.start(5);
    RunUntil([] { return false; }, runMs);

    // F9: queued from another thread as a key press; the time runs until the stop is read.
    std::atomic<double> stopAt{-1};
    sim::ControllerSim& line = op.Line ? *op.Line : w.Sim;
    line.ClearReceived();
    const double pressed = bench::Now();
    std::thread watch([&] {
        // The stop of a KORVEXIA robot, or of a target not identified yet.
        for (const double until = pressed + 10; bench::Now() < until; std::this_thread::sleep_for(std::chrono::microseconds(200))) {
            const std::string seen = line.Received();
            if (seen.find("STP_\r") != std::string::npos || seen.find(".sto\r") != std::string::npos) {
                stopAt = bench::Now();
                break;
            }
        }
    });
    QMetaObject::invokeMethod(
        w.Main.get(), [&w] { w.Main->Action("actStopAll")->trigger(); }, Qt::QueuedConnection);
    RunUntil([&] { return stopAt >= 0; }, 10000);
    watch.join();
    if (stopAt >= 0) f.StopMs = (stopAt - pressed) * 1000;
    RunUntil([] { return false; }, 500);

    if (op.Cancel && !op.Ended()) {
        const double cancelled = bench::Now();
        op.Cancel();
        if (op.Stopped && RunUntil(op.Stopped, 20000)) f.StoppedMs = (bench::Now() - cancelled) * 1000;
        if (RunUntil(op.Ended, 20000)) f.CancelMs = (bench::Now() - cancelled) * 1000;
    } else if (op.Cancel) {
        f.CancelMs = 0;  // the stop had ended it already
    }
    ticker.stop();
    return f;
}

void Close(TMDIChild* window) {
    if (!window) return;
    if (QMdiSubWindow* frame = window->Frame()) frame->close();
    else window->close();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runMs = 2000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--run-ms")) runMs = std::atoi(argv[i + 1]);
    bench::Workbench w("korvexia", 9600);
    // A controller at its command line with a disk, for the transfer.
    QTemporaryDir disk, host;
    sim::ControllerSim files("qrx");
    files.SetDisk(disk.path().toStdString());
    files.Start();
    files.SetLineRate(9600);
    Settings()->WriteString("Connections", "disk", ConnectionSpec::Serial(files.DevicePath(), 9600).Format());
    ConnectionList()->RefreshConnections();
    const QString big = host.path() + "/big.bin";
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(256 * 1024, 'b'));
        QFile seq(host.path() + "/wait.seq");
        seq.open(QIODevice::WriteOnly);
        seq.write("MOVE_AND_WAIT\r\nSTA_\r\n");
    }
    // A move that answers only when it ends: no prompt comes until the stop's.
    w.Sim.SetAnswer("MOVE_AND_WAIT", "\r\nmoving");
    std::string hundredKb = "\r\n";
    while (hundredKb.size() < 100 * 1024) hundredKb += "T=0000123 R=0004567 Z=0000890 all axes at rest\r\n";
    w.Sim.SetAnswer("TRACE_ALL", hundredKb + ">");

    auto opened = [&](int kind) {
        TMDIChild* child = w.Main->NewChild(kind);
        RunUntil([child] { auto* f = dynamic_cast<TBaseConnectionForm*>(child); return !f || (!f->IsConnecting() && !f->IsLineRunning()); },
                 30000);
        return child;
    };
    auto stationsSaveCancel = [](TfrmStations* s) { return [s] { s->btnCancel->click(); }; };
    auto idle = [](TMDIChild* child) {
        QPointer<TMDIChild> p(child);
        return [p] {
            auto* f = dynamic_cast<TBaseConnectionForm*>(p.data());
            return !f || (!f->IsConnecting() && !f->IsLineRunning());
        };
    };

    const Row rows[] = {
        {"connect to a silent port",
         [&](bench::Workbench& b) {
             b.Sim.SetSilent(true);
             auto* d = static_cast<TBaseConnectionForm*>(b.Main->NewChild(ktDiagnostics));
             QPointer<TBaseConnectionForm> p(d);
             return Operation{d, [p] { if (p && p->Connection()) p->Connection()->CancelJobsOf(p); },
                              [p] { return !p || !p->IsConnecting(); }};
         }},
        {"a station full read",
         [&](bench::Workbench&) {
             auto* s = static_cast<TfrmStations*>(opened(ktStations));
             s->btnLoadStationsClick();
             return Operation{s, stationsSaveCancel(s), idle(s)};
         }},
        {"a 256-KB transfer to the target",
         [&](bench::Workbench&) {
             auto* f = static_cast<TFilesWindow*>(opened(ktFileManager));
             f->cbConnections->setCurrentIndex(f->cbConnections->findText("disk"));
             f->cbConnectionsChange();
             RunUntil(idle(f), 30000);
             f->SendPathsToTarget({big.toStdString()}, false);
             QPointer<TFilesWindow> p(f);
             return Operation{f, [p] { if (p && p->Connection()) p->Connection()->RequestCancel(); },
                              [p] { return !p || !p->IsBusy(); }, &files,
                              [p] { return !p || !p->Connection() || !p->Connection()->TransferInProgress; }};
         }},
        {"a sequence line (mode 0) without a prompt",
         [&](bench::Workbench&) {
             Settings()->WriteInteger("Preferences", "SeqMode", 0);
             auto* s = static_cast<TSequencer*>(opened(ktSequencer));
             s->LoadSequence(host.path() + "/wait.seq");
             s->btRunClick();
             QPointer<TSequencer> p(s);
             return Operation{s, [p] { if (p) p->btStopClick(); }, [p] { return !p || !p->IsRunning(); }};
         }},
        {"diagnostics on a silent robot",
         [&](bench::Workbench& b) {
             TMDIChild* d = opened(ktDiagnostics);
             b.Sim.SetSilent(true);
             QPointer<TMDIChild> p(d);
             return Operation{d, [p] { Close(p); }, [p] { return !p || !p->isVisible(); }};
         }},
        {"a station save on a robot that stops answering",
         [&](bench::Workbench& b) {
             auto* s = static_cast<TfrmStations*>(opened(ktStations));
             s->btnLoadStationsClick();
             RunUntil(idle(s), 60000);
             s->edtPitch->setText("7000");
             emit s->edtPitch->editingFinished();
             b.Sim.SetSilent(true);
             s->btnSaveAll2RbtClick();
             return Operation{s, stationsSaveCancel(s), idle(s)};
         }},
        {"a terminal command streaming 100 KB",
         [&](bench::Workbench&) {
             auto* t = static_cast<TTerminal*>(opened(ktTerminal));
             t->PasteCommands("TRACE_ALL\r\n");
             QPointer<TTerminal> p(t);
             return Operation{t, {}, [p] { return !p || !p->Busy(); }};
         }},
    };

    std::printf("The workbench against the simulator at 9600 bit/s; each operation runs %d ms before F9.\n", runMs);
    std::printf("Goals: longest window-thread gap under 50 ms; F9 on the line under 50 ms; Cancel under 200 ms.\n\n");
    std::printf("| operation | longest window-thread gap | F9 → stop on the line | Cancel → ended |\n|---|---|---|---|\n");
    for (const Row& row : rows) {
        const Operation op = row.Start(w);
        const Figures f = Measure(w, op, runMs);
        auto ms = [](double v) { return v < 0 ? std::string("—") : std::to_string(int(v + 0.5)) + " ms"; };
        std::string cancel = ms(f.CancelMs);
        if (f.StoppedMs >= 0)
            cancel = ms(f.StoppedMs) + " (the window idle after " + ms(f.CancelMs) + ": the new listing)";
        std::printf("| %s | %s | %s | %s |\n", row.Name, ms(f.LongestGapMs).c_str(), ms(f.StopMs).c_str(),
                    cancel.c_str());
        std::fflush(stdout);
        w.Sim.SetSilent(false);
        Close(op.Window);
        RunUntil([] { return false; }, 500);  // what the row left on the line is not the next row's
    }
    return 0;
}
