// The global list of configured connections and their connection objects ("[none]" has
// none), its upkeep when the "Connections" section changes, the stop sent to every open
// target, and the binding of windows to connections. The list shares its objects with the
// windows that use them (ConnectionUse), so an entry that goes away never leaves a window
// holding a freed object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace orbiqa {

class ConnectionUse;
class TConnectionObject;
struct ConnectReport;

class TConnectionList {
public:
    TConnectionList() = default;
    ~TConnectionList();
    TConnectionList(const TConnectionList&) = delete;
    TConnectionList& operator=(const TConnectionList&) = delete;

    void AddConnections();
    // Brings the list in line with one change of the "Connections" section; true when it
    // changed something.
    bool RefreshConnections();
    void RemoveConnections();
    // The emergency stop of every open target (the terminal's and the main window's F9).
    void StopAll();

    int Count() const { return int(Entries.size()); }
    // Some connection has its link open, or a window holds it (its connect may be opening the
    // link right now): there may be a target to stop.
    bool AnyInUse() const;
    const std::string& Name(int index) const { return Entries[size_t(index)].Name; }
    TConnectionObject* Object(int index) const { return Entries[size_t(index)].Object.get(); }
    std::shared_ptr<TConnectionObject> Share(int index) const { return Entries[size_t(index)].Object; }
    // Index of a name, compared case-insensitively; -1 when absent.
    int IndexOf(const std::string& name) const;

private:
    struct Entry {
        std::string Name;
        std::shared_ptr<TConnectionObject> Object;
    };
    static std::shared_ptr<TConnectionObject> MakeObject(const std::string& name);
    void Sort();

    std::vector<Entry> Entries;
};

// The program's list: created by the main window after the store is open, freed before
// the store is closed. nullptr outside that time.
TConnectionList* ConnectionList();
void CreateConnectionList();
void FreeConnectionList();

// Moves a window's hold to the connection of list entry index ("[none]" holds none): the
// previous connection stops streaming to window and closes when window was its last user;
// the new one is opened, which identifies the target, and pinged by a job on its line thread
// (TConnectionObject::Connect: the connecting display shows meanwhile, and a failure is
// told). done runs on the window thread when that has ended, unless window went meanwhile;
// at once for "[none]".
void BindConnection(TConnectionList& list, int index, ConnectionUse& use, QObject* window,
                    std::function<void(const ConnectReport&)> done = {});

}  // namespace orbiqa
