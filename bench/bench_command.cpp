// Command layer benchmarks against the simulator on ptys:
//  1. Execute round trip beyond the time on the wire, at 115200 bit/s with the simulator
//     pacing its output at that rate;
//  2. CPU used by eight open, idle connections with their 10 ms poll timers for 10 s;
//  3. the emergency stop: from StopAll until the stop command has reached each of two
//     targets, one of them busy with a terminal command that waits for its prompt.
// Usage: bench_command [--rounds N] [--seconds S]
#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include <QTemporaryDir>

#include "connections/ConnectionSpec.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"

using namespace orbiqa;
using orbiqa::sim::ControllerSim;

namespace {

// Returns null when the port does not open; every caller then ends the program with exit code 1.
std::unique_ptr<TConnectionObject> OpenOn(ControllerSim& sim, int baud) {
    auto object = std::make_unique<TConnectionObject>("bench");
    object->ConnectionString = ConnectionSpec::Serial(sim.DevicePath(), baud).Format();
    if (!object->Open()) return nullptr;
    return object;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 300;
    double seconds = 10;
    // Arguments are read in flag-value pairs; unknown flags are skipped, and a flag in last place
    // with no value after it is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    }

    {
        ControllerSim sim("korvexia");
        sim.Start();
        // The simulator sends its replies at the line's pace, so each round trip holds real wire
        // time, which is subtracted below.
        sim.SetLineRate(115200);
        auto object = OpenOn(sim, 115200);
        if (!object) return 1;
        std::vector<double> overheadUs, roundTripUs;
        double wireUs = 0;
        for (int i = 0; i < rounds; ++i) {
            const double t0 = bench::Now();
            const ExecReply reply = object->Execute(".ver\r", 0);
            const double elapsed = bench::Now() - t0;
            // Bytes on the wire: the five of ".ver\r" sent, plus the reply body and prompt
            // received; at ten bits a byte, 100 bytes take 100 * 10 / 115200 s, about 8681 us.
            const size_t bytes = 5 + reply.Body.size() + reply.PromptSeen.size();
            wireUs = double(bytes) * 10 / 115200 * 1e6;
            roundTripUs.push_back(elapsed * 1e6);
            overheadUs.push_back(elapsed * 1e6 - wireUs);
        }
        // Medians are element size/2 and p90 element size*9/10 of the sorted lists: with 300
        // rounds, elements 150 and 270; the printed wire time is the last round's.
        std::sort(overheadUs.begin(), overheadUs.end());
        std::sort(roundTripUs.begin(), roundTripUs.end());
        std::printf("Execute(\".ver\") at 115200: round trip median %.0f us, wire %.0f us; overhead beyond the "
                    "wire median %.0f us, p90 %.0f us (%d rounds)\n",
                    roundTripUs[roundTripUs.size() / 2], wireUs, overheadUs[overheadUs.size() / 2],
                    overheadUs[overheadUs.size() * 9 / 10], rounds);
    }

    {
        std::vector<std::unique_ptr<ControllerSim>> sims;
        std::vector<std::unique_ptr<TConnectionObject>> objects;
        for (int i = 0; i < 8; ++i) {
            sims.push_back(std::make_unique<ControllerSim>("korvexia"));
            sims.back()->Start();
            objects.push_back(OpenOn(*sims.back(), 9600));
            if (!objects.back()) return 1;
            // Each connection's poll timer fires only while the event loop below runs, so the
            // measured CPU is mostly theirs.
            objects.back()->PollTimer.start();
        }
        const double wall0 = bench::Now(), cpu0 = bench::ProcessCpu();
        // The single shot ends app.exec after the given seconds; until then the loop serves all
        // eight poll timers.
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
        app.exec();
        // CPU is for the whole process: 0.05 s of CPU over 10 s of wall time prints 0.50% of one
        // core.
        const double wall = bench::Now() - wall0, cpu = bench::ProcessCpu() - cpu0;
        std::printf("eight idle open connections, poll timers running: %.1f s wall, %.3f s CPU = %.2f%% of one core\n",
                    wall, cpu, 100 * cpu / wall);
    }

    {
        QTemporaryDir home;
        OpenSettingsFile(home.path() + "/ZPR.ini");
        ControllerSim busy("korvexia"), idle("framework-current");
        busy.Start();
        idle.Start();
        Settings()->WriteString("Connections", "busy", ConnectionSpec::Serial(busy.DevicePath(), 9600).Format());
        Settings()->WriteString("Connections", "idle", ConnectionSpec::Serial(idle.DevicePath(), 9600).Format());
        TConnectionList list;
        list.AddConnections();
        TConnectionObject* waiting = list.Object(list.IndexOf("busy"));
        if (!waiting->Open() || !list.Object(list.IndexOf("idle"))->Open()) return 1;
        // A long terminal timeout keeps the terminal command waiting through each stop, so StopAll
        // always meets a busy target.
        waiting->TerminalTimeout = 600000;
        QObject terminal;
        std::vector<double> latencyMs;
        for (int i = 0; i < 20; ++i) {
            busy.SetSilent(true);  // the terminal's command never gets its prompt
            waiting->TerminalSend(&terminal, "VER\r");
            // Clearing after the send drops the previous round's stop command, so only this
            // round's STP_ ends the wait.
            busy.ClearReceived();
            idle.ClearReceived();
            const double t0 = bench::Now();
            list.StopAll();
            // Spins every 100 us until both simulators have received a stop command; there is no
            // time-out.
            while (busy.Received().find("STP_") == std::string::npos || idle.Received().find("STP_") == std::string::npos)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            latencyMs.push_back((bench::Now() - t0) * 1000);
            busy.SetSilent(false);
            // With the busy target answering again, the pending terminal command gets its prompt
            // before the next round sends another.
            waiting->AwaitTerminalReply(100);
        }
        std::sort(latencyMs.begin(), latencyMs.end());
        std::printf("stop on two targets, one waiting for a terminal command's prompt: median %.1f ms, max %.1f ms "
                    "(%zu rounds)\n",
                    latencyMs[latencyMs.size() / 2], latencyMs.back(), latencyMs.size());
        CloseSettings();
    }
    return 0;
}
