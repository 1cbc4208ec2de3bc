// Files replaced whole or not at all: the new content is written beside the file, flushed,
// and renamed over it only when the disk took every byte.
#pragma once

#include <string>

class QSaveFile;

namespace orbiqa {

// Ends a write into file: commits it when written is true and the disk holds every byte
// written, else leaves the old file as it was. False with the reason in why.
bool CommitWhole(QSaveFile& file, bool written, std::string& why);

}  // namespace orbiqa
