#include "connections/TargetFiles.h"

#include <QFile>

#include <algorithm>

#include "base/TextUtils.h"
#include "base/Timing.h"

namespace orbiqa {

bool CutBlockPadding(const std::string& path, int64_t size) {
    QFile file(QString::fromStdString(path));
    if (size < 0 || !file.open(QIODevice::ReadWrite)) return false;
    if (file.size() <= size) return true;
    file.seek(size);
    const QByteArray tail = file.readAll();
    if (tail.count('\x1A') != tail.size()) return false;
    return file.resize(size);
}

std::string FormatKB(long long n) {
    if (n < 0) return {};
    if (n >= 1 && n <= 1023) n = 1024;
    return std::to_string(n / 1024) + " KB";
}

std::vector<TargetFileRow> ParseTargetListing(const std::string& listing) {
    std::vector<TargetFileRow> rows;
    // Split once: asking for line i of the whole text each time grew with the cube of its size.
    for (std::string& line : SplitFields(listing, "\r\n")) {
        if (line[0] == ' ' || line[0] == '.' || line.size() < 9 || line[8] != ' ') continue;
        TargetFileRow row;
        const bool hasExtension = line.size() > 9 && line.substr(9, 4).find_first_not_of(' ') != std::string::npos;
        const std::string name = NextToken(line);
        row.Caption = hasExtension ? name + "." + NextToken(line) : name;
        const std::string size = NextToken(line);
        if (size == "<DIR>") {
            row.Type = "File Folder";
            row.Marker = "<DIR>";
        } else {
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
    SortTargetRows(rows);
    return rows;
}

bool CompareTargetRows(const TargetFileRow& a, const TargetFileRow& b) {
    if (a.Marker != b.Marker) return a.Marker < b.Marker;
    return UpperCase(a.Caption) < UpperCase(b.Caption);
}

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
    if (name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) {
        why = "it is an absolute path";
        return false;
    }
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
