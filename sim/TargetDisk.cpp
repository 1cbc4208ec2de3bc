/*
 * Presents a host folder (Root) as a DOS-style drive A: with a current subfolder (Sub), answering
 * directory listings, folder changes and file operations in 8.3 names. Each name the target gives
 * is upper-cased, checked by IsShortName and matched case-insensitively against the host's entries
 * by Find, which also refuses any path that Inside places outside Root, symbolic links included.
 * Locked holds upper-case keys relative to Root (see KeyOf); Move rewrites them when a folder
 * moves. Operations report a DiskResult, Store and Resolve a plain bool.
 */
#include "TargetDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>

#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

// Inserts a comma every three digits counted from the right: for 1234567 the loop inserts at 4
// ("1234,567") and then at 1, giving "1,234,567".
std::string Thousands(long long n) {
    std::string digits = std::to_string(n);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), ",");
    return digits;
}

// One DIR-style row: name padded to 8, extension to 3, size right-aligned in 13, then the date and
// a 12-hour time ending in 'a' or 'p'. Hour 0 shows as 12 and 13:05 as " 1:05p".
std::string EntryLine(const std::string& name, const std::string& ext, const std::string& size,
                      const QDateTime& when) {
    const QTime t = when.time();
    char time[16];
    std::snprintf(time, sizeof time, "%2d:%02d%c", t.hour() % 12 == 0 ? 12 : t.hour() % 12, t.minute(),
                  t.hour() < 12 ? 'a' : 'p');
    char line[128];
    std::snprintf(line, sizeof line, "%-8s %-3s %13s %s  %s", name.c_str(), ext.c_str(), size.c_str(),
                  when.toString("MM-dd-yy").toStdString().c_str(), time);
    return line;
}

}  // namespace

// Accepts a base of 1 to 8 characters and an extension of at most 3 after a single dot. "A.B.C"
// fails because its extension holds a dot, and ".PROFILE" fails for its empty base. Case is not
// checked here, so callers upper-case first.
bool TargetDisk::IsShortName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7F || std::string("/\\:*?\"<>|").find(char(c)) != std::string::npos) return false;
    return true;
}

std::string TargetDisk::Here() const { return Sub.empty() ? Root : Root + "/" + Sub; }

// Sub keeps host slashes; the target sees backslashes, so Sub "DATA/LOGS" shows as "A:\DATA\LOGS".
std::string TargetDisk::CurrentDir() const {
    std::string dir = "A:\\" + Sub;
    std::replace(dir.begin(), dir.end(), '/', '\\');
    return dir;
}

std::string TargetDisk::Listing() const {
    std::string out = " Volume in drive A has no label\r\n Directory of " + CurrentDir() + "\r\n\r\n";
    const QDir dir(QString::fromStdString(Here()));
    const QDateTime folderTime = QFileInfo(dir.absolutePath()).lastModified();
    // Only a subfolder lists "." and "..", as on a DOS root; both carry the folder's own time.
    if (!Sub.empty()) {
        out += EntryLine(".", "", "<DIR>", folderTime) + "\r\n";
        out += EntryLine("..", "", "<DIR>", folderTime) + "\r\n";
    }
    int files = 0;
    long long bytes = 0;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase)) {
        const std::string name = UpperCase(entry.fileName().toStdString());
        // Host names that are no short name, or that lead out of the disk, are left out of the
        // listing. Locked files are left out as well and are not counted in the totals.
        if (!IsShortName(name) || !Inside(entry.filePath().toStdString())) continue;
        if (entry.isFile() && IsLockedPath(entry.filePath().toStdString())) continue;
        const size_t dot = name.find('.');
        const std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        if (entry.isDir()) {
            out += EntryLine(base, ext, "<DIR>", entry.lastModified()) + "\r\n";
        } else {
            out += EntryLine(base, ext, Thousands(entry.size()), entry.lastModified()) + "\r\n";
            ++files;
            bytes += entry.size();
        }
    }
    // bytesAvailable can come back negative when the volume cannot be queried, so it is clamped to
    // 0 before formatting.
    const long long free = QStorageInfo(dir.absolutePath()).bytesAvailable();
    char summary[128];
    std::snprintf(summary, sizeof summary, "%9d file(s) %14s bytes\r\n%25s bytes free", files,
                  Thousands(bytes).c_str(), Thousands(free < 0 ? 0 : free).c_str());
    return out + summary;
}

