// The connection list: upkeep from the store, the stop to every open target, window binding.
#include <gtest/gtest.h>

#include <memory>

#include "ControllerSim.h"
#include "../support/SimSupport.h"
#include "connections/ConnectionUse.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "link/TRS232Connection.h"

namespace {

// Binds as a window does and waits for the connect job to end.
void BindAndWait(orbiqa::TConnectionList& list, int index, orbiqa::ConnectionUse& use, QObject* window) {
    bool ended = false;
    orbiqa::BindConnection(list, index, use, window, [&](const orbiqa::ConnectReport&) { ended = true; });
    if (index >= 0 && index < list.Count()) orbiqa::test::WaitUntil([&] { return ended; }, 30000);
}

}  // namespace

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

TEST(ConnectionList, RefreshMakesOneChangePerCall) {
    TempStore store;
    RecordingPrompts prompts;
    CheckFirstRun("");
    TConnectionList list;
    list.AddConnections();
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Name(0), "[none]");
    EXPECT_EQ(list.Object(0), nullptr);
    EXPECT_EQ(list.Object(1)->ConnectionString, "RS-232,COM1,9600,8,,");
    EXPECT_FALSE(list.RefreshConnections());

    Settings()->WriteString("Connections", "Zeta", "RS-232,COM3,9600,8,,");
    Settings()->WriteString("Connections", "alpha", "RS-232,COM4,9600,8,,");
    ASSERT_TRUE(list.RefreshConnections());
    EXPECT_GE(list.IndexOf("ALPHA"), 0);  // names compare case-insensitively
    EXPECT_EQ(list.IndexOf("Zeta"), -1);
    ASSERT_TRUE(list.RefreshConnections());
    EXPECT_EQ(list.Count(), 7);
    EXPECT_EQ(list.Name(6), "Zeta");
    EXPECT_FALSE(list.RefreshConnections());

    // A rename (as the connection dialog does it) is one change: the old name goes with it.
    Settings()->DeleteKey("Connections", "Zeta");
    Settings()->WriteString("Connections", "Omega", "RS-232,COM3,9600,8,,");
    ASSERT_TRUE(list.RefreshConnections());
    EXPECT_GE(list.IndexOf("Omega"), 0);
    EXPECT_EQ(list.IndexOf("Zeta"), -1);
    EXPECT_EQ(list.Count(), 7);
    Settings()->DeleteKey("Connections", "Omega");
    Settings()->WriteString("Connections", "Zeta", "RS-232,COM3,9600,8,,");
    ASSERT_TRUE(list.RefreshConnections());

    // An edited record takes the new string; only one that was open opens again (and
    // identifies its target), so an unused connection never takes its port.
    ControllerSim sim("korvexia"), other("framework-current");
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(other.Start());
    Settings()->WriteString("Connections", "alpha", ConnectionTo(sim));
    ASSERT_TRUE(list.RefreshConnections());
    TConnectionObject* alpha = list.Object(list.IndexOf("alpha"));
    EXPECT_EQ(alpha->ConnectionString, ConnectionTo(sim));
    EXPECT_FALSE(alpha->IsOpen());
    ASSERT_NE(alpha->Open(), nullptr);
    EXPECT_EQ(alpha->TargetKind, tkKorvexia);
    Settings()->WriteString("Connections", "alpha", ConnectionTo(other));
    ASSERT_TRUE(list.RefreshConnections());
    ASSERT_TRUE(WaitUntil([&] { return alpha->JobsPending() == 0; }));  // opened again by a job
    EXPECT_TRUE(alpha->IsOpen());
    EXPECT_EQ(alpha->TargetKind, tkFramework);

    Settings()->DeleteKey("Connections", "Zeta");
    Settings()->DeleteKey("Connections", "alpha");
    ASSERT_TRUE(list.RefreshConnections());
    EXPECT_EQ(list.Count(), 6);
    ASSERT_TRUE(list.RefreshConnections());
    EXPECT_EQ(list.Count(), 5);
    list.RemoveConnections();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ConnectionList, StopAllSendsEachKindItsStop) {
    TempStore store;
    struct Case {
        const char* personality;
        const char* stop;
        const char* notSent;
    } cases[] = {{"unknown", ".sto\r", "STP_"}, {"pql", ".sto\r", "STP_"}, {"korvexia", "STP_\r", ".sto"},
                 {"qrx", "STP_\r", ".sto"},     {"framework-current", "STP_\r", ".sto"}};
    std::vector<std::unique_ptr<ControllerSim>> sims;
    for (const Case& c : cases) {
        sims.push_back(std::make_unique<ControllerSim>(c.personality));
        ASSERT_TRUE(sims.back()->Start());
        Settings()->WriteString("Connections", std::string("to ") + c.personality, ConnectionTo(*sims.back()));
    }
    Settings()->WriteString("Connections", "never opened", "RS-232,COM1,9600,8,,");
    TConnectionList list;
    list.AddConnections();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Name(i) != "never opened") {
            ASSERT_NE(list.Object(i)->Open(), nullptr);
        }
    for (auto& sim : sims) sim->ClearReceived();
    list.StopAll();  // writes every stop and waits for none of the replies
    for (size_t i = 0; i < sims.size(); ++i) {
        EXPECT_TRUE(sims[i]->WaitReceived(cases[i].stop, 2000)) << cases[i].personality;
        const std::string received = sims[i]->Received();
        EXPECT_EQ(received, cases[i].stop) << cases[i].personality;
        int stops = 0;
        sims[i]->WithFirmware([&](sim::Firmware& fw) { stops = fw.Stops; });
        EXPECT_EQ(stops, 1) << cases[i].personality;
    }
}

