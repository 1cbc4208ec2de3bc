// Stations read from and written to the simulated robots of both dialects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/SimSupport.h"
#include "../support/TestSupport.h"
#include "base/TextUtils.h"
#include "stations/StationBackup.h"
#include "stations/TRobotStations.h"
#include "stations/TStationFile.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// A simulated robot, opened and identified, with a table taken from it as the stations
// editor takes it when the robot is chosen.
struct RobotFixture {
    explicit RobotFixture(const std::string& personality, bool askForSets = false) : Robot(personality) {
        EXPECT_NE(Robot.Object.Open(), nullptr);
        Stations.TakeRobot();
        Table.SetsEnabled = askForSets;
    }
    // Every command line the host sent since the last call, CR-separated.
    std::string Sent() {
        const std::string sent = Robot.Sim.Received();
        Robot.Sim.ClearReceived();
        return sent;
    }
    TStationRecord& Row(char letter, int set = 1) { return *Table.Row(StationIndex(letter, set)); }

    SimConnection Robot;
    TStationTable Table;
    TRobotStations Stations{Robot.Object, Table};
};

bool Has(const std::string& sent, const std::string& line) { return sent.find(line + "\r") != std::string::npos; }

}  // namespace

TEST(StationExchange, LazyReadListsEveryStationAndReadsOnlyTheCurrentOne) {
    RobotFixture f("korvexia");
    EXPECT_EQ(f.Table.Axes, 3);
    const int position = f.Stations.ReadAllStations(true);
    EXPECT_EQ(f.Table.List, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(f.Row('A').Loaded);
    EXPECT_EQ(f.Row('A').NumberOfSlots, 25);
    EXPECT_FALSE(f.Row('B').Loaded);
    EXPECT_EQ(f.Row('B').NumberOfSlots, 13);
    EXPECT_EQ(f.Row('B').Letter, 'B');

    // Chosen later, the station is read then.
    f.Stations.ReadStation('B', 1, f.Row('B'));
    EXPECT_TRUE(f.Row('B').Loaded);
    EXPECT_NE(f.Row('B').Pitch, 0);
    EXPECT_EQ(f.Row('B').SrcDist, 2000);
}

TEST(StationExchange, AFieldTheRobotNeverGaveIsNotWrittenBack) {
    RobotFixture f("korvexia");
    f.Stations.ReadAllStations(false);
    TStationRecord& b = f.Row('B');
    // B's left and right scanning positions were never taught: "_NA".
    EXPECT_EQ(b.ScanLeft[0], NoValue);
    EXPECT_EQ(b.ScanRight[2], NoValue);
    EXPECT_NE(b.ScanCenter[0], NoValue);
    f.Sent();
    b.ScanRight[0] = 5;  // set by the user: sent
    f.Stations.WriteStation('B', 1, b);
    const std::string sent = f.Sent();
    EXPECT_TRUE(Has(sent, "TCH_ B 13")) << sent;
    EXPECT_TRUE(Has(sent, "SCP_ B T " + std::to_string(b.ScanCenter[0])));
    EXPECT_TRUE(Has(sent, "SRP_ B T 5"));
    EXPECT_EQ(sent.find("SLP_ B"), std::string::npos);
    EXPECT_EQ(sent.find("SRP_ B Z"), std::string::npos);
    EXPECT_EQ(sent.find("2147483647"), std::string::npos);
    // The order of a station write: slots first, the actions around the scanning values.
    EXPECT_LT(sent.find("TCH_ B"), sent.find("SPO_ B T"));
    EXPECT_LT(sent.find("CSL_ B"), sent.find("EOT_\r"));
    EXPECT_LT(sent.find("TCS_\r"), sent.find("SCP_ B T"));
    EXPECT_LT(sent.find("_SS_ B"), sent.rfind("EOT_\r"));
}

TEST(StationExchange, LegacyRobotsAreProbedLetterByLetterAndWrittenInTheirOwnForms) {
    RobotFixture f("framework-legacy");
    f.Sent();
    f.Stations.ReadAllStations(false);
    std::string sent = f.Sent();
    EXPECT_EQ(f.Table.List, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(Has(sent, "RMS A"));
    EXPECT_TRUE(Has(sent, "RMS z"));
    EXPECT_EQ(sent.find("ENS_"), std::string::npos);
    EXPECT_TRUE(Has(sent, ".EePoleOffs[0]"));

    TStationRecord& a = f.Row('A', 0);
    a.InlineEELength = 4321;
    a.PickupPos[0] = 1500;
    a.ScanSpeed = 77;
    f.Stations.WriteStation('A', 0, a);
    sent = f.Sent();
    EXPECT_TRUE(Has(sent, "NTC A,25")) << sent;
    EXPECT_TRUE(Has(sent, ".EePoleOffs[0]=4321"));
    EXPECT_TRUE(Has(sent, "SPO T,1500"));
    EXPECT_TRUE(Has(sent, "SSS Z,77"));
    EXPECT_TRUE(Has(sent, "ENT 1"));

    f.Stations.ReadStation('A', 0, a);
    EXPECT_EQ(a.InlineEELength, 4321);
    EXPECT_EQ(a.PickupPos[0], 1500);
    EXPECT_EQ(a.ScanSpeed, 77);
}

TEST(StationExchange, ADualArmStationOnTheSecondaryPaddlePicksWithR2) {
    RobotFixture f("korvexia-dual");
    f.Robot.Sim.SetAnswer("EEN_ A", "\r\n1\r\n>");
    f.Robot.Sim.SetAnswer("SPO_ A", "\r\nT=100 R1=200 R2=300 Z=400 K=0\r\n>");
    f.Stations.ReadStation('A', 1, f.Row('A'));
    const TStationRecord& a = f.Row('A');
    EXPECT_EQ(a.PickupPos[0], 100);
    EXPECT_EQ(a.PickupPos[1], 300);
    EXPECT_EQ(a.PickupPos[2], 400);
    EXPECT_EQ(a.PickupPos[3], 0);
}

TEST(StationExchange, SetsAreReadPassByPassAndTheRobotIsLeftInItsSet) {
    RobotFixture f("korvexia-yaw", true);
    f.Sent();
    f.Stations.ReadAllStations(false);
    EXPECT_TRUE(f.Table.SetsEnabled);
    EXPECT_EQ(f.Table.RowCount(), RowsWithSets);
    EXPECT_EQ(f.Table.List, (std::vector<std::string>{"A0", "B0", "a1", "b2"}));
    EXPECT_TRUE(f.Row('b', 2).Loaded);
    EXPECT_EQ(f.Row('b', 2).Set, 2);
    const std::string sent = f.Sent();
    EXPECT_TRUE(Has(sent, "_CSS_ 4"));
    EXPECT_EQ(sent.substr(sent.rfind("_CSS_"), 8), "_CSS_ 1\r");
    EXPECT_TRUE(f.Table.WithYaw);
    EXPECT_NE(f.Row('A', 0).RetractPosG, NoValue);
}

TEST(StationExchange, StoredStationsSurviveARestartAndUnstoredOnesDoNot) {
    RobotFixture f("korvexia");
    f.Stations.ReadAllStations(false);
    TStationRecord& a = f.Row('A');
    const int pitch = a.Pitch;
    a.Pitch = pitch + 11;
    f.Stations.WriteStation('A', 1, a);
    f.Robot.Sim.WithFirmware([](sim::Firmware& fw) { fw.RestartStations(); });
    f.Stations.ReadStation('A', 1, a);
    EXPECT_EQ(a.Pitch, pitch);

    a.Pitch = pitch + 22;
    f.Table.MarkChanged(StationIndex('A', 1));
    EXPECT_TRUE(f.Stations.SaveTable());
    EXPECT_FALSE(f.Table.AnyChanged);
    f.Robot.Sim.WithFirmware([](sim::Firmware& fw) { fw.RestartStations(); });
    f.Stations.ReadStation('A', 1, a);
    EXPECT_EQ(a.Pitch, pitch + 22);
}

TEST(StationExchange, TheScanningGlobalsAreWrittenTogether) {
    RobotFixture f("korvexia");
    f.Stations.ReadAllStations(true);
    f.Table.WaferThickness = 650;
    f.Sent();
    f.Stations.WriteScanningGlobals();
    const std::string sent = f.Sent();
    EXPECT_TRUE(Has(sent, "_ST_ " + std::to_string(f.Table.ScannerType)));
    EXPECT_TRUE(Has(sent, "_MT_ 650"));
    EXPECT_TRUE(Has(sent, "_BT_ " + std::to_string(f.Table.BeamThreshold0) + " " + std::to_string(f.Table.BeamThreshold1)));
}

TEST(StationExchange, ADualArmStationIsWrittenBackToItsOwnPaddle) {
    RobotFixture f("korvexia-dual");
    ASSERT_TRUE(f.Robot.Object.Execute("EEN_ A 1\r", 400).Accepted);
    f.Stations.ReadAllStations(false);
    TStationRecord& a = f.Row('A');
    ASSERT_EQ(a.EndEffectorNumber, 1);
    EXPECT_EQ(a.PickupPos[1], 24500);  // R2
    EXPECT_EQ(a.OtherArmR[0], 24000);  // R1, kept apart
    EXPECT_EQ(a.PickupPos[2], 3000);   // Z
    const auto before = StationState(f.Robot.Sim);
    a.PickupDelay += 5;
    f.Sent();
    ASSERT_TRUE(f.Stations.WriteStation('A', 1, a)) << f.Stations.Failure();
    const std::string sent = f.Sent();
    EXPECT_TRUE(Has(sent, "SPO_ A R2 24500")) << sent;
    EXPECT_EQ(sent.find(" R1 "), std::string::npos) << sent;
    // Only the value edited changed on the robot: both arms keep their R.
    EXPECT_EQ(StateChanges(before, StationState(f.Robot.Sim)), std::vector<std::string>{"A0 PGD_[0]"});

    // A dual-arm robot that answers with one R: the reply's own shape decides, not a probe.
    f.Robot.Sim.SetAnswer("SPO_ B", "\r\nT=100 R=200 Z=300\r\n>");
    TStationRecord& b = f.Row('B');
    f.Stations.ReadStation('B', 1, b);
    EXPECT_EQ(b.PickupPos[1], 200);
    EXPECT_EQ(b.PickupPos[2], 300);
}

// The first write the robot refuses or does not answer ends the write: nothing after it is
// sent, the station stays changed, and the failure names the station, field and command.
TEST(StationExchange, AWriteStopsAtItsFirstFailure) {
    struct Case {
        const char* name;
        bool silent;
        const char* says;
    } cases[] = {{"refused", false, "refused"}, {"unanswered", true, "did not answer"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotFixture f("korvexia");
        f.Stations.ReadAllStations(false);
        TStationRecord& a = f.Row('A');
        a.PickupDelay = 777;
        f.Table.MarkChanged(StationIndex('A', 1));
        if (c.silent)
            f.Robot.Sim.SetSilentFrom("PGD_ A 777");
        else
            f.Robot.Sim.SetAnswer("PGD_ A 777", "\r\n?");
        f.Sent();
        EXPECT_FALSE(f.Stations.SaveTable());
        const std::string sent = f.Sent();
        EXPECT_TRUE(Has(sent, "PGD_ A 777"));
        EXPECT_EQ(sent.find("VTO_ A"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("SSP_"), std::string::npos) << sent;  // nothing stored
        EXPECT_TRUE(a.Changed);
        EXPECT_TRUE(f.Table.AnyChanged);
        EXPECT_NE(f.Stations.Failure().find("station A, PickupDelay: the robot " + std::string(c.says) +
                                            " \"PGD_ A 777\""),
                  std::string::npos)
            << f.Stations.Failure();
        EXPECT_EQ(f.Stations.Unanswered(), c.silent);
    }
}

TEST(StationExchange, ARobotThatFallsSilentEndsTheReadAfterOneSecondAsk) {
    RobotFixture f("korvexia");
    f.Robot.Sim.SetSilentFrom("PIT_ B");
    f.Sent();
    f.Stations.ReadAllStations(false);
    EXPECT_TRUE(f.Stations.Unanswered());
    EXPECT_NE(f.Stations.Failure().find("did not answer \"PIT_ B\""), std::string::npos) << f.Stations.Failure();
    const std::string sent = f.Sent();
    // Asked twice, then nothing more.
    EXPECT_EQ(sent.substr(sent.find("PIT_ B")), "PIT_ B\rPIT_ B\r");
    EXPECT_FALSE(f.Row('B').Loaded);
    EXPECT_TRUE(f.Row('A').Loaded);
}

TEST(StationExchange, LegacyRobotsShowWhatTheyCannotReportAsNotGivenAndRefuseDeleting) {
    RobotFixture f("framework-legacy");
    f.Stations.ReadAllStations(false);
    const TStationRecord& a = f.Row('A', 0);
    EXPECT_EQ(a.ScanLeft[0], NoValue);
    EXPECT_EQ(a.ScanRight[1], NoValue);
    EXPECT_NE(a.ScanCenter[0], NoValue);
    EXPECT_EQ(f.Table.BeamThreshold0, NoValue);
    EXPECT_EQ(f.Table.WaferThickness, NoValue);
    f.Sent();
    EXPECT_FALSE(f.Stations.DeleteStation('A', 0));
    EXPECT_NE(f.Stations.Failure().find("no command that deletes"), std::string::npos);
    EXPECT_EQ(f.Sent(), "");
}

// A robot whose station list names a station twice has that station once: in the list, in
// a backup of it (with the robot's features), and in a comparison of the two.
TEST(StationExchange, AStationListedTwiceIsOneStation) {
    RobotFixture f("korvexia-dual");
    f.Robot.Sim.SetAnswer("ENS_", "\r\nAAB\r\n>");
    f.Sent();
    f.Stations.ReadAllStations(false);
    ASSERT_FALSE(f.Stations.Failed()) << f.Stations.Failure();
    EXPECT_EQ(f.Table.List, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(f.Table.StationCount, 2);
    const std::string sent = f.Sent();
    ASSERT_NE(sent.find("NSL_ A\r"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("NSL_ A\r"), sent.rfind("NSL_ A\r")) << sent;  // asked once

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/robot.ini";
    f.Table.NumberInListOrder();
    TStationFile out;
    out.Create(path, f.Table);
    ASSERT_TRUE(out.SaveTable(f.Table));
    TStationTable backup;
    TStationFile in;
    ASSERT_TRUE(in.Load(path, backup, nullptr, StationFileCheck::Strict)) << in.LastError();
    EXPECT_TRUE(backup.WithDualArm);
    EXPECT_EQ(StationDifferences(backup, f.Table), std::vector<std::string>{});
}

// A current set no robot has is a bad reply: the read ends at once and says what came.
TEST(StationExchange, ASetOutOfRangeEndsTheReadAsABadReply) {
    for (const char* set : {"99999999", "0", "-2147483648"}) {
        SCOPED_TRACE(set);
        RobotFixture f("korvexia-yaw", true);
        f.Robot.Sim.SetAnswer("_CSS_", std::string("\r\n") + set + "\r\n>");
        f.Sent();
        EXPECT_EQ(f.Stations.ReadAllStations(false), -1);
        EXPECT_EQ(f.Stations.Failure(),
                  "the robot's answer to \"_CSS_\" is out of range: " + std::string(set) + " (1 to 4)");
        EXPECT_FALSE(f.Stations.Unanswered());
        EXPECT_TRUE(f.Table.List.empty());
        const std::string sent = f.Sent();
        ASSERT_NE(sent.find("_CSS_"), std::string::npos) << sent;
        EXPECT_EQ(sent.substr(sent.find("_CSS_")), "_CSS_\r");  // nothing after it
    }
}

// The wait of a store: the reply time of 2000 characters a station on the line, for at
// least one station and at most a full table with sets, never more than a minute.
TEST(StationExchange, AStoreWaitsItsStationsTimeButNeverMoreThanAMinute) {
    const double at9600 = 10000.0 / 9600, at115200 = 10000.0 / 115200;
    struct Case {
        int stations;
        double msPerChar;
        int waitMs;
    } cases[] = {
        {1, at9600, 10416},        {2, at115200, 1736},         {0, at115200, 868},
        {-2147483647, at115200, 868}, {52, at9600, MaxStoreWaitMs}, {2000000000, at9600, MaxStoreWaitMs},
        {2, 0.0, MaxStoreWaitMs},  {2, NAN, MaxStoreWaitMs},    {2, 1e300, MaxStoreWaitMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stations) + " stations at " + std::to_string(c.msPerChar) + " ms");
        EXPECT_EQ(StoreWaitMs(c.stations, c.msPerChar), c.waitMs);
    }
}

// A store the robot refuses is not accepted; one it does not answer ends after its wait as
// unanswered, and whether it stored is not known. Either way the table stays changed.
TEST(StationExchange, AStoreRefusedAndAStoreUnansweredAreToldApart) {
    struct Case {
        const char* name;
        bool silent;
        const char* says;
    } cases[] = {{"refused", false, "the robot refused \"SSP_\""},
                 {"unanswered", true, "the robot did not answer \"SSP_\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotFixture f("korvexia");
        f.Stations.ReadAllStations(false);
        f.Row('A').Pitch += 3;
        f.Table.MarkChanged(StationIndex('A', 1));
        if (c.silent)
            f.Robot.Sim.SetSilentFrom("SSP_");
        else
            f.Robot.Sim.SetAnswer("SSP_", "\r\n?");
        EXPECT_FALSE(f.Stations.SaveTable());
        EXPECT_EQ(f.Stations.Failure(), c.says);
        EXPECT_EQ(f.Stations.Unanswered(), c.silent);
        EXPECT_EQ(f.Stations.StoreUnanswered(), c.silent);
        EXPECT_TRUE(f.Table.AnyChanged);
    }
}
