// The block transfer against an independent implementation: lrzsz's sx and rx in checksum
// mode, over a pseudo-terminal pair made by socat.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../support/SimSupport.h"
#include "PacedRelay.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// A fresh pty pair per test: "a" for the host, "b" for the peer.
class InteropTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"socat", "sx", "rx"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
        Pair.start("socat", {"pty,raw,echo=0,link=" + Dir.path() + "/a", "pty,raw,echo=0,link=" + Dir.path() + "/b"});
        ASSERT_TRUE(Pair.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(A()) && QFileInfo::exists(B()); }, 5000));
        ASSERT_TRUE(Link.Open(A().toStdString() + ",115200"));
    }
    void TearDown() override {
        Link.Close();
        Peer.kill();
        Peer.waitForFinished(2000);
        Pair.terminate();
        Pair.waitForFinished(2000);
    }

    QString A() const { return Dir.path() + "/a"; }
    QString B() const { return Dir.path() + "/b"; }

    QTemporaryDir Dir;
    QProcess Pair, Peer;
    TRS232Connection Link;
};

}  // namespace

TEST_F(InteropTest, ReceivesFromSx) {
    const std::string data = Pattern(10000);
    ASSERT_TRUE(WriteAll(Dir.path() + "/send.bin", data));
    Peer.setWorkingDirectory(Dir.path());
    Peer.start("sh", {"-c", "exec sx -b send.bin <b >b"});
    ASSERT_TRUE(Peer.waitForStarted(5000));
    ASSERT_EQ(Link.ReceiveFile((Dir.path() + "/got.bin").toStdString(), ""), 0) << Link.TransferMessage;
    ASSERT_TRUE(Peer.waitForFinished(10000));
    EXPECT_EQ(Peer.exitCode(), 0) << Peer.readAllStandardError().toStdString();
    std::string padded = data;
    padded.resize(79 * 128, '\x1A');
    EXPECT_TRUE(ReadAll(Dir.path() + "/got.bin") == padded);
}

TEST_F(InteropTest, SendsToRx) {
    const std::string data = Pattern(5000);
    ASSERT_TRUE(WriteAll(Dir.path() + "/send.bin", data));
    Peer.setWorkingDirectory(Dir.path());
    // rx behind a socket: run straight on the pty it flushes its last ACK away as it exits.
    Peer.start("sh", {"-c", "exec 3<>b; exec socat FD:3 SYSTEM:'rx -b got.bin'"});
    ASSERT_TRUE(Peer.waitForStarted(5000));
    ASSERT_EQ(Link.SendFile((Dir.path() + "/send.bin").toStdString(), ""), 0) << Link.TransferMessage;
    ASSERT_TRUE(Peer.waitForFinished(10000));
    std::string padded = data;
    padded.resize(40 * 128, '\x1A');
    EXPECT_TRUE(ReadAll(Dir.path() + "/got.bin") == padded);
}

// One acknowledgement lost on the line at block 100 and one at block 255 (the wrap), with
// lrzsz at the other end: both directions complete with the file intact.
class LostAckTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"sx", "rx"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
        ASSERT_TRUE(Line.Ok());
        ASSERT_TRUE(Link.Open(Line.EndA() + ",115200"));
    }
    void TearDown() override {
        Link.Close();
        Peer.kill();
        Peer.waitForFinished(2000);
    }

    QTemporaryDir Dir;
    PacedRelay Line{115200};  // A: this program; B: lrzsz
    QProcess Peer;
    TRS232Connection Link;
};

TEST_F(LostAckTest, ReceivingFromSx) {
    const std::string data = Pattern(260 * 128);
    ASSERT_TRUE(WriteAll(Dir.path() + "/send.bin", data));
    Line.Lose(true, '\x06', {100, 255});  // our ACKs of blocks 100 and 255
    Peer.setWorkingDirectory(Dir.path());
    Peer.start("sh", {"-c", "exec sx -b send.bin <" + QString::fromStdString(Line.EndB()) + " >" +
                                QString::fromStdString(Line.EndB())});
    ASSERT_TRUE(Peer.waitForStarted(5000));
    ASSERT_EQ(Link.ReceiveFile((Dir.path() + "/got.bin").toStdString(), ""), 0) << Link.TransferMessage;
    EXPECT_TRUE(SameBytes(ReadAll(Dir.path() + "/got.bin"), data));
}

TEST_F(LostAckTest, SendingToRx) {
    const std::string data = Pattern(260 * 128);
    ASSERT_TRUE(WriteAll(Dir.path() + "/send.bin", data));
    Line.Lose(false, '\x06', {100, 255});  // rx's ACKs of blocks 100 and 255
    Peer.setWorkingDirectory(Dir.path());
    Peer.start("sh", {"-c", "exec 3<>" + QString::fromStdString(Line.EndB()) + "; exec socat FD:3 SYSTEM:'rx -b got.bin'"});
    ASSERT_TRUE(Peer.waitForStarted(5000));
    ASSERT_EQ(Link.SendFile((Dir.path() + "/send.bin").toStdString(), ""), 0) << Link.TransferMessage;
    ASSERT_TRUE(Peer.waitForFinished(15000));
    EXPECT_TRUE(SameBytes(ReadAll(Dir.path() + "/got.bin"), data));
}
