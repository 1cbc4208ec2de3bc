// The connection list: upkeep from the store, the stop to every open target, window binding.
#include <gtest/gtest.h>

#include <memory>

#include "ControllerSim.h"
#include "../support/TestSupport.h"
#include "connections/ConnectionWindow.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

std::string ConnectionTo(const ControllerSim& sim) { return "RS-232," + sim.DevicePath() + ",115200,8,,"; }

class FakeWindow : public QObject, public IConnectionWindow {
public:
    FakeWindow() { RegisterConnectionWindow(this); }
    ~FakeWindow() override { UnregisterConnectionWindow(this); }
    TConnectionObject* Connection() const override { return Bound; }
    void SetConnection(TConnectionObject* connection) override { Bound = connection; }
    QObject* WindowObject() override { return this; }
    TConnectionObject* Bound = nullptr;
};

}  // namespace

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

    // An edited record closes, takes the new string and opens (identifying the target).
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    Settings()->WriteString("Connections", "alpha", ConnectionTo(sim));
    ASSERT_TRUE(list.RefreshConnections());
    TConnectionObject* alpha = list.Object(list.IndexOf("alpha"));
    EXPECT_EQ(alpha->ConnectionString, ConnectionTo(sim));
    EXPECT_EQ(alpha->TargetKind, tkKorvexia);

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
    list.StopAll();
    for (size_t i = 0; i < sims.size(); ++i) {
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

    FakeWindow first, second;
    BindConnection(list, robot, first);
    ASSERT_NE(object->Link, nullptr);
    EXPECT_EQ(object->TargetKind, tkKorvexia);
    BindConnection(list, robot, second);
    EXPECT_TRUE(ConnectionInUseElsewhere(&first, object));

    object->TerminalForm = &first;
    BindConnection(list, 0, first);  // to "[none]": the other window still uses it
    EXPECT_EQ(first.Bound, nullptr);
    EXPECT_NE(object->Link, nullptr);
    EXPECT_TRUE(object->TerminalForm.isNull());
    BindConnection(list, 0, second);
    EXPECT_EQ(object->Link, nullptr);
    BindConnection(list, -1, second);  // nothing happens
    EXPECT_EQ(prompts.Waits, 0);
    EXPECT_TRUE(prompts.Messages.empty());

    // A port in use by another program: reported, and the window stays bound without a link.
    TRS232Connection other;
    ASSERT_TRUE(other.Open(sim.DevicePath() + ",9600"));
    BindConnection(list, robot, first);
    EXPECT_EQ(first.Bound, object);
    EXPECT_EQ(object->Link, nullptr);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0], "Port does not exist, or already in use.");
}
