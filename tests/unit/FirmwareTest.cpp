#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include "Firmware.h"
#include "connections/TargetFiles.h"
#include "errors/ErrorLog.h"

using namespace orbiqa::sim;

namespace {

Firmware Make(const char* name) {
    Personality p;
    EXPECT_TRUE(FindPersonality(name, p)) << name;
    return Firmware(p);
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Firmware, IdentificationRepliesOfEachPersonality) {
    struct Case {
        const char* personality;
        const char* command;
        const char* contains;
        bool accepted;
    } cases[] = {
        {"korvexia", ".ver", "KORVEXIA", true},
        {"korvexia", "ver_", "QRX-RBT", true},
        {"korvexia-prealigner", "ver_", "LP", true},
        {"framework-legacy", ".ver", "FRAMEWORK", true},
        {"framework-legacy", "RFV", "2.7.1", true},
        {"framework-legacy", "VER_", "ERROR", false},
        {"framework-current", "RFV", "", false},
        {"framework-current", "VER_", "3.1.4", true},
        {"qrx", ".ver", "BAD COMMAND", false},
        {"qrx", "VER", "Version 2.31 [", true},
        {"pql", "", "PQL", true},
        {"unknown", ".ver", "", false},
    };
    for (const Case& c : cases) {
        Firmware fw = Make(c.personality);
        const std::string answer = fw.Answer(c.command);
        EXPECT_TRUE(Has(answer, c.contains)) << c.personality << " " << c.command << ": " << answer;
        EXPECT_EQ(answer.back(), c.accepted ? '>' : '?') << c.personality << " " << c.command;
        EXPECT_EQ(answer.rfind("\r\n", 0), 0u);
    }
    // A robot's ver_ reply never looks like a prealigner's.
    const std::string robot = Make("korvexia").Answer("ver_");
    EXPECT_FALSE(Has(robot, "LP") || Has(robot, "lp") || Has(robot, "PA"));
}

TEST(Firmware, PositionRepliesShowTheRobotsAxes) {
    struct Case {
        const char* personality;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"korvexia", {"T=", "R=", "Z=", "k=_NA", "c=_NA", "v1=_NA"}, {"R1=", "Y=", "K="}},
        {"korvexia-dual", {"R1=", "R2="}, {"Y="}},
        {"korvexia-yaw", {"Y="}, {"R1="}},
        {"korvexia-track", {"K="}, {"k=_NA"}},
        {"korvexia-full", {"R1=", "K=", "C=", "V1="}, {"_NA"}},
    };
    for (const Case& c : cases) {
        Firmware fw = Make(c.personality);
        const std::string pos = fw.Answer(".pos");
        for (const char* p : c.present) EXPECT_TRUE(Has(pos, p)) << c.personality << " lacks " << p;
        for (const char* a : c.absent) EXPECT_FALSE(Has(pos, a)) << c.personality << " has " << a;
    }
}

TEST(Firmware, InfoModesChangeTheReplyFormat) {
    Firmware fw = Make("korvexia");
    EXPECT_TRUE(Has(fw.Answer(".info"), "Text"));
    EXPECT_EQ(fw.Answer(".info H").back(), '>');
    EXPECT_TRUE(Has(fw.Answer(".info"), "Hex"));
    EXPECT_TRUE(Has(fw.Answer(".pos"), "000003E8"));  // T = 1000 in hexadecimal
    EXPECT_EQ(fw.Answer(".info Bogus").back(), '?');
    fw.Answer("INF_ 7");
    EXPECT_TRUE(Has(fw.Answer("INF_"), "INF_=7"));

    Firmware current = Make("framework-current");
    current.Answer(".info Decimal");
    EXPECT_TRUE(Has(current.Answer(".info"), "Decimal"));
    current.Answer("INF 3");
    EXPECT_TRUE(Has(current.Answer("RIN"), "RIN=3"));
}

TEST(Firmware, NamedPrompt) {
    Personality p;
    FindPersonality("korvexia", p);
    p.PromptName = "KVX1";
    Firmware fw(p);
    EXPECT_EQ(fw.Answer(""), "\r\nKVX1>");
    EXPECT_EQ(fw.Answer("nonsense"), "\r\n?");
}

