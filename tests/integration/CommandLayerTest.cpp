// The command layer against the simulated controllers: identification, exchanges, queries,
// the lock, line rate changes and terminal streaming.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ControllerSim.h"
#include "../support/SimSupport.h"
#include "connections/PreferenceFlags.h"
#include "connections/TConnectionObject.h"
#include "base/TextUtils.h"
#include "base/Timing.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

using Bench = SimConnection;

// Collects what a connection streams to it as the terminal window.
class FakeTerminal : public QObject {
public:
    explicit FakeTerminal(TConnectionObject& c) {
        connect(&c, &TConnectionObject::outputReceived, this,
                [this](QObject* to, const std::string& text, const std::string& raw) {
                    if (to != this) return;
                    Pieces.push_back(text);
                    Raw += raw;
                });
    }
    std::string All() const {
        std::string all;
        for (const std::string& p : Pieces) all += p;
        return all;
    }
    std::vector<std::string> Pieces;
    std::string Raw;  // the bytes as the line delivered them
};

}  // namespace

TEST(CommandLayer, IdentifiesEveryPersonality) {
    struct Case {
        const char* personality;
        int kind, variant, robot;
        bool track, preal, elevator, echo;
        char separator;
        const char* description;
    } cases[] = {
        {"korvexia", 3, 2, 1, false, false, false, false, ' ', "Standard robot version QRX-RBT 4.10.2"},
        {"korvexia-dual", 3, 2, 2, false, false, false, false, ' ', "Dual-arm robot version QRX-RBT 4.10.2"},
        {"korvexia-yaw", 3, 2, 3, false, false, false, false, ' ', "Robot with Yaw version QRX-RBT 4.10.2"},
        {"korvexia-track", 3, 2, 1, true, false, false, false, ' ',
         "Standard robot version QRX-RBT 4.10.2 (on track)"},
        {"korvexia-full", 3, 2, 2, true, true, true, true, ' ',
         "Dual-arm robot version QRX-RBT 4.11.0, elevator, 1-axis preal (on track)"},
        {"korvexia-prealigner", 3, 3, 0, false, false, false, false, ' ', "Prealigner version QRX-LPA 2.3.7"},
        {"framework-legacy", 5, 1, 1, false, false, false, true, ',', "Standard robot version 2.7.1 (legacy)"},
        {"framework-current", 5, 2, 3, false, false, false, false, ' ', "Robot with Yaw version 3.1.4 (current)"},
        {"qrx", 4, 0, 0, false, false, false, true, '?', "Command-line QRX version 2.31"},
        {"pql", 1, 0, 0, false, false, false, false, '?', "Legacy PQL"},
        {"unknown", 0, 0, 0, false, false, false, false, '?', "Unknown mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.personality);
        Bench b(c.personality);
        b.Object.ValueSeparator = '?';  // kinds without a separator of their own leave it alone
        ASSERT_NE(b.Object.Open(), nullptr);
        EXPECT_EQ(b.Object.TargetKind, c.kind);
        EXPECT_EQ(b.Object.Link->Identified, c.kind != tkNone);
        EXPECT_EQ(b.Object.FirmwareVariant, c.variant);
        EXPECT_EQ(b.Object.RobotType, c.robot);
        EXPECT_EQ(b.Object.OnTrack, c.track);
        EXPECT_EQ(b.Object.HasPrealignerAxis, c.preal);
        EXPECT_EQ(b.Object.HasElevator, c.elevator);
        EXPECT_EQ(b.Object.Link->EchoOn, c.echo);
        EXPECT_EQ(b.Object.ValueSeparator, c.separator);
        EXPECT_EQ(b.Object.TargetDescription, c.description);
        EXPECT_FALSE(b.Object.NoReply);
        EXPECT_TRUE(b.Object.Ping());
    }
}

// Identification reads each answer whole: however the line splits the answers, and with an
// answer left over from before, the target is what it is.
TEST(CommandLayer, IdentificationReadsWholeAnswers) {
    struct Case {
        const char* personality;
        const char* description;
    } cases[] = {{"korvexia", "Standard robot version QRX-RBT 4.10.2"},
                 {"framework-current", "Robot with Yaw version 3.1.4 (current)"},
                 {"qrx", "Command-line QRX version 2.31"}};
    for (const Case& c : cases) {
        for (const int pieces : {2, 5, 13}) {
            SCOPED_TRACE(std::string(c.personality) + " in " + std::to_string(pieces) + " pieces");
            Bench b(c.personality);
            b.Sim.SetChunks(pieces, 15);
            ASSERT_NE(b.Object.Open(), nullptr);
            EXPECT_EQ(b.Object.Description(), c.description);
        }
        SCOPED_TRACE(std::string(c.personality) + " after a late prompt");
        Bench b(c.personality);
        ASSERT_NE(b.Object.OpenLink(), nullptr);
        b.Sim.Send("\r\n>");
        // Waited for without running the event loop, whose terminal poll would take it.
        b.Object.Link->WaitForInput(5000);
        ASSERT_TRUE(b.Object.Link->HasInput());
        b.Object.Identify();
        EXPECT_EQ(b.Object.Description(), c.description);
    }
    // A banner with bytes no controller sends is said as garbled, not as an unknown target.
    Bench b("korvexia");
    b.Sim.SetAnswer(".ver", std::string("\r\nKORV\xFF\x00XIA QRX Robot Controller", 36) + "\r\n>");
    ASSERT_NE(b.Object.Open(), nullptr);
    EXPECT_TRUE(b.Object.Garbled);
    EXPECT_EQ(b.Object.Description(), "Garbled reply from " + b.Sim.DevicePath() + ": check the line rate");
}

TEST(CommandLayer, IdentificationEdgeCases) {
    struct Case {
        const char* personality;
        const char* command;
        const char* answer;
        int variant;
        bool track;
    } cases[] = {
        {"korvexia-dual", ".pos", "\r\nT=1\r\nR1=2\r\nR2=3\r\nZ=4\r\nK=55\r\n>", 2, true},
        {"korvexia-dual", ".pos", "\r\nT=1\r\nR1=2\r\nR2=3\r\nZ=4\r\nK=55\r\nk=_NA\r\n>", 2, false},
        {"korvexia", "ver_", "\r\nQRX-pa 1.0\r\n>", 2, false},  // "PA" is case-sensitive
        {"korvexia", "ver_", "\r\nQRX-lp 1.0\r\n>", 3, false},  // "LP" in any case
        {"korvexia", "ver_", "\r\nQRX-PA 1.0\r\n>", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.personality) + " " + c.answer);
        Bench b(c.personality);
        b.Sim.SetAnswer(c.command, c.answer);
        ASSERT_NE(b.Object.Open(), nullptr);
        EXPECT_EQ(b.Object.FirmwareVariant, c.variant);
        EXPECT_EQ(b.Object.OnTrack, c.track);
    }
    Bench dual("korvexia-dual");
    dual.Sim.SetAnswer(".pos", "\r\nT=1\r\nR1=2\r\nR2=3\r\nZ=4\r\nK=55\r\n>");
    dual.Object.Open();
    EXPECT_EQ(dual.Object.TargetDescription, "Dual-arm robot version QRX-RBT 4.10.2 (on track)");
}

