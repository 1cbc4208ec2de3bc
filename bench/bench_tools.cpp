// The monitoring windows at work: a diagnostics window on its "All" page and a control panel,
// both polling a simulated robot (seven axes, replies paced at 115200 bit/s) with their
// default periods. What do they cost the program's thread, and how much of each poll period
// is the line busy with their commands and replies?
// Usage: bench_tools [--seconds S]
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "BenchSupport.h"
#include "BenchWorkbench.h"
#include "tools/ui/TControlForm.h"
#include "tools/ui/TDiagnostic.h"

using namespace orbiqa;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    bench::Workbench w("korvexia-full", 115200);
    sim::ControllerSim& sim = w.Sim;
    TMainForm& main = *w.Main;
    main.resize(1200, 800);
    auto* diagnostics = static_cast<TDiagnostic*>(main.NewChild(ktDiagnostics));
    diagnostics->Tabs->setCurrentIndex(3);  // "All"
    auto* control = static_cast<TControlForm*>(main.NewChild(ktControlPanel));
    main.Mdi()->setActiveSubWindow(control->Frame());
    // Something to watch: the robot moves back and forth.
    QTimer mover;
    bool out = true;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        sim.WithFirmware([&](sim::Firmware& fw) {
            fw.Answer(std::string(".Abs T=") + (out ? "20000" : "1000"));
            fw.Answer(".Go");
        });
        out = !out;
    });
    mover.start(5000);

    // Settle: both windows have learnt the robot.
    QTimer::singleShot(2000, &app, [&] { app.exit(0); });
    app.exec();
    sim.ClearReceived();
    const int64_t sent0 = sim.BytesSent();
    const int commands0 = sim.Commands();
    const double wall0 = bench::Now(), cpu0 = bench::ThreadCpu();
    QTimer::singleShot(int(seconds * 1000), &app, [&] { app.exit(0); });
    app.exec();
    const double wall = bench::Now() - wall0, cpu = bench::ThreadCpu() - cpu0;
    const double wire = double(sim.Received().size() + size_t(sim.BytesSent() - sent0)) * 10 / 115200;
    const int commands = sim.Commands() - commands0;
    std::printf("diagnostics (All page) and control panel polling for %.0f s: %d commands (%.1f a second); "
                "host CPU %.3f s = %.2f%% of one core; the line busy with them %.1f%% of the time, "
                "the program %.2f%%, idle the rest\n",
                wall, commands, commands / wall, cpu, 100 * cpu / wall, 100 * wire / wall, 100 * cpu / wall);
    return 0;
}
