// The file manager's rules without widgets: host listings and their order, the volumes and
// the path box, the name rules of the target, and the host file commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../support/TestSupport.h"
#include "base/ScopedOverride.h"
#include "connections/TConnectionObject.h"
#include "files/FileNames.h"
#include "files/FileTexts.h"
#include "files/HostFiles.h"
#include "files/TTargetFolder.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// The shown names of host rows in listing order, so a whole listing can be compared in one
// expectation.
std::vector<std::string> Captions(const std::vector<HostRow>& rows) {
    std::vector<std::string> captions;
    for (const HostRow& row : rows) captions.push_back(row.Caption);
    return captions;
}

// Each path-box level as its text: a leading T on the current folder, then the level's depth, a
// colon and its path.
std::vector<std::string> Texts(const std::vector<PathLevel>& levels) {
    std::vector<std::string> texts;
    for (const PathLevel& level : levels) texts.push_back(level.Text());
    return texts;
}

}  // namespace

// Folders come before files and each group is sorted without regard to case, with dot names first
// here: .config before Alpha, .hidden before A.TXT.
TEST(HostFolder, FoldersFirstThenNamesWithoutRegardToCase) {
    QTemporaryDir dir;
    for (const char* folder : {"beta", "Alpha", ".config"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    ASSERT_TRUE(WriteAll(dir.path() + "/b.txt", std::string(3000, 'b')));
    ASSERT_TRUE(WriteAll(dir.path() + "/A.TXT", "a"));
    ASSERT_TRUE(WriteAll(dir.path() + "/.hidden", ""));
    ASSERT_TRUE(WriteAll(dir.path() + "/c.log", "c"));

    // ListHostFolder takes the folder path with a trailing slash.
    const std::vector<HostRow> rows = ListHostFolder(dir.path().toStdString() + "/");
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{".config", "Alpha", "beta", ".hidden",
                                                        "A.TXT", "b.txt", "c.log"}));
    // Index 1 is Alpha; a folder shows no size.
    const HostRow& folder = rows[1];
    EXPECT_EQ(folder.Kind, "dir");
    EXPECT_EQ(folder.Columns[0], "");
    EXPECT_EQ(folder.Path, dir.path().toStdString() + "/Alpha");
    // Index 5 is b.txt, whose 3000 bytes show as 2 KB, not rounded up.
    const HostRow& file = rows[5];
    EXPECT_EQ(file.Kind, "file");
    EXPECT_EQ(file.Columns[0], "2 KB");
    EXPECT_FALSE(file.Columns[1].empty());  // the type name of the extension
    EXPECT_EQ(file.MimeName, "text/plain");
    EXPECT_EQ(file.Columns[2], FileTimeText(QFileInfo(dir.path() + "/b.txt").lastModified()));
    EXPECT_EQ(rows[4].Columns[0], "1 KB");  // a byte counts as a kilobyte
    // A folder that does not exist gives an empty listing rather than an error.
    EXPECT_TRUE(ListHostFolder(dir.path().toStdString() + "/missing/").empty());
}

// The root volume comes first and the home folder second, unless home is the root itself; every
// root ends in a slash.
TEST(HostVolumes, RootAndHomeWithTheirSizes) {
    const std::vector<HostVolume> volumes = ListVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].Root, "/");
    EXPECT_GT(volumes[0].Size, 0);
    const HostRow root = VolumeRow(volumes[0]);
    EXPECT_EQ(root.Kind, "drive");
    EXPECT_EQ(root.Path, "/");
    // Column 1 of a drive row holds the size and column 2 the free space, both in the form
    // FormatByteSize gives.
    EXPECT_EQ(root.Columns[1], FormatByteSize(volumes[0].Size));
    EXPECT_EQ(root.Columns[2], FormatByteSize(volumes[0].Free));
    if (QDir::homePath() != "/") {
        ASSERT_GE(volumes.size(), 2u);
        EXPECT_EQ(volumes[1].Root, QDir::homePath().toStdString() + "/");
    }
    for (const HostVolume& v : volumes) EXPECT_EQ(v.Root.back(), '/') << v.Root;

    struct Case {
        const char* type;
        bool removable;
        int code;
    } cases[] = {{"ext4", false, vtLocal},     {"vfat", true, vtRemovable},
                 {"nfs4", false, vtNetwork},   {"cifs", true, vtNetwork},
                 {"iso9660", true, vtOptical}, {"tmpfs", false, vtRam},
                 {"", false, vtUnknown}};
    // The file-system type wins over the removable flag: cifs stays a network drive even when
    // removable.
    for (const Case& c : cases) EXPECT_EQ(VolumeTypeOf(c.type, c.removable), c.code) << c.type;
    EXPECT_EQ(VolumeTypeName(vtLocal), "Local Drive");
    EXPECT_EQ(VolumeTypeName(vtNetwork), "Network Drive");
    EXPECT_EQ(VolumeTypeName(vtOptical), "CD-Rom Drive");
    EXPECT_EQ(VolumeTypeName(vtRam), "RAM-Disk");
    // A code outside the known ones gives Unknown.
    EXPECT_EQ(VolumeTypeName(42), "Unknown");
}

