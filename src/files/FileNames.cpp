/*
 * Answers the file manager's name questions by plain string work. NameExtension cuts and
 * upper-cases an extension, and the opener and station tests build on it. Target names are
 * measured and screened byte by byte. AcceptCommandName turns a failed CheckTargetName into an
 * error message for the user.
 */
#include "files/FileNames.h"

#include <algorithm>

#include "base/TextUtils.h"
#include "connections/Prompts.h"
#include "connections/TargetFiles.h"

namespace orbiqa {

std::string NameExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    // At most three characters after the last dot: "report.text" gives "TEX", "archive.tar.gz"
    // gives "GZ", and a trailing dot gives an empty extension.
    return UpperCase(name.substr(dot + 1, 3));
}

bool IsProgramExtension(const std::string& extension) {
    return !extension.empty() &&
           std::string("*.EXE;*.COM;*.BIN;*.QRX").find(extension) != std::string::npos;
}

OpenWith HostOpener(const std::string& name) {
    const std::string extension = NameExtension(name);
    if (IsProgramExtension(extension)) return OpenWith::Nothing;
    // Programs are ruled out first; an extension has at most three characters, so only "LOG"
    // itself matches here.
    if (extension.find("LOG") != std::string::npos) return OpenWith::ErrorBrowser;
    return OpenWith::TextEditor;
}

bool IsHostStationFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Both sides are upper-cased, so "/home/u/Stations/a.ini" counts, and "STATIONS" may stand
    // anywhere in the path, in a folder or in the file name.
    return NameExtension(name).find("INI") != std::string::npos &&
           UpperCase(path).find("STATIONS") != std::string::npos;
}

bool IsLongTargetName(const std::string& name) {
    const size_t start = name.find_first_not_of('.');
    if (start == std::string::npos) return false;
    // Example: "..ABCDEFGHI.TXT" starts at index 2 and its base "ABCDEFGHI" has nine characters,
    // so it is long; "README.TEXT.BAK" is long by its extension "TEXT".
    const size_t dot = name.find('.', start);
    const std::string base =
        name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::string extension;
    if (dot != std::string::npos) {
        const size_t next = name.find('.', dot + 1);
        extension =
            name.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    }
    return base.size() > 8 || extension.size() > 3;
}

std::string TargetNameProblem(const std::string& name) {
    if (name.find(' ') != std::string::npos) return "it contains a blank";
    // Bytes are read unsigned, so 0x7F and every byte of a UTF-8 sequence (0x80 and above) are
    // caught.
    for (const unsigned char c : name)
        if (c > 0x7E) return "it holds characters the target does not know";
    return {};
}

bool IsProtectedTargetFile(const std::string& name) {
    static const char* const names[] = {"VELDRIM.BIN", "KOSTAB.EXE", "KOSTAB.INI", "QRXR.EXE",
                                        "QRXP.EXE"};
    // The comparison is exact and case-sensitive: "kostab.exe" is not protected.
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* p) { return name == p; });
}

bool HasNameIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    const std::string upper = UpperCase(name);
    return std::any_of(names.begin(), names.end(),
                       [&upper](const std::string& n) { return UpperCase(n) == upper; });
}

bool AcceptCommandName(const std::string& name) {
    std::string why;
    if (CheckTargetName(name, why)) return true;
    Prompts().Message(MsgKind::Error,
                      "The target file name \"" + name + "\" cannot be used: " + why + ".");
    return false;
}

}  // namespace orbiqa
