// Sequences run by the sequencer's engine against the simulator, on a clock the test moves.
#include <gtest/gtest.h>

#include "../support/SimSupport.h"
#include "../support/TestSupport.h"
#include "tools/TSequenceEngine.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// What a run showed.
struct Shown : ISequenceView {
    std::vector<std::string> Echoes, Replies, Prompts, Cycles, Logs;
    std::vector<Look> Looks;
    void Echo(const SequenceLine& line) override { Echoes.push_back(line.Echo); }
    void Reply(const std::string& reply, const std::string& prompt, Look look) override {
        Replies.push_back(reply);
        Prompts.push_back(prompt);
        Looks.push_back(look);
    }
    void CycleTime(const std::string& text) override { Cycles.push_back(text); }
    void Log(const std::string& line) override { Logs.push_back(line); }
};

// A simulated robot and an engine whose clock moves only when it pauses (or the test says).
struct SequenceFixture {
    explicit SequenceFixture(std::vector<std::string> lines) : Robot("korvexia") {
        EXPECT_NE(Robot.Object.Open(), nullptr);
        Engine.Lines = std::move(lines);
        Engine.View = &View;
        Engine.IsContinuous = false;
        Robot.Sim.ClearReceived();
    }
    // Ticks until the run stops (at most limit ticks); the number of ticks.
    int RunToEnd(int limit = 100) {
        Engine.Run(Robot.Object, 0);
        int ticks = 0;
        while (ticks < limit) {
            ++ticks;
            if (Engine.Tick(&Robot.Object) == -1) break;
        }
        return ticks;
    }

    SimConnection Robot;
    int64_t NowMs = 0;
    std::function<void(int)> OnPause;
    TSequenceEngine Engine{[this] { return NowMs; }, [this](int ms) {
                               NowMs += ms;
                               if (OnPause) OnPause(ms);
                           }};
    Shown View;
};

}  // namespace

TEST(Sequence, ThreeCommandsRunOnceAndStopWithTheMarkerOnTheFirstRow) {
    SequenceFixture f({"STA_", "// nothing sent", "LOOP", ".info"});
    EXPECT_EQ(f.RunToEnd(), 4);
    EXPECT_TRUE(f.Engine.IsStopped);
    EXPECT_EQ(f.Engine.NextLine, 0);
    EXPECT_EQ(f.View.Echoes, (std::vector<std::string>{"STA_", "// nothing sent", "LOOP", ".info"}));
    EXPECT_EQ(f.Robot.Sim.Received(), "STA_\r.info\r");
    ASSERT_EQ(f.View.Logs.size(), 2u);
    EXPECT_EQ(f.View.Logs[1].rfind("S:\".info\", R:\"", 0), 0u);
}

TEST(Sequence, AnOwnReplyLineShowsTheCommandsReplyNotThePolls) {
    SequenceFixture f({"+STA_", "STA_"});
    f.Engine.Settings.Mode = 1;
    f.Robot.Sim.SetAnswer("STA", "\r\nT=0500\r\nR=0500\r\n>");
    f.RunToEnd();
    ASSERT_EQ(f.View.Replies.size(), 2u);
    EXPECT_NE(f.View.Replies[0].find("0002"), std::string::npos);
    EXPECT_EQ(f.View.Looks[0], ISequenceView::Look::Own);
    EXPECT_NE(f.View.Replies[1].find("0500"), std::string::npos);  // the last poll's
    EXPECT_EQ(f.View.Looks[1], ISequenceView::Look::Plain);
    EXPECT_EQ(f.Engine.Status.Count, 2);
}