// Each folder is shown under the deepest volume that contains it. /home/ sits under / because the
// /home/u/ volume does not contain it, while /home/u/a/b/ counts its levels from /home/u/. A
// folder without a trailing slash gains one.
TEST(HostPathBox, OneLevelPerFolderBelowTheVolumeThatHoldsIt) {
    const std::vector<HostVolume> volumes{
        {"/", "File System"}, {"/home/u/", "Home"}, {"/media/u/STICK/", "STICK"}};
    struct Case {
        const char* folder;
        std::vector<std::string> entries;
    } cases[] = {
        {"Drives", {"T0:Drives", "1:/", "1:/home/u/", "1:/media/u/STICK/"}},
        {"/", {"0:Drives", "T1:/", "1:/home/u/", "1:/media/u/STICK/"}},
        {"/usr/lib/",
         {"0:Drives", "1:/", "2:/usr/", "T3:/usr/lib/", "1:/home/u/", "1:/media/u/STICK/"}},
        {"/home/u/a/b/",
         {"0:Drives", "1:/", "1:/home/u/", "2:/home/u/a/", "T3:/home/u/a/b/", "1:/media/u/STICK/"}},
        {"/home/", {"0:Drives", "1:/", "T2:/home/", "1:/home/u/", "1:/media/u/STICK/"}},
        {"/media/u/STICK/x",
         {"0:Drives", "1:/", "1:/home/u/", "1:/media/u/STICK/", "T2:/media/u/STICK/x/"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(HostPathLevels(volumes, c.folder)), c.entries) << c.folder;

    // Only the exact root of a listed volume counts as a volume root.
    EXPECT_TRUE(IsVolumeRoot(volumes, "/home/u/"));
    EXPECT_TRUE(IsVolumeRoot(volumes, "/"));
    EXPECT_FALSE(IsVolumeRoot(volumes, "/home/"));
    EXPECT_EQ(ParentFolder("/home/u/a/"), "/home/u/");
    EXPECT_EQ(ParentFolder("/usr/"), "/");
    // The root is its own parent.
    EXPECT_EQ(ParentFolder("/"), "/");
    // A rooted start folder gains its trailing slash.
    EXPECT_EQ(StartFolder("/data/work", "/opt/orbiqa/"), "/data/work/");
    EXPECT_EQ(StartFolder("work", "/"), "/");  // no root: the root of the program's volume
}

// NameExtension upper-cases what follows the last dot and keeps at most three letters, so
// error.logfile reads as LOG and opens in the error browser.
TEST(TargetNames, ExtensionsAndWhatOpensThem) {
    struct Case {
        const char* name;
        const char* extension;
        OpenWith opener;
    } cases[] = {{"app.exe", "EXE", OpenWith::Nothing},
                 {"KOSTAB.COM", "COM", OpenWith::Nothing},
                 {"image.bin", "BIN", OpenWith::Nothing},
                 {"RUN.QRX", "QRX", OpenWith::Nothing},
                 {"error.log", "LOG", OpenWith::ErrorBrowser},
                 {"error.logfile", "LOG", OpenWith::ErrorBrowser},
                 {"README", "", OpenWith::TextEditor},
                 {"notes.txt", "TXT", OpenWith::TextEditor},
                 {"archive.tar.gz", "GZ", OpenWith::TextEditor},
                 {"x.e", "E", OpenWith::Nothing}};
    for (const Case& c : cases) {
        EXPECT_EQ(NameExtension(c.name), c.extension) << c.name;
        // TXT, GZ and a name without an extension open in the text editor; EXE, COM, BIN, QRX and
        // E open nothing.
        EXPECT_EQ(HostOpener(c.name), c.opener) << c.name;
    }
    // An .ini file counts when it lies in a stations folder or is itself named STATIONS.INI,
    // whatever the case.
    EXPECT_TRUE(IsHostStationFile("/home/u/stations/robot1.ini"));
    EXPECT_TRUE(IsHostStationFile("/home/u/STATIONS.INI"));
    EXPECT_FALSE(IsHostStationFile("/home/u/stations/robot1.txt"));
    EXPECT_FALSE(IsHostStationFile("/home/u/kostab.ini"));
}

TEST(TargetNames, LongNamesProtectedFilesSizesAndPresence) {
    struct Case {
        const char* name;
        bool isLong;
    } cases[] = {{"ABCDEFGH.TXT", false}, {"ABCDEFGHI.TXT", true},  {"ABC.TEXT", true},
                 {"ABCDEFGH", false},     {".profile", false},      {"..ABCDEFGHI", true},
                 {"A.B.CDEFG", false},    {"report.txt.bak", false}};
    // A base of more than eight characters or an extension of more than three makes a name long;
    // .profile, with nothing before its dot, is not long.
    for (const Case& c : cases) EXPECT_EQ(IsLongTargetName(c.name), c.isLong) << c.name;

    // Protection matches only the exact upper-case name; lower or mixed case and near names are
    // not protected.
    for (const char* name : {"VELDRIM.BIN", "KOSTAB.EXE", "KOSTAB.INI", "QRXR.EXE", "QRXP.EXE"})
        EXPECT_TRUE(IsProtectedTargetFile(name)) << name;
    for (const char* name : {"kostab.exe", "Kostab.Exe", "KOSTAB.EX", "OTHER.EXE"})
        EXPECT_FALSE(IsProtectedTargetFile(name)) << name;

    // Thousands separators are dropped; a folder's <DIR> and an empty size both give -1.
    EXPECT_EQ(TargetSizeOf("1,048,576"), 1048576);
    EXPECT_EQ(TargetSizeOf("412"), 412);
    EXPECT_EQ(TargetSizeOf("<DIR>"), -1);
    EXPECT_EQ(TargetSizeOf(""), -1);

    // The whole name must match, with only the case set aside.
    EXPECT_TRUE(HasNameIgnoringCase({"ERROR.LOG", "PROG.TXT"}, "prog.txt"));
    EXPECT_FALSE(HasNameIgnoringCase({"ERROR.LOG", "PROG.TXT"}, "prog.tx"));
}

TEST(TargetNames, NamesThatWouldSplitACommandAreRefused) {
    struct Case {
        std::string name;
        const char* why;  // nullptr: accepted
    } cases[] = {{"PROG.TXT", nullptr},
                 {"A B.TXT", "it contains a blank"},
                 {"A\rDEL *.*", "it contains a control character"},
                 {"A\nB", "it contains a control character"},
                 {std::string("A\x01", 2), "it contains a control character"},
                 {"../UP.TXT", "it contains \"/\""},
                 {"..\\UP.TXT", "it contains a \"..\" part"},
                 {"\\ROOT.TXT", "it is an absolute path"},
                 {"", "the name is empty"}};
    // The first rule a name breaks gives the reason: ../UP.TXT is reported for its slash before
    // its .. part. A blank or a control character would split the command line the name is put
    // into.
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CheckTargetName(c.name, why), c.why == nullptr) << c.name;
        if (c.why) {
            EXPECT_EQ(why, c.why) << c.name;
        }
    }
    // RecordingPrompts catches the message that AcceptCommandName shows when it refuses a name.
    RecordingPrompts prompts;
    EXPECT_FALSE(AcceptCommandName("NEW NAME.TXT"));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0],
              "The target file name \"NEW NAME.TXT\" cannot be used: it contains a blank.");
}

