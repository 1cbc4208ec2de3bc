/*
 * Tests for the settings store and its helpers. Every fixture test points XDG_CONFIG_HOME at a
 * fresh temporary folder and opens the global store under StorePath before it runs. Afterwards it
 * closes the store and then ends the override, so each test starts from an empty store. Tests
 * write through Settings(), then read back, reopen, or read the raw file bytes. Between them they
 * cover first-run defaults and detection, typed reads, port mapping, preference flags, validated
 * Preferences, connection specs, private folders, byte-exact round trips, day counts, and stores a
 * first run cannot write.
 */
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "../support/TestSupport.h"
#include "base/ScopedOverride.h"
#include "connections/ConnectionSpec.h"
#include "connections/PreferenceFlags.h"
#include "connections/Preferences.h"
#include "connections/SettingsStore.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// A backslash-separated store name. The first test shows the leading component is dropped and the
// rest becomes a folder plus an .ini file under the config home.
const char* const StorePath = "Software\\Tarvex, Inc\\ZPR";

// Each test gets its own configuration folder, as a user's home would hold it.
class SettingsStoreTest : public testing::Test {
protected:
    // The override must be in place before OpenSettings, so the store resolves its path under Home
    // rather than the real config folder.
    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        // Held in an optional so TearDown can end it at a chosen point, after the store is closed.
        ConfigHome.emplace("XDG_CONFIG_HOME", Home.path());
        OpenSettings(StorePath);
    }
    void TearDown() override {
        // Closing comes first, the reverse of SetUp's order, so the store is shut while its path
        // still resolves under Home.
        CloseSettings();
        ConfigHome.reset();
    }

    // Writes the first-run defaults and then three non-default values: a connection, a preference
    // and a whole extra section. Later checks can then tell what a /i run erases.
    void Populate() {
        CheckFirstRun("");
        Settings()->WriteString("Connections", "Lab robot", "RS-232,COM4,19200,8,,");
        Settings()->WriteInteger("Preferences", "CheckPrompts", 1);
        Settings()->WriteString("Custom", "Key", "value");
    }

    // QTemporaryDir removes itself and its contents on destruction, so nothing written by one test
    // is seen by the next.
    QTemporaryDir Home;
    std::optional<ScopedEnv> ConfigHome;
};

}  // namespace

TEST_F(SettingsStoreTest, LivesInTheUsersConfigFolder) {
    // The existence check follows a write, so it shows writes reach the path FilePath reports.
    EXPECT_EQ(Settings()->FilePath(), Home.path() + "/Tarvex, Inc/ZPR.ini");
    Settings()->WriteString("System", "Version", "1");
    EXPECT_TRUE(QFile::exists(Settings()->FilePath()));
}

TEST_F(SettingsStoreTest, FirstRunWritesTheDefaults) {
    // On an empty store, detection with no argument reports a first run; CheckFirstRun then fills
    // it.
    EXPECT_TRUE(IsFirstRun(""));
    ASSERT_TRUE(CheckFirstRun(""));
    SettingsStore& s = *Settings();
    EXPECT_EQ(s.ReadInteger("ConnectionTypes", "RS-232", -1), 1);
    EXPECT_EQ(s.ReadString("Connections", "RS232-COM2-115200", ""), "RS-232,COM2,115200,8,,");
    EXPECT_EQ(s.ReadString("Preferences", "DefaultConnection", ""), "[none]");
    EXPECT_EQ(s.ReadInteger("Preferences", "SequencerDelay", 0), 100);
    EXPECT_EQ(s.ReadString("Preferences", "WorkDirectory", ""), DocumentsDir());
    EXPECT_FALSE(s.ReadString("System", "Version", "").empty());
    // A tolerance of 0.01 days is 864 seconds (14.4 minutes), ample for the time between writing
    // and checking the creation stamp.
    EXPECT_NEAR(s.ReadDateTime("System", "DateCreation", 0),
                SettingsStore::ToDays(QDateTime::currentDateTime()), 0.01);

    // LoadSectionKeys fills ConnectionNames from a section's keys; the five default connection
    // names come back in the order listed.
    LoadSectionKeys("Connections");
    const std::vector<std::string> expected{"[none]", "RS232-COM1", "RS232-COM1-115200", "RS232-COM2",
                                            "RS232-COM2-115200"};
    EXPECT_EQ(ConnectionNames(), expected);
    LoadSectionKeys("Preferences");
    EXPECT_EQ(ConnectionNames().size(), 6u);
    // Once the defaults are written, the same call no longer reports a first run.
    EXPECT_FALSE(IsFirstRun(""));
}

