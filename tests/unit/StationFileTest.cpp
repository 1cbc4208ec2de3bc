// Station names and rows, and station files: reading, writing in place, and writes that
// fail without harming the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "../support/TestSupport.h"
#include "stations/StationProtocol.h"
#include "stations/TStationFile.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// A file in a temporary folder, loaded into a table.
struct StationFileFixture {
    QTemporaryDir Dir;
    // Dir is declared first, so it is constructed before Path uses its path.
    QString Path = Dir.path() + "/Stations.ini";
    TStationTable Table;
    TStationFile File;
    // -2 is neither of the values Load gives (-1 or a row position), so tests can tell Load set
    // it.
    int Selection = -2;

    bool Load(const std::string& text) {
        WriteAll(Path, text);
        // Load fills Table and reports the selected position through Selection.
        return File.Load(Path.toStdString(), Table, &Selection);
    }
    TStationRecord& Row(char letter, int set) { return *Table.Row(StationIndex(letter, set)); }
};

// Builds a numbered station section header followed by the given key lines.
std::string Station(int n, const std::string& keys) { return "[Station." + std::to_string(n) + "]\n" + keys; }

}  // namespace

TEST(StationNames, RowsLettersAndDisplayNames) {
    struct Case {
        char letter;
        int set;
        int row;
        const char* withSets;
    } cases[] = {
        {'A', 0, 0, "A0"}, {'Z', 3, 25, "Z0"}, {'a', 0, 26, "a0"}, {'a', 1, 26, "a1"},
        {'b', 3, 79, "b3"}, {'z', 4, 129, "z4"}, {'#', 1, -1, "#0"},
        // Sets no robot has, as a reply or a file may give them: no row.
        {'b', 5, -1, nullptr}, {'b', -1, -1, nullptr}, {'c', 99999999, -1, nullptr},
    };
    // Upper case ignores the set: A to Z take rows 0 to 25. Lower case uses sets 1 to 4, with set
    // 0 read as 1, at row 26 + (set-1)*26 + letter index. So b in set 3 is 26 + 52 + 1 = 79, and z
    // in set 4 is 129. That makes 130 rows in all.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.set));
        EXPECT_EQ(StationIndex(c.letter, c.set), c.row);
        if (c.row >= 0) {
            EXPECT_EQ(StationLetter(c.row), c.letter);
        }
        // Without sets the display name is the letter alone, whatever the set.
        EXPECT_EQ(StationDisplayName(c.letter, c.set, false), std::string(1, c.letter));
        if (c.withSets && (c.letter != 'a' || c.set != 0)) {
            EXPECT_EQ(StationDisplayName(c.letter, c.set, true), c.withSets);
        }
    }
    // 130 is one past the last row.
    EXPECT_EQ(StationLetter(130), NoStationLetter);
    EXPECT_EQ(StationLetter(-1), NoStationLetter);
}

