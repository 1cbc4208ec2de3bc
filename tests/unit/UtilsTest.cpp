#include <QBuffer>
#include <QDateTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>

#include "base/IniText.h"
#include "base/TextFile.h"
#include "base/TextUtils.h"
#include "base/Timing.h"
#include "files/FileTexts.h"
#include "files/TIntStack.h"
#include "base/ProgramInfo.h"

using namespace orbiqa;

TEST(GetField, Cases) {
    struct Case {
        const char* text;
        const char* sep;
        int n;
        const char* expected;
    } cases[] = {
        {"RS-232,COM1,9600,8,,", ",", 1, "RS-232"},
        {"RS-232,COM1,9600,8,,", ",", 2, "COM1"},
        {"RS-232,COM1,9600,8,,", ",", -2, "COM1,9600,8,,"},
        {"RS-232,COM1,9600,8,,", ",", 4, "8"},
        {"RS-232,COM1,9600,8,,", ",", 5, ""},
        {"RS-232,COM1,9600,8,,", ",", 0, ""},
        {",,a,,b", ",", 1, "a"},  // leading separators and empty fields do not count
        {",,a,,b", ",", 2, "b"},
        {"A\r\n\r\nB", "\r\n", 1, "A"},
        {"A\r\n\r\nB", "\r\n", 2, "B"},
        {"A\r\n\r\nB", "\r\n", 3, ""},
        {"last", ",", 1, "last"},
        {"", ",", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetField(c.text, c.sep, c.n), c.expected) << c.text << " / " << c.n;
}

TEST(SplitFields, GivesWhatGetFieldGivesLineByLine) {
    const char* const texts[] = {"RS-232,COM1,9600,8,,", ",,a,,b", "A\r\n\r\nB", "\r\nT=1\r\nR=2\r\n", "last", "", "a\rb\r\nc\nd"};
    for (const char* text : texts) {
        for (const char* sep : {",", "\r\n"}) {
            std::vector<std::string> expected;
            for (int n = 1; !GetField(text, sep, n).empty(); ++n) expected.push_back(GetField(text, sep, n));
            EXPECT_EQ(SplitFields(text, sep), expected) << text << " / " << sep;
        }
    }
}

TEST(NextToken, Cases) {
    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    } cases[] = {
        {" ABC DEF", "ABC", "DEF"},
        {",X", "", ",X"},
        {"A,B", "A", "B"},
        {"ABC", "ABC", ""},
        {"A B,C", "A", "B,C"},  // a blank wins over a comma
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(NextToken(text), c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    std::string text = "R=12 T";
    EXPECT_EQ(NextTokenAt(text, '='), "R");
    EXPECT_EQ(text, "12 T");
}

TEST(Numbers, HexDigitsAndCounts) {
    struct Hex {
        const char* text;
        int64_t value;
    } hexes[] = {{"1F", 31}, {"x1f", 31}, {"10", 16}, {"00A2", 162}, {"", 0}, {"-1", 1},
                 {"FFFFFFFF", 4294967295LL}};
    for (const Hex& h : hexes) EXPECT_EQ(HexToInt(h.text), h.value) << h.text;

    struct Digits {
        const char* text;
        int value;
    } digits[] = {{"abc", -1}, {"a1b2", 12}, {"007", 7}, {"99999999999", NoValue}};
    for (const Digits& d : digits) EXPECT_EQ(DigitsToInt(d.text), d.value) << d.text;

    EXPECT_EQ(NthCharPos(',', "a,b,c", 2), 4);
    EXPECT_EQ(NthCharPos(',', "a,b,c", 3), NoValue);
    EXPECT_EQ(CountChar(',', "a,b,c"), 2);
    EXPECT_EQ(BlankCrLfEq("STA=00A2\r\n"), "STA 00A2  ");
    EXPECT_EQ(FormatValue(NoValue), "N/A");
    EXPECT_EQ(FormatValue(-5), "-5");

    int v = 0;
    EXPECT_TRUE(TryStrToInt("19200", v));
    EXPECT_EQ(v, 19200);
    for (const char* bad : {"", "12a", "9600 ", "x", "99999999999", "-"})
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
}

TEST(Numbers, GeneralFormat) {
    struct Case {
        double value;
        int precision;
        const char* text;
    } cases[] = {{0, 3, "0"},        {1.5, 3, "1.5"},    {1020, 3, "1.02E03"}, {14950.4, 2, "1.5E04"}, {2.58e105, 3, "2.58E105"}, {0.000012345, 3, "0.0000123"},
                 {NAN, 3, "NAN"},    {INFINITY, 3, "INF"}, {-INFINITY, 17, "-INF"}};
    for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.value, c.precision), c.text) << c.value;
}

