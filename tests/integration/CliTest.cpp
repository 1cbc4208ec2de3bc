// orbiqa-cli as a script sees it: its output forms and exit codes, against the simulator.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/ioctl.h>
#include <vector>
#include <sys/types.h>
#include <unistd.h>

#include "../support/SimSupport.h"
#include "ControllerSim.h"
#include "connections/SettingsStore.h"
#include "link/TRS232Connection.h"
#include "base/IniText.h"

using namespace orbiqa;
using orbiqa::sim::ControllerSim;

namespace {

struct CliRun {
    int Exit;
    std::string Out;
    std::string Err;
};

// A simulated controller and orbiqa-cli run on it, each run in a private settings store.
struct CliRobot {
    explicit CliRobot(const char* personality) : Sim(personality) {
        EXPECT_TRUE(Home.isValid());
        EXPECT_TRUE(Sim.Start());
    }

    // Starts orbiqa-cli with args in the private settings store.
    void Start(QProcess& p, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", Home.path());
        p.setProcessEnvironment(env);
        p.start(ORBIQA_CLI_PATH, args);
    }

    CliRun Cli(QStringList args) {
        QProcess p;
        Start(p, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }

    QStringList On(QStringList args) { return QStringList{"--port", QString::fromStdString(Sim.DevicePath()), "--baud", "115200"} + args; }

    QTemporaryDir Home;
    ControllerSim Sim;
};

class CliTest : public testing::Test, public CliRobot {
protected:
    explicit CliTest(const char* personality = "korvexia-dual") : CliRobot(personality) {}
};

// A robot with station sets and yaw.
class StationsCli : public CliTest {
protected:
    StationsCli() : CliTest("korvexia-yaw") {}
};

std::string ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void WriteText(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), qint64(text.size()));
}

}  // namespace

TEST_F(CliTest, IdentPrintsTheDescriptionAndTheKind) {
    const CliRun r = Cli(On({"ident"}));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "Dual-arm robot version QRX-RBT 4.10.2\nkind=3 (KORVEXIA) variant=2 robot=2 (dual-arm) echo=0\n");
}

TEST_F(CliTest, ExecExitCodesFollowThePrompt) {
    CliRun r = Cli(On({"exec", ".info"}));
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out, "Text\n");  // the reply as a line
    r = Cli(On({"exec", "nonsense"}));
    EXPECT_EQ(r.Exit, 1);
    Sim.SetAnswer("REFUSED", "\r\n?");
    r = Cli(On({"exec", "REFUSED"}));
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("rejected by the target"), std::string::npos);
    Sim.SetAnswer("binary", std::string("\r\n\x00\xFF\x80", 5) + "\r\n>");
    r = Cli(On({"exec", "binary", "--chars", "50"}));
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out, std::string("\x00\xFF\x80\n", 4));
    Sim.SetAnswer("hang", "\r\nnever ends");
    r = Cli(On({"exec", "hang", "--chars", "20"}));
    EXPECT_EQ(r.Exit, 3);
}

// A controller with a prompt of its own: given with --prompt, or learned when the store says
// to; a damaged banner is said as what it is, never a wrong identity with exit 0.
TEST_F(CliTest, NamedPromptsAndGarbledReplies) {
    Sim.SetPromptName("ROBOT");
    CliRun r = Cli(On({"--prompt", "ROBOT>", "exec", ".info"}));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "Text\n");
    r = Cli(On({"--prompt", "ROBOT>", "ident"}));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out.substr(0, r.Out.find('\n')), "Dual-arm robot version QRX-RBT 4.10.2");
    {
        QDir().mkpath(Home.path() + "/Tarvex, Inc");
        WriteText(Home.path() + "/Tarvex, Inc/ZPR.ini", "[Preferences]\nCheckPrompts=1\n");
    }
    r = Cli(On({"exec", ".info"}));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "Text\n");

    Sim.SetPromptName("");
    Sim.SetAnswer(".ver", std::string("\r\nKORV\xFF\x00XIA QRX Robot Controller", 36) + "\r\n>");
    r = Cli(On({"ident"}));
    EXPECT_EQ(r.Exit, 3);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("garbled reply from " + Sim.DevicePath() + ": check the line rate"), std::string::npos) << r.Err;
}

