// The simulated controller's disk: a host folder seen as a small disk with 8.3 names,
// a current directory, the fixed-column "dir" listing, the file commands and locked files.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace orbiqa::sim {

// The outcome of a file command on the disk; the commands turn it into their reply.
enum class DiskResult {
    Done,
    BadName,   // not a plain 8.3 name (or no name at all)
    NotFound,  // no such file (or folder, for the folder commands)
    Locked,    // the file is locked: nothing but UNLOCK touches it
    Exists,    // the new name is taken
    NotEmpty,  // a folder to remove still holds something
    Failed,    // the host folder refused
};

// A host folder seen as the controller's disk. Names compare without regard to case; an
// entry keeps the name it was stored with, and new entries get upper-case names.
class TargetDisk {
public:
    TargetDisk() = default;
    explicit TargetDisk(std::string root) : Root(std::move(root)) {}

    bool HasDisk() const { return !Root.empty(); }
    const std::string& RootFolder() const { return Root; }
    // The current directory as the target names it, such as "A:\\" or "A:\\LOGS".
    std::string CurrentDir() const;

    // The reply text of "dir": header, entries in fixed columns, the summary ending with
    // " bytes free". Locked files are left out, of the entries and of the summary.
    std::string Listing() const;
    // "CD path": "\\" is the root, ".." goes up, names go down; false when there is no such
    // folder (the root is never left).
    bool ChangeDir(const std::string& path);
    // The host path of an entry of the current directory: an existing entry matched without
    // regard to case, else a new upper-case name. False for a name that is not a plain
    // 8.3 name, and for one whose symbolic link leads out of the disk folder.
    bool Resolve(const std::string& name, std::string& hostPath, bool mustExist) const;

    // The file commands, on names of the current directory. Delete, Copy and Lock take files
    // only; Move renames a file or a folder. A destination that names an existing folder
    // takes the entry under its own name; any other existing destination is refused.
    DiskResult Delete(const std::string& name);
    DiskResult Move(const std::string& from, const std::string& to);
    DiskResult Copy(const std::string& from, const std::string& to);
    DiskResult MakeDir(const std::string& name);
    DiskResult RemoveDir(const std::string& name);  // an empty folder only
    DiskResult Lock(const std::string& name);
    DiskResult Unlock(const std::string& name);
    // Whether a file of the current directory is locked.
    bool IsLocked(const std::string& name) const;
    // Writes a received file in one step (a temporary file renamed over the old one); false
    // for a bad name or a locked file.
    bool Store(const std::string& name, const std::string& data);

    static bool IsShortName(const std::string& name);

private:
    std::string Here() const;  // host folder of the current directory
    // Resolve with the reason of a refusal: BadName (not a plain 8.3 name, or leading out of
    // the disk), NotFound (no such entry while one must exist).
    DiskResult Find(const std::string& name, std::string& hostPath, bool mustExist) const;
    // Whether a host path stays inside the disk folder once its symbolic links are followed
    // (a dangling one too: writing through it would create what it points to).
    bool Inside(const std::string& hostPath) const;
    // The key of a host path below the root in the set of locked files: its path from the
    // root, upper-cased, parts separated by "/".
    std::string KeyOf(const std::string& hostPath) const;
    bool IsLockedPath(const std::string& hostPath) const { return Locked.count(KeyOf(hostPath)) > 0; }
    // Where a moved or copied entry goes: to, or the entry's own name inside the folder to.
    DiskResult Destination(const std::string& source, const std::string& to, std::string& target) const;

    std::string Root;
    std::string Sub;  // current directory below the root, "" or "LOGS/OLD"
    std::set<std::string> Locked;  // locked files, by KeyOf; kept while the disk is set
};

}  // namespace orbiqa::sim
