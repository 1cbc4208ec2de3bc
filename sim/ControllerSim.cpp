#include "ControllerSim.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace orbiqa::sim {

namespace {

Personality Named(const std::string& name) {
    Personality p;
    if (!FindPersonality(name, p)) FindPersonality("korvexia", p);
    return p;
}

}  // namespace

ControllerSim::ControllerSim(const Personality& personality) : Model(personality) {}
ControllerSim::ControllerSim(const std::string& personalityName) : Model(Named(personalityName)) {}

ControllerSim::~ControllerSim() { Stop(); }

int64_t ControllerSim::NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ControllerSim::Start(std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        CloseDevice();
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
    WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (WakeFd < 0) return fail("eventfd");
    Running = true;
    Thread = std::thread([this] { Run(); });
    return true;
}

void ControllerSim::Stop() {
    if (Running.exchange(false)) {
        Wake();
        Thread.join();
    }
    std::lock_guard<std::mutex> lock(Mutex);
    CloseDevice();
    if (WakeFd >= 0) close(WakeFd);
    WakeFd = -1;
}

void ControllerSim::CloseDevice() {
    if (Master >= 0) close(Master);
    if (HeldSlave >= 0) close(HeldSlave);
    Master = HeldSlave = -1;
    Output.clear();
}

void ControllerSim::Wake() {
    if (WakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(WakeFd, &one, sizeof one);
    }
}

void ControllerSim::SetLineRate(int baud) {
    std::lock_guard<std::mutex> lock(Mutex);
    LineRate = baud > 0 ? baud : 0;
}

int ControllerSim::LineRateNow() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return LineRate;
}

bool ControllerSim::RatesDiffer() const {
    if (LineRate <= 0 || HeldSlave < 0) return false;
    termios tio{};
    if (tcgetattr(HeldSlave, &tio) != 0) return false;
    static const struct {
        speed_t speed;
        int baud;
    } table[] = {{B300, 300},     {B600, 600},     {B1200, 1200},   {B2400, 2400},   {B4800, 4800},
                 {B9600, 9600},   {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    const speed_t speed = cfgetospeed(&tio);
    for (const auto& e : table)
        if (e.speed == speed) return e.baud != LineRate;
    return true;
}

void ControllerSim::Scramble(char* data, size_t n) {
    // What a receiver set to the wrong rate makes of a byte: framing noise, never a clean
    // character of the protocol.
    std::uniform_int_distribution<int> byte(0x80, 0xFF);
    for (size_t i = 0; i < n; ++i) data[i] = char(byte(Random));
}

void ControllerSim::SetEcho(bool on) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.SetEcho(on);
}

void ControllerSim::SetPromptName(const std::string& name) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.SetPromptName(name);
}

void ControllerSim::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(Mutex);
    Silent = silent;
}

void ControllerSim::SetReplyDelay(int ms) {
    std::lock_guard<std::mutex> lock(Mutex);
    ReplyDelayMs = ms > 0 ? ms : 0;
}

void ControllerSim::SetChunks(int pieces, int gapMs) {
    std::lock_guard<std::mutex> lock(Mutex);
    ChunkCount = pieces > 0 ? pieces : 1;
    ChunkGapMs = gapMs > 0 ? gapMs : 0;
}

void ControllerSim::SetGarbage(double probability) {
    std::lock_guard<std::mutex> lock(Mutex);
    GarbageRate = probability;
}

void ControllerSim::SetDisk(const std::string& folder) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.Disk = TargetDisk(folder);
    Model.WriteErrorLog();
}

void ControllerSim::SetTransferFaults(const TransferFaults& faults) {
    std::lock_guard<std::mutex> lock(Mutex);
    Faults = faults;
}

void ControllerSim::SetDisconnectAfter(int commands) {
    std::lock_guard<std::mutex> lock(Mutex);
    DisconnectAfter = commands;
}

void ControllerSim::Send(const std::string& bytes, int afterMs) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Enqueue(bytes, NowUs() + int64_t(afterMs) * 1000);
    }
    Wake();
}

void ControllerSim::SetAnswer(const std::string& line, const std::string& answer) {
    std::lock_guard<std::mutex> lock(Mutex);
    Model.Canned[line] = answer;
}

void ControllerSim::Disconnect() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        DisconnectRequested = true;
    }
    Wake();
}

std::string ControllerSim::Received() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return ReceivedBytes;
}

void ControllerSim::ClearReceived() {
    std::lock_guard<std::mutex> lock(Mutex);
    ReceivedBytes.clear();
}

bool ControllerSim::WaitReceived(const std::string& needle, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(Mutex);
    return ReceivedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return ReceivedBytes.find(needle) != std::string::npos;
    });
}

