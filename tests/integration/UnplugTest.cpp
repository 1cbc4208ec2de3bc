// The adapter pulled out in the middle of each operation a technician runs: the operation
// ends, the device that went away is named, no partial file is left and nothing stays busy,
// and the connection opens again once the adapter is back at the same path.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/SimSupport.h"
#include "../support/TestSupport.h"
#include "stations/TRobotStations.h"
#include "tools/TDiagnosticsModel.h"
#include "tools/TSequenceEngine.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// Far beyond every time-out of the operations: only a hang gets near it.
constexpr int HangGuardMs = 60000;

// A controller reached through a stable device name (as an adapter's udev name), a connection
// on it that tells when the device goes and comes back, the controller's disk and a host folder.
struct Bench : TransferFolders {
    explicit Bench(const std::string& personality) : Sim(personality) {
        Sim.SetDisk(Disk.path().toStdString());
        EXPECT_TRUE(Sim.Start());
        Device = LinkDir.path().toStdString() + "/adapter";
        EXPECT_TRUE(Sim.SetLinkPath(Device));
        Object.ConnectionString = ConnectionSpec::Serial(Device, 115200).Format();
        QObject::connect(&Object, &TConnectionObject::deviceLost, [this](const std::string& why) { Lost = why; });
        QObject::connect(&Object, &TConnectionObject::deviceBack, [this](const std::string& d) { Back = d; });
    }
    bool Open() { return Object.Open() != nullptr; }
    // Every message and question the operation showed.
    std::string Said() const {
        std::string all;
        for (const auto* list : {&Prompts.Messages, &Prompts.Questions})
            for (const std::string& s : *list) all += s + "\n";
        return all;
    }

    TempStore Store;
    RecordingPrompts Prompts;
    QTemporaryDir LinkDir;
    sim::ControllerSim Sim;
    TConnectionObject Object{"unplug"};
    std::string Device;
    std::string Lost, Back;
};

// Collects what the connection streams to it as the terminal window.
class FakeTerminal : public QObject {
public:
    explicit FakeTerminal(TConnectionObject& c) {
        connect(&c, &TConnectionObject::outputReceived, this, [this](QObject* to, const std::string& text, const std::string&) {
            if (to == this) All += text;
        });
    }
    std::string All;
};

struct SequenceView : ISequenceView {
    void Echo(const SequenceLine&) override {}
    void Reply(const std::string& reply, const std::string&, Look) override { Shown += reply + "\n"; }
    std::string Shown;
};

// One operation: set up on the open connection, then run it while the adapter is pulled out
// part-way, checking what the operation itself returns.
struct Operation {
    const char* Name;
    const char* Personality;
    std::function<void(Bench&)> Run;
};

