// The sequencer window against the simulator: a run, its output pane, the terminal it logs
// to, and the stop commands.
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "../support/ShellSupport.h"
#include "ControllerSim.h"
#include "base/ScopedOverride.h"
#include "connections/ConnectionSpec.h"
#include "connections/TConnectionObject.h"
#include "terminal/ui/TTerminal.h"
#include "tools/ui/TSequencer.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

struct SequencerShell : TestShell {
    SequencerShell() : Sim("korvexia") {
        WithProgramKinds();
        EXPECT_TRUE(Sim.Start());
        DefaultConnectionTo(Sim, "robot");
        Main.show();
    }
    ~SequencerShell() {
        for (QMdiSubWindow* w : Main.Mdi()->subWindowList()) delete w;
    }
    // A sequencer on the robot with these lines loaded.
    TSequencer* Open(const std::string& text, bool continuous = false) {
        QFile file(Docs.path() + "/test.seq");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        file.close();
        auto* w = static_cast<TSequencer*>(Bound(Main.NewChild(ktSequencer)));
        EXPECT_TRUE(w->LoadSequence(file.fileName()));
        w->cbContinuous->setChecked(continuous);
        return w;
    }
    ControllerSim Sim;
};

QStringList PaneLines(const QTextEdit* pane) {
    QStringList lines;
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

}  // namespace

TEST(Sequencer, RunsAFileOnceAndStopsWithTheMarkerOnTheFirstRow) {
    SequencerShell s;
    TSequencer* w = s.Open("STA_\r\n// comment\r\n.info\r\n");
    ASSERT_NE(w->Connection(), nullptr);
    EXPECT_EQ(w->SourceListView->topLevelItemCount(), 2);  // the comment is left out
    EXPECT_EQ(w->windowTitle(), "Sequencer: robot");
    EXPECT_EQ(w->PanelText(1), "Stopped");
    s.Sim.ClearReceived();
    w->btRun->click();
    EXPECT_EQ(w->PanelText(1), "Running...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->IsRunning() && !w->IsLineRunning(); }, 5000));
    EXPECT_EQ(w->PanelText(1), "Stopped");
    EXPECT_EQ(s.Sim.Received(), "STA_\r.info\r");
    EXPECT_EQ(PaneLines(w->MemoOut), (QStringList{"STA_", "0002", ">", ".info", "Text", ">"}));
    EXPECT_EQ(w->SourceListView->currentItem(), w->SourceListView->topLevelItem(0));

    // Typing into the pane changes nothing.
    QTest::keyClicks(w->MemoOut, "xyz");
    EXPECT_EQ(PaneLines(w->MemoOut).size(), 6);

    s.Sim.ClearReceived();
    w->btHalt->click();  // Abort while stopped still stops the robot
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->IsLineRunning(); }, 5000));
    EXPECT_EQ(s.Sim.Received(), "STP_\r.HALT\r");
}

// A file the sequencer cannot run is refused with a message saying why, and the file loaded
// before stays loaded.
// A run that the unplugged adapter ended stays ended when the connection reopens by itself:
// nothing of the sequence goes to the robot behind the technician's back.
TEST(Sequencer, ARunTheUnplugEndedStaysEndedAfterTheReplug) {
    SequencerShell s;
    const std::string link = (s.Docs.path() + "/ttyROBOT").toStdString();
    ASSERT_TRUE(s.Sim.SetLinkPath(link));
    Settings()->WriteString("Connections", "robot", ConnectionSpec::Serial(link, 115200).Format());
    ConnectionList()->RefreshConnections();
    TSequencer* w = s.Open("STA_\r\n", true);
    TConnectionObject* c = w->Connection();
    ASSERT_NE(c, nullptr);
    w->btRun->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Sim.Received().find("STA_") != std::string::npos; }, 5000));
    s.Sim.Disconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->IsRunning() && c->WaitingForDevice(); }, 5000));
    EXPECT_EQ(w->PanelText(1), "Stopped");
    ASSERT_TRUE(s.Sim.Reconnect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->ReconnectedAt.empty(); }, 10000));
    s.Sim.ClearReceived();
    QTest::qWait(300);  // several of the run's ticks, had it gone on
    EXPECT_FALSE(w->IsRunning());
    EXPECT_EQ(s.Sim.Received(), "");
}

