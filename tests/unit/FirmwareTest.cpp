#include <gtest/gtest.h>

#include "Firmware.h"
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

TEST(Firmware, StationsOfTheCurrentDialect) {
    Firmware fw = Make("korvexia");
    struct Step {
        const char* command;
        const char* answer;  // the body between "\r\n" and the prompt; nullptr for a rejection
    } steps[] = {
        {"NST_", "2"},           {"ENS_", "AB"},         {"CST_", "A"},          {"NSL_ A", "25"},
        {"NSL_ A 30", ""},       {"NSL_ A", "30"},       {"SPO_ A T 1000", ""},  {"SPO_ A", "1000 0 0"},
        {"SPO_ A Q 5", nullptr}, {"TCH_ C 12", ""},      {"EOT_ C", ""},         {"NST_", "3"},
        {"PIT_ Z", nullptr},     {"_BT_", "30 40"},      {"_BT_ 31 41", ""},     {"_BT_", "31 41"},
        {"_CSS_ 2", ""},         {"CPO_ T", "1000"},     {"SPD_ R 6000", ""},    {"SPD_ R", "6000"},
        {"SSP_", ""},
    };
    for (const Step& s : steps) {
        const std::string answer = fw.Answer(s.command);
        if (!s.answer) {
            EXPECT_EQ(answer.back(), '?') << s.command;
            continue;
        }
        const std::string expected = (std::string(s.answer).empty() ? "" : "\r\n" + std::string(s.answer)) + "\r\n>";
        EXPECT_EQ(answer, expected) << s.command;
    }
}
