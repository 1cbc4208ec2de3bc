/*
 * Plays the controller's side of a 128-byte block transfer over the pty. Run applies the fault
 * settings for one transfer, then either sends a disk file to the host or receives one and stores
 * it on the disk. Every read goes through ReadByte, which uses Backlog first and otherwise reads
 * the pty until a deadline. Every write goes through WriteNow, which queues the bytes and drains
 * them at once. The shared mutex is held only around the faults, the disk, the output queue, the
 * pty's open state and the callbacks, never across a pty read, so the simulator can change faults
 * or stop while a transfer waits.
 */
#include "TransferEngine.h"

#include <QFile>
#include <cstdint>

namespace orbiqa::sim {

namespace {
constexpr int SOH = 0x01, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;
// Pads the last block of a file to 128 bytes: a 300-byte file goes out as three blocks, and the
// third holds 44 data bytes and 84 SUB bytes.
constexpr char SUB = 0x1A;
}  // namespace

TransferEngine::TransferEngine(std::mutex& mutex, PtyEndpoint& pty, PacedOutput& output,
                               TargetDisk& disk, std::mt19937& random,
                               std::function<bool()> stopping,
                               std::function<void(const char*, size_t)> heard)
    : Mutex(mutex),
      Pty(pty),
      Output(output),
      Disk(disk),
      Random(random),
      Stopping(std::move(stopping)),
      Heard(std::move(heard)) {}

// True when the stopping callback says so or the pty is closed, for instance by DropLine; every
// wait loop checks it, so a transfer ends soon after either happens.
bool TransferEngine::Stopped() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Stopping() || !Pty.IsOpen();
}

// Marks everything already queued as due and drains it, such as the reply to the command that
// started the transfer, so no paced bytes arrive mixed into the blocks.
void TransferEngine::FlushAllNow() {
    std::unique_lock<std::mutex> lock(Mutex);
    Output.MakeAllDue();
    Output.Drain(lock);
}

// The queue is cleared before the close, so bytes still waiting for the host are lost, as when an
// adapter is pulled.
void TransferEngine::DropLine() {
    std::lock_guard<std::mutex> lock(Mutex);
    Output.Clear();
    Pty.Close();
}

// Returns the next byte as 0..255, or -1 when the deadline passes or the transfer should stop;
// Backlog is used before the pty is touched, so bytes that came with the command line are read
// first.
int TransferEngine::ReadByte(int timeoutMs) {
    const int64_t deadline = PacedOutput::NowUs() + int64_t(timeoutMs) * 1000;
    while (Backlog.empty()) {
        if (Stopped()) return -1;
        const int64_t left = deadline - PacedOutput::NowUs();
        if (left <= 0) return -1;
        char buffer[4096];
        // Reads without the lock and waits at most what is left of the deadline; an empty or
        // failed read loops back to the stop and deadline checks.
        const ssize_t n = Pty.Read(buffer, sizeof buffer, left);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(Mutex);
        // Heard gets the bytes unchanged, and only the copy the transfer reads goes through
        // ScrambleIfRatesDiffer.
        Heard(buffer, size_t(n));
        std::string bytes(buffer, size_t(n));
        Output.ScrambleIfRatesDiffer(bytes);
        Backlog += bytes;
    }
    const int b = uint8_t(Backlog[0]);
    Backlog.erase(0, 1);
    return b;
}

// Either all n bytes arrive or the result is false; each byte gets its own full timeout, so a slow
// trickle can take up to n times timeoutMs.
bool TransferEngine::ReadBytes(std::string& out, size_t n, int timeoutMs) {
    out.clear();
    while (out.size() < n) {
        const int b = ReadByte(timeoutMs);
        if (b < 0) return false;
        out += char(b);
    }
    return true;
}

void TransferEngine::WriteNow(std::string bytes) {
    std::unique_lock<std::mutex> lock(Mutex);
    Output.Enqueue(std::move(bytes), 0);
    // Paced or not, the bytes go out before the transfer reads its answer.
    Output.Drain(lock);
}

