// Block file transfer over a link: the host's side of the 128-byte checksummed block
// protocol (XMODEM, checksum form), in both directions.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/Timing.h"
#include "link/TConnection.h"

namespace orbiqa {

namespace {

// Between blocks the receiver waits SilenceSlices ms per retry of the link's settings (4 s with
// the defaults) before it asks for the block again with a NAK, and gives up after SilentRounds
// such NAKs: together longer than a sender waits before it repeats a block on its own (10 s).
constexpr int SilenceSlices = 80;
constexpr int SilentRounds = 3;
// More packets than this in a row that bring no new block end a receive.
constexpr int MaxFailures = 10;
// The line counts as quiet after this many character times without a byte (at least
// QuietFloorUs): a duplicated or inserted byte follows the one before it at once.
constexpr double QuietChars = 2.0;
constexpr int QuietFloorUs = 100;
// A line that paces its bytes as a serial line does cannot bring the answer to a block before
// the block has crossed it, 132 character times after it was written; 128 leaves room for
// two ends whose rates are 3% apart. A pseudo-terminal straight to its peer answers sooner.
constexpr double BlockCrossingChars = 128.0;

constexpr int SOH = 0x01;
constexpr int EOT = 0x04;
constexpr int ACK = 0x06;
constexpr int NAK = 0x15;
constexpr int CAN = 0x18;
constexpr uint8_t SUB = 0x1A;
constexpr int BlockSize = 128;
// Upper bound of bytes thrown away by one discard of input.
constexpr int DiscardLimit = 4096;

uint8_t Checksum(const uint8_t* data) {
    unsigned sum = 0;
    for (int i = 0; i < BlockSize; ++i) sum += data[i];
    return uint8_t(sum & 0xFF);
}

std::string Byte(int b) { return std::string(1, char(uint8_t(b))); }

// The quiet windows are a fraction of a millisecond at high rates: while a transfer runs the
// thread's sleeps end on time instead of up to the kernel's default 50 µs late.
class PreciseSleeps {
public:
    PreciseSleeps() : Saved(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) { prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0); }
    ~PreciseSleeps() {
        if (Saved > 0) prctl(PR_SET_TIMERSLACK, Saved, 0, 0, 0);
    }
    PreciseSleeps(const PreciseSleeps&) = delete;
    PreciseSleeps& operator=(const PreciseSleeps&) = delete;

private:
    long Saved;
};

// Where a received file is saved before it takes the destination's place. QSaveFile writes
// through a symbolic link, into the file the link points to; a destination that is a link is
// replaced itself instead, so the file is saved under a free name beside it first.
QString SavePathFor(const QString& destination) {
    if (!QFileInfo(destination).isSymLink()) return destination;
    for (int i = 0;; ++i) {
        const QString candidate = destination + ".part" + QString::number(i);
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink()) return candidate;
    }
}

// Puts the whole received file in place. Saved beside a link, it is then renamed over the link:
// a rename replaces the link, never what it points to. False, with the reason, on failure.
bool CommitReceived(QSaveFile& file, const QString& destination, std::string& error) {
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    if (file.fileName() == destination) return true;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(destination).constData()) == 0)
        return true;
    error = std::strerror(errno);
    QFile::remove(file.fileName());
    return false;
}

}  // namespace

std::string TConnection::TransferResultText(int code) {
    static const char* const texts[] = {"Transfer successful.",
                                        "Timeout waiting for synchronization.",
                                        "Checksum mismatch.",
                                        "Bad complement block number.",
                                        "Zero file length.",
                                        "Transfer canceled.",
                                        "Invalid synchronization character.",
                                        "Transfer canceled by user.",
                                        "File error.",
                                        "File shorter than its listed size.",
                                        "Device disconnected."};
    const int index = std::abs(code);
    return index < int(std::size(texts)) ? texts[index] : std::string();
}

void TConnection::SendCan(int times) {
    for (int i = 0; i < times; ++i) WriteString(Byte(CAN));
}

void TConnection::Drain() {
    for (int i = 0; i < 301 && !ReadString(false).empty(); ++i) {
    }
}

void TConnection::DiscardInput(int timeoutMs) {
    for (int i = 0; i < DiscardLimit && ReadChar(timeoutMs) != -1; ++i) {
    }
}

void TConnection::CancelTransfer() {
    // Any thread may cancel (the progress window's Cancel while the transfer waits on its
    // line thread): the flag, and the CAN bytes at once, whole, through the write lock, so
    // that the target stops sending. Only the transfer's own thread reads the line: it drains
    // what still comes when it ends (FinishTransfer).
    CancelRequested = true;
    uint8_t cans[11];
    std::fill(std::begin(cans), std::end(cans), uint8_t(CAN));
    WriteBuffer(cans, int(std::size(cans)));
}

