/*
 * Builds what the host pane shows from Qt's file classes. ListVolumes gathers the root, the home
 * folder and media mounts through VolumeAt. ListHostFolder turns a directory into HostRows, which
 * SortHostRows orders. HostPathLevels derives the path box from the volume list with VolumeOf.
 * WithSlash gives folder paths a trailing "/", and the prefix tests in VolumeOf and HostPathLevels
 * rely on it.
 */
#include "files/HostFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>

#include "files/FileTexts.h"

namespace orbiqa {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

HostVolume VolumeAt(const QString& root, const std::string& name, int typeCode) {
    const QStorageInfo info(root);
    HostVolume v;
    v.Root = WithSlash(S(root));
    v.Name = name;
    v.TypeCode = typeCode;
    // A volume that cannot be read, such as a drive with no medium, keeps Size and Free at -1,
    // which FormatByteSize shows as empty text.
    if (info.isValid() && info.isReady()) {
        v.Size = info.bytesTotal();
        v.Free = info.bytesAvailable();
    }
    return v;
}

bool IsMediaMount(const QString& root) {
    return root.startsWith("/media/") || root.startsWith("/run/media/");
}

}  // namespace

std::string VolumeTypeName(int code) {
    static const char* const names[] = {"Unknown",     "=======",       "Removable Disk",
                                        "Local Drive", "Network Drive", "CD-Rom Drive",
                                        "RAM-Disk"};
    // vtRam is the last code, so 0 to 6 index the table and any other code falls back to
    // "Unknown".
    return code >= 0 && code <= vtRam ? names[code] : names[vtUnknown];
}

int VolumeTypeOf(const std::string& fileSystemType, bool removable) {
    const QString type = Q(fileSystemType).toLower();
    // Optical, network and memory file systems are tested before removable, so a DVD mounted under
    // /media is still "CD-Rom Drive". An empty type name is Unknown only when the volume is not
    // removable.
    if (type == "iso9660" || type == "udf") return vtOptical;
    if (type.startsWith("nfs") || type == "cifs" || type.startsWith("smb") ||
        type == "fuse.sshfs" || type == "9p" || type == "afs")
        return vtNetwork;
    if (type == "tmpfs" || type == "ramfs") return vtRam;
    if (removable) return vtRemovable;
    return type.isEmpty() ? vtUnknown : vtLocal;
}

std::vector<HostVolume> ListVolumes() {
    std::vector<HostVolume> volumes;
    const QStorageInfo root = QStorageInfo::root();
    volumes.push_back(VolumeAt("/", "File System",
                               VolumeTypeOf(S(QString::fromLatin1(root.fileSystemType())), false)));
    const QString home = QDir::homePath();
    // The home folder gets its own entry even when it lies on the root file system; it is left out
    // when it is empty or "/" itself.
    if (!home.isEmpty() && home != "/") {
        const QStorageInfo info(home);
        volumes.push_back(VolumeAt(
            home, "Home", VolumeTypeOf(S(QString::fromLatin1(info.fileSystemType())), false)));
    }
    std::vector<HostVolume> media;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        const QString path = info.rootPath();
        if (!IsMediaMount(path)) continue;
        // A medium without a label is named after the last part of its mount path:
        // "/media/u/STICK" gives "STICK".
        const QString label = info.name().isEmpty() ? QFileInfo(path).fileName() : info.name();
        media.push_back(VolumeAt(
            path, S(label), VolumeTypeOf(S(QString::fromLatin1(info.fileSystemType())), true)));
    }
    std::sort(media.begin(), media.end(),
              [](const HostVolume& a, const HostVolume& b) { return a.Root < b.Root; });
    volumes.insert(volumes.end(), media.begin(), media.end());
    return volumes;
}

HostRow VolumeRow(const HostVolume& volume) {
    HostRow row;
    row.Caption = volume.Name;
    row.Columns = {VolumeTypeName(volume.TypeCode), FormatByteSize(volume.Size),
                   FormatByteSize(volume.Free)};
    row.Kind = "drive";
    row.Path = volume.Root;
    return row;
}

