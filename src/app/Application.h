// The workbench's set-up and tear-down around its main window: the settings store (rebuilt
// on a first run), the preference flags, the connection list, and the kinds of window.
#pragma once

#include <string>

#include "connections/PreferenceFlags.h"
#include "shell/WindowRegistry.h"

namespace orbiqa {

class Application {
public:
    // firstArgument is the program's first command-line argument ("/i" rebuilds the
    // settings). The program's store is opened unless one is open already (a test's own).
    explicit Application(const std::string& firstArgument = "");
    // Frees the connections, closes the store when it opened it and puts the flags back as
    // they were. The main window must be gone by then.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Every kind of child window of this build; tests may register their own.
    WindowRegistry& Kinds() { return Registry; }

private:
    bool OwnsStore = false;
    PreferenceFlags FlagsBefore;  // the program's flags as they were before this set-up
    WindowRegistry Registry;
};

}  // namespace orbiqa
