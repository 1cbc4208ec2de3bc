// Replies of the monitoring and motion commands (".pos", ".err", ".in", ".out", ".vel",
// ".acc", ".sta"), read the way the diagnostics window and the control panel read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbiqa {

// The names of a list reply: the text before "=" of each line (the whole line when it has
// none); empty lines do not count.
std::vector<std::string> ReplyNames(const std::string& reply);

// A reply's words one by one, as the windows read them: CR, LF and "=" are blanks; a word
// ends at a blank, or at a comma when no blank is left. Named replies ("T=100") carry a name
// before each value.
class ReplyWords {
public:
    explicit ReplyWords(const std::string& reply);
    bool Named() const { return IsNamed; }
    std::string Next();
    // Drops the name in front of the next value of a named reply.
    void SkipName() {
        if (IsNamed) Next();
    }
    // Drops up to the first ":" (or the first blank or comma): the number in front of an
    // input's or output's value in a reply without names.
    void SkipNumber();

private:
    std::string Rest;
    bool IsNamed;
};

// A whole number (64-bit) as the position replies carry it; nullopt for anything else and
// for -99999999, which a controller sends for a value it does not have.
std::optional<int64_t> AxisNumber(const std::string& word);

}  // namespace orbiqa
