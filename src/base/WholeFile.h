// Files replaced whole or not at all: the new content is written beside the file, flushed,
// and renamed over it only when the disk took every byte.
#pragma once

#include <functional>
#include <string>

class QIODevice;
class QSaveFile;
class QString;

namespace orbiqa {

// Ends a write into file: commits it when written is true and the disk holds every byte
// written, else leaves the old file as it was. False with the reason in why.
bool CommitWhole(QSaveFile& file, bool written, std::string& why);

// Writes the file at path with write (false: it could not write all). Beside the file and
// renamed over it where that keeps the file what it is; in place where a rename would not:
// a file with more than one name (hard links), which a rename would split, or a writable file
// in a folder the user cannot create files in. False with the reason in why.
bool WriteFileWhole(const QString& path, const std::function<bool(QIODevice&)>& write, std::string& why);

}  // namespace orbiqa