// The frame is SOH, the block number modulo 256, its complement to 255, the 128 data bytes and the
// low byte of their sum, so block 3 starts 01 03 FC. With corrupt set, one is added to the
// checksum, so the receiver's check fails.
void TransferEngine::WriteBlock(int number, const std::string& data, bool corrupt) {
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
        // The rates are read under the lock because SetFaults changes them under it.
        std::lock_guard<std::mutex> lock(Mutex);
        drop = Faults.DropRate;
        duplicate = Faults.DuplicateRate;
    }
    if (drop > 0 || duplicate > 0) {
        std::uniform_real_distribution<double> chance(0, 1);
        std::string faulty;
        // Loss and duplication act on every byte of the frame, header and checksum included, so
        // the host sees a shorter or longer block, not only a wrong checksum.
        for (char c : block) {
            if (chance(Random) < drop) continue;
            faulty += c;
            if (chance(Random) < duplicate) faulty += c;
        }
        block.swap(faulty);
    }
    WriteNow(block);
}

// firstBytes becomes the start of Backlog; whatever is still unread when the transfer ends is
// returned as the caller's next input.
std::string TransferEngine::Run(const Firmware::TransferRequest& request, std::string firstBytes) {
    Backlog = std::move(firstBytes);
    FlushAllNow();
    TransferFaults saved;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // With Transfers at 2, this transfer has the faults and saved holds 1, the next one saves
        // 0, and the third finds 0 and runs with no faults; -1 is never lowered.
        saved = Faults;
        // The faults hold for this transfer while any of their count is left.
        if (Faults.Transfers == 0)
            Faults = TransferFaults{};
        else if (Faults.Transfers > 0)
            --saved.Transfers;
        // A silent transfer reads and sends nothing; the faults are restored at once with their
        // count already lowered, so it still uses up one counted transfer.
        if (Faults.Silent) {
            Faults = saved;
            return {};
        }
    }
    if (request.ToHost)
        SendFileToHost(request.Name);
    else
        ReceiveFileFromHost(request.Name);
    // Bytes left unread go back to the caller, and the faults are restored under the lock with
    // their lowered count.
    std::string after;
    after.swap(Backlog);
    std::lock_guard<std::mutex> lock(Mutex);
    Faults = saved;
    return after;
}

// Looks the file up before waiting, so a missing or unreadable file is known by the time the
// receiver's NAK comes and is answered with two CANs.
void TransferEngine::SendFileToHost(const std::string& name) {
    TransferFaults f;
    std::string path;
    bool found;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        f = Faults;
        found = Disk.Resolve(name, path, true);
    }
    QFile file(QString::fromStdString(path));
    const bool readable = found && file.open(QIODevice::ReadOnly);
    const std::string data = readable ? file.readAll().toStdString() : std::string();

    // Wait for the receiver's NAK (it repeats it); a minute at most.
    for (int waited = 0;; ++waited) {
        // Each wait lasts one second and any byte other than NAK or CAN is ignored, so the wait
        // gives up after about a minute.
        const int b = ReadByte(1000);
        if (b == NAK) break;
        if (b == CAN || waited > 60 || Stopped()) return;
    }
    if (!readable) {
        WriteNow(std::string(2, char(CAN)));  // no such file: the receiver stops at once
        return;
    }
    if (f.EchoNak) WriteNow(std::string(1, char(NAK)));
    // EotFirst ends the transfer at once: the receiver's single answer is read and dropped, and
    // the transfer is not counted as finished.
    if (f.EotFirst) {
        WriteNow(std::string(1, char(EOT)));
        ReadByte(2000);
        return;
    }
    // Rounded up; an empty file gives 0 blocks and goes straight to EOT.
    const int blocks = int((data.size() + 127) / 128);
    // Sends data block index (1 = first) under the header number. It tries up to 20 times,
    // retrying on NAK or two seconds of silence and reading past other bytes, then cancels with
    // two CANs. CorruptTimes is spent one per try, so with CorruptTimes 2 the first two tries
    // carry a bad checksum and the third is good.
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
                if (answer == CAN || Stopped()) return false;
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
    // With StartAtBlockZero the first block's data goes out numbered 0, before the usual block 1.
    if (f.StartAtBlockZero && blocks > 0 && !sendUntilAcked(0, 1)) return;
    // SkipBlock leaves a gap in the numbering, while CancelAtBlock and DisconnectAtBlock act in
    // place of the block itself.
    for (int index = 1; index <= blocks; ++index) {
        if (index == f.SkipBlock) continue;
        if (index == f.CancelAtBlock) {
            WriteNow(std::string(3, char(CAN)));
            return;
        }
        if (index == f.DisconnectAtBlock) {
            DropLine();
            return;
        }
        if (!sendUntilAcked(index, index)) return;
        // RepeatBlock sends a block that was already acknowledged a second time, under the same
        // number.
        if (index == f.RepeatBlock && !sendUntilAcked(index, index)) return;
    }
    // Up to ten EOTs, each waiting two seconds for an answer; only an ACK counts the transfer as
    // finished.
    for (int tries = 0; tries < 10; ++tries) {
        WriteNow(std::string(1, char(EOT)));
        const int answer = ReadByte(2000);
        if (answer == ACK) {
            ++Finished;
            return;
        }
        if (answer == CAN || Stopped()) return;
    }
}

