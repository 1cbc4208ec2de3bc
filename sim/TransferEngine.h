// The controller's side of a block transfer (128-byte blocks, an 8-bit additive checksum,
// ACK/NAK, EOT, CAN) and the faults tests and benchmarks give it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <random>
#include <string>

#include "Firmware.h"
#include "PacedOutput.h"
#include "PtyEndpoint.h"
#include "TargetDisk.h"

namespace orbiqa::sim {

// Faults of the controller's side of a block transfer, for tests and benchmarks.
struct TransferFaults {
    int NakBlocks = 0;         // receiving: answer the first N blocks with NAK
    int CorruptBlock = 0;      // sending: this block (1 = first) goes out with a bad checksum...
    int CorruptTimes = 0;      // ...this many times
    double DropRate = 0;       // sending: each byte of a block is lost with this probability
    double DuplicateRate = 0;  // sending: each byte of a block goes out twice with this probability
    bool Silent = false;       // take the start command, then say nothing
    int CancelAtBlock = 0;     // send CAN instead of this block (sending) or its ACK (receiving)
    bool StartAtBlockZero = false;  // sending: a block numbered 0 comes first
    int SkipBlock = 0;              // sending: this block is never sent
    int RepeatBlock = 0;            // sending: this block goes out twice
    bool EotFirst = false;          // sending: the first NAK is answered with EOT
    bool EchoNak = false;           // sending: every NAK received is echoed
    int DisconnectAtBlock = 0;      // the line drops (an unplugged adapter) instead of this block
                                    // (sending) or its ACK (receiving)
    int Transfers = -1;             // how many of the next transfers have these faults (-1: all)
};

// Sends a file of the disk to the host or receives one from it, on the simulator's thread
// without its lock, reading and writing the pty directly.
class TransferEngine {
public:
    // stopping: whether the simulator stops or drops the line; heard: keeps bytes the host
    // wrote. Both are called with the lock held, which also guards the faults and the disk.
    TransferEngine(std::mutex& mutex, PtyEndpoint& pty, PacedOutput& output, TargetDisk& disk,
                   std::mt19937& random, std::function<bool()> stopping,
                   std::function<void(const char*, size_t)> heard);

    // With the lock held.
    void SetFaults(const TransferFaults& faults) { Faults = faults; }
    // Runs one transfer to its end; firstBytes came with the command line that started it.
    // Returns the bytes that arrived after the transfer's end.
    std::string Run(const Firmware::TransferRequest& request, std::string firstBytes);
    // Transfers finished by the controller's side.
    int Completed() const { return Finished; }

private:
    bool Stopped();
    int ReadByte(int timeoutMs);
    bool ReadBytes(std::string& out, size_t n, int timeoutMs);
    void WriteNow(std::string bytes);
    void WriteBlock(int number, const std::string& data, bool corrupt);
    void FlushAllNow();
    // Closes the device as an unplugged adapter, what is queued for the host unsent.
    void DropLine();
    void SendFileToHost(const std::string& name);
    void ReceiveFileFromHost(const std::string& name);

    std::mutex& Mutex;
    PtyEndpoint& Pty;
    PacedOutput& Output;
    TargetDisk& Disk;
    std::mt19937& Random;
    std::function<bool()> Stopping;
    std::function<void(const char*, size_t)> Heard;
    TransferFaults Faults;
    std::string Backlog;  // bytes read but not yet used by the transfer
    std::atomic<int> Finished{0};
};

}  // namespace orbiqa::sim