TEST(CommandLayer, GarbledSilentAndMissingTargets) {
    {
        Bench b("korvexia");
        b.Sim.SetSilent(true);
        ASSERT_NE(b.Object.Open(), nullptr);
        EXPECT_EQ(b.Object.TargetKind, tkNone);
        EXPECT_EQ(b.Object.TargetDescription, "Unknown mode");
        EXPECT_EQ(b.Object.QueryValue("STA_", true), NoValue);
        EXPECT_TRUE(b.Object.NoReply);
        EXPECT_FALSE(b.Object.Ping());
    }
    {
        Bench b("korvexia");
        b.Sim.SetAnswer(".ver", std::string("\r\nKORV\xFF\x00XIA\x1B[2J", 14) + "\r\n>");  // a broken banner
        ASSERT_NE(b.Object.Open(), nullptr);
        EXPECT_EQ(b.Object.TargetKind, tkNone);
    }
    {
        RecordingPrompts prompts;
        TConnectionObject missing("x");
        missing.ConnectionString = "RS-232,/dev/orbiqa-no-such-port,9600,8,,";
        EXPECT_EQ(missing.Open(), nullptr);
        missing.ConnectionString = "RS-232,COMx,9600,8,,";
        EXPECT_EQ(missing.Open(), nullptr);
        TempStore ports;
        Settings()->RegisterPort(7, "/dev/orbiqa-no-such-adapter");
        missing.ConnectionString = "RS-232,COM7,9600,8,,";
        EXPECT_EQ(missing.Open(), nullptr);
        missing.ConnectionString = "RS-485,COM1,9600,8,,";  // no link class for this type
        EXPECT_EQ(missing.Open(), nullptr);
        ASSERT_EQ(prompts.Messages.size(), 3u);
        EXPECT_EQ(prompts.Messages[0], "Port does not exist, or already in use. (/dev/orbiqa-no-such-port)");
        EXPECT_NE(prompts.Messages[1].find("not a valid port number"), std::string::npos);
        // A COM port names the device it stands for.
        EXPECT_EQ(prompts.Messages[2], "Port does not exist, or already in use. (COM7 = /dev/orbiqa-no-such-adapter)");
        EXPECT_TRUE(missing.Execute("VER\r", 0).Body.empty());
        EXPECT_EQ(missing.QueryValue("STA", true), NoValue);
        EXPECT_FALSE(GlobalFlags().CheckPrompts);
    }
}

