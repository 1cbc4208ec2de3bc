// Block transfer throughput through a relay that paces the line like a serial cable:
// the host sending to the simulator and receiving from it, beside lrzsz's sx -> rx through
// the same kind of relay, at 9600 and 115200 bit/s; and the host's CPU per megabyte.
// Usage: bench_transfer [--kb9600 N] [--kb115200 N]
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include "PacedRelay.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using orbiqa::sim::ControllerSim;

namespace {

// Payload bytes a second that stop-and-wait allows: 132 bytes out and 1 back per 128.
double Limit(int baud) { return baud / 10.0 * 128.0 / 133.0; }

void WriteSample(const QString& path, int bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray data(bytes, 0);
    for (int i = 0; i < bytes; ++i) data[i] = char((i * 131 + 7) & 0xFF);
    f.write(data);
}

struct Result {
    double Seconds = 0;   // from the first block to the end
    double Cpu = 0;       // host thread CPU over the same span
    bool Ok = false;
};

// Time on the line from the first byte in the direction of the data to the last byte either
// way, as the relay saw it: the start-up pauses of each program do not count.
double LineSeconds(const PacedRelay& relay, bool fromA) {
    const int64_t first = fromA ? relay.FirstFromA() : relay.FirstFromB();
    return first > 0 ? double(relay.LastByte() - first) / 1e6 : 0;
}

Result HostTransfer(PacedRelay& relay, TRS232Connection& link, bool send, const std::string& path) {
    Result r;
    relay.ResetStats();
    const double cpu = bench::ThreadCpu();
    const int code = send ? link.SendFile(path, "") : link.ReceiveFile(path, "");
    r.Cpu = bench::ThreadCpu() - cpu;
    r.Seconds = LineSeconds(relay, send);
    r.Ok = code == 0;
    return r;
}

Result SxToRx(int baud, const QString& dir, const QString& file) {
    Result r;
    PacedRelay relay(baud);
    QProcess rx, sx;
    rx.setWorkingDirectory(dir);
    sx.setWorkingDirectory(dir);
    rx.start("sh", {"-c", QString("exec 3<>%1; exec socat FD:3 SYSTEM:'rx -b got-sx.bin'").arg(QString::fromStdString(relay.EndB()))});
    rx.waitForStarted();
    relay.ResetStats();
    sx.start("sh", {"-c", QString("exec sx -b %1 <%2 >%2").arg(file, QString::fromStdString(relay.EndA()))});
    sx.waitForFinished(600000);
    rx.waitForFinished(10000);
    r.Seconds = LineSeconds(relay, true);
    r.Ok = sx.exitCode() == 0;
    return r;
}

void Report(const char* what, int baud, int bytes, const Result& r) {
    const double rate = bytes / r.Seconds;
    std::printf("%6d  %-22s %7.2f s  %8.0f B/s  %5.1f%% of the limit", baud, what, r.Seconds, rate,
                100 * rate / Limit(baud));
    if (r.Cpu > 0) std::printf("  host CPU %.2f s/MB = %.1f%% of wall", r.Cpu / (bytes / 1048576.0), 100 * r.Cpu / r.Seconds);
    std::printf("%s\n", r.Ok ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int kb9600 = 32, kb115200 = 256;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--kb9600")) kb9600 = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--kb115200")) kb115200 = std::atoi(argv[i + 1]);
    }
    QTemporaryDir dir, disk;
    std::printf("  baud  transfer                 time     payload     efficiency\n");
    for (auto [baud, kb] : {std::pair{9600, kb9600}, std::pair{115200, kb115200}}) {
        const int bytes = kb * 1024;
        const QString file = dir.path() + "/sample.bin";
        WriteSample(file, bytes);
        WriteSample(disk.path() + "/SAMPLE.BIN", bytes);

        ControllerSim sim("unknown");
        sim.SetDisk(disk.path().toStdString());
        sim.Start();
        PacedRelay relay(baud, sim.DevicePath());
        TRS232Connection link;
        if (!link.Open(relay.EndA() + "," + std::to_string(baud))) return 1;

        link.WriteString("\\transfer /r COPY.BIN\r");
        Report("xsend -> simulator", baud, bytes, HostTransfer(relay, link, true, file.toStdString()));
        link.WriteString("\r");
        link.ReadReply(1000);
        link.WriteString("\\transfer /s SAMPLE.BIN\r");
        Report("simulator -> xrecv", baud, bytes,
               HostTransfer(relay, link, false, (dir.path() + "/got.bin").toStdString()));
        link.Close();
        Report("sx -> rx (lrzsz)", baud, bytes, SxToRx(baud, dir.path(), "sample.bin"));
    }
    return 0;
}
