// The serial link and its reply protocol against the simulated controller on a real pty.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <map>

#include "ControllerSim.h"
#include "../support/SimSupport.h"
#include "base/Timing.h"
#include "link/SerialRates.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

class LinkTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Sim.Start(&error)) << error;
    }

    // Opens the link on the simulator's device; the high rate keeps time-outs short.
    void OpenLink(int baud = 115200) { ASSERT_TRUE(Link.Open(Sim.DevicePath() + "," + std::to_string(baud))) << Link.LastError; }

    // Waits (in the kernel) until the link has at least n bytes queued.
    void AwaitQueued(int n) {
        const int64_t start = SteadyMs();
        while (Link.InputCount() < n && SteadyMs() - start < 2000) Link.WaitForInput(5);
        ASSERT_GE(Link.InputCount(), n);
    }

    ControllerSim Sim{"korvexia"};
    TRS232Connection Link;
};

}  // namespace

TEST_F(LinkTest, OpenLoadsDefaultsAndScalesByTheLineRate) {
    OpenLink(9600);
    EXPECT_EQ(Link.BaudRate, 9600);
    EXPECT_NEAR(Link.MsPerChar, 1.0416667, 1e-6);
    EXPECT_EQ(Link.SettleTicks, 52);
    EXPECT_EQ(Link.Prompt, "\r\n>");
    EXPECT_EQ(Link.ErrorPrompt, "\r\n?");
    EXPECT_FALSE(Link.Identified);

    struct Case {
        int chars;
        int ms;
    } timeouts[] = {{1000, 5208}, {500, 2604}, {400, 2083}, {200, 1042}, {100, 521}, {50, 260}, {0, 1000}, {-5, 1000}};
    for (const Case& c : timeouts) EXPECT_EQ(Link.ReplyTimeoutFor(c.chars), c.ms) << c.chars;

    Link.SetTimeouts(100, 0, -1, 7);
    EXPECT_EQ(Link.CharTimeout, 100);
    EXPECT_EQ(Link.BlockTimeout, 150);
    EXPECT_EQ(Link.ReplyTimeout, 1000);
    EXPECT_EQ(Link.Retries, 7);
    EXPECT_EQ(Link.SettleTicks, 104);
}

TEST_F(LinkTest, ReplyInThreePiecesCompletesOnTheThird) {
    OpenLink();
    Sim.Send("\r\n12");
    Sim.Send("3\r", 40);
    Sim.Send("\n>", 80);
    EXPECT_EQ(Link.ReadReply(5000), "\r\n123\r\n>");
}

TEST_F(LinkTest, ChunkEndingInQuestionMarkEndsTheReplyEarly) {
    OpenLink();
    Sim.Send("\r\nReady?");
    Sim.Send(" yes\r\n>", 150);
    EXPECT_EQ(Link.ReadReply(5000), "\r\nReady?");
    EXPECT_EQ(Link.ReadReply(5000), " yes\r\n>");
}

TEST_F(LinkTest, PromptAfterTheTimeOutIsNoReply) {
    OpenLink();
    Sim.Send("\r\nlate\r\n>", 200);
    EXPECT_EQ(Link.ReplyTimeoutFor(100), 43);
    EXPECT_EQ(Link.ReadReply(100), "");
    // It is the next read's, whenever it comes; read here, it cannot end the wait below early
    // on a machine slow enough to start that wait before it came.
    EXPECT_EQ(Link.ReadReply(5000), "\r\nlate\r\n>");
    // charCount 0 falls back to ReplyTimeout.
    Link.ReplyTimeout = 150;
    Sim.SetSilent(true);
    const int64_t start = SteadyMs();
    EXPECT_EQ(Link.ReadReply(0), "");
    EXPECT_GE(SteadyMs() - start, 150);
}

TEST_F(LinkTest, WaitAcrossTheChangeOfTheHour) {
    OpenLink();
    const int64_t origin = SteadyMs();
    int64_t waited = 0;
    {
        const ScopedTickSource clock([origin] { return int((MsPerHour - 100 + (SteadyMs() - origin)) % MsPerHour); });
        Link.MsPerChar = 1.0;
        const int64_t start = SteadyMs();
        EXPECT_EQ(Link.ReadReply(100), "");  // 500 ms
        waited = SteadyMs() - start;
    }
    EXPECT_GE(waited, 500);
    EXPECT_LT(waited, 5000);  // not an hour
}

TEST_F(LinkTest, LearnsANamedPrompt) {
    Sim.SetPromptName("KVX1");
    OpenLink();
    ASSERT_TRUE(Link.DetectPrompts(60));
    EXPECT_EQ(Link.Prompt, "\r\nKVX1>");
    EXPECT_EQ(Link.ErrorPrompt, "\r\n?");

    Link.WriteString(".ver\r");
    EXPECT_EQ(Link.ReadReply(1000), "\r\nKORVEXIA QRX Robot Controller\r\nKVX1>");
    Sim.Send("\r\nno line end before KVX1>");
    EXPECT_EQ(Link.ReadReply(1000), "\r\nno line end before KVX1>");
}

