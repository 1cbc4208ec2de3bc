#include "PtyEndpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace orbiqa::sim {

PtyEndpoint::~PtyEndpoint() {
    Close();
    CloseWakeUp();
}

bool PtyEndpoint::Open(std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        Close();
        return false;
    };
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0) return fail("posix_openpt");
    if (grantpt(Master) != 0 || unlockpt(Master) != 0) return fail("unlockpt");
    char name[128];
    if (ptsname_r(Master, name, sizeof name) != 0) return fail("ptsname");
    Device = name;
    HeldSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (HeldSlave < 0) return fail("open pty");
    // Raw from the start: the line discipline must neither echo our answers back to us nor
    // rewrite control bytes before the host has configured the port itself.
    termios tio{};
    tcgetattr(HeldSlave, &tio);
    cfmakeraw(&tio);
    tcsetattr(HeldSlave, TCSANOW, &tio);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    // The wake-up event outlives a closed device, so a device opened anew keeps it.
    if (WakeFd < 0) WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (WakeFd < 0) return fail("eventfd");
    return true;
}

void PtyEndpoint::Close() {
    if (Master >= 0) close(Master);
    if (HeldSlave >= 0) close(HeldSlave);
    Master = HeldSlave = -1;
}

void PtyEndpoint::CloseWakeUp() {
    if (WakeFd >= 0) close(WakeFd);
    WakeFd = -1;
}

void PtyEndpoint::Wake() {
    if (WakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(WakeFd, &one, sizeof one);
    }
}

ssize_t PtyEndpoint::Read(char* buffer, size_t size, int64_t timeoutUs) {
    pollfd fds[2] = {{WakeFd, POLLIN, 0}, {Master, POLLIN, 0}};
    const bool open = Master >= 0;
    // Microseconds: paced output at a high line rate is due within fractions of a millisecond.
    const timespec wait{time_t(timeoutUs / 1000000), long(timeoutUs % 1000000) * 1000};
    if (ppoll(fds, open ? 2 : 1, timeoutUs < 0 ? nullptr : &wait, nullptr) <= 0) return 0;
    if (fds[0].revents & POLLIN) {
        uint64_t value;
        [[maybe_unused]] ssize_t n = read(WakeFd, &value, sizeof value);
    }
    if (!open || !(fds[1].revents & POLLIN)) return 0;
    return read(Master, buffer, size);
}

ssize_t PtyEndpoint::Write(const char* data, size_t n) {
    return write(Master, data, n);
}

int PtyEndpoint::Unread() const {
    // The held end is the same terminal as the host's: its input queue is the host's.
    int n = 0;
    return HeldSlave >= 0 && ioctl(HeldSlave, FIONREAD, &n) == 0 ? n : 0;
}

bool PtyEndpoint::HostRateDiffers(int baud) const {
    if (baud <= 0 || HeldSlave < 0) return false;
    termios tio{};
    if (tcgetattr(HeldSlave, &tio) != 0) return false;
    static const struct {
        speed_t speed;
        int baud;
    } table[] = {{B300, 300},     {B600, 600},      {B1200, 1200},   {B2400, 2400},
                 {B4800, 4800},   {B9600, 9600},    {B19200, 19200}, {B38400, 38400},
                 {B57600, 57600}, {B115200, 115200}};
    const speed_t speed = cfgetospeed(&tio);
    for (const auto& e : table)
        if (e.speed == speed) return e.baud != baud;
    return true;
}

}  // namespace orbiqa::sim
