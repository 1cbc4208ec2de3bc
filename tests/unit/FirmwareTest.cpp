/*
 * Drives the simulated controller firmware through its text commands and checks the answers a host
 * would read. A Firmware is built from a named Personality, which sets the dialect, the axes and
 * the board. Answer takes one command line and returns the reply: CR LF, a body, and ">" for
 * accepted or "?" for refused, or nothing while the controller restarts. After AdvanceTime(0),
 * axes move only by the milliseconds a test passes. SetDisk points the command-line disk at a host
 * folder, where file commands, locks and transfers act. Several tests feed replies to the host's
 * own parsers for error logs, target listings and reply names.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include "Firmware.h"
#include "connections/TargetFiles.h"
#include "errors/ErrorLog.h"
#include "tools/TDiagnosticsModel.h"
#include "tools/ToolReplies.h"

using namespace orbiqa::sim;

namespace {

// Looks up a personality by name; a name that is not found fails the test, but a firmware is still
// built and returned.
Firmware Make(const char* name) {
    Personality p;
    EXPECT_TRUE(FindPersonality(name, p)) << name;
    return Firmware(p);
}

// A substring check; an empty part always matches, so a case with "" checks only the prompt.
bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// For each personality and identification command, the answer must contain the expected text, and
// its last character tells accepted from refused.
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
        // Cases with an empty expected text check the prompt alone.
        EXPECT_TRUE(Has(answer, c.contains)) << c.personality << " " << c.command << ": " << answer;
        EXPECT_EQ(answer.back(), c.accepted ? '>' : '?') << c.personality << " " << c.command;
        // rfind from position 0 checks that the answer starts with CR LF.
        EXPECT_EQ(answer.rfind("\r\n", 0), 0u);
    }
    // A robot's ver_ reply never looks like a prealigner's.
    const std::string robot = Make("korvexia").Answer("ver_");
    // None of the prealigner's marks may appear in a robot's reply, in either case.
    EXPECT_FALSE(Has(robot, "LP") || Has(robot, "lp") || Has(robot, "PA"));
}

// Axes a robot lacks are still listed, in lower case with _NA; axes it has appear in upper case,
// so R1= shows up only on the dual-arm robot.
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

// The info mode is kept across commands: after .info H, the position of T, 1000, shows as
// 000003E8.
TEST(Firmware, InfoModesChangeTheReplyFormat) {
    Firmware fw = Make("korvexia");
    EXPECT_TRUE(Has(fw.Answer(".info"), "Text"));
    EXPECT_EQ(fw.Answer(".info H").back(), '>');
    EXPECT_TRUE(Has(fw.Answer(".info"), "Hex"));
    EXPECT_TRUE(Has(fw.Answer(".pos"), "000003E8"));  // T = 1000 in hexadecimal
    EXPECT_EQ(fw.Answer(".info Bogus").back(), '?');
    // INF_ with a number sets the mode number, and INF_ alone reads it back.
    fw.Answer("INF_ 7");
    EXPECT_TRUE(Has(fw.Answer("INF_"), "INF_=7"));

    // The current framework sets the mode with INF and reads it with RIN.
    Firmware current = Make("framework-current");
    current.Answer(".info Decimal");
    EXPECT_TRUE(Has(current.Answer(".info"), "Decimal"));
    current.Answer("INF 3");
    EXPECT_TRUE(Has(current.Answer("RIN"), "RIN=3"));
}

// PromptName goes before the accepting prompt; a refusal stays a bare "?".
TEST(Firmware, NamedPrompt) {
    Personality p;
    FindPersonality("korvexia", p);
    p.PromptName = "KVX1";
    Firmware fw(p);
    EXPECT_EQ(fw.Answer(""), "\r\nKVX1>");
    EXPECT_EQ(fw.Answer("nonsense"), "\r\n?");
}

// The EST_ reply must parse with TErrorLog into one block whose axis layout fits the personality.
// The board parsed is compared with expectBoard, which for the dual robot is 628 though 952 was
// set.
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
    fw.AdvanceTime(0);  // the axes move only as the test lets time pass
    struct Step {
        const char* command;
        const char* contains;
        bool accepted;
    };
    auto run = [&](const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            const std::string answer = fw.Answer(s.command);
            EXPECT_TRUE(Has(answer, s.contains)) << s.command << ": " << answer;
            EXPECT_EQ(answer.back(), s.accepted ? '>' : '?') << s.command;
        }
    };
    // Output 9 does not exist. Setting output 2 to 1 shows as LAMP=1. Limits set with the long
    // words .FLimit and .RLimit read back with the short words .FLI and .RLI.
    run({
        {".in", "WAFER=0", true},        {".out", "LAMP=0", true},       {".out 2 1", "", true},
        {".out", "LAMP=1", true},        {".out 9 1", "", false},        {".err", "R=0", true},
        {".Vel T", "5000", true},        {".Vel T=7000", "", true},      {".Vel T", "7000", true},
        {".Acc R", "20000", true},       {".FLI T", "0", true},          {".FLimit T=45000", "", true},
        {".FLI T", "45000", true},       {".RLimit T=-250", "", true},   {".RLI T", "-250", true},
        {".Abs T=1234", "", true},       {".Go", "", true},
    });
    fw.AdvanceTime(1000);  // the move takes a little time now
    // After a second, the 234-unit move to 1234 is done, and T rests with status 0500.
    run({
        {".pos", "T=1234", true},
        {".For R", "", true},            {".Go R", "", true},            {".hal R", "", true},
        {".sta T", "0500", true},        {".Vel Q", "", false},          {".HALT", "", true},
    });
}

namespace {

// One command line and the body of its answer (between "\r\n" and the prompt); nullptr for a
// refusal.
struct Step {
    const char* command;
    const char* answer;
};

// Each step must give exactly CR LF, the body, CR LF and ">"; an empty body gives CR LF and ">"
// alone, and nullptr expects the bare refusal.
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

// Stations of the current dialect, on a robot taught A and B. NSL_ refuses a value, yet TCH_ A 30
// sets the 30 that nsl_ then reads. Command words match in any case, station letters do not, so
// PIT_ a is refused like the unknown Z.
TEST(Firmware, StationsOfTheCurrentDialect) {
    Firmware fw = Make("korvexia");
    // TCH_ C 12 adds C with its fields unknown (_NA) until they are set. _BT_ takes exactly two
    // numbers. CSP_ C removes C, after which C is refused and the count drops back to 2.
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

// Fields and position axes follow the robot. The dual robot lists R1 and R2 (r2 in any case) and
// refuses R. Fields a robot lacks read _NA, and on the yaw robot a write to SEE_ is accepted yet
// still reads _NA. The prealigner has no stations, though CPO_ C reads its C axis.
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
    // Each personality starts from a fresh firmware.
    for (Case& c : cases) {
        SCOPED_TRACE(c.personality);
        Firmware fw = Make(c.personality);
        Exchange(fw, c.steps);
    }
}

// Lower-case stations live in numbered sets chosen with _CSS_. ENS_ lists the upper-case stations
// and those of the current set, while NST_ counts every set: 4 here for A, B, a and the b of set
// 2. Sets 0 and 5 are refused.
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
    // Without station sets, _CSS_ is refused, yet a lower-case station can still be taught and
    // listed.
    Firmware plain = Make("korvexia");
    Exchange(plain, {{"_CSS_", nullptr}, {"_CSS_ 1", nullptr}, {"TCH_ c 5", ""}, {"ENS_", "ABc"}});

    Personality p;
    ASSERT_TRUE(FindPersonality("korvexia", p));
    // With StationList off, ENS_ is refused while single stations still answer.
    p.StationList = false;
    Firmware unlisted(p);
    Exchange(unlisted, {{"ENS_", nullptr}, {"NSL_ B", "13"}});
}

// RestartStations drops what was changed only in the working stations: A's PIT_ goes back to
// 10000, the taught C goes, and the set goes back to 1. SSP_ stores the working stations and RSP_
// brings the stored ones back, so 3 becomes 2. A CSP_ that was not stored is undone by the next
// restart.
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
    // FindStation reaches the working copy directly; setting it to UnknownValue makes the reply
    // _NA, while the stored copy, keyed by set 0 and the letter, keeps 2.
    ASSERT_NE(a, nullptr);
    a->Set("PIT_", UnknownValue);
    EXPECT_EQ(fw.Answer("PIT_ A"), "\r\n_NA\r\n>");
    EXPECT_EQ(fw.StoredStations.Stations.at({0, 'A'}).Get("PIT_"), 2);
    EXPECT_EQ(fw.FindStation(2, 'b')->Get("SPO_", 3), -450);
    // TeachFactoryStations(26) teaches A to Z: 26, plus a and b in their sets, makes 28, and A's
    // stored 2 is replaced by 10000.
    fw.TeachFactoryStations(26);
    Exchange(fw, {{"NST_", "28"}, {"ENS_", "ABCDEFGHIJKLMNOPQRSTUVWXYZa"}, {"PIT_ A", "10000"},
             {"PIT_ C", "10001"}});
}

TEST(Firmware, StationsOfTheLegacyDialect) {
    Firmware fw = Make("framework-legacy");
    // The legacy framework dialect: comma-separated arguments, positions as three numbers joined
    // by commas, and .Name and .Name=value for firmware variables, which match in any case and
    // answer with their own spelling. SPO acts on the station named last, so after NTC A,25 it
    // changes A. SAV stores the stations and REP brings them back, undoing SPI C,1.
    // Current-dialect words are refused.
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
    // The reverse holds as well: the current dialect refuses the legacy words.
    Exchange(current, {{"RPI A", nullptr}, {".gScanType", nullptr}, {"SAV", nullptr}});
}

namespace {

// Writes a file onto the simulated disk, failing the test when the file cannot be opened.
void Put(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// The bytes of a file, or "(missing)" when it cannot be opened.
QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The entries of a "dir" answer as the host reads them (folders first); folders end in "\".
std::string Listed(const std::string& answer) {
    std::string names;
    // ParseTargetListing is the host's own parser, so a dir reply is checked in the form the host
    // will use.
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

// dir replies are compared through the listing parser and by their final prompt; any other reply
// must match exactly.
void DiskExchange(Firmware& fw, const std::vector<DiskStep>& steps) {
    for (const DiskStep& s : steps) {
        const std::string answer = fw.Answer(s.command);
        const std::string prompt = s.accepted ? "\r\n>" : "\r\n?";
        const std::string command = s.command;
        if (s.accepted && (command == "dir" || command == "DIR")) {
            EXPECT_EQ(Listed(answer), s.reply) << command;
            // The min keeps substr in range for answers shorter than the prompt.
            EXPECT_EQ(answer.substr(answer.size() - std::min(answer.size(), prompt.size())), prompt) << command;
            continue;
        }
        const std::string reply = s.reply;
        EXPECT_EQ(answer, (reply.empty() ? "" : "\r\n" + reply) + prompt) << command;
    }
}

}  // namespace

// Command-line controller commands on a host folder: names show in upper case, CD alone prints the
// current folder from A:\, folders list first, and ERROR.LOG is listed though the test never wrote
// it.
TEST(Firmware, CommandLineDiskFoldersAndFiles) {
    QTemporaryDir disk;
    const QString root = disk.path();
    Put(root + "/AUTOEXEC.BAT", "@ECHO OFF\r\n");
    ASSERT_TRUE(QDir(root).mkdir("LOGS"));
    Put(root + "/LOGS/Run1.log", "first run\r\n");
    Firmware fw = Make("qrx");
    fw.SetDisk(root.toStdString());
    // copy and move refuse an existing target, a missing source, a missing second name and a name
    // with *. CD .. at the root is refused. rmdir takes only an empty folder. del does not take a
    // folder. A copy into a folder keeps the file's name.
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
    // The move took RUN2.LOG away, so only OLD.LOG holds the copy.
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
    // SetDisk makes each protected file on the disk and locks it, and a protected file that is
    // already there keeps its content.
    for (const std::string& name : Firmware::ProtectedFiles()) {
        EXPECT_TRUE(QFile::exists(root + "/" + QString::fromStdString(name))) << name;
        EXPECT_TRUE(fw.Disk.IsLocked(name)) << name;
    }
    EXPECT_EQ(Content(root + "/KOSTAB.INI"), "mine");
    // A locked file is left out of dir and refuses del, copy, move and both transfers. The lock
    // also keeps a protected name from being written over by copy or move, and LOCK of a missing
    // file fails. A hidden locked file still makes its folder not empty.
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
    // Store writes into the current folder: the unlocked A.LOG takes new bytes, while the locked
    // VELDRIM.BIN below refuses them and keeps its content.
    EXPECT_TRUE(fw.Disk.Store("A.LOG", "b"));
    EXPECT_EQ(fw.Answer("CD \\"), "\r\n>");
    EXPECT_TRUE(fw.Disk.IsLocked("veldrim.bin"));
    EXPECT_FALSE(fw.Disk.Store("VELDRIM.BIN", "overwritten"));
    EXPECT_NE(Content(root + "/VELDRIM.BIN"), "overwritten");
}

// transfer answers with nothing because the block transfer follows. RequestedTransfer holds the
// name and the direction, /s toward the host and /r from it, and the name resolves inside the
// current folder PROGS.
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
    // Store puts the received bytes into PROGS, the current folder.
    ASSERT_TRUE(fw.Disk.Store(fw.RequestedTransfer.Name, "new"));
    EXPECT_EQ(Content(root + "/PROGS/NEW.PRG"), "new");
    DiskExchange(fw, {{"dir", "MAIN.PRG NEW.PRG", true},
                      {"pconfig HOST:115200", "", true},
                      {".ver", "BAD COMMAND", false}});
    // pconfig HOST:115200 asks for a new line rate, which is left in RequestedRate.
    EXPECT_EQ(fw.RequestedRate, 115200);
}

// Links that end outside the disk are hidden from dir and refused by every file command and by
// Resolve and Store. This covers a link whose target does not exist yet and a link to an outside
// folder. A link that stays inside the disk is listed and followed.
TEST(Firmware, LinksLeadingOutOfTheDiskAreRefused) {
    QTemporaryDir disk, elsewhere;
    const QString root = disk.path();
    const QString outside = elsewhere.path() + "/secret.txt";
    Put(outside, "not the controller's");
    Put(root + "/A.TXT", "a");
    ASSERT_TRUE(QFile::link(outside, root + "/LINK.TXT"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/NEW.TXT", root + "/DANGLE.TXT"));  // to nothing yet
    ASSERT_TRUE(QFile::link(elsewhere.path(), root + "/OUT"));
    ASSERT_TRUE(QFile::link(root + "/A.TXT", root + "/IN.TXT"));  // stays inside: followed
    Firmware fw = Make("qrx");
    fw.SetDisk(root.toStdString());
    DiskExchange(fw, {
        {"dir", "A.TXT ERROR.LOG IN.TXT", true},
        {"transfer /r LINK.TXT", "Invalid file name", false},  // from the host
        {"transfer /s link.txt", "Invalid file name", false},  // to the host
        {"transfer /r DANGLE.TXT", "Invalid file name", false},
        {"del LINK.TXT", "Bad file name", false},
        {"copy LINK.TXT B.TXT", "Bad file name", false},
        {"copy A.TXT LINK.TXT", "Bad file name", false},
        {"copy A.TXT OUT", "Bad file name", false},
        {"move A.TXT LINK.TXT", "Bad file name", false},
        {"move LINK.TXT B.TXT", "Bad file name", false},
        {"CD OUT", "Invalid directory", false},
        {"copy IN.TXT B.TXT", "1 file(s) copied", true},
    });
    // What the transfers read and write, asked directly.
    std::string path;
    EXPECT_FALSE(fw.Disk.Resolve("LINK.TXT", path, true));
    EXPECT_FALSE(fw.Disk.Store("LINK.TXT", "overwritten"));
    EXPECT_FALSE(fw.Disk.Store("DANGLE.TXT", "created"));
    // Nothing outside the disk was written or created.
    EXPECT_EQ(Content(outside), "not the controller's");
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"secret.txt"});
    EXPECT_TRUE(QFileInfo(root + "/LINK.TXT").isSymLink());
    EXPECT_EQ(Content(root + "/B.TXT"), "a");
}

TEST(Firmware, PqlDiskCommandsAfterDos) {
    QTemporaryDir disk;
    const QString root = disk.path();
    ASSERT_TRUE(QDir(root).mkdir("OLD"));
    Put(root + "/OLD/A.TXT", "a");
    Firmware fw = Make("pql");
    fw.SetDisk(root.toStdString());
    // On the PQL controller dir works as it is, other disk commands need the DOS prefix, and DOS
    // LOCK is refused with no message.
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
    // SetDisk makes VELDRIM.BIN on the qrx disk, but not here.
    EXPECT_FALSE(QFile::exists(root + "/VELDRIM.BIN"));
}

TEST(Firmware, KorvexiaLeavesItsFirmwareForTheCommandLine) {
    QTemporaryDir disk;
    Firmware fw = Make("korvexia");
    fw.SetDisk(disk.path().toStdString());
    // The locks are set at SetDisk even while the firmware itself cannot list files.
    for (const std::string& name : Firmware::ProtectedFiles()) EXPECT_TRUE(fw.Disk.IsLocked(name)) << name;
    // The firmware refuses disk commands, and refuses .quit until .nos. After .quit the same
    // object answers as the command line, with its disk and its locked files, and pconfig sets the
    // rate. Only this object changes: a fresh one still answers as the firmware.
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

namespace {

// The text of an accepted answer, between the leading CR LF and the prompt.
std::string Body(Firmware& fw, const std::string& command) {
    // Expects an accepted answer and returns what lies between the leading CR LF and the final CR
    // LF and ">"; an answer that is too short or does not start with CR LF gives an empty string.
    const std::string answer = fw.Answer(command);
    EXPECT_EQ(answer.substr(answer.size() - std::min<size_t>(answer.size(), 3)), "\r\n>") << command;
    const size_t end = answer.size() >= 3 ? answer.size() - 3 : 0;
    return answer.rfind("\r\n", 0) == 0 && end >= 2 ? answer.substr(2, end - 2) : std::string();
}

int Number(Firmware& fw, const std::string& command) {
    // atoi yields 0 for a body that does not start with digits, such as _NA.
    return std::atoi(Body(fw, command).c_str());
}

// A robot whose axes move only as the test lets time pass.
Firmware Stopped(const char* name) {
    Firmware fw = Make(name);
    fw.AdvanceTime(0);
    return fw;
}

}  // namespace

// The position follows the speed profile. At 100 ms, 0.5 × 20000 × 0.1² = 100 units past 1000. At
// 250 ms, 625 units in. At 1500 ms, a further 1.25 s × 5000 makes 7875. Braking starts at 2 s
// after 625 + 8750 units, so at 2100 ms the position is 10375 + 500 − 100 = 10775.
TEST(Firmware, MoveTravelsToItsTargetOverTime) {
    Firmware fw = Stopped("korvexia");
    // T from 1000 to 11000 at 5000 units/s, 20000 units/s²: 0.25 s up to speed, 1.75 s at
    // speed, 0.25 s braking.
    Exchange(fw, {{".Abs T=11000", ""}, {".Abs T", "11000"}, {".pos T", "1000"}, {".Go", ""}});
    struct Moment {
        int atMs;
        int position;
        const char* axisStatus;
        const char* controllerStatus;
        int error;
    } moments[] = {
        {0, 1000, "0100", "0102", 0},       // started: no longer in position
        {100, 1100, "0100", "0102", 4},     // accelerating
        {250, 1625, "0100", "0102", 10},    // at speed
        {1500, 7875, "0100", "0102", 10},
        {2100, 10775, "0100", "0102", 6},   // braking
        {2500, 11000, "0500", "0002", 0},   // there, at rest
        {4000, 11000, "0500", "0002", 0},
    };
    // Time is passed as the gap between moments. In these rows the following error tracks the
    // speed: 4 at 2000 units/s, 10 at 5000 and 6 at 3000.
    int now = 0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.atMs);
        fw.AdvanceTime(m.atMs - now);
        now = m.atMs;
        EXPECT_NEAR(Number(fw, ".pos T"), m.position, 2);
        // A moving axis shows 0100 and the controller 0102; at rest they show 0500 and 0002.
        EXPECT_EQ(Body(fw, ".sta T"), m.axisStatus);
        EXPECT_EQ(Body(fw, "STA_"), m.controllerStatus);
        EXPECT_EQ(Number(fw, ".err T"), m.error);
    }
    // The per-axis lines of "STA" follow too: the moving axis has bit 8 without bit 10.
    Exchange(fw, {{".Abs R=0", ""}, {".Go R", ""}, {"STA", "T=0500\r\nR=0100\r\nZ=0500"}});
    // R's 3500 units take 0.95 s: 0.25 s speeding up, 0.45 s at speed and 0.25 s braking.
    fw.AdvanceTime(1500);
    Exchange(fw, {{"STA", "T=0500\r\nR=0500\r\nZ=0500"}, {".pos", "T=11000\r\nR=0\r\nZ=6000\r\nk=_NA\r\nc=_NA\r\nv1=_NA"},
                  {".Go", ""}, {"STA_", "0002"}});  // at their targets: nothing moves
}

// A jog moves until it is stopped. After 1.25 s it has gone 625 units speeding up and 5000 at
// speed, 5625 in all. .hal then brakes over 0.25 s and 625 more units, and the position stays
// there.
TEST(Firmware, JogRunsUntilHalted) {
    struct Case {
        const char* direction;
        const char* axis;
        int sign;
    } cases[] = {{".For", "R", 1}, {".Rev", "Z", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Firmware fw = Stopped("korvexia");
        const std::string axis = c.axis;
        const int start = Number(fw, ".pos " + axis);
        Exchange(fw, {{(std::string(c.direction) + " " + axis).c_str(), ""}, {(".Go " + axis).c_str(), ""}});
        fw.AdvanceTime(1250);  // 0.25 s up to speed, then 1 s at 5000 units/s
        EXPECT_NEAR(Number(fw, ".pos " + axis), start + c.sign * 5625, 2);
        EXPECT_EQ(Body(fw, ".sta " + axis), "0100");
        EXPECT_EQ(Body(fw, ".hal " + axis), "");
        EXPECT_EQ(Body(fw, ".sta " + axis), "0100");  // braking
        fw.AdvanceTime(300);
        const int halted = Number(fw, ".pos " + axis);
        EXPECT_NEAR(halted, start + c.sign * (5625 + 625), 2);
        EXPECT_EQ(Body(fw, ".sta " + axis), "0500");
        fw.AdvanceTime(5000);
        EXPECT_EQ(Number(fw, ".pos " + axis), halted);
        // ".Go A" without a fresh direction moves to the target, and there is none.
        EXPECT_EQ(Body(fw, ".Go " + axis), "");
        EXPECT_EQ(Body(fw, ".sta " + axis), "0500");
    }
    // ".HALT", "STP_" and ".sto" end jogs too; the stops stand still at once.
    for (const char* stop : {".HALT", "STP_", ".sto"}) {
        SCOPED_TRACE(stop);
        Firmware fw = Stopped("korvexia");
        // Two axes jog in opposite directions, so each stop must end both.
        Exchange(fw, {{".For T", ""}, {".Go T", ""}, {".Rev Z", ""}, {".Go Z", ""}});
        fw.AdvanceTime(500);
        Exchange(fw, {{stop, ""}});
        fw.AdvanceTime(300);
        Exchange(fw, {{"STA", "T=0500\r\nR=0500\r\nZ=0500"}, {"STA_", "0002"}});
    }
}

// Each case starts from R at 3500, Z at 6000 or T at 1000, then lets a second pass. A stop at a
// limit adds 0010 (forward) or 0020 (reverse) to the axis status and 0020 to the controller's. A
// move ending exactly on the limit sets neither. A limit of 0 clears it, so R jogs on to 3500 +
// 625 + 3750 = 7875.
TEST(Firmware, SoftwareLimitsStopMotionAtTheLimit) {
    struct Case {
        std::vector<Step> setup;  // then a second passes
        const char* axis;
        int position;
        const char* status;
        const char* controllerStatus;
    } cases[] = {
        {{{".FLimit R=5000", ""}, {".For R", ""}, {".Go R", ""}}, "R", 5000, "0510", "0022"},
        {{{".RLimit Z=5000", ""}, {".Rev Z", ""}, {".Go Z", ""}}, "Z", 5000, "0520", "0022"},
        {{{".RLimit T=-250", ""}, {".Abs T=-5000", ""}, {".Go", ""}}, "T", -250, "0520", "0022"},
        {{{".FLimit R=1000", ""}, {".For R", ""}, {".Go R", ""}}, "R", 3500, "0510", "0022"},  // beyond it already
        {{{".FLimit R=5000", ""}, {".Abs R=5000", ""}, {".Go R", ""}}, "R", 5000, "0500", "0002"},  // up to it
        {{{".FLimit R=5000", ""}, {".FLimit R=0", ""}, {".For R", ""}, {".Go R", ""}}, "R", 7875, "0100", "0102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.front().command);
        Firmware fw = Stopped("korvexia");
        Exchange(fw, c.setup);
        fw.AdvanceTime(1000);
        const std::string axis = c.axis;
        EXPECT_NEAR(Number(fw, ".pos " + axis), c.position, 2);
        EXPECT_EQ(Body(fw, ".sta " + axis), c.status);
        EXPECT_EQ(Body(fw, "STA_"), c.controllerStatus);
    }
    // Away from the limit the axis moves again, and the limit bit is gone.
    Firmware fw = Stopped("korvexia");
    // .FLI with no axis lists every axis, in lower case with _NA for the absent ones.
    Exchange(fw, {{".FLimit R=4000", ""}, {".FLI R", "4000"}, {".FLI", "T=0\r\nR=4000\r\nZ=0\r\nk=_NA\r\nc=_NA\r\nv1=_NA"},
                  {".For R", ""}, {".Go R", ""}});
    fw.AdvanceTime(1000);
    // Jogging back away from the limit is allowed and clears the limit bit at once.
    Exchange(fw, {{".pos R", "4000"}, {".sta R", "0510"}, {".Rev R", ""}, {".Go R", ""}, {".sta R", "0100"}});
    fw.AdvanceTime(100);
    EXPECT_LT(Number(fw, ".pos R"), 4000);
}

// NoJogAxes marks axes that may not jog: a marked axis shows 0580 instead of 0500, and .Go on it
// is refused. SIM_NOJOG with an axis moves the mark, with none clears it, and refuses an unknown
// axis. With the servo off (SOF_) the statuses are 1480 and 0402 and every .Go is refused; SON_
// brings back 0500 and 0002.
TEST(Firmware, AxesThatMayNotJog) {
    Firmware fw = Stopped("korvexia");
    fw.NoJogAxes = {"Z"};
    Exchange(fw, {
        {".sta Z", "0580"}, {".sta T", "0500"}, {".For Z", ""}, {".Go Z", nullptr},
        {"SIM_NOJOG T", ""}, {".sta T", "0580"}, {".sta Z", "0500"}, {"SIM_NOJOG Q", nullptr},
        {"SIM_NOJOG", ""}, {".sta T", "0500"},
        // With the servo off no axis may jog, and nothing moves.
        {"SOF_", ""}, {".sta T", "1480"}, {"STA_", "0402"}, {".Abs T=0", ""}, {".Go", nullptr},
        {".For T", ""}, {".Go T", nullptr}, {"SON_", ""}, {".sta T", "0500"}, {"STA_", "0002"},
    });
    fw.AdvanceTime(1000);
    // Nothing moved while the servo was off; the axes are still where they started.
    Exchange(fw, {{".pos", "T=1000\r\nR=3500\r\nZ=6000\r\nk=_NA\r\nc=_NA\r\nv1=_NA"}});
    // Switching the servo off stops a move where it is.
    Exchange(fw, {{".Go", ""}});
    fw.AdvanceTime(100);
    // T is heading for the 0 set earlier: after 100 ms it has come 100 units, and SOF_ holds it at
    // 900.
    Exchange(fw, {{"SOF_", ""}, {".pos T", "900"}});
    fw.AdvanceTime(1000);
    Exchange(fw, {{".pos T", "900"}, {".sta T", "1480"}});
}

TEST(Firmware, InputsAndOutputsInBothForms) {
    Firmware fw = Stopped("korvexia");
    // Inputs[4] is the fifth input, the air pressure; its value is read once so the expected
    // replies can be built from it.
    const int pressure = fw.Inputs[4].second;
    const std::string air = std::to_string(pressure);
    const std::string named = "1:VAC1=1\r\n2:WAFER=0\r\n3:DOOR=1\r\n4:ESTOP=0\r\n5:AIRP=" + air + "\r\n6:AIN2=-1";
    const std::string plain = "1:1 2:0 3:1 4:0 5:" + air + " 6:-1";
    // .info N drops the names, leaving number:value pairs on one line, and .info D keeps that
    // form. Outputs 4 and 0 do not exist, 2 5 is refused for its value, an output number needs a
    // value, and .in takes no argument.
    Exchange(fw, {
        {".in", named.c_str()},
        {".out", "1:VAC1_ON=1\r\n2:LAMP=0\r\n3:VALVE=0"},
        {".out 3 1", ""},
        {".out", "1:VAC1_ON=1\r\n2:LAMP=0\r\n3:VALVE=1"},
        {".out 1 0", ""},
        {".info N", ""},
        {".in", plain.c_str()},
        {".out", "1:0 2:0 3:1"},
        {".info D", ""},
        {".out", "1:0 2:0 3:1"},
        {".out 4 1", nullptr}, {".out 0 1", nullptr}, {".out 2 5", nullptr}, {".out 2", nullptr},
        {".out x 1", nullptr}, {".in 1", nullptr},
    });
    // The air supply is an analogue reading in tenths of a bar that keeps changing.
    EXPECT_GE(pressure, 57);
    EXPECT_LE(pressure, 63);
    fw.AdvanceTime(500);
    Exchange(fw, {{".info T", ""}});
    const std::string later = Body(fw, ".in");
    // Half a second later the pressure line must no longer show the old value.
    EXPECT_FALSE(Has(later, ("5:AIRP=" + air + "\r\n").c_str())) << later;
    // The host takes the output's number from the name it lists.
    const std::vector<std::string> names = orbiqa::ReplyNames(Body(fw, ".out"));
    ASSERT_EQ(names.size(), 3u);
    // The third listed name, 3:VALVE, gives output 3.
    EXPECT_EQ(orbiqa::TDiagnosticsModel::OutputNumber(names[2]), 3);
}

TEST(Firmware, VelocitiesAndAccelerationsInBothForms) {
    Firmware fw = Stopped("korvexia");
    // Values read back in the one-axis and the all-axis forms. The absent axes k, c and v1 answer
    // _NA and refuse writes and .Go, and zero or text velocities are refused. .info n gives plain
    // numbers; .info H turns 1000, 3500 and 6000 into 000003E8, 00000DAC and 00001770.
    Exchange(fw, {
        {".vel T=7000", ""}, {".Acc Z=30000", ""}, {".Vel T", "7000"}, {".acc Z", "30000"},
        {".vel", "T=7000\r\nR=5000\r\nZ=5000\r\nk=_NA\r\nc=_NA\r\nv1=_NA"},
        {".acc", "T=20000\r\nR=20000\r\nZ=30000\r\nk=_NA\r\nc=_NA\r\nv1=_NA"},
        {".err", "T=0\r\nR=0\r\nZ=0\r\nk=_NA\r\nc=_NA\r\nv1=_NA"},
        {".Vel k", "_NA"}, {".pos K", "_NA"}, {".vel k=10", nullptr}, {".Go k", nullptr},
        {".vel T=0", nullptr}, {".vel T=fast", nullptr}, {".Vel Q", nullptr},
        {".info n", ""},
        {".vel", "7000 5000 5000 _NA _NA _NA"}, {".acc", "20000 20000 30000 _NA _NA _NA"},
        {".pos", "1000 3500 6000 _NA _NA _NA"}, {".pos R", "3500"}, {".Vel T", "7000"},
        {".info H", ""}, {".pos", "000003E8 00000DAC 00001770 _NA _NA _NA"}, {".pos T", "000003E8"},
    });
    // The new velocity drives the next jog: 7000 units/s once up to speed.
    Exchange(fw, {{".info T", ""}, {".For T", ""}, {".Go T", ""}});
    // By now T is past its 0.35 s ramp (7000 / 20000), so the next second covers 7000 units.
    fw.AdvanceTime(1000);
    const int at = Number(fw, ".pos T");
    fw.AdvanceTime(1000);
    EXPECT_NEAR(Number(fw, ".pos T") - at, 7000, 2);
    // The following error grows with speed: 14 at 7000 units/s, against 10 at 5000.
    EXPECT_EQ(Body(fw, ".err T"), "14");
}

TEST(Firmware, RestartLosesThePromptForAWhile) {
    // Restart(400) and SIM_RESTART 400 both keep the controller silent for exactly 400 ms.
    // Afterwards the info mode, the motion and the unstored station change are reset, and the
    // jogging axis stays where the restart stopped it.
    for (bool byCommand : {false, true}) {
        SCOPED_TRACE(byCommand);
        Firmware fw = Stopped("korvexia");
        Exchange(fw, {{".info N", ""}, {".For T", ""}, {".Go T", ""}, {"PIT_ A 1", ""}});
        fw.AdvanceTime(100);
        if (byCommand) EXPECT_EQ(fw.Answer("SIM_RESTART 400"), "");
        else fw.Restart(400);
        // Positions holds the axes' current values; T is recorded where the restart stopped it.
        const std::string stoppedAt = std::to_string(fw.Positions.at("T"));
        EXPECT_TRUE(fw.Quiet());
        EXPECT_EQ(fw.Answer(""), "");  // no prompt: the host sees the controller gone
        fw.AdvanceTime(399);
        // One millisecond short of the delay there is still no answer.
        EXPECT_EQ(fw.Answer(".info"), "");
        fw.AdvanceTime(1);
        EXPECT_FALSE(fw.Quiet());
        Exchange(fw, {{"", ""}, {".info", "Text"}, {".sta T", "0500"}, {"STA_", "0002"},
                      {".pos T", stoppedAt.c_str()}, {"PIT_ A", "10000"}});
    }
    Firmware fw = Stopped("korvexia");
    // The delay must be a number.
    EXPECT_EQ(fw.Answer("SIM_RESTART soon"), "\r\n?");
}