void ControllerSim::Enqueue(std::string bytes, int64_t dueUs) {
    if (bytes.empty()) return;
    // A line that stood idle has no time in hand: paced output starts from now.
    if (Output.empty()) NextByteUs = std::max(NextByteUs, NowUs());
    // Keep the queue in time order so a delayed piece never overtakes an earlier one.
    if (!Output.empty() && Output.back().DueUs > dueUs) dueUs = Output.back().DueUs;
    Output.push_back({std::move(bytes), dueUs});
}

void ControllerSim::HandleInput(const char* raw, size_t n) {
    ReceivedBytes.append(raw, n);
    ReceivedChanged.notify_all();
    std::string bytes(raw, n);
    if (RatesDiffer()) Scramble(bytes.data(), n);
    const char* data = bytes.data();
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\x03') {
            // Ctrl+C: whatever is still to be sent is dropped, and the prompt comes back.
            Output.clear();
            LineBuffer.clear();
            if (!Silent) Enqueue("^C" + Model.PromptText(), NowUs());
            continue;
        }
        if (c == '\r') {
            const std::string line = LineBuffer;
            LineBuffer.clear();
            HandleLine(line);
            if (PendingTransfer.Active) {
                Backlog.assign(data + i + 1, n - i - 1);  // the transfer's first bytes
                return;
            }
        } else if (c != '\n') {
            LineBuffer += c;
        }
    }
}

void ControllerSim::HandleLine(const std::string& line) {
    const int count = ++CommandCount;
    if (DisconnectAfter > 0 && count >= DisconnectAfter) {
        DisconnectRequested = true;
        return;
    }
    if (Silent) return;
    const int64_t now = NowUs();
    std::string answer = Model.Answer(line);
    if (Model.Who().Echo) {
        // The echo ends with the command's CR; the answer's own CR is then not repeated.
        Enqueue(line + "\r", now);
        if (!answer.empty() && answer[0] == '\r') answer.erase(0, 1);
    }
    if (GarbageRate > 0) {
        std::uniform_real_distribution<double> chance(0, 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (char& c : answer)
            if (chance(Random) < GarbageRate) c = char(byte(Random));
    }
    const int newRate = Model.RequestedRate;
    Model.RequestedRate = 0;
    PendingTransfer = Model.RequestedTransfer;
    Model.RequestedTransfer = {};
    const size_t pieces = std::min<size_t>(size_t(ChunkCount), answer.size());
    const int64_t start = now + int64_t(ReplyDelayMs) * 1000;
    size_t at = 0;
    for (size_t k = 0; k < pieces; ++k) {
        const size_t len = (answer.size() - at) / (pieces - k);
        Output.push_back({answer.substr(at, len), start + int64_t(k) * ChunkGapMs * 1000});
        at += len;
    }
    if (newRate > 0) {
        // The answer goes out at the old rate; then the controller switches and, a moment
        // later, greets the host with a prompt at the new one.
        Output.push_back({std::string(), start, newRate});
        Output.push_back({"\r\n" + Model.Who().PromptName + ">", start + 300000});
    }
}

int ControllerSim::FlushDue(int64_t now) {
    while (!Output.empty() && Master >= 0) {
        Pending& front = Output.front();
        if (front.DueUs > now) return int((front.DueUs - now + 999) / 1000);
        if (front.NewRate > 0) {
            LineRate = front.NewRate;
            NextByteUs = now;
            Output.pop_front();
            continue;
        }
        size_t n = front.Bytes.size();
        double perByteUs = 0;
        if (LineRate > 0) {
            perByteUs = 1e7 / LineRate;
            if (NextByteUs < front.DueUs) NextByteUs = front.DueUs;  // the line was idle
            if (NextByteUs > now) return int((NextByteUs - now + 999) / 1000);
            n = std::min(n, size_t((now - NextByteUs) / perByteUs) + 1);
        }
        std::string piece = front.Bytes.substr(0, n);
        if (RatesDiffer()) Scramble(piece.data(), n);
        const ssize_t w = write(Master, piece.data(), n);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) return 1;
            CloseDevice();
            return -1;
        }
        LastOutput = NowUs();
        NextByteUs += int64_t(double(w) * perByteUs);
        front.Bytes.erase(0, size_t(w));
        if (front.Bytes.empty()) Output.pop_front();
    }
    return -1;
}

