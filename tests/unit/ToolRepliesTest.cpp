// Replies of the monitoring and motion commands, the status bits and the panel's rules, as
// the diagnostics window, the status panel and the control panel read them.
#include <gtest/gtest.h>

#include "tools/StatusWord.h"
#include "tools/TControlModel.h"
#include "tools/TDiagnosticsModel.h"
#include "tools/TSequenceEngine.h"
#include "tools/ToolReplies.h"

using namespace orbiqa;

TEST(ToolReplies, NamesOfAListReply) {
    // Each line gives the text before '='. Empty lines are skipped, a line without '=' gives the
    // whole line, and a "1:" prefix stays part of the name.
    EXPECT_EQ(ReplyNames("\r\nT=100\r\nR=-5\r\n\r\nZ\r\n"), (std::vector<std::string>{"T", "R", "Z"}));
    EXPECT_EQ(ReplyNames("1:VAC=1\r\n2:LAMP=0"), (std::vector<std::string>{"1:VAC", "2:LAMP"}));
    EXPECT_TRUE(ReplyNames("").empty());
}

TEST(ToolReplies, WordsOfNamedAndUnnamedReplies) {
    // The reply counts as named because its words carry "name=" prefixes. SkipName moves past one
    // prefix, so Next then yields the value.
    ReplyWords named("\r\nT=100\r\nR=_NA\r\n");
    EXPECT_TRUE(named.Named());
    named.SkipName();
    EXPECT_EQ(named.Next(), "100");
    named.SkipName();
    EXPECT_EQ(named.Next(), "_NA");
    // Past the last word, Next returns an empty text rather than failing.
    EXPECT_EQ(named.Next(), "");

    ReplyWords plain("100,200,300");
    EXPECT_FALSE(plain.Named());
    plain.SkipName();  // no names to skip
    EXPECT_EQ(plain.Next(), "100");
    EXPECT_EQ(plain.Next(), "200");

    // SkipNumber drops an "n:" prefix. Blanks separate words here just as commas and line ends do
    // above.
    ReplyWords numbered("1:1 2:0");
    numbered.SkipNumber();
    EXPECT_EQ(numbered.Next(), "1");
    numbered.SkipNumber();
    EXPECT_EQ(numbered.Next(), "0");
}

TEST(ToolReplies, AxisNumbers) {
    struct Case {
        const char* word;
        std::optional<int64_t> value;
    } cases[] = {{"100", 100}, {"-250", -250}, {"12345678901", 12345678901}, {"_NA", std::nullopt},
                 {"-99999999", std::nullopt}, {"", std::nullopt}, {"12x", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(AxisNumber(c.word), c.value);
    }
}

TEST(StatusWord, BitsAndTexts) {
    // Always four upper-case hex digits after "0x".
    EXPECT_EQ(StatusWordText(0x0A04), "0x0A04");
    EXPECT_EQ(StatusWordText(0xFFFF), "0xFFFF");
    EXPECT_STREQ(StatusBitText(true, 1), "Previous command error");
    // Bit 1 reads the same whether set or clear, while other bits may have a text for each state.
    EXPECT_STREQ(StatusBitText(false, 1), "Previous command error");
    EXPECT_STREQ(StatusBitText(true, 8), "Robot busy (Motion in progress)");
    EXPECT_STREQ(StatusBitText(false, 15), "Pins Vacuum switch ON");
    // Bit 16 lies outside the word, so its text is empty.
    EXPECT_STREQ(StatusBitText(true, 16), "");
}

TEST(ControlRules, OutputNumbersLimitsAndSteps) {
    EXPECT_EQ(TDiagnosticsModel::OutputNumber("3:VALVE"), 3);
    // Leading blanks are skipped, and the number may end at ':' or at a blank.
    EXPECT_EQ(TDiagnosticsModel::OutputNumber("  12 LAMP"), 12);
    EXPECT_EQ(TDiagnosticsModel::OutputNumber("LAMP"), std::nullopt);

    ControlAxis axis;
    // A default axis has no limits, so Clip returns its input.
    EXPECT_FALSE(axis.LimitsActive());
    EXPECT_EQ(axis.Clip(5000), 5000);  // no limits, nothing to clip to
    axis.Reverse = -1000;
    axis.Forward = 1000;
    EXPECT_TRUE(axis.LimitsActive());
    EXPECT_EQ(axis.Clip(5000), 1000);
    EXPECT_EQ(axis.Clip(-5000), -1000);
    EXPECT_EQ(axis.Clip(7), 7);

    // Quick clicks step by 1 eight times, then by 10, 100 and 1000; a pause starts again.
    ClickSteps steps;
    std::vector<int> seen;
    // Clicks come 100 ms apart. The first eight step by 1, and then each later group of nine steps
    // ten times larger: indexes 8 to 16 step by 10, 17 to 25 by 100, and 26 on by 1000.
    for (int i = 0; i < 30; ++i) seen.push_back(steps.Step(i * 100));
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[7], 1);
    EXPECT_EQ(seen[8], 10);
    EXPECT_EQ(seen[17], 100);
    EXPECT_EQ(seen[26], 1000);
    // The last click was at 2900 ms, so this one comes 600 ms later. That gap resets the run to a
    // step of 1.
    EXPECT_EQ(steps.Step(30 * 100 + 600), 1);
}

