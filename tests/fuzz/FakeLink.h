// A link to a target that is not there, for the fuzz targets of the link and of the command
// layer. It serves the bytes of a script at the times the script says, on a virtual clock,
// and keeps everything the program writes.
//
// The script is a series of pieces. Each piece is a header byte and its bytes: (header & 0x3F)
// + 1 bytes that arrive 0, 20, 200 or 2000 ms (header >> 6) after the piece before. The
// header 0xFF stands for the device going away at that time instead (an unplugged adapter).
// A wait for input ends when the next piece arrives or when its time is up, whichever comes
// first, and costs no real time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Timing.h"
#include "link/TConnection.h"

namespace orbiqa::fuzz {

class FakeLink : public TConnection {
public:
    FakeLink(const uint8_t* data, size_t size, ScopedVirtualClock& clock) : Clock(clock) {
        LoadLinkDefaults();
        static const int gaps[] = {0, 20, 200, 2000};
        int64_t at = clock.NowMs();
        size_t i = 0;
        while (i < size) {
            const uint8_t header = data[i++];
            if (header == 0xFF) {
                at += gaps[3];
                LostAt = at;
                break;
            }
            at += gaps[header >> 6];
            const size_t n = std::min<size_t>((header & 0x3F) + 1, size - i);
            Bytes.append(reinterpret_cast<const char*>(data + i), n);
            i += n;
            Pieces.push_back({Bytes.size(), at});
        }
    }

    bool IsOpen() const override { return !Lost(); }
    bool HasInput() override { return Arrived() > Read; }
    void Purge() override { Read = Arrived(); }
    bool WriteString(const std::string& text) override {
        if (Lost()) return false;
        Written += text;
        if (OnWrite) OnWrite(text);
        return true;
    }
    bool WriteBuffer(const uint8_t* buffer, int count) override {
        if (Lost()) return false;
        Written.append(reinterpret_cast<const char*>(buffer), size_t(count));
        return true;
    }
    std::string ReadString(bool singleChar) override {
        const size_t n = std::min<size_t>(Arrived() - Read, singleChar ? 1 : 256);
        std::string s = Bytes.substr(Read, n);
        Read += n;
        return s;
    }
    int ReadBuffer(uint8_t* buffer, int maxCount) override {
        if (Lost()) return -1;
        const size_t n = std::min<size_t>(Arrived() - Read, size_t(std::max(maxCount, 0)));
        std::copy(Bytes.begin() + long(Read), Bytes.begin() + long(Read + n), buffer);
        Read += n;
        return int(n);
    }
    void WaitForInput(int timeoutMs) override {
        if (HasInput()) return;
        int64_t until = Clock.NowMs() + std::max(timeoutMs, 1);
        if (Next < Pieces.size()) until = std::min(until, Pieces[Next].At);
        if (LostAt >= 0 && LostAt > Clock.NowMs()) until = std::min(until, LostAt);
        Clock.Advance(int(until - Clock.NowMs()));
    }

    // Every byte the script holds, and what the program wrote.
    const std::string& Served() const { return Bytes; }
    std::string Written;
    // Told of each command as it goes out (WriteString, not what WriteAside writes), before
    // its reply is read: where a window's click would come in while the line awaits a reply.
    std::function<void(const std::string&)> OnWrite;

private:
    struct Piece {
        size_t End;  // offset in Bytes after the piece
        int64_t At;  // arrival on the virtual clock
    };
    bool Lost() const { return LostAt >= 0 && Clock.NowMs() >= LostAt; }
    // The bytes that have arrived by now.
    size_t Arrived() const {
        if (Lost()) return Read;  // a vanished device delivers nothing more
        while (Next < Pieces.size() && Pieces[Next].At <= Clock.NowMs()) ++Next;
        return Next == 0 ? 0 : Pieces[Next - 1].End;
    }

    ScopedVirtualClock& Clock;
    std::string Bytes;
    std::vector<Piece> Pieces;
    int64_t LostAt = -1;
    size_t Read = 0;
    mutable size_t Next = 0;  // the first piece not arrived yet (the clock only goes on)
};

// What the program wrote is whole command lines: each ends with its one CR, and holds no
// other control character but a tab (no LF, NUL or escape) that could end it early or split it.
inline bool WholeCommandLines(const std::string& written) {
    for (const unsigned char c : written)
        if ((c < 0x20 && c != '\r' && c != '\t') || c == 0x7F) return false;
    return written.empty() || written.back() == '\r';
}

}  // namespace orbiqa::fuzz