TEST_F(SettingsStoreTest, FirstRunDetection) {
    Populate();
    struct Case {
        const char* argument;
        int rs232;  // value stored in ConnectionTypes/RS-232; 99 = leave as written
        bool firstRun;
    } cases[] = {{"/i", 99, true}, {"/I", 99, false}, {"", 0, false}, {"", -1, true}, {"-i", 99, false}};
    for (const Case& c : cases) {
        // The 99 sentinel leaves the value Populate or the previous row wrote.
        if (c.rs232 != 99) Settings()->WriteInteger("ConnectionTypes", "RS-232", c.rs232);
        EXPECT_EQ(IsFirstRun(c.argument), c.firstRun) << c.argument << " " << c.rs232;
        // Every row ends by putting the value back to 1, so each row starts from the same state
        // whatever it wrote.
        Settings()->WriteInteger("ConnectionTypes", "RS-232", 1);
    }
    // With the key gone entirely, detection with no argument reports a first run again.
    Settings()->DeleteKey("ConnectionTypes", "RS-232");
    EXPECT_TRUE(IsFirstRun(""));
}

TEST_F(SettingsStoreTest, SlashIErasesEverythingElse) {
    Populate();
    // /i reruns the first-run setup even over a populated store, and it removes user data rather
    // than merging with it.
    ASSERT_TRUE(CheckFirstRun("/i"));
    EXPECT_EQ(Settings()->ReadString("Connections", "Lab robot", "gone"), "gone");
    EXPECT_EQ(Settings()->ReadInteger("Preferences", "CheckPrompts", -7), -7);
    const std::vector<std::string> sections = Settings()->Sections();
    // The extra section is removed whole, not merely emptied of its key.
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "Custom"), 0);
    LoadSectionKeys("Connections");
    // Only the five default connections remain.
    EXPECT_EQ(ConnectionNames().size(), 5u);
}

TEST_F(SettingsStoreTest, TypedReadsUseTheCallersDefault) {
    SettingsStore& s = *Settings();
    s.WriteString("Preferences", "TerminalTimeOut", "2500");
    s.WriteString("Preferences", "Broken", "25x");
    EXPECT_EQ(s.ReadInteger("Preferences", "TerminalTimeOut", 0), 2500);
    // "25x" does not parse whole, so the caller's default is returned rather than the leading 25.
    EXPECT_EQ(s.ReadInteger("Preferences", "Broken", 77), 77);
    EXPECT_EQ(s.ReadInteger("Preferences", "Missing", 1000), 1000);
    EXPECT_EQ(s.ReadString("Preferences", "Missing", "dflt"), "dflt");
    s.WriteInteger("Preferences", "SeqMode", 2);
    // Integers are stored as decimal text, so ReadString sees them as written.
    EXPECT_EQ(s.ReadString("Preferences", "SeqMode", ""), "2");

    // The values survive a reopen from the file.
    CloseSettings();
    // Reopening reads from disk, proving the value was written to the file and not just held in
    // memory.
    OpenSettings(StorePath);
    EXPECT_EQ(Settings()->ReadInteger("Preferences", "SeqMode", 0), 2);
}