TEST(Firmware, ErrorBlocksParseIntoTheRobotsLayout) {
    struct Case {
        const char* personality;
        int board;
        int axisCount;
        std::vector<std::string> captions;
        int expectBoard;
    } cases[] = {
        {"korvexia", 628, 3, {"Axis T", "Axis R", "Axis Z"}, 628},
        {"korvexia-dual", 952, 4, {"Axis T", "Axis R1", "Axis R2", "Axis Z"}, 628},
        {"korvexia-yaw", 749, 4, {"Axis T", "Axis R", "Axis Z", "Axis Y"}, 749},
        {"korvexia-track", 628, 4, {"Axis T", "Axis R", "Axis Z", "Axis K"}, 628},
        {"korvexia-full", 628, 5, {"Axis T", "Axis R1", "Axis R2", "Axis Z", "Axis K"}, 628},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.personality);
        Personality p;
        ASSERT_TRUE(FindPersonality(c.personality, p));
        p.Board = c.board;
        Firmware fw(p);
        const std::string answer = fw.Answer("EST_");
        orbiqa::TErrorLog log;
        log.FindErrors(answer);
        ASSERT_EQ(log.Errors.size(), 1u);
        EXPECT_EQ(log.Errors[0].EC, -1);
        EXPECT_EQ(log.Errors[0].Board, c.expectBoard);
        EXPECT_EQ(log.AxisCount, c.axisCount);
        for (size_t g = 0; g < c.captions.size(); ++g) EXPECT_EQ(log.GroupCaption[g], c.captions[g]);
        EXPECT_EQ(orbiqa::ErrorInfo::At(log.Errors[0].Err, 1), -412);  // the error axis R
    }
}

TEST(Firmware, InputsOutputsAndAxisMotion) {
    Firmware fw = Make("korvexia");
    struct Step {
        const char* command;
        const char* contains;
        bool accepted;
    } steps[] = {
        {".in", "WAFER=0", true},        {".out", "LAMP=0", true},       {".out 2 1", "", true},
        {".out", "LAMP=1", true},        {".out 9 1", "", false},        {".err", "R=0", true},
        {".Vel T", "5000", true},        {".Vel T=7000", "", true},      {".Vel T", "7000", true},
        {".Acc R", "20000", true},       {".FLI T", "0", true},          {".FLimit T=45000", "", true},
        {".FLI T", "45000", true},       {".RLimit T=-250", "", true},   {".RLI T", "-250", true},
        {".Abs T=1234", "", true},       {".Go", "", true},              {".pos", "T=1234", true},
        {".For R", "", true},            {".Go R", "", true},            {".hal R", "", true},
        {".sta T", "0500", true},        {".Vel Q", "", false},          {".HALT", "", true},
    };
    for (const Step& s : steps) {
        const std::string answer = fw.Answer(s.command);
        EXPECT_TRUE(Has(answer, s.contains)) << s.command << ": " << answer;
        EXPECT_EQ(answer.back(), s.accepted ? '>' : '?') << s.command;
    }
}

namespace {

// One command line and the body of its answer (between "\r\n" and the prompt); nullptr for a
// refusal.
struct Step {
    const char* command;
    const char* answer;
};

void Exchange(Firmware& fw, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        const std::string answer = fw.Answer(s.command);
        if (!s.answer) {
            EXPECT_EQ(answer, "\r\n?") << s.command;
            continue;
        }
        const std::string body = s.answer;
        EXPECT_EQ(answer, (body.empty() ? "" : "\r\n" + body) + "\r\n>") << s.command;
    }
}

}  // namespace

