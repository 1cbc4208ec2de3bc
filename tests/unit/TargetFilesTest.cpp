/*
 * Checks the helpers that turn a target's directory listing into pane rows, order those rows,
 * format their sizes and times, vet target file names and build the transfer command for each kind
 * of target. A listing's text goes through ParseTargetListing into rows, and SortTargetRows orders
 * them. ParseListingInfo reads the folder and free space from the same text. TargetTimeKey gives
 * the listed times a form that sorts by date.
 */
#include <gtest/gtest.h>

#include "connections/TConnectionObject.h"
#include "connections/TargetFiles.h"

using namespace orbiqa;

TEST(TargetListing, RowsFromTheFixedColumns) {
    // Besides four real entries, the listing holds header lines, the "." and ".." entries, two
    // summary lines and a line whose ninth column is not a blank; the test expects none of those
    // to become a row.
    const std::string listing =
        "\r\n Volume in drive A has no label\r\n Directory of A:\\\r\n\r\n"
        ".            <DIR>     03-04-05  10:22a\r\n"
        "..           <DIR>     03-04-05  10:22a\r\n"
        "AUTOEXEC BAT       412 03-04-05  10:22a\r\n"
        "BIG      DAT 1,048,576 03-04-05   9:01p\r\n"
        "LOGS         <DIR>     03-04-05  10:22a\r\n"
        "EMPTY            0     03-04-05  10:22a\r\n"
        "NOBLANK-IN-COLUMN-NINE 1 2 3\r\n"
        "        3 file(s)    1,048,988 bytes\r\n"
        "                     1,234,567 bytes free\r\n";
    const std::vector<TargetFileRow> rows = ParseTargetListing(listing);
    // The four rows are LOGS, AUTOEXEC.BAT, BIG.DAT and EMPTY, with the folder moved to the front.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Caption, "LOGS");  // folders first
    EXPECT_EQ(rows[0].SizeText, "");
    EXPECT_EQ(rows[0].Type, "File Folder");
    EXPECT_EQ(rows[0].Marker, "<DIR>");
    // The blank-padded name and extension columns are trimmed and joined with a dot.
    EXPECT_EQ(rows[1].Caption, "AUTOEXEC.BAT");
    // 412 bytes is under one kilobyte but not zero, so it shows as 1 KB, as FormatKB does.
    EXPECT_EQ(rows[1].SizeText, "1 KB");
    EXPECT_EQ(rows[1].Type, "Target File");
    // The run of blanks between date and time in the listing becomes a single blank.
    EXPECT_EQ(rows[1].Modified, "03-04-05 10:22a");
    EXPECT_EQ(rows[1].Marker, "<FILE>");
    EXPECT_EQ(rows[1].RawSize, "412");
    EXPECT_EQ(rows[2].Caption, "BIG.DAT");
    // The commas in 1,048,576 are dropped before the division, giving 1048576 / 1024 = 1024.
    EXPECT_EQ(rows[2].SizeText, "1024 KB");
    EXPECT_EQ(rows[2].Modified, "03-04-05 9:01p");
    // A name with an empty extension column gets no trailing dot.
    EXPECT_EQ(rows[3].Caption, "EMPTY");
    EXPECT_EQ(rows[3].SizeText, "0 KB");
    EXPECT_TRUE(ParseTargetListing("").empty());
    // The length 14 keeps the embedded NUL in the string, so the parser sees control bytes and
    // high bytes and yields no rows.
    EXPECT_TRUE(ParseTargetListing(std::string("\x01\xFF garbage \r\n\x00", 14)).empty());
}

TEST(TargetListing, SortOrder) {
    std::vector<TargetFileRow> rows(4);
    rows[0].Caption = "zeta.txt", rows[0].Marker = "<FILE>";
    rows[1].Caption = "Alpha.txt", rows[1].Marker = "<FILE>";
    rows[2].Caption = "SUB", rows[2].Marker = "<DIR>";
    rows[3].Caption = "alpha.txt", rows[3].Marker = "<FILE>";
    // Folders come first, then names compared without regard to case.
    SortTargetRows(rows);
    EXPECT_EQ(rows[0].Caption, "SUB");
    EXPECT_EQ(rows[1].Caption, "Alpha.txt");  // equal captions keep their order
    EXPECT_EQ(rows[2].Caption, "alpha.txt");
    EXPECT_EQ(rows[3].Caption, "zeta.txt");
}