TEST(StationFile, ReadsNamesSetsAndFeatures) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> list;
        int rows;
        StationFeatures features;
        // File sets 0 to 3 mean sets 1 to 4, so file set 2 is b3. With sets enabled the table has
        // all 130 rows; without them it has 52, the upper-case letters plus one set of lower case.
        bool warns = false;  // the file is read with a warning
    } cases[] = {
        {"b of file set 2 is b3 in row 79",
         "[General]\nStations=1\nEnableSets=1\n" + Station(0, "StationName=b\nStationSet=2\nNumberOfSlots=5\n"),
         {"b3"}, 130, {}},
        {"an upper-case station is in set 0 whatever the file says",
         "[General]\nStations=1\nEnableSets=1\n" + Station(0, "StationName=A\nStationSet=3\nNumberOfSlots=5\n"),
         {"A0"}, 130, {}},
        {"a set out of range reads as 1",
         "[General]\nStations=1\nEnableSets=1\n" + Station(0, "StationName=c\nStationSet=7\nNumberOfSlots=5\n"),
         {"c1"}, 130, {}},
        {"a longer name is listed under its letter, with a warning",
         "[General]\nStations=1\n" + Station(0, "StationName=Ab\nNumberOfSlots=5\n"), {"A"}, 52, {}, true},
        {"no stations and four axes: a track",
         "[General]\nStations=0\nAxes=4\n", {}, 52, {true, false, false, false}},
        {"features from the keys of the first station",
         "[General]\nStations=1\n" + Station(0, "StationName=A\nNumberOfSlots=1\nPickupPosG=5\nstatMappingEE=0\nElevatorAxis=1\n"),
         {"A"}, 52, {false, true, true, true}},
        {"features from the first station there is when [Station.0] is not",
         "[General]\nStations=3\n" + Station(2, "StationName=C\nNumberOfSlots=1\n") +
             Station(1, "StationName=B\nNumberOfSlots=1\nPickupPosK=5\nstatMappingEE=0\nElevatorAxis=1\n"),
         {"B", "C"}, 52, {true, false, true, true}, true},
        {"sections without a name, with a bad letter, missing or beyond the count are skipped",
         "[General]\nStations=4\n" + Station(0, "NumberOfSlots=1\n") + Station(1, "StationName=7\n") +
             Station(3, "StationName=D\nNumberOfSlots=2\n") + Station(4, "StationName=E\nNumberOfSlots=2\n"),
         {"D"}, 52, {}, true},
        {"a count far beyond the sections there are is read at once, with a warning",
         "[General]\nStations=2000000000\n" + Station(0, "StationName=A\nNumberOfSlots=1\n"), {"A"}, 52, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        StationFileFixture f;
        ASSERT_TRUE(f.Load(c.text));
        EXPECT_EQ(f.Table.List, c.list);
        EXPECT_EQ(f.Table.RowCount(), c.rows);
        EXPECT_EQ(f.Table.WithTrack, c.features.Track);
        EXPECT_EQ(f.Table.WithYaw, c.features.Yaw);
        EXPECT_EQ(f.Table.WithDualArm, c.features.DualArm);
        EXPECT_EQ(f.Table.WithElevator, c.features.Elevator);
        EXPECT_TRUE(f.Table.FileMode);
        // A prompt appears exactly in the rows marked as warning.
        EXPECT_EQ(prompts.Messages.empty(), !c.warns);
        EXPECT_EQ(f.Table.StationCount, int(c.list.size()));
        if (c.list.empty()) {
            // With no stations, both the table's current index and the reported selection are -1.
            EXPECT_EQ(f.Table.CurrentIndex, -1);
            EXPECT_EQ(f.Selection, -1);
        }
    }
}

// Numbers at the ends of the 32-bit range: a lenient read bounds them without a sum that
// overflows, a strict one refuses them naming the key.
TEST(StationFile, NumbersAtTheEndsOfTheRangeAreBoundedOrRefused) {
    const std::string general =
        "[General]\nEnableSets=1\nScannerType=0\nWaferThickness=0\nBeamThreshold.0=0\nBeamThreshold.1=0\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> list;  // read leniently
        const char* refused;            // read strictly
    } cases[] = {
        {"a set far above 0..3",
         general + "Stations=1\n" + Station(0, "StationName=c\nStationSet=2147483647\nNumberOfSlots=1\n"), {"c1"},
         "[Station.0] StationSet \"2147483647\": not a set 0..3"},
        {"a set far below 0..3",
         general + "Stations=1\n" + Station(0, "StationName=c\nStationSet=-2147483648\nNumberOfSlots=1\n"), {"c1"},
         "[Station.0] StationSet \"-2147483648\": not a set 0..3"},
        {"a negative count", general + "Stations=-2147483648\n", {},
         "[General] Stations \"-2147483648\": not a station count"},
    };
    // A lenient read bounds each value and stays silent. A strict read of the same file fails with
    // "<path>: [Section] Key \"value\": reason".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        StationFileFixture f;
        ASSERT_TRUE(f.Load(c.text));
        EXPECT_EQ(f.Table.List, c.list);
        EXPECT_EQ(f.Table.StationCount, int(c.list.size()));
        EXPECT_TRUE(prompts.Messages.empty());
        TStationTable strict;
        TStationFile file;
        // A strict load may pass a null selection pointer.
        EXPECT_FALSE(file.Load(f.Path.toStdString(), strict, nullptr, StationFileCheck::Strict));
        EXPECT_EQ(file.LastError(), f.Path.toStdString() + ": " + c.refused);
    }
}

TEST(StationFile, ADuplicatedNameIsShownOnceAndTheLaterSectionWins) {
    RecordingPrompts prompts;
    StationFileFixture f;
    ASSERT_TRUE(f.Load("[General]\nStations=2\n" + Station(0, "StationName=C\nNumberOfSlots=1\nPitch=10\n") +
                       Station(1, "StationName=C\nNumberOfSlots=1\nPitch=20\n")));
    EXPECT_EQ(prompts.Messages, std::vector<std::string>{"Duplicated Station: C"});
    EXPECT_EQ(prompts.Titles, std::vector<std::string>{"Error"});
    // The later section's values win, and the row's Position and the selection point at that
    // second section.
    EXPECT_EQ(f.Row('C', 0).Pitch, 20);
    EXPECT_EQ(f.Row('C', 0).Position, 1);
    EXPECT_EQ(f.Selection, 1);
    EXPECT_EQ(f.Table.CurrentLetter, 'C');
}