TEST_F(SettingsStoreTest, PortsMapComNamesToDevices) {
    // Without a registration, COMn maps to /dev/ttyS(n-1): COM1 gives ttyS0 and COM12 gives
    // ttyS11.
    EXPECT_EQ(Settings()->PortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(Settings()->PortDevice(12), "/dev/ttyS11");
    // A registered device replaces the computed mapping for that number only.
    Settings()->RegisterPort(3, "/dev/serial/by-id/usb-FTDI-port0");
    EXPECT_EQ(Settings()->PortDevice(3), "/dev/serial/by-id/usb-FTDI-port0");

    // Another process (the simulator) registering a port is seen after a reload.
    SettingsStore other(Settings()->FilePath());
    other.RegisterPort(5, "/dev/pts/9");
    // The first store sees the other store's write only once Reload has read the file again.
    Settings()->Reload();
    EXPECT_EQ(Settings()->PortDevice(5), "/dev/pts/9");
}

TEST_F(SettingsStoreTest, PreferenceFlags) {
    const ScopedOverride flags(GlobalFlags(), GlobalFlags());
    // With no Preferences keys written, the two confirmations default on and the other two flags
    // default off.
    LoadPreferenceFlags(*Settings());
    EXPECT_TRUE(GlobalFlags().DeleteConfirm);
    EXPECT_TRUE(GlobalFlags().OverwriteConfirm);
    EXPECT_FALSE(GlobalFlags().CheckPrompts);
    EXPECT_FALSE(GlobalFlags().SaveFormsStates);
    Settings()->WriteInteger("Preferences", "DeleteConfirm", 0);
    Settings()->WriteInteger("Preferences", "CheckPrompts", 1);
    Settings()->WriteInteger("Preferences", "SaveFormsStates", 2);  // only 1 means on
    // Loading again over the same globals replaces earlier values: DeleteConfirm goes from true to
    // false.
    LoadPreferenceFlags(*Settings());
    EXPECT_FALSE(GlobalFlags().DeleteConfirm);
    EXPECT_TRUE(GlobalFlags().CheckPrompts);
    EXPECT_FALSE(GlobalFlags().SaveFormsStates);
}

TEST_F(SettingsStoreTest, PreferencesLoadWithTheirDefaultsAndSaveWholeOrNotAtAll) {
    // Loading from an empty store yields every field's default.
    const Preferences missing = Preferences::Load(*Settings());
    EXPECT_EQ(missing.TerminalTimeOut, 2000);  // one default, the one connections use
    EXPECT_EQ(Preferences::TerminalTimeoutOfConnections(*Settings()), 2000);
    EXPECT_EQ(missing.SequencerPeriod, 600);
    EXPECT_EQ(missing.TimeOutToAbort, 60000);
    EXPECT_TRUE(missing.DeleteConfirm);

    Preferences p = missing;
    p.DefaultConnection = "Lab robot";
    p.SequencerDelay = 25;
    p.TerminalTimeOut = 500;  // the limits themselves pass
    p.DiagnosticPeriod = 100;
    // Save reports success with an empty string; on failure it returns the check's message.
    EXPECT_EQ(p.Save(*Settings()), "");
    const Preferences back = Preferences::Load(*Settings());
    EXPECT_EQ(back.DefaultConnection, "Lab robot");
    EXPECT_EQ(back.SequencerDelay, 25);
    EXPECT_EQ(back.DiagnosticPeriod, 100);

    // A value that fails its check: its message and page, and nothing is written.
    struct Case {
        // Captureless lambdas convert to this plain function pointer, so the table can hold them.
        void (*spoil)(Preferences&);
        const char* message;
        // The page number Check() reports for this failure.
        int page;
    } cases[] = {
        {[](Preferences& q) { q.TerminalTimeOut = 499; }, "Terminal timeout must be at least 500ms", 1},
        {[](Preferences& q) { q.LftTimeOut1 = 9; }, "LFT Timeout1 must be at least 10 ticks", 1},
        {[](Preferences& q) { q.LftTimeOut2 = 49; }, "LFT Timeout2 must be at least 50 ticks", 1},
        {[](Preferences& q) { q.SequencerDelay = 0; }, "Period must be > 0ms", 2},
        {[](Preferences& q) { q.SequencerPeriod = -1; }, "Period must be > 0ms", 2},
        {[](Preferences& q) { q.DiagnosticPeriod = 99; }, "Diagnostics period must be at least 100ms", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Erasing before each row lets the empty-Sections check prove that this row's failed Save
        // wrote nothing.
        EraseSettings();
        Preferences q;
        q.SequencerDelay = 100;  // the first-run value; the default of 0 fails its check
        c.spoil(q);
        // Check and Save agree: Check gives the page, and Save returns the same message the row
        // names. The delay and period rows share one message but are told apart by the field each
        // spoils.
        EXPECT_EQ(q.Check().Page, c.page);
        EXPECT_EQ(q.Save(*Settings()), c.message);
        EXPECT_TRUE(Settings()->Sections().empty());
    }
}

TEST(ConnectionSpec, ParseAndFormat) {
    struct Case {
        const char* text;
        const char* type;
        const char* port;
        const char* rate;
        const char* link;
    } cases[] = {
        {"RS-232,COM1,9600,8,,", "RS-232", "COM1", "9600", "COM1,9600,8,,"},
        {"RS-232,/dev/ttyUSB0,115200,8,N,1", "RS-232", "/dev/ttyUSB0", "115200", "/dev/ttyUSB0,115200,8,N,1"},
        {"LOCAL,COM3", "LOCAL", "COM3", "", "COM3,,,,"},
        {"", "", "", "", ",,,,"},
    };
    for (const Case& c : cases) {
        // Parse splits on commas into type, port and rate. LinkSpec is everything after the type,
        // padded to five fields. "LOCAL,COM3" gives "COM3,,,," and empty text gives ",,,,".
        const ConnectionSpec spec = ConnectionSpec::Parse(c.text);
        EXPECT_EQ(spec.Type, c.type) << c.text;
        EXPECT_EQ(spec.Port, c.port) << c.text;
        EXPECT_EQ(spec.Rate, c.rate) << c.text;
        EXPECT_EQ(spec.LinkSpec(), c.link) << c.text;
    }
    // Format reproduces a parsed spec, trailing empty fields included.
    EXPECT_EQ(ConnectionSpec::Parse("RS-232,COM1,9600,8,,").Format(), "RS-232,COM1,9600,8,,");
    // Serial fills in 8 and two empty fields after the rate.
    EXPECT_EQ(ConnectionSpec::Serial("COM2", 19200).Format(), "RS-232,COM2,19200,8,,");
    // LOCAL counts as serial; RS-485 does not.
    EXPECT_TRUE(ConnectionSpec::Parse("LOCAL,COM1").IsSerial());
    EXPECT_FALSE(ConnectionSpec::Parse("RS-485,COM1").IsSerial());
    // Empty fields are kept: "a,,b" splits into three.
    EXPECT_EQ(SplitFields("a,,b").size(), 3u);
}

TEST_F(SettingsStoreTest, PrivateTemporaryFolder) {
    QTemporaryDir temp;
    // TempDir builds its folder under the TEMP variable.
    std::optional<ScopedEnv> tempFolder(std::in_place, "TEMP", temp.path());
    const std::string dir = TempDir();
    // The expected folder is TEMP plus "orbiqa-" and the user id, with a trailing slash.
    EXPECT_EQ(dir, temp.path().toStdString() + "/orbiqa-" + std::to_string(getuid()) + "/");
    struct stat st {};
    // lstat reports a symbolic link as a link rather than its target, so the directory check below
    // sees what is really at the path.
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A symbolic link planted where the folder belongs is not followed.
    QTemporaryDir other;
    QTemporaryDir temp2;
    // The first override is ended before the second is made, so both never apply at once.
    tempFolder.reset();
    tempFolder.emplace("TEMP", temp2.path());
    const std::string planted = temp2.path().toStdString() + "/orbiqa-" + std::to_string(getuid());
    // A link to another folder is placed at exactly the name TempDir would use.
    ASSERT_EQ(symlink(other.path().toLocal8Bit().constData(), planted.c_str()), 0);
    const std::string safe = TempDir();
    // TempDir returns some other non-empty path instead of going through the link.
    EXPECT_NE(safe, planted + "/");
    EXPECT_FALSE(safe.empty());
    tempFolder.reset();
    // These folders, like TempDir, end in '/' so callers can append file names directly.
    EXPECT_EQ(DocumentsDir().back(), '/');
    EXPECT_EQ(AppDir().back(), '/');

    // The program's own state (the window layout) lives in the state folder, made private.
    QTemporaryDir state;
    const ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    EXPECT_EQ(StateDir(), state.path().toStdString() + "/orbiqa/");
    // The folder exists on disk with owner-only permissions, not just as a returned string.
    ASSERT_EQ(stat((state.path() + "/orbiqa").toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsStoreTest, KeepsWhatItIsGiven) {
    // What a person wrote without quotes reads as written, commas and all.
    Settings()->WriteString("Connections", "Written", "RS-232,COM1,9600,8,,");
    // Closing first means the appended lines are on disk before the store is opened again and
    // reads them.
    CloseSettings();
    QFile file(SettingsStore::FilePathFor(StorePath));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The appended lines fall under the last section in the file, which holds only the Connections
    // key written above. They cover plain commas, a semicolon, and spaces around '=' and inside
    // the value.
    file.write("Hand-COM3=RS-232,COM3,9600,8,,\nSemi=RS-232;COM5\nSpaced = RS-232, COM6 ,9600\n");
    file.close();
    OpenSettings(StorePath);
    EXPECT_EQ(Settings()->ReadString("Connections", "Hand-COM3", ""), "RS-232,COM3,9600,8,,");
    EXPECT_EQ(Settings()->ReadString("Connections", "Semi", ""), "RS-232;COM5");
    // Spaces around '=' are not part of the key or value, but spaces inside the value are kept.
    EXPECT_EQ(Settings()->ReadString("Connections", "Spaced", ""), "RS-232, COM6 ,9600");
    EXPECT_EQ(Settings()->ReadString("Connections", "Written", ""), "RS-232,COM1,9600,8,,");

    // Every byte value comes back; text stays text a person can read in the file.
    std::string bytes;
    // All 256 byte values, NUL and control characters included, must survive a write and reopen.
    for (int i = 0; i < 256; ++i) bytes += char(i);
    Settings()->WriteString("Preferences", "StatusValue", bytes);
    Settings()->WriteString("Preferences", "WorkDirectory", "/home/j\xC3\xBCrgen/Roboter");
    // Bytes above 0x7F that do not form valid UTF-8 must come back unchanged.
    const std::string latin1 = "Stat\xE9 \xB0";
    Settings()->WriteString("Preferences", "StatusCommand", latin1);
    CloseSettings();
    OpenSettings(StorePath);
    EXPECT_EQ(Settings()->ReadString("Preferences", "StatusValue", ""), bytes);
    EXPECT_EQ(Settings()->ReadString("Preferences", "StatusCommand", ""), latin1);
    EXPECT_EQ(Settings()->ReadString("Preferences", "WorkDirectory", ""), "/home/j\xC3\xBCrgen/Roboter");
    // The UTF-8 path appears literally in the file rather than escaped, so the file stays readable
    // as text.
    EXPECT_NE(ReadAll(Settings()->FilePath()).find("j\xC3\xBCrgen"), std::string::npos);
}

TEST(SettingsDates, DaysCountTheClockNotTheElapsedTime) {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) GTEST_SKIP() << "no time zone data on this machine";
    // Noon in summer time is half a day, as in winter.
    EXPECT_DOUBLE_EQ(SettingsStore::ToDays(QDateTime(QDate(2026, 7, 1), QTime(12, 0), berlin)), 46204.5);
    // Days carry the clock time as a fraction: 6:00 is 6/24 = 0.25 of a day, and noon is 0.5.
    EXPECT_DOUBLE_EQ(SettingsStore::ToDays(QDateTime(QDate(2026, 1, 1), QTime(6, 0), berlin)), 46023.25);
}

TEST_F(SettingsStoreTest, AFirstRunKeepsACopyOfWhatItReplaces) {
    RecordingPrompts prompts;
    Populate();
    // A snapshot of the populated file, to compare against the copy the first run leaves.
    const std::string before = ReadAll(Settings()->FilePath());
    ASSERT_TRUE(CheckFirstRun("/i"));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    const std::string& message = prompts.Messages[0];
    // The message names the copy, whose file name starts with the store's path followed by a dot.
    const size_t at = message.find(Settings()->FilePath().toStdString() + ".");
    ASSERT_NE(at, std::string::npos) << message;
    // Drops the final character of the message, so the copy's name is not taken with the
    // sentence's full stop.
    const std::string copy = message.substr(at, message.size() - at - 1);  // up to the final "."
    EXPECT_EQ(copy.substr(copy.size() - 4), ".bak");
    // The copy holds the old file byte for byte.
    EXPECT_EQ(ReadAll(QString::fromStdString(copy)), before);
    EXPECT_EQ(Settings()->ReadString("Connections", "Lab robot", "gone"), "gone");

    prompts.Messages.clear();
    EraseSettings();
    EXPECT_TRUE(CheckFirstRun(""));  // nothing to keep: no copy, no message
    EXPECT_TRUE(prompts.Messages.empty());
}

// A first run over a store that cannot be written leaves it as it is, with no copy beside it,
// and says so each start: the defaults live in memory. Marked read-only is read-only for
// root too, so the rows hold whoever runs them. A store that can be written is replaced
// whole: the garbage of a binary file stays in the copy only.
TEST_F(SettingsStoreTest, AFirstRunWritesOnlyAStoreThatCanBeWritten) {
    // Binary bytes that cannot be read as a settings file, with embedded NULs.
    const char bytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\njunk=1\n\xff\xfe\x01";
    // The explicit length keeps the embedded NULs and drops only the literal's terminator.
    const std::string garbage(bytes, sizeof bytes - 1);
    // What the store path holds once the row ends.
    enum class After { AsItWas, Folder, Defaults };
    struct Case {
        const char* name;
        bool (*make)(const QString&, const QString&, const std::string&);  // folder, store, garbage
        const char* says;  // {path}, {dir} and {copy} stand for the store, its folder and the copy
        int copies;
        After after;
    } cases[] = {
        {"read-only file",
         [](const QString&, const QString& path, const std::string& g) {
             // Writes the garbage first, then drops every write bit, so the file can be read but
             // not replaced.
             return WriteAll(path, g) &&
                    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
         },
         "The settings store {path} is damaged and cannot be written: the file is read-only. The program goes on "
         "with the default settings, which are not saved.",
         0, After::AsItWas},
        {"read-only folder",
         [](const QString& dir, const QString& path, const std::string& g) {
             // The folder keeps read and enter rights only, so no copy or new file can be made
             // beside the store.
             return WriteAll(path, g) && QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
         },
         "The settings store {path} is damaged and cannot be written: its folder {dir} is read-only. The program "
         "goes on with the default settings, which are not saved.",
         0, After::AsItWas},
        {"folder", [](const QString&, const QString& path, const std::string&) { return QDir().mkpath(path); },
         "The settings store {path} is a folder, not a file: it is left alone. The program goes on with the default "
         "settings, which are not saved.",
         0, After::Folder},
        {"binary file", [](const QString&, const QString& path, const std::string& g) { return WriteAll(path, g); },
         "The settings were set back to their defaults. The earlier settings are kept in {copy}.", 1, After::Defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own home, so copies and permissions never carry over between rows.
        QTemporaryDir home;
        const QString dir = home.path() + "/Tarvex";
        const QString path = dir + "/ZPR.ini";
        ASSERT_TRUE(QDir().mkpath(dir));
        // The folder and the store can be removed again however the row ends.
        struct Writable {
            QString Dir, Path;
            // Restores write rights on the way out, including when an ASSERT ends the row early,
            // so the temporary folders can be deleted.
            ~Writable() {
                QFile::setPermissions(Dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                // In the folder row the store path is a directory, so only a real file gets file
                // permissions.
                if (QFileInfo(Path).isFile()) QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
        } writable{dir, path};
        ASSERT_TRUE(c.make(dir, path, garbage));

        RecordingPrompts prompts;
        // Two starts show whether a message repeats: it does while the store stays unwritable, but
        // not once the defaults are saved.
        for (int start = 0; start < 2; ++start) {
            OpenSettingsFile(path);
            CheckFirstRun("");
            // The defaults are readable on every start, even when they cannot be saved.
            EXPECT_EQ(Settings()->ReadString("Connections", "RS232-COM1", ""), "RS-232,COM1,9600,8,,");
            EXPECT_FALSE(IsFirstRun(""));
        }
        // In the read-only rows this value lives only in memory; in the binary row it must reach
        // the file.
        Settings()->WriteString("Custom", "Key", "kept");
        EXPECT_EQ(Settings()->ReadString("Custom", "Key", ""), "kept");

        // Copies are named after the store with a .bak ending, and hidden files are included in
        // the search.
        const QStringList copies = QDir(dir).entryList({"ZPR.ini.*.bak"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(copies.size(), c.copies) << copies.join(", ").toStdString();
        // Nothing else is left in the folder: only the store plus its copies.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1 + c.copies);
        std::string says = c.says;
        const std::pair<const char*, QString> fills[] = {
            {"{path}", path}, {"{dir}", dir}, {"{copy}", copies.isEmpty() ? QString() : dir + "/" + copies[0]}};
        // Only the first occurrence of each placeholder is replaced.
        for (const auto& [mark, text] : fills)
            if (const size_t at = says.find(mark); at != std::string::npos) says.replace(at, std::strlen(mark), text.toStdString());
        // One message a start while the store stays as it was; none once it holds the defaults.
        const std::vector<std::string> expected(c.after == After::Defaults ? 1 : 2, says);
        EXPECT_EQ(prompts.Messages, expected);

        if (c.after == After::AsItWas) {
            EXPECT_EQ(ReadAll(path), garbage);
        } else if (c.after == After::Folder) {
            EXPECT_TRUE(QFileInfo(path).isDir() && QDir(path).isEmpty());
        } else {
            const std::string now = ReadAll(path);
            // rfind at position 0 tests that the rewritten file starts with [System].
            EXPECT_EQ(now.rfind("[System]", 0), 0u) << now;
            EXPECT_EQ(now.find("junk"), std::string::npos) << now;
            // Shows the write made after the reset reached the file.
            EXPECT_NE(now.find("Key=kept"), std::string::npos) << now;
            EXPECT_EQ(ReadAll(dir + "/" + copies[0]), garbage);
        }
        CloseSettings();
    }
}

// A write changes the key it writes and nothing else: what a person wrote (no quotes, commas,
// comments, line ends) and what earlier versions wrote (escapes, quotes, byte arrays) stays
// byte for byte, and reads as it always did.
TEST_F(SettingsStoreTest, AWriteLeavesEveryOtherByteAlone) {
    const QString path = SettingsStore::FilePathFor(StorePath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The first part of the text uses CRLF line ends and the last section uses LF. It holds a
    // percent-encoded key, a quoted value and a @ByteArray value with escapes.
    const std::string before =
        "; the lab's robots\r\n"
        "[Connections]\r\n"
        "SimK=RS-232,/dev/ttyUSB0,115200,8,,\r\n"
        "%5Bnone%5D=\r\n"
        "Quoted=\"RS-232,COM3,9600,8,,\"\r\n"
        "\r\n"
        "[TerminalOptions]\n"
        "Time%20Stamps=0\n"
        "Bytes=\"@ByteArray(Stat\\xe9 \\xb0)\"\n";
    ASSERT_TRUE(WriteAll(path, before));
    CloseSettings();
    OpenSettings(StorePath);
    SettingsStore& s = *Settings();
    EXPECT_EQ(s.ReadString("Connections", "SimK", ""), "RS-232,/dev/ttyUSB0,115200,8,,");
    EXPECT_EQ(s.ReadString("Connections", "Quoted", ""), "RS-232,COM3,9600,8,,");
    EXPECT_EQ(s.ReadString("TerminalOptions", "Bytes", ""), "Stat\xE9 \xB0");
    // The percent-encoded key is found under its decoded name.
    EXPECT_TRUE(s.ValueExists("Connections", "[none]"));

    // A key with a space is matched to its encoded form in the file.
    s.WriteInteger("TerminalOptions", "Time Stamps", 1);
    std::string expected = before;
    // 15 is the length of "Time%20Stamps=0"; only its digit changes.
    expected.replace(expected.find("Time%20Stamps=0"), 15, "Time%20Stamps=1");
    EXPECT_EQ(ReadAll(path), expected);

    s.WriteString("Preferences", "StatusCommand", "a;b");
    // A new key goes in a new section, set apart and ended as the file's first line is.
    EXPECT_EQ(ReadAll(path), expected + "\r\n[Preferences]\r\nStatusCommand=\"a;b\"\r\n");
    EXPECT_EQ(s.ReadString("Preferences", "StatusCommand", ""), "a;b");
    s.DeleteKey("Preferences", "StatusCommand");
    // Deleting a key in one section leaves other sections readable as before.
    EXPECT_EQ(s.ReadString("Connections", "SimK", ""), "RS-232,/dev/ttyUSB0,115200,8,,");
}