// A message the controller sends by itself arrives with the first probe's answer: the two
// answers differ, and the prompt is the answer that repeats, not the first one.
TEST_F(LinkTest, AMessageInTheFirstProbeIsNoPartOfThePrompt) {
    Sim.SetPromptName("KVX1");
    OpenLink();
    Sim.Send("\r\n*** MOTOR FAULT ***");
    ASSERT_TRUE(Link.DetectPrompts(60));
    EXPECT_EQ(Link.Prompt, "\r\nKVX1>");
}

TEST_F(LinkTest, DetectPromptsOnEchoingAndSilentTargets) {
    Sim.SetEcho(true);
    OpenLink();
    Link.Prompt = Link.ErrorPrompt = "x";
    Link.DetectPrompts(60);
    EXPECT_EQ(Link.Prompt, "\r\n>");
    EXPECT_EQ(Link.ErrorPrompt, "\r\n?");

    // A silent target teaches nothing: the defaults stay, and replies are still recognised.
    Sim.SetSilent(true);
    Link.DetectPrompts(30);
    EXPECT_EQ(Link.Prompt, "\r\n>");
    EXPECT_EQ(Link.ErrorPrompt, "\r\n?");
    Sim.SetSilent(false);
    Link.WriteString("\r");
    EXPECT_EQ(Link.ReadReply(1000), "\r\n>");
}

TEST_F(LinkTest, ProbeOfAChattyTargetIsBounded) {
    OpenLink();
    for (int i = 0; i < 40; ++i) Sim.Send("noise ", i * 10);  // never silent for 30 ms
    const int64_t start = SteadyMs();
    Link.DetectPrompts(30);
    EXPECT_LT(SteadyMs() - start, 4 * 30 * TConnection::ProbeBoundFactor + 1000);
}

TEST_F(LinkTest, EchoIsStrippedOnlyForAnIdentifiedTarget) {
    Sim.SetEcho(true);
    OpenLink();
    Link.WriteString(".ver\r");
    EXPECT_EQ(Link.ReadReply(1000), ".ver\r\nKORVEXIA QRX Robot Controller\r\n>");

    Link.Identified = true;
    Link.EchoOn = true;
    Link.WriteString(".ver\r");
    EXPECT_EQ(Link.ReadReply(1000), "\r\nKORVEXIA QRX Robot Controller\r\n>");

    // An echo split over two chunks is removed from the whole reply.
    Sim.SetEcho(false);
    Sim.SetSilent(true);
    Link.WriteString("VER\r");
    Sim.Send("VE");
    Sim.Send("R\r\nanswer\r\n>", 60);
    EXPECT_EQ(Link.ReadReply(1000), "\r\nanswer\r\n>");
}

TEST_F(LinkTest, ReadReplyUntilEndsOnTheExpectedText) {
    OpenLink();
    Sim.Send("\r\n  3 file(s)\r\n");
    Sim.Send("      1234 bytes free\r\n", 30);
    EXPECT_EQ(Link.ReadReplyUntil(" bytes free", 5000),
              "\r\n  3 file(s)\r\n      1234 bytes free\r\n");
    // On time-out it still returns what came.
    Sim.Send("partial");
    EXPECT_EQ(Link.ReadReplyUntil(" bytes free", 100), "partial");
}

TEST_F(LinkTest, ReadsAreAtMost256Bytes) {
    OpenLink();
    Sim.Send(std::string(300, 'z'));
    AwaitQueued(300);
    EXPECT_EQ(Link.ReadString(false).size(), 256u);
    EXPECT_EQ(Link.InputCount(), 44);
    EXPECT_EQ(Link.ReadString(true), "z");
    EXPECT_EQ(Link.InputCount(), 43);
    EXPECT_EQ(Link.ReadChar(100), 'z');
    Link.Purge();
    EXPECT_EQ(Link.InputCount(), 0);
    EXPECT_EQ(Link.ReadChar(30), -1);
}

TEST_F(LinkTest, AllByteValuesPassUnchanged) {
    Sim.SetSilent(true);  // the bytes include a CR; no answer may mix with the echo test
    OpenLink();
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    ASSERT_TRUE(Link.WriteBuffer(reinterpret_cast<const uint8_t*>(all.data()), 256));
    EXPECT_TRUE(Sim.WaitReceived(all, 2000));

    Sim.Send(all);
    uint8_t in[256];
    ASSERT_EQ(Link.ReadBlock(in, 256, 2000), 256);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 256), all);

    Sim.Send(std::string("a\0b\r\n>", 6));
    EXPECT_EQ(Link.ReadReply(1000), std::string("a\0b\r\n>", 6));
}

TEST_F(LinkTest, WritingRemembersTheCommand) {
    OpenLink();
    ASSERT_TRUE(Link.WriteString(".pos\r"));
    EXPECT_EQ(Link.LastCommand, ".pos");
    ASSERT_TRUE(Link.WriteString("x"));
    EXPECT_EQ(Link.LastCommand, "");
    EXPECT_TRUE(Sim.WaitReceived(".pos\rx", 2000));
    EXPECT_TRUE(Link.WriteString(""));
}

