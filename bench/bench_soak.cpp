// Fault soak of the block transfer: runs of random files through a relay that spoils bytes at
// a given rate in both directions, for one pairing of ends, and how each run ended.
//
// Usage: bench_soak --pair NAME [--runs N] [--first K] [--rate R] [--seed S] [--baud B]
//                   [--cap SECONDS] [--cli PATH] [--log FILE] [--header]
//        bench_soak --pair NAME --summarize [--header] LOG...
//   NAME: xsend-rx   orbiqa-cli xsend -> lrzsz rx
//         sx-xrecv   lrzsz sx -> orbiqa-cli xrecv
//         sx-rx      lrzsz sx -> lrzsz rx, the anchor
//         sim-get    the simulator -> orbiqa-cli get (the size comes from the listing)
//   R: one fault per R bytes on average (default 2000); run k (K, K+1, ...) uses seed S + k for
//   its file and its faults, so every pairing sees the same files and the same fault streams.
// Prints one row of the table in bench/README.md (--header: the header first); --log writes
// one line a run. --summarize prints the row for the runs of the logs given, so a pairing's
// runs can be split between several processes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ControllerSim.h"
#include "FaultRelay.h"

using orbiqa::sim::ControllerSim;

namespace {

enum class Pair { XsendRx, SxXrecv, SxRx, SimGet };

struct Options {
    Pair Which = Pair::XsendRx;
    std::string Name = "xsend-rx";
    int Runs = 200;
    int First = 0;
    double Rate = 2000;
    uint64_t Seed = 1;
    int Baud = 115200;
    int CapSeconds = 240;
    QString Cli;
    QString Log;
    bool Header = false;
    bool Summarize = false;
    std::vector<QString> Logs;
};

// Padded: the original and the last block's padding where the size was known (not used).
enum class Outcome { Identical, Differs, Truncated, Failed, Hung, Padded };

const char* OutcomeName(Outcome o) {
    switch (o) {
        case Outcome::Identical: return "identical";
        case Outcome::Differs: return "differs";
        case Outcome::Truncated: return "truncated";
        case Outcome::Failed: return "failed";
        case Outcome::Hung: return "hung";
        case Outcome::Padded: return "padded";
    }
    return "?";
}

struct Run {
    int Size = 0;
    int Got = -1;              // bytes of the received file, -1: none
    Outcome Result = Outcome::Failed;
    int ReceiverExit = -1;     // -1: killed
    int SenderExit = -1;       // -1: unknown (the simulator) or killed
    double EndSeconds = 0;     // until the measured end (ours; rx for the anchor) finished
    double OverSeconds = 0;    // until both ends had finished
    int FaultsOut = 0, FaultsBack = 0;  // in the direction of the data, and against it
    std::string Message;       // our end's last line on stderr
};

std::string RandomFile(std::mt19937_64& random) {
    std::uniform_int_distribution<int> size(1024, 40 * 1024), byte(0, 255);
    std::string data(size_t(size(random)), '\0');
    for (char& c : data) c = char(byte(random));
    return data;
}

bool WriteAll(const QString& path, const std::string& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data.data(), qint64(data.size())) == qint64(data.size());
}

bool ReadAll(const QString& path, std::string& data) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    data.assign(bytes.constData(), size_t(bytes.size()));
    return true;
}

// Judges a file the receiving end called complete. Without the size, the receiver keeps the
// last block whole: the original followed by 0x1A up to the block's end is the original.
bool ParseOutcome(const std::string& name, Outcome& o) {
    for (Outcome k : {Outcome::Identical, Outcome::Differs, Outcome::Truncated, Outcome::Failed, Outcome::Hung,
                       Outcome::Padded})
        if (name == OutcomeName(k)) {
            o = k;
            return true;
        }
    return false;
}

Outcome Judge(const std::string& sent, const std::string& got, bool sizeKnown) {
    if (got == sent) return Outcome::Identical;
    if (got.size() < sent.size()) return sent.compare(0, got.size(), got) == 0 ? Outcome::Truncated : Outcome::Differs;
    if (got.compare(0, sent.size(), sent) != 0) return Outcome::Differs;
    const bool padding = std::all_of(got.begin() + long(sent.size()), got.end(), [](char c) { return c == '\x1A'; });
    if (!padding || got.size() % 128 != 0 || got.size() - sent.size() >= 128) return Outcome::Differs;
    return sizeKnown ? Outcome::Padded : Outcome::Identical;
}

