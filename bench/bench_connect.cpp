// Connecting benchmark: how long binding a window to a connection takes (the open, the
// identification and the ping a window's connection box runs) against the simulator on a pty:
// a target that answers nothing, and a live one for comparison, at 9600 and 115200 bit/s.
// Usage: bench_connect [--rounds N]
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include "connections/ConnectionSpec.h"
#include "connections/ConnectionUse.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"

using namespace orbiqa;
using orbiqa::sim::ControllerSim;

namespace {

// The failure message of each binding is counted, not printed.
struct CountingPrompts : IPrompts {
    void Message(MsgKind, const std::string&) override { ++Messages; }
    Answer Ask(MsgKind, const std::string&, const std::vector<Answer>& buttons) override {
        return buttons.empty() ? Answer::None : buttons.front();
    }
    int Messages = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));

    CountingPrompts prompts;
    IPrompts* const before = SetPrompts(&prompts);
    QTemporaryDir dir;
    OpenSettingsFile(dir.path() + "/ZPR.ini");
    for (const bool silent : {true, false}) {
        for (const int baud : {9600, 115200}) {
            ControllerSim sim("korvexia");
            if (!sim.Start()) return 1;
            sim.SetSilent(silent);
            sim.SetLineRate(baud);  // a live target answers at the line's pace
            Settings()->WriteString("Connections", "bench", ConnectionSpec::Serial(sim.DevicePath(), baud).Format());
            CreateConnectionList();
            std::vector<double> seconds;
            for (int r = 0; r < rounds; ++r) {
                ConnectionUse use;
                const double t0 = bench::Now();
                bool bound = false;
                BindConnection(*ConnectionList(), ConnectionList()->IndexOf("bench"), use, nullptr,
                               [&bound](const ConnectReport&) { bound = true; });
                while (!bound) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                seconds.push_back(bench::Now() - t0);
            }
            FreeConnectionList();
            std::sort(seconds.begin(), seconds.end());
            std::printf("binding to a %s target at %6d bit/s: median %.2f s, max %.2f s (%d rounds)\n",
                        silent ? "silent" : "live  ", baud, seconds[seconds.size() / 2], seconds.back(), rounds);
        }
    }
    // An adapter unplugged and plugged in again: from its device appearing until the connection
    // that windows hold has reopened and identified the target by itself.
    for (const int baud : {9600, 115200}) {
        ControllerSim sim("korvexia");
        if (!sim.Start()) return 1;
        sim.SetLineRate(baud);
        const std::string link = (dir.path() + "/ttyBENCH").toStdString();
        if (!sim.SetLinkPath(link)) return 1;
        Settings()->WriteString("Connections", "bench", ConnectionSpec::Serial(link, baud).Format());
        CreateConnectionList();
        ConnectionUse use;
        BindConnection(*ConnectionList(), ConnectionList()->IndexOf("bench"), use, nullptr);
        while (!use->IsOpen() || use->TargetKind == tkNone) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        std::vector<double> seconds;
        for (int r = 0; r < rounds; ++r) {
            bool back = false;
            const auto watch =
                QObject::connect(use.get(), &TConnectionObject::reconnected, [&back](const std::string&, int) { back = true; });
            sim.Disconnect();
            while (!use->WaitingForDevice()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            if (!sim.Reconnect()) return 1;
            const double t0 = bench::Now();
            while (!back && bench::Now() - t0 < 30) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            seconds.push_back(bench::Now() - t0);
            QObject::disconnect(watch);
        }
        use.Reset();
        FreeConnectionList();
        std::sort(seconds.begin(), seconds.end());
        std::printf("reconnect after a replug at %6d bit/s: median %.2f s, max %.2f s (%d rounds)\n", baud,
                    seconds[seconds.size() / 2], seconds.back(), rounds);
    }
    CloseSettings();
    SetPrompts(before);
    return 0;
}
