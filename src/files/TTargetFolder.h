// The file manager's commands on the target's working folder, without widgets: entering
// folders, leaving a running firmware for the command line, deleting, renaming, copying and
// locking files. Every name is checked before it goes into a command line.
#pragma once

#include <string>
#include <vector>

namespace orbiqa {

class TConnectionObject;

class TTargetFolder {
public:
    explicit TTargetFolder(TConnectionObject& connection);

    // The connection has a serial link (folders are listed again after a change).
    bool IsSerial() const;
    // Identifies the target and enters folder name (".." goes up): "CD name", or "DOS CD name"
    // for a legacy PQL target. False when the name is refused.
    bool ChangeDir(const std::string& name);
    // Stops a running KORVEXIA firmware (".nos", ".quit") and identifies the target again;
    // true when it is at its command line then.
    bool LeaveFirmware();

    struct Entry {
        std::string Name;
        bool Folder = false;
    };
    // Identifies the target and deletes each entry; returns "NAME: what the target said" for
    // each it refused or left unanswered. Nothing is sent when a name is refused.
    std::vector<std::string> Delete(const std::vector<Entry>& entries);
    // The delete command for a target of kind.
    static std::string DeleteCommand(int kind, const Entry& entry);
    // "move from to": empty when the target took it, else the reply body to show.
    std::string Rename(const std::string& from, const std::string& to);
    // "copy from to": empty when the target took it, else the prompt seen, ": " and the body.
    std::string Copy(const std::string& from, const std::string& to);
    // Hides each file from the listing ("lock name"), only on a target at its command line;
    // false when nothing was sent. refused gets "NAME: what the target said" for each the
    // target did not take.
    bool Lock(const std::vector<std::string>& names, std::vector<std::string>& refused);
    // Shows each file in the listing again ("unlock name"), as Lock hides it.
    bool Unlock(const std::vector<std::string>& names, std::vector<std::string>& refused);

private:
    // command ("lock", "unlock") with each name, as Lock says.
    bool EachName(const std::string& command, const std::vector<std::string>& names, std::vector<std::string>& refused);

private:
    TConnectionObject& C;
};

}  // namespace orbiqa
