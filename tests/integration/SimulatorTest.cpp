// The simulator's own behaviour as the host sees it: pacing, pieces, faults, the executable.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

#include "ControllerSim.h"
#include "../support/SimSupport.h"
#include "connections/SettingsStore.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// Sends one command with the carriage return the simulator takes as its end, then hands the reply
// read back to the test; the second argument goes to ReadReply unchanged.
std::string Exchange(TRS232Connection& link, const std::string& command, int chars = 1000) {
    link.WriteString(command + "\r");
    return link.ReadReply(chars);
}

}  // namespace

TEST(Simulator, PacesOutputAtItsLineRate) {
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    sim.SetLineRate(9600);
    TRS232Connection link;
    ASSERT_TRUE(link.Open(sim.DevicePath() + ",9600"));
    const int64_t start = SteadyMs();
    sim.Send(std::string(96, 'p') + "\r\n>");
    // 96 characters plus "\r\n>" make the 99 expected.
    EXPECT_EQ(link.ReadReply(1000).size(), 99u);
    // At 9600 baud a character takes 10 bits, so 99 of them need about 103 ms; the bound of 90
    // leaves room for timer slack.
    EXPECT_GE(SteadyMs() - start, 90);  // 99 characters of 1.04 ms each
}

TEST(Simulator, AnswersInPiecesAndAfterADelay) {
    ControllerSim sim("korvexia-dual");
    ASSERT_TRUE(sim.Start());
    sim.SetChunks(4, 15);
    sim.SetReplyDelay(20);
    TRS232Connection link;
    ASSERT_TRUE(link.Open(sim.DevicePath() + ",115200"));
    // The larger read argument leaves room for a reply that comes in pieces and after a delay.
    const std::string pos = Exchange(link, ".pos", 20000);
    EXPECT_NE(pos.find("R1="), std::string::npos);
    EXPECT_EQ(pos.substr(pos.size() - 3), "\r\n>");
    // One counted command shows the pieces were not taken as separate commands.
    EXPECT_EQ(sim.Commands(), 1);
}

TEST(Simulator, GarbageAndSilenceEndInTimeOutsNotHangs) {
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    TRS232Connection link;
    ASSERT_TRUE(link.Open(sim.DevicePath() + ",115200"));
    sim.SetGarbage(1.0);
    for (int i = 0; i < 5; ++i) Exchange(link, ".pos", 300);  // anything or nothing, but it returns
    sim.SetGarbage(0);
    // Drops whatever garbage is still buffered, so the silent check starts from an empty line.
    link.Purge();
    sim.SetSilent(true);
    EXPECT_EQ(Exchange(link, ".ver", 300), "");
    sim.SetSilent(false);
    // Exchange adds a second carriage return to the bare one, and a responsive simulator answers
    // with something again.
    EXPECT_EQ(Exchange(link, "\r", 1000).empty(), false);
}

TEST(Simulator, ExecutablePrintsItsDeviceAndRegistersThePort) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the configuration folder at the temporary directory, so the registration writes there
    // and not into the user's own settings.
    env.insert("XDG_CONFIG_HOME", home.path());
    QProcess sim;
    sim.setProcessEnvironment(env);
    sim.start(ORBIQA_SIM_PATH, {"--personality", "qrx", "--register", "COM7"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const std::string device = sim.readLine().trimmed().toStdString();
    // rfind at position 0 is a prefix test: the first printed line must be a pty device.
    EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;

    OpenSettingsFile(home.path() + "/Tarvex, Inc/ZPR.ini");
    EXPECT_EQ(Settings()->PortDevice(7), device);
    // ResolvePortDevice turns "COM7" into the device registered for port 7.
    TRS232Connection link(LinkOptions{ResolvePortDevice, false});  // as the command layer opens it
    ASSERT_TRUE(link.Open("COM7,9600"));
    EXPECT_NE(Exchange(link, "VER").find("QRX Command Line Version"), std::string::npos);
    link.Close();

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    // Reload rereads the file the simulator changed on exit; its COM7 entry must then be gone.
    Settings()->Reload();
    EXPECT_EQ(Settings()->ReadString("Ports", "COM7", "unregistered"), "unregistered");
    CloseSettings();

    QProcess bad;
    bad.start(ORBIQA_SIM_PATH, {"--personality", "nobody"});
    ASSERT_TRUE(bad.waitForFinished(5000));
    // An unknown personality makes the executable end at once with exit code 2.
    EXPECT_EQ(bad.exitCode(), 2);
}

TEST(Simulator, CtrlCEndsALongOutput) {
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    sim.SetLineRate(115200);  // the output takes its time on the line
    TRS232Connection link;
    ASSERT_TRUE(link.Open(sim.DevicePath() + ",115200"));
    link.WriteString("trace 5000\r");
    std::string got;
    // Reads in small waits until 2000 characters have come, so the Ctrl-C arrives in the middle of
    // the output.
    while (got.size() < 2000) {
        link.WaitForInput(50);
        got += link.ReadString(false);
    }
    link.WriteString("\x03");
    const std::string rest = link.ReadReplyUntil("^C\r\n>", 2000);
    got += rest;
    EXPECT_NE(got.find("^C\r\n>"), std::string::npos);
    EXPECT_EQ(got.find("trace 5000:"), std::string::npos);  // cut short
    // After the interrupt the link still carries ordinary commands.
    EXPECT_EQ(Exchange(link, ".ver").find("KORVEXIA") != std::string::npos, true);
}
