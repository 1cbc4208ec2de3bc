/*
 * Holds the process-wide flags in a function-local static; each load replaces all four flags at
 * once from a freshly loaded Preferences.
 */
#include "connections/PreferenceFlags.h"

#include "connections/Preferences.h"

namespace orbiqa {

PreferenceFlags& GlobalFlags() {
    static PreferenceFlags flags;
    return flags;
}

void LoadPreferenceFlags(const SettingsStore& store) {
    const Preferences p = Preferences::Load(store);
    GlobalFlags() = {p.DeleteConfirm, p.OverwriteConfirm, p.CheckPrompts, p.SaveFormsStates};
}

}  // namespace orbiqa
