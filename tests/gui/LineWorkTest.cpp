// Long work on a line, interrupted every way a technician can: F9, the window's own Cancel,
// closing the window, and a message box opened meanwhile. Each cell starts the work on a
// fresh simulator, interrupts it and checks the bytes on the line and the state after.
#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "../support/ShellSupport.h"
#include "ControllerSim.h"
#include "connections/TConnectionObject.h"
#include "files/ui/TFilesWindow.h"
#include "stations/ui/TfrmStations.h"
#include "tools/ui/TSequencer.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// The program's windows with one simulated target as the default connection "robot".
struct LineShell : TestShell {
    LineShell(const char* personality, int baud) : Sim(personality) {
        WithProgramKinds();
        Sim.SetDisk(Disk.path().toStdString());
        EXPECT_TRUE(Sim.Start());
        DefaultConnectionTo(Sim, "robot");
        Settings()->WriteString("Connections", "robot", ConnectionTo(Sim, baud));
        ConnectionList()->RefreshConnections();
        Settings()->WriteString("Preferences", "WorkDirectory", Host.path().toStdString());
        Main.show();
    }
    ~LineShell() {
        for (QMdiSubWindow* w : Main.Mdi()->subWindowList()) delete w;
    }
    TConnectionObject* Robot() const { return ConnectionList()->Object(ConnectionList()->IndexOf("robot")); }

    QTemporaryDir Disk, Host;
    ControllerSim Sim;
};

// The window's work runs: its binding, or a job of its own on the line.
bool Busy(const TMDIChild* w) {
    const auto* form = dynamic_cast<const TBaseConnectionForm*>(w);
    return form && (form->IsConnecting() || form->IsLineRunning());
}

struct Row {
    const char* Id;  // the test's name
    const char* Name;
    const char* Personality;
    int Baud;
    // Starts the work and returns its window once the work waits on the line.
    std::function<TMDIChild*(LineShell&)> Start;
    // The window's own Cancel (its button, or the progress display's).
    std::function<void(TMDIChild*)> Cancel;
    const char* StopCommand;  // what F9 writes to this target
    bool CloseAsks;           // closing the window asks "Cancel the running operation?"
    // The state once the work has ended, however it was interrupted.
    std::function<void(LineShell&)> After;
};

const Row Rows[] = {
    {"Connect", "connect to a silent target", "korvexia", 9600,
     [](LineShell& s) {
         s.Sim.SetSilent(true);  // identification's questions wait their whole allowance
         TMDIChild* w = s.Main.NewChild(ktDiagnostics);
         EXPECT_TRUE(QTest::qWaitFor([&] { return s.Sim.Received().find("\r") != std::string::npos; }, 5000));
         return w;
     },
     [](TMDIChild* w) { w->Connection()->CancelJobsOf(w); }, ".sto\r", true,
     [](LineShell& s) {
         // Identification asked nothing after the cancel, and the port is closed.
         EXPECT_EQ(s.Sim.Received().find(".ver"), std::string::npos) << s.Sim.Received();
         EXPECT_FALSE(s.Robot()->IsOpen());
     }},
    {"StationRead", "a station read on a robot that stopped answering", "korvexia", 9600,
     [](LineShell& s) {
         auto* w = static_cast<TfrmStations*>(Bound(s.Main.NewChild(ktStations)));
         EXPECT_TRUE(QTest::qWaitFor([w] { return !Busy(w); }, 30000));
         s.Sim.SetSilentFrom("RSP_");
         s.Sim.ClearReceived();
         w->btnLoadStations->click();
         EXPECT_TRUE(Received(s.Sim, "RSP_"));
         return w;
     },
     [](TMDIChild* w) { static_cast<TfrmStations*>(w)->btnCancel->click(); }, "STP_\r", true,
     [](LineShell& s) {
         // The read ended at the command on the line: it went on to no other station.
         const std::string seen = s.Sim.Received();
         EXPECT_EQ(seen.find("RSP_"), seen.rfind("RSP_")) << seen;
     }},
    {"SequenceLine", "a sequence line waiting for its prompt", "korvexia", 9600,
     [](LineShell& s) {
         Settings()->WriteInteger("Preferences", "SeqMode", 0);
         Settings()->WriteInteger("Preferences", "TimeOutToAbort", 60000);
         const QString file = s.Docs.path() + "/move.seq";
         EXPECT_TRUE(WriteAll(file, "MOVE_ A 100\r\nSTA_\r\n"));
         auto* w = static_cast<TSequencer*>(Bound(s.Main.NewChild(ktSequencer)));
         EXPECT_TRUE(w->LoadSequence(file));
         s.Sim.SetSilentFrom("MOVE_");  // the move never answers
         w->btRun->click();
         EXPECT_TRUE(Received(s.Sim, "MOVE_ A 100\r"));
         return w;
     },
     [](TMDIChild* w) { static_cast<TSequencer*>(w)->btStop->click(); }, "STP_\r", true,
     [](LineShell& s) {
         EXPECT_EQ(s.Sim.Received().find("STA_"), std::string::npos);  // no line after it ran
     }},
    {"Transfer", "a file sent to a controller's disk", "qrx", 115200,
     [](LineShell& s) {
         EXPECT_TRUE(WriteAll(s.Host.path() + "/big.dat", Pattern(400000)));
         auto* w = static_cast<TFilesWindow*>(Bound(s.Main.NewChild(ktFileManager)));
         EXPECT_TRUE(QTest::qWaitFor([w] { return !Busy(w); }, 30000));
         w->SendPathsToTarget({(s.Host.path() + "/big.dat").toStdString()}, false);
         EXPECT_TRUE(QTest::qWaitFor([&] { return s.Robot()->TransferredBytes() > 2000; }, 10000));
         return w;
     },
     [](TMDIChild* w) { w->Connection()->RequestCancel(); }, "STP_\r", true,
     [](LineShell& s) {
         // Nothing of the cut transfer is left on the target's disk: neither the file nor
         // what it was received under.
         const QStringList files = QDir(s.Disk.path()).entryList({"BIG*", "OQX*"}, QDir::Files);
         EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
     }},
};

