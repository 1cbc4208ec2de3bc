// Stations read from and written to the simulated robots of both dialects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/SimSupport.h"
#include "../support/TestSupport.h"
#include "base/TextUtils.h"
#include "stations/TRobotStations.h"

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
