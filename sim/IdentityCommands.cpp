// What identifies a controller: its answer to an empty line and to the version commands, and
// the info settings that shape other answers (".info" mode, info number); QRX's "BAD COMMAND";
// KORVEXIA's way out to its command line.
#include <cstdlib>

#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

// A CR alone: an empty answer, or PQL's banner.
std::optional<std::string> EmptyLine(CommandContext& c) {
    if (!c.Line.empty()) return std::nullopt;  // a line that starts with a blank
    if (c.Who().Kind == FirmwareKind::LegacyPql)
        return c.Ok("PQL MOTION AUTOMATION V" + c.Who().Version);
    return c.Ok("");
}

// QRX: "VER".
std::optional<std::string> QrxVersion(CommandContext& c) {
    if (!c.Argument.empty()) return std::nullopt;
    return c.Ok("QRX Command Line Version " + c.Who().Version + " [Mar 14 2019]");
}

// QRX refuses every other command in so many words.
std::optional<std::string> QrxBadCommand(CommandContext& c) {
    return c.Error("BAD COMMAND");
}

std::optional<std::string> DotVer(CommandContext& c) {
    if (c.Who().Kind == FirmwareKind::Korvexia)
        return c.Ok(std::string("KORVEXIA QRX ") + (c.Who().Variant == 3 ? "Prealigner" : "Robot") +
                    " Controller");
    return c.Ok("FRAMEWORK Motion Controller");
}

// KORVEXIA: ".nos" readies the way out of the firmware, ".quit" then takes it: the controller
// answers as its command line from now on (and ".quit" alone is refused).
std::optional<std::string> Nos(CommandContext& c) {
    c.Fw.NosReceived = true;
    return c.Ok("");
}

std::optional<std::string> Quit(CommandContext& c) {
    if (!c.Fw.NosReceived) return c.Error("");
    c.Fw.SwitchToCommandLine();
    return c.Ok("");
}

// KORVEXIA: "ver_", the robot's or the prealigner's version.
std::optional<std::string> KorvexiaVersion(CommandContext& c) {
    return c.Ok((c.Who().Variant == 3 ? "QRX-LPA " : "QRX-RBT ") + c.Who().Version);
}

// FRAMEWORK: the legacy firmware answers "RFV", the current one "VER_".
std::optional<std::string> FrameworkRfv(CommandContext& c) {
    return c.Who().Variant == 1 ? c.Ok(c.Who().Version) : c.Error("");
}

std::optional<std::string> FrameworkVersion(CommandContext& c) {
    return c.Who().Variant == 2 ? c.Ok(c.Who().Version) : c.Error("ERROR 4: unknown command");
}

// Both dialects: the first letter ("N", "D", "H", "T") or the whole word.
bool SetInfoWord(Firmware& fw, const std::string& word) {
    static const char* const words[] = {"NONE", "DECIMAL", "HEX", "TEXT"};
    const std::string w = UpperCase(word);
    for (int mode = 0; mode < 4; ++mode) {
        if (w == std::string(1, words[mode][0]) || w == words[mode]) {
            fw.InfoMode = mode;
            return true;
        }
    }
    return false;
}

// ".info" reads the output mode, ".info WORD" sets it.
std::optional<std::string> InfoMode(CommandContext& c) {
    if (c.Argument.empty()) {
        static const char* const names[] = {"None", "Decimal", "Hex", "Text"};
        return c.Ok(names[c.Fw.InfoMode]);
    }
    return SetInfoWord(c.Fw, c.Argument) ? c.Ok("") : c.Error("");
}

// "INF_" / "INF_ n" (KORVEXIA), "RIN" / "INF n" (FRAMEWORK): reads or sets the info number.
std::optional<std::string> InfoNumber(CommandContext& c) {
    if (c.Argument.empty())
        return c.Ok((c.Who().Kind == FirmwareKind::Korvexia ? "INF_=" : "RIN=") +
                    std::to_string(c.Fw.InfoNumber));
    c.Fw.InfoNumber = std::atoi(c.Argument.c_str());
    return c.Ok("");
}

}  // namespace

void AddIdentityCommands(CommandTable& table) {
    const auto both = {FirmwareKind::Korvexia, FirmwareKind::Framework};
    table.Add("", EmptyLine);
    table.Add("VER", {FirmwareKind::CommandLine}, QrxVersion);
    table.AddFallback({FirmwareKind::CommandLine}, QrxBadCommand);
    table.Add(".VER", both, DotVer);
    table.Add("VER_", {FirmwareKind::Korvexia}, KorvexiaVersion);
    table.Add(".NOS", {FirmwareKind::Korvexia}, Nos);
    table.Add(".QUIT", {FirmwareKind::Korvexia}, Quit);
    table.Add("RFV", {FirmwareKind::Framework}, FrameworkRfv);
    table.Add("VER_", {FirmwareKind::Framework}, FrameworkVersion);
    table.Add(".INFO", both, InfoMode);
    table.Add("INF_", {FirmwareKind::Korvexia}, InfoNumber);
    table.Add("RIN", {FirmwareKind::Framework}, InfoNumber);
    table.Add("INF", {FirmwareKind::Framework}, InfoNumber);
}

}  // namespace orbiqa::sim
