// Error log benchmark: a generated log of about 100,000 blocks (some 30 MB): the parse in the
// core, grep on the same file for scale, the command-line report (time to its first output, to
// its end, its memory), and the error browser (time until it shows the last error, how live it
// stays meanwhile, its memory at the peak and after it closed).
// Usage: bench_errors [--blocks N]
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "errors/ErrorLog.h"
#include "errors/ui/TErrorBrowse.h"

using namespace orbiqa;

namespace {

std::string GenerateLog(int blocks) {
    std::string log;
    log.reserve(size_t(blocks) * 330);
    char line[512];
    for (int i = 0; i < blocks; ++i) {
        std::snprintf(line, sizeof line,
                      "Error: EC=-1 EA=%d RC=%X EL=%d at 2026-12-12 10:%02d:%02d\r\n"
                      "STA(axis): T=00000400 R1=00000402 R2=00000400 Z=00000400 K=00000400\r\n"
                      "HWS(devic): T=00010408 R1=00010131 R2=00010408 Z=00010408 K=00010408 628:00500000/01\r\n"
                      "POS(units): T=%d R1=%d R2=%d Z=%d K=%d\r\n"
                      "ERR(enc.c): T=0 R1=-12 R2=3 Z=0 K=1\r\n"
                      "ENC(enc.c): T=%d R1=%d R2=%d Z=%d K=%d\r\n",
                      i % 5, i % 17, i % 400, i / 60 % 60, i % 60, i, i + 1, i + 2, i + 3, i + 4, i, i + 1, i + 2, i + 3, i + 4);
        log += line;
    }
    return log;
}

// Resident memory of this process now, and its peak since the last ResetPeak, in MB.
double ProcessMb(const char* field, const QString& of = "/proc/self/status") {
    QFile status(of);
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
void ResetPeak() {
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int blocks = 100000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--blocks")) blocks = std::atoi(argv[i + 1]);
    std::string log = GenerateLog(blocks);
    const double mb = log.size() / 1048576.0;
    std::printf("log: %d blocks, %.1f MB\n", blocks, mb);

    double t0 = bench::Now();
    {
        TErrorLog parsed;
        parsed.FindErrors(log);
        std::printf("parse in the core: %.3f s, %zu errors found\n", bench::Now() - t0, parsed.Errors.size());
    }

    QTemporaryDir dir;
    const QString path = dir.path() + "/big.log";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(log.data(), qint64(log.size()));
    file.close();
    std::string().swap(log);

    // grep on the same file, for scale: every block's first line counted.
    QProcess grep;
    t0 = bench::Now();
    grep.start("grep", {"-c", "^Error:", path});
    grep.waitForFinished(60000);
    std::printf("grep -c '^Error:': %.3f s (%s blocks)\n", bench::Now() - t0, grep.readAllStandardOutput().trimmed().constData());

    // The command-line report, written as the log is read.
    for (const char* form : {"text", "json"}) {
        QProcess cli;
        QStringList args{"errors", path};
        if (std::strcmp(form, "json") == 0) args << "--json";
        double first = 0, peak = 0;
        qint64 bytes = 0;
        t0 = bench::Now();
        cli.start(ORBIQA_CLI_PATH, args);
        cli.waitForStarted();
        // The tool's own peak, read from its status while it runs (its resource usage would
        // count the copy of this process it was forked from).
        const QString status = QString("/proc/%1/status").arg(cli.processId());
        while (cli.state() != QProcess::NotRunning || cli.bytesAvailable() > 0) {
            cli.waitForReadyRead(20);
            peak = std::max(peak, ProcessMb("VmHWM:", status));
            const QByteArray out = cli.readAllStandardOutput();
            if (!out.isEmpty() && first == 0) first = bench::Now() - t0;
            bytes += out.size();
        }
        const double total = bench::Now() - t0;
        std::printf("orbiqa-cli errors (%s): first output %.3f s, whole report %.3f s (%.1f MB), peak memory %.1f MB\n",
                    form, first, total, bytes / 1048576.0, peak);
    }

    // The window: from the call to the last error shown, how long the event loop went without a
    // turn meanwhile, the memory it took and what it gave back when closed.
    QCoreApplication::processEvents();
    const double before = ProcessMb("VmRSS:");
    ResetPeak();
    double longestPause = 0, lastTurn = bench::Now();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, bench::Now() - lastTurn);
        lastTurn = bench::Now();
    });
    beat.start(5);
    auto* window = new TErrorBrowse;
    window->show();
    t0 = bench::Now();
    lastTurn = t0;
    window->Load(path.toStdString());
    while (window->IsLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    const double shown = bench::Now() - t0;
    beat.stop();
    const double peak = ProcessMb("VmHWM:") - before;
    std::printf("error browser shows error %d (EC %s): %.3f s; longest pause of the window meanwhile %.0f ms\n",
                window->Log.Current + 1, window->tbErrCode->text().toStdString().c_str(), shown, longestPause * 1000);
    std::printf("error browser memory: %.0f MB at the peak (%.1f times the file), %.0f MB while shown\n", peak, peak / mb,
                ProcessMb("VmRSS:") - before);
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    std::printf("after the window closed: %.0f MB more than before it opened\n", ProcessMb("VmRSS:") - before);
    return 0;
}