std::vector<HostRow> ListHostFolder(const std::string& folder) {
    std::vector<HostRow> rows;
    const QDir dir(Q(folder));
    const QMimeDatabase mimes;
    const QMimeType folderType = mimes.mimeTypeForName("inode/directory");
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    rows.reserve(size_t(entries.size()));
    for (const QFileInfo& entry : entries) {
        HostRow row;
        row.Caption = S(entry.fileName());
        row.Path = S(entry.absoluteFilePath());
        const bool isFolder = entry.isDir();
        // The type comes from the name alone: reading every file's head to guess its type
        // would make a large folder slow to list.
        const QMimeType type =
            isFolder ? folderType : mimes.mimeTypeForFile(entry, QMimeDatabase::MatchExtension);
        // A folder's size column stays empty through FormatKBMB, and its Size is -1.
        row.Columns = {FormatKBMB(isFolder, entry.size()), S(type.comment()),
                       FileTimeText(entry.lastModified())};
        row.Kind = isFolder ? "dir" : "file";
        row.MimeName = S(type.name());
        row.Size = isFolder ? -1 : entry.size();
        row.ModifiedMs = entry.lastModified().toMSecsSinceEpoch();
        rows.push_back(std::move(row));
    }
    // QDir was asked for Unsorted entries, since the order is set here.
    SortHostRows(rows);
    return rows;
}

bool CompareHostRows(const HostRow& a, const HostRow& b) {
    // Kinds compare as bytes: "dir" sorts before "drive", and "drive" before "file".
    if (a.Kind != b.Kind) return a.Kind < b.Kind;
    return Q(a.Caption).toUpper() < Q(b.Caption).toUpper();
}

