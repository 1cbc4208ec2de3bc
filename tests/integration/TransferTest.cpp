// The host's block transfer against the simulated controller's side on a real pty.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include "ControllerSim.h"
#include "../support/SimSupport.h"
#include "PacedRelay.h"
#include "link/TRS232Connection.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;
using orbiqa::sim::TransferFaults;

namespace {

int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// A controller of no known kind, which takes "\transfer /s|/r NAME", and a link to it.
class TransferTest : public testing::Test, public TransferFolders {
protected:
    void SetUp() override {
        Sim.SetDisk(Disk.path().toStdString());
        ASSERT_TRUE(Sim.Start());
        ASSERT_TRUE(Link.Open(Sim.DevicePath() + ",115200"));
    }

    int Upload(const char* name, const QString& hostPath) {
        Link.WriteString(std::string("\\transfer /s ") + name + "\r");
        return Link.ReceiveFile(hostPath.toStdString(), name);
    }
    int Download(const QString& hostPath, const char* name) {
        Link.WriteString(std::string("\\transfer /r ") + name + "\r");
        return Link.SendFile(hostPath.toStdString(), name);
    }

    ControllerSim Sim{"unknown"};
    TRS232Connection Link;
};

}  // namespace

TEST_F(TransferTest, BothDirectionsKeepEveryByte) {
    struct Case {
        size_t size;
        size_t stored;     // the block format pads to whole blocks
        int sendBlocks;    // BlockCount after sending: one more when the size is a multiple of 128
    } cases[] = {{1, 128, 1}, {128, 128, 2}, {130, 256, 2}, {5000, 5120, 40}, {256 * 128 + 5, 257 * 128, 257}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string data = Pattern(c.size);
        ASSERT_TRUE(WriteAll(OnHost("out.bin"), data));
        ASSERT_EQ(Download(OnHost("out.bin"), "DATA.BIN"), 0) << Link.TransferMessage;
        EXPECT_EQ(Link.BlockCount, c.sendBlocks);
        EXPECT_EQ(Link.TransferResult, "Transfer successful.");
        EXPECT_EQ(Link.TransferMessage, "OK:  END of file.");
        std::string expected = data;
        expected.resize(c.stored, '\x1A');
        EXPECT_TRUE(SameBytes(ReadAll(OnDisk("DATA.BIN")), expected));

        ASSERT_EQ(Upload("DATA.BIN", OnHost("in.bin")), 0) << Link.TransferMessage;
        EXPECT_EQ(Link.BlockCount, int(c.stored / 128));
        EXPECT_EQ(Link.TransferMessage, "EOT Successful.");
        EXPECT_TRUE(SameBytes(ReadAll(OnHost("in.bin")), expected));
        EXPECT_FALSE(Link.TransferActive);
    }
    // An empty file: EOT at once, a success.
    ASSERT_TRUE(WriteAll(OnHost("empty"), ""));
    EXPECT_EQ(Download(OnHost("empty"), "EMPTY.BIN"), 0);
    EXPECT_EQ(Link.TransferMessage, "END of file.");
}

