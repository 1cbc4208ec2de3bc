/*
 * Serialises the layout file's records on a QIODevice byte by byte, so the format does not depend
 * on the host. Integers go through PutLe32 and GetLe32. Every function returns false when the
 * device takes or yields fewer bytes than the record needs.
 */
#include "shell/LayoutRecords.h"

#include <QIODevice>

#include <algorithm>

namespace orbiqa {

bool WriteShortString(QIODevice& stream, const std::string& s) {
    // A 300-byte text is stored as length 255 and its first 255 bytes.
    const size_t len = std::min<size_t>(s.size(), 255);
    const char lengthByte = char(uint8_t(len));
    return stream.write(&lengthByte, 1) == 1 && stream.write(s.data(), qint64(len)) == qint64(len);
}

bool ReadShortString(QIODevice& stream, std::string& s) {
    char lengthByte = 0;
    if (stream.read(&lengthByte, 1) != 1) return false;
    // Going through uint8_t reads lengths above 127 as 128..255 rather than as negative numbers.
    const int len = uint8_t(lengthByte);
    s.resize(len);
    return stream.read(s.data(), len) == len;
}

static void PutLe32(char* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    // Byte i takes bits 8i..8i+7, low byte first, whatever the host's byte order; -1 becomes FF FF
    // FF FF.
    for (int i = 0; i < 4; ++i) p[i] = char((u >> (8 * i)) & 0xFF);
}

static int32_t GetLe32(const char* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(p[i])) << (8 * i);
    return int32_t(u);
}

bool WriteInt32(QIODevice& stream, int32_t value) {
    char bytes[4];
    PutLe32(bytes, value);
    return stream.write(bytes, 4) == 4;
}

bool ReadInt32(QIODevice& stream, int32_t& value) {
    char bytes[4];
    if (stream.read(bytes, 4) != 4) return false;
    value = GetLe32(bytes);
    return true;
}

bool WriteWindowPlacement(QIODevice& stream, const WindowPlacement& placement) {
    char record[WindowPlacementSize];
    PutLe32(record, placement.Top);
    PutLe32(record + 4, placement.Left);
    PutLe32(record + 8, placement.Height);
    PutLe32(record + 12, placement.Width);
    // Offsets 0, 4, 8 and 12 hold the four integers and byte 16 the state, 17 bytes in all.
    record[16] = char(placement.State);
    return stream.write(record, WindowPlacementSize) == WindowPlacementSize;
}

bool ReadWindowPlacement(QIODevice& stream, WindowPlacement& placement) {
    char record[WindowPlacementSize];
    if (stream.read(record, WindowPlacementSize) != WindowPlacementSize) return false;
    placement.Top = GetLe32(record);
    placement.Left = GetLe32(record + 4);
    placement.Height = GetLe32(record + 8);
    placement.Width = GetLe32(record + 12);
    placement.State = uint8_t(record[16]);
    return true;
}

}  // namespace orbiqa
