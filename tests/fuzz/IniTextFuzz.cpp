// The INI text edited in place (IniText) on any text. Read and written back it is the same
// bytes. A value set replaces its key's line and no other; a key or section added adds its
// lines and changes no other byte (but the line end a last line without one gets); a
// section or key erased is gone and every other section's values stay; a value set reads
// back as set (without the blanks around it), from the text in memory and from the text
// read again.
//
// The input's first line says what to do, the rest is the text. Each operation is a letter
// for what (digit 0 or 1: set, 2: erase a section, 3: erase a key), one for the section and
// one for the key, then the value up to a "," (line ends left out). A name letter below
// 0x60 (a digit, an upper-case letter) takes a section or key of the text by its place,
// any other a name from a list of its own (new to most texts).
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "base/IniText.h"
#include "base/TextUtils.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

namespace {

// Names as a program writes them: no blank at either end, none of "=[];#", no line end.
const char* const NewNames[] = {"A", "b", "Station", "STATION", "Z9", "new_key", "x.y", "Foo-Bar"};

const std::string Bom = "\xEF\xBB\xBF";

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The line end the text's new lines get: its first one, "\n" when it has none.
std::string FirstLineEnd(const std::string& text) {
    const size_t from = text.compare(0, Bom.size(), Bom) == 0 ? Bom.size() : 0;
    for (size_t i = from; i < text.size(); ++i) {
        if (!IsLineEnd(text[i])) continue;
        return text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : std::string(1, text[i]);
    }
    return "\n";
}

// The last line of the text has no line end (a text of a byte order mark alone has none).
bool LastLineOpen(const std::string& text) {
    const size_t from = text.compare(0, Bom.size(), Bom) == 0 ? Bom.size() : 0;
    return text.size() > from && !IsLineEnd(text.back());
}

struct Line {
    std::string Text;
    std::string End;
};

// The lines of a text after its byte order mark, each with its line end.
std::vector<Line> Lines(const std::string& text) {
    std::vector<Line> lines;
    size_t start = text.compare(0, Bom.size(), Bom) == 0 ? Bom.size() : 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (!IsLineEnd(text[i])) continue;
        const size_t length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(start, i - start), text.substr(i, length)});
        i += length - 1;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back({text.substr(start), {}});
    return lines;
}

// after is before with one line's text changed: the same mark, the same number of lines,
// every line end the same, and at most one line's text different.
bool OneLineChanged(const std::string& before, const std::string& after) {
    const bool mark = before.compare(0, Bom.size(), Bom) == 0;
    if (mark != (after.compare(0, Bom.size(), Bom) == 0)) return false;
    const std::vector<Line> a = Lines(before), b = Lines(after);
    if (a.size() != b.size()) return false;
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].End != b[i].End) return false;
        if (a[i].Text != b[i].Text) ++changed;
    }
    return changed <= 1;
}