TEST_F(TransferTest, ReceiverFaultsAndRepairs) {
    const std::string data = Pattern(1000);
    ASSERT_TRUE(WriteAll(OnHost("out.bin"), data));

    TransferFaults naks;
    naks.NakBlocks = 3;  // the first block is refused three times
    Sim.SetTransferFaults(naks);
    Sim.ClearReceived();
    ASSERT_EQ(Download(OnHost("out.bin"), "DATA.BIN"), 0);
    EXPECT_EQ(Count(Sim.Received(), std::string("\x01\x01\xFE", 3)), 4);

    // A receiver that refuses the block every time: past the retry limit the send ends failed
    // and says so with CANs; an EOT would let the receiver keep a file without its tail.
    TransferFaults refusing;
    refusing.NakBlocks = 1000;
    refusing.Transfers = 1;
    Sim.SetTransferFaults(refusing);
    Sim.ClearReceived();
    EXPECT_LT(Download(OnHost("out.bin"), "REFUSED.BIN"), 0);
    // What followed the last attempt, once the simulator has read the CANs off the line.
    std::string after;
    EXPECT_TRUE(WaitUntil([&] {
        const std::string line = Sim.Received();
        const size_t last = line.rfind(std::string("\x01\x01\xFE", 3));
        after = last == std::string::npos ? std::string() : line.substr(std::min(line.size(), last + 133));
        return after.find('\x18') != std::string::npos;
    })) << "no CAN after the last attempt";
    EXPECT_EQ(after.find('\x04'), std::string::npos);  // no EOT
    EXPECT_FALSE(QFile::exists(OnDisk("REFUSED.BIN")));

    TransferFaults cancel;
    cancel.CancelAtBlock = 2;
    Sim.SetTransferFaults(cancel);
    Link.SetTimeouts(10, 20, 0, 5);  // the host resends until it gives up: keep that short
    EXPECT_EQ(Download(OnHost("out.bin"), "DATA2.BIN"), -1);  // CAN counts as a resend until the target falls silent
    EXPECT_FALSE(QFile::exists(OnDisk("DATA2.BIN")));
}

TEST_F(TransferTest, SenderFaults) {
    const std::string data = Pattern(257 * 128);
    ASSERT_TRUE(WriteAll(OnDisk("BIG.BIN"), data));
    struct Case {
        const char* what;
        TransferFaults faults;
        int code;
        const char* message;  // a prefix of the final TransferMessage
    };
    auto with = [](auto set) {
        TransferFaults f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"EOT answer", with([](TransferFaults& f) { f.EotFirst = true; }), -4, "Zero file length."},
        // A block sent again because our ACK was lost is acknowledged and dropped, at the
        // wrap as anywhere.
        {"block 255 repeated where 0 is due", with([](TransferFaults& f) { f.RepeatBlock = 255; }), 0, "EOT Successful."},
        {"block 100 repeated", with([](TransferFaults& f) { f.RepeatBlock = 100; }), 0, "EOT Successful."},
        {"block 3 skipped", with([](TransferFaults& f) { f.SkipBlock = 3; }), -1, "Sender skipped a block 4/3"},
        {"starts with block 0", with([](TransferFaults& f) { f.StartAtBlockZero = true; }), 0, "EOT Successful."},
        {"eleven bad checksums", with([](TransferFaults& f) { f.CorruptBlock = 1, f.CorruptTimes = 12; }), -1, "Sender timeout, block -4"},
        // Ten bad rounds are the most a block may take; the good block before a bad one counts
        // as a round, so ten are survived only by the first block.
        {"ten bad checksums", with([](TransferFaults& f) { f.CorruptBlock = 1, f.CorruptTimes = 10; }), 0, "EOT Successful."},
        {"echoed NAK", with([](TransferFaults& f) { f.EchoNak = true; }), 0, "EOT Successful."},
        {"cancelled by the target", with([](TransferFaults& f) { f.CancelAtBlock = 2; }), -6, "Synchro invalid."},
        {"lost and repeated bytes", with([](TransferFaults& f) { f.DropRate = 0.0005, f.DuplicateRate = 0.0005; }), 0, "EOT Successful."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim.SetTransferFaults(c.faults);
        const int code = Upload("BIG.BIN", OnHost("in.bin"));
        EXPECT_EQ(code, c.code) << Link.TransferMessage;
        EXPECT_EQ(Link.TransferMessage.Get().rfind(c.message, 0), 0u) << Link.TransferMessage;
        EXPECT_EQ(Link.TransferResult, TConnection::TransferResultText(code));
        if (code == 0) {
            EXPECT_TRUE(SameBytes(ReadAll(OnHost("in.bin")), data));
        }
        Link.Purge();
        Sim.SetTransferFaults({});
        Link.WriteString("\r");
        Link.ReadReply(1000);
    }
}

