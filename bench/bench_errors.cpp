// Error log benchmark: a generated log of about 100,000 blocks (some 30 MB): the parse in the
// core, and the time until the error browser shows the last error; peak memory of the process.
// Usage: bench_errors [--blocks N]
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <sys/resource.h>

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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int blocks = 100000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--blocks")) blocks = std::atoi(argv[i + 1]);
    const std::string log = GenerateLog(blocks);
    std::printf("log: %d blocks, %.1f MB\n", blocks, log.size() / 1048576.0);

    double t0 = bench::Now();
    TErrorLog parsed;
    parsed.FindErrors(log);
    const double parse = bench::Now() - t0;
    std::printf("parse in the core: %.3f s, %zu errors found\n", parse, parsed.Errors.size());

    QTemporaryDir dir;
    const QString path = dir.path() + "/big.log";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(log.data(), qint64(log.size()));
    file.close();
    t0 = bench::Now();
    TErrorBrowse window;
    window.show();
    window.Load(path.toStdString());
    QApplication::processEvents();
    const double shown = bench::Now() - t0;
    std::printf("error browser loaded the file and shows error %d (EC %s): %.3f s\n", window.Log.Current + 1,
                window.tbErrCode->text().toStdString().c_str(), shown);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max resident set): %.0f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
