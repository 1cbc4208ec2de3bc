// An INI text edited in place, line by line: a value written replaces the value of its line
// and nothing else, so every other byte of the text (comments, blank lines, spacing, other
// sections and keys, their order, each line's own line end) stays as it was. A line ends at
// CR LF, a lone CR or a lone LF. A section that appears more than once is one section: its
// keys are looked for in every copy, the first of repeated keys counts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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
    bool HasSection(const std::string& section) const { return FirstBlock(section) != nullptr; }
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
    // The lines from one section header to the next; the first block holds the lines before
    // the first header and has no name. Keys are indexed per block, when first looked for
    // after a change, so that reading a file with thousands of sections stays linear.
    struct Block {
        std::vector<Line> Lines;  // a named block's first line is its header
        std::string Name;         // as written
        mutable std::unordered_map<std::string, size_t> KeyLines;  // name key -> first line
        mutable std::vector<std::string> KeyNames;                 // as written, each once
        mutable bool Indexed = false;
    };
    std::optional<std::string> HeaderName(const Line& line) const;
    std::optional<std::string> KeyName(const Line& line) const;
    const Block* FirstBlock(const std::string& section) const;
    void Index(const Block& block) const;
    // The block and line of key in section; nullopt when there is none.
    std::optional<std::pair<size_t, size_t>> FindKey(const std::string& section, const std::string& key) const;
    void Insert(Block& block, size_t at, std::string text);
    void IndexSections();

    std::vector<Block> Blocks;
    std::unordered_map<std::string, std::vector<size_t>> SectionBlocks;  // name key -> blocks
    std::string Bom;               // a UTF-8 byte order mark the text began with
    std::string LineEnd = "\n";    // for new lines: the first line end of the text
    bool BlankBeforeSections = false;  // sections are set apart by a blank line
    NameKey Key;
};

}  // namespace orbiqa
