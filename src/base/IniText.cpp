/*
 * Keeps an INI text as blocks of lines, each line holding its own text and line end, so that
 * writing it back gives the bytes read except where a method changed them. The constructor splits
 * the text after any byte order mark and starts a new block at each header line. IndexSections
 * then maps each section's name key to its blocks in text order. Lookups go through that map and
 * through a per-block key index that Index builds when first needed and that Insert and EraseKey
 * mark stale. Every name comparison passes both names through Key first.
 */
#include "base/IniText.h"

#include "base/TextUtils.h"

#include <algorithm>

namespace orbiqa {

namespace {

// Strips only blanks and tabs at both ends: "  a b\t" gives "a b", and a text of blanks gives an
// empty one.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A line is a comment when its first character after blanks is ';' or '#'; an empty line is not.
bool IsComment(const std::string& text) {
    const std::string t = Trimmed(text);
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

}  // namespace

// Without a key function names compare by UpperCase, so "net" and "NET" name one section.
IniText::IniText(const std::string& whole, NameKey key) : Key(key ? std::move(key) : NameKey(UpperCase)) {
    // An editor that saved the file as UTF-8 may have put a byte order mark in front of the
    // first section; it is no part of that section's name.
    const std::string mark = "\xEF\xBB\xBF";
    // The mark is kept aside and parsing starts after it, so it never enters the first line; Text
    // puts it back in front.
    if (whole.compare(0, mark.size(), mark) == 0) Bom = mark;
    // Block 0 holds the lines before the first header and exists even for an empty text, so Blocks
    // has at least one block.
    Blocks.emplace_back();
    bool endSeen = false;
    bool lastBlank = false;
    // A header line opens a new block and becomes its first line. When any header follows a blank
    // line, sections added later by Set are set apart the same way.
    auto add = [&](Line line) {
        if (const auto name = HeaderName(line)) {
            if (lastBlank) BlankBeforeSections = true;
            Blocks.emplace_back();
            Blocks.back().Name = *name;
        }
        lastBlank = Trimmed(line.Text).empty();
        Blocks.back().Lines.push_back(std::move(line));
    };
    size_t start = Bom.size();
    for (size_t i = start; i < whole.size(); ++i) {
        if (whole[i] != '\r' && whole[i] != '\n') continue;
        // For "a\r\nb" at the CR, endLength is 2; a lone CR or a lone LF gives 1.
        const size_t endLength = whole[i] == '\r' && i + 1 < whole.size() && whole[i + 1] == '\n' ? 2 : 1;
        add({whole.substr(start, i - start), whole.substr(i, endLength)});
        // Only the first line end sets LineEnd; a text without any keeps "\n" for new lines.
        if (!endSeen) LineEnd = whole.substr(i, endLength);
        endSeen = true;
        // Skips the LF of a CR LF so that it does not end an empty line of its own.
        i += endLength - 1;
        start = i + 1;
    }
    // A trailing piece without a line end becomes a line with an empty End; a text ending in a
    // line end adds no empty line.
    if (start < whole.size()) add({whole.substr(start), {}});
    IndexSections();
}

// The name is what lies between '[' and the first ']', trimmed; anything after ']' is ignored, so
// "[ Net ] ; x" gives "Net" and "[]" gives an empty name.
std::optional<std::string> IniText::HeaderName(const Line& line) const {
    const std::string t = Trimmed(line.Text);
    if (t.size() < 2 || t[0] != '[') return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trimmed(t.substr(1, close - 1));
}

// The name is the trimmed text before the first '=', so "Port = a=b" names "Port".
std::optional<std::string> IniText::KeyName(const Line& line) const {
    const size_t eq = line.Text.find('=');
    // A line that begins with "[" is a section header, or a broken one: never a key, whose
    // value written could make it a header.
    if (eq == std::string::npos || IsComment(line.Text) || Trimmed(line.Text).rfind('[', 0) == 0) return std::nullopt;
    return Trimmed(line.Text.substr(0, eq));
}

// Block indexes are added in ascending order, so the first entry of each list is the section's
// first copy. This has to run again after blocks are erased, because later indexes shift.
void IniText::IndexSections() {
    SectionBlocks.clear();
    for (size_t b = 1; b < Blocks.size(); ++b) SectionBlocks[Key(Blocks[b].Name)].push_back(b);
}

void IniText::Index(const Block& block) const {
    if (block.Indexed) return;
    block.KeyLines.clear();
    block.KeyNames.clear();
    for (size_t i = 1; i < block.Lines.size(); ++i) {
        const auto name = KeyName(block.Lines[i]);
        if (name && block.KeyLines.emplace(Key(*name), i).second) block.KeyNames.push_back(*name);
    }
    block.Indexed = true;
}

const IniText::Block* IniText::FirstBlock(const std::string& section) const {
    const auto found = SectionBlocks.find(Key(section));
    return found == SectionBlocks.end() ? nullptr : &Blocks[found->second.front()];
}

// Copies are searched in text order, and the first one holding the key wins even if a later copy
// has it too.
std::optional<std::pair<size_t, size_t>> IniText::FindKey(const std::string& section, const std::string& key) const {
    const auto found = SectionBlocks.find(Key(section));
    if (found == SectionBlocks.end()) return std::nullopt;
    const std::string name = Key(key);
    for (const size_t b : found->second) {
        Index(Blocks[b]);
        if (const auto line = Blocks[b].KeyLines.find(name); line != Blocks[b].KeyLines.end())
            return std::pair{b, line->second};
    }
    return std::nullopt;
}

// The value is everything after the first '=', trimmed: "a = b=c " gives "b=c".
std::optional<std::string> IniText::Value(const std::string& section, const std::string& key) const {
    const auto at = FindKey(section, key);
    if (!at) return std::nullopt;
    const std::string& text = Blocks[at->first].Lines[at->second].Text;
    return Trimmed(text.substr(text.find('=') + 1));
}

// The line goes in before index at and gets LineEnd. When at is 0, the line before it is the last
// line of the nearest earlier block that has lines. If that line had no line end it gets LineEnd,
// so the new line does not run onto it.
void IniText::Insert(Block& block, size_t at, std::string text) {
    // The line before a new one gets a line end if it was the last and had none.
    Line* before = at > 0 ? &block.Lines[at - 1] : nullptr;
    for (auto b = std::find_if(Blocks.rbegin(), Blocks.rend(), [&](const Block& x) { return &x == &block; });
         !before && b != Blocks.rend(); ++b)
        if (&*b != &block && !b->Lines.empty()) before = &b->Lines.back();
    if (before && before->End.empty()) before->End = LineEnd;
    block.Lines.insert(block.Lines.begin() + std::ptrdiff_t(at), Line{std::move(text), LineEnd});
    // The block's key index is stale after the insert and is rebuilt on the next lookup.
    block.Indexed = false;
}

// Three cases: an existing key gets its value replaced within its line, a known section gets a new
// key line, and an unknown section is appended together with the key.
void IniText::Set(const std::string& section, const std::string& key, const std::string& value) {
    if (const auto at = FindKey(section, key)) {
        std::string& text = Blocks[at->first].Lines[at->second].Text;
        // The key as written and the blanks after "=" stay.
        size_t from = text.find('=') + 1;
        while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
        // Everything after the blanks that follow '=' is replaced: "Port = 5" set to "7" gives
        // "Port = 7".
        text = text.substr(0, from) + value;
        return;
    }
    const auto found = SectionBlocks.find(Key(section));
    if (found == SectionBlocks.end()) {
        Block& last = Blocks.back();
        // A blank line goes before the new header only when the text already separates sections
        // that way and its last line is not blank.
        if (BlankBeforeSections && !last.Lines.empty() && !Trimmed(last.Lines.back().Text).empty())
            Insert(last, last.Lines.size(), {});
        Blocks.emplace_back();
        Blocks.back().Name = section;
        Insert(Blocks.back(), 0, "[" + section + "]");
        Insert(Blocks.back(), 1, key + "=" + value);
        // The new block is the last one, so only its own entry is added; no other index moves.
        SectionBlocks[Key(section)].push_back(Blocks.size() - 1);
        return;
    }
    // After the section's last line that is not blank.
    Block& block = Blocks[found->second.front()];
    // Steps back over trailing blank lines, stopping at the header, so those blank lines stay
    // after the new key.
    size_t last = block.Lines.size() - 1;
    while (last > 0 && Trimmed(block.Lines[last].Text).empty()) --last;
    Insert(block, last + 1, key + "=" + value);
}

void IniText::EraseSection(const std::string& section) {
    const auto found = SectionBlocks.find(Key(section));
    if (found == SectionBlocks.end()) return;
    const std::vector<size_t> blocks = found->second;
    // Erasing from the highest index down keeps the lower indexes in the list valid.
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) Blocks.erase(Blocks.begin() + std::ptrdiff_t(*b));
    // Later blocks have moved down, so the map is built again.
    IndexSections();
}

void IniText::EraseKey(const std::string& section, const std::string& key) {
    const auto found = SectionBlocks.find(Key(section));
    if (found == SectionBlocks.end()) return;
    const std::string name = Key(key);
    for (const size_t b : found->second) {
        std::vector<Line>& lines = Blocks[b].Lines;
        for (size_t i = lines.size(); i-- > 1;)
            if (const auto k = KeyName(lines[i]); k && Key(*k) == name) lines.erase(lines.begin() + std::ptrdiff_t(i));
        // No block is removed, so SectionBlocks stays valid.
        Blocks[b].Indexed = false;
    }
}

std::vector<std::string> IniText::Sections() const {
    std::vector<std::string> names;
    for (size_t b = 1; b < Blocks.size(); ++b)
        if (SectionBlocks.at(Key(Blocks[b].Name)).front() == b) names.push_back(Blocks[b].Name);
    return names;
}

// Collects the keys of all copies in text order; a key already seen in an earlier copy, under any
// spelling with the same name key, is not listed again.
std::vector<std::string> IniText::Keys(const std::string& section) const {
    const auto found = SectionBlocks.find(Key(section));
    if (found == SectionBlocks.end()) return {};
    std::vector<std::string> names;
    std::unordered_map<std::string, bool> seen;
    for (const size_t b : found->second) {
        Index(Blocks[b]);
        for (const std::string& name : Blocks[b].KeyNames)
            if (seen.emplace(Key(name), true).second) names.push_back(name);
    }
    return names;
}

std::string IniText::Text() const {
    size_t size = Bom.size();
    for (const Block& block : Blocks)
        for (const Line& line : block.Lines) size += line.Text.size() + line.End.size();
    std::string out;
    // The sizes are summed first so that out is allocated once.
    out.reserve(size);
    // Without changes, the mark followed by each line and its own end gives back the text that was
    // read.
    out += Bom;
    for (const Block& block : Blocks)
        for (const Line& line : block.Lines) out.append(line.Text).append(line.End);
    return out;
}

}  // namespace orbiqa