TEST(ConnectionList, LastWindowToLeaveClosesTheConnection) {
    TempStore store;
    RecordingPrompts prompts;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    Settings()->WriteString("Connections", "[none]", "");
    Settings()->WriteString("Connections", "robot", ConnectionTo(sim));
    TConnectionList list;
    list.AddConnections();
    const int robot = list.IndexOf("robot");
    TConnectionObject* object = list.Object(robot);

    QObject firstWindow, secondWindow;
    ConnectionUse first, second;
    BindAndWait(list, robot, first, &firstWindow);
    ASSERT_TRUE(object->IsOpen());
    EXPECT_EQ(object->TargetKind, tkKorvexia);
    BindAndWait(list, robot, second, &secondWindow);
    EXPECT_EQ(object->Users(), 2);

    object->TerminalSend(&firstWindow, "\r");
    BindAndWait(list, 0, first, &firstWindow);  // to "[none]": the other window still uses it
    EXPECT_FALSE(first);
    EXPECT_TRUE(object->IsOpen());
    EXPECT_EQ(object->TerminalWindow(), nullptr);  // it no longer streams to the window that left
    BindAndWait(list, 0, second, &secondWindow);
    EXPECT_FALSE(object->IsOpen());
    BindAndWait(list, -1, second, &secondWindow);  // nothing happens
    EXPECT_EQ(prompts.Waits, 0);
    EXPECT_TRUE(prompts.Messages.empty());

    // A port in use by another program: reported, and the window stays bound without a link.
    TRS232Connection other;
    ASSERT_TRUE(other.Open(sim.DevicePath() + ",9600"));
    BindAndWait(list, robot, first, &firstWindow);
    EXPECT_EQ(first.get(), object);
    EXPECT_FALSE(object->IsOpen());
    ASSERT_EQ(prompts.Messages.size(), 1u);
    // The system's reason tells a busy port from a missing one.
    EXPECT_EQ(prompts.Messages[0], "Port does not exist, or already in use. (" + sim.DevicePath() + ")\r\n" +
                                       sim.DevicePath() + " is already in use");
}

TEST(ConnectionList, AnObjectOutlivesItsEntryWhileAWindowUsesIt) {
    TempStore store;
    RecordingPrompts prompts;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    Settings()->WriteString("Connections", "robot", ConnectionTo(sim));
    Settings()->WriteString("Connections", "other", ConnectionTo(sim));
    TConnectionList list;
    list.AddConnections();
    QObject window;
    ConnectionUse use;
    BindAndWait(list, list.IndexOf("robot"), use, &window);
    const std::weak_ptr<TConnectionObject> watched = use->weak_from_this();
    ASSERT_TRUE(use->IsOpen());

    // Deleted (as the connection dialog deletes or renames it): the window's object lives on
    // and still reaches its target.
    Settings()->DeleteKey("Connections", "robot");
    ASSERT_TRUE(list.RefreshConnections());
    EXPECT_EQ(list.IndexOf("robot"), -1);
    ASSERT_FALSE(watched.expired());
    sim.ClearReceived();
    EXPECT_TRUE(use->Stop().Accepted);
    EXPECT_EQ(sim.Received(), "STP_\r");

    // The last user lets go: the link closes and the object is freed.
    use.Reset();
    EXPECT_TRUE(watched.expired());

    // Freeing the whole list leaves a held object alive too.
    BindAndWait(list, list.IndexOf("other"), use, &window);
    const std::weak_ptr<TConnectionObject> held = use->weak_from_this();
    list.RemoveConnections();
    EXPECT_FALSE(held.expired());
    use.Reset();
    EXPECT_TRUE(held.expired());
}

TEST(ConnectionList, NamesDifferingOnlyInCaseAreOneName) {
    TempStore store;
    RecordingPrompts prompts;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    Settings()->WriteString("Connections", "Lab", ConnectionTo(sim));
    Settings()->WriteString("Connections", "LAB", "RS-232,COM9,9600,8,,");
    TConnectionList list;
    list.AddConnections();
    EXPECT_EQ(list.Count(), 1);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_NE(prompts.Messages[0].find("differ only in case"), std::string::npos);
    const std::string used = list.Object(0)->ConnectionString;
    // Refreshing changes nothing: the entry no longer flips between the two records.
    EXPECT_FALSE(list.RefreshConnections());
    EXPECT_FALSE(list.RefreshConnections());
    EXPECT_EQ(list.Object(0)->ConnectionString, used);
}