void ControllerSim::Run() {
    char buffer[4096];
    while (Running) {
        int waitMs;
        int master;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (DisconnectRequested) {
                CloseDevice();
                DisconnectRequested = false;
            }
            waitMs = FlushDue(NowUs());
            master = Master;
        }
        pollfd fds[2] = {{WakeFd, POLLIN, 0}, {master, POLLIN, 0}};
        const int r = poll(fds, master >= 0 ? 2 : 1, waitMs);
        if (r <= 0) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] ssize_t n = read(WakeFd, &value, sizeof value);
        }
        if (master >= 0 && (fds[1].revents & POLLIN)) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            Firmware::TransferRequest transfer;
            if (n > 0) {
                std::lock_guard<std::mutex> lock(Mutex);
                HandleInput(buffer, size_t(n));
                transfer = PendingTransfer;
                PendingTransfer = {};
            }
            if (transfer.Active) RunTransfer(transfer);
        }
    }
}

// --- The controller's side of a block transfer -------------------------------------------

namespace {
constexpr int SOH = 0x01, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;
constexpr char SUB = 0x1A;
}  // namespace

bool ControllerSim::TransferStopped() {
    std::lock_guard<std::mutex> lock(Mutex);
    return !Running || DisconnectRequested || Master < 0;
}

void ControllerSim::FlushAllNow() {
    std::lock_guard<std::mutex> lock(Mutex);
    for (Pending& p : Output) p.DueUs = 0;
    while (!Output.empty() && Master >= 0) {
        const int wait = FlushDue(NowUs());
        if (wait < 0) break;
        Mutex.unlock();
        poll(nullptr, 0, std::max(wait, 1));
        Mutex.lock();
    }
}

int ControllerSim::ReadByte(int timeoutMs) {
    const int64_t deadline = NowUs() + int64_t(timeoutMs) * 1000;
    while (Backlog.empty()) {
        if (TransferStopped()) return -1;
        const int64_t left = deadline - NowUs();
        if (left <= 0) return -1;
        pollfd fds[2] = {{Master, POLLIN, 0}, {WakeFd, POLLIN, 0}};
        if (poll(fds, 2, int((left + 999) / 1000)) <= 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] ssize_t n = read(WakeFd, &value, sizeof value);
        }
        if (fds[0].revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = read(Master, buffer, sizeof buffer);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(Mutex);
            ReceivedBytes.append(buffer, size_t(n));
            ReceivedChanged.notify_all();
            std::string bytes(buffer, size_t(n));
            if (RatesDiffer()) Scramble(bytes.data(), bytes.size());
            Backlog += bytes;
        }
    }
    const int b = uint8_t(Backlog[0]);
    Backlog.erase(0, 1);
    return b;
}

bool ControllerSim::ReadBytes(std::string& out, size_t n, int timeoutMs) {
    out.clear();
    while (out.size() < n) {
        const int b = ReadByte(timeoutMs);
        if (b < 0) return false;
        out += char(b);
    }
    return true;
}

void ControllerSim::WriteNow(std::string bytes) {
    std::lock_guard<std::mutex> lock(Mutex);
    Enqueue(std::move(bytes), 0);
    // Paced or not, the bytes go out before the transfer reads its answer.
    while (!Output.empty() && Master >= 0) {
        const int wait = FlushDue(NowUs());
        if (wait < 0) break;
        Mutex.unlock();
        poll(nullptr, 0, std::max(wait, 1));  // the line's pace, or a full pty, sets the wait
        Mutex.lock();
    }
}

void ControllerSim::WriteBlock(int number, const std::string& data, bool corrupt) {
    std::string block;
    block += char(SOH);
    block += char(number & 0xFF);
    block += char(255 - (number & 0xFF));
    block += data;
    unsigned sum = 0;
    for (unsigned char c : data) sum += c;
    block += char((sum + (corrupt ? 1 : 0)) & 0xFF);
    double drop, duplicate;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        drop = Faults.DropRate;
        duplicate = Faults.DuplicateRate;
    }
    if (drop > 0 || duplicate > 0) {
        std::uniform_real_distribution<double> chance(0, 1);
        std::string faulty;
        for (char c : block) {
            if (chance(Random) < drop) continue;
            faulty += c;
            if (chance(Random) < duplicate) faulty += c;
        }
        block.swap(faulty);
    }
    WriteNow(block);
}

void ControllerSim::RunTransfer(const Firmware::TransferRequest& request) {
    FlushAllNow();
    TransferFaults saved;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        saved = Faults;
        // The faults hold for this transfer while any of their count is left.
        if (Faults.Transfers == 0) Faults = TransferFaults{};
        else if (Faults.Transfers > 0) --saved.Transfers;
        if (Faults.Silent) {
            Faults = saved;
            return;
        }
    }
    if (request.ToHost) SendFileToHost(request.Name);
    else ReceiveFileFromHost(request.Name);
    Backlog.clear();
    std::lock_guard<std::mutex> lock(Mutex);
    Faults = saved;
}

