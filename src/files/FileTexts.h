// Sizes and times of files as the file windows and transfers show them.
#pragma once

#include <cstdint>
#include <string>

class QDateTime;

namespace orbiqa {

std::string FormatByteSize(int64_t n);
std::string FormatKBMB(bool isFolder, int64_t n);
std::string FileTimeText(const QDateTime& fileTime);

}  // namespace orbiqa
