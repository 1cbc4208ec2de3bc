// A null-modem cable with a line rate: copies bytes between two pseudo-terminals, each
// direction paced at ten bits a byte, as a serial line would. A pty alone has no pace.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

class PacedRelay {
public:
    // Connects a new pty (for one end) to an existing device (the simulator's), or, with
    // an empty path, to a second new pty.
    PacedRelay(int baud, const std::string& otherDevice = "");
    ~PacedRelay();

    bool Ok() const { return FdA >= 0 && FdB >= 0; }

    // Line statistics since the last reset: when the first byte went from A to B and from
    // B to A, and when the last byte went either way (steady clock, microseconds; 0: none).
    void ResetStats() { FirstAB = FirstBA = Last = 0; }
    int64_t FirstFromA() const { return FirstAB; }
    int64_t FirstFromB() const { return FirstBA; }
    int64_t LastByte() const { return Last; }
    std::string EndA() const { return PathA; }
    // The line loses these occurrences (1 = the first) of the byte value going from A (or
    // from B) from now on: an acknowledgement lost on a noisy line, for example.
    void Lose(bool fromA, char value, std::vector<int> occurrences) { Add({fromA, value, std::move(occurrences), false}); }
    // The line sends these occurrences twice: a duplicated byte.
    void Repeat(bool fromA, char value, std::vector<int> occurrences) { Add({fromA, value, std::move(occurrences), true}); }
    // The line is clean again.
    void ClearFaults() {
        std::lock_guard<std::mutex> lock(FaultMutex);
        Faults.clear();
    }
    std::string EndB() const { return PathB; }

private:
    struct ByteFault {
        bool FromA;
        char Value;
        std::vector<int> At;
        bool Repeats;
        int Seen = 0;
    };
    void Run();
    void Add(ByteFault fault) {
        std::lock_guard<std::mutex> lock(FaultMutex);
        Faults.push_back(std::move(fault));
    }

    int Baud;
    int FdA = -1, FdB = -1;
    int HeldA = -1, HeldB = -1;  // keep the new ptys open while no one else has them
    std::string PathA, PathB;
    std::atomic<bool> Running{true};
    std::atomic<int64_t> FirstAB{0}, FirstBA{0}, Last{0};
    std::mutex FaultMutex;
    std::vector<ByteFault> Faults;
    std::thread Thread;
};
