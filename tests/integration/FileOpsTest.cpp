// Copying files between host and target through the command layer, for each kind of firmware.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "ControllerSim.h"
#include "../support/SimSupport.h"
#include "connections/Progress.h"
#include "connections/TConnectionObject.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;
using orbiqa::sim::TransferFaults;

namespace {

std::string Padded(std::string s) {
    s.resize((s.size() + 127) / 128 * 128, '\x1A');
    return s;
}

// Plays the progress window: records what it is shown and, when scripted, presses Cancel a
// moment into the attempt (from another thread, as the window's button comes while the
// transfer waits) and answers the question with Yes or No.
class ScriptedProgress : public IProgress {
public:
    ScriptedProgress() : Before(SetProgress(this)) {}
    ~ScriptedProgress() override {
        if (Presser.joinable()) Presser.join();
        SetProgress(Before);
    }

    void ShowProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) override {
        Titles.push_back(title);
        Totals.push_back(total);
        Modes.push_back(mode);
        Declined = false;
        if (CancelAnswers.empty()) return;
        const bool yes = CancelAnswers.front();
        CancelAnswers.pop_front();
        if (Presser.joinable()) Presser.join();
        Presser = std::thread([this, &status, yes] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Declined = !yes;
            status.RequestCancel();
        });
    }
    void HideProgress() override { ++Hides; }
    bool CancelDeclined() const override { return Declined; }

    std::vector<std::string> Titles;
    std::vector<int64_t> Totals;
    std::vector<int> Modes;
    std::deque<bool> CancelAnswers;  // true: Yes, end it; false: No, try again
    std::atomic<bool> Declined{false};
    std::thread Presser;
    int Hides = 0;

private:
    IProgress* Before;
};

struct Target : TransferFolders {
    explicit Target(const char* personality) : Sim(personality) {
        Sim.SetDisk(Disk.path().toStdString());
        EXPECT_TRUE(Sim.Start());
        Object.ConnectionString = ConnectionTo(Sim);
        EXPECT_NE(Object.Open(), nullptr);
    }

    TempStore Store;
    RecordingPrompts Prompts;
    ScriptedProgress Progress;
    ControllerSim Sim;
    TConnectionObject Object{"files"};
};

}  // namespace

TEST(FileOps, EachKindCopiesBothWays) {
    for (const char* personality : {"pql", "qrx", "framework-current", "framework-legacy", "unknown"}) {
        SCOPED_TRACE(personality);
        Target t(personality);
        const std::string text = "first line\r\nsecond line\r\n" + std::string(300, 'x');
        ASSERT_TRUE(WriteAll(t.OnHost("PROG.TXT"), text));
        ASSERT_TRUE(t.Object.DownloadFile(t.HostPath("PROG.TXT"), "PROG.TXT"));
        EXPECT_EQ(ReadAll(t.OnDisk("PROG.TXT")), Padded(text));
        EXPECT_FALSE(QFile::exists(t.OnDisk("TEMP.TMP")));  // moved into place by kind 4
        ASSERT_TRUE(t.Object.UploadFile("PROG.TXT", t.HostPath("back.txt"), int64_t(text.size())));
        EXPECT_EQ(ReadAll(t.OnHost("back.txt")), text);  // the listed size: the padding is cut
        EXPECT_TRUE(t.Prompts.Messages.empty());
        EXPECT_TRUE(t.Object.PollEnabled);
        EXPECT_FALSE(t.Object.TransferInProgress);
        EXPECT_EQ(t.Progress.Titles.front(), "Copying PROG.TXT to the controller");
        EXPECT_EQ(t.Progress.Titles.back(), "Copying PROG.TXT from the controller");
        EXPECT_EQ(t.Progress.Totals.back(), int64_t(text.size()));
        EXPECT_EQ(t.Progress.Hides, 2);

        const std::vector<TargetFileRow> rows = t.Object.ListTargetDir();
        ASSERT_EQ(rows.size(), 2u);  // the controller's error log and the copy
        EXPECT_EQ(rows[0].Caption, "ERROR.LOG");
        EXPECT_EQ(rows[1].Caption, "PROG.TXT");
        EXPECT_EQ(rows[1].SizeText, "1 KB");
    }
}

TEST(FileOps, KorvexiaRefusesTransfers) {
    Target t("korvexia");
    ASSERT_TRUE(WriteAll(t.OnHost("a.txt"), "a"));
    EXPECT_FALSE(t.Object.DownloadFile(t.HostPath("a.txt"), "A.TXT"));
    EXPECT_FALSE(t.Object.UploadFile("A.TXT", t.HostPath("b.txt"), -1));
    EXPECT_EQ(t.Progress.Modes.back(), -2);
    EXPECT_EQ(t.Progress.Titles.back(), "Copying A.TXT from the controller (length unknown)");
    EXPECT_TRUE(t.Object.PollEnabled);
}