TEST(TargetNames, DeleteCommandsFollowTheKindOfTarget) {
    struct Case {
        int kind;
        bool folder;
        const char* command;
    } cases[] = {{tkLegacyPql, true, "dos rd OLD\r"},  {tkLegacyPql, false, "dos del OLD\r"},
                 {tkCommandLine, true, "rmdir OLD\r"}, {tkCommandLine, false, "del OLD\r"},
                 {tkFramework, false, "del OLD\r"},    {tkNone, true, "rmdir OLD\r"}};
    // Legacy PQL targets take rd and del after a dos prefix; command-line targets, and targets of
    // no known kind, take rmdir and del. Each command ends in a CR.
    for (const Case& c : cases)
        EXPECT_EQ(TTargetFolder::DeleteCommand(c.kind, {"OLD", c.folder}), c.command)
            << c.kind << c.folder;
}

namespace {
// The folder ToTestTrash moves entries into; the test sets it before the hook is installed.
QString g_trash;  // the test's trash folder
// Moves the entry into g_trash under its own name, and reports the rename's result as the trash
// result.
bool ToTestTrash(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return QFile::rename(info.filePath(), g_trash + "/" + info.fileName());
}
// Always reports failure, as a volume without a trash does.
bool NoTrash(const std::string&) {
    return false;
}
}  // namespace

