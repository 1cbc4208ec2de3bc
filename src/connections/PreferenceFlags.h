// The four preferences the program keeps in memory, loaded at start and after each save of
// the preferences (a save stopped by a failed check leaves them as they were).
#pragma once

namespace orbiqa {

class SettingsStore;

struct PreferenceFlags {
    bool DeleteConfirm = true;
    bool OverwriteConfirm = true;
    // Learn the target's prompts on every open instead of assuming "\r\n>" and "\r\n?".
    bool CheckPrompts = false;
    bool SaveFormsStates = false;
};

// The program's flags; CheckPrompts stays off until they are first loaded.
PreferenceFlags& GlobalFlags();
void LoadPreferenceFlags(const SettingsStore& store);

}  // namespace orbiqa