int TConnection::WaitForChar(int sendByte, std::initializer_list<int> acceptSet, int maxTries,
                             int timeoutMs, int64_t dropBeforeUs) {
    int tries = 0;
    for (;;) {
        if (sendByte != 0) WriteString(Byte(sendByte));
        int c = ReadChar(timeoutMs);
        while (c >= 0 && dropBeforeUs != 0 && SteadyUs() < dropBeforeUs && !CancelRequested)
            c = ReadChar(timeoutMs);
        if (c > 0 && c == sendByte) c = ReadChar(timeoutMs);  // the target echoed our byte
        if (c >= 0) tries = 0;
        else c = 0;
        tries += 1;
        if (CancelRequested) return -1;
        if (std::find(acceptSet.begin(), acceptSet.end(), c) != acceptSet.end()) return c;
        if (tries > maxTries) return -1;
    }
}

int TConnection::ReceiveBlock(uint8_t* buffer) {
    const int number = ReadChar(CharTimeout);
    const int complement = ReadChar(CharTimeout);
    if (number == -1 || complement == -1) return -1;
    if (number != 255 - complement) return -2;
    // The data and its checksum in one read: one wake-up less a block.
    uint8_t withSum[BlockSize + 1];
    const int got = ReadBlock(withSum, BlockSize + 1, BlockSize * CharTimeout + BlockTimeout);
    if (got < BlockSize + 1) return -3;
    std::copy(withSum, withSum + BlockSize, buffer);
    if (withSum[BlockSize] != Checksum(buffer)) return -4;
    return number;
}

int TConnection::SendBlock(int number, const uint8_t* data) {
    if (CancelRequested) {
        SendCan(10);
        return -7;
    }
    // One write for the whole block: five system calls a block cost throughput at high rates.
    const int n = number & 0xFF;
    uint8_t block[BlockSize + 4];
    block[0] = SOH;
    block[1] = uint8_t(n);
    block[2] = uint8_t(255 - n);
    std::copy(data, data + BlockSize, block + 3);
    block[BlockSize + 3] = Checksum(data);
    LastCommand.clear();  // no command is waiting for its echo
    WriteBuffer(block, BlockSize + 4);
    return 0;
}

int TConnection::QuietUs() const {
    return std::max(QuietFloorUs, int(QuietChars * MsPerChar * 1000.0));
}

int64_t TConnection::BlockCrossingUs() const { return int64_t(BlockCrossingChars * MsPerChar * 1000.0); }

int TConnection::ByteWithinQuiet() {
    SleepUs(QuietUs());
    const std::string c = ReadString(true);
    return c.empty() ? -1 : uint8_t(c[0]);
}

void TConnection::DropStaleInput() {
    for (int i = 0; i < DiscardLimit / 64; ++i) {
        SleepUs(QuietUs());
        if (ReadString(false).empty()) return;
    }
}

int TConnection::AwaitPacketStart(int answer) {
    const int silenceMs = SilenceSlices * std::max(1, Retries);
    for (int silences = 0;;) {
        int c = -1;
        for (int waited = 0; c < 0 && waited <= silenceMs && !CancelRequested && IsOpen(); waited += 20)
            c = ReadChar(20);
        // A target that echoes what it hears sends our answer back first.
        if (c >= 0 && c == answer) {
            answer = -1;
            continue;
        }
        if (c >= 0 || CancelRequested || !IsOpen()) return c;
        if (++silences > SilentRounds) return -1;
        // The sender may be waiting for an answer the line lost: a NAK asks for its block again.
        TransferMessage = "Waiting for the sender...";
        WriteString(Byte(NAK));
        answer = NAK;
    }
}

