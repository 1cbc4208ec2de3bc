// The records of the layout file: short strings, little-endian integers and the window
// placement block.
#pragma once

#include <cstdint>
#include <string>

class QIODevice;

namespace orbiqa {

// One length byte (0..255) and that many bytes; longer texts are cut to 255.
bool WriteShortString(QIODevice& stream, const std::string& s);
// false on a short read (the stream ended inside the record).
bool ReadShortString(QIODevice& stream, std::string& s);

// A 32-bit integer, little-endian; false on a short read or write.
bool WriteInt32(QIODevice& stream, int32_t value);
bool ReadInt32(QIODevice& stream, int32_t& value);

// The 17-byte window record of the layout file: top, left, height, width as little-endian
// 32-bit integers and one byte of window state (0 normal, 1 minimised, 2 maximised).
struct WindowPlacement {
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    uint8_t State = 0;
};
constexpr int WindowPlacementSize = 17;
bool WriteWindowPlacement(QIODevice& stream, const WindowPlacement& placement);
bool ReadWindowPlacement(QIODevice& stream, WindowPlacement& placement);

}  // namespace orbiqa