TEST(ControlRules, PositionHistoryKeepsItsSpan) {
    PositionHistory history(60);
    // Samples at 0 to 120 ms; with a span of 60, those older than 120 - 60 = 60 are dropped.
    for (int t = 0; t <= 120; t += 10) history.Add(t, t * 2);
    ASSERT_FALSE(history.Samples().empty());
    EXPECT_EQ(history.Samples().front().At, 60);
    EXPECT_EQ(history.Samples().back().Value, 240);
}

TEST(SequenceLines, FormsInTheirOrderOfTests) {
    struct Case {
        const char* raw;
        SequenceLine::Kind kind;
        bool own;
        const char* send;
        bool options;
        const char* statusCommand;
        const char* statusValue;
        std::optional<int> delay, period, timeout;
    } cases[] = {
        {"loop", SequenceLine::Marker, false, "", false, "", "", {}, {}, {}},
        {"+INIT", SequenceLine::Marker, true, "", false, "", "", {}, {}, {}},
        {"// comment!x", SequenceLine::Comment, false, "", false, "", "", {}, {}, {}},
        {"", SequenceLine::Empty, false, "", false, "", "", {}, {}, {}},
        {"+MOVE A", SequenceLine::Command, true, "MOVE A", false, "", "", {}, {}, {}},
        {"GO!STA!0002", SequenceLine::Command, false, "GO", true, "STA", "0002", {}, {}, {}},
        {"GO!STA", SequenceLine::Command, false, "GO", true, "STA", "", {}, {}, {}},
        {"GO!!_!_!200!_", SequenceLine::Command, false, "GO", true, "_", "_", {}, 200, {}},
        {"GO!S!V!5!7!9", SequenceLine::Command, false, "GO", true, "S", "V", 5, 7, 9},
        // A malformed number ends the options; those read before it stay.
        {"GO!S!V!5!x7!9", SequenceLine::Command, false, "GO", true, "S", "V", 5, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        // In these cases a single word is a marker with or without '+', and the '+' sets OwnReply.
        // A line with a blank or with '!' options is a command.
        const SequenceLine line = SequenceLine::Parse(c.raw);
        EXPECT_EQ(line.What, c.kind);
        EXPECT_EQ(line.OwnReply, c.own);
        EXPECT_EQ(line.Send, c.send);
        EXPECT_EQ(line.HasOptions, c.options);
        EXPECT_EQ(line.StatusCommand, c.statusCommand);
        EXPECT_EQ(line.StatusValue, c.statusValue);
        EXPECT_EQ(line.Delay, c.delay);
        EXPECT_EQ(line.Period, c.period);
        EXPECT_EQ(line.TimeOut, c.timeout);
    }
    // The echo drops both the '+' and the '!' options, leaving only the word sent.
    EXPECT_EQ(SequenceLine::Parse("+GO!STA!1").Echo, "GO");

    TimeStats stats;
    for (int ms : {30, 10, 20}) stats.Add(ms);
    // The three samples give a minimum of 10, a maximum of 30 and a mean of (30 + 10 + 20) / 3 =
    // 20.
    EXPECT_EQ(stats.Text(), "20 ms (min 10, mean 20, max 30)");
}