TEST_F(TransferTest, FailedReceiveKeepsTheEarlierHostFile) {
    ASSERT_TRUE(WriteAll(OnHost("keep.txt"), "the user's earlier copy"));
    ASSERT_TRUE(WriteAll(OnDisk("DATA.BIN"), Pattern(3000)));
    TransferFaults cancel;
    cancel.CancelAtBlock = 5;
    Sim.SetTransferFaults(cancel);
    EXPECT_LT(Upload("DATA.BIN", OnHost("keep.txt")), 0);
    EXPECT_EQ(ReadAll(OnHost("keep.txt")), "the user's earlier copy");
    EXPECT_EQ(QDir(Host.path()).entryList(QDir::Files), QStringList{"keep.txt"});  // no leftovers

    EXPECT_EQ(Upload("NOSUCH.BIN", OnHost("keep.txt")), -5);  // the target cancels at once
    EXPECT_EQ(ReadAll(OnHost("keep.txt")), "the user's earlier copy");
    // A host file that cannot be written: file error, and the target is told to stop.
    Link.Purge();
    EXPECT_EQ(Upload("DATA.BIN", Host.path() + "/no/such/folder/x"), -8);
    EXPECT_EQ(Link.TransferResult, "File error.");
}

TEST_F(TransferTest, AReceivedFileReplacesALinkNotWhatItPointsTo) {
    const std::string data = Pattern(300);
    ASSERT_TRUE(WriteAll(OnDisk("DATA.BIN"), data));
    std::string expected = data;
    expected.resize(3 * 128, '\x1A');
    QTemporaryDir elsewhere;
    const QString other = elsewhere.path() + "/other.txt";
    ASSERT_TRUE(WriteAll(other, "the file the link points to"));
    struct Case {
        const char* what;
        const char* name;
        QString target;
    } cases[] = {
        {"a link to a file", "in.bin", other},
        {"a link to nothing", "new.bin", elsewhere.path() + "/none.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::link(c.target, OnHost(c.name)));
        ASSERT_EQ(Upload("DATA.BIN", OnHost(c.name)), 0) << Link.TransferMessage;
        EXPECT_FALSE(QFileInfo(OnHost(c.name)).isSymLink());
        EXPECT_TRUE(SameBytes(ReadAll(OnHost(c.name)), expected));
    }
    EXPECT_EQ(ReadAll(other), "the file the link points to");
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"other.txt"});
    // Nothing left beside them.
    EXPECT_EQ(QDir(Host.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{"in.bin", "new.bin"}));
}

TEST_F(TransferTest, SilentTargetsTimeOut) {
    Link.SetTimeouts(10, 20, 0, 5);  // keep the waits of this test short
    TransferFaults silent;
    silent.Silent = true;
    Sim.SetTransferFaults(silent);
    ASSERT_TRUE(WriteAll(OnDisk("DATA.BIN"), "x"));
    EXPECT_EQ(Upload("DATA.BIN", OnHost("in.bin")), -1);
    EXPECT_EQ(Link.TransferMessage, "Synchro timeout.");
    EXPECT_EQ(Link.TransferResult, "Timeout waiting for synchronization.");
    ASSERT_TRUE(WriteAll(OnHost("out.bin"), "x"));
    EXPECT_EQ(Download(OnHost("out.bin"), "X.BIN"), -1);
    EXPECT_EQ(Download(OnHost("missing.bin"), "X.BIN"), TConnection::TransferHostFileError);
    EXPECT_EQ(Link.TransferMessage.Get().rfind("Cannot read " + OnHost("missing.bin").toStdString() + ": ", 0), 0u) << Link.TransferMessage.Get();
}

// As the progress window does: it looks every few milliseconds and presses Cancel, from its
// own thread while the transfer waits. Each direction starts with a simulator of its own.
class CancelInsideTheWait : public TransferTest, public testing::WithParamInterface<bool> {};

