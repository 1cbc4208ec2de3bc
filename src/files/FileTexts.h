// Sizes and times of files as the file windows and transfers show them.
#pragma once

#include <cstdint>
#include <string>

class QDateTime;

namespace orbiqa {

std::string FormatByteSize(int64_t n);
std::string FormatKBMB(bool isFolder, int64_t n);
std::string FileTimeText(const QDateTime& fileTime);
// A target listing's time ("12-13-26 12:04p") in the form the host's pane uses; any other
// text as it came.
std::string TargetFileTimeText(const std::string& modified);

}  // namespace orbiqa
