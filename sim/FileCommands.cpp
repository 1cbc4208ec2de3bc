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
    // Refused too: a name whose symbolic link leads out of the disk, in either direction.
    std::string path;
    if (!c.Fw.Disk.HasDisk() || !c.Fw.Disk.Resolve(name, path, false)) return c.Error("Invalid file name");
    // A locked file is neither sent nor overwritten until it is unlocked.
    if (c.Fw.Disk.IsLocked(name)) return c.Error("Error: access denied");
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

// The disk commands answer on every firmware with a disk but KORVEXIA's own: its disk is
// reached from its command line (".nos", ".quit").
constexpr std::initializer_list<FirmwareKind> DiskKinds = {FirmwareKind::LegacyPql, FirmwareKind::CommandLine,
                                                           FirmwareKind::Framework, FirmwareKind::Unknown};

// The reply to a file command: the success text with ">", or the reason with "?".
std::string Reply(CommandContext& c, DiskResult result, const std::string& done, bool folder = false) {
    switch (result) {
        case DiskResult::Done: return c.Ok(done);
        case DiskResult::BadName: return c.Error("Bad file name");
        case DiskResult::NotFound: return c.Error(folder ? "Error: directory not found" : "Error: file not found");
        case DiskResult::Locked: return c.Error("Error: access denied");
        case DiskResult::Exists: return c.Error("Error: file exists");
        case DiskResult::NotEmpty: return c.Error("Error: directory not empty");
        case DiskResult::Failed: break;
    }
    return c.Error("Error: disk write failed");
}

// "word from to": the two names (the second holds whatever follows the first blank).
void SplitNames(const std::string& argument, std::string& from, std::string& to) {
    const size_t blank = argument.find(' ');
    from = argument.substr(0, blank);
    to = blank == std::string::npos ? "" : argument.substr(blank + 1);
    to.erase(0, to.find_first_not_of(' '));
}

std::optional<std::string> Dir(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk() || !c.Argument.empty()) return std::nullopt;
    return c.Ok(c.Fw.Disk.Listing());
}

// "CD" answers the current directory, "CD path" changes it.
std::optional<std::string> Cd(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    if (c.Argument.empty()) return c.Ok(c.Fw.Disk.CurrentDir());
    return c.Fw.Disk.ChangeDir(c.Argument) ? c.Ok("") : c.Error("Invalid directory");
}

std::optional<std::string> MakeDir(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    return Reply(c, c.Fw.Disk.MakeDir(c.Argument), "");
}

std::optional<std::string> RemoveDir(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    return Reply(c, c.Fw.Disk.RemoveDir(c.Argument), "", true);
}

std::optional<std::string> Del(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    return Reply(c, c.Fw.Disk.Delete(c.Argument), "");
}

// "MOVE from to": renames a file or folder, or moves a file into a folder.
std::optional<std::string> Move(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    std::string from, to;
    SplitNames(c.Argument, from, to);
    return Reply(c, c.Fw.Disk.Move(from, to), "1 file(s) moved");
}

// "COPY from to": a new file, or a copy into a folder under the same name.
std::optional<std::string> Copy(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    std::string from, to;
    SplitNames(c.Argument, from, to);
    return Reply(c, c.Fw.Disk.Copy(from, to), "1 file(s) copied");
}

// "LOCK name" hides a file from "dir" and keeps every command but "UNLOCK name" off it.
std::optional<std::string> LockOrUnlock(CommandContext& c) {
    if (!c.Fw.Disk.HasDisk()) return std::nullopt;
    return Reply(c, c.Word == "LOCK" ? c.Fw.Disk.Lock(c.Argument) : c.Fw.Disk.Unlock(c.Argument), "");
}

// The words that "DOS" puts in front of the disk commands as well.
const std::vector<std::pair<std::string, CommandTable::Handler>>& DiskWords() {
    static const std::vector<std::pair<std::string, CommandTable::Handler>> words{
        {"DIR", Dir},   {"CD", Cd},       {"MD", MakeDir}, {"MKDIR", MakeDir}, {"RD", RemoveDir},
        {"RMDIR", RemoveDir}, {"DEL", Del}, {"MOVE", Move}, {"COPY", Copy},
    };
    return words;
}

// "DOS CD path", "DOS RD name", "DOS DEL name", ...: the disk command after the word.
std::optional<std::string> Dos(CommandContext& c) {
    CommandContext inner(c.Fw, c.Argument);
    for (const auto& [word, run] : DiskWords())
        if (inner.Word == word) return run(inner);
    return std::nullopt;
}

}  // namespace

void AddFileCommands(CommandTable& table) {
    table.Add("UPLOAD", {FirmwareKind::LegacyPql}, PqlTransfer);
    table.Add("DOWNLOAD", {FirmwareKind::LegacyPql}, PqlTransfer);
    table.Add("TRANSFER", {FirmwareKind::CommandLine}, QrxTransfer);
    table.Add("\\TRANSFER", {FirmwareKind::Unknown, FirmwareKind::Framework}, BackslashTransfer);
    table.Add("\\LFT", {FirmwareKind::Unknown, FirmwareKind::Framework}, LftTransfer);
    for (const auto& [word, run] : DiskWords()) table.Add(word, DiskKinds, run);
    table.Add("DOS", DiskKinds, Dos);
    table.Add("LOCK", DiskKinds, LockOrUnlock);
    table.Add("UNLOCK", DiskKinds, LockOrUnlock);
}

}  // namespace orbiqa::sim