TEST_F(CliTest, QueryAndStop) {
    CliRun r = Cli(On({"query", "STA_", "--hex"}));
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out, "2\n");
    Sim.SetAnswer("NOTHING", "\r\n>");
    r = Cli(On({"query", "NOTHING"}));
    EXPECT_EQ(r.Out, "N/A\n");
    Sim.SetAnswer("NA_", "\r\n_NA\r\n>");
    r = Cli(On({"query", "NA_"}));
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Out, "N/A\n");
    // A refused name is no value: nothing on stdout, exit 1.
    r = Cli(On({"query", "NOSUCH_"}));
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("rejected by the target"), std::string::npos);
    r = Cli(On({"stop"}));
    EXPECT_EQ(r.Exit, 0);
    EXPECT_NE(Sim.Received().find("STP_\r"), std::string::npos);
}

TEST_F(CliTest, NamedConnectionsAndComPorts) {
    {
        OpenSettingsFile(Home.path() + "/Tarvex, Inc/ZPR.ini");
        Settings()->WriteString("Connections", "Lab", "RS-232,COM5,115200,8,,");
        Settings()->RegisterPort(5, Sim.DevicePath());
        CloseSettings();
    }
    CliRun r = Cli({"--connection", "Lab", "exec", ".ver"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_NE(r.Out.find("KORVEXIA"), std::string::npos);
    r = Cli({"--port", "COM5", "--baud", "19200", "query", "INF_"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "0\n");
}

TEST_F(CliTest, UsageErrorsAndMissingPorts) {
    struct Case {
        QStringList args;
        int exit;
    } cases[] = {
        {{}, 2},
        {{"--port", "/dev/null"}, 2},
        {{"--port", "/dev/x", "frobnicate"}, 2},
        {{"--port", "/dev/x", "exec"}, 2},
        {{"--port", "/dev/x", "exec", "VER", "--chars", "many"}, 2},
        {{"--port", "/dev/x", "--baud", "fast", "ident"}, 2},
        {{"--port", "/dev/x", "--connection", "Lab", "ident"}, 2},
        {{"--connection", "Nobody", "ident"}, 2},
        {{"ident"}, 2},
        {{"--port", "/dev/orbiqa-no-such-port", "ident"}, 4},
        {{"--port", "/dev/x", "--wait-device", "soon", "ident"}, 2},
        {{"--port", "/dev/orbiqa-no-such-port", "--wait-device", "1", "ident"}, 4},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.Exit, c.exit) << c.args.join(' ').toStdString() << ": " << r.Err;
        if (c.exit == 2) {
            EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        }
    }
    const CliRun help = Cli({"--help"});
    EXPECT_EQ(help.Exit, 0);
    const CliRun version = Cli({"--version"});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_NE(version.Out.find("Version "), std::string::npos);
    for (const char* command : {"ident", "exec", "query", "stop"})
        EXPECT_NE(help.Out.find(command), std::string::npos);
}

// A script started while the adapter is plugged in: the command waits for the device.
TEST_F(CliTest, WaitsForTheDeviceToAppear) {
    const QString link = Home.path() + "/ttyPLUGGED";
    QProcess p;
    Start(p, QStringList{"--port", link, "--baud", "115200", "--wait-device", "20", "ident"});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_FALSE(p.waitForFinished(300));  // waiting, not failed
    ASSERT_TRUE(QFile::link(QString::fromStdString(Sim.DevicePath()), link));
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_NE(p.readAllStandardOutput().toStdString().find("kind=3"), std::string::npos);
}

TEST_F(CliTest, FilesOnTheTarget) {
    QTemporaryDir disk, work;
    ControllerSim files("qrx");
    files.SetDisk(disk.path().toStdString());
    ASSERT_TRUE(files.Start());
    {
        QFile f(disk.path() + "/AUTOEXEC.BAT");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1412, 'a'));  // listed as "1,412"
        QDir(disk.path()).mkdir("LOGS");
    }
    const QStringList on{"--port", QString::fromStdString(files.DevicePath()), "--baud", "115200"};
    CliRun r = Cli(on + QStringList{"dir"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    const std::string today = QDate::currentDate().toString("MM-dd-yy").toStdString();
    EXPECT_EQ(r.Out.rfind("LOGS\t\tFile Folder\t" + today + " ", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("AUTOEXEC.BAT\t1 KB\tTarget File\t" + today), std::string::npos);
    // For programs: exact sizes and ISO times.
    r = Cli(on + QStringList{"dir", "--json"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    const std::string iso = QDate::currentDate().toString("yyyy-MM-dd").toStdString() + "T";
    EXPECT_NE(r.Out.find("{\"name\": \"AUTOEXEC.BAT\", \"folder\": false, \"size\": 1412, \"modified\": \"" + iso),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("{\"name\": \"LOGS\", \"folder\": true, \"size\": null, \"modified\": \"" + iso),
              std::string::npos);

    const QString local = work.path() + "/autoexec.bat";
    r = Cli(on + QStringList{"get", "AUTOEXEC.BAT", local});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(QFileInfo(local).size(), 1412);  // the listed size: the block padding is cut

    r = Cli(on + QStringList{"put", local, "COPY.BAT"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_TRUE(QFileInfo::exists(disk.path() + "/COPY.BAT"));
    // A target name with a blank would make two arguments of the controller's commands
    // ("DEL HELLO.TXT DATA.BIN"): refused before anything is sent.
    files.ClearReceived();
    r = Cli(on + QStringList{"put", local, "HELLO.TXT DATA.BIN"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("it contains a blank"), std::string::npos) << r.Err;
    EXPECT_EQ(files.Received().find("HELLO.TXT"), std::string::npos) << files.Received();

    // A file the listing lacks is said at once, without a transfer that can only fail.
    r = Cli(on + QStringList{"get", "MISSING.TXT", work.path() + "/missing.txt"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "orbiqa-cli: MISSING.TXT: no such file on the target\n");
    EXPECT_FALSE(QFileInfo::exists(work.path() + "/missing.txt"));

    sim::TransferFaults once;
    once.CancelAtBlock = 2;
    once.Transfers = 1;
    files.SetTransferFaults(once);
    r = Cli(on + QStringList{"get", "AUTOEXEC.BAT", work.path() + "/again.bat", "--retries", "1"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_NE(r.Err.find("Error receiving file AUTOEXEC.BAT."), std::string::npos);

    r = Cli(on + QStringList{"get", "../../etc/passwd"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("cannot be used"), std::string::npos);
}

TEST_F(CliTest, BareTransfersTalkToAnyPeer) {
    QTemporaryDir disk, work;
    ControllerSim peer("unknown");
    peer.SetDisk(disk.path().toStdString());
    ASSERT_TRUE(peer.Start());
    const QStringList on{"--port", QString::fromStdString(peer.DevicePath()), "--baud", "115200"};
    {
        QFile f(work.path() + "/out.bin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, 'z'));
    }
    // The peer is told by hand what to do; the tool sends no command of its own.
    TRS232Connection hand;
    QProcess xsend;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", Home.path());
    xsend.setProcessEnvironment(env);
    {
        ASSERT_TRUE(hand.Open(peer.DevicePath() + ",115200"));
        hand.WriteString("\\transfer /r OUT.BIN\r");
        hand.Close();
    }
    xsend.start(ORBIQA_CLI_PATH, on + QStringList{"xsend", work.path() + "/out.bin"});
    ASSERT_TRUE(xsend.waitForFinished(30000));
    EXPECT_EQ(xsend.exitCode(), 0) << xsend.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(disk.path() + "/OUT.BIN").size(), 384);
    EXPECT_EQ(peer.Received().find("VER"), std::string::npos);  // no identification

    {
        ASSERT_TRUE(hand.Open(peer.DevicePath() + ",115200"));
        hand.WriteString("\\transfer /s OUT.BIN\r");
        hand.Close();
    }
    const CliRun r = Cli(on + QStringList{"xrecv", work.path() + "/in.bin"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(QFileInfo(work.path() + "/in.bin").size(), 384);
}

TEST_F(CliTest, DecodesErrorLogs) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/error.log";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Error: EC=-1 EA=1 RC=7 EL=120 at 10:22\n"
                "STA(axis): T=400 R1=402 R2=0 Z=400\n"
                "HWS(devic): T=10408 R1=10131 R2=0 Z=10408 628:00500000/01\n"
                "POS(units): T=1000 R1=3500 R2=0 Z=8500\n"
                "ERR(enc.c): T=0 R1=-12 R2=0 Z=3\n"
                "ENC(enc.c): T=1001 R1=3512 R2=0 Z=8497");
    }
    CliRun r = Cli({"errors", path, "--json"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"ec\": -1, \"ea\": 1, \"rc\": 7, \"el\": 120, \"board\": 628, \"ctrlStat\": 5242880"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"ecText\": \"Software limit violated\", \"ctrlText\": [\"Emergency Stop\"], \"time\": \"10:22\""),
              std::string::npos);
    EXPECT_NE(r.Out.find("{\"caption\": \"Axis R1\", \"sta\": 1026, \"staText\": [\"Forward limit reached\", \"Axis on target position\"], "
                         "\"hws\": 65841, \"hwsText\": [\"Stopped\"], \"pos\": 3500, \"err\": -12, \"enc\": 3512}"),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '{'), 5);  // one error, four columns

    r = Cli({"errors", path});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_NE(r.Out.find("Error 1 of 1 (10:22, at character 0)"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("  Axis R1\n    status     00000402  Forward limit reached\n"), std::string::npos) << r.Out;

    EXPECT_EQ(Cli({"errors", dir.path() + "/missing.log"}).Exit, 1);
    EXPECT_EQ(Cli({"errors"}).Exit, 2);
    {
        QFile empty(dir.path() + "/empty.log");
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    r = Cli({"errors", dir.path() + "/empty.log", "--json"});
    EXPECT_EQ(r.Out, "[]\n");
    EXPECT_EQ(r.Exit, 1);  // no error block: no clean log either
    EXPECT_EQ(r.Err, "orbiqa-cli: no error blocks in " + dir.path().toStdString() + "/empty.log\n");

    // Padding after a last line without a line end is no part of its value; a block cut short
    // is reported with its own codes and where it is, as incomplete.
    const std::string block = "Error: EC=-1 EA=1 RC=7 EL=120\r\nSTA(axis): T=400 R=402 Z=400\r\n"
                              "ENC(enc.c): T=1 R=2 Z=6412\r\n";
    WriteText(path, block + "Error: EC=-93 EA=2\r\nENC(enc.c): T=1 R=2 Z=5998" + std::string(60, '\x1A'));
    r = Cli({"errors", path});
    EXPECT_NE(r.Out.find("encoder 5998"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("encoder 0"), std::string::npos) << r.Out;
    WriteText(path, block + "Error: EC=-93 EA=2 RC=5\r\nSTA(axis): T=1 R=2 Z=3\r\n");
    r = Cli({"errors", path});
    EXPECT_NE(r.Out.find("Error 2 of 2 (at character " + std::to_string(block.size()) +
                         "; incomplete: the block ends before its encoder line)\n  Error code   -93"),
              std::string::npos)
        << r.Out;
    r = Cli({"errors", path, "--json"});
    EXPECT_NE(r.Out.find("\"at\": 0, \"complete\": true"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"ec\": -93, \"ea\": 2, \"rc\": 5"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"at\": " + std::to_string(block.size()) + ", \"complete\": false"), std::string::npos);
}

TEST_F(CliTest, ASilentTargetOrOneWithoutFilesSaysSo) {
    Sim.SetSilent(true);
    for (const char* command : {"ident", "dir", "stop"}) {
        const CliRun r = Cli(On({command}));
        EXPECT_EQ(r.Exit, 3) << command;
        EXPECT_NE(r.Err.find("orbiqa-cli: nothing answered on " + Sim.DevicePath() + " at 115200 bit/s (sent: CR)"),
                  std::string::npos)
            << r.Err;
    }
    // A bare send to a receiver that never starts gives up within its start time-out.
    QTemporaryDir work;
    WriteText(work.path() + "/out.bin", "data");
    const CliRun xsend = Cli(On({"xsend", work.path() + "/out.bin"}));
    EXPECT_EQ(xsend.Exit, 3);
    EXPECT_NE(xsend.Err.find("no receiver started"), std::string::npos) << xsend.Err;
    Sim.SetSilent(false);
    // The KORVEXIA firmware keeps no files: dir and get say so.
    for (const QStringList& args : {QStringList{"dir"}, QStringList{"get", "ERROR.LOG"}}) {
        const CliRun r = Cli(On(args));
        EXPECT_EQ(r.Exit, 1);
        EXPECT_NE(r.Err.find("keeps no files"), std::string::npos);
    }
    const CliRun put = Cli(On({"put", Home.path() + "/no-such-file.txt"}));
    EXPECT_EQ(put.Exit, 1);
    EXPECT_NE(put.Err.find("there is no file"), std::string::npos);
}

TEST_F(StationsCli, RobotToFileToRobotRoundTrip) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/robot.ini";
    CliRun r = Cli(On({"stations", "export", file}));
    ASSERT_EQ(r.Exit, 0) << r.Err;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    f.close();
    EXPECT_NE(text.find("EnableSets=1"), std::string::npos);
    EXPECT_NE(text.find("[Station.3]"), std::string::npos) << text;
    EXPECT_NE(text.find("PickupPosG="), std::string::npos);
    EXPECT_TRUE(r.Err.empty()) << r.Err;  // no progress line when stderr is no terminal

    r = Cli(On({"stations", "diff", file}));
    EXPECT_EQ(r.Exit, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Out, "");

    // The robot changes: the difference is named, and importing the file undoes it.
    ASSERT_EQ(Cli(On({"exec", "PIT_ A 999"})).Exit, 0);
    ASSERT_EQ(Cli(On({"exec", "_CSS_ 2"})).Exit, 0);
    ASSERT_EQ(Cli(On({"exec", "CSP_ b"})).Exit, 0);
    r = Cli(On({"stations", "diff", file}));
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Out.find("A0 Pitch file="), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(" robot=999\n"), std::string::npos);
    EXPECT_NE(r.Out.find("b2 only-in-file\n"), std::string::npos);

    r = Cli(On({"stations", "import", file}));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    r = Cli(On({"stations", "diff", file}));
    EXPECT_EQ(r.Exit, 0) << r.Out;
    EXPECT_NE(Sim.Received().find("SSP_\r"), std::string::npos);
}

TEST_F(StationsCli, FailuresLeaveFilesAndTheRobotAlone) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/kept.ini";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nStations=0\n");
    f.close();

    // An unreadable file: nothing is sent to the robot.
    Sim.ClearReceived();
    CliRun r = Cli(On({"stations", "import", dir.path() + "/missing.ini"}));
    EXPECT_EQ(r.Exit, 6);
    EXPECT_NE(r.Err.find("missing.ini"), std::string::npos);
    EXPECT_EQ(Sim.Received(), "");

    EXPECT_EQ(Cli(On({"stations", "export"})).Exit, 2);
    EXPECT_EQ(Cli(On({"stations", "backup", file})).Exit, 2);

    // A silent robot: the old file stays.
    Sim.SetSilent(true);
    r = Cli(On({"stations", "export", file}));
    EXPECT_EQ(r.Exit, 3);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[General]\nStations=0\n"));
    f.close();
    Sim.SetSilent(false);

    ControllerSim qrx("qrx");
    ASSERT_TRUE(qrx.Start());
    r = Cli({"--port", QString::fromStdString(qrx.DevicePath()), "--baud", "115200", "stations", "diff", file});
    EXPECT_EQ(r.Exit, 5) << r.Err;
}

TEST_F(CliTest, SequencesPrintTheirLinesAndEndWithTheirExitCode) {
    QTemporaryDir dir;
    auto file = [&](const char* name, const char* text) {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    };
    const QString simple = file("simple.seq", "// left out\r\nINIT\r\nSTA_\r\n");
    CliRun r = Cli(On({"seq", simple, "--passes", "2", "--log", dir.path() + "/run.log"}));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind("# INIT\n> STA_\n0002\n>\n# INIT\n", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("\npass 2: cycle "), std::string::npos) << r.Out;
    QFile log(dir.path() + "/run.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("S:\"STA_\", R:\""), 2);

    struct Case {
        QStringList args;
        int exit;
    } cases[] = {
        {{"seq", dir.path() + "/missing.seq"}, 6},
        {{"seq"}, 2},
        {{"seq", simple, "--mode", "3"}, 2},
        {{"seq", file("late.seq", "GO!STA_!FFFF!_!10!50\r\n")}, 1},
        {{"seq", file("refused.seq", "STA_\r\nnonsense\r\nSTA_\r\n")}, 1},
        {{"seq", file("comments.seq", "// only a comment\r\n")}, 6},
        {{"seq", file("empty.seq", "")}, 6},
        {{"seq", file("delay.seq", "STA_\r\nGO!STA_!0002!-1\r\n")}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(Cli(On(c.args)).Exit, c.exit);
    }
    // A file past the size limit is refused unread, with the reason.
    const QString big = file("big.seq", "STA_\r\n");
    ASSERT_TRUE(QFile::resize(big, 10 * 1024 * 1024 + 1));  // sparse
    r = Cli(On({"seq", big}));
    EXPECT_EQ(r.Exit, 6);
    EXPECT_NE(r.Err.find(big.toStdString() + " is larger than a sequence file may be (10 MB)"), std::string::npos)
        << r.Err;
    Sim.SetSilent(true);
    EXPECT_EQ(Cli(On({"seq", simple})).Exit, 3);
}

// A backup restores exactly: export, one value edited in the file, import; on the robot
// exactly that value changed, and a new export compares equal to the edited file.
TEST(StationsCliRoundTrip, OneValueEditedInTheFileIsTheOneValueChangedOnTheRobot) {
    struct Case {
        const char* personality;
        const char* prepare;  // taught at the robot first, or ""
        const char* section;
        const char* key;
        const char* changes;  // the robot's value that must change, and no other
    } cases[] = {
        // A station on the secondary paddle of a dual-arm robot: its R is R2, and R1 stays.
        {"korvexia-dual", "EEN_ A 1", "Station.0", "PickupDelay", "A0 PGD_[0]"},
        // A lower-case station of set 2 on a robot with yaw: its approach offset stays too.
        {"korvexia-yaw", "", "Station.3", "Pitch", "b2 PIT_[0]"},
        {"framework-legacy", "", "Station.0", "Pitch", "A0 PIT_[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.personality);
        CliRobot run(c.personality);
        if (*c.prepare) {
            ASSERT_EQ(run.Cli(run.On({"exec", c.prepare})).Exit, 0);
        }
        QTemporaryDir dir;
        const QString backup = dir.path() + "/backup.ini", edited = dir.path() + "/edited.ini",
                      again = dir.path() + "/again.ini";
        CliRun r = run.Cli(run.On({"stations", "export", backup}));
        ASSERT_EQ(r.Exit, 0) << r.Err;
        IniText text(ReadText(backup));
        const auto value = text.Value(c.section, c.key);
        ASSERT_TRUE(value) << c.section << " " << c.key;
        text.Set(c.section, c.key, std::to_string(std::stoi(*value) + 7));
        WriteText(edited, text.Text());

        const auto before = test::StationState(run.Sim);
        r = run.Cli(run.On({"stations", "import", edited}));
        ASSERT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(test::StateChanges(before, test::StationState(run.Sim)), std::vector<std::string>{c.changes});
        r = run.Cli(run.On({"stations", "export", again}));
        ASSERT_EQ(r.Exit, 0) << r.Err;
        r = run.Cli(run.On({"stations", "diff", edited}));
        EXPECT_EQ(r.Exit, 0) << r.Out;
        r = run.Cli(run.On({"stations", "diff", backup}));
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 1) << r.Out;
        EXPECT_NE(r.Out.find(std::string(" ") + c.key + " file="), std::string::npos) << r.Out;
    }
}

// Import reads its file whole before it sends anything: a file that does not hold every
// value as a whole number is refused, naming what is wrong, and the robot is left alone.
TEST_F(StationsCli, ImportRefusesABrokenFileBeforeSendingAnything) {
    QTemporaryDir dir;
    const QString good = dir.path() + "/good.ini";
    ASSERT_EQ(Cli(On({"stations", "export", good})).Exit, 0);
    const std::string text = ReadText(good);
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    const std::string pitch = "Pitch=" + *IniText(text).Value("Station.0", "Pitch") + "\n";
    struct Case {
        const char* name;
        std::string file;
        const char* says;
    } cases[] = {
        {"a key missing", with(pitch, ""), "[Station.0] Pitch missing"},
        {"beyond 32 bits", with(pitch, "Pitch=3000000000\n"), "[Station.0] Pitch \"3000000000\""},
        {"a fraction", with(pitch, "Pitch=12000.5\n"), "\"12000.5\""},
        {"hexadecimal", with(pitch, "Pitch=0x2EE0\n"), "\"0x2EE0\""},
        {"a comment after the value", with(pitch, "Pitch=12000 ; taught\n"), "\"12000 ; taught\""},
        {"no [General]", with("[General]", "[Generals]"), "no [General]"},
        {"a global that is no number", with("WaferThickness=", "WaferThickness=x"), "[General] WaferThickness"},
        {"a count beyond the sections", with("Stations=4", "Stations=2000000000"), "there is no [Station.4]"},
        {"empty", "", "no [General]"},
        {"binary", std::string("\x00\x01\xFF\xFE[", 5), "no [General]"},
        {"UTF-16", "\xFF\xFE[\0G\0", "UTF-16"},
    };
    const auto before = test::StationState(Sim);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/broken.ini";
        WriteText(path, c.file);
        Sim.ClearReceived();
        const CliRun r = Cli(On({"stations", "import", path}));
        EXPECT_EQ(r.Exit, 6) << r.Err;
        EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("broken.ini"), std::string::npos) << r.Err;
        EXPECT_EQ(Sim.Received(), "");
    }
    EXPECT_TRUE(test::StateChanges(before, test::StationState(Sim)).empty());

    // A byte order mark an editor put in front is no fault.
    WriteText(dir.path() + "/bom.ini", "\xEF\xBB\xBF" + text);
    const CliRun r = Cli(On({"stations", "import", dir.path() + "/bom.ini"}));
    EXPECT_EQ(r.Exit, 0) << r.Err;
}

TEST_F(StationsCli, ImportRefusesAFileOfAnotherKindOfRobot) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/dual.ini";
    {
        ControllerSim dual("korvexia-dual");
        ASSERT_TRUE(dual.Start());
        ASSERT_EQ(Cli({"--port", QString::fromStdString(dual.DevicePath()), "--baud", "115200", "stations", "export",
                       file})
                      .Exit,
                  0);
    }
    Sim.ClearReceived();
    const CliRun r = Cli(On({"stations", "import", file}));
    EXPECT_EQ(r.Exit, 5) << r.Err;
    EXPECT_NE(r.Err.find("the file has no yaw, the robot has"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("the file has second arm, the robot has none"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("the file has no station sets"), std::string::npos) << r.Err;
    EXPECT_EQ(Sim.Received().find("TCH_"), std::string::npos);
}

// A robot that stops answering halfway: import names what was not written and stores
// nothing; export keeps no file with holes in it.
TEST_F(StationsCli, ARobotFallingSilentIsNoSuccess) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/robot.ini";
    ASSERT_EQ(Cli(On({"stations", "export", file})).Exit, 0);
    Sim.SetSilentFrom("PGD_ B");
    CliRun r = Cli(On({"stations", "import", file}));
    EXPECT_EQ(r.Exit, 3) << r.Err;
    EXPECT_NE(r.Err.find("station B, PickupDelay: the robot did not answer"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("not written: B0 a1 b2"), std::string::npos) << r.Err;
    EXPECT_EQ(Sim.Received().find("SSP_"), std::string::npos);
    Sim.SetSilent(false);

    const QString fresh = dir.path() + "/fresh.ini";
    Sim.SetSilentFrom("PIT_ a");
    r = Cli(On({"stations", "export", fresh}));
    EXPECT_EQ(r.Exit, 3) << r.Err;
    EXPECT_NE(r.Err.find("did not answer \"PIT_ a\""), std::string::npos) << r.Err;
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

// An import whose store the robot does not answer in its time, or that gets a station set no
// robot has, ends as no reply (3), not as refused (1), and says what is known.
TEST(StationsCliNoReply, AnUnansweredStoreOrASetNoRobotHasIsNoReply) {
    struct Case {
        const char* name;
        std::function<void(ControllerSim&)> prepare;
        std::vector<std::string> says;
        bool stores;  // the store was asked
    } cases[] = {
        {"the store unanswered", [](ControllerSim& sim) { sim.SetSilentFrom("SSP_"); },
         {"the robot did not answer \"SSP_\"", "every station was written; whether the robot stored them is not known"},
         true},
        {"a set no robot has", [](ControllerSim& sim) { sim.SetAnswer("_CSS_", "\r\n99999999\r\n>"); },
         {"the robot's answer to \"_CSS_\" is out of range: 99999999 (1 to 4); nothing was written"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliRobot run("korvexia-yaw");
        QTemporaryDir dir;
        const QString file = dir.path() + "/robot.ini";
        ASSERT_EQ(run.Cli(run.On({"stations", "export", file})).Exit, 0);
        c.prepare(run.Sim);
        run.Sim.ClearReceived();
        const CliRun r = run.Cli(run.On({"stations", "import", file}));
        EXPECT_EQ(r.Exit, 3) << r.Err;
        for (const std::string& text : c.says) EXPECT_NE(r.Err.find(text), std::string::npos) << r.Err;
        EXPECT_EQ(run.Sim.Received().find("SSP_") != std::string::npos, c.stores) << run.Sim.Received();
        EXPECT_EQ(r.Err.find("keeps its stored copy"), std::string::npos) << r.Err;
    }
}

// Ctrl+C while a line waits for its reply: the stop goes to the robot at once, and the run
// ends with 130.
TEST_F(CliTest, InterruptingASequenceStopsTheRobot) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/hang.seq";
    WriteText(path, "MOVE_AND_WAIT\r\nSTA_\r\n");
    Sim.SetAnswer("MOVE_AND_WAIT", "\r\nmoving");  // no prompt until the move ends
    QProcess p;
    Start(p, On({"seq", path, "--mode", "0"}));
    ASSERT_TRUE(Sim.WaitReceived("MOVE_AND_WAIT\r", 10000));
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    // The tool may end before the simulator has read the stop it wrote.
    EXPECT_TRUE(Sim.WaitReceived("MOVE_AND_WAIT\rSTP_\r", 5000)) << Sim.Received();
    const std::string sent = Sim.Received();
    EXPECT_EQ(sent.find("STA_\r"), std::string::npos) << sent;
}

// SIGINT, SIGTERM or SIGHUP in the middle of a copy: the transfer is cancelled (the controller
// gets its CAN), no partial file is left, the run ends with 128 + the signal's number, and the
// port is not left in exclusive mode, which would keep every ordinary user out of it until
// the pseudo-terminal is made anew (root, as the test runs, is let in all the same: the mode
// is asked for directly).
TEST_F(CliTest, ASignalCancelsTheTransferAndLeavesThePortFree) {
#ifndef TIOCGEXCL
    GTEST_SKIP() << "this system cannot tell whether a port is in exclusive mode";
#else
    QTemporaryDir disk, work;
    {
        QFile f(disk.path() + "/BIG.BIN");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(1 << 20));
    }
    const struct {
        const char* name;
        int signo;
        int exit;
    } cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerSim files("qrx");
        files.SetDisk(disk.path().toStdString());
        files.SetLineRate(115200);  // paced: the megabyte takes minutes, so the copy runs when the signal comes
        ASSERT_TRUE(files.Start());
        const QString local = work.path() + "/big.bin";
        QProcess p;
        Start(p, {"--port", QString::fromStdString(files.DevicePath()), "--baud", "115200", "get", "BIG.BIN", local});
        // The first block is in: the tool acknowledged it.
        ASSERT_TRUE(files.WaitReceived(std::string(1, '\x06'), 30000)) << p.readAllStandardError().toStdString();
        ::kill(pid_t(p.processId()), c.signo);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exit) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(files.WaitReceived(std::string(1, '\x18'), 10000)) << "no CAN reached the controller";
        EXPECT_FALSE(QFileInfo::exists(local));

        const int fd = ::open(files.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        int exclusive = -1;
        const int asked = ::ioctl(fd, TIOCGEXCL, &exclusive);
        ::close(fd);
        ASSERT_EQ(asked, 0) << std::strerror(errno);
        EXPECT_EQ(exclusive, 0) << "the port stayed in exclusive mode";
    }
#endif
}

// The device pulled out in the middle of a command's reply: the command names the device that
// went away, ends with 3, and prints nothing of what it got as if it were the whole result.
TEST(CliDeviceLoss, EveryCommandNamesTheDeviceAndPrintsNoPartialResult) {
    QTemporaryDir disk;
    const struct {
        const char* personality;
        QStringList args;
        const char* cutIn;  // the command line whose answer is cut
        int bytes;          // this far into it
    } cases[] = {
        {"korvexia-dual", {"ident"}, ".ver", 5},
        {"qrx", {"dir", "--json"}, "dir", 20},
        {"korvexia-dual", {"exec", "LONGREPLY"}, "LONGREPLY", 20},
        {"korvexia-dual", {"query", "VALUE_"}, "VALUE_", 4},
        {"korvexia-dual", {"stop"}, "STP_", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CliRobot robot(c.personality);
        robot.Sim.SetDisk(disk.path().toStdString());
        robot.Sim.SetAnswer("LONGREPLY", "\r\n" + std::string(200, 'x') + "\r\n>");
        robot.Sim.SetAnswer("VALUE_", "\r\n12345\r\n>");
        robot.Sim.SetDisconnectInAnswerTo(c.cutIn, c.bytes);
        const std::string device = robot.Sim.DevicePath();
        const CliRun r = robot.Cli(robot.On(c.args));
        EXPECT_FALSE(robot.Sim.DeviceOpen()) << "the reply was not cut";
        EXPECT_EQ(r.Exit, 3) << r.Err;
        EXPECT_NE(r.Err.find("orbiqa-cli: the device " + device + " went away ("), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}
