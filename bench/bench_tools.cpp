// The monitoring windows at work: a diagnostics window on its "All" page and a control panel,
// both polling a simulated robot (seven axes, replies paced at 115200 bit/s) with their
// default periods. What do they cost the program's thread, and how much of each poll period
// is the line busy with their commands and replies?
// Usage: bench_tools [--seconds S]
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include "app/Application.h"
#include "connections/ConnectionSpec.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "shell/TMainForm.h"
#include "tools/ui/TControlForm.h"
#include "tools/ui/TDiagnostic.h"

using namespace orbiqa;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    QTemporaryDir home;
    OpenSettingsFile(home.path() + "/ZPR.ini");
    ConsolePrompts prompts;
    SetPrompts(&prompts);
    sim::ControllerSim sim("korvexia-full");
    sim.Start();
    sim.SetLineRate(115200);
    Application workbench;
    TMainForm main(workbench.Kinds());
    main.LayoutPath = home.path() + "/Desktop.tmp";
    Settings()->WriteString("Connections", "robot", ConnectionSpec::Serial(sim.DevicePath(), 115200).Format());
    Preferences::SetDefaultConnection(*Settings(), "robot");
    ConnectionList()->RefreshConnections();
    main.resize(1200, 800);
    main.show();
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
    main.close();
    return 0;
}
