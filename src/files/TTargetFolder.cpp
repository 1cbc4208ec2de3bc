/*
 * Runs the file manager's folder commands on the target through the connection's Execute and reads
 * each reply for a refusal. Names go through AcceptCommandName before anything is sent, and a
 * batch is checked whole first, so a bad name sends no command at all. Delete, ChangeDir,
 * LeaveFirmware and EachName call Identify so the target's kind picks the command form or gates
 * the batch. A refused command in a batch does not stop the rest; its "NAME: reply" is collected
 * instead.
 */
#include "files/TTargetFolder.h"

#include "base/TextUtils.h"
#include "base/Timing.h"
#include "connections/TConnectionObject.h"
#include "files/FileNames.h"
#include "link/TRS232Connection.h"

namespace orbiqa {

namespace {

// Any body containing "Error" or "Bad" counts as refused, even when the target accepted the
// command.
bool Refused(const std::string& body) {
    return body.find("Error") != std::string::npos || body.find("Bad") != std::string::npos;
}

// "NAME: what the target said" for a command it refused or left unanswered; "" when taken.
std::string Refusal(const std::string& name, const ExecReply& reply) {
    // No prompt came back at all, so the command got no answer; this is checked before Accepted.
    if (reply.PromptSeen.empty()) return name + ": no reply";
    if (reply.Accepted && !Refused(reply.Body)) return {};
    // The trimmed body is the target's own words; an empty one becomes "refused".
    std::string said = TrimCrLf(reply.Body);
    return name + ": " + (said.empty() ? std::string("refused") : said);
}

}  // namespace

TTargetFolder::TTargetFolder(TConnectionObject& connection) : C(connection) {}

bool TTargetFolder::IsSerial() const {
    // Only the link's concrete type tells a serial link from the others.
    return dynamic_cast<TRS232Connection*>(C.Link.get()) != nullptr;
}

bool TTargetFolder::ChangeDir(const std::string& name) {
    // ".." goes through unchecked; every other name must pass AcceptCommandName.
    if (name != ".." && !AcceptCommandName(name)) return false;
    const int kind = C.Identify();
    if (!C.Link) return false;
    // The kind from Identify decides the second argument: false only for a legacy PQL target.
    C.Link->ChangeTargetDir(name, kind != tkLegacyPql);
    return true;
}

bool TTargetFolder::LeaveFirmware() {
    // Both commands go with a 0 wait; only the following Identify tells whether the command line
    // was reached.
    C.Execute(".nos\r", 0);
    C.Execute(".quit\r", 0);
    return C.Identify() == tkCommandLine;
}

std::string TTargetFolder::DeleteCommand(int kind, const Entry& entry) {
    // For example a folder "DATA" on a legacy PQL target gives "dos rd DATA\r", elsewhere "rmdir
    // DATA\r".
    if (kind == tkLegacyPql) return (entry.Folder ? "dos rd " : "dos del ") + entry.Name + "\r";
    return (entry.Folder ? "rmdir " : "del ") + entry.Name + "\r";
}

std::vector<std::string> TTargetFolder::Delete(const std::vector<Entry>& entries) {
    std::vector<std::string> refused;
    for (const Entry& entry : entries)
        if (!AcceptCommandName(entry.Name)) return refused;
    // Identified once, so every entry of the batch uses the same command form.
    const int kind = C.Identify();
    for (const Entry& entry : entries) {
        const std::string why = Refusal(entry.Name, C.Execute(DeleteCommand(kind, entry), 0));
        if (!why.empty()) refused.push_back(why);
    }
    return refused;
}

std::string TTargetFolder::Rename(const std::string& from, const std::string& to) {
    if (!AcceptCommandName(from) || !AcceptCommandName(to)) return {};
    // Only the body is looked at here, not Accepted or PromptSeen, unlike the batch commands.
    const ExecReply reply = C.Execute("move " + from + " " + to + "\r", 1000);
    return Refused(reply.Body) ? reply.Body : std::string();
}

std::string TTargetFolder::Copy(const std::string& from, const std::string& to) {
    if (!AcceptCommandName(from) || !AcceptCommandName(to)) return {};
    const ExecReply reply = C.Execute("copy " + from + " " + to + "\r", 100);
    return Refused(reply.Body) ? reply.PromptSeen + ": " + reply.Body : std::string();
}

bool TTargetFolder::Lock(const std::vector<std::string>& names, std::vector<std::string>& refused) {
    return EachName("lock", names, refused);
}

bool TTargetFolder::Unlock(const std::vector<std::string>& names, std::vector<std::string>& refused) {
    return EachName("unlock", names, refused);
}

bool TTargetFolder::EachName(const std::string& command, const std::vector<std::string>& names,
                             std::vector<std::string>& refused) {
    for (const std::string& name : names)
        if (!AcceptCommandName(name)) return false;
    // Names are checked before the target is identified; either check failing returns false with
    // nothing sent.
    if (C.Identify() != tkCommandLine) return false;
    for (const std::string& name : names) {
        const std::string why = Refusal(name, C.Execute(command + " " + name + "\r", 0));
        if (!why.empty()) refused.push_back(why);
    }
    return true;
}

}  // namespace orbiqa