std::string LastLine(QProcess& p) {
    QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    text = text.section('\n', -1).trimmed();
    return text.toStdString();
}

// rx's own exit status: socat stands between it and the pty (run straight on the pty, rx
// flushes its last ACK away as it exits), so rx writes it into a file.
QString RxCommand(const std::string& device) {
    return QString("exec 3<>%1; exec socat FD:3 SYSTEM:'rx -b got.bin; echo $? >rx.status'")
        .arg(QString::fromStdString(device));
}

QString SxCommand(const std::string& device) {
    return QString("exec sx -b sent.bin <%1 >%1").arg(QString::fromStdString(device));
}

int RxStatus(const QString& dir) {
    std::string text;
    if (!ReadAll(dir + "/rx.status", text)) return -1;
    return std::atoi(text.c_str());
}

// The sender may go on a while after the receiver has ended (lrzsz's sx waits for an
// answer that no one will give): this long, then it is stopped, and the run is over.
constexpr double LingerSeconds = 60;

// One end of a run: when its process ended (seconds from the start), and whether it had to
// be killed.
struct End {
    QProcess* Process = nullptr;
    double Finished = -1;
    bool Killed = false;
    int Exit() const {
        return Process && !Killed && Process->exitStatus() == QProcess::NormalExit ? Process->exitCode() : -1;
    }
};

