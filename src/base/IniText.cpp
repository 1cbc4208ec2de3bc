#include "base/IniText.h"

#include "base/TextUtils.h"

namespace orbiqa {

namespace {

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool IsComment(const std::string& text) {
    const std::string t = Trimmed(text);
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

}  // namespace

IniText::IniText(const std::string& whole, NameKey key) : Key(key ? std::move(key) : NameKey(UpperCase)) {
    // An editor that saved the file as UTF-8 may have put a byte order mark in front of the
    // first section; it is no part of that section's name.
    const std::string mark = "\xEF\xBB\xBF";
    if (whole.compare(0, mark.size(), mark) == 0) Bom = mark;
    bool endSeen = false;
    size_t start = Bom.size();
    for (size_t i = start; i < whole.size(); ++i) {
        if (whole[i] != '\r' && whole[i] != '\n') continue;
        const size_t endLength = whole[i] == '\r' && i + 1 < whole.size() && whole[i + 1] == '\n' ? 2 : 1;
        Lines.push_back({whole.substr(start, i - start), whole.substr(i, endLength)});
        if (!endSeen) LineEnd = Lines.back().End;
        endSeen = true;
        i += endLength - 1;
        start = i + 1;
    }
    if (start < whole.size()) Lines.push_back({whole.substr(start), {}});
    for (size_t i = 1; i < Lines.size(); ++i)
        if (HeaderName(Lines[i]) && Trimmed(Lines[i - 1].Text).empty()) BlankBeforeSections = true;
}

std::optional<std::string> IniText::HeaderName(const Line& line) const {
    const std::string t = Trimmed(line.Text);
    if (t.size() < 2 || t[0] != '[') return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trimmed(t.substr(1, close - 1));
}

std::optional<std::string> IniText::KeyName(const Line& line) const {
    const size_t eq = line.Text.find('=');
    if (eq == std::string::npos || IsComment(line.Text) || HeaderName(line)) return std::nullopt;
    return Trimmed(line.Text.substr(0, eq));
}

int IniText::FindSection(const std::string& section, int from) const {
    for (size_t i = size_t(from); i < Lines.size(); ++i)
        if (const auto name = HeaderName(Lines[i]); name && Same(*name, section)) return int(i);
    return -1;
}

int IniText::SectionEnd(int header) const {
    size_t i = size_t(header) + 1;
    while (i < Lines.size() && !HeaderName(Lines[i])) ++i;
    return int(i);
}

int IniText::FindKey(const std::string& section, const std::string& key) const {
    for (int header = FindSection(section); header >= 0; header = FindSection(section, header + 1)) {
        const int end = SectionEnd(header);
        for (int i = header + 1; i < end; ++i)
            if (const auto name = KeyName(Lines[size_t(i)]); name && Same(*name, key)) return i;
    }
    return -1;
}

std::optional<std::string> IniText::Value(const std::string& section, const std::string& key) const {
    const int line = FindKey(section, key);
    if (line < 0) return std::nullopt;
    const std::string& text = Lines[size_t(line)].Text;
    return Trimmed(text.substr(text.find('=') + 1));
}

void IniText::Insert(int at, std::string text) {
    // The line before a new one gets a line end if it was the last and had none.
    if (at > 0 && Lines[size_t(at - 1)].End.empty()) Lines[size_t(at - 1)].End = LineEnd;
    Lines.insert(Lines.begin() + at, Line{std::move(text), LineEnd});
}

void IniText::Set(const std::string& section, const std::string& key, const std::string& value) {
    if (const int line = FindKey(section, key); line >= 0) {
        std::string& text = Lines[size_t(line)].Text;
        // The key as written and the blanks after "=" stay.
        size_t at = text.find('=') + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        text = text.substr(0, at) + value;
        return;
    }
    const int header = FindSection(section);
    if (header < 0) {
        if (BlankBeforeSections && !Lines.empty() && !Trimmed(Lines.back().Text).empty()) Insert(int(Lines.size()), {});
        Insert(int(Lines.size()), "[" + section + "]");
        Insert(int(Lines.size()), key + "=" + value);
        return;
    }
    // After the section's last line that is not blank.
    int last = SectionEnd(header) - 1;
    while (last > header && Trimmed(Lines[size_t(last)].Text).empty()) --last;
    Insert(last + 1, key + "=" + value);
}

void IniText::EraseSection(const std::string& section) {
    for (int header = FindSection(section); header >= 0; header = FindSection(section, header))
        Lines.erase(Lines.begin() + header, Lines.begin() + SectionEnd(header));
}

void IniText::EraseKey(const std::string& section, const std::string& key) {
    for (int line = FindKey(section, key); line >= 0; line = FindKey(section, key)) Lines.erase(Lines.begin() + line);
}

std::vector<std::string> IniText::Sections() const {
    std::vector<std::string> names;
    for (const Line& line : Lines) {
        const auto name = HeaderName(line);
        if (!name) continue;
        bool known = false;
        for (const std::string& n : names) known = known || Same(n, *name);
        if (!known) names.push_back(*name);
    }
    return names;
}

std::vector<std::string> IniText::Keys(const std::string& section) const {
    std::vector<std::string> names;
    for (int header = FindSection(section); header >= 0; header = FindSection(section, header + 1)) {
        const int end = SectionEnd(header);
        for (int i = header + 1; i < end; ++i) {
            const auto name = KeyName(Lines[size_t(i)]);
            if (!name) continue;
            bool known = false;
            for (const std::string& n : names) known = known || Same(n, *name);
            if (!known) names.push_back(*name);
        }
    }
    return names;
}

std::string IniText::Text() const {
    std::string out = Bom;
    for (const Line& line : Lines) out += line.Text + line.End;
    return out;
}

}  // namespace orbiqa
