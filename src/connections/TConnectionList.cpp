#include "connections/TConnectionList.h"

#include <algorithm>
#include <cctype>

#include "connections/ConnectionUse.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "base/TextUtils.h"

namespace orbiqa {

namespace {

std::unique_ptr<TConnectionList> g_list;

}  // namespace

TConnectionList::~TConnectionList() { RemoveConnections(); }

std::shared_ptr<TConnectionObject> TConnectionList::MakeObject(const std::string& name) {
    if (name == "[none]") return nullptr;
    return std::make_shared<TConnectionObject>(name);
}

void TConnectionList::Sort() {
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const Entry& a, const Entry& b) { return CompareNames(a.Name, b.Name) < 0; });
}

int TConnectionList::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < Entries.size(); ++i)
        if (SameNameIgnoringCase(Entries[i].Name, name)) return int(i);
    return -1;
}

void TConnectionList::AddConnections() {
    LoadSectionKeys("Connections");
    const std::vector<std::string> dropped = NamesDifferingInCaseOnly("Connections");
    if (!dropped.empty()) {
        std::string names;
        for (const std::string& name : dropped) names += (names.empty() ? "" : ", ") + name;
        Prompts().Message(MsgKind::Warning, "Connection names that differ only in case are one name; these are not used: " +
                                                names + ".");
    }
    for (const std::string& name : ConnectionNames()) Entries.push_back({name, MakeObject(name)});
}

bool TConnectionList::RefreshConnections() {
    SettingsStore* store = Settings();
    if (!store) return false;
    LoadSectionKeys("Connections");
    const std::vector<std::string> names = ConnectionNames();
    bool added = false;
    for (const std::string& name : names) {
        const std::string value = store->ReadString("Connections", name, "");
        const int index = IndexOf(name);
        if (index < 0) {
            // A new name; the same call goes on to drop a name that is gone, so a rename
            // leaves no trace of the old name.
            Entries.push_back({name, MakeObject(name)});
            Sort();
            added = true;
            break;
        }
        TConnectionObject* object = Object(index);
        if (object && object->ConnectionString != value) {
            // Only a connection that was open opens again with its new settings: an unused
            // one must not take its port from another program.
            const bool wasOpen = object->IsOpen();
            object->Close();
            object->ConnectionString = value;
            if (wasOpen) object->Connect(nullptr);
            return true;
        }
    }
    for (size_t i = 0; i < Entries.size(); ++i) {
        const bool present = std::any_of(names.begin(), names.end(),
                                         [&](const std::string& n) { return SameNameIgnoringCase(n, Entries[i].Name); });
        if (!present) {
            Entries.erase(Entries.begin() + long(i));
            return true;
        }
    }
    return added;
}

void TConnectionList::RemoveConnections() {
    // Each object closes its link as it goes, unless a window still holds it.
    while (!Entries.empty()) Entries.erase(Entries.begin());
}

bool TConnectionList::AnyInUse() const {
    for (const Entry& entry : Entries)
        if (entry.Object && (entry.Object->Users() > 0 || entry.Object->IsOpen())) return true;
    return false;
}

void TConnectionList::StopAll() {
    // Every stop goes out first, whatever each connection is doing; the replies are read
    // afterwards, so no target waits for another's answer or for a command to end.
    std::vector<TConnectionObject*> stopped;
    for (const Entry& entry : Entries)
        if (entry.Object && entry.Object->SendStop()) stopped.push_back(entry.Object.get());
    for (TConnectionObject* object : stopped) object->CollectStopReply();
}

TConnectionList* ConnectionList() { return g_list.get(); }
void CreateConnectionList() {
    g_list = std::make_unique<TConnectionList>();
    g_list->AddConnections();
}
void FreeConnectionList() { g_list.reset(); }

// --- Windows --------------------------------------------------------------------------------

void BindConnection(TConnectionList& list, int index, ConnectionUse& use, QObject* window,
                    std::function<void(const ConnectReport&)> done) {
    if (index < 0 || index >= list.Count()) return;
    if (use) use->DetachTerminal(window);
    use.Reset();  // closes it when this was its last user, even to bind it again (reconnect)
    use = ConnectionUse(list.Object(index));
    // Open, identify and ping, with the connecting display and its Cancel; a failure says
    // what was tried.
    if (use) use->Connect(window, std::move(done));
    else if (done) done(ConnectReport{});
}

}  // namespace orbiqa