TEST_P(CancelInsideTheWait, EndsTheTransfer) {
    const bool receiving = GetParam();
    Sim.SetLineRate(115200);  // paced, so the transfer lasts long enough to be cancelled
    ASSERT_TRUE(WriteAll(OnDisk("BIG.BIN"), Pattern(40000)));
    ASSERT_TRUE(WriteAll(OnHost("out.bin"), Pattern(40000)));
    std::atomic<bool> ended{false};
    std::thread cancel([&] {
        while (!ended && Link.BlockCount < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!ended) Link.CancelTransfer();
    });
    const int code = receiving ? Upload("BIG.BIN", OnHost("in.bin")) : Download(OnHost("out.bin"), "COPY.BIN");
    ended = true;
    cancel.join();
    EXPECT_EQ(code, -7);
    EXPECT_EQ(Link.TransferResult, "Transfer canceled by user.");
    EXPECT_GT(Link.BlockCount, 0);
    EXPECT_TRUE(Link.CancelRequested);
    // The target is back at its prompt.
    bool prompt = false;
    for (int i = 0; i < 40 && !prompt; ++i) {
        Link.Purge();
        Link.WriteString("\r");
        prompt = !Link.ReadReply(500).empty();
    }
    EXPECT_TRUE(prompt);
}

INSTANTIATE_TEST_SUITE_P(Directions, CancelInsideTheWait, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Receiving" : "Sending"; });

TEST_F(TransferTest, AnAbandonedReceiveCancelsTheSender) {
    // The blocks keep going bad past the limit: the host gives up and cancels, so the
    // controller's side ends its transfer and takes what follows as commands again.
    ASSERT_TRUE(WriteAll(OnDisk("BIG.BIN"), Pattern(4 * 128)));
    TransferFaults corrupt;
    corrupt.CorruptBlock = 1;
    corrupt.CorruptTimes = 12;
    Sim.SetTransferFaults(corrupt);
    Sim.ClearReceived();
    EXPECT_EQ(Upload("BIG.BIN", OnHost("in.bin")), -1);
    // The controller's side takes the first CAN as the end of its transfer, the rest as input.
    EXPECT_TRUE(Sim.WaitReceived(std::string(9, '\x18'), 2000));
}

TEST(TransferLine, LostAcknowledgementsAgainstTheSimulator) {
    // A line between this program and the controller that loses one acknowledgement at
    // block 100 and one at block 255, in each direction in turn.
    TransferFolders folders;
    ControllerSim sim("unknown");
    sim.SetDisk(folders.Disk.path().toStdString());
    ASSERT_TRUE(sim.Start());
    PacedRelay line(115200, sim.DevicePath());
    ASSERT_TRUE(line.Ok());
    TRS232Connection link;
    ASSERT_TRUE(link.Open(line.EndA() + ",115200"));
    const std::string data = Pattern(260 * 128);

    ASSERT_TRUE(WriteAll(folders.OnHost("out.bin"), data));
    line.Lose(false, '\x06', {100, 255});  // the controller's ACKs
    link.WriteString("\\transfer /r DATA.BIN\r");
    ASSERT_EQ(link.SendFile(folders.HostPath("out.bin"), "DATA.BIN"), 0) << link.TransferMessage;
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo(folders.OnDisk("DATA.BIN")).size() == qint64(data.size()); }));
    EXPECT_TRUE(SameBytes(ReadAll(folders.OnDisk("DATA.BIN")), data));

    link.WriteString("\r");
    link.ReadReply(1000);
    line.ClearFaults();
    line.Lose(true, '\x06', {100, 255});  // ours
    link.WriteString("\\transfer /s DATA.BIN\r");
    ASSERT_EQ(link.ReceiveFile(folders.HostPath("in.bin"), "DATA.BIN"), 0) << link.TransferMessage;
    EXPECT_TRUE(SameBytes(ReadAll(folders.OnHost("in.bin")), data));
}

