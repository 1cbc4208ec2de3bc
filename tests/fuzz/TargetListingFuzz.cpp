// The target's directory listing and the name check: any reply is parsed and sorted, and
// every name the check lets through is a plain name.
#include "FuzzSupport.h"
#include "connections/TargetFiles.h"

using namespace orbiqa;

namespace {

// What the check promises: not empty, not absolute ("\\..." or "X:..."), no "/", no ".."
// part between backslashes, no control character, no blank.
bool PlainName(const std::string& name) {
    if (name.empty() || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) return false;
    if (name.find('/') != std::string::npos || name.find(' ') != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('\\', start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

void CheckName(const std::string& name) {
    std::string why;
    if (CheckTargetName(name, why)) FUZZ_CHECK(PlainName(name));
    else FUZZ_CHECK(!why.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<TargetFileRow> rows = ParseTargetListing(text);
    SortTargetRows(rows);
    for (size_t i = 0; i + 1 < rows.size(); ++i) FUZZ_CHECK(!CompareTargetRows(rows[i + 1], rows[i]));
    for (const TargetFileRow& row : rows) {
        FUZZ_CHECK(row.Marker == "<DIR>" || row.Marker == "<FILE>");
        CheckName(row.Caption);
    }
    CheckName(text);
    return 0;
}