// Halves go to the even neighbour; a value beyond int (a time-out of a huge count, a rate
// gone wrong) gives the end of the range, and NaN gives 0, never an undefined conversion.
TEST(Numbers, RoundHalfEvenStaysInTheIntRange) {
    struct Case {
        double value;
        int rounded;
    } cases[] = {
        {2.5, 2},          {3.5, 4},           {-2.5, -2},           {2147483647.4, INT_MAX},
        {2147483648.0, INT_MAX}, {-2147483648.6, INT_MIN}, {1e300, INT_MAX}, {-1e300, INT_MIN},
        {NAN, 0},          {INFINITY, INT_MAX}, {-INFINITY, INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(Sizes, ByteSizeAndKbMb) {
    struct Case {
        int64_t n;
        const char* text;
    } sizes[] = {{-1, ""},          {0, "0 Byte"},         {1, "1 Byte"},
                 {2, "2 Bytes"},    {1023, "1023 Bytes"},  {1024, "1 KByte"},
                 {1536, "1.5 KByte"}, {1048575, "1.02E03 KByte"}, {1048576, "1 MByte"},
                 {1572864, "1.5 MByte"}, {5000000, "4.77 MByte"}, {270532608000, "2.58E05 MByte"}};
    for (const Case& c : sizes) EXPECT_EQ(FormatByteSize(c.n), c.text) << c.n;

    struct KbMb {
        bool folder;
        int64_t n;
        const char* text;
    } kbmb[] = {{false, 0, "0 KB"},  // as the target's pane shows an empty file
                {false, 1, "1 KB"},
                {false, 1500, "1 KB"},
                {false, 2048, "2 KB"},
                {true, 5000, ""},
                {false, -1, ""},
                {false, int64_t(524288) * 1024, "512 MB"},
                {false, int64_t(524287) * 1024, "524287 KB"}};
    for (const KbMb& c : kbmb) EXPECT_EQ(FormatKBMB(c.folder, c.n), c.text) << c.n;
}

TEST(Time, ElapsedAcrossTheHour) {
    {
        int fake = MsPerHour - 100;  // 100 ms before the change of the hour
        const ScopedTickSource clock([&] { return fake; });
        const int tick = ElapsedMs(0);
        fake = 100;
        EXPECT_EQ(ElapsedMs(tick), 200);
        fake = tick;
        EXPECT_EQ(ElapsedMs(tick), 0);
    }
    const int now = ElapsedMs(0);
    EXPECT_GE(now, 0);
    EXPECT_LT(now, MsPerHour);
}

TEST(Time, FormatDateTimeParts) {
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(FormatDateTime(t, 0, false), "2026-03-04 05:06:07");
    EXPECT_EQ(FormatDateTime(t, 0, true), "20260304 050607");
    EXPECT_EQ(FormatDateTime(t, 1, false), "2026-03-04");
    EXPECT_EQ(FormatDateTime(t, 2, true), "050607");
    EXPECT_EQ(FormatDateTime(t, 3, false), "Invalid request");
    EXPECT_EQ(FileTimeText(t).find(":07"), std::string::npos);  // no seconds
    // The target's listing times read as the host's: the same form, 12 p.m. as noon.
    EXPECT_EQ(TargetFileTimeText("03-04-26  5:06a"), FileTimeText(QDateTime(QDate(2026, 3, 4), QTime(5, 6))));
    EXPECT_EQ(TargetFileTimeText("12-13-26 12:04p"), FileTimeText(QDateTime(QDate(2026, 12, 13), QTime(12, 4))));
    EXPECT_EQ(TargetFileTimeText("02-30-26 12:04p"), "02-30-26 12:04p");  // no such day: as it came
    EXPECT_EQ(TargetFileTimeText("<DIR>"), "<DIR>");
}

TEST(Time, VirtualClockMovesOnlyWhenWaitedOn) {
    const auto realStart = std::chrono::steady_clock::now();
    {
        const ScopedVirtualClock clock(MsPerHour - 1000);
        const int tick = ElapsedMs(0);
        EXPECT_EQ(ElapsedMs(tick), 0);
        SleepMs(10 * 60000);  // across the change of the hour
        EXPECT_EQ(ElapsedMs(tick), 10 * 60000);
        SleepMs(0);  // every wait costs time, so no loop that waits can spin for ever
        EXPECT_EQ(clock.NowMs(), MsPerHour - 1000 + 10 * 60000 + 1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::minutes(1));
    int fake = 5;
    const ScopedTickSource outer([&] { return fake; });
    { const ScopedVirtualClock clock; }
    EXPECT_EQ(ElapsedMs(0), 5);  // the earlier source is back
}

TEST(TIntStack, Bounds) {
    TIntStack stack(0);
    EXPECT_EQ(stack.Capacity, 100);
    EXPECT_TRUE(stack.IsEmpty());
    for (int i = 1; i <= 102; ++i) stack.Push(i);
    EXPECT_EQ(stack.Pop(), 101);  // the 102nd push was dropped
    int count = 1;
    while (!stack.IsEmpty()) {
        stack.Pop();
        ++count;
    }
    EXPECT_EQ(count, 101);
    EXPECT_EQ(stack.Pop(), 0);
    stack.Push(7);
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(VersionInfo, FromTheBuild) {
    const VersionInfo info = ReadVersionInfo();
    EXPECT_EQ(info.ProductName, "Tarvex Orbiqa");
    EXPECT_EQ(info.Version.rfind("Version ", 0), 0u);
    EXPECT_FALSE(info.Copyright.empty());
}

TEST(Names, SortNoneFirst) {
    EXPECT_LT(CompareNames("[none]", "0abc"), 0);
    EXPECT_LT(CompareNames("[none]", "Alpha"), 0);
    EXPECT_LT(CompareNames("alpha", "Beta"), 0);
    EXPECT_LT(CompareNames("RS232-COM1", "RS232-COM1-115200"), 0);
    EXPECT_LT(CompareNames("9lives", "alpha"), 0);
}

// A text read as lines and written again is the bytes it was, whatever its line ends; block
// padding goes only where it ends the text.
TEST(TextFile, LinesRoundTripEveryKindOfText) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", 2},
        {"CR only", "a\rb\r", 2},
        {"LF only", "a\nb\n", 2},
        {"no last line end", "a\r\nb", 2},
        {"8-bit bytes", "\xE9t\xE9 \xB0\xFF\r\n", 1},
        {"0x1A inside", "a\x1A" "b\r\n\x1A\r\nc\r\n", 3},
        {"one empty line", "\r\n", 1},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLines read = ReadTextLines(c.bytes);
        EXPECT_EQ(read.Lines.size(), c.lines);
        EXPECT_EQ(WriteTextLines(read.Lines, read.Layout), c.bytes);
    }
    EXPECT_EQ(WithoutBlockPadding("a\x1A" "b\r\n\x1A\x1A\x1A"), "a\x1A" "b\r\n");
    EXPECT_EQ(WithoutBlockPadding("\x1A\x1A"), "");

    // Read in pieces, a CR LF split between two pieces is one line end, and the padding ends
    // the last line.
    std::string big(65535, 'x');
    big += "\r\nlast\x1A\x1A";
    QBuffer in;
    in.setData(big.data(), qsizetype(big.size()));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadTextLinesFrom(in, [&lines](const std::string& line) { return lines.push_back(line), true; }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 65535u);
    EXPECT_EQ(lines[1], "last");
}

// A write changes the line of its key and nothing else, whatever the line ends are.
TEST(IniText, AWriteChangesItsLineAndNothingElse) {
    const std::string text = "; comment\r\n[A]\r\nk = 1 ; note\nother=x\r[B]\nk=2\r\n[A]\nlate=3";
    IniText ini(text);
    EXPECT_EQ(ini.Value("a", "LATE"), "3");  // a section written twice is one section
    ini.Set("A", "other", "y");
    EXPECT_EQ(ini.Text(), "; comment\r\n[A]\r\nk = 1 ; note\nother=y\r[B]\nk=2\r\n[A]\nlate=3");
    ini.Set("A", "late", "4");
    ini.Set("B", "new", "5");
    EXPECT_EQ(ini.Text(), "; comment\r\n[A]\r\nk = 1 ; note\nother=y\r[B]\nk=2\r\nnew=5\r\n[A]\nlate=4");
    ini.EraseSection("A");  // every copy
    EXPECT_EQ(ini.Text(), "; comment\r\n[B]\nk=2\r\nnew=5\r\n");
    ini.EraseKey("B", "k");
    EXPECT_EQ(ini.Text(), "; comment\r\n[B]\nnew=5\r\n");

    // A line that begins with "[" is no key, even when no "]" makes it a header: a value
    // written to it could.
    IniText broken("[A]\n[B=1\n");
    EXPECT_FALSE(broken.Value("A", "[B").has_value());
    broken.Set("A", "k", "]");
    EXPECT_EQ(broken.Text(), "[A]\n[B=1\nk=]\n");
    EXPECT_EQ(IniText(broken.Text()).Value("A", "k"), "]");

    // A text of lone CRs, and one without a last line end, get lines of their own kind.
    IniText cr("[A]\rk=1");
    cr.Set("A", "n", "2");
    cr.Set("A", "n", "2");
    EXPECT_EQ(cr.Text(), "[A]\rk=1\rn=2\r");
    cr.Set("B", "m", "3");
    EXPECT_EQ(cr.Text(), "[A]\rk=1\rn=2\r[B]\rm=3\r");
}

// Thousands of sections keep their keys apart, before and after a write (bench_stations times it).
TEST(IniText, ThousandsOfSectionsKeepTheirKeysApart) {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "[S." + std::to_string(i) + "]\nA=1\nB=2\nC=" + std::to_string(i) + "\n";
    IniText ini(text);
    long sum = 0;
    for (int i = 0; i < 10000; ++i) sum += std::stol(*ini.Value("s." + std::to_string(i), "c"));
    EXPECT_EQ(sum, 10000L * 9999 / 2);
    ini.Set("S.5000", "D", "4");
    EXPECT_EQ(ini.Value("S.5000", "D"), "4");
    EXPECT_EQ(ini.Keys("S.5000"), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(ini.Sections().size(), 10000u);
}
