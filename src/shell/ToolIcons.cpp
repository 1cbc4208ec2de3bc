/*
 * Maps main-window command names to icons. A command prefers the desktop theme's icon when the
 * table names one and the theme has it; otherwise it gets a compiled-in drawing under
 * ":/icons/actions/". Every icon load goes through Resource, which registers the compiled
 * resources once before the first lookup. ServoIcon picks one of four servo drawings by number.
 */
#include "shell/ToolIcons.h"

#include <map>

// The drawings are compiled into the library; a static library must register them by hand.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace orbiqa {

namespace {

struct IconSource {
    const char* Theme;  // a standard name of the freedesktop icon theme; nullptr: ours only
    const char* Own;    // our drawing
};

// Built once on first use; an action name that is not a key here gets a null icon from ActionIcon.
const std::map<QString, IconSource>& Sources() {
    static const std::map<QString, IconSource> sources = {
        {"FileNew1", {"document-new", "document-new"}},
        {"FileSave1", {"document-save", "document-save"}},
        {"Print1", {"document-print", "document-print"}},
        {"EditCut1", {"edit-cut", "cut"}},
        {"EditCopy1", {"edit-copy", "copy"}},
        {"EditPaste1", {"edit-paste", "paste"}},
        {"Find1", {"edit-find", "edit-find"}},
        {"Connect", {"utilities-terminal", "terminal"}},
        {"actPreferences", {"preferences-system", "preferences"}},
        {"actFileManager", {nullptr, "file-manager"}},
        {"StationsClick", {nullptr, "stations"}},
        {"StatusClick", {nullptr, "status"}},
        {"actDiagnostic", {nullptr, "diagnostics"}},
        {"SequencerAction", {nullptr, "sequencer"}},
        {"ControlPanel", {nullptr, "control-panel"}},
        {"actStopAll", {nullptr, "stop"}},
        {"actDateTime", {nullptr, "clock"}},
        {"actLastError", {nullptr, "last-error"}},
        {"Cascade", {nullptr, "cascade"}},
        {"TileHorizontally", {nullptr, "tile-horizontal"}},
        {"TileVertically", {nullptr, "tile-vertical"}},
    };
    return sources;
}

QIcon Resource(const QString& path) {
    // The static initializer runs InitIconResources exactly once, before the first QIcon is read
    // from the resources, whichever public function is called first.
    static const bool registered = (InitIconResources(), true);
    (void)registered;
    return QIcon(path);
}

}  // namespace

QIcon ApplicationIcon() { return Resource(":/icons/orbiqa.svg"); }

QIcon OwnIcon(const QString& name) { return Resource(":/icons/actions/" + name + ".svg"); }

QIcon ActionIcon(const QString& actionName) {
    const auto it = Sources().find(actionName);
    // A command missing from the table has no icon, so a null QIcon is returned.
    if (it == Sources().end()) return {};
    const IconSource& source = it->second;
    // Entries with a null Theme skip the theme lookup and always use the compiled-in drawing.
    if (source.Theme && QIcon::hasThemeIcon(source.Theme)) return QIcon::fromTheme(source.Theme);
    return OwnIcon(source.Own);
}

QIcon ServoIcon(int image) {
    switch (image) {
        case 27: return OwnIcon("servo-off-lit");
        case 28: return OwnIcon("servo-on");
        case 29: return OwnIcon("servo-on-lit");
        // Every number other than 27, 28 and 29, including 26 and out-of-range values, gives
        // "servo-off".
        default: return OwnIcon("servo-off");
    }
}

}  // namespace orbiqa
