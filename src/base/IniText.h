// An INI text edited in place, line by line: a value written replaces the value of its line
// and nothing else, so every other byte of the text (comments, blank lines, spacing, other
// sections and keys, their order, each line's own line end) stays as it was. A line ends at
// CR LF, a lone CR or a lone LF. A section that appears more than once is one section: its
// keys are looked for in every copy, the first of repeated keys counts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbiqa {

class IniText {
public:
    // How a name as written compares: two names are the same when their keys are equal. By
    // default without regard to (ASCII) case.
    using NameKey = std::function<std::string(const std::string&)>;

    explicit IniText(const std::string& text = {}, NameKey key = {});

    // The value of key in section, without blanks around it; nullopt when there is none.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    bool HasSection(const std::string& section) const { return FindSection(section) >= 0; }
    // The names of the sections as written, each section once, in the order of the text.
    std::vector<std::string> Sections() const;
    // The names of the keys of a section as written, each key once.
    std::vector<std::string> Keys(const std::string& section) const;
    // The text began with a UTF-8 byte order mark, which stays in front of it.
    bool HasByteOrderMark() const { return !Bom.empty(); }
    // Replaces the key's value in place, or adds the key at the end of its section, or the
    // section at the end of the text. New names are written as given.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes the section with its keys, every copy of it.
    void EraseSection(const std::string& section);
    // Removes the key's lines from every copy of its section.
    void EraseKey(const std::string& section, const std::string& key);
    std::string Text() const;

private:
    struct Line {
        std::string Text;
        std::string End;  // its own line end; empty for a last line without one
    };
    std::optional<std::string> HeaderName(const Line& line) const;
    std::optional<std::string> KeyName(const Line& line) const;
    bool Same(const std::string& a, const std::string& b) const { return Key(a) == Key(b); }
    int FindSection(const std::string& section, int from = 0) const;
    int SectionEnd(int header) const;
    int FindKey(const std::string& section, const std::string& key) const;
    void Insert(int at, std::string text);

    std::vector<Line> Lines;
    std::string Bom;               // a UTF-8 byte order mark the text began with
    std::string LineEnd = "\n";    // for new lines: the first line end of the text
    bool BlankBeforeSections = false;  // sections are set apart by a blank line
    NameKey Key;
};

}  // namespace orbiqa