TEST(Sequence, ModeTwoWaitsForTheWordAndATimeOutStopsTheRun) {
    SequenceFixture f({"GO!STA_!0A00!_!100!1000", ".info"});
    // The word the line waits for comes after two polls.
    int pauses = 0;
    f.OnPause = [&](int) {
        if (++pauses == 2) f.Robot.Sim.SetAnswer("STA_", "\r\n0A00\r\n>");
    };
    f.RunToEnd();
    EXPECT_FALSE(f.Engine.TimedOut);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(f.NowMs, 200);  // two periods of 100 ms
    EXPECT_NE(f.Robot.Sim.Received().find(".info\r"), std::string::npos);

    SequenceFixture late({"GO!STA_!0A00!_!100!1000", ".info"});
    late.RunToEnd();
    EXPECT_TRUE(late.Engine.TimedOut);
    // The polls are timed, not the command; the reason names the line, the word and the value.
    EXPECT_EQ(late.Engine.Status.Count, 12);  // at 0, 100, ... 1100 ms
    EXPECT_EQ(late.Engine.EndReason, "The condition of line 1 of 2 was not met in time (STA_ answered \"0002\", "
                                     "expected \"0A00\"): the sequence stopped");
    EXPECT_TRUE(late.Engine.IsStopped);
    EXPECT_EQ(late.Robot.Sim.Received().find(".info\r"), std::string::npos);

    // A status command alone waits for an empty word.
    SequenceFixture empty({"GO!EMPTY"});
    empty.Robot.Sim.SetAnswer("EMPTY", "\r\n>");
    empty.RunToEnd();
    EXPECT_FALSE(empty.Engine.TimedOut);
}

TEST(Sequence, PassTimesFromTheSecondPassAndAbortWhileStopped) {
    SequenceFixture f({"STA_", "STA_"});
    f.Engine.IsContinuous = true;
    f.Engine.Run(f.Robot.Object, 0);
    for (int tick = 0; tick < 8; ++tick) {
        f.NowMs += 50;
        f.Engine.Tick(&f.Robot.Object);
    }
    ASSERT_EQ(f.View.Cycles.size(), 3u);
    EXPECT_EQ(f.View.Cycles[0], "Cycle time: 100 ms");
    EXPECT_EQ(f.View.Cycles[1], "Cycle time: 100 ms (min 100, mean 100, max 100)");

    f.Engine.Stop();
    f.Robot.Sim.ClearReceived();
    f.Engine.Abort(&f.Robot.Object);
    EXPECT_EQ(f.Robot.Sim.Received(), "STP_\r.HALT\r");
}

// A stop sent to the target (F9 from any window) ends the run before the next line, and the
// run says where; a refused line shows the error prompt it got.
TEST(Sequence, AStopOfTheTargetEndsTheRunAndARefusedLineShowsItsPrompt) {
    SequenceFixture f({"STA_", "nonsense", ".info", "STA_"});
    f.Engine.Run(f.Robot.Object, 0);
    EXPECT_GE(f.Engine.Tick(&f.Robot.Object), 0);
    EXPECT_FALSE(f.Engine.LastRefused);
    EXPECT_GE(f.Engine.Tick(&f.Robot.Object), 0);
    EXPECT_TRUE(f.Engine.LastRefused);
    ASSERT_EQ(f.View.Prompts.size(), 2u);
    EXPECT_EQ(f.View.Prompts[1], "\r\n?");
    EXPECT_NE(f.View.Prompts[0], "\r\n?");
    ASSERT_TRUE(f.Robot.Object.SendStop());
    f.Robot.Object.CollectStopReply();  // on the line thread: nothing here waits for it
    ASSERT_TRUE(f.Robot.Sim.WaitReceived("STP_\r", 2000));
    f.Robot.Sim.ClearReceived();
    EXPECT_EQ(f.Engine.Tick(&f.Robot.Object), -1);
    EXPECT_TRUE(f.Engine.IsStopped);
    EXPECT_TRUE(f.Engine.StoppedByStop);
    EXPECT_EQ(f.Engine.EndReason, "Stop: the sequence ended at line 3 of 4");
    EXPECT_EQ(f.Robot.Sim.Received(), "");
}

