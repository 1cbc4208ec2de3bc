// A device that went away under a command (an adapter pulled out, a closed pseudo-terminal):
// every command of orbiqa-cli says it in the same words, prints no partial result as if it
// were whole, and ends with ExitNoReply.
#pragma once

#include <string>

namespace orbiqa {
class TConnection;
class TConnectionObject;
}  // namespace orbiqa

namespace orbiqa::cli {

// "the device /dev/ttyUSB0 went away (hang-up)" when the device of the link went away;
// empty while it is there.
std::string DeviceLossText(const TConnection& link);
std::string DeviceLossText(const TConnectionObject& target);
// Says on stderr that the device of the link went away ("orbiqa-cli: the device ... went
// away (...)"), once in a run however often it is asked; true when it went away.
bool ReportDeviceLoss(const TConnection& link);
bool ReportDeviceLoss(const TConnectionObject& target);
// text is the link's own sentence about that loss, which the command layer passes on as a
// message: ReportDeviceLoss says it instead.
bool IsDeviceLossMessage(const TConnectionObject& target, const std::string& text);

}  // namespace orbiqa::cli