// A write changes the lines of the values that changed and no other byte: not another
// section, not a comment after a value, not a value a read could not make sense of, not a
// key the file lacks, not the set an upper-case station carries.
TEST(StationFile, WritesKeysInPlaceAndKeepsEverythingElse) {
    RecordingPrompts prompts;
    StationFileFixture f;
    const std::string foreign = "; taught at the customer site\n[Customer]\nTool=ETCH-3\nOwner=line 4\n\n";
    const std::string general = "[General]\nStations=2\nAxes=3\nEnableSets=1\nScannerType=0\nWaferThickness=700\n"
                                "BeamThreshold.0=1\nBeamThreshold.1=2\nNote=keep me\n\n";
    const std::string a = Station(0, "StationName=A\nStationSet=1\nNumberOfSlots=25\nPitch=2500 ; measured\n"
                                     "ScanSpeed=fast\nExtra=yes\n");
    const std::string text = foreign + general + a + "\n" + Station(1, "StationName=b\nStationSet=1\nNumberOfSlots=5\n");
    ASSERT_TRUE(f.Load(text));
    // File set 1 is set 2, so this station is row b2.
    TStationRecord& b = f.Row('b', 2);
    b.Pitch = 3000;
    // Pitch was absent, so the write adds it at the end of that station's section and touches
    // nothing else.
    ASSERT_TRUE(f.File.WriteStation(f.Table, 'b', 2, b));
    const std::string b2 = Station(1, "StationName=b\nStationSet=1\nNumberOfSlots=5\nPitch=3000\n");
    EXPECT_EQ(ReadAll(f.Path), foreign + general + a + "\n" + b2);
    // A successful write clears the record's Changed flag.
    EXPECT_FALSE(b.Changed);

    // Saving the whole table writes the changed thickness and nothing else; a second save
    // writes the same bytes.
    f.Table.WaferThickness = 725;
    ASSERT_TRUE(f.File.SaveTable(f.Table));
    std::string general2 = general;
    general2.replace(general2.find("700"), 3, "725");
    EXPECT_EQ(ReadAll(f.Path), foreign + general2 + a + "\n" + b2);
    // A second save changes nothing, so a save is stable.
    ASSERT_TRUE(f.File.SaveTable(f.Table));
    EXPECT_EQ(ReadAll(f.Path), foreign + general2 + a + "\n" + b2);
    TStationTable again;
    TStationFile reread;
    // Reading the file again gives back what was written, including sets being enabled.
    ASSERT_TRUE(reread.Load(f.Path.toStdString(), again));
    EXPECT_EQ(again.WaferThickness, 725);
    EXPECT_TRUE(again.SetsEnabled);
    EXPECT_EQ(again.Row(StationIndex('b', 2))->Pitch, 3000);
    EXPECT_TRUE(prompts.Messages.empty());
}

TEST(StationFile, FilesFromTheControllerKeepTheirLineEnds) {
    StationFileFixture f;
    ASSERT_TRUE(f.Load("[General]\r\nStations=1\r\n\r\n[Station.0]\r\nStationName=A\r\nNumberOfSlots=2\r\n"));
    ASSERT_TRUE(f.File.SaveTable(f.Table));
    const std::string written = ReadAll(f.Path);
    // No LF-only blank line appears, so written lines follow the file's CRLF ends.
    EXPECT_EQ(written.find("\n\n"), std::string::npos);
    EXPECT_NE(written.find("[Station.0]\r\nStationName=A\r\nNumberOfSlots=2\r\n"), std::string::npos);
}

TEST(StationFile, AStationSavedWithNoSlotsLosesItsSection) {
    StationFileFixture f;
    ASSERT_TRUE(f.Load("[General]\nStations=2\n" + Station(0, "StationName=A\nNumberOfSlots=1\n") +
                       Station(1, "StationName=B\nNumberOfSlots=1\n")));
    TStationRecord& a = f.Row('A', 0);
    a.NumberOfSlots = 0;
    // Zero slots removes that station's section but keeps the others.
    ASSERT_TRUE(f.File.WriteStation(f.Table, 'A', 0, a));
    const std::string written = ReadAll(f.Path);
    EXPECT_EQ(written.find("[Station.0]"), std::string::npos);
    EXPECT_NE(written.find("[Station.1]"), std::string::npos);
}