// Takes either slash and drops any two-character drive prefix such as "A:". A leading slash starts
// from the root. Parts are applied to a local copy, so a path that fails anywhere leaves the
// current folder as it was.
bool TargetDisk::ChangeDir(const std::string& rawPath) {
    std::string path = rawPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
    std::string sub = Sub;
    if (!path.empty() && path[0] == '/') {
        sub.clear();
        path.erase(0, 1);
    }
    // For "\DATA\..\LOGS": the root is taken, DATA is resolved, ".." drops it again, and LOGS is
    // resolved from the root.
    for (const QString& part : QString::fromStdString(path).split('/', Qt::SkipEmptyParts)) {
        const std::string p = part.toStdString();
        if (p == ".") continue;
        if (p == "..") {
            // ".." at the root fails rather than staying put.
            if (sub.empty()) return false;
            const size_t slash = sub.rfind('/');
            sub = slash == std::string::npos ? "" : sub.substr(0, slash);
            continue;
        }
        // Resolve searches Here(), which reads Sub, so Sub is briefly set to the folder built so
        // far and restored before the result is checked.
        const std::string saved = Sub;
        Sub = sub;
        std::string host;
        const bool found = Resolve(p, host, true) && QFileInfo(QString::fromStdString(host)).isDir();
        Sub = saved;
        if (!found) return false;
        // The host's spelling of the folder is kept, so later host paths match the real entry on a
        // case-sensitive file system.
        const std::string real = QFileInfo(QString::fromStdString(host)).fileName().toStdString();
        sub = sub.empty() ? real : sub + "/" + real;
    }
    Sub = sub;
    return true;
}

// Follows a chain of links to its end, then compares canonical paths. The appended "/" keeps a
// sibling like "/disk2" from passing for root "/disk". A missing Root yields an empty canonical
// path and refuses everything.
bool TargetDisk::Inside(const std::string& hostPath) const {
    const QString root = QFileInfo(QString::fromStdString(Root)).canonicalFilePath();
    if (root.isEmpty()) return false;
    QFileInfo info(QString::fromStdString(hostPath));
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == 32) return false;  // a loop of links
        info.setFile(info.symLinkTarget());
    }
    // A name not there yet is where its folder is.
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (folder.isEmpty()) return false;
        path = folder + "/" + info.fileName();
    }
    return path == root || path.startsWith(root + "/");
}

// The first entry matching case-insensitively wins. A missing name gives NotFound when mustExist
// is set; otherwise it gives a new upper-case path in the current folder. An empty Root makes
// every name BadName.
DiskResult TargetDisk::Find(const std::string& name, std::string& hostPath, bool mustExist) const {
    if (Root.empty() || !IsShortName(UpperCase(name))) return DiskResult::BadName;
    const QDir dir(QString::fromStdString(Here()));
    QString path;
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (UpperCase(entry.toStdString()) == UpperCase(name)) {
            path = dir.filePath(entry);
            break;
        }
    }
    if (path.isEmpty()) {
        if (mustExist) return DiskResult::NotFound;
        path = dir.filePath(QString::fromStdString(UpperCase(name)));
    }
    // Nothing is read, written, deleted or renamed through a symbolic link that leads out of
    // the disk: such a name is refused as one the disk cannot have.
    if (!Inside(path.toStdString())) return DiskResult::BadName;
    hostPath = path.toStdString();
    return DiskResult::Done;
}

bool TargetDisk::Resolve(const std::string& name, std::string& hostPath, bool mustExist) const {
    return Find(name, hostPath, mustExist) == DiskResult::Done;
}

// For Root "/srv/a" and "/srv/a/data/x.txt" the key is "DATA/X.TXT"; a path outside Root keeps its
// whole upper-cased form.
std::string TargetDisk::KeyOf(const std::string& hostPath) const {
    const std::string root = QDir::cleanPath(QString::fromStdString(Root)).toStdString() + "/";
    const std::string path = QDir::cleanPath(QString::fromStdString(hostPath)).toStdString();
    return UpperCase(path.rfind(root, 0) == 0 ? path.substr(root.size()) : path);
}

bool TargetDisk::IsLocked(const std::string& name) const {
    std::string path;
    return Resolve(name, path, true) && IsLockedPath(path);
}

DiskResult TargetDisk::Delete(const std::string& name) {
    std::string path;
    if (const DiskResult r = Find(name, path, true); r != DiskResult::Done) return r;
    if (!QFileInfo(QString::fromStdString(path)).isFile()) return DiskResult::NotFound;
    if (IsLockedPath(path)) return DiskResult::Locked;
    return QFile::remove(QString::fromStdString(path)) ? DiskResult::Done : DiskResult::Failed;
}

// A file moved or copied onto a folder goes inside it under its own name, reusing the spelling of
// an entry already there. An occupied target is never overwritten: a locked file gives Locked and
// anything else Exists.
DiskResult TargetDisk::Destination(const std::string& source, const std::string& to, std::string& target) const {
    if (!Resolve(to, target, false)) return DiskResult::BadName;
    const QFileInfo there(QString::fromStdString(target));
    const QFileInfo from(QString::fromStdString(source));
    if (there.isDir() && !from.isDir()) {
        // Into the folder, under the entry's own name.
        const QDir folder(there.filePath());
        target = folder.filePath(from.fileName()).toStdString();
        for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (UpperCase(entry.toStdString()) == UpperCase(from.fileName().toStdString()))
                target = folder.filePath(entry).toStdString();
        if (!Inside(target)) return DiskResult::BadName;
    }
    const QFileInfo taken(QString::fromStdString(target));
    if (!taken.exists()) return DiskResult::Done;
    return taken.isFile() && IsLockedPath(target) ? DiskResult::Locked : DiskResult::Exists;
}

