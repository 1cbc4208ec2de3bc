#include "connections/PreferenceFlags.h"

#include "connections/SettingsStore.h"

namespace orbiqa {

PreferenceFlags& GlobalFlags() {
    static PreferenceFlags flags;
    return flags;
}

void LoadPreferenceFlags(const SettingsStore& store) {
    PreferenceFlags& f = GlobalFlags();
    f.DeleteConfirm = store.ReadInteger("Preferences", "DeleteConfirm", 1) == 1;
    f.OverwriteConfirm = store.ReadInteger("Preferences", "OverwriteConfirm", 1) == 1;
    f.CheckPrompts = store.ReadInteger("Preferences", "CheckPrompts", 0) == 1;
    f.SaveFormsStates = store.ReadInteger("Preferences", "SaveFormsStates", 0) == 1;
}

}  // namespace orbiqa