Run OneRun(const Options& o, int index, const QString& dir, const QProcessEnvironment& env) {
    std::mt19937_64 random(o.Seed + uint64_t(index));
    const std::string sent = RandomFile(random);
    Run r;
    r.Size = int(sent.size());
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QDir().mkpath(dir + "/disk");
    WriteAll(dir + "/sent.bin", sent);
    WriteAll(dir + "/disk/SOAK.BIN", sent);

    std::unique_ptr<ControllerSim> sim;
    if (o.Which == Pair::SimGet) {
        sim = std::make_unique<ControllerSim>("unknown");
        sim->SetDisk((dir + "/disk").toStdString());
        sim->Start();
    }
    // End A: the sending program, or our tool for get; end B: the receiving program, or the
    // simulator's pty.
    FaultRelay relay(o.Baud, o.Rate, o.Seed + uint64_t(index), sim ? sim->DevicePath() : "");
    if (!relay.Ok()) {
        r.Message = "no relay";
        return r;
    }
    const bool dataFromA = o.Which != Pair::SimGet;
    const QString baud = QString::number(o.Baud);
    QProcess ours, peer;  // ours: orbiqa-cli, or rx for the anchor; peer: the lrzsz end
    for (QProcess* p : {&ours, &peer}) {
        p->setWorkingDirectory(dir);
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(QProcess::nullDevice());
    }
    const QString endA = QString::fromStdString(relay.EndA()), endB = QString::fromStdString(relay.EndB());
    const double start = bench::Now();
    // The receiver starts first and calls for the file; the sender answers.
    switch (o.Which) {
        case Pair::XsendRx:
            peer.start("sh", {"-c", RxCommand(relay.EndB())});
            ours.start(o.Cli, {"--port", endA, "--baud", baud, "xsend", "sent.bin"});
            break;
        case Pair::SxXrecv:
            ours.start(o.Cli, {"--port", endB, "--baud", baud, "xrecv", "got.bin"});
            peer.start("sh", {"-c", SxCommand(relay.EndA())});
            break;
        case Pair::SxRx:
            ours.start("sh", {"-c", RxCommand(relay.EndB())});
            peer.start("sh", {"-c", SxCommand(relay.EndA())});
            break;
        case Pair::SimGet:
            ours.start(o.Cli, {"--port", endA, "--baud", baud, "get", "SOAK.BIN", "got.bin"});
            break;
    }
    for (QProcess* p : {&ours, &peer})
        if (p->program().size() && !p->waitForStarted(10000)) {
            std::fprintf(stderr, "bench_soak: cannot start %s\n", qPrintable(p->program()));
            std::exit(1);
        }
    // Both ends run until they finish; the receiver until the cap, the sender until the cap
    // or a while after the receiver.
    End receiver{o.Which == Pair::XsendRx ? &peer : &ours}, sender{o.Which == Pair::SimGet ? nullptr
                                                                    : o.Which == Pair::XsendRx ? &ours : &peer};
    while (receiver.Finished < 0 || (sender.Process && sender.Finished < 0)) {
        for (End* e : {&receiver, &sender}) {
            if (!e->Process || e->Finished >= 0) continue;
            if (e->Process->state() == QProcess::NotRunning || e->Process->waitForFinished(10)) {
                e->Finished = bench::Now() - start;
                continue;
            }
            double limit = o.CapSeconds;
            if (e == &sender && receiver.Finished >= 0) limit = std::min(limit, receiver.Finished + LingerSeconds);
            if (bench::Now() - start >= limit) {
                e->Process->kill();
                e->Process->waitForFinished(5000);
                e->Killed = true;
                e->Finished = bench::Now() - start;
            }
        }
    }
    r.EndSeconds = (receiver.Process == &ours ? receiver : sender).Finished;
    r.OverSeconds = std::max(receiver.Finished, sender.Finished);
    r.FaultsOut = relay.Faults(dataFromA);
    r.FaultsBack = relay.Faults(!dataFromA);
    if (o.Which != Pair::SxRx) r.Message = LastLine(ours);
    r.SenderExit = sender.Exit();
    // rx tells its status through a file; the others by their exit code.
    const bool rx = o.Which == Pair::XsendRx || o.Which == Pair::SxRx;
    r.ReceiverExit = receiver.Killed ? -1 : rx ? RxStatus(dir) : receiver.Exit();
    std::string got;
    if (ReadAll(dir + "/got.bin", got)) r.Got = int(got.size());
    if (receiver.Killed) r.Result = Outcome::Hung;
    else if (r.ReceiverExit != 0) r.Result = Outcome::Failed;
    else if (r.Got < 0) r.Result = Outcome::Differs;
    else r.Result = Judge(sent, got, o.Which == Pair::SimGet);
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--header" || a == "--summarize") {
            (a == "--header" ? o.Header : o.Summarize) = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            o.Logs.push_back(QString::fromStdString(a));
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--pair") o.Name = v;
        else if (a == "--runs") o.Runs = std::atoi(v);
        else if (a == "--first") o.First = std::atoi(v);
        else if (a == "--rate") o.Rate = std::atof(v);
        else if (a == "--seed") o.Seed = std::strtoull(v, nullptr, 10);
        else if (a == "--baud") o.Baud = std::atoi(v);
        else if (a == "--cap") o.CapSeconds = std::atoi(v);
        else if (a == "--cli") o.Cli = QFileInfo(v).absoluteFilePath();  // the runs start elsewhere
        else if (a == "--log") o.Log = v;
        else return false;
    }
    if (o.Name == "xsend-rx") o.Which = Pair::XsendRx;
    else if (o.Name == "sx-xrecv") o.Which = Pair::SxXrecv;
    else if (o.Name == "sx-rx") o.Which = Pair::SxRx;
    else if (o.Name == "sim-get") o.Which = Pair::SimGet;
    else return false;
    if (o.Summarize != !o.Logs.empty()) return false;
    return o.Runs > 0 && o.First >= 0 && o.Baud > 0 && o.Rate >= 0 && o.CapSeconds > 0;
}

const char* Title(Pair p) {
    switch (p) {
        case Pair::XsendRx: return "orbiqa-cli xsend → rx";
        case Pair::SxXrecv: return "sx → orbiqa-cli xrecv";
        case Pair::SxRx: return "sx → rx (lrzsz, anchor)";
        case Pair::SimGet: return "simulator → orbiqa-cli get";
    }
    return "";
}

// A run back from its line in a log.
bool ParseRun(const QString& line, Run& r) {
    const QStringList f = line.split('\t');
    Outcome result;
    if (f.size() < 10 || !ParseOutcome(f[3].toStdString(), result)) return false;
    r.Size = f[1].toInt();
    r.Got = f[2].toInt();
    r.Result = result;
    r.ReceiverExit = f[4].toInt();
    r.SenderExit = f[5].toInt();
    r.EndSeconds = f[6].toDouble();
    r.OverSeconds = f[7].toDouble();
    r.FaultsOut = f[8].toInt();
    r.FaultsBack = f[9].toInt();
    r.Message = f.size() > 10 ? f[10].toStdString() : "";
    return true;
}

