/*
 * Turns byte counts into size texts, and file times into the system locale's short date and time
 * without seconds.
 */
#include "files/FileTexts.h"

#include <QDateTime>
#include <QLocale>

#include "base/TextUtils.h"
#include "connections/TargetFiles.h"

namespace orbiqa {

std::string FormatByteSize(int64_t n) {
    if (n < 0) return {};
    if (n < 2) return std::to_string(n) + " Byte";
    if (n < 1024) return std::to_string(n) + " Bytes";
    // Example: 1536 bytes pass 1.5 to FormatGeneral; from 1048576 bytes on, the count is divided
    // by 1048576 instead.
    if (n < 1048576) return FormatGeneral(double(n) / 1024, 3) + " KByte";
    return FormatGeneral(double(n) / 1048576, 3) + " MByte";
}

std::string FormatKBMB(bool isFolder, int64_t n) {
    if (isFolder || n < 0) return {};
    // An empty file is 0 KB, as the target's pane shows it; 1 to 1023 bytes count as 1 KB.
    if (n >= 1 && n < 1024) n = 1024;
    // Whole kilobytes, truncated: 1023 bytes were raised to 1 KB, and 2047 bytes also give 1 KB.
    const int64_t k = n / 1024;
    // Below 524288 KB (512 MB) the size stays in KB; 614400 KB shows as "600 MB".
    if (k < 524288) return std::to_string(k) + " KB";
    return std::to_string(k / 1024) + " MB";
}

std::string FileTimeText(const QDateTime& fileTime) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(":ss").remove(".ss");
    const QDateTime local = fileTime.toLocalTime();
    return (locale.toString(local.date(), QLocale::ShortFormat) + "  " +
            locale.toString(local.time(), timeFormat))
        .toStdString();
}

std::string TargetFileTimeText(const std::string& modified) {
    const std::string key = TargetTimeKey(modified);
    // An unchanged key means TargetTimeKey produced nothing to convert; a key that parses to no
    // valid time also returns the text as it came.
    if (key == modified) return modified;
    const QDateTime time = QDateTime::fromString(QString::fromStdString(key), "yyyyMMddHHmm");
    return time.isValid() ? FileTimeText(time) : modified;
}

}  // namespace orbiqa
