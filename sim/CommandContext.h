// One command line on its way to a handler: the firmware that answers it, the line and its parts.
#pragma once

#include <string>

#include "Firmware.h"

namespace orbiqa::sim {

// A command line as the handlers see it, with the replies every handler builds.
struct CommandContext {
    CommandContext(Firmware& firmware, const std::string& rawLine);

    const Personality& Who() const { return Fw.Who(); }
    // Accepted: CR LF and the text (nothing for an empty text), then the prompt.
    std::string Ok(const std::string& text) const;
    // Refused: the same with the "?" prompt.
    std::string Error(const std::string& text) const;
    // Whether the robot has this axis (an upper-case name with a position).
    bool HasAxis(const std::string& name) const;

    Firmware& Fw;
    std::string Line;      // without its trailing blanks
    std::string Word;      // the first word, upper-cased ("" for an empty line)
    std::string Argument;  // what follows the first word, without leading blanks
};

}  // namespace orbiqa::sim