// A device the user has no right to open says so first, with the fix; not "does not exist".
TEST(CommandLayer, ADeviceWithoutPermissionSaysHowToGetIt) {
    if (geteuid() == 0) GTEST_SKIP() << "root opens any device; the ordinary user's run checks this";
    QTemporaryDir dir;
    const std::string device = dir.path().toStdString() + "/ttyUSB9";
    ASSERT_TRUE(WriteAll(QString::fromStdString(device), ""));
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(device), QFileDevice::Permissions()));
    RecordingPrompts prompts;
    TConnectionObject c("x");
    c.ConnectionString = "RS-232," + device + ",9600,8,,";
    EXPECT_EQ(c.Open(), nullptr);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0], "Cannot open " + device +
                                       ": permission denied. Add yourself to the dialout group (sudo adduser $USER "
                                       "dialout) and log in again.");
}

TEST(CommandLayer, ExecuteSplitsBodyAndPrompt) {
    Bench b("korvexia");
    ASSERT_NE(b.Object.Open(), nullptr);
    ExecReply r = b.Object.Execute(".info\r", 0);
    EXPECT_EQ(r.Body, "\r\nText");
    EXPECT_EQ(r.PromptSeen, "\r\n>");
    EXPECT_TRUE(r.Accepted);
    r = b.Object.Execute("nonsense\r", 0);
    EXPECT_EQ(r.Body, "");
    EXPECT_EQ(r.PromptSeen, "\r\n?");
    EXPECT_FALSE(r.Accepted);

    // A reply shorter than a learned long prompt is all body, with the error prompt.
    b.Object.Link->Prompt = "\r\nLONG-PROMPT>";
    b.Sim.SetAnswer("short", "ok?");
    r = b.Object.Execute("short\r", 0);
    EXPECT_EQ(r.Body, "ok?");
    EXPECT_EQ(r.PromptSeen, "\r\n?");
    b.Object.Link->Prompt = "\r\n>";

    // No reply: NoReply is set, except for ".".
    b.Sim.SetSilent(true);
    b.Object.NoReply = false;
    EXPECT_EQ(b.Object.Execute(".\r", 50).PromptSeen, "");
    EXPECT_FALSE(b.Object.NoReply);
    EXPECT_EQ(b.Object.Execute("X\r", 50).PromptSeen, "");
    EXPECT_TRUE(b.Object.NoReply);
    b.Sim.SetSilent(false);
    EXPECT_TRUE(b.Object.Execute("\r", 0).Accepted);
    EXPECT_FALSE(b.Object.NoReply);

    b.Sim.SetAnswer("dir", "\r\n 2 files\r\n 1000 bytes free\r\n");
    r = b.Object.ExecuteUntil("dir\r", " bytes free", 1000);
    EXPECT_EQ(r.Body, "\r\n 2 files\r\n 1000 bytes fre");  // no prompt: the tail is cut as one
    EXPECT_EQ(r.PromptSeen, "\r\n?");
}

