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
                BindConnection(*ConnectionList(), ConnectionList()->IndexOf("bench"), use, nullptr);
                seconds.push_back(bench::Now() - t0);
            }
            FreeConnectionList();
            std::sort(seconds.begin(), seconds.end());
            std::printf("binding to a %s target at %6d bit/s: median %.2f s, max %.2f s (%d rounds)\n",
                        silent ? "silent" : "live  ", baud, seconds[seconds.size() / 2], seconds.back(), rounds);
        }
    }
    CloseSettings();
    SetPrompts(before);
    return 0;
}
