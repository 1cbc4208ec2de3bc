#include "tools/ToolReplies.h"

#include <cerrno>
#include <cstdlib>

#include "base/TextUtils.h"

namespace orbiqa {

std::vector<std::string> ReplyNames(const std::string& reply) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= reply.size()) {
        size_t end = reply.find("\r\n", at);
        if (end == std::string::npos) end = reply.size();
        if (end > at) {
            const std::string line = reply.substr(at, end - at);
            names.push_back(line.substr(0, line.find('=')));
        }
        at = end + 2;
    }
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
    if (errno != 0 || end == word.c_str() || *end != '\0' || value == -99999999) return std::nullopt;
    return value;
}

}  // namespace orbiqa