int TConnection::ReceiveFileBlocks(const std::string& hostPath, int64_t expectedSize) {
    CancelRequested = false;
    TransferResult.clear();
    TransferMessage.clear();
    // Let the target's answer to the start command pass, then start from a clean line.
    SleepMs(int(std::min<int64_t>(int64_t(SettleTicks) * 10, INT_MAX)));
    DiscardInput(BlockTimeout);
    Purge();
    Unread.clear();
    BlockCount = 0;

    // The blocks go to a temporary file beside the destination, which replaces it only when
    // the whole file has arrived: a failed copy never destroys an earlier one.
    const QString destination = QString::fromStdString(hostPath);
    QSaveFile file(SavePathFor(destination));
    std::string commitError;
    if (!file.open(QIODevice::WriteOnly)) {
        TransferMessage = "Cannot create " + hostPath + ": " + file.errorString().toStdString();
        SendCan(10);
        return TransferHostFileError;
    }
    int r = WaitForChar(NAK, {SOH, EOT, CAN}, Retries, BlockTimeout);
    if (r == EOT) {
        WriteString(Byte(ACK));
        // A file the target listed as empty arrives as nothing but its end: an empty file.
        if (expectedSize == 0 && CommitReceived(file, destination, commitError)) return 0;
        TransferMessage = "Zero file length.";
        return -4;
    }
    if (r == CAN) {
        TransferMessage = "Transfer canceled.";
        return -5;
    }
    if (r != SOH) {
        TransferMessage = "Synchro timeout.";
        SendCan(10);  // a sender that starts late must not find a receiver waiting for it
        return -1;
    }
    TransferActive = true;
    int expected = 1;
    int failures = 0;  // packets in a row that were not the next block
    uint8_t buffer[BlockSize];
    // Every packet is one answer's worth: a block header, an EOT or a CAN counts only as the
    // first byte after our answer, and only when the line falls quiet after the packet. The
    // sender says nothing more until it is answered, so a byte arriving right after a block's
    // checksum means that what seemed a block was shifted by a lost or an extra byte; a 0x04
    // or a 0x18 among a block's bytes is data.
    for (;;) {
        int answer = NAK;
        bool stored = false;
        if (r == SOH) {
            const int b = ReceiveBlock(buffer);
            if (CancelRequested) {
                TransferMessage = "Canceled by user";
                SendCan(10);
                return -7;
            }
            // A block followed at once by another block or by the end is whole too: a sender
            // that took a stale answer for ours went on without waiting.
            const int next = b >= 0 ? ByteWithinQuiet() : -1;
            const bool whole = b >= 0 && (next == -1 || next == SOH || next == EOT);
            if (whole && next >= 0) Unread.assign(1, char(next));
            if (!whole) {
                DiscardInput(CharTimeout);
                TransferMessage = b < 0 ? "Sender timeout, block " + std::to_string(b)
                                        : "Block " + std::to_string(b) + " arrived with extra bytes";
            } else if (b == expected) {
                answer = ACK;
                if (file.write(reinterpret_cast<const char*>(buffer), BlockSize) != BlockSize) {
                    TransferMessage = "Cannot write " + hostPath + ": " + file.errorString().toStdString();
                    SendCan(10);
                    return TransferHostFileError;
                }
                BlockCount += 1;
                expected = (expected + 1) % 256;
                stored = true;
            } else if (b == (expected + 255) % 256) {
                // The sender did not hear our ACK and sent the block again: it is
                // acknowledged again and dropped.
                TransferMessage = "Re-sending block " + std::to_string(b);
                answer = ACK;
            } else {
                TransferMessage = "Sender skipped a block " + std::to_string(b) + "/" +
                                  std::to_string(expected) + "; cancelling transfer.";
                SendCan(10);
                return -1;
            }
        } else if (r == EOT) {
            // The end, believed only when it stands alone.
            if (ByteWithinQuiet() < 0) {
                WriteString(Byte(ACK));
                if (expectedSize >= 0 && int64_t(BlockCount) * BlockSize < expectedSize) {
                    TransferMessage = "Received " + std::to_string(int64_t(BlockCount) * BlockSize) + " of " +
                                      std::to_string(expectedSize) + " bytes";
                    return TransferTooShort;
                }
                TransferMessage = "EOT Successful.";
                if (!CommitReceived(file, destination, commitError)) {
                    TransferMessage = "Cannot write " + hostPath + ": " + commitError;
                    return TransferHostFileError;
                }
                return 0;
            }
            DiscardInput(CharTimeout);
        } else if (r == CAN) {
            // The sender giving up: a CAN alone, or followed by more.
            const int after = ByteWithinQuiet();
            if (after < 0 || after == CAN) {
                TransferMessage = "Synchro invalid.";
                return -6;
            }
            DiscardInput(CharTimeout);
        } else {
            // Not the start of a packet: let the rest of whatever it was pass, then ask again.
            DiscardInput(CharTimeout);
        }
        if (CancelRequested) {
            TransferMessage = "Canceled by user";
            SendCan(10);
            return -7;
        }
        if (!IsOpen()) return -1;
        failures = stored ? 0 : failures + 1;
        if (failures > MaxFailures) {
            SendCan(10);
            return -1;
        }
        WriteString(Byte(answer));
        r = AwaitPacketStart(answer);
        if (CancelRequested) {  // pressed while we waited for the next block
            TransferMessage = "Canceled by user";
            SendCan(10);
            return -7;
        }
        if (r < 0) {
            // Abandoned: the sender is told, so that what comes next is no block to it.
            TransferMessage = "Synchro invalid.";
            if (IsOpen()) SendCan(10);
            return -6;
        }
    }
}

