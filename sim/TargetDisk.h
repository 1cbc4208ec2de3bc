// The simulated controller's disk: a host folder seen as a small disk with 8.3 names,
// a current directory, the fixed-column "dir" listing and the file commands.
#pragma once

#include <cstdint>
#include <string>

namespace orbiqa::sim {

// A host folder seen as the controller's disk.
class TargetDisk {
public:
    TargetDisk() = default;
    explicit TargetDisk(std::string root) : Root(std::move(root)) {}

    bool HasDisk() const { return !Root.empty(); }
    const std::string& RootFolder() const { return Root; }
    // The current directory as the target names it, such as "A:\\" or "A:\\LOGS".
    std::string CurrentDir() const;

    // The reply text of "dir": header, entries in fixed columns, the summary ending with
    // " bytes free".
    std::string Listing() const;
    // "CD path": "\\" is the root, ".." goes up, names go down; false when there is no such
    // folder (the root is never left).
    bool ChangeDir(const std::string& path);
    // The host path of a file of the current directory: an existing entry matched without
    // regard to case, else a new upper-case name. False for a name that is not a plain
    // 8.3 name.
    bool Resolve(const std::string& name, std::string& hostPath, bool mustExist) const;
    bool Delete(const std::string& name);
    bool Move(const std::string& from, const std::string& to);
    // Writes a received file in one step (a temporary file renamed over the old one).
    bool Store(const std::string& name, const std::string& data);

    static bool IsShortName(const std::string& name);

private:
    std::string Here() const;  // host folder of the current directory

    std::string Root;
    std::string Sub;  // current directory below the root, "" or "LOGS/OLD"
};

}  // namespace orbiqa::sim
