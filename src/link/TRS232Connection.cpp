#include "link/TRS232Connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/TextUtils.h"
#include "link/SerialRates.h"
#include "base/Timing.h"

namespace orbiqa {

const int TRS232Connection::SearchRates[10] = {300,  600,   1200,  2400,  4800,
                                               9600, 19200, 38400, 57600, 115200};

namespace {

bool SpeedFor(int baud, speed_t& speed) {
    static const struct {
        int baud;
        speed_t speed;
    } table[] = {{50, B50},       {75, B75},         {110, B110},       {134, B134},
                 {150, B150},     {200, B200},       {300, B300},       {600, B600},
                 {1200, B1200},   {1800, B1800},     {2400, B2400},     {4800, B4800},
                 {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
                 {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& e : table) {
        if (e.baud == baud) {
            speed = e.speed;
            return true;
        }
    }
    return false;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

int ParseWholeNumber(const std::string& field, const char* what) {
    int value = 0;
    if (!TryStrToInt(field, value))
        throw EConvertError("'" + field + "' is not a valid " + what);
    return value;
}

}  // namespace

TRS232Connection::~TRS232Connection() { Close(); }

std::string TRS232Connection::DefaultPortDevice(int n) { return "/dev/ttyS" + std::to_string(n - 1); }

std::string TRS232Connection::ResolvePort(int n) const {
    return Options.ResolvePort ? Options.ResolvePort(n) : DefaultPortDevice(n);
}

bool TRS232Connection::Open(const std::string& spec) {
    Identified = false;
    DeviceLost = false;
    LastError.clear();
    LoadLinkDefaults();
    if (StartsWith(spec, "COM") || StartsWith(spec, "/")) {
        bool ok = OpenPort(spec);
        if (ok) {
            if (Options.DetectPrompts) {
                ok = DetectPrompts(1000);
            } else {
                Prompt = "\r\n>";
                ErrorPrompt = "\r\n?";
            }
        }
        if (ok) {
            MsPerChar = 10000.0 / BaudRate;
            RecomputeSettleTicks();
        }
        return ok;
    }
    if (StartsWith(spec, "AUTO")) {
        for (int port = 1; port <= 9; ++port) {
            for (int rate : SearchRates) {
                const std::string attempt =
                    "COM" + std::to_string(port) + "," + std::to_string(rate) + ",8,1";
                if (!OpenPort(attempt)) break;  // this port is missing: skip its other rates
                if (Options.DetectPrompts && DetectPrompts(1000)) return true;
            }
        }
        return false;
    }
    LastError = "'" + spec + "' names no serial port";
    return false;
}

bool TRS232Connection::OpenPort(const std::string& spec) {
    std::string device;
    std::string rateField;
    if (StartsWith(spec, "COM")) {
        const std::string rest = spec.substr(3);
        PortNumber = ParseWholeNumber(GetField(rest, ",", 1), "port number");
        rateField = GetField(rest, ",", 2);
        device = ResolvePort(PortNumber);
    } else if (StartsWith(spec, "/")) {
        device = GetField(spec, ",", 1);
        rateField = GetField(spec, ",", 2);
    } else {
        return false;
    }
    const int rate = ParseWholeNumber(rateField, "line rate");
    if (rate <= 0) throw EConvertError("'" + rateField + "' is not a valid line rate");
    if (PortHandle >= 0) Close();
    DevicePath = device;

    // An existing device only (no O_CREAT), never our controlling terminal.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    PermissionDenied = fd < 0 && errno == EACCES;
    if (PermissionDenied) {
        // The first thing a user outside the serial ports' group meets: the reason and the fix.
        LastError = "Cannot open " + device +
                    ": permission denied. Add yourself to the dialout group (sudo adduser $USER dialout) and log in again.";
        return false;
    }
    if (fd < 0) {
        // A device in exclusive use by another open answers EBUSY (root is let through).
        LastError = errno == EBUSY ? device + " is already in use" : device + ": " + std::strerror(errno);
        return false;
    }
    if (!isatty(fd)) {
        LastError = device + " is not a serial device";
        close(fd);
        return false;
    }
    // TIOCEXCL keeps other users out, but root ignores it; the advisory lock holds for all.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        LastError = device + " is already in use";
        close(fd);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~CRTSCTS;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &tio);
    }
    PortHandle = fd;
    BaudRate = -1;
    if (!SetBaudRate(rate)) {
        const std::string why = LastError;
        Close();
        LastError = why;
        return false;
    }
    return true;
}

void TRS232Connection::Close() {
    if (PortHandle >= 0) {
        if (OnClosing) OnClosing();
        // The exclusive mode belongs to the device, not to this descriptor: on a
        // pseudo-terminal it would outlive the close and keep every ordinary user out.
        ioctl(PortHandle, TIOCNXCL);
        close(PortHandle);  // closing also drops the advisory lock
    }
    PortHandle = -1;
    BaudRate = -1;
    PreviousBaudRate = -1;
}

bool TRS232Connection::SetBaudRate(int baud) {
    termios tio{};
    if (PortHandle < 0 || tcgetattr(PortHandle, &tio) != 0) return false;
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8;
    speed_t speed;
    bool ok;
    if (SpeedFor(baud, speed)) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        ok = tcsetattr(PortHandle, TCSANOW, &tio) == 0;
    } else {
        // A rate outside the fixed table: the device is asked for it exactly.
        ok = tcsetattr(PortHandle, TCSANOW, &tio) == 0 && SetAnyLineRate(PortHandle, baud);
    }
    if (!ok) {
        // The line keeps the rate it had, and so do the figures derived from it.
        LastError = DevicePath + " does not take a line rate of " + std::to_string(baud) + " bit/s";
        return false;
    }
    PreviousBaudRate = BaudRate;
    BaudRate = baud;
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(PortHandle, TIOCMBIS, &lines);  // pseudo-terminals have no modem lines
    return true;
}

int TRS232Connection::InputCount() {
    if (PortHandle < 0) return 0;
    int n = 0;
    if (ioctl(PortHandle, FIONREAD, &n) != 0) {
        if (errno == EIO || errno == ENXIO || errno == ENODEV) DeviceVanished(std::strerror(errno));
        return 0;
    }
    return n;
}

void TRS232Connection::Purge() {
    // Only what came in is dropped. Discarding output as well would cut off a command
    // written just before (a transfer's start command is followed by a purge at once).
    if (PortHandle >= 0) tcflush(PortHandle, TCIFLUSH);
}

void TRS232Connection::DeviceVanished(const std::string& why) {
    DeviceLost = true;
    LastError = "The device " + DevicePath + " went away (" + why + ")";
    Close();
    if (OnDeviceLost) OnDeviceLost(LastError);
}

bool TRS232Connection::WriteAll(const uint8_t* data, size_t count) {
    std::lock_guard<std::mutex> whole(WriteLock);
    // A full output queue drains at the line rate; allow twice that time and a second.
    const int limit = 1000 + int(2 * count * (MsPerChar > 0 ? MsPerChar : 1.0));
    const int start = ElapsedMs(0);
    size_t written = 0;
    while (written < count && PortHandle >= 0) {
        const ssize_t n = write(PortHandle, data + written, count - written);
        if (n > 0) {
            written += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            DeviceVanished(std::strerror(errno));
            return false;
        }
        const int elapsed = ElapsedMs(start);
        if (elapsed > limit) return false;
        pollfd p{PortHandle, POLLOUT, 0};
        if (poll(&p, 1, std::min(limit - elapsed + 1, 50)) > 0 && (p.revents & (POLLHUP | POLLERR))) {
            DeviceVanished("hang-up");
            return false;
        }
    }
    return written == count;
}

bool TRS232Connection::WriteString(const std::string& text) {
    if (text.empty()) return true;
    LastCommand = text.substr(0, text.size() - 1);
    if (PortHandle < 0) return false;
    return WriteAll(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool TRS232Connection::WriteBuffer(const uint8_t* buffer, int count) {
    if (PortHandle < 0) return false;
    if (count <= 0) return true;
    return WriteAll(buffer, size_t(std::min(count, 256)));
}

int TRS232Connection::ReadBuffer(uint8_t* buffer, int maxCount) {
    if (ReadBusy || PortHandle < 0) return 0;
    ReadBusy = true;
    const int queued = InputCount();
    int got = 0;
    if (queued > 0 && PortHandle >= 0) {
        const int want = std::min({maxCount, 256, queued});
        const ssize_t n = read(PortHandle, buffer, size_t(want));
        if (n > 0) got = int(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) DeviceVanished(n == 0 ? "end of file" : std::strerror(errno));
    }
    ReadBusy = false;
    return got;
}

std::string TRS232Connection::ReadString(bool singleChar) {
    std::string text;
    if (ReadBusy || PortHandle < 0) return text;
    uint8_t buffer[256];
    // ReadBuffer asks the port how much came in: one call less per arrival.
    int n = ReadBuffer(buffer, singleChar ? 1 : 256);
    if (n > 0) {
        text.assign(reinterpret_cast<const char*>(buffer), size_t(std::max(n, 0)));
        if (EchoOn && !singleChar && Identified) {
            const std::string echo = LastCommand.Get();
            if (!echo.empty() && text.compare(0, echo.size(), echo) == 0) text.erase(0, echo.size());
        }
    }
    return text;
}

void TRS232Connection::ChangeTargetDir(const std::string& path, bool plainCd) {
    WriteString((plainCd ? "CD " : "DOS CD ") + path + "\r");
    ReadReply(500);
}

bool TRS232Connection::HungUp() {
    pollfd p{PortHandle, POLLIN, 0};
    return PortHandle >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
           InputCount() == 0;
}

bool TRS232Connection::CheckHangUp() {
    if (!HungUp()) return false;
    DeviceVanished("hang-up");
    return true;
}

void TRS232Connection::WaitForInput(int timeoutMs) {
    if (PortHandle < 0) return;
    pollfd p{PortHandle, POLLIN, 0};
    const int r = poll(&p, 1, std::max(timeoutMs, 0));
    // After a hang-up poll keeps reporting at once; with nothing left to read the device is gone.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && InputCount() == 0 && PortHandle >= 0)
        DeviceVanished("hang-up");
}

}  // namespace orbiqa
