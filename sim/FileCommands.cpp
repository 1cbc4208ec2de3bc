// The disk commands and each firmware's transfer commands.
#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

// "OPTION name": the option upper-cased, and the name after it without leading blanks.
void SplitOption(const std::string& argument, std::string& option, std::string& name) {
    option = UpperCase(argument.substr(0, argument.find(' ')));
    name = argument.find(' ') == std::string::npos ? "" : argument.substr(argument.find(' ') + 1);
    name.erase(0, name.find_first_not_of(' '));
}

std::string StartTransfer(CommandContext& c, bool toHost, const std::string& name) {
    if (!c.Fw.Disk.HasDisk() || !TargetDisk::IsShortName(UpperCase(name)))
        return c.Error("Invalid file name");
    c.Fw.RequestedTransfer = {true, toHost, name};
    return std::string();  // the block transfer follows at once, without a prompt
}

// PQL: "upload name", "download name".
std::optional<std::string> PqlTransfer(CommandContext& c) {
    return StartTransfer(c, c.Word == "UPLOAD", c.Argument);
}

// QRX: "transfer /s name", "transfer /r name".
std::optional<std::string> QrxTransfer(CommandContext& c) {
    std::string option, name;
    SplitOption(c.Argument, option, name);
    if (option != "/S" && option != "/R") return std::nullopt;
    return StartTransfer(c, option == "/S", name);
}

// FRAMEWORK and unknown: "\transfer /s name", "\transfer /r name".
std::optional<std::string> BackslashTransfer(CommandContext& c) {
    return QrxTransfer(c);
}

// FRAMEWORK and unknown: "\lft s name", "\lft r name".
std::optional<std::string> LftTransfer(CommandContext& c) {
    std::string option, name;
    SplitOption(c.Argument, option, name);
    if (option != "S" && option != "R") return std::nullopt;
    return StartTransfer(c, option == "S", name);
}

std::optional<std::string> Dir(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk() || !c.Argument.empty()) return std::nullopt;
    return c.Ok(c.Fw.Disk.Listing());
}

// "CD" answers the current directory, "CD path" changes it.
std::string ChangeDir(CommandContext& c, const std::string& path) {
    if (path.empty()) return c.Ok(c.Fw.Disk.CurrentDir());
    return c.Fw.Disk.ChangeDir(path) ? c.Ok("") : c.Error("Invalid directory");
}

std::optional<std::string> Cd(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    return ChangeDir(c, c.Argument);
}

// "DOS CD path": the same as "CD path".
std::optional<std::string> Dos(CommandContext& c) {
    std::string option, name;
    SplitOption(c.Argument, option, name);
    if (!c.Fw.Disk.HasDisk() || option != "CD") return std::nullopt;
    return ChangeDir(c, name);
}

std::optional<std::string> Del(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    return c.Fw.Disk.Delete(c.Argument) ? c.Ok("") : c.Error("File not found");
}

// "MOVE from to".
std::optional<std::string> Move(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    std::string option, to;
    SplitOption(c.Argument, option, to);
    const std::string from = c.Argument.substr(0, c.Argument.find(' '));
    return c.Fw.Disk.Move(from, to) ? c.Ok("") : c.Error("Unable to move " + from);
}

}  // namespace

void AddFileCommands(CommandTable& table) {
    table.Add("UPLOAD", {FirmwareKind::LegacyPql}, PqlTransfer);
    table.Add("DOWNLOAD", {FirmwareKind::LegacyPql}, PqlTransfer);
    table.Add("TRANSFER", {FirmwareKind::CommandLine}, QrxTransfer);
    table.Add("\\TRANSFER", {FirmwareKind::Unknown, FirmwareKind::Framework}, BackslashTransfer);
    table.Add("\\LFT", {FirmwareKind::Unknown, FirmwareKind::Framework}, LftTransfer);
    table.Add("DIR", Dir);
    table.Add("CD", Cd);
    table.Add("DOS", Dos);
    table.Add("DEL", Del);
    table.Add("MOVE", Move);
}

}  // namespace orbiqa::sim