TEST(FileOps, AbortRetryAndTooManyRetries) {
    Target t("framework-current");
    ASSERT_TRUE(WriteAll(t.OnDisk("DATA.BIN"), std::string(1000, 'd')));
    TransferFaults once;
    once.CancelAtBlock = 2;
    once.Transfers = 1;

    t.Sim.SetTransferFaults(once);
    t.Prompts.Script = {Answer::Retry};
    EXPECT_TRUE(t.Object.UploadFile("DATA.BIN", t.HostPath("d.bin"), 1000));
    ASSERT_EQ(t.Prompts.Questions.size(), 1u);
    EXPECT_EQ(t.Prompts.Questions[0], "Error receiving file DATA.BIN.\r\nLast error: Invalid synchronization character.");

    t.Sim.SetTransferFaults(once);
    t.Prompts.Script = {Answer::Abort};
    EXPECT_FALSE(t.Object.UploadFile("DATA.BIN", t.HostPath("d.bin"), 1000));
    EXPECT_EQ(t.Prompts.Questions.size(), 2u);
    EXPECT_EQ(ReadAll(t.OnHost("d.bin")), std::string(1000, 'd'));  // the earlier copy stays

    TransferFaults always;
    always.CancelAtBlock = 1;
    t.Sim.SetTransferFaults(always);
    t.Prompts.Script.assign(20, Answer::Retry);
    EXPECT_FALSE(t.Object.UploadFile("DATA.BIN", t.HostPath("d.bin"), 1000));
    EXPECT_EQ(t.Prompts.Questions.size(), 2u + TConnectionObject::TransferAttempts);
    EXPECT_EQ(t.Prompts.Messages.back(), "Too many retries.");
    EXPECT_EQ(ReadAll(t.OnHost("d.bin")), std::string(1000, 'd'));
}

TEST(FileOps, CancelYesEndsAndNoStartsAgain) {
    Target t("qrx");
    t.Sim.SetLineRate(115200);  // paced: the transfer is still running when Cancel is pressed
    const std::string data(30000, 'c');
    ASSERT_TRUE(WriteAll(t.OnDisk("BIG.BIN"), data));

    t.Progress.CancelAnswers = {false};  // No: the attempt is not counted as failed; a new one runs
    EXPECT_TRUE(t.Object.UploadFile("BIG.BIN", t.HostPath("big.bin"), int64_t(data.size())));
    EXPECT_EQ(t.Progress.Titles.size(), 2u);
    EXPECT_TRUE(t.Prompts.Questions.empty());
    EXPECT_EQ(ReadAll(t.OnHost("big.bin")), data);

    t.Progress.CancelAnswers = {true};  // Yes: it ends, without a question
    ASSERT_TRUE(WriteAll(t.OnHost("big.bin"), "older"));
    EXPECT_FALSE(t.Object.UploadFile("BIG.BIN", t.HostPath("big.bin"), int64_t(data.size())));
    EXPECT_TRUE(t.Prompts.Questions.empty());
    EXPECT_EQ(ReadAll(t.OnHost("big.bin")), "older");
}

TEST(FileOps, ReceivedFilesLoseOnlyTheirPadding) {
    Target t("framework-current");
    ASSERT_TRUE(WriteAll(t.OnDisk("LOG.TXT"), std::string(200, 'a')));
    // Unknown size: the run of 0x1A that ends the last block is its padding.
    ASSERT_TRUE(t.Object.UploadFile("LOG.TXT", t.HostPath("whole.txt"), -1));
    EXPECT_EQ(ReadAll(t.OnHost("whole.txt")), std::string(200, 'a'));
    // A size smaller than the data: more than padding lies past it, so it is kept whole.
    ASSERT_TRUE(t.Object.UploadFile("LOG.TXT", t.HostPath("kept.txt"), 100));
    EXPECT_EQ(ReadAll(t.OnHost("kept.txt")), Padded(std::string(200, 'a')));
    ASSERT_FALSE(t.Prompts.Messages.empty());
    EXPECT_NE(t.Prompts.Messages.back().find("kept whole"), std::string::npos);
}

// A file the target lists as empty is received as an empty host file.
TEST(FileOps, AnEmptyTargetFileArrivesEmpty) {
    Target t("qrx");
    ASSERT_TRUE(WriteAll(t.OnDisk("EMPTY.TXT"), ""));
    ASSERT_TRUE(t.Object.UploadFile("EMPTY.TXT", t.HostPath("empty.txt"), 0));
    EXPECT_TRUE(QFileInfo(t.OnHost("empty.txt")).isFile());
    EXPECT_EQ(QFileInfo(t.OnHost("empty.txt")).size(), 0);
    EXPECT_TRUE(t.Prompts.Messages.empty());
}