// A file is read into the lines that run, each with its number in the file; one too large, or
// with an option out of range, is refused with the reason and leaves the lines loaded before.
TEST(Sequence, LoadKeepsTheLinesThatRunAndRefusesAFileThatCannotRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 2000 empty and comment lines, then a command, an empty line, a comment with "+", a
    // line that waits in vain (line 2004) and a marker without a line end (line 2005).
    std::string padded;
    for (int i = 0; i < 1000; ++i) padded += "\r\n// a comment\n";
    padded += "STA_\r\n\n+// own reply\rGO!STA_!FFFF!_!10!50\r\nLOOP";
    struct Case {
        const char* name;
        std::string text;
        qint64 size;                 // the file is grown (sparse) to this, or left as written
        std::vector<int> fileLines;  // of the lines kept, when it loads
        const char* refused;         // the reason after the file's name, when it is refused
    } cases[] = {
        {"empty lines and comments left out", padded, 0, {2001, 2004, 2005}, nullptr},
        {"past the size limit", "STA_\r\n", MaxSequenceFileBytes + 1, {},
         " is larger than a sequence file may be (10 MB): it was not read"},
        {"a delay of -1", "STA_\r\n\r\nGO!STA_!0002!-1\r\n", 0, {},
         ", line 3: the delay -1 is out of range (0 to 1800000 ms)"},
        {"a delay of 2147483647", "GO!STA_!0002!2147483647", 0, {},
         ", line 1: the delay 2147483647 is out of range (0 to 1800000 ms)"},
        {"a time-out past 32 bits", "// first\nGO!STA_!0002!_!_!99999999999\n", 0, {},
         ", line 2: the time-out 99999999999 is out of range (0 to 1800000 ms)"},
        {"a break inside a command", "STA_\r\nGO\x03 A\r\n", 0, {},
         ", line 2: the control character 0x03 cannot be sent in a command"},
        {"an escape in the status command", "GO!STA_\x1B!0002\n", 0, {},
         ", line 1: the control character 0x1B cannot be sent in a command"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::number(n++) + ".seq");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.text.data(), qint64(c.text.size())), qint64(c.text.size()));
        if (c.size > 0) {
            ASSERT_TRUE(file.resize(c.size));
        }
        file.close();
        TSequenceEngine engine;
        engine.Lines = {"KEPT"};
        EXPECT_EQ(engine.Load(path.toStdString()), c.refused == nullptr);
        if (c.refused) {
            EXPECT_EQ(engine.LoadError, path.toStdString() + c.refused);
            EXPECT_EQ(engine.Lines, std::vector<std::string>{"KEPT"});
        } else {
            EXPECT_EQ(engine.Lines, (std::vector<std::string>{"STA_", "GO!STA_!FFFF!_!10!50", "LOOP"}));
            EXPECT_EQ(engine.FileLines, c.fileLines);
            EXPECT_EQ(engine.FileLineCount, 2005);
        }
    }

    // A run of the padded file names the line that waited by its place in the file.
    SequenceFixture f(std::vector<std::string>{});
    ASSERT_TRUE(f.Engine.Load(dir.filePath("0.seq").toStdString())) << f.Engine.LoadError;
    f.RunToEnd();
    EXPECT_EQ(f.Engine.EndReason, "The condition of line 2004 of 2005 was not met in time (STA_ answered \"0002\", "
                                  "expected \"FFFF\"): the sequence stopped");
}

// Lines given without a file are checked as they run: one that cannot run ends the run there
// before it is sent. No tick of a run that goes on asks for a negative wait.
TEST(Sequence, NoTickOfARunThatGoesOnAsksForANegativeWait) {
    struct Case {
        const char* first;  // the first of two lines; the second is "STA_"
        int delaySetting;   // the preference, as a settings file may hold it
        std::vector<int> waits;
        const char* endReason;
    } cases[] = {
        {"STA_!STA_!0002!1800000", 0, {1800001, -1}, ""},
        {"STA_", -5, {0, -1}, ""},
        {"GO!STA_!0002!-2", 0, {-1},
         "The sequence stopped at line 1 of 2: the delay -2 is out of range (0 to 1800000 ms)"},
        {"GO!STA_!0002!2147483647", 0, {-1},
         "The sequence stopped at line 1 of 2: the delay 2147483647 is out of range (0 to 1800000 ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        SequenceFixture f({c.first, "STA_"});
        f.Engine.Settings.Delay = c.delaySetting;
        f.Engine.Run(f.Robot.Object, 0);
        f.Robot.Sim.ClearReceived();
        std::vector<int> waits;
        while (!f.Engine.IsStopped && waits.size() < 10) {
            waits.push_back(f.Engine.Tick(&f.Robot.Object));
            // Below 0 only when the run ended.
            EXPECT_EQ(waits.back() < 0, f.Engine.IsStopped);
        }
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(f.Engine.EndReason, c.endReason);
        if (*c.endReason) {
            EXPECT_EQ(f.Robot.Sim.Received(), "");  // the line refused was not sent
        }
    }
}
