// Link benchmarks against the simulator on a pty:
//  1. CPU time of a 5-second ReadReply wait on a silent target, as a share of one core;
//  2. latency from the prompt's last byte entering the pty to ReadReply returning.
// Usage: bench_link [--seconds S] [--rounds N]
#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using orbiqa::sim::ControllerSim;

namespace {

void IdleWait(TRS232Connection& link, double seconds) {
    // charCount for the wanted time-out at this line rate.
    const int chars = int(seconds * 1000 / (5.0 * link.MsPerChar));
    const double wall0 = bench::Now(), cpu0 = bench::ProcessCpu();
    const std::string reply = link.ReadReply(chars);
    const double wall = bench::Now() - wall0, cpu = bench::ProcessCpu() - cpu0;
    std::printf("silent wait: %.2f s wall, %.3f s CPU = %.2f%% of one core%s\n", wall, cpu, 100 * cpu / wall,
                reply.empty() ? "" : " (unexpected reply)");
}

void Latency(ControllerSim& sim, TRS232Connection& link, int rounds) {
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const int64_t before = ControllerSim::NowUs();
        sim.Send("\r\n>");
        const std::string reply = link.ReadReply(1000);
        const int64_t returned = ControllerSim::NowUs();
        while (sim.LastOutputUs() < before) std::this_thread::yield();
        if (reply.empty()) continue;
        us.push_back(double(std::max<int64_t>(0, returned - sim.LastOutputUs())));
    }
    std::sort(us.begin(), us.end());
    if (us.empty()) return;
    std::printf("prompt-to-return latency: median %.0f us, p90 %.0f us, max %.0f us (%zu rounds)\n",
                us[us.size() / 2], us[us.size() * 9 / 10], us.back(), us.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 5;
    int rounds = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    ControllerSim sim("korvexia");
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    TRS232Connection link;
    if (!link.Open(sim.DevicePath() + ",9600")) {
        std::fprintf(stderr, "open: %s\n", link.LastError.c_str());
        return 1;
    }
    sim.SetSilent(true);
    IdleWait(link, seconds);
    sim.SetSilent(false);
    Latency(sim, link, rounds);
    return 0;
}