TEST(Sequencer, ARefusedFileSaysWhyAndTheLoadedOneStays) {
    SequencerShell s;
    TSequencer* w = s.Open("STA_\r\n.info\r\n");
    const QString loaded = w->eFileName->text();
    struct Case {
        const char* name;
        const char* text;
        qint64 size;  // the file is grown (sparse) to this, or left as written
        const char* reason;
    } cases[] = {
        {"big.seq", "STA_\r\n", MaxSequenceFileBytes + 1,
         " is larger than a sequence file may be (10 MB): it was not read"},
        {"delay.seq", "STA_\r\nGO!STA_!0002!2147483647\r\n", 0,
         ", line 2: the delay 2147483647 is out of range (0 to 1800000 ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = s.Docs.path() + "/" + c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(c.text), 0);
        if (c.size > 0) {
            ASSERT_TRUE(file.resize(c.size));
        }
        file.close();
        s.Prompts.Messages.clear();
        EXPECT_FALSE(w->LoadSequence(path));
        EXPECT_EQ(s.Prompts.Messages, std::vector<std::string>{path.toStdString() + c.reason});
        EXPECT_EQ(w->eFileName->text(), loaded);
        EXPECT_EQ(w->SourceListView->topLevelItemCount(), 2);
        EXPECT_EQ(w->Engine.Lines, (std::vector<std::string>{"STA_", ".info"}));
    }
}

TEST(Sequencer, ThePaneStaysBoundedOverALongRun) {
    SequencerShell s;
    Settings()->WriteInteger("Preferences", "SequencerDelay", 0);  // the lines back to back
    TSequencer* w = s.Open("STA_\r\n", true);
    w->btRun->click();
    // Each line writes three lines into the pane; 400 ticks would be 1200.
    // The engine is read between lines only: while a line runs it is the line thread's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->IsLineRunning() && w->Engine.Status.Count == 0 &&
                                             w->Engine.CycleCount > 1 && w->Engine.Cycles.Count >= 400; },
                                60000));
    w->btStop->click();
    EXPECT_LE(w->MemoOut->document()->blockCount(), TSequencer::MaxOutputLines);
    EXPECT_GT(w->MemoOut->document()->blockCount(), TSequencer::MaxOutputLines - TSequencer::DropLines - 3);
    EXPECT_TRUE(w->PanelText(2).startsWith("Cycle time: ")) << w->PanelText(2).toStdString();
    EXPECT_TRUE(w->Statistics().contains("Cycle time (passes from the second on): min ")) << w->Statistics().toStdString();
}

TEST(Sequencer, LogsToTheTerminalUntilItCloses) {
    SequencerShell s;
    auto* terminal = static_cast<TTerminal*>(Bound(s.Main.NewChild(ktTerminal)));
    TSequencer* w = s.Open("STA_\r\n", true);
    static QString log;
    log = s.Docs.path() + "/terminal.log";
    const ScopedOverride ask(TTerminal::AskLogFile, [](QWidget*) { return TTerminal::LogChoice{log, false}; });
    terminal->StartLog();
    w->btRun->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->IsLineRunning() && w->Engine.CycleCount > 1; }, 5000));
    terminal->Frame()->close();
    QTest::qWait(50);  // more lines run with the terminal gone
    w->btStop->click();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("S:\"STA_\", R:\""));
}

TEST(Sequencer, ALineWaitingForItsPromptTakesF9AtOnceAndCloseCancelsIt) {
    SequencerShell s;
    Settings()->WriteInteger("Preferences", "SeqMode", 0);
    Settings()->WriteInteger("Preferences", "TimeOutToAbort", 60000);
    TSequencer* w = s.Open("MOVE_ A 100\r\nSTA_\r\n");
    s.Sim.SetSilentFrom("MOVE_");  // the move never answers, nor does the stop after it
    s.Sim.ClearReceived();
    w->btRun->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Sim.Received().find("MOVE_ A 100\r") != std::string::npos; }, 5000));
    EXPECT_TRUE(w->IsLineRunning());

    // F9 reaches the robot while the line still waits: the window thread never waits with it.
    s.Main.actStopAllExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Sim.Received().find("STP_\r") != std::string::npos; }, 5000));
    EXPECT_TRUE(w->IsLineRunning());

    // Closing asks; No leaves the line be, Yes ends it long before its minute is up.
    s.Prompts.Script = {Answer::No};
    EXPECT_FALSE(w->Frame()->close());
    EXPECT_EQ(s.Prompts.Questions.back(), "Cancel the running operation?");
    EXPECT_TRUE(w->IsLineRunning());
    QPointer<QMdiSubWindow> frame = w->Frame();
    s.Prompts.Script = {Answer::Yes};
    frame->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 5000));
    EXPECT_EQ(s.Sim.Received().find("STA_"), std::string::npos);  // no line ran after the stop
    TConnectionObject* robot = ConnectionList()->Object(ConnectionList()->IndexOf("robot"));
    ASSERT_NE(robot, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return robot->JobsPending() == 0; }, 5000));
}
