/*
 * ReplyWords turns separators into blanks once, in its constructor, and keeps the rest in Rest.
 * Next, SkipName and SkipNumber each take from the front of Rest, so the order of the calls
 * decides which word each one gets.
 */
#include "tools/ToolReplies.h"

#include <cerrno>
#include <cstdlib>

#include "base/TextUtils.h"

namespace orbiqa {

std::vector<std::string> ReplyNames(const std::string& reply) {
    std::vector<std::string> names;
    for (const std::string& line : SplitFields(reply, "\r\n")) names.push_back(line.substr(0, line.find('=')));
    return names;
}

ReplyWords::ReplyWords(const std::string& reply)
    : Rest(BlankCrLfEq(reply)), IsNamed(reply.find('=') != std::string::npos) {}

std::string ReplyWords::Next() { return NextToken(Rest); }

void ReplyWords::SkipNumber() { NextTokenAt(Rest, ':'); }

std::optional<int64_t> AxisNumber(const std::string& word) {
    if (word.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    // errno is cleared first because strtoll sets it only on overflow. An end at the start means
    // there are no digits, and a character left at the end means trailing text.
    if (errno != 0 || end == word.c_str() || *end != '\0' || value == -99999999) return std::nullopt;
    return value;
}

}  // namespace orbiqa