// after is base with added inserted after a line (at its end when atEnd), and no other byte
// changed.
bool InsertedInto(const std::string& base, const std::string& after, const std::string& added, bool atEnd) {
    if (after.size() != base.size() + added.size()) return false;
    size_t prefix = 0;
    while (prefix < base.size() && base[prefix] == after[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < base.size() && base[base.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    const size_t first = atEnd ? base.size() : base.size() - suffix;
    for (size_t at = first; at <= prefix; ++at) {
        const bool lineStart = at == 0 || IsLineEnd(base[at - 1]) || base.compare(0, at, Bom) == 0;
        if (lineStart && after.compare(at, added.size(), added) == 0) return true;
    }
    return false;
}

// after is before with added put in after a line, and no other byte changed but the line
// end the last line may get: that only when the new lines follow it.
bool LinesAdded(const std::string& before, const std::string& after, const std::string& added,
                const std::string& lineEnd, bool atEnd) {
    if (InsertedInto(before, after, added, atEnd)) return true;
    return LastLineOpen(before) && InsertedInto(before + lineEnd, after, added, true);
}

using Values = std::map<std::pair<std::string, std::string>, std::optional<std::string>>;

// The value of every key of every section, but of those the skip says.
template <class Skip>
Values AllValues(const IniText& ini, Skip skip) {
    Values values;
    for (const std::string& section : ini.Sections())
        for (const std::string& key : ini.Keys(section))
            if (!skip(section, key)) values[{section, key}] = ini.Value(section, key);
    return values;
}

bool SameValues(const IniText& ini, const Values& values) {
    for (const auto& [name, value] : values)
        if (ini.Value(name.first, name.second) != value) return false;
    return true;
}

void CheckSet(IniText& ini, const std::string& section, const std::string& key, const std::string& value,
              const std::string& lineEnd) {
    const std::string before = ini.Text();
    const bool hadKey = ini.Value(section, key).has_value();
    const bool hadSection = ini.HasSection(section);
    ini.Set(section, key, value);
    const std::string after = ini.Text();
    if (hadKey) {
        FUZZ_CHECK(OneLineChanged(before, after));
    } else if (hadSection) {
        FUZZ_CHECK(LinesAdded(before, after, key + "=" + value + lineEnd, lineEnd, false));
    } else {
        // The section goes at the end, after a blank line where the text sets its sections
        // apart so.
        const std::string added = "[" + section + "]" + lineEnd + key + "=" + value + lineEnd;
        FUZZ_CHECK(LinesAdded(before, after, added, lineEnd, true) ||
                   LinesAdded(before, after, lineEnd + added, lineEnd, true));
    }
    FUZZ_CHECK(ini.HasSection(section));
    const std::optional<std::string> expected = Trimmed(value);
    FUZZ_CHECK(ini.Value(section, key) == expected);
    FUZZ_CHECK(IniText(after).Value(section, key) == expected);
}

void CheckEraseSection(IniText& ini, const std::string& section) {
    const std::string gone = UpperCase(section);
    const Values others = AllValues(ini, [&](const std::string& s, const std::string&) { return UpperCase(s) == gone; });
    std::vector<std::string> sections;
    for (const std::string& s : ini.Sections())
        if (UpperCase(s) != gone) sections.push_back(s);
    const bool had = ini.HasSection(section);
    const std::string before = ini.Text();
    ini.EraseSection(section);
    FUZZ_CHECK(!ini.HasSection(section));
    FUZZ_CHECK(ini.Sections() == sections);
    FUZZ_CHECK(SameValues(ini, others));
    if (!had) FUZZ_CHECK(ini.Text() == before);
}

void CheckEraseKey(IniText& ini, const std::string& section, const std::string& key) {
    const std::string s0 = UpperCase(section), k0 = UpperCase(key);
    const Values others = AllValues(
        ini, [&](const std::string& s, const std::string& k) { return UpperCase(s) == s0 && UpperCase(k) == k0; });
    const bool had = ini.Value(section, key).has_value();
    const std::string before = ini.Text();
    ini.EraseKey(section, key);
    FUZZ_CHECK(!ini.Value(section, key));
    FUZZ_CHECK(SameValues(ini, others));
    if (!had) FUZZ_CHECK(ini.Text() == before);
}

std::string Choose(const std::vector<std::string>& present, uint8_t choice) {
    if (choice < 0x60 && !present.empty()) return present[choice % present.size()];
    return NewNames[choice % (sizeof NewNames / sizeof NewNames[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(IniText(input).Text() == input);

    const size_t newline = input.find('\n');
    const std::string script = input.substr(0, newline);
    const std::string text = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    IniText ini(text);
    FUZZ_CHECK(ini.Text() == text);
    const std::string lineEnd = FirstLineEnd(text);

    size_t at = 0;
    for (int done = 0; at < script.size() && done < 8; ++done) {
        auto byte = [&]() -> uint8_t { return at < script.size() ? uint8_t(script[at++]) : 0; };
        const uint8_t what = byte();
        const std::string section = Choose(ini.Sections(), byte());
        const std::string key = Choose(ini.Keys(section), byte());
        const size_t comma = script.find(',', at);
        std::string value = script.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? script.size() : comma + 1;
        std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
        switch (what % 4) {
            case 0:
            case 1: CheckSet(ini, section, key, value, lineEnd); break;
            case 2: CheckEraseSection(ini, section); break;
            default: CheckEraseKey(ini, section, key); break;
        }
    }
    return 0;
}
