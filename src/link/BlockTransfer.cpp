// Block file transfer over a link: the host's side of the 128-byte checksummed block
// protocol (XMODEM, checksum form), in both directions.
#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include "base/Timing.h"
#include "link/TConnection.h"

namespace orbiqa {

namespace {

// After a silence, a receiver asks for the block again this many times, this far apart.
constexpr int NakRetries = 3;
constexpr int NakIntervalMs = 2000;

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
                                        "File error."};
    const int index = std::abs(code);
    return index <= 8 ? texts[index] : std::string();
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
    CancelRequested = true;
    SendCan(11);
    Drain();
}

int TConnection::WaitForChar(int sendByte, std::initializer_list<int> acceptSet, int maxTries,
                             int timeoutMs) {
    int tries = 0;
    for (;;) {
        if (sendByte != 0) WriteString(Byte(sendByte));
        int c = ReadChar(timeoutMs);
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
    const int got = ReadBlock(buffer, BlockSize, BlockSize * CharTimeout);
    const int sum = ReadChar(BlockTimeout);
    if (got < BlockSize || sum == -1) return -3;
    if (sum != Checksum(buffer)) return -4;
    return number;
}

int TConnection::SendBlock(int number, const uint8_t* data) {
    if (CancelRequested) {
        SendCan(10);
        return -7;
    }
    const int n = number & 0xFF;
    WriteString(Byte(SOH));
    WriteString(Byte(n));
    WriteString(Byte(255 - n));
    WriteBuffer(data, BlockSize);
    WriteString(Byte(Checksum(data)));
    return 0;
}

int TConnection::ReceiveFileBlocks(const std::string& hostPath) {
    CancelRequested = false;
    TransferResult.clear();
    TransferMessage.clear();
    // Let the target's answer to the start command pass, then start from a clean line.
    SleepMs(SettleTicks * 10);
    DiscardInput(BlockTimeout);
    Purge();
    BlockCount = 0;

    // The blocks go to a temporary file beside the destination, which replaces it only when
    // the whole file has arrived: a failed copy never destroys an earlier one.
    QSaveFile file(QString::fromStdString(hostPath));
    if (!file.open(QIODevice::WriteOnly)) {
        SendCan(10);
        return -8;
    }
    int r = WaitForChar(NAK, {SOH, EOT, CAN}, Retries, BlockTimeout);
    if (r == EOT) {
        TransferMessage = "Zero file length.";
        WriteString(Byte(ACK));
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
    int rounds = 0;
    uint8_t buffer[BlockSize];
    for (;;) {
        const int b = ReceiveBlock(buffer);
        if (CancelRequested) {
            TransferMessage = "Canceled by user";
            SendCan(10);
            return -7;
        }
        if (b == expected) {
            WriteString(Byte(ACK));
            rounds = 0;
            if (file.write(reinterpret_cast<const char*>(buffer), BlockSize) != BlockSize) {
                TransferMessage = "File write error";
                SendCan(10);
                return -8;
            }
            BlockCount += 1;
            expected = (expected + 1) % 256;
        } else if (b < 0) {
            DiscardInput(CharTimeout);
            TransferMessage = "Sender timeout, block " + std::to_string(b);
            WriteString(Byte(NAK));
        } else if (b < expected || b == (expected + 255) % 256) {
            // The sender did not hear our ACK and sent the block again (block 255 again
            // where 0 is due, at the wrap): it is acknowledged again and dropped.
            TransferMessage = "Re-sending block " + std::to_string(b);
            WriteString(Byte(ACK));
        } else {
            TransferMessage = "Sender skipped a block " + std::to_string(b) + "/" +
                              std::to_string(expected) + "; cancelling transfer.";
            SendCan(10);
            return -1;
        }
        rounds += 1;
        r = WaitForChar(0, {SOH, EOT, CAN}, 5 * Retries, 20);
        if (r == -1 && !CancelRequested) {
            // Silence: the sender may be waiting for an answer the line lost. A NAK asks
            // for its block again, as receivers of this protocol do; the repeat is then
            // acknowledged and dropped.
            r = WaitForChar(NAK, {SOH, EOT, CAN}, NakRetries, NakIntervalMs);
        }
        if (CancelRequested) {  // pressed while we waited for the next block
            TransferMessage = "Canceled by user";
            SendCan(10);
            return -7;
        }
        if (r == SOH && rounds <= 10) continue;
        if (r == EOT) {
            WriteString(Byte(ACK));
            TransferMessage = "EOT Successful.";
            if (!file.commit()) {
                TransferMessage = "File write error";
                return -8;
            }
            return 0;
        }
        // Abandoned: the sender is told, so that what comes next is no block to it.
        if (r == SOH) {
            SendCan(10);
            return -1;
        }
        TransferMessage = "Synchro invalid.";
        if (r != CAN) SendCan(10);
        return -6;
    }
}

int TConnection::SendFileBlocks(const std::string& hostPath) {
    CancelRequested = false;
    TransferResult.clear();
    BlockCount = 0;
    TransferMessage.clear();
    QFile file(QString::fromStdString(hostPath));
    if (!file.open(QIODevice::ReadOnly)) {
        TransferMessage = "File open error";
        SendCan(10);
        return -8;
    }
    Purge();
    int r = WaitForChar(0, {NAK, CAN}, 10 * Retries, BlockTimeout);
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
    do {
        BlockCount += 1;
        number += 1;
        n = file.read(reinterpret_cast<char*>(buffer), BlockSize);
        if (n < 0) {
            TransferMessage = "File Read Error";
            SendCan(10);
            return -8;
        }
        if (n == 0) break;
        std::fill(buffer + n, buffer + BlockSize, SUB);
        tries = 0;
        do {
            SendBlock(number, buffer);
            r = WaitForChar(0, {ACK, NAK, CAN}, Retries, 5 * CharTimeout);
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
    Drain();
    TransferResult = TransferResultText(code);
    return code;
}

int TConnection::ReceiveFile(const std::string& hostPath, const std::string&) {
    BlockCount = 0;
    return FinishTransfer(ReceiveFileBlocks(hostPath));
}

int TConnection::SendFile(const std::string& hostPath, const std::string&) {
    BlockCount = 0;
    return FinishTransfer(SendFileBlocks(hostPath));
}

}  // namespace orbiqa