// A transfer's end says the device is gone: in the result's words or by the device's name.
::testing::AssertionResult SaysTheDeviceWent(const Bench& b) {
    const std::string said = b.Said();
    if (said.find("device disconnected") != std::string::npos || said.find(b.Device) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown: " << said;
}

const Operation Operations[] = {
    {"Command", "korvexia",
     [](Bench& b) {
         ASSERT_TRUE(b.Open());
         b.Sim.SetDisconnectAfterBytes(12);  // a few bytes into the list of positions
         const ExecReply reply = b.Object.Execute(".pos\r", 0);
         EXPECT_TRUE(reply.PromptSeen.empty());
         EXPECT_TRUE(b.Object.NoReply);
     }},
    {"TerminalStreaming", "korvexia",
     [](Bench& b) {
         ASSERT_TRUE(b.Open());
         FakeTerminal terminal(b.Object);
         b.Sim.SetDisconnectAfterBytes(4000);
         b.Object.TerminalSend(&terminal, "trace 3000\r");
         EXPECT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle && !b.Object.IsBusy(); }, HangGuardMs));
         EXPECT_NE(terminal.All.find("trace"), std::string::npos);  // the output streamed up to the cut
     }},
    {"Listing", "qrx",
     [](Bench& b) {
         for (int i = 0; i < 60; ++i) WriteAll(b.OnDisk(("FILE" + std::to_string(i) + ".TXT").c_str()), "x");
         ASSERT_TRUE(b.Open());
         b.Sim.SetDisconnectAfterBytes(1500);  // half-way through the listing
         const auto rows = b.Object.ListTargetDir();
         EXPECT_TRUE(rows.empty()) << rows.size() << " rows of a cut listing shown as the folder";
         EXPECT_NE(b.Said().find(b.Device), std::string::npos) << b.Said();
     }},
    {"TransferToHost", "qrx",
     [](Bench& b) {
         ASSERT_TRUE(WriteAll(b.OnDisk("BIG.BIN"), Pattern(20000)));
         ASSERT_TRUE(b.Open());
         sim::TransferFaults faults;
         faults.DisconnectAtBlock = 20;
         b.Sim.SetTransferFaults(faults);
         EXPECT_FALSE(b.Object.UploadFile("BIG.BIN", b.HostPath("big.bin"), 20000));
         EXPECT_TRUE(SaysTheDeviceWent(b));
     }},
    {"TransferToTarget", "qrx",
     [](Bench& b) {
         ASSERT_TRUE(WriteAll(b.OnHost("big.bin"), Pattern(20000)));
         ASSERT_TRUE(b.Open());
         sim::TransferFaults faults;
         faults.DisconnectAtBlock = 20;
         b.Sim.SetTransferFaults(faults);
         EXPECT_FALSE(b.Object.DownloadFile(b.HostPath("big.bin"), "BIG.BIN"));
         // Neither the file nor the temporary copy it goes to first is on the target's disk.
         EXPECT_FALSE(QFile::exists(b.OnDisk("BIG.BIN")));
         EXPECT_FALSE(QFile::exists(b.OnDisk("OQXFR000.TMP")));
         QFile::remove(b.OnHost("big.bin"));  // the source: no partial file of the transfer
         EXPECT_TRUE(SaysTheDeviceWent(b));
     }},
    {"Identification", "korvexia",
     [](Bench& b) {
         b.Sim.SetDisconnectAfter(3);  // the third line of identification: ".ver"
         EXPECT_FALSE(b.Open());
         EXPECT_EQ(b.Object.TargetKind, tkNone);
     }},
    {"StationRead", "korvexia",
     [](Bench& b) {
         ASSERT_TRUE(b.Open());
         TStationTable table;
         TRobotStations stations(b.Object, table);
         stations.TakeRobot();
         b.Sim.SetDisconnectAfter(b.Sim.Commands() + 30);
         EXPECT_EQ(stations.ReadAllStations(false), -1);
     }},
    {"StationWrite", "korvexia",
     [](Bench& b) {
         ASSERT_TRUE(b.Open());
         TStationTable table;
         TRobotStations stations(b.Object, table);
         stations.TakeRobot();
         ASSERT_GE(stations.ReadAllStations(false), 0);
         TStationRecord& a = *table.Row(StationIndex('A', 1));
         a.Pitch += 11;
         table.MarkChanged(StationIndex('A', 1));
         b.Sim.SetDisconnectAfter(b.Sim.Commands() + 10);
         EXPECT_FALSE(stations.SaveTable());
         // The edit is not taken for written: it is still there to save once the robot is back.
         EXPECT_TRUE(a.Changed);
         EXPECT_TRUE(table.AnyChanged);
     }},
    {"DiagnosticsPoll", "korvexia",
     [](Bench& b) {
         ASSERT_TRUE(b.Open());
         TDiagnosticsModel model;
         ASSERT_TRUE(model.BuildLists(b.Object));
         ASSERT_TRUE(model.Tick(b.Object, TDiagnosticsModel::AllPage));
         std::vector<std::string> captions;
         for (const DiagnosticRow& row : model.All) captions.push_back(row.Caption);
         model.AllPageTurn = 1;  // the inputs: rows whose captions carry readings
         b.Sim.SetDisconnectAfter(b.Sim.Commands() + 2);  // the poll's query, after its ping
         EXPECT_FALSE(model.Tick(b.Object, TDiagnosticsModel::AllPage));  // the timer stays off
         EXPECT_TRUE(model.Stopped);
         std::vector<std::string> after;
         for (const DiagnosticRow& row : model.All) after.push_back(row.Caption);
         EXPECT_EQ(after, captions);  // the rows keep what they showed
     }},
    {"Sequence", "korvexia",
     [](Bench& b) {
         ASSERT_TRUE(b.Open());
         TSequenceEngine engine;
         SequenceView view;
         engine.View = &view;
         // The second line waits (for half a minute at most) for a status word that never comes.
         engine.Lines = {"STA_", ".pos!STA_!FFFF!!50!30000"};
         engine.IsContinuous = true;
         engine.Run(b.Object, 0);
         b.Sim.SetDisconnectAfter(b.Sim.Commands() + 5);  // during the wait
         int ticks = 0;
         while (ticks++ < 1000 && engine.Tick(&b.Object) != -1) {
         }
         EXPECT_TRUE(engine.IsStopped);
         EXPECT_FALSE(engine.IsBusy);
         EXPECT_NE(view.Shown.find(b.Device), std::string::npos) << view.Shown;
     }},
};

void PrintTo(const Operation& op, std::ostream* os) { *os << op.Name; }

class Unplug : public ::testing::TestWithParam<Operation> {};

}  // namespace

TEST_P(Unplug, EndsNamesTheDeviceAndReopensWhenItIsBack) {
    const Operation& op = GetParam();
    Bench b(op.Personality);
    const int64_t start = SteadyMs();
    op.Run(b);
    if (HasFatalFailure()) return;
    EXPECT_LT(SteadyMs() - start, HangGuardMs) << "hang guard";

    // The link saw the device go and says which one.
    ASSERT_TRUE(WaitUntil([&] { return !b.Lost.empty(); })) << "the device was not lost";
    EXPECT_NE(b.Lost.find(b.Device), std::string::npos) << b.Lost;
    EXPECT_FALSE(b.Object.IsOpen());
    // Nothing stays busy.
    EXPECT_FALSE(b.Object.IsBusy());
    EXPECT_TRUE(b.Object.TerminalIdle);
    EXPECT_FALSE(b.Object.TransferInProgress);
    EXPECT_TRUE(b.Object.PollEnabled);
    ASSERT_NE(b.Object.Link, nullptr);
    EXPECT_FALSE(b.Object.Link->TransferActive);
    // No partial file on the host.
    EXPECT_TRUE(QDir(b.Host.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // The adapter is plugged in again: the connection hears of it, opens, and is answered.
    ASSERT_TRUE(b.Sim.Reconnect());
    ASSERT_TRUE(WaitUntil([&] { return b.Back == b.Device; })) << "the device's return was not noticed";
    ASSERT_TRUE(b.Open());
    EXPECT_TRUE(b.Object.Execute("\r", 0).Accepted);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, Unplug, ::testing::ValuesIn(Operations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.Name); });