TEST(StationFile, AFailedWriteLeavesTheOldFileWhole) {
    RecordingPrompts prompts;
    StationFileFixture f;
    std::string text = "[General]\nStations=1\n" + Station(0, "StationName=A\nNumberOfSlots=1\n");
    // Each extra section is about 57 to 59 bytes, so 200 of them make over 11,000 bytes, well past
    // the 4096-byte limit below.
    for (int i = 0; i < 200; ++i) text += "[Other." + std::to_string(i) + "]\nValue=" + std::string(40, 'x') + "\n";
    ASSERT_TRUE(f.Load(text));
    TStationRecord& a = f.Row('A', 0);
    a.Pitch = 1234;
    a.Changed = true;
    {
        // A disk that fills up halfway through the new text.
        ScopedFileSizeLimit full(4096);
        EXPECT_FALSE(f.File.WriteStation(f.Table, 'A', 0, a));
    }
    // The file is byte for byte what it was before.
    EXPECT_EQ(ReadAll(f.Path), text);
    // The flag stays set after a failure, so a later save still sees the record as unsaved.
    EXPECT_TRUE(a.Changed);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].rfind("Cannot write file " + f.Path.toStdString(), 0), 0u);
    // No partly written file is left beside the station file.
    EXPECT_EQ(QDir(f.Dir.path()).entryList(QDir::Files), QStringList{"Stations.ini"});

    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; the ordinary user's run checks them";
    // Only the folder loses write rights, yet SaveTable fails, so the save needs to create an
    // entry in the folder.
    QFile::setPermissions(f.Dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(f.File.SaveTable(f.Table));
    // Restoring write rights lets the temporary folder be deleted.
    QFile::setPermissions(f.Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadAll(f.Path), text);
}

TEST(StationFile, AnUnreadableFileLeavesTheTableAsItWas) {
    RecordingPrompts prompts;
    TStationTable table;
    table.List = {"A"};
    TStationFile file;
    // A failed load leaves the table's list as it was, attaches no file and shows one prompt.
    EXPECT_FALSE(file.Load("/nonexistent/Stations.ini", table));
    EXPECT_EQ(table.List, std::vector<std::string>{"A"});
    EXPECT_FALSE(file.Attached());
    ASSERT_EQ(prompts.Messages.size(), 1u);
}

TEST(StationProtocol, CommandsOfBothDialects) {
    struct Case {
        StationDialect dialect;
        int kind;
        int direction;
        const char* station;
        bool forWrite;
        char separator;
        const char* text;
    } cases[] = {
        {StationDialect::Current, 8, ForRead, "A", false, ' ', "NSL_ A"},
        {StationDialect::Current, 2, ForWrite, "A", true, ' ', "TCH_ A "},
        {StationDialect::Current, 7, ForWrite, "", true, ' ', "_CSS_ "},
        {StationDialect::Current, 34, ForWrite, "", true, ' ', "_BT_ "},
        {StationDialect::Legacy, 29, ForWrite, "A", true, ',', ".EePoleOffs[0]="},
        {StationDialect::Legacy, 29, ForRead, "A", false, ',', ".EePoleOffs[0]"},
        {StationDialect::Legacy, 12, ForWrite, "A", true, ',', "SPO "},
        {StationDialect::Legacy, 38, ForWrite, "A", true, ',', "SSS Z,"},
        {StationDialect::Legacy, 39, ForWrite, "B", true, ',', "SCP B,1,"},
        {StationDialect::Legacy, 33, ForWrite, "", true, ',', ".gScanType="},
        {StationDialect::Legacy, 3, ForAction, "", false, ',', "ENT 1"},
        {StationDialect::Legacy, 2, ForWrite, "A", true, ',', "NTC A,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // For writes, a station is followed by the separator; with no station the mnemonic ends in
        // a space in the current dialect. Legacy uses ',' and current uses ' '.
        EXPECT_EQ(BuildStationCommand(StationMnemonic(c.dialect, c.kind, c.direction), c.station, c.forWrite, c.separator),
                  c.text);
    }
    // A kind with no mnemonic in a dialect, or the None dialect, gives an empty string.
    EXPECT_EQ(StationMnemonic(StationDialect::Legacy, 7, ForRead), "");
    EXPECT_EQ(StationMnemonic(StationDialect::None, 8, ForRead), "");
    EXPECT_EQ(MotionMnemonic(StationDialect::Legacy, 0, ForWrite), "");
    EXPECT_EQ(MotionMnemonic(StationDialect::Current, 0, ForRead), "CPO_");
    EXPECT_EQ(DialectOf(5, 1), StationDialect::Legacy);
    EXPECT_EQ(DialectOf(3, 2), StationDialect::Current);
    EXPECT_EQ(DialectOf(3, 3), StationDialect::None);
    EXPECT_EQ(DialectOf(4, 0), StationDialect::None);
}
