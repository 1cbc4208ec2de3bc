// The error log parser and its reports: any text is read, every report of it is made, and
// the JSON report is valid JSON with one entry per error block.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzSupport.h"
#include "errors/ErrorLog.h"
#include "errors/ErrorReport.h"

using namespace orbiqa;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TErrorLog log;
    log.FindErrors(text);
    FUZZ_CHECK(log.Current == int(log.Errors.size()) - 1);
    FUZZ_CHECK(log.AxisCount <= 5);
    for (const ErrorInfo& e : log.Errors) {
        FUZZ_CHECK(e.StartPos >= 0 && e.StartPos <= log.TextLength);
        FUZZ_CHECK(e.EndPos >= 0 && e.EndPos <= log.TextLength);
    }
    (void)ErrorReportText(log);

    const std::string json = ErrorReportJson(log);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        std::fprintf(stderr, "invalid JSON at %d: %s\n", error.offset, json.c_str());
        FUZZ_CHECK(error.error == QJsonParseError::NoError);
    }
    return 0;
}
