#include "base/WholeFile.h"

#include <QSaveFile>

namespace orbiqa {

bool CommitWhole(QSaveFile& file, bool written, std::string& why) {
    // A disk that takes part of a write reports no error for it: the counts tell.
    const bool whole = written && file.flush() && file.size() == file.pos();
    if (!whole) file.cancelWriting();
    if (file.commit()) return true;
    why = whole || file.error() != QFileDevice::NoError
              ? file.errorString().toStdString()
              : "the disk took " + std::to_string(file.size()) + " of " + std::to_string(file.pos()) + " bytes";
    return false;
}

}  // namespace orbiqa
