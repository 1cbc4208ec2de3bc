// What the relays between pseudo-terminals share: a microsecond clock and new raw ptys.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

}  // namespace