// Both names must be short names, so neither may contain a folder path. A folder is moved without
// a lock check, and its locked contents go with it.
DiskResult TargetDisk::Move(const std::string& from, const std::string& to) {
    std::string source, target;
    if (!IsShortName(UpperCase(from)) || !IsShortName(UpperCase(to))) return DiskResult::BadName;
    if (const DiskResult r = Find(from, source, true); r != DiskResult::Done) return r;
    const bool folder = QFileInfo(QString::fromStdString(source)).isDir();
    if (!folder && IsLockedPath(source)) return DiskResult::Locked;
    if (const DiskResult r = Destination(source, to, target); r != DiskResult::Done) return r;
    if (!QDir().rename(QString::fromStdString(source), QString::fromStdString(target))) return DiskResult::Failed;
    if (folder) {
        // The locked files inside go with their folder.
        const std::string before = KeyOf(source) + "/", after = KeyOf(target) + "/";
        std::set<std::string> moved;
        for (const std::string& key : Locked)
            moved.insert(key.rfind(before, 0) == 0 ? after + key.substr(before.size()) : key);
        Locked = std::move(moved);
    }
    return DiskResult::Done;
}

DiskResult TargetDisk::Copy(const std::string& from, const std::string& to) {
    std::string source, target;
    if (!IsShortName(UpperCase(from)) || !IsShortName(UpperCase(to))) return DiskResult::BadName;
    if (const DiskResult r = Find(from, source, true); r != DiskResult::Done) return r;
    if (!QFileInfo(QString::fromStdString(source)).isFile()) return DiskResult::NotFound;
    if (IsLockedPath(source)) return DiskResult::Locked;
    if (const DiskResult r = Destination(source, to, target); r != DiskResult::Done) return r;
    return QFile::copy(QString::fromStdString(source), QString::fromStdString(target)) ? DiskResult::Done
                                                                                      : DiskResult::Failed;
}

// The first Find tells an existing name (Exists) apart from a bad one. The second, allowed to
// miss, yields the upper-case path to create.
DiskResult TargetDisk::MakeDir(const std::string& name) {
    std::string path;
    const DiskResult found = Find(name, path, true);
    if (found == DiskResult::Done) return DiskResult::Exists;
    if (found != DiskResult::NotFound) return found;
    if (const DiskResult r = Find(name, path, false); r != DiskResult::Done) return r;
    return QDir().mkdir(QString::fromStdString(path)) ? DiskResult::Done : DiskResult::Failed;
}

DiskResult TargetDisk::RemoveDir(const std::string& name) {
    std::string path;
    if (const DiskResult r = Find(name, path, true); r != DiskResult::Done) return r;
    if (!QFileInfo(QString::fromStdString(path)).isDir()) return DiskResult::NotFound;
    // Whatever the folder holds counts, locked files and names the listing leaves out too.
    const QDir folder(QString::fromStdString(path));
    // System is included so that entries such as broken links also keep the folder from counting
    // as empty.
    if (!folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) return DiskResult::NotEmpty;
    return QDir().rmdir(QString::fromStdString(path)) ? DiskResult::Done : DiskResult::Failed;
}

// Only files can be locked; locking twice keeps one key, since Locked is a set.
DiskResult TargetDisk::Lock(const std::string& name) {
    std::string path;
    if (const DiskResult r = Find(name, path, true); r != DiskResult::Done) return r;
    if (!QFileInfo(QString::fromStdString(path)).isFile()) return DiskResult::NotFound;
    Locked.insert(KeyOf(path));
    return DiskResult::Done;
}

// Unlocking a file that was not locked still gives Done.
DiskResult TargetDisk::Unlock(const std::string& name) {
    std::string path;
    if (const DiskResult r = Find(name, path, true); r != DiskResult::Done) return r;
    if (!QFileInfo(QString::fromStdString(path)).isFile()) return DiskResult::NotFound;
    Locked.erase(KeyOf(path));
    return DiskResult::Done;
}

// A bad name, or an existing locked file, gives false. QSaveFile writes to a temporary file and
// commit replaces the target, so a failed write leaves the old contents in place.
bool TargetDisk::Store(const std::string& name, const std::string& data) {
    std::string path;
    if (!Resolve(name, path, false)) return false;
    if (QFileInfo(QString::fromStdString(path)).isFile() && IsLockedPath(path)) return false;
    QSaveFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(data.data(), qint64(data.size())) == qint64(data.size()) &&
           file.commit();
}

}  // namespace orbiqa::sim
