// The controller's end of a pseudo-terminal: the device the host opens, the bytes it writes
// and the rate it has set its side to.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbiqa::sim {

// Opens the pseudo-terminal, reads what the host writes and writes the controller's bytes.
class PtyEndpoint {
public:
    PtyEndpoint() = default;
    ~PtyEndpoint();
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    // Opens the pseudo-terminal (raw) and, the first time, the wake-up event; false (with the
    // reason) on failure. After Close it opens a new pseudo-terminal, whose path may differ.
    bool Open(std::string* error);
    // Closes the pseudo-terminal, as an unplugged adapter would; the wake-up event stays.
    void Close();
    void CloseWakeUp();
    bool IsOpen() const { return Master >= 0; }
    // The device the host opens, such as /dev/pts/7.
    const std::string& Path() const { return Device; }

    // Wakes a thread waiting in Read.
    void Wake();
    // Waits up to timeoutUs microseconds (negative: no limit) for the host's bytes or a wake-up; returns how
    // many bytes it read, 0 or less when there were none.
    ssize_t Read(char* buffer, size_t size, int64_t timeoutUs);
    // Writes what the pseudo-terminal takes now, as write(2) does.
    ssize_t Write(const char* data, size_t n);
    // Bytes written to the host that it has not read yet.
    int Unread() const;
    // Whether the host has set its side to a rate other than baud (never for a baud of 0).
    bool HostRateDiffers(int baud) const;

private:
    std::string Device;
    int Master = -1;
    int HeldSlave = -1;  // keeps the pty alive while no host has it open
    int WakeFd = -1;
};

}  // namespace orbiqa::sim