int TConnection::SendFileBlocks(const std::string& hostPath) {
    CancelRequested = false;
    TransferResult.clear();
    BlockCount = 0;
    TransferMessage.clear();
    QFile file(QString::fromStdString(hostPath));
    if (!file.open(QIODevice::ReadOnly)) {
        TransferMessage = "Cannot read " + hostPath + ": " + file.errorString().toStdString();
        SendCan(10);
        return TransferHostFileError;
    }
    Purge();
    const int startTries = SenderStartMs > 0 ? std::max(1, SenderStartMs / std::max(1, BlockTimeout)) : 10 * Retries;
    int r = WaitForChar(0, {NAK, CAN}, startTries, BlockTimeout);
    if (r == -1) {
        TransferMessage = "Synchro timeout.";
        return -1;
    }
    if (r == CAN) {
        TransferMessage = "<> Nak.";
        return -6;
    }
    if (file.size() == 0) {
        TransferMessage = "END of file.";
        WriteString(Byte(EOT));
        WaitForChar(0, {NAK, CAN}, Retries, CharTimeout);
        return 0;
    }
    TransferActive = true;
    int number = 0;
    int tries = 0;
    qint64 n = 0;
    uint8_t buffer[BlockSize];
    // The last block's answer took at least the block's time on the line: the line paces its
    // bytes, so a byte that comes sooner after the next block cannot answer it and is dropped
    // as it comes, instead of waiting for the line to fall quiet before each block. A block
    // that got no such answer (a pseudo-terminal straight to its peer, a fault) waits again.
    bool paced = false;
    do {
        BlockCount += 1;
        number += 1;
        n = file.read(reinterpret_cast<char*>(buffer), BlockSize);
        if (n < 0) {
            TransferMessage = "Cannot read " + hostPath + ": " + file.errorString().toStdString();
            SendCan(10);
            return TransferHostFileError;
        }
        if (n == 0) break;
        std::fill(buffer + n, buffer + BlockSize, SUB);
        tries = 0;
        do {
            // An answer that came before this block was sent (a duplicated ACK, a NAK
            // repeated while the receiver waited) must not be taken for its answer.
            if (paced) Drain();
            else DropStaleInput();
            const int64_t sent = SteadyUs();
            SendBlock(number, buffer);
            r = WaitForChar(0, {ACK, NAK, CAN}, Retries, 5 * CharTimeout, paced ? sent + BlockCrossingUs() : 0);
            paced = r == ACK && SteadyUs() - sent >= BlockCrossingUs();
            tries += 1;
            if (CancelRequested) {
                TransferMessage = "User canceled transfer";
                SendCan(10);
                return -7;
            }
        } while (r != ACK && r != -1 && tries <= Retries);
    } while (n == BlockSize && r >= 0 && tries <= Retries);
    if (r == -1 || tries > Retries) {
        // Abandoned: the receiver is told, so that the line end ending the attempt does not
        // land in its block buffer.
        SendCan(10);
        return -1;
    }
    DropStaleInput();
    WriteString(Byte(EOT));
    r = WaitForChar(0, {ACK, NAK, CAN}, Retries, CharTimeout);
    if (r == ACK) {
        TransferMessage = "OK:  END of file.";
        return 0;
    }
    TransferMessage = "<> ACK.";
    if (r != CAN) SendCan(10);
    return -6;
}

int TConnection::FinishTransfer(int code) {
    TransferActive = false;
    Unread.clear();
    // Whatever the protocol made of it, a transfer the device left is ended by that.
    if (code != 0 && DeviceLost) {
        code = TransferDeviceLost;
        TransferMessage = LastError;
    }
    Drain();
    TransferResult = TransferResultText(code);
    return code;
}

int TConnection::ReceiveFile(const std::string& hostPath, const std::string&, int64_t expectedSize) {
    const PreciseSleeps precise;
    BlockCount = 0;
    return FinishTransfer(ReceiveFileBlocks(hostPath, expectedSize));
}

int TConnection::SendFile(const std::string& hostPath, const std::string&) {
    const PreciseSleeps precise;
    BlockCount = 0;
    return FinishTransfer(SendFileBlocks(hostPath));
}

}  // namespace orbiqa