void ControllerSim::SendFileToHost(const std::string& name) {
    TransferFaults f;
    std::string path;
    bool found;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        f = Faults;
        found = Model.Disk.Resolve(name, path, true);
    }
    QFile file(QString::fromStdString(path));
    const bool readable = found && file.open(QIODevice::ReadOnly);
    const std::string data = readable ? file.readAll().toStdString() : std::string();

    // Wait for the receiver's NAK (it repeats it); a minute at most.
    for (int waited = 0;; ++waited) {
        const int b = ReadByte(1000);
        if (b == NAK) break;
        if (b == CAN || waited > 60 || TransferStopped()) return;
    }
    if (!readable) {
        WriteNow(std::string(2, char(CAN)));  // no such file: the receiver stops at once
        return;
    }
    if (f.EchoNak) WriteNow(std::string(1, char(NAK)));
    if (f.EotFirst) {
        WriteNow(std::string(1, char(EOT)));
        ReadByte(2000);
        return;
    }
    const int blocks = int((data.size() + 127) / 128);
    auto sendUntilAcked = [&](int number, int index) -> bool {
        std::string chunk = data.substr(size_t(index - 1) * 128, 128);
        chunk.resize(128, SUB);
        for (int tries = 0; tries < 20; ++tries) {
            bool corrupt = false;
            if (index == f.CorruptBlock && f.CorruptTimes > 0) {
                --f.CorruptTimes;
                corrupt = true;
            }
            WriteBlock(number, chunk, corrupt);
            for (;;) {
                const int answer = ReadByte(2000);
                if (answer == ACK) return true;
                if (answer == CAN || TransferStopped()) return false;
                if (answer == NAK) {
                    if (f.EchoNak) WriteNow(std::string(1, char(NAK)));
                    break;
                }
                if (answer < 0) break;  // silence: send the block again
            }
        }
        WriteNow(std::string(2, char(CAN)));
        return false;
    };
    if (f.StartAtBlockZero && blocks > 0 && !sendUntilAcked(0, 1)) return;
    for (int index = 1; index <= blocks; ++index) {
        if (index == f.SkipBlock) continue;
        if (index == f.CancelAtBlock) {
            WriteNow(std::string(3, char(CAN)));
            return;
        }
        if (!sendUntilAcked(index, index)) return;
        if (index == f.RepeatBlock && !sendUntilAcked(index, index)) return;
    }
    for (int tries = 0; tries < 10; ++tries) {
        WriteNow(std::string(1, char(EOT)));
        const int answer = ReadByte(2000);
        if (answer == ACK) {
            ++Completed;
            return;
        }
        if (answer == CAN || TransferStopped()) return;
    }
}

void ControllerSim::ReceiveFileFromHost(const std::string& name) {
    TransferFaults f;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        f = Faults;
    }
    std::string data;
    int expected = 1;
    int received = 0;
    bool started = false;
    int silences = 0;
    WriteNow(std::string(1, char(NAK)));
    for (;;) {
        const int b = ReadByte(started ? 3000 : 250);
        if (b < 0) {
            if (TransferStopped() || ++silences > (started ? 10 : 240)) return;
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        silences = 0;
        if (b == EOT) {
            bool stored;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                stored = Model.Disk.Store(name, data);
            }
            // The file is on the disk before the sender hears that it arrived.
            WriteNow(std::string(1, char(stored ? ACK : CAN)));
            if (stored) ++Completed;
            return;
        }
        if (b == CAN) return;
        if (b != SOH) continue;
        started = true;
        std::string rest;
        if (!ReadBytes(rest, 131, 1000)) {
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        const int number = uint8_t(rest[0]);
        const int complement = uint8_t(rest[1]);
        unsigned sum = 0;
        for (int i = 2; i < 130; ++i) sum += uint8_t(rest[size_t(i)]);
        if (number + complement != 255 || (sum & 0xFF) != uint8_t(rest[130])) {
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        ++received;
        if (received <= f.NakBlocks) {
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        if (received == f.CancelAtBlock) {
            WriteNow(std::string(3, char(CAN)));
            return;
        }
        if (number == (expected & 0xFF)) {
            data.append(rest, 2, 128);
            ++expected;
            WriteNow(std::string(1, char(ACK)));
        } else if (number == ((expected - 1) & 0xFF)) {
            WriteNow(std::string(1, char(ACK)));  // a repeat of the block we have
        } else {
            WriteNow(std::string(3, char(CAN)));
            return;
        }
    }
}

}  // namespace orbiqa::sim