TEST_F(LinkTest, ComSpecsResolveThroughTheOwnersResolver) {
    // The link reads no settings: its owner says what device a COM port is.
    std::map<int, std::string> ports{{3, Sim.DevicePath()}};
    auto resolver = [&ports](int n) { return ports.count(n) ? ports[n] : "/dev/orbiqa-missing-" + std::to_string(n); };
    TRS232Connection com(LinkOptions{resolver, false});
    ASSERT_TRUE(com.Open("COM3,19200,7,E,2"));
    EXPECT_EQ(com.PortNumber, 3);
    EXPECT_EQ(com.BaudRate, 19200);
    termios tio{};
    ASSERT_EQ(tcgetattr(com.PortHandle, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);

    for (int rate : TRS232Connection::SearchRates) EXPECT_TRUE(com.SetBaudRate(rate)) << rate;
    EXPECT_EQ(com.PreviousBaudRate, 57600);
    // A rate outside the table is set exactly, or refused with the line left as it was.
    EXPECT_TRUE(com.SetBaudRate(14400));
    EXPECT_EQ(com.BaudRate, 14400);
    EXPECT_EQ(LineRateOf(com.PortHandle), 14400);
    EXPECT_FALSE(com.SetBaudRate(0));
    EXPECT_EQ(com.BaudRate, 14400);
    EXPECT_NE(com.LastError.find("does not take a line rate of 0"), std::string::npos);
    EXPECT_EQ(LineRateOf(com.PortHandle), 14400);
    com.Close();
    EXPECT_EQ(com.BaudRate, -1);

    EXPECT_FALSE(com.Open("com3,9600"));  // the prefix is case-sensitive
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(Sim.Received(), "");
    EXPECT_EQ(TRS232Connection().ResolvePort(4), "/dev/ttyS3");  // nobody said otherwise
    // The automatic search only ever meets the simulator on COM1 here.
    ports = {{1, Sim.DevicePath()}};
    EXPECT_FALSE(com.Open("COM9,9600"));
    EXPECT_FALSE(com.Open("/dev/orbiqa-missing,9600"));
    EXPECT_FALSE(com.Open("AUTO"));  // without prompt checking the search accepts no port
    TRS232Connection probing(LinkOptions{resolver, true});
    EXPECT_TRUE(probing.Open("AUTO"));  // with it, the first port that opens, at 300
    EXPECT_EQ(probing.PortNumber, 1);
    EXPECT_EQ(probing.BaudRate, 300);
    EXPECT_EQ(probing.MsPerChar, 1.0);
}

TEST_F(LinkTest, MalformedSpecsRaiseAClearError) {
    for (const char* spec : {"COMx,9600", "COM3,fast", "COM3", "COM3,0", "COM3,-9600"}) {
        try {
            Link.Open(spec);
            ADD_FAILURE() << spec << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find("not a valid"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(Link.IsOpen());
}

TEST_F(LinkTest, SecondOpenOfTheSameDeviceFails) {
    OpenLink();
    TRS232Connection second;
    EXPECT_FALSE(second.Open(Sim.DevicePath() + ",9600"));
    EXPECT_NE(second.LastError.find("in use"), std::string::npos);
    Link.Close();
    EXPECT_TRUE(second.Open(Sim.DevicePath() + ",9600"));
}

TEST_F(LinkTest, VanishedDeviceClosesTheLink) {
    OpenLink();
    Link.WriteString(".ver\r");
    ASSERT_FALSE(Link.ReadReply(1000).empty());

    Sim.Disconnect();
    Link.WriteString(".ver\r");
    const int64_t start = SteadyMs();
    EXPECT_EQ(Link.ReadReply(100000), "");
    EXPECT_LT(SteadyMs() - start, 5000);  // ends with the device, not the long time-out
    EXPECT_TRUE(Link.DeviceLost);
    EXPECT_FALSE(Link.IsOpen());
    EXPECT_FALSE(Link.LastError.empty());
    EXPECT_FALSE(Link.WriteString("x\r"));
    EXPECT_EQ(Link.ReadString(false), "");
    EXPECT_EQ(Link.ReadChar(50), -1);
    uint8_t buffer[8];
    EXPECT_EQ(Link.ReadBlock(buffer, 8, 50), 0);
}

TEST_F(LinkTest, DeviceVanishingMidCommand) {
    Sim.SetDisconnectAfter(2);
    OpenLink();
    Link.WriteString("\r");
    EXPECT_EQ(Link.ReadReply(1000), "\r\n>");
    Link.WriteString(".pos\r");
    EXPECT_EQ(Link.ReadReply(100000), "");
    EXPECT_TRUE(Link.DeviceLost);
}

TEST_F(LinkTest, PromptCheckingOnOpenFollowsTheOption) {
    Sim.SetPromptName("ARM");
    TRS232Connection probing(LinkOptions{{}, true});
    ASSERT_TRUE(probing.Open(Sim.DevicePath() + ",115200"));
    EXPECT_EQ(probing.Prompt, "\r\nARM>");
    EXPECT_NEAR(probing.MsPerChar, 10000.0 / 115200, 1e-9);
}
