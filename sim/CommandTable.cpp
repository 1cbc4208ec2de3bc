/*
 * Dispatches a command line in two stages: the handlers registered under its upper-cased word,
 * then the fallbacks. In both stages entries whose kinds exclude the firmware's kind are skipped,
 * and the first non-empty answer wins.
 */
#include "CommandTable.h"

#include <algorithm>

#include "CommandContext.h"

namespace orbiqa::sim {

void CommandTable::Add(const std::string& word, Handler handler) {
    Words[word].push_back({{}, handler});
}

void CommandTable::Add(const std::string& word, std::initializer_list<FirmwareKind> kinds,
                       Handler handler) {
    Words[word].push_back({kinds, handler});
}

void CommandTable::AddFallback(std::initializer_list<FirmwareKind> kinds, Handler handler) {
    Fallbacks.push_back({kinds, handler});
}

std::optional<std::string> CommandTable::Ask(const std::vector<Entry>& entries,
                                             CommandContext& command) {
    const FirmwareKind kind = command.Who().Kind;
    // Entries are tried in insertion order; an empty Kinds list matches every firmware kind.
    for (const Entry& entry : entries) {
        if (!entry.Kinds.empty() &&
            std::find(entry.Kinds.begin(), entry.Kinds.end(), kind) == entry.Kinds.end())
            continue;
        if (std::optional<std::string> answer = entry.Run(command)) return answer;
    }
    return std::nullopt;
}

// A word that has handlers still reaches the fallbacks when all of them return nullopt or none
// fits the firmware kind.
std::optional<std::string> CommandTable::Answer(CommandContext& command) const {
    if (const auto word = Words.find(command.Word); word != Words.end())
        if (std::optional<std::string> answer = Ask(word->second, command)) return answer;
    return Ask(Fallbacks, command);
}

}  // namespace orbiqa::sim