// The receiver opens with a NAK and repeats it on silence: every 250 ms for about a minute before
// the first SOH, then every three seconds up to ten times. Each block is checked, counted and then
// acknowledged, refused or cancelled as the faults and its number decide. EOT stores what was
// collected.
void TransferEngine::ReceiveFileFromHost(const std::string& name) {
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
            if (Stopped() || ++silences > (started ? 10 : 240)) return;
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        silences = 0;
        if (b == EOT) {
            bool stored;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                stored = Disk.Store(name, data);
            }
            // The file is on the disk before the sender hears that it arrived.
            WriteNow(std::string(1, char(stored ? ACK : CAN)));
            // Store refuses a bad name or a locked file, and the sender then gets CAN instead of
            // ACK.
            if (stored) ++Finished;
            return;
        }
        if (b == CAN) return;
        // Bytes between blocks that are neither SOH, EOT nor CAN are skipped.
        if (b != SOH) continue;
        started = true;
        std::string rest;
        // The rest of a block is the number, the complement, 128 data bytes and the checksum; if
        // any of them is more than a second late, the block is refused with NAK.
        if (!ReadBytes(rest, 131, 1000)) {
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        const int number = uint8_t(rest[0]);
        const int complement = uint8_t(rest[1]);
        unsigned sum = 0;
        for (int i = 2; i < 130; ++i) sum += uint8_t(rest[size_t(i)]);
        // Block 1 arrives as 01 FE, since 1 + 254 = 255.
        if (number + complement != 255 || (sum & 0xFF) != uint8_t(rest[130])) {
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        // received counts every block that passed the checks, repeats included, so NakBlocks,
        // CancelAtBlock and DisconnectAtBlock follow the order of arrival, not the block number.
        ++received;
        if (received <= f.NakBlocks) {
            WriteNow(std::string(1, char(NAK)));
            continue;
        }
        if (received == f.CancelAtBlock) {
            WriteNow(std::string(3, char(CAN)));
            return;
        }
        if (received == f.DisconnectAtBlock) {
            DropLine();
            return;
        }
        // The number is compared modulo 256, so the 256th block, numbered 0, is accepted when
        // expected is 256.
        if (number == (expected & 0xFF)) {
            data.append(rest, 2, 128);
            ++expected;
            WriteNow(std::string(1, char(ACK)));
        } else if (number == ((expected - 1) & 0xFF)) {
            WriteNow(std::string(1, char(ACK)));  // a repeat of the block we have
        } else {
            // Any other number is out of sequence, and the transfer is cancelled.
            WriteNow(std::string(3, char(CAN)));
            return;
        }
    }
}

}  // namespace orbiqa::sim
