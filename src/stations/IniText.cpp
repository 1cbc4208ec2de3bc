/*
 * Holds INI text as lines without their ends. It remembers a leading UTF-8 byte order mark,
 * whether lines end in "\r\n", whether the last line had an end, and whether any header follows a
 * blank line. Every lookup rescans the lines for headers and keys. Set changes one line or inserts
 * new lines, and Text joins the lines back together with the remembered mark and line end.
 */
#include "stations/IniText.h"

#include <cctype>

#include "base/TextUtils.h"

namespace orbiqa {

namespace {

// Only spaces and tabs are trimmed; an all-blank string becomes empty.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool SameName(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

// The name of a section header line, or nullopt for any other line.
std::optional<std::string> HeaderName(const std::string& line) {
    const std::string t = Trimmed(line);
    // The line must start with '[' once trimmed. Anything after the first ']' is ignored, so "[
    // Arm ] ;x" names "Arm"; a lone "[" or a line with no ']' is not a header.
    if (t.size() < 2 || t[0] != '[') return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trimmed(t.substr(1, close - 1));
}

bool IsComment(const std::string& line) {
    const std::string t = Trimmed(line);
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

}  // namespace

IniText::IniText(const std::string& whole) {
    // An editor that saved the file as UTF-8 may have put a byte order mark in front of the
    // first section; it is no part of that section's name.
    const std::string mark = "\xEF\xBB\xBF";
    // The mark is kept apart, so it is neither part of the first line nor lost when Text writes
    // the file back.
    if (whole.compare(0, mark.size(), mark) == 0) Bom = mark;
    const std::string text = whole.substr(Bom.size());
    // One "\r\n" anywhere makes "\r\n" the end that Text writes after every line.
    if (text.find("\r\n") != std::string::npos) LineEnd = "\r\n";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Only a final line with no '\n' clears EndsWithLineEnd. Empty text gives no lines, and
        // the flag stays true.
        if (end == std::string::npos) {
            Lines.push_back(text.substr(at));
            EndsWithLineEnd = false;
            break;
        }
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(std::move(line));
        at = end + 1;
    }
    // One header preceded by a blank line is enough for new sections to get a blank line before
    // them.
    for (size_t i = 1; i < Lines.size(); ++i)
        if (HeaderName(Lines[i]) && Trimmed(Lines[i - 1]).empty()) BlankBeforeSections = true;
}

int IniText::FindSection(const std::string& section) const {
    for (size_t i = 0; i < Lines.size(); ++i)
        if (const auto name = HeaderName(Lines[i]); name && SameName(*name, section)) return int(i);
    return -1;
}

// Returns the index of the next header, or Lines.size() when the section runs to the end; the
// header itself is excluded.
int IniText::SectionEnd(int header) const {
    size_t i = size_t(header) + 1;
    while (i < Lines.size() && !HeaderName(Lines[i])) ++i;
    return int(i);
}

int IniText::FindKey(int header, const std::string& key) const {
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const std::string& line = Lines[size_t(i)];
        const size_t eq = line.find('=');
        // A key line needs an '=' and must not start with ';' or '#'. The name is the trimmed text
        // before the first '=', compared without regard to case.
        if (eq != std::string::npos && !IsComment(line) && SameName(Trimmed(line.substr(0, eq)), key)) return i;
    }
    return -1;
}

std::optional<std::string> IniText::Value(const std::string& section, const std::string& key) const {
    const int header = FindSection(section);
    if (header < 0) return std::nullopt;
    const int line = FindKey(header, key);
    if (line < 0) return std::nullopt;
    const std::string& text = Lines[size_t(line)];
    // The value is everything after the first '=', trimmed: "a = b=c" gives "b=c".
    return Trimmed(text.substr(text.find('=') + 1));
}

void IniText::Set(const std::string& section, const std::string& key, const std::string& value) {
    int header = FindSection(section);
    if (header < 0) {
        // The blank separator is added only when the text uses that style and does not already end
        // in a blank line. The new lines end with a line end.
        if (BlankBeforeSections && !Lines.empty() && !Trimmed(Lines.back()).empty()) Lines.emplace_back();
        Lines.push_back("[" + section + "]");
        Lines.push_back(key + "=" + value);
        EndsWithLineEnd = true;
        return;
    }
    if (const int line = FindKey(header, key); line >= 0) {
        std::string& text = Lines[size_t(line)];
        // The key as written and the blanks after "=" stay.
        size_t at = text.find('=') + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        text = text.substr(0, at) + value;
        return;
    }
    // After the section's last line that is not blank.
    int last = SectionEnd(header) - 1;
    while (last > header && Trimmed(Lines[size_t(last)]).empty()) --last;
    Lines.insert(Lines.begin() + last + 1, key + "=" + value);
}

void IniText::EraseSection(const std::string& section) {
    const int header = FindSection(section);
    if (header < 0) return;
    // Removes the lines from the header up to the next header, so blank lines at the end of the
    // section go with it.
    Lines.erase(Lines.begin() + header, Lines.begin() + SectionEnd(header));
}

std::vector<std::string> IniText::Sections() const {
    std::vector<std::string> names;
    for (const std::string& line : Lines)
        if (const auto name = HeaderName(line)) names.push_back(*name);
    return names;
}

std::string IniText::Text() const {
    std::string out = Bom;
    for (size_t i = 0; i < Lines.size(); ++i) {
        out += Lines[i];
        // Every line but the last gets a line end; the last gets one only if the text had one.
        if (i + 1 < Lines.size() || EndsWithLineEnd) out += LineEnd;
    }
    return out;
}

}  // namespace orbiqa