QString LogLine(int index, const Run& r) {
    return QString("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\t%10\t%11\n")
        .arg(index)
        .arg(r.Size)
        .arg(r.Got)
        .arg(OutcomeName(r.Result))
        .arg(r.ReceiverExit)
        .arg(r.SenderExit)
        .arg(r.EndSeconds, 0, 'f', 2)
        .arg(r.OverSeconds, 0, 'f', 2)
        .arg(r.FaultsOut)
        .arg(r.FaultsBack)
        .arg(QString::fromStdString(r.Message).replace('\t', ' '));
}

void PrintHeader(const Options& o) {
    std::printf("| pair | runs | identical | different | of them truncated / padded | failed | of them hung (cap %d s) "
                "| sender done, receiver failed | sender failed, receiver done | give up: median / worst "
                "| faults with / against the data |\n",
                o.CapSeconds);
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
}

// One row of the table: how the runs ended.
void PrintRow(const Options& o, const std::vector<Run>& runs) {
    int counts[6] = {};
    int senderDoneReceiverFailed = 0, senderFailedReceiverDone = 0, faultsOut = 0, faultsBack = 0;
    std::vector<double> giveUp;
    for (const Run& r : runs) {
        ++counts[int(r.Result)];
        faultsOut += r.FaultsOut;
        faultsBack += r.FaultsBack;
        const bool received = r.Result != Outcome::Failed && r.Result != Outcome::Hung;
        if (r.SenderExit == 0 && !received) ++senderDoneReceiverFailed;
        if (r.SenderExit != 0 && received) ++senderFailedReceiverDone;
        if (!received) giveUp.push_back(r.EndSeconds);
    }
    const bool sim = o.Which == Pair::SimGet;  // the simulator's side has no exit code
    const auto count = [&](int n) { return sim ? std::string("-") : std::to_string(n); };
    std::string times = "-";
    if (!giveUp.empty())
        times = (QString::number(Median(giveUp), 'f', 1) + " / " +
                 QString::number(*std::max_element(giveUp.begin(), giveUp.end()), 'f', 1) + " s")
                    .toStdString();
    std::printf("| %s | %zu | %d | %d | %d / %d | %d | %d | %s | %s | %s | %d / %d |\n", Title(o.Which), runs.size(),
                counts[int(Outcome::Identical)],
                counts[int(Outcome::Differs)] + counts[int(Outcome::Truncated)] + counts[int(Outcome::Padded)],
                counts[int(Outcome::Truncated)], counts[int(Outcome::Padded)],
                counts[int(Outcome::Failed)] + counts[int(Outcome::Hung)],
                counts[int(Outcome::Hung)], count(senderDoneReceiverFailed).c_str(),
                count(senderFailedReceiverDone).c_str(), times.c_str(), faultsOut, faultsBack);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_soak --pair xsend-rx|sx-xrecv|sx-rx|sim-get [--runs N] [--first K] [--rate R]\n"
                     "                  [--seed S] [--baud B] [--cap SECONDS] [--cli PATH] [--log FILE] [--header]\n"
                     "       bench_soak --pair NAME --summarize [--header] [--cap SECONDS] LOG...\n");
        return 2;
    }
    std::vector<Run> runs;
    if (o.Summarize) {
        for (const QString& path : o.Logs) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                std::fprintf(stderr, "bench_soak: cannot read %s\n", qPrintable(path));
                return 1;
            }
            while (!f.atEnd()) {
                Run r;
                if (ParseRun(QString::fromUtf8(f.readLine()).chopped(1), r)) runs.push_back(r);
            }
        }
    } else {
        if (o.Cli.isEmpty()) o.Cli = QCoreApplication::applicationDirPath() + "/../orbiqa-cli";
        QTemporaryDir work;
        if (!work.isValid()) return 1;
        // The tools read their settings from here: none, so every run has the defaults.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", work.path() + "/config");
        QFile log(o.Log);
        if (!o.Log.isEmpty() && log.open(QIODevice::WriteOnly | QIODevice::Text))
            log.write("run\tsize\tgot\tresult\treceiver_exit\tsender_exit\tend_s\tover_s\tfaults_out\tfaults_back\tmessage\n");
        for (int k = o.First; k < o.First + o.Runs; ++k) {
            runs.push_back(OneRun(o, k, work.path() + "/run", env));
            if (log.isOpen()) {
                log.write(LogLine(k, runs.back()).toUtf8());
                log.flush();
            }
        }
    }
    if (o.Header) PrintHeader(o);
    PrintRow(o, runs);
    return 0;
}