enum class Interrupt { Stop, Cancel, Close, Box };

// Runs body from the event loop of a modal box, which closes when body has returned.
void InsideABox(const std::function<void()>& body) {
    QMessageBox box(QMessageBox::Information, "Orbiqa", "A box the technician has not answered yet.");
    QTimer::singleShot(0, &box, [&] {
        body();
        box.done(0);
    });
    box.exec();
}

void RunCell(const Row& row, Interrupt how) {
    LineShell s(row.Personality, row.Baud);
    QPointer<TMDIChild> w = row.Start(s);
    ASSERT_TRUE(w);
    ASSERT_TRUE(Busy(w));
    TConnectionObject* robot = s.Robot();
    const auto pressF9 = [&] {
        s.Sim.ClearReceived();
        s.Main.Action("actStopAll")->trigger();
        // The stop is on the line while the work still waits there: nothing queued it.
        EXPECT_TRUE(Received(s.Sim, row.StopCommand, 1000)) << s.Sim.Received();
    };
    const auto cancelAndWait = [&] {
        row.Cancel(w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Busy(w); }, 3000));
    };

    switch (how) {
        case Interrupt::Stop:
            pressF9();
            if (Busy(w)) cancelAndWait();
            break;
        case Interrupt::Cancel:
            cancelAndWait();
            break;
        case Interrupt::Close: {
            QPointer<QMdiSubWindow> frame = w->Frame();
            s.Prompts.Script = {Answer::Yes};
            frame->close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 3000));
            EXPECT_EQ(!s.Prompts.Questions.empty() && s.Prompts.Questions.back() == "Cancel the running operation?",
                      row.CloseAsks);
            break;
        }
        case Interrupt::Box:
            // The window thread serves F9 and the job's end from inside the box's loop.
            InsideABox([&] {
                pressF9();
                if (Busy(w)) cancelAndWait();
            });
            break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return robot->JobsPending() == 0; }, 5000));
    if (w) {
        EXPECT_FALSE(Busy(w));
    }
    row.After(s);
}

}  // namespace

class LineWork : public ::testing::TestWithParam<size_t> {};

TEST_P(LineWork, TakesStopCancelCloseAndABox) {
    const Row& row = Rows[GetParam()];
    const std::pair<Interrupt, const char*> ways[] = {
        {Interrupt::Stop, "F9"}, {Interrupt::Cancel, "Cancel"}, {Interrupt::Close, "close"}, {Interrupt::Box, "a box"}};
    for (const auto& [how, name] : ways) {
        SCOPED_TRACE(std::string(row.Name) + " x " + name);
        RunCell(row, how);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, LineWork, ::testing::Range(size_t(0), std::size(Rows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(Rows[info.param].Id); });

// Exit while a window's work runs: the window asks, its work is cancelled, and the exit goes on
// once the window has gone, without a second Exit.
TEST(LineWork, ExitGoesOnOnceTheCancelledWorkHasEnded) {
    const Row& row = Rows[2];  // a sequence line that waits for a prompt that never comes
    LineShell s(row.Personality, row.Baud);
    ASSERT_TRUE(row.Start(s));
    s.Prompts.Script = {Answer::Yes, Answer::Ok};
    s.Main.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.Main.isVisible(); }, 5000));
    EXPECT_EQ(s.Prompts.Questions, (std::vector<std::string>{"Cancel the running operation?", "Exit application?"}));
}
