// An INI text edited in place, line by line: a value written replaces the value of its line
// and nothing else, so every other byte of the file (comments, blank lines, spacing, other
// sections and keys, their order, the line ends) stays as it was. Section and key names match
// without regard to case; the first of repeated names counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbiqa {

class IniText {
public:
    explicit IniText(const std::string& text = {});

    // The value of key in section, without blanks around it; nullopt when there is none.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    bool HasSection(const std::string& section) const { return FindSection(section) >= 0; }
    // The names of every section, in the order of the text.
    std::vector<std::string> Sections() const;
    // The text began with a UTF-8 byte order mark, which stays in front of it.
    bool HasByteOrderMark() const { return !Bom.empty(); }
    // Replaces the key's value in place, or adds the key at the end of its section, or the
    // section at the end of the text.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes the section with its keys.
    void EraseSection(const std::string& section);
    std::string Text() const;

private:
    int FindSection(const std::string& section) const;
    int SectionEnd(int header) const;
    int FindKey(int header, const std::string& key) const;

    std::vector<std::string> Lines;  // without their line ends
    std::string Bom;                 // a UTF-8 byte order mark the text began with
    std::string LineEnd = "\n";
    bool EndsWithLineEnd = true;
    bool BlankBeforeSections = false;  // sections are set apart by a blank line
};

}  // namespace orbiqa
