// The host side of the file manager without widgets: the volumes shown as "Drives", the rows
// of a host folder in their order, the levels of the path box and the host file commands.
// Host paths are UTF-8 and use "/"; a folder path always ends in "/".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orbiqa {

// The marker HostFolder holds while the volume list is shown.
inline const std::string DrivesMarker = "Drives";

// One row of the host list. A folder listing fills Columns with the size text, the type name
// and the modification text; the volume list with the volume type name, the disk size text
// and the free space text.
struct HostRow {
    std::string Caption;
    std::array<std::string, 3> Columns;
    std::string Kind;      // "dir", "file" or "drive"
    std::string Path;      // the full path; a volume's root, ending in "/"
    std::string MimeName;  // the type by name, for the row's icon; empty for volumes
    int64_t Size = -1;       // of a file, in bytes; -1 for others
    int64_t ModifiedMs = 0;  // since the epoch, for sorting; 0 for volumes

    bool IsFolder() const { return Kind == "dir"; }
    bool IsFile() const { return Kind == "file"; }
    bool IsVolume() const { return Kind == "drive"; }
};

// A mounted volume the technician may want: the root file system, the home folder and
// removable media.
struct HostVolume {
    std::string Root;  // ends in "/"
    std::string Name;
    int TypeCode = 0;   // index into the type names below
    int64_t Size = -1;  // bytes; -1 when the volume cannot be read (no medium)
    int64_t Free = -1;
};

enum VolumeType : int {
    vtUnknown = 0,
    vtNoRoot = 1,
    vtRemovable = 2,
    vtLocal = 3,
    vtNetwork = 4,
    vtOptical = 5,
    vtRam = 6
};

// "Unknown", "=======", "Removable Disk", "Local Drive", "Network Drive", "CD-Rom Drive",
// "RAM-Disk"; "Unknown" for any other code.
std::string VolumeTypeName(int code);
// The type of a mounted file system of this name ("ext4", "nfs4", "iso9660", "tmpfs" ...);
// removable says that it is mounted where the desktop mounts media.
int VolumeTypeOf(const std::string& fileSystemType, bool removable);

// The volumes in the order the list shows them: the root, the home folder, then the media
// mounted under /media and /run/media.
std::vector<HostVolume> ListVolumes();
HostRow VolumeRow(const HostVolume& volume);

// The rows of a host folder (hidden and system entries included, "." and ".." not), folders
// first, each group by name without regard to case.
std::vector<HostRow> ListHostFolder(const std::string& folder);
// Folders before files, then by the upper-cased caption.
bool CompareHostRows(const HostRow& a, const HostRow& b);
void SortHostRows(std::vector<HostRow>& rows);

// folder with a "/" at its end.
std::string WithSlash(std::string folder);
// The folder above folder ("/a/b/" gives "/a/"); "/" stays "/".
std::string ParentFolder(const std::string& folder);
// True when folder is the root of one of the volumes: Up then shows the volume list.
bool IsVolumeRoot(const std::vector<HostVolume>& volumes, const std::string& folder);
// The volume holding folder: the one with the longest root that starts it; -1 for none.
int VolumeOf(const std::vector<HostVolume>& volumes, const std::string& folder);
// The folder the window starts in: the work directory when it is an absolute path, else the
// root of the volume the program lives on.
std::string StartFolder(const std::string& workDirectory, const std::string& appDir);

// One entry of the path box: level 0 is the volume list, 1 a volume's root, and each folder
// below it one level more.
struct PathLevel {
    int Level = 0;
    std::string Path;  // DrivesMarker for level 0
    bool Current = false;
    std::string Text() const { return (Current ? "T" : "") + std::to_string(Level) + ":" + Path; }
};
// The entries of the path box for folder (or DrivesMarker): the volume list, every volume,
// and right after the volume holding folder one entry per folder down to it. The entry of
// folder itself is marked Current.
std::vector<PathLevel> HostPathLevels(const std::vector<HostVolume>& volumes,
                                      const std::string& folder);

// Moves a host file or an empty host folder to the desktop's trash; false when its volume has
// no usable trash (nothing moved then). Tests put their own trash in its place.
extern bool (*MoveHostToTrash)(const std::string& path);
// What became of a host entry sent to the trash.
enum class HostRemoval {
    Trashed,
    NotEmpty,  // a folder with something in it: left alone
    NoTrash,   // its volume has no usable trash: left alone (DeleteHostEntry deletes it for good)
    Failed,    // gone already, or it could not be moved
};
// Moves the file or empty folder of a row to the trash.
HostRemoval TrashHostEntry(const HostRow& row);
// Deletes the file or empty folder of a row for good; false when nothing was removed.
bool DeleteHostEntry(const HostRow& row);
// Renames a file inside folder; false when it cannot (a file of the new name exists, or the
// name is no plain name).
bool RenameHostFile(const std::string& folder, const std::string& from, const std::string& to);
// Creates a folder inside folder; false when it exists already or cannot be made.
bool CreateHostFolder(const std::string& folder, const std::string& name);

}  // namespace orbiqa
