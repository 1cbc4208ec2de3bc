/*
 * Splits a raw command line into the parts every handler reads, and builds the replies that end in
 * the firmware's normal or "?" prompt.
 */
#include "CommandContext.h"

#include "base/TextUtils.h"

namespace orbiqa::sim {

CommandContext::CommandContext(Firmware& firmware, const std::string& rawLine)
    : Fw(firmware), Line(rawLine) {
    while (!Line.empty() && Line.back() == ' ') Line.pop_back();
    const size_t blank = Line.find(' ');
    // With no blank, substr(0, npos) takes the whole line; an empty line gives Word "".
    Word = UpperCase(Line.substr(0, blank));
    Argument = blank == std::string::npos ? "" : Line.substr(blank + 1);
    Argument.erase(0, Argument.find_first_not_of(' '));
}

std::string CommandContext::Ok(const std::string& text) const {
    return (text.empty() ? std::string() : "\r\n" + text) + Fw.PromptText();
}

std::string CommandContext::Error(const std::string& text) const {
    return (text.empty() ? std::string() : "\r\n" + text) + Fw.ErrorPromptText();
}

bool CommandContext::HasAxis(const std::string& name) const {
    return Fw.Positions.count(name) > 0;
}

}  // namespace orbiqa::sim