// The desktop's own trash on a fresh account (no ~/.local/share yet): the trash is made where
// the desktop keeps it, and nothing lands in the current folder.
TEST(HostCommands, TheDesktopTrashIsMadeWhenMissing) {
    // HOME and XDG_DATA_HOME point into a fresh folder whose share subfolder does not exist yet.
    QTemporaryDir home, work;
    const QString data = home.path() + "/share";
    const ScopedEnv homeDir("HOME", home.path());
    const ScopedEnv dataHome("XDG_DATA_HOME", data);
    // Puts the working folder back when the test ends, however it ends, since the test changes it.
    struct Current {
        QString Before = QDir::currentPath();
        ~Current() { QDir::setCurrent(Before); }
    } current;
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    ASSERT_TRUE(WriteAll(home.path() + "/doc.txt", "doc"));
    EXPECT_EQ(TrashHostEntry(HostRow{"doc.txt", {}, "file", (home.path() + "/doc.txt").toStdString(), {}}),
              HostRemoval::Trashed);
    EXPECT_EQ(ReadAll(data + "/Trash/files/doc.txt"), "doc");
    // The work folder is the current one, so a trash made relative to it would show up here.
    EXPECT_TRUE(QDir(work.path()).isEmpty());
}

TEST(HostCommands, DeleteRenameAndNewFolder) {
    QTemporaryDir dir, trash;
    g_trash = trash.path();
    const std::string folder = dir.path().toStdString() + "/";
    ASSERT_TRUE(WriteAll(dir.path() + "/a.txt", "a"));
    ASSERT_TRUE(WriteAll(dir.path() + "/b.txt", "b"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("full/inner"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("empty"));
    auto row = [&](const char* name, const char* kind) {
        return HostRow{name, {}, kind, folder + name, {}};
    };
    {
        // ScopedOverride swaps MoveHostToTrash for this block only.
        ScopedOverride trashHook(MoveHostToTrash, &ToTestTrash);
        EXPECT_EQ(TrashHostEntry(row("a.txt", "file")), HostRemoval::Trashed);
        EXPECT_TRUE(QFile::exists(trash.path() + "/a.txt"));  // it can be had back
        EXPECT_EQ(TrashHostEntry(row("full", "dir")), HostRemoval::NotEmpty);  // only empty folders go
        EXPECT_TRUE(QDir(dir.path() + "/full").exists());
        EXPECT_EQ(TrashHostEntry(row("empty", "dir")), HostRemoval::Trashed);
        EXPECT_TRUE(QDir(trash.path() + "/empty").exists());
        // A file that does not exist gives Failed rather than Trashed.
        EXPECT_EQ(TrashHostEntry(row("gone.txt", "file")), HostRemoval::Failed);
    }
    {
        // A volume without a trash: nothing goes until it is deleted for good.
        ScopedOverride trashHook(MoveHostToTrash, &NoTrash);
        // With NoTrash the entry stays in place; removing it then needs DeleteHostEntry.
        EXPECT_EQ(TrashHostEntry(row("b.txt", "file")), HostRemoval::NoTrash);
        EXPECT_TRUE(QFile::exists(dir.path() + "/b.txt"));
        EXPECT_TRUE(DeleteHostEntry(row("b.txt", "file")));
        EXPECT_FALSE(QFile::exists(dir.path() + "/b.txt"));
        EXPECT_FALSE(QFile::exists(trash.path() + "/b.txt"));
    }

    ASSERT_TRUE(WriteAll(dir.path() + "/c.txt", "c"));
    ASSERT_TRUE(WriteAll(dir.path() + "/d.txt", "d"));
    EXPECT_FALSE(RenameHostFile(folder, "c.txt", "d.txt"));  // never over another file
    EXPECT_EQ(ReadAll(dir.path() + "/d.txt"), "d");
    // A new name containing a slash would move the file into another folder, so it is refused.
    EXPECT_FALSE(RenameHostFile(folder, "c.txt", "full/c.txt"));
    EXPECT_TRUE(RenameHostFile(folder, "c.txt", "e.txt"));
    EXPECT_EQ(ReadAll(dir.path() + "/e.txt"), "c");

    EXPECT_TRUE(CreateHostFolder(folder, "made"));
    // A folder that already exists cannot be made again, and neither can a name containing a
    // slash.
    EXPECT_FALSE(CreateHostFolder(folder, "made"));
    EXPECT_FALSE(CreateHostFolder(folder, "a/b"));
}