TEST(CommandLayer, QueriesParseValues) {
    Bench b("korvexia");
    ASSERT_NE(b.Object.Open(), nullptr);
    struct One {
        const char* answer;
        bool hex;
        int value;
    } ones[] = {
        {"\r\nSTA=00A2\r\n>", true, 162},
        {"\r\n12 34\r\n>", false, 12},
        {"\r\nX=-7\r\n>", false, -7},
        {"\r\nX=junk\r\n>", false, 0},
        {"\r\n>", false, NoValue},
    };
    for (const One& c : ones) {
        b.Sim.SetAnswer("Q", c.answer);
        EXPECT_EQ(b.Object.QueryValue("Q", c.hex), c.value) << c.answer;
    }
    b.Sim.SetSilent(true);
    EXPECT_EQ(b.Object.QueryValue("Q", false), NoValue);
    b.Sim.SetSilent(false);

    struct Many {
        const char* answer;
        bool hex;
        int lastIndex;
        std::vector<int> values;
    } many[] = {
        {"\r\nT=10 R=_NA  Z=5\r\n>", false, 9, {10, NoValue, 0, 5}},
        {"\r\n1,2,3\r\n>", false, 9, {1, 2, 3}},
        {"\r\nA=0A B=FF\r\n>", true, 9, {10, 255}},
        {"\r\n1 2 3 4\r\n>", false, 1, {1, 2}},
        {"\r\n>", false, 9, {}},
    };
    for (const Many& c : many) {
        b.Sim.SetAnswer("QV", c.answer);
        std::vector<int> values;
        const int n = b.Object.QueryValues("QV", c.hex, c.lastIndex, values);
        values.resize(size_t(n));
        EXPECT_EQ(values, c.values) << c.answer;
    }
    EXPECT_EQ(b.Object.QueryText(".info"), "Text");
}

TEST(CommandLayer, InfoModeAndAxisNames) {
    Bench b("korvexia-yaw");
    ASSERT_NE(b.Object.Open(), nullptr);
    EXPECT_EQ(b.Object.InfoMode, 3);
    EXPECT_EQ(b.Object.InfoNumber, 0);
    b.Object.SetInfoMode(2, 5);
    b.Object.ReadInfoMode();
    EXPECT_EQ(b.Object.InfoMode, 2);
    EXPECT_EQ(b.Object.InfoNumber, 5);
    std::vector<std::string> names;
    b.Object.ReadAxisNames(&names);
    const std::vector<std::string> expected{"T", "R", "Z", "Y", "k", "c", "v1"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(b.Object.AxisNames, expected);
    b.Object.ReadInfoMode();  // restored afterwards
    EXPECT_EQ(b.Object.InfoMode, 2);
}

TEST(CommandLayer, SyncsTheTargetsClockWhenAsked) {
    Bench b("korvexia");
    Settings()->WriteInteger("Preferences", "SyncDateToTarget", 1);
    b.Sim.WithFirmware([](sim::Firmware& fw) { fw.ClockOffsetSeconds = -86400 * 400; });
    ASSERT_NE(b.Object.Open(), nullptr);
    EXPECT_TRUE(b.Sim.Received().find("_DT_ " + FormatNow(1, true)) != std::string::npos);
    int64_t offset = 0;
    b.Sim.WithFirmware([&](sim::Firmware& fw) { offset = fw.ClockOffsetSeconds; });
    EXPECT_LT(std::abs(offset), 5);
}

TEST(CommandLayer, LockWaitsAndIsBrokenWhenStuck) {
    Bench b("korvexia");
    ASSERT_NE(b.Object.Open(), nullptr);
    std::vector<bool> changes;
    QObject::connect(&b.Object, &TConnectionObject::busyChanged, [&](bool busy) { changes.push_back(busy); });
    ASSERT_TRUE(b.Object.Acquire());
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        b.Object.Release();
    });
    EXPECT_TRUE(b.Object.Execute("\r", 0).Accepted);  // waited for the holder
    holder.join();
    EXPECT_FALSE(b.Object.IsBusy());
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
    {
        TConnectionObject::Lock lock(b.Object);  // the guard holds the lock for its scope
        EXPECT_TRUE(lock);
        EXPECT_TRUE(b.Object.IsBusy());
    }
    EXPECT_FALSE(b.Object.IsBusy());

    ASSERT_TRUE(b.Object.Acquire());  // a holder that never lets go
    const int tick = ElapsedMs(0);
    EXPECT_TRUE(b.Object.Acquire());
    EXPECT_GE(ElapsedMs(tick), TConnectionObject::LockTimeoutMs);
    EXPECT_FALSE(b.Object.IsBusy());  // broken, not taken
}

