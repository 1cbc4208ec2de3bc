// The last motion error and the controller's clock.
#include "CommandContext.h"
#include "CommandTable.h"

namespace orbiqa::sim {

namespace {

// The last motion error, as the log on the disk has it.
std::optional<std::string> LastError(CommandContext& c) {
    return c.Ok(c.Fw.ErrorBlock(-1, 1, 7, 120));
}

// Reads the clock, or sets it from "date time"; a refusal carries refusedText.
std::string Clock(CommandContext& c, bool compact, const std::string& refusedText) {
    if (c.Argument.empty()) return c.Ok(c.Fw.ClockText(compact));
    const size_t blank = c.Argument.find(' ');
    if (blank == std::string::npos ||
        !c.Fw.SetClock(c.Argument.substr(0, blank), c.Argument.substr(blank + 1)))
        return c.Error(refusedText);
    return c.Ok("");
}

// QRX: "date", "date yyyy-mm-dd hh:nn:ss".
std::optional<std::string> Date(CommandContext& c) {
    return Clock(c, false, "BAD COMMAND");
}

// KORVEXIA: "_DT_", "_DT_ yyyymmdd hhnnss".
std::optional<std::string> CompactDate(CommandContext& c) {
    return Clock(c, true, "");
}

}  // namespace

void AddErrorAndClockCommands(CommandTable& table) {
    table.Add("EST_", LastError);
    table.Add("EST", LastError);
    table.Add("DATE", {FirmwareKind::CommandLine}, Date);
    table.Add("_DT_", {FirmwareKind::Korvexia}, CompactDate);
}

}  // namespace orbiqa::sim