TEST(Firmware, StationsOfTheCurrentDialect) {
    Firmware fw = Make("korvexia");
    Exchange(fw, {
        {"NST_", "2"},          {"ENS_", "AB"},         {"CST_", "A"},
        {"NSL_ A", "25"},       {"NSL_ A 30", nullptr}, {"TCH_ A 30", ""},
        {"nsl_ A", "30"},       {"PIT_ A", "10000"},    {"PIT_ B", "6350"},
        {"PIT_ A 6000", ""},    {"PIT_ A", "6000"},     {"PIT_ A x", nullptr},
        {"PIT_ a", nullptr},    {"PIT_ Z", nullptr},    {"SPO_ A T 1000", ""},
        {"SPO_ A", "T=1000 R=24000 Z=3000"},            {"SPO_ A Q 5", nullptr},
        {"SPO_ A 5", nullptr},  {"TCH_ C 12", ""},      {"EOT_ C", ""},
        {"EOT_", ""},           {"TCS_", ""},           {"EOT_ Q", nullptr},
        {"NST_", "3"},          {"ENS_", "ABC"},        {"PIT_ C", "_NA"},
        {"SPO_ C", "T=_NA R=_NA Z=_NA"},                {"_BT_", "30 40"},
        {"_BT_ 31 41", ""},     {"_BT_", "31 41"},      {"_BT_ 5", nullptr},
        {"_ST_ 0", ""},         {"_ST_", "0"},          {"_MT_ 650", ""},
        {"_MT_", "650"},        {"CPO_", "T=1000 R=3500 Z=6000"},
        {"CPO_ T", "1000"},     {"SPD_ R 6000", ""},    {"SPD_ R", "6000"},
        {"SSP_", ""},           {"CSP_ C", ""},         {"CSP_ C", nullptr},
        {"PIT_ C", nullptr},    {"NST_", "2"},
    });
}