TEST(TargetFiles, FormatKB) {
    struct Case {
        long long n;
        const char* text;
    } cases[] = {{-1, ""}, {0, "0 KB"}, {1, "1 KB"}, {1023, "1 KB"}, {1024, "1 KB"}, {2047, "1 KB"}, {1048576, "1024 KB"}};
    // Zero gives "0 KB", any size from 1 to 2047 gives "1 KB", larger sizes are divided down
    // (1048576 gives 1024), and -1 gives an empty text.
    for (const Case& c : cases) EXPECT_EQ(FormatKB(c.n), c.text) << c.n;
}

TEST(TargetFiles, NamesThatCannotBeUsed) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"AUTOEXEC.BAT", true}, {"LOGS\\ERROR.LOG", true}, {"a..b", true},
                 {"", false},            {"/etc/passwd", false},   {"sub/file", false},
                 {"..", false},          {"..\\X", false},         {"A\\..\\B", false},
                 {"\\ROOT.TXT", false},  {"C:FILE", false},        {"X\rDEL *.*", false},
                 {"X\n", false},         {"tab\there", false},  {"HELLO.TXT DATA.BIN", false}};
    // Backslash subfolders and ".." inside a name pass. Forward slashes, a ".." part, a leading
    // backslash, a drive colon, CR, LF, tab and blanks fail.
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CheckTargetName(c.name, why), c.ok) << c.name;
        if (!c.ok) {
            // Every rejection must also fill in a reason.
            EXPECT_FALSE(why.empty());
        }
    }
}

// Every command ends in a lone CR. One kind gets no command at all. A pending reply containing
// "lft found", in any case, switches both tkNone and tkFramework to the \lft form.
TEST(TargetFiles, TransferCommandsByKind) {
    struct Case {
        int kind;
        bool toHost;
        const char* pending;
        const char* command;
    } cases[] = {
        {tkLegacyPql, true, "", "upload F.TXT\r"},
        {tkLegacyPql, false, "", "download F.TXT\r"},
        {tkKorvexia, true, "", ""},
        {tkCommandLine, true, "", "transfer /s F.TXT\r"},
        {tkCommandLine, false, "", "TRANSFER /R F.TXT\r"},  // the staging name given
        {tkFramework, true, "", "\\transfer /s F.TXT\r"},
        {tkFramework, false, "", "\\transfer /r F.TXT\r"},
        {tkNone, true, "LFT Found\r\n", "\\lft s F.TXT\r"},
        {tkFramework, false, "lft found", "\\lft r F.TXT\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TConnectionObject::TransferCommand(c.kind, c.toHost, "F.TXT", c.pending), c.command)
            << c.kind << " " << c.toHost;
}

// Listed times sort by when they were, not by their text ("01-02-27" after "12-31-26").
TEST(TargetListing, TimesBecomeKeysThatSort) {
    // Two-digit years 26 and 27 map to 20xx and 99 maps to 1999, and 12a becomes hour 00 while 12p
    // stays 12. A month of 13, a missing a/p or plain garbage comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"12-13-26 10:15a", "202612131015"}, {"12-13-26 12:05a", "202612130005"},
        {"12-13-26 12:05p", "202612131205"}, {"01-02-27  1:00p", "202701021300"},
        {"06-30-99 11:59p", "199906302359"}, {"", ""}, {"13-01-26 10:15a", "13-01-26 10:15a"},
        {"12-13-26 10:15", "12-13-26 10:15"}, {"garbage", "garbage"},
    };
    for (const auto& [listed, key] : cases) EXPECT_EQ(TargetTimeKey(listed), key) << listed;
    // 11 p.m. on the last day of 2026 sorts before 1 a.m. in 2027, which the raw text would not.
    EXPECT_LT(TargetTimeKey("12-31-26 11:00p"), TargetTimeKey("01-02-27  1:00a"));
}

// The folder a listing is of and the free space it ends with; what a listing does not say
// stays unknown.
TEST(TargetListing, FolderAndFreeSpace) {
    // The folder comes from the "Directory of" line, and the free space from the last line with
    // its commas removed.
    const TargetListingInfo info = ParseListingInfo(
        "\r\n Volume in drive A has no label\r\n Directory of A:\\LOGS\r\n\r\n"
        "        0 file(s)            0 bytes\r\n                     1,234,567 bytes free\r\n");
    EXPECT_EQ(info.Folder, "A:\\LOGS");
    EXPECT_EQ(info.FreeBytes, 1234567);
    // With no "Directory of" line and a free-space figure that is not a number, the result stays
    // at its unknown values of "" and -1.
    const TargetListingInfo silent = ParseListingInfo("NOTHING  TXT  12 03-04-05  10:22a\r\nx,y bytes free\r\n");
    EXPECT_EQ(silent.Folder, "");
    EXPECT_EQ(silent.FreeBytes, -1);
}
