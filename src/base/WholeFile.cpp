/*
 * Writes a file through the caller's write callback and reports success only when the bytes on
 * disk match what was written. The usual path writes through QSaveFile and commits only after a
 * flush and a size check. A regular file with several hard links is instead truncated and
 * rewritten in place through QFile. Any failure leaves its reason in why.
 */
#include "base/WholeFile.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace orbiqa {

bool CommitWhole(QSaveFile& file, bool written, std::string& why) {
    // A disk that takes part of a write reports no error for it: the counts tell.
    const bool whole = written && file.flush() && file.size() == file.pos();
    // After cancelWriting, the commit below discards the new content and returns false, so the old
    // file is kept.
    if (!whole) file.cancelWriting();
    if (file.commit()) return true;
    // When the bytes were whole, or the device recorded an error, Qt's error text is used;
    // otherwise the message gives the byte counts.
    why = whole || file.error() != QFileDevice::NoError
              ? file.errorString().toStdString()
              : "the disk took " + std::to_string(file.size()) + " of " + std::to_string(file.pos()) + " bytes";
    return false;
}

bool WriteFileWhole(const QString& path, const std::function<bool(QIODevice&)>& write, std::string& why) {
    struct stat st {};
    // A rename would replace only this one name of the file, so a regular file with more than one
    // link is written in place instead.
    if (stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why = file.errorString().toStdString();
            return false;
        }
        const bool written = write(file) && file.flush();
        if (written && file.size() == file.pos()) return true;
        why = file.error() != QFileDevice::NoError ? file.errorString().toStdString() : "the disk did not take every byte";
        return false;
    }
    QSaveFile file(path);
    // When no temporary file can be created beside the target, QSaveFile writes straight into the
    // target.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString().toStdString();
        return false;
    }
    return CommitWhole(file, write(file), why);
}

}  // namespace orbiqa