TEST(Firmware, StationPositionsAndFieldsFollowTheRobot) {
    struct Case {
        const char* personality;
        std::vector<Step> steps;
    } cases[] = {
        {"korvexia-dual",
         {{"SPO_ A", "T=12000 R1=24000 R2=24500 Z=3000"}, {"SPO_ A r2 77", ""},
          {"SPO_ A", "T=12000 R1=24000 R2=77 Z=3000"}, {"SPO_ A R 5", nullptr},
          {"SEE_ A", "1"}, {"IRY_ A", "_NA"}, {"SEP_ A", "_NA"},
          {"CPO_", "T=1000 R1=3500 R2=6000 Z=8500"}}},
        {"korvexia-full",
         {{"SPO_ A K 1", ""}, {"SPO_ A", "T=12000 R1=24000 R2=24500 Z=3000 K=1"},
          {"SEP_ A", "1800"}, {"SEN_ B", "2"}, {"ISG_ A", "_NA"},
          {"CPO_", "T=1000 R1=3500 R2=6000 Z=8500 K=11000"}}},
        {"korvexia-yaw",
         {{"SCP_ A Y 5", ""}, {"SCP_ A", "T=12000 R=18000 Z=3500 Y=5"}, {"IRY_ A", "300"},
          {"ISG_ B", "65"}, {"SEE_ A 1", ""}, {"SEE_ A", "_NA"}, {"SEN_ A", "_NA"}}},
        {"korvexia-track",
         {{"SCP_ B", "T=36000 R=15000 Z=5000 K=65000"}, {"SLP_ B", "T=_NA R=_NA Z=_NA K=_NA"},
          {"SRP_ B K 3", ""}, {"SRP_ B", "T=_NA R=_NA Z=_NA K=3"},
          {"SLP_ A", "T=11700 R=18000 Z=3500 K=40000"}, {"IRY_ A", "_NA"}}},
        {"framework-current",
         {{"SPO_ A", "T=12000 R=24000 Z=3000 Y=900"}, {"ENS_", "AB"}, {"RPI A", nullptr}}},
        {"korvexia-prealigner", {{"NST_", nullptr}, {"PIT_ A", nullptr}, {"CPO_ C", "1000"}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.personality);
        Firmware fw = Make(c.personality);
        Exchange(fw, c.steps);
    }
}

TEST(Firmware, StationSetsHoldTheLowerCaseStations) {
    Firmware sets = Make("korvexia-yaw");
    Exchange(sets, {
        {"_CSS_", "1"},      {"ENS_", "ABa"},     {"NST_", "4"},       {"PIT_ a", "9525"},
        {"PIT_ b", nullptr}, {"CSP_ b", nullptr}, {"_CSS_ 2", ""},     {"_CSS_", "2"},
        {"ENS_", "ABb"},     {"PIT_ b", "5000"},  {"PIT_ A", "10000"}, {"TCH_ c 5", ""},
        {"ENS_", "ABbc"},    {"_CSS_ 3", ""},     {"ENS_", "AB"},      {"NST_", "5"},
        {"_CSS_ 5", nullptr}, {"_CSS_ 0", nullptr}, {"_CSS_ 2", ""},   {"CSP_ b", ""},
        {"ENS_", "ABc"},
    });
    Firmware plain = Make("korvexia");
    Exchange(plain, {{"_CSS_", nullptr}, {"_CSS_ 1", nullptr}, {"TCH_ c 5", ""}, {"ENS_", "ABc"}});

    Personality p;
    ASSERT_TRUE(FindPersonality("korvexia", p));
    p.StationList = false;
    Firmware unlisted(p);
    Exchange(unlisted, {{"ENS_", nullptr}, {"NSL_ B", "13"}});
}

TEST(Firmware, OnlyStoredStationsSurviveARestart) {
    Firmware fw = Make("korvexia-yaw");
    Exchange(fw, {{"PIT_ A 1", ""}, {"TCH_ C 4", ""}, {"_CSS_ 3", ""}});
    fw.RestartStations();
    Exchange(fw, {{"PIT_ A", "10000"}, {"NST_", "4"}, {"_CSS_", "1"}, {"PIT_ A 2", ""},
             {"SSP_", ""}, {"PIT_ A 3", ""}, {"RSP_", ""}, {"PIT_ A", "2"},
             {"CSP_ A", ""}, {"PIT_ A 4", nullptr}});
    fw.RestartStations();
    Exchange(fw, {{"PIT_ A", "2"}, {"NST_", "4"}});

    // The model behind the commands.
    Station* a = fw.FindStation('A');
    ASSERT_NE(a, nullptr);
    a->Set("PIT_", UnknownValue);
    EXPECT_EQ(fw.Answer("PIT_ A"), "\r\n_NA\r\n>");
    EXPECT_EQ(fw.StoredStations.Stations.at({0, 'A'}).Get("PIT_"), 2);
    EXPECT_EQ(fw.FindStation(2, 'b')->Get("SPO_", 3), -450);
    fw.TeachFactoryStations(26);
    Exchange(fw, {{"NST_", "28"}, {"ENS_", "ABCDEFGHIJKLMNOPQRSTUVWXYZa"}, {"PIT_ A", "10000"},
             {"PIT_ C", "10001"}});
}

TEST(Firmware, StationsOfTheLegacyDialect) {
    Firmware fw = Make("framework-legacy");
    Exchange(fw, {
        {"RNS", "2"},
        {"RMS A", "25"},
        {"RMS z", nullptr},
        {"RSC A", "12000,24000,3000"},
        {"NTC A,25", ""},
        {"SPO T,1000", ""},
        {"RSC A", "1000,24000,3000"},
        {"SPO Q,1", nullptr},
        {"RPI B", "6350"},
        {".EePoleOffs[0]", ".EePoleOffs[0]=1100"},  // B's: the station named last
        {"RSE A", "0"},
        {".EePoleOffs[0]=5", ""},
        {".eepoleoffs[0]", ".EePoleOffs[0]=5"},
        {"SSS Z,7", ""},
        {"TSS Z", "7"},
        {"TSS T", nullptr},
        {"SCP A,1", "12000,18000,3500"},
        {"SCP A,1,T,9", ""},
        {"SCP A,1", "9,18000,3500"},
        {"SCP A,2", nullptr},
        {".gScanType", ".gScanType=1"},
        {".gScanType=0", ""},
        {".GSCANTYPE", ".gScanType=0"},
        {"NTC C,12", ""},
        {"RPI C", "_NA"},
        {"SPI C,6000", ""},
        {"RPI C", "6000"},
        {"NOS C,20", ""},
        {"RMS C", "20"},
        {"DLY C,300", ""},
        {"RDL C", "300"},
        {"SCD C,1", ""},
        {"RCD C", "1"},
        {"SPI C,x", nullptr},
        {"SPI Q,1", nullptr},
        {"ENT 1", ""},
        {"RNS", "3"},
        {"SAV", ""},
        {"SPI C,1", ""},
        {"REP", ""},
        {"RPI C", "6000"},
        {"RCP", "1000,3500,6000"},
        {"ENS_", nullptr},
        {"_CSS_", nullptr},
        {"NST_", nullptr},
        {"PIT_ A", nullptr},
    });
    // The current dialect's robots know nothing of the legacy words.
    Firmware current = Make("korvexia");
    Exchange(current, {{"RPI A", nullptr}, {".gScanType", nullptr}, {"SAV", nullptr}});
}

namespace {

void Put(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The entries of a "dir" answer as the host reads them (folders first); folders end in "\".
std::string Listed(const std::string& answer) {
    std::string names;
    for (const orbiqa::TargetFileRow& row : orbiqa::ParseTargetListing(answer))
        names += (names.empty() ? "" : " ") + row.Caption + (row.IsFolder() ? "\\" : "");
    return names;
}

// One command line and its answer: the text between "\r\n" and the prompt ("" for none), or
// for "dir" the entries it lists; and whether the prompt is ">" or "?".
struct DiskStep {
    const char* command;
    const char* reply;
    bool accepted;
};

void DiskExchange(Firmware& fw, const std::vector<DiskStep>& steps) {
    for (const DiskStep& s : steps) {
        const std::string answer = fw.Answer(s.command);
        const std::string prompt = s.accepted ? "\r\n>" : "\r\n?";
        const std::string command = s.command;
        if (s.accepted && (command == "dir" || command == "DIR")) {
            EXPECT_EQ(Listed(answer), s.reply) << command;
            EXPECT_EQ(answer.substr(answer.size() - std::min(answer.size(), prompt.size())), prompt) << command;
            continue;
        }
        const std::string reply = s.reply;
        EXPECT_EQ(answer, (reply.empty() ? "" : "\r\n" + reply) + prompt) << command;
    }
}

}  // namespace

TEST(Firmware, CommandLineDiskFoldersAndFiles) {
    QTemporaryDir disk;
    const QString root = disk.path();
    Put(root + "/AUTOEXEC.BAT", "@ECHO OFF\r\n");
    ASSERT_TRUE(QDir(root).mkdir("LOGS"));
    Put(root + "/LOGS/Run1.log", "first run\r\n");
    Firmware fw = Make("qrx");
    fw.SetDisk(root.toStdString());
    DiskExchange(fw, {
        {"dir", "LOGS\\ AUTOEXEC.BAT ERROR.LOG", true},  // the protected files are locked
        {"CD", "A:\\", true},
        {"CD logs", "", true},
        {"CD", "A:\\LOGS", true},
        {"dir", "RUN1.LOG", true},
        {"copy run1.log RUN2.LOG", "1 file(s) copied", true},
        {"copy RUN1.LOG run2.log", "Error: file exists", false},
        {"copy NOPE.LOG X.LOG", "Error: file not found", false},
        {"copy RUN1.LOG", "Bad file name", false},
        {"move RUN2.LOG BAD*NAME", "Bad file name", false},
        {"move NOPE.LOG X.LOG", "Error: file not found", false},
        {"MOVE RUN2.LOG OLD.LOG", "1 file(s) moved", true},
        {"dir", "OLD.LOG RUN1.LOG", true},
        {"CD ..", "", true},
        {"CD ..", "Invalid directory", false},
        {"CD NOWHERE", "Invalid directory", false},
        {"MD EMPTY", "", true},
        {"mkdir empty", "Error: file exists", false},
        {"dir", "EMPTY\\ LOGS\\ AUTOEXEC.BAT ERROR.LOG", true},
        {"rmdir LOGS", "Error: directory not empty", false},
        {"rmdir NOWHERE", "Error: directory not found", false},
        {"rmdir EMPTY", "", true},
        {"del autoexec.bat", "", true},
        {"DEL AUTOEXEC.BAT", "Error: file not found", false},
        {"del LOGS", "Error: file not found", false},
        {"del", "Bad file name", false},
        {"copy ERROR.LOG LOGS", "1 file(s) copied", true},  // into the folder, same name
        {"CD \\LOGS", "", true},
        {"dir", "ERROR.LOG OLD.LOG RUN1.LOG", true},
        {"CD \\", "", true},
        {"dir", "LOGS\\ ERROR.LOG", true},
    });
    EXPECT_EQ(Content(root + "/LOGS/Run1.log"), "first run\r\n");  // the stored name is kept
    EXPECT_EQ(Content(root + "/LOGS/RUN2.LOG"), "(missing)");
    EXPECT_EQ(Content(root + "/LOGS/OLD.LOG"), "first run\r\n");
}

TEST(Firmware, LockedFilesAreHiddenAndUntouchable) {
    QTemporaryDir disk;
    const QString root = disk.path();
    ASSERT_TRUE(QDir(root).mkdir("LOGS"));
    Put(root + "/LOGS/A.LOG", "a");
    Put(root + "/KOSTAB.INI", "mine");  // a protected file already there is kept
    Firmware fw = Make("qrx");
    fw.SetDisk(root.toStdString());
    for (const std::string& name : Firmware::ProtectedFiles()) {
        EXPECT_TRUE(QFile::exists(root + "/" + QString::fromStdString(name))) << name;
        EXPECT_TRUE(fw.Disk.IsLocked(name)) << name;
    }
    EXPECT_EQ(Content(root + "/KOSTAB.INI"), "mine");
    DiskExchange(fw, {
        {"lock ERROR.LOG", "", true},
        {"dir", "LOGS\\", true},
        {"del error.log", "Error: access denied", false},
        {"copy ERROR.LOG E.LOG", "Error: access denied", false},
        {"move ERROR.LOG E.LOG", "Error: access denied", false},
        {"transfer /r ERROR.LOG", "Error: access denied", false},
        {"transfer /s ERROR.LOG", "Error: access denied", false},
        {"LOCK NOPE.TXT", "Error: file not found", false},
        {"UNLOCK error.log", "", true},
        {"dir", "LOGS\\ ERROR.LOG", true},
        {"del VELDRIM.BIN", "Error: access denied", false},
        {"copy ERROR.LOG VELDRIM.BIN", "Error: access denied", false},  // nor overwritten
        {"move ERROR.LOG KOSTAB.INI", "Error: access denied", false},
        {"copy ERROR.LOG AUTOEXEC.BAT", "1 file(s) copied", true},
        {"move AUTOEXEC.BAT ERROR.LOG", "Error: file exists", false},
        {"Unlock kostab.ini", "", true},
        {"dir", "LOGS\\ AUTOEXEC.BAT ERROR.LOG KOSTAB.INI", true},
        {"LOCK KOSTAB.INI", "", true},
        // A locked file goes along when its folder is renamed.
        {"CD LOGS", "", true},
        {"lock a.log", "", true},
        {"dir", "", true},
        {"CD ..", "", true},
        {"rmdir LOGS", "Error: directory not empty", false},
        {"move LOGS ARCHIVE", "1 file(s) moved", true},
        {"CD ARCHIVE", "", true},
        {"copy A.LOG B.LOG", "Error: access denied", false},
        {"UNLOCK A.LOG", "", true},
        {"dir", "A.LOG", true},
    });
    EXPECT_FALSE(fw.Disk.IsLocked("veldrim.bin"));  // a name of the current folder only
    EXPECT_TRUE(fw.Disk.Store("A.LOG", "b"));
    EXPECT_EQ(fw.Answer("CD \\"), "\r\n>");
    EXPECT_TRUE(fw.Disk.IsLocked("veldrim.bin"));
    EXPECT_FALSE(fw.Disk.Store("VELDRIM.BIN", "overwritten"));
    EXPECT_NE(Content(root + "/VELDRIM.BIN"), "overwritten");
}

TEST(Firmware, TransfersWorkOnTheCurrentFolder) {
    QTemporaryDir disk;
    const QString root = disk.path();
    ASSERT_TRUE(QDir(root).mkdir("PROGS"));
    Put(root + "/PROGS/MAIN.PRG", "main");
    Firmware fw = Make("qrx");
    fw.SetDisk(root.toStdString());
    EXPECT_EQ(fw.Answer("CD PROGS"), "\r\n>");
    EXPECT_EQ(fw.Answer("transfer /s MAIN.PRG"), "");  // the block transfer follows, no prompt
    EXPECT_TRUE(fw.RequestedTransfer.Active && fw.RequestedTransfer.ToHost);
    std::string path;
    ASSERT_TRUE(fw.Disk.Resolve(fw.RequestedTransfer.Name, path, true));
    EXPECT_EQ(Content(QString::fromStdString(path)), "main");
    EXPECT_EQ(fw.Answer("TRANSFER /R NEW.PRG"), "");
    EXPECT_FALSE(fw.RequestedTransfer.ToHost);
    ASSERT_TRUE(fw.Disk.Store(fw.RequestedTransfer.Name, "new"));
    EXPECT_EQ(Content(root + "/PROGS/NEW.PRG"), "new");
    DiskExchange(fw, {{"dir", "MAIN.PRG NEW.PRG", true},
                      {"pconfig HOST:115200", "", true},
                      {".ver", "BAD COMMAND", false}});
    EXPECT_EQ(fw.RequestedRate, 115200);
}

TEST(Firmware, PqlDiskCommandsAfterDos) {
    QTemporaryDir disk;
    const QString root = disk.path();
    ASSERT_TRUE(QDir(root).mkdir("OLD"));
    Put(root + "/OLD/A.TXT", "a");
    Firmware fw = Make("pql");
    fw.SetDisk(root.toStdString());
    DiskExchange(fw, {
        {"dir", "OLD\\ ERROR.LOG", true},  // no protected files on this controller
        {"DOS CD OLD", "", true},
        {"dir", "A.TXT", true},
        {"DOS CD ..", "", true},
        {"dos rd OLD", "Error: directory not empty", false},
        {"DOS CD OLD", "", true},
        {"dos del a.txt", "", true},
        {"dos del a.txt", "Error: file not found", false},
        {"dos cd \\", "", true},
        {"dos rd old", "", true},
        {"dos rd OLD", "Error: directory not found", false},
        {"DOS CD OLD", "Invalid directory", false},
        {"dos md NEW", "", true},
        {"dos lock ERROR.LOG", "", false},
        {"dir", "NEW\\ ERROR.LOG", true},
    });
    EXPECT_FALSE(QFile::exists(root + "/VELDRIM.BIN"));
}

TEST(Firmware, KorvexiaLeavesItsFirmwareForTheCommandLine) {
    QTemporaryDir disk;
    Firmware fw = Make("korvexia");
    fw.SetDisk(disk.path().toStdString());
    for (const std::string& name : Firmware::ProtectedFiles()) EXPECT_TRUE(fw.Disk.IsLocked(name)) << name;
    DiskExchange(fw, {
        {"dir", "", false},  // the firmware itself keeps no files
        {".quit", "", false},
        {".nos", "", true},
        {".ver", "KORVEXIA QRX Robot Controller", true},
        {".quit", "", true},
        {".ver", "BAD COMMAND", false},
        {"VER", "QRX Command Line Version 2.31 [Mar 14 2019]", true},
        {"dir", "ERROR.LOG", true},
        {"UNLOCK QRXR.EXE", "", true},
        {"dir", "ERROR.LOG QRXR.EXE", true},
        {"pconfig HOST:38400", "", true},
        {".nos", "BAD COMMAND", false},
    });
    EXPECT_EQ(fw.Who().Kind, FirmwareKind::CommandLine);
    EXPECT_EQ(fw.RequestedRate, 38400);
    EXPECT_EQ(Make("korvexia").Answer(".ver"), "\r\nKORVEXIA QRX Robot Controller\r\n>");  // a fresh one
}
