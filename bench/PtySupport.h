// What the relays between pseudo-terminals share: a microsecond clock and new raw ptys.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

inline int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

// A new pty: returns the master and fills path and a held slave descriptor.
inline int NewPty(std::string& path, int& held) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return -1;
    path = name;
    held = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (held >= 0) MakeRaw(held);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

// The other end of a relay: an existing device (a simulator's), or with an empty path a
// second new pty. Returns its descriptor (and fills path, and held for a new pty).
inline int OpenOtherEnd(const std::string& device, std::string& path, int& held) {
    if (device.empty()) return NewPty(path, held);
    path = device;
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) MakeRaw(fd);
    return fd;
}

inline void CloseAll(std::initializer_list<int> fds) {
    for (int fd : fds)
        if (fd >= 0) close(fd);
}

}  // namespace
