// Fixtures of the tests that talk to the simulated controller: connection strings to it, a
// connection object on it, the folders of a transfer, byte patterns and their comparison.
#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "ControllerSim.h"
#include "TestSupport.h"
#include "connections/ConnectionSpec.h"
#include "connections/TConnectionObject.h"

namespace orbiqa::test {

// The connection string of a serial connection to sim; the high rate keeps time-outs short.
inline std::string ConnectionTo(const sim::ControllerSim& sim, int baud = 115200) {
    return ConnectionSpec::Serial(sim.DevicePath(), baud).Format();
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

}  // namespace orbiqa::test
