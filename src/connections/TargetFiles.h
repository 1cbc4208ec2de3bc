// The target's directory as rows for a list view, and the checks on target file names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orbiqa {

// One entry of the target's directory listing, in the order the list view shows it.
struct TargetFileRow {
    std::string Caption;   // NAME or NAME.EXT
    std::string SizeText;  // FormatKB of the size; empty for a folder
    std::string Type;      // "Target File" or "File Folder"
    std::string Modified;  // date + " " + time as the target wrote them
    std::string Marker;    // "<DIR>" or "<FILE>": the sort key
    std::string RawSize;   // the size token as listed ("<DIR>" for a folder)

    bool IsFolder() const { return Marker == "<DIR>"; }
};

// Rows of the reply to "dir": lines in the fixed columns of a disk listing; lines that are
// empty, start with a blank or ".", or lack the blank in column 9 are not entries.
std::vector<TargetFileRow> ParseTargetListing(const std::string& listing);
// What a listing says besides its rows: the folder it lists (" Directory of A:\SUB" gives
// "A:\SUB"; empty when it does not say) and the bytes free on the disk (-1 when it does not
// say).
struct TargetListingInfo {
    std::string Folder;
    int64_t FreeBytes = -1;
};
TargetListingInfo ParseListingInfo(const std::string& listing);
// The numeric size of a listed target file: the digits of its size field as a decimal
// number; -1 when it has none.
int64_t TargetSizeOf(const std::string& rawSize);
// Folders before files, then by caption upper-cased.
bool CompareTargetRows(const TargetFileRow& a, const TargetFileRow& b);
// The time of a listed row in an order that sorts: "12-13-26 10:15a" becomes "202612131015"
// (years below 80 are 20yy); a time in another form stays as it is.
std::string TargetTimeKey(const std::string& modified);
void SortTargetRows(std::vector<TargetFileRow>& rows);

// A received file is whole 128-byte blocks, the last one padded with 0x1A. Cuts the file at
// path to size when everything past size is that padding; false, leaving it whole, when
// anything else lies past size (or it cannot be cut). Without a size (negative) the run of
// 0x1A that ends the last block goes.
bool CutBlockPadding(const std::string& path, int64_t size);

// n div 1024 + " KB"; 1 to 1023 bytes count as 1 KB; empty for a negative size.
std::string FormatKB(long long n);

// A target file name becomes part of a host path and of a command line: it must be a plain
// name. False, with the reason, for an absolute name, one containing "/" or a ".." part,
// or one holding CR, LF or another control character.
bool CheckTargetName(const std::string& name, std::string& why);

}  // namespace orbiqa
