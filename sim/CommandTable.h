// The firmware's command interpreter as a table: a command line goes to the handlers of its
// upper-cased first word, for every firmware or only some, then to the fallbacks.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Firmware.h"

namespace orbiqa::sim {

struct CommandContext;

// Finds the handler that answers a command line, by its word and the firmware's kind.
class CommandTable {
public:
    // The complete answer to the line, or nullopt to leave it to the next handler.
    using Handler = std::optional<std::string> (*)(CommandContext& command);

    // A handler for every firmware or only for the kinds listed. The handlers of one word are
    // asked in the order they were added.
    void Add(const std::string& word, Handler handler);
    void Add(const std::string& word, std::initializer_list<FirmwareKind> kinds, Handler handler);
    // A handler for words matched by pattern rather than by name: asked, in the order added,
    // about a line that no handler of its word answered.
    void AddFallback(std::initializer_list<FirmwareKind> kinds, Handler handler);

    // The answer of the first handler that takes the line; nullopt when none does.
    std::optional<std::string> Answer(CommandContext& command) const;

private:
    struct Entry {
        std::vector<FirmwareKind> Kinds;  // empty: every firmware
        Handler Run;
    };
    static std::optional<std::string> Ask(const std::vector<Entry>& entries,
                                          CommandContext& command);

    std::unordered_map<std::string, std::vector<Entry>> Words;
    std::vector<Entry> Fallbacks;
};

// Each group of commands adds its handlers through one of these.
void AddLineCommands(CommandTable& table);           // long output, the line rate
void AddErrorAndClockCommands(CommandTable& table);  // the last motion error, the clock
void AddFileCommands(CommandTable& table);           // the disk, each firmware's transfers
void AddMotionCommands(CommandTable& table);         // stop, servo, status, I/O, axes
void AddStationCommands(CommandTable& table);        // taught stations, both robot dialects
void AddIdentityCommands(CommandTable& table);       // the empty line, versions, info modes

}  // namespace orbiqa::sim
