/*
 * Sets up the program's settings store, its first-run check, the connection list, the preference
 * flags and the window kinds, in that order. On destruction it frees the list, closes only a store
 * it opened itself, and puts back the global flags saved at construction.
 */
#include "app/Application.h"

#include "app/WindowKinds.h"
#include "connections/PreferenceFlags.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"

namespace orbiqa {

Application::Application(const std::string& firstArgument) : FlagsBefore(GlobalFlags()) {
    if (!Settings()) {
        OpenSettings("Software\\Tarvex, Inc\\ZPR");
        OwnsStore = true;
    }
    CheckFirstRun(firstArgument);
    CreateConnectionList();
    LoadPreferenceFlags(*Settings());
    RegisterWindowKinds(Registry);
}

Application::~Application() {
    FreeConnectionList();
    if (OwnsStore) CloseSettings();
    GlobalFlags() = FlagsBefore;
}

}  // namespace orbiqa