TEST(CommandLayer, SetHostBaudFollowsTheTarget) {
    Bench b("korvexia");
    b.Sim.SetLineRate(115200);
    ASSERT_NE(b.Object.Open(), nullptr);
    EXPECT_EQ(b.Object.SetHostBaud(115200), 115200);  // same rate: nothing is sent
    EXPECT_EQ(b.Sim.Received().find("pconfig"), std::string::npos);

    b.Object.BaudSwitchPauseMs = 200;
    EXPECT_EQ(b.Object.SetHostBaud(9600), 115200);
    EXPECT_EQ(b.Sim.LineRateNow(), 9600);
    auto* serial = dynamic_cast<TRS232Connection*>(b.Object.Link.get());
    EXPECT_EQ(serial->BaudRate, 9600);
    EXPECT_EQ(serial->PreviousBaudRate, 115200);
    b.Object.Link->Purge();
    EXPECT_TRUE(b.Object.Execute(".ver\r", 0).Accepted);  // both ends agree again

    // With the host at the wrong rate the line is noise.
    serial->SetBaudRate(115200);
    EXPECT_FALSE(b.Object.Execute(".ver\r", 100).Accepted);
}

// A question asked by work on the line thread is answered on the window thread; closing the
// connection while the question waits cancels it instead of waiting for an answer.
TEST(CommandLayer, AJobAsksOnTheWindowThreadAndACloseCancelsTheQuestion) {
    Bench b("korvexia");
    ASSERT_NE(b.Object.Open(), nullptr);
    RecordingPrompts prompts;
    prompts.Script = {Answer::Retry};
    QObject window;
    std::atomic<int> answer{-1};
    auto ask = [&] { answer = int(Prompts().Ask(MsgKind::Confirmation, "Retry?", {Answer::Abort, Answer::Retry})); };
    b.Object.RunJob(&window, ask);
    ASSERT_TRUE(WaitUntil([&] { return b.Object.JobsPending() == 0; }));
    EXPECT_EQ(answer, int(Answer::Retry));
    EXPECT_EQ(prompts.Questions, std::vector<std::string>{"Retry?"});

    // No event runs here, so the question cannot be shown: the close must not wait for it.
    answer = -1;
    b.Object.RunJob(&window, ask);
    while (!b.Object.JobRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    b.Object.Close();
    EXPECT_EQ(answer, int(Answer::Abort));
    EXPECT_FALSE(b.Object.IsOpen());
}

TEST(CommandLayer, TerminalStreaming) {
    Bench b("korvexia-full");
    ASSERT_NE(b.Object.Open(), nullptr);
    b.Object.TerminalTimeout = 300;
    FakeTerminal terminal(b.Object);
    b.Object.TerminalSend(&terminal, ".pos\r");
    EXPECT_TRUE(b.Object.IsBusy());
    EXPECT_FALSE(b.Object.TerminalIdle);
    ASSERT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle.load(); }));
    EXPECT_FALSE(b.Object.IsBusy());
    EXPECT_FALSE(b.Object.NoReply);
    const std::string all = terminal.All();
    EXPECT_NE(all.find("V1=16000"), std::string::npos);
    EXPECT_EQ(all.substr(all.size() - 3), "\r\n>");
    EXPECT_EQ(all.find(".pos"), std::string::npos);  // the echo was removed

    // A target that never ends its answer: the time-out frees the lock and sets NoReply.
    b.Sim.SetSilent(true);
    b.Object.TerminalSend(&terminal, "VER\r");
    ASSERT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle.load(); }));
    EXPECT_TRUE(b.Object.NoReply);
    EXPECT_FALSE(b.Object.IsBusy());

    // An output longer than the time-out is no "no reply": the time-out counts silence, and
    // the answer clears the state the silence above left.
    ASSERT_TRUE(b.Object.NoReply);
    FakeTerminal trace(b.Object);
    b.Object.TerminalSend(&trace, "TRACE\r");
    for (int i = 0; i < 8; ++i) b.Sim.Send("line " + std::to_string(i) + "\r\n", 100 * i);  // 0.8 s
    b.Sim.Send("\r\n>", 900);
    ASSERT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle.load() && trace.Raw.find("\r\n>") != std::string::npos; }));
    EXPECT_FALSE(b.Object.NoReply);
    const std::string end = "line 7\r\n\r\n>";
    ASSERT_GE(trace.Raw.size(), end.size());
    EXPECT_EQ(trace.Raw.substr(trace.Raw.size() - end.size()), end);

    // Output for a window that is no terminal is dropped; a closed terminal is forgotten.
    b.Sim.SetSilent(false);
    QObject notATerminal;
    b.Object.TerminalSend(&notATerminal, "\r");
    ASSERT_TRUE(WaitUntil([&] { return !b.Object.Link->HasInput() && b.Object.TerminalIdle; }));
    auto gone = std::make_unique<FakeTerminal>(b.Object);
    b.Object.TerminalSend(gone.get(), ".pos\r");
    gone.reset();
    ASSERT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle.load(); }));
    EXPECT_EQ(b.Object.TerminalWindow(), nullptr);
}

