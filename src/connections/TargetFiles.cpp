/*
 * Turns a target's directory-listing reply into sorted rows and header facts, checks target file
 * names before they reach host paths or command lines, and trims block padding from a received
 * file. ParseTargetListing splits the reply into lines, reads each entry from its fixed columns
 * with NextToken, and hands the rows to SortTargetRows, which orders them with CompareTargetRows.
 * ParseListingInfo reads the same reply for its folder and free-space lines, taking the number
 * through TargetSizeOf. The functions share no state.
 */
#include "connections/TargetFiles.h"

#include <cstdio>

#include <QFile>

#include <algorithm>

#include "base/TextUtils.h"
#include "base/Timing.h"

namespace orbiqa {

bool CutBlockPadding(const std::string& path, int64_t size) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadWrite)) return false;
    if (size < 0) {
        // Without a listed size the padding is the run of 0x1A that ends the last block.
        file.seek(std::max<qint64>(0, file.size() - 128));
        const QByteArray tail = file.readAll();
        qsizetype run = 0;
        while (run < tail.size() && tail[tail.size() - 1 - run] == '\x1A') ++run;
        // With no padding run the file stays as it is and the call still succeeds.
        return run == 0 || file.resize(file.size() - run);
    }
    // A file no longer than the listed size has nothing to cut and is left untouched.
    if (file.size() <= size) return true;
    file.seek(size);
    const QByteArray tail = file.readAll();
    // Every byte past size must be 0x1A. A single other byte means the data does not end at size,
    // so nothing is cut.
    if (tail.count('\x1A') != tail.size()) return false;
    return file.resize(size);
}

std::string FormatKB(long long n) {
    if (n < 0) return {};
    // Any nonzero size below one KB rounds up so a small file never shows as 0 KB: 500 gives "1
    // KB", 0 gives "0 KB", 2047 gives "1 KB".
    if (n >= 1 && n <= 1023) n = 1024;
    return std::to_string(n / 1024) + " KB";
}

std::vector<TargetFileRow> ParseTargetListing(const std::string& listing) {
    std::vector<TargetFileRow> rows;
    // Split once: asking for line i of the whole text each time grew with the cube of its size.
    for (std::string& line : SplitFields(listing, "\r\n")) {
        // Index 8 is column 9, the blank after the 8-character name field. Lines that fail this
        // test are header or summary lines and are skipped.
        if (line[0] == ' ' || line[0] == '.' || line.size() < 9 || line[8] != ' ') continue;
        TargetFileRow row;
        // The extension sits in columns 10 to 13. When they are blank, the token after the name is
        // already the size and must not be read as an extension.
        const bool hasExtension = line.size() > 9 && line.substr(9, 4).find_first_not_of(' ') != std::string::npos;
        const std::string name = NextToken(line);
        row.Caption = hasExtension ? name + "." + NextToken(line) : name;
        const std::string size = NextToken(line);
        if (size == "<DIR>") {
            row.Type = "File Folder";
            row.Marker = "<DIR>";
        } else {
            // DigitsToInt gives -1 for a size token without digits, and FormatKB turns that into
            // an empty text.
            const int digits = DigitsToInt(size);
            row.SizeText = FormatKB(digits);
            row.Type = "Target File";
            row.Marker = "<FILE>";
        }
        const std::string date = NextToken(line);
        const std::string time = NextToken(line);
        row.Modified = date + " " + time;
        row.RawSize = size;
        rows.push_back(std::move(row));
    }
    // Sorting here means callers get folders first without sorting again.
    SortTargetRows(rows);
    return rows;
}

int64_t TargetSizeOf(const std::string& rawSize) {
    std::string digits;
    for (char c : rawSize)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return -1;
    // A size field of more digits than a disk could hold is no size.
    if (digits.size() > 18) return -1;
    return std::stoll(digits);
}

TargetListingInfo ParseListingInfo(const std::string& listing) {
    TargetListingInfo info;
    // Only blanks are trimmed, and a line of nothing but blanks becomes empty.
    const auto trimmed = [](const std::string& line) {
        const size_t from = line.find_first_not_of(' ');
        const size_t to = line.find_last_not_of(' ');
        return from == std::string::npos ? std::string() : line.substr(from, to - from + 1);
    };
    static const std::string directory = "Directory of ", free = " bytes free";
    for (const std::string& raw : SplitFields(listing, "\r\n")) {
        const std::string line = trimmed(raw);
        // An rfind at position 0 is a prefix test. When several lines match, the last one wins,
        // and the same holds for the free-bytes line.
        if (line.rfind(directory, 0) == 0) {
            info.Folder = trimmed(line.substr(directory.size()));
        } else if (line.size() > free.size() && line.compare(line.size() - free.size(), free.size(), free) == 0) {
            // "1,457,664 bytes free" gives TargetSizeOf("1,457,664"), which drops the commas and
            // returns 1457664.
            info.FreeBytes = TargetSizeOf(line.substr(0, line.size() - free.size()));
        }
    }
    return info;
}

std::string TargetTimeKey(const std::string& modified) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    char half = 0;
    char rest = 0;
    // sscanf returns 6 only when the text ends right after the a or p, because a seventh character
    // would make it 7. So any trailing text leaves the value unchanged.
    if (std::sscanf(modified.c_str(), "%2d-%2d-%2d %2d:%2d%c%c", &month, &day, &year, &hour, &minute, &half, &rest) != 6 ||
        (half != 'a' && half != 'p') || month < 1 || month > 12 || day < 1 || day > 31 || hour < 1 || hour > 12 ||
        minute > 59)
        return modified;
    // 12a becomes hour 0, 12p becomes hour 12, and 3p becomes 15.
    hour = hour % 12 + (half == 'p' ? 12 : 0);
    char key[32];  // room for any int the compiler cannot rule out
    std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d", year < 80 ? 2000 + year : 1900 + year, month, day, hour,
                  minute);
    return key;
}

bool CompareTargetRows(const TargetFileRow& a, const TargetFileRow& b) {
    // "<DIR>" sorts before "<FILE>" because D precedes F.
    if (a.Marker != b.Marker) return a.Marker < b.Marker;
    return UpperCase(a.Caption) < UpperCase(b.Caption);
}

// A stable sort keeps the listing's own order for rows whose marker and upper-cased caption are
// equal.
void SortTargetRows(std::vector<TargetFileRow>& rows) { std::stable_sort(rows.begin(), rows.end(), CompareTargetRows); }

bool CheckTargetName(const std::string& name, std::string& why) {
    if (name.empty()) {
        why = "the name is empty";
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            why = "it contains a control character";
            return false;
        }
    }
    if (name.find('/') != std::string::npos) {
        why = "it contains \"/\"";
        return false;
    }
    // The name goes into command lines ("DEL NAME"): a blank would make two arguments of it.
    if (name.find(' ') != std::string::npos) {
        why = "it contains a blank";
        return false;
    }
    // A leading backslash or a drive letter such as "A:" makes the name absolute.
    if (name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) {
        why = "it is an absolute path";
        return false;
    }
    // GetField skips runs of backslashes, so the first empty part means the name is used up. For
    // example, "SUB\..\X" yields ".." as part 2 and is refused.
    for (int i = 1;; ++i) {
        const std::string part = GetField(name, "\\", i);
        if (part.empty()) break;
        if (part == "..") {
            why = "it contains a \"..\" part";
            return false;
        }
    }
    return true;
}

}  // namespace orbiqa