TEST(FileOps, CommandLineTargetReplacesItsFileOnlyAfterSuccess) {
    Target t("qrx");
    // A file the technician keeps under the name the transfers once staged in stays as it is.
    ASSERT_TRUE(WriteAll(t.OnDisk("TEMP.TMP"), "kept\r\n"));
    ASSERT_TRUE(WriteAll(t.OnDisk("CONFIG.SYS"), "FILES=20\r\n"));
    ASSERT_TRUE(WriteAll(t.OnHost("config.sys"), "FILES=40\r\n"));
    TransferFaults fail;
    fail.CancelAtBlock = 1;
    t.Sim.SetTransferFaults(fail);
    t.Object.Link->SetTimeouts(10, 20, 0, 5);
    t.Prompts.Script = {Answer::Abort};
    EXPECT_FALSE(t.Object.DownloadFile(t.HostPath("config.sys"), "CONFIG.SYS"));
    EXPECT_EQ(ReadAll(t.OnDisk("CONFIG.SYS")), "FILES=20\r\n");
    EXPECT_FALSE(QFile::exists(t.OnDisk("OQXFR000.TMP")));  // nothing of the failed attempt

    t.Sim.SetTransferFaults({});
    EXPECT_TRUE(t.Object.DownloadFile(t.HostPath("config.sys"), "CONFIG.SYS"));
    EXPECT_EQ(ReadAll(t.OnDisk("CONFIG.SYS")), Padded("FILES=40\r\n"));
    EXPECT_EQ(ReadAll(t.OnHost("config.sys")), "FILES=40\r\n");  // the host file is never deleted

    // A host file of that very name arrives and stays.
    ASSERT_TRUE(WriteAll(t.OnHost("temp.tmp"), "new\r\n"));
    EXPECT_TRUE(t.Object.DownloadFile(t.HostPath("temp.tmp"), "NEW.TMP"));
    EXPECT_EQ(ReadAll(t.OnDisk("NEW.TMP")), Padded("new\r\n"));
    EXPECT_EQ(ReadAll(t.OnDisk("TEMP.TMP")), "kept\r\n");

    // The target refuses the final move: a failure, which says what the target holds now.
    t.Sim.SetAnswer("MOVE OQXFR000.TMP CONFIG.SYS", "\r\nUnable to move OQXFR000.TMP\r\n?");
    t.Prompts.Messages.clear();
    EXPECT_FALSE(t.Object.DownloadFile(t.HostPath("config.sys"), "CONFIG.SYS"));
    ASSERT_FALSE(t.Prompts.Messages.empty());
    EXPECT_EQ(t.Prompts.Messages.back(), "Unable to move the transferred file into CONFIG.SYS on the target: its new "
                                         "content is in OQXFR000.TMP there, and there is no CONFIG.SYS there now.");
    EXPECT_EQ(ReadAll(t.OnDisk("OQXFR000.TMP")), Padded("FILES=40\r\n"));
    EXPECT_EQ(ReadAll(t.OnDisk("TEMP.TMP")), "kept\r\n");
}

TEST(FileOps, UnsafeNamesAreRefusedBeforeAnythingIsSent) {
    Target t("framework-current");
    ASSERT_TRUE(WriteAll(t.OnHost("x"), "x"));
    for (const char* name : {"../outside.txt", "/etc/passwd", "A\rDEL *.*", "..\\UP.TXT", ""}) {
        SCOPED_TRACE(name);
        t.Sim.ClearReceived();
        t.Prompts.Messages.clear();
        EXPECT_FALSE(t.Object.UploadFile(name, t.HostPath("got"), -1));
        EXPECT_FALSE(t.Object.DownloadFile(t.HostPath("x"), name));
        EXPECT_EQ(t.Sim.Received(), "");
        ASSERT_EQ(t.Prompts.Messages.size(), 2u);
        EXPECT_NE(t.Prompts.Messages[0].find("cannot be used"), std::string::npos);
    }
    EXPECT_FALSE(QFile::exists(t.OnHost("got")));
}

TEST(FileOps, MissingHostFileIsReportedOnce) {
    Target t("framework-current");
    EXPECT_FALSE(t.Object.DownloadFile(t.HostPath("nothing.txt"), "N.TXT"));
    ASSERT_EQ(t.Prompts.Messages.size(), 1u);
    EXPECT_EQ(t.Prompts.Messages[0], "File " + t.HostPath("nothing.txt") + " not exists.");
    EXPECT_TRUE(t.Object.PollEnabled);
}
