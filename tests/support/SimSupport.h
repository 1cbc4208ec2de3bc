// Fixtures of the tests that talk to the simulated controller: connection strings to it, a
// connection object on it, the folders of a transfer, byte patterns and their comparison.
#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ControllerSim.h"
#include "TestSupport.h"
#include "connections/ConnectionSpec.h"
#include "connections/TConnectionObject.h"

namespace orbiqa::test {

// The connection string of a serial connection to sim; the high rate keeps time-outs short.
inline std::string ConnectionTo(const sim::ControllerSim& sim, int baud = 115200) {
    return ConnectionSpec::Serial(sim.DevicePath(), baud).Format();
}

// Lets events run until sim has received needle (the window thread's work goes on meanwhile).
inline bool Received(const sim::ControllerSim& sim, const std::string& needle, int timeoutMs = 2000) {
    return WaitUntil([&] { return sim.Received().find(needle) != std::string::npos; }, timeoutMs);
}

// A steady clock in milliseconds, for measuring how long something took.
inline int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A simulator of a personality and a connection object on it (not opened), in a private
// settings store.
struct SimConnection {
    explicit SimConnection(const std::string& personality, int baud = 115200) : Sim(personality) {
        EXPECT_TRUE(Sim.Start());
        Object.ConnectionString = ConnectionTo(Sim, baud);
    }
    TempStore Store;
    sim::ControllerSim Sim;
    TConnectionObject Object{"test"};
};

// The controller's disk and a host folder of a transfer.
struct TransferFolders {
    QString OnDisk(const char* name) const { return Disk.path() + "/" + name; }
    QString OnHost(const char* name) const { return Host.path() + "/" + name; }
    std::string HostPath(const char* name) const { return OnHost(name).toStdString(); }
    QTemporaryDir Disk, Host;
};

// n bytes of every value, in an order that shows a shifted or dropped byte.
inline std::string Pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char((i * 7 + i / 256) & 0xFF);
    return s;
}

// Compares files without printing kilobytes of bytes when they differ.
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at;
}

// What a simulated robot holds of its stations, one entry a value: "A0 SPO_[1]", "b2 PIT_[0]"
// (letter and set), and the scanning globals ("_MT_"). Compared before and after an
// operation, it shows every value that operation changed on the robot, whatever the host
// believes it wrote.
inline std::map<std::string, int> StationState(sim::ControllerSim& sim) {
    std::map<std::string, int> state;
    sim.WithFirmware([&](sim::Firmware& fw) {
        const sim::StationTable& t = fw.WorkingStations;
        state["_ST_"] = t.ScannerType;
        state["_MT_"] = t.WaferThickness;
        state["_BT_[0]"] = t.BeamThresholds[0];
        state["_BT_[1]"] = t.BeamThresholds[1];
        for (const auto& [key, station] : t.Stations)
            for (const auto& [mnemonic, values] : station.Values)
                for (size_t i = 0; i < values.size(); ++i)
                    state[std::string(1, key.Letter) + std::to_string(key.Set) + " " + mnemonic + "[" +
                          std::to_string(i) + "]"] = values[i];
    });
    return state;
}

// The entries of two states that differ, or are only in one of them.
inline std::vector<std::string> StateChanges(const std::map<std::string, int>& before,
                                             const std::map<std::string, int>& after) {
    std::vector<std::string> out;
    for (const auto& [key, value] : before)
        if (!after.count(key) || after.at(key) != value) out.push_back(key);
    for (const auto& [key, value] : after)
        if (!before.count(key)) out.push_back(key);
    return out;
}

}  // namespace orbiqa::test
