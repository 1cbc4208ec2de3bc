// A noisy null-modem cable: copies bytes between two pseudo-terminals at a line rate, as
// PacedRelay does, and spoils one byte in a given number on average, in both directions.
// A spoiled byte has one bit flipped, is lost, arrives twice, or has a stray byte put before
// it; which byte and which fault come from a seeded generator, one per direction, so the
// same seed spoils the same bytes of the same stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class FaultRelay {
public:
    enum Fault { Flip, Drop, Duplicate, Insert, FaultKinds };

    // rate: one fault per that many bytes on average (0: a clean line). otherDevice: the
    // device at end B (the simulator's); empty for a second new pty.
    FaultRelay(int baud, double rate, uint64_t seed, const std::string& otherDevice = "");
    ~FaultRelay();
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    bool Ok() const { return FdA >= 0 && FdB >= 0; }
    std::string EndA() const { return PathA; }
    std::string EndB() const { return PathB; }

    // Bytes read from A (fromA) or from B so far, and the faults done to them.
    int64_t Bytes(bool fromA) const { return Read[fromA ? 0 : 1]; }
    int Faults(bool fromA, Fault kind) const { return Done[fromA ? 0 : 1][kind]; }
    int Faults(bool fromA) const;

private:
    void Run();

    int Baud;
    double Rate;
    uint64_t Seed;
    int FdA = -1, FdB = -1;
    int HeldA = -1, HeldB = -1;  // keep the new ptys open while no one else has them
    std::string PathA, PathB;
    std::atomic<bool> Running{true};
    std::atomic<int64_t> Read[2]{};
    std::atomic<int> Done[2][FaultKinds]{};
    std::thread Thread;
};