void SortHostRows(std::vector<HostRow>& rows) {
    // The upper-cased names once per row, not once per comparison.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) keys.emplace_back(Q(rows[i].Caption).toUpper(), i);
    // The stable sort keeps rows whose upper-cased names are equal, such as "a.txt" and "A.TXT",
    // in the order they came.
    std::stable_sort(keys.begin(), keys.end(), [&rows](const auto& a, const auto& b) {
        const HostRow& ra = rows[a.second];
        const HostRow& rb = rows[b.second];
        if (ra.Kind != rb.Kind) return ra.Kind < rb.Kind;
        return a.first < b.first;
    });
    std::vector<HostRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys) sorted.push_back(std::move(rows[key.second]));
    rows = std::move(sorted);
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string ParentFolder(const std::string& folder) {
    std::string parent = folder;
    // Example: "/a/b/" loses its final slash to "/a/b", then characters back to the previous
    // slash, leaving "/a/". The size check keeps "/" whole, and a path with no slash empties to
    // "/".
    if (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    while (!parent.empty() && parent.back() != '/') parent.pop_back();
    return parent.empty() ? "/" : parent;
}

bool IsVolumeRoot(const std::vector<HostVolume>& volumes, const std::string& folder) {
    const std::string path = WithSlash(folder);
    return std::any_of(volumes.begin(), volumes.end(),
                       [&path](const HostVolume& v) { return v.Root == path; });
}

int VolumeOf(const std::vector<HostVolume>& volumes, const std::string& folder) {
    const std::string path = WithSlash(folder);
    int best = -1;
    for (size_t i = 0; i < volumes.size(); ++i) {
        const std::string& root = volumes[i].Root;
        // rfind at position 0 only tests that path starts with root. For "/home/u/x/" both "/" and
        // "/home/u/" match, and the longer root wins.
        if (path.rfind(root, 0) == 0 &&
            (best < 0 || root.size() > volumes[size_t(best)].Root.size()))
            best = int(i);
    }
    return best;
}

std::string StartFolder(const std::string& workDirectory, const std::string& appDir) {
    if (!workDirectory.empty() && workDirectory[0] == '/') return WithSlash(workDirectory);
    const QStorageInfo volume(Q(appDir));
    return volume.isValid() ? WithSlash(S(volume.rootPath())) : "/";
}

std::vector<PathLevel> HostPathLevels(const std::vector<HostVolume>& volumes,
                                      const std::string& folder) {
    std::vector<PathLevel> levels;
    const bool drives = folder == DrivesMarker;
    levels.push_back({0, DrivesMarker, drives});
    const std::string path = drives ? std::string() : WithSlash(folder);
    const int holder = drives ? -1 : VolumeOf(volumes, path);
    for (size_t i = 0; i < volumes.size(); ++i) {
        levels.push_back({1, volumes[i].Root, false});
        if (int(i) != holder) continue;
        // One entry per folder between the volume's root and the folder shown.
        std::string below = volumes[i].Root;
        // VolumeOf chose a root that starts path, so rest is what follows it. Example: roots "/"
        // and "/home/u/" with folder "/home/u/a/b" give rest "a/b/", a level-2 entry "/home/u/a/"
        // and a level-3 entry "/home/u/a/b/".
        const std::string rest = path.substr(below.size());
        int level = 1;
        for (size_t from = 0; from < rest.size();) {
            // path ends in "/" through WithSlash, so every part finds a slash and the loop stops
            // exactly at the end of rest.
            const size_t slash = rest.find('/', from);
            below += rest.substr(from, slash - from + 1);
            levels.push_back({++level, below, false});
            from = slash + 1;
        }
        // For a volume root, rest is empty and the root's own level-1 entry becomes Current; for
        // DrivesMarker no volume holds the folder, so level 0 keeps its mark.
        levels.back().Current = true;
    }
    return levels;
}

namespace {
// The trash of the user's home volume, after the desktop's rules: $XDG_DATA_HOME/Trash, or
// ~/.local/share/Trash. Empty when there is no absolute place for it.
QString HomeTrash() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::isAbsolutePath(data) ? QDir::cleanPath(data) + "/Trash" : QString();
}

bool TrashOfTheDesktop(const std::string& path) {
    // Qt puts the trash's folders into the current folder when the home trash's parent is
    // missing (a fresh account without ~/.local/share): the trash is made first, private.
    const QString home = HomeTrash();
    if (!home.isEmpty() && !QFileInfo::exists(home + "/files")) {
        // The owner-only permissions are set only when both subfolders were made.
        if (QDir().mkpath(home + "/files") && QDir().mkpath(home + "/info"))
            QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString inTrash;
    if (!QFile::moveToTrash(Q(path), &inTrash)) return false;
    // Only the home trash or a volume's own trash folder is a trash; anything else is given
    // back and counts as none.
    const QString where = QFileInfo(inTrash).absoluteFilePath();
    const bool inHome = !home.isEmpty() && where.startsWith(home + "/files/");
    // A volume's trash is recognized by a "/.Trash/" or "/.Trash-" part in the path the entry
    // landed at.
    const bool onVolume = where.contains("/.Trash/") || where.contains("/.Trash-");
    if (inHome || onVolume) return true;
    QFile::rename(inTrash, Q(path));
    return false;
}

bool IsFolder(const QFileInfo& info) {
    // A symbolic link to a folder counts as a file here. The emptiness check skips it, and
    // DeleteHostEntry removes it with QFile::remove rather than rmdir.
    return info.isDir() && !info.isSymLink();
}
}  // namespace

bool (*MoveHostToTrash)(const std::string& path) = TrashOfTheDesktop;

HostRemoval TrashHostEntry(const HostRow& row) {
    const QFileInfo info(Q(row.Path));
    // exists() is false for a link whose target is gone, so the isSymLink test keeps such links
    // removable; volume rows are never trashed.
    if (row.IsVolume() || (!info.exists() && !info.isSymLink())) return HostRemoval::Failed;
    // Hidden and system entries count, so a folder holding only dot files is NotEmpty.
    if (IsFolder(info) &&
        !QDir(Q(row.Path)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return HostRemoval::NotEmpty;
    if (MoveHostToTrash(row.Path)) return HostRemoval::Trashed;
    // Nothing moved: the volume has no trash, or the entry cannot be moved at all.
    return QFileInfo(Q(row.Path)).exists() ? HostRemoval::NoTrash : HostRemoval::Failed;
}

bool DeleteHostEntry(const HostRow& row) {
    const QFileInfo info(Q(row.Path));
    if (row.IsVolume()) return false;
    // rmdir removes only an empty folder, so a folder with entries stays and false is returned.
    return IsFolder(info) ? QDir().rmdir(Q(row.Path)) : QFile::remove(Q(row.Path));
}

bool RenameHostFile(const std::string& folder, const std::string& from, const std::string& to) {
    if (to.empty() || to.find('/') != std::string::npos || to == "." || to == "..") return false;
    const QString target = Q(WithSlash(folder) + to);
    // The isSymLink test also refuses a name held by a link whose target is missing, which
    // exists() does not see.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) return false;
    return QFile::rename(Q(WithSlash(folder) + from), target);
}

bool CreateHostFolder(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    // mkdir makes the folder inside folder and fails when that name exists already.
    return QDir(Q(folder)).mkdir(Q(name));
}

}  // namespace orbiqa
