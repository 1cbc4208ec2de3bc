// A full read of a robot's stations (26 defined, about 35 commands each) from the simulator
// pacing its output at 9600 and at 115200 bit/s: the wall time against the time its commands
// and replies need on the wire (bytes × 10 / rate both ways), and the host's CPU time. The
// simulator paces its replies only (a pty passes the host's bytes at once), so the time the
// commands would take on a real line is added to the wall time before the two are compared.
// Then a station file of 1,000 and of 10,000 sections: reading it, and saving it after one
// field changed.
// Usage: bench_stations [--rounds N]
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include "connections/ConnectionSpec.h"
#include "connections/TConnectionObject.h"
#include "stations/TRobotStations.h"
#include "stations/TStationFile.h"

using namespace orbiqa;
using orbiqa::sim::ControllerSim;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);

    for (const int rate : {9600, 115200}) {
        ControllerSim sim("korvexia");
        if (!sim.Start()) return 1;
        sim.WithFirmware([](sim::Firmware& fw) { fw.TeachFactoryStations(26); });
        sim.SetLineRate(rate);
        TConnectionObject robot("bench");
        robot.PollTimer.stop();
        robot.ConnectionString = ConnectionSpec::Serial(sim.DevicePath(), rate).Format();
        if (!robot.Open()) return 1;
        TStationTable table;
        TRobotStations stations(robot, table);
        stations.TakeRobot();
        double best = 1e9, bestWire = 0, bestCpu = 0, bestCommands = 0;
        int defined = 0;
        for (int round = 0; round < rounds; ++round) {
            sim.ClearReceived();
            const int64_t sent0 = sim.BytesSent();
            const double wall0 = bench::Now(), cpu0 = bench::ThreadCpu();
            stations.ReadAllStations(false);
            const double wall = bench::Now() - wall0, cpu = bench::ThreadCpu() - cpu0;
            const double commands = double(sim.Received().size()) * 10 / rate;
            const double replies = double(sim.BytesSent() - sent0) * 10 / rate;
            if (wall < best) {
                best = wall;
                bestWire = commands + replies;
                bestCommands = commands;
                bestCpu = cpu;
            }
            defined = int(table.List.size());
        }
        const double onLine = best + bestCommands;
        std::printf("full read of %d stations at %6d bit/s: %.2f s wall + %.2f s for the commands on a real line "
                    "= %.2f s against %.2f s on the wire = %.3fx; host CPU %.3f s = %.1f%% of the time on a real "
                    "line (%.1f%% of the wall time on the pty) (best of %d)\n",
                    defined, rate, best, bestCommands, onLine, bestWire, onLine / bestWire, bestCpu,
                    100 * bestCpu / onLine, 100 * bestCpu / best, rounds);
    }

    // A hostile file: many sections under few names. Its messages (a repeated name is said
    // once) go to standard error.
    QTemporaryDir dir;
    for (const int sections : {1000, 10000}) {
        std::string text = "[General]\nStations=" + std::to_string(sections) + "\nAxes=3\n";
        for (int i = 0; i < sections; ++i)
            text += "[Station." + std::to_string(i) + "]\nStationName=" + char('A' + i % 26) +
                    "\nNumberOfSlots=25\nPitch=1000\nPickupPosT=" + std::to_string(i) + "\n";
        const QString path = dir.filePath("big.ini");
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()))
            return 1;
        out.close();
        TStationFile file;
        TStationTable table;
        const double read0 = bench::Now();
        if (!file.Load(path.toStdString(), table)) return 1;
        const double read = bench::Now() - read0;
        if (TStationRecord* a = table.Row(StationIndex('A', 0))) a->Pitch = 1100;
        const double save0 = bench::Now();
        if (!file.SaveTable(table)) return 1;
        std::printf("station file of %d sections (%.1f MB): read %.3f s, saved after one change %.3f s\n", sections,
                    double(text.size()) / 1e6, read, bench::Now() - save0);
    }
    return 0;
}