TEST(TransferLine, DamagedPacketsAreNeverTakenForTheFile) {
    // Three or five blocks of spaces, so that only the bytes placed here take the values the
    // line damages: 0x01 is a block's SOH (and block 1's number), 0x06 an ACK.
    auto blocks = [](int count) { return std::string(size_t(count) * 128, ' '); };
    std::string shifted = blocks(3);
    // Block 2 read with its 0x55 doubled still sums to what then stands in the checksum's place.
    shifted[128 + 10] = '\x55';
    shifted[128 + 127] = '\x6A';
    std::string eotInside = blocks(3), canInside = blocks(3);
    eotInside[256] = '\x04';
    canInside[256] = '\x18';
    struct Case {
        const char* what;
        bool receiving;  // the host receives: the simulator sends
        std::string data;
        std::function<void(PacedRelay&)> damage;
    } cases[] = {
        // Block 3 loses its SOH: a 0x04 or 0x18 among its bytes is no end and no cancel.
        {"EOT among a block's bytes", true, eotInside, [](PacedRelay& l) { l.Lose(false, '\x01', {4}); }},
        {"CAN among a block's bytes", true, canInside, [](PacedRelay& l) { l.Lose(false, '\x01', {4}); }},
        // One doubled byte shifts block 2, and its checksum happens to match.
        {"a block shifted by a doubled byte", true, shifted, [](PacedRelay& l) { l.Repeat(false, '\x55', {1}); }},
        // The second ACK arrives twice, and block 3 then loses its SOH: the extra ACK must
        // not answer block 3.
        {"a duplicated ACK", false, blocks(5), [](PacedRelay& l) {
             l.Repeat(false, '\x06', {2});
             l.Lose(true, '\x01', {4});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransferFolders folders;
        ControllerSim sim("unknown");
        sim.SetDisk(folders.Disk.path().toStdString());
        ASSERT_TRUE(sim.Start());
        PacedRelay line(115200, sim.DevicePath());
        ASSERT_TRUE(line.Ok());
        TRS232Connection link;
        ASSERT_TRUE(link.Open(line.EndA() + ",115200"));
        c.damage(line);
        int code;
        QString copy;
        if (c.receiving) {
            ASSERT_TRUE(WriteAll(folders.OnDisk("LINE.BIN"), c.data));
            link.WriteString("\\transfer /s LINE.BIN\r");
            code = link.ReceiveFile(folders.HostPath("in.bin"), "LINE.BIN");
            copy = folders.OnHost("in.bin");
        } else {
            ASSERT_TRUE(WriteAll(folders.OnHost("out.bin"), c.data));
            link.WriteString("\\transfer /r LINE.BIN\r");
            code = link.SendFile(folders.HostPath("out.bin"), "LINE.BIN");
            copy = folders.OnDisk("LINE.BIN");
            EXPECT_TRUE(WaitUntil([&] { return QFileInfo(copy).size() == qint64(c.data.size()); }));
        }
        ASSERT_EQ(code, 0) << link.TransferMessage;
        EXPECT_TRUE(SameBytes(ReadAll(copy), c.data));
    }
}

TEST_F(TransferTest, AFileShorterThanItsKnownSizeIsNeverKept) {
    ASSERT_TRUE(WriteAll(OnDisk("DATA.BIN"), Pattern(300)));
    ASSERT_TRUE(WriteAll(OnHost("in.bin"), "the user's earlier copy"));
    Link.WriteString("\\transfer /s DATA.BIN\r");
    // 384 bytes arrive where the listing promised 500.
    EXPECT_EQ(Link.ReceiveFile(HostPath("in.bin"), "DATA.BIN", 500), TConnection::TransferTooShort);
    EXPECT_EQ(Link.TransferResult, "File shorter than its listed size.");
    EXPECT_EQ(Link.TransferMessage, "Received 384 of 500 bytes");
    EXPECT_EQ(ReadAll(OnHost("in.bin")), "the user's earlier copy");
    Link.WriteString("\r");
    Link.ReadReply(1000);
    Link.WriteString("\\transfer /s DATA.BIN\r");
    EXPECT_EQ(Link.ReceiveFile(HostPath("in.bin"), "DATA.BIN", 300), 0);
}