// However the output splits into pieces, no line end is lost or added: an LF is dropped
// only where the piece before ended with the CR it was shown with.
TEST(CommandLayer, TerminalPiecesKeepEveryLineEnd) {
    Bench b("korvexia");
    ASSERT_NE(b.Object.Open(), nullptr);
    b.Sim.SetSilent(true);
    const std::string stream = "\nAB\r\nCD\n\n>";
    for (size_t split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE(split);
        FakeTerminal terminal(b.Object);
        b.Object.TerminalSend(&terminal, "X\r");
        b.Sim.Send(stream.substr(0, split));
        b.Sim.Send(stream.substr(split), 60);
        ASSERT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle.load() && terminal.Raw == stream; }));
        EXPECT_FALSE(b.Object.NoReply);
        EXPECT_EQ(terminal.All(), stream);
    }
}

TEST(CommandLayer, IdleConnectionIsWokenByArrivingBytes) {
    Bench b("korvexia");
    ASSERT_NE(b.Object.Open(), nullptr);
    FakeTerminal terminal(b.Object);
    b.Object.TerminalSend(&terminal, "\r");  // the terminal binds as it opens
    ASSERT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle.load(); }));
    terminal.Pieces.clear();
    ASSERT_TRUE(WaitUntil([&] { return !b.Object.PollTimer.isTicking(); }));  // idle: no ticks

    b.Sim.Send("\r\nMotion complete\r\n");  // unsolicited output reaches the bound terminal
    ASSERT_TRUE(WaitUntil([&] { return terminal.All().find("Motion complete") != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return !b.Object.PollTimer.isTicking(); }));

    // The adapter goes away while nothing is running: the link notices and closes, and the
    // windows are told.
    std::string lost;
    QObject::connect(&b.Object, &TConnectionObject::deviceLost, [&](const std::string& why) { lost = why; });
    b.Sim.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return b.Object.IsDeviceLost(); }));
    ASSERT_TRUE(WaitUntil([&] { return !lost.empty(); }));
    EXPECT_NE(lost.find("went away"), std::string::npos);
    EXPECT_FALSE(b.Object.Link->IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return !b.Object.PollTimer.isTicking(); }));
    EXPECT_EQ(b.Object.Execute("\r", 0).PromptSeen, "");
    EXPECT_TRUE(b.Object.NoReply);
}

TEST(CommandLayer, TerminalPromptsAreMatchedWhole) {
    Bench b("korvexia");
    ASSERT_NE(b.Object.Open(), nullptr);
    const std::string prompt("\r\nA\0B", 5);  // a prompt with a NUL byte in it
    b.Object.Link->Prompt = prompt;
    b.Object.Link->ErrorPrompt = std::string("\r\nE\0F", 5);
    b.Sim.SetSilent(true);
    FakeTerminal terminal(b.Object);
    b.Object.TerminalSend(&terminal, "X\r");
    b.Sim.Send("\r\nAnswer pending");  // holds "\r\nA", the prompt's bytes before its NUL
    ASSERT_TRUE(WaitUntil([&] { return terminal.All().find("pending") != std::string::npos; }));
    EXPECT_FALSE(b.Object.TerminalIdle);
    b.Sim.Send(prompt);
    EXPECT_TRUE(WaitUntil([&] { return b.Object.TerminalIdle.load(); }));
    EXPECT_FALSE(b.Object.NoReply);
}
