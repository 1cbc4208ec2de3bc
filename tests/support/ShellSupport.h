// The fixture of the window tests: a main window set up as the program sets it up, in a
// private settings store and documents folder, with the questions answered by script and
// the window kinds each test chooses.
#pragma once

#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "SimSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "app/WindowKinds.h"
#include "connections/Preferences.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "shell/TBaseConnectionForm.h"
#include "shell/TMainForm.h"
#include "shell/WindowRegistry.h"

namespace orbiqa::test {

// Waits until the binding a window started (it opens and identifies its connection on the
// line thread) has ended, and returns the window; other windows come back at once.
template <class W>
W* Bound(W* window) {
    if (auto* form = dynamic_cast<TBaseConnectionForm*>(static_cast<QObject*>(window))) {
        EXPECT_TRUE(QTest::qWaitFor([form] { return !form->IsConnecting(); }, 30000));
    }
    return window;
}

struct TestShell {
    // argument: the program's first argument ("/i" rebuilds the settings). The shell has no
    // kinds of window until the test registers them (WithProgramKinds: those of the program).
    explicit TestShell(const std::string& argument = "") : App(argument), Main(Kinds) {
        Main.LayoutPath = Docs.path() + "/Desktop.tmp";
    }
    // Whatever the test leaves open is closed with this answer to every question.
    ~TestShell() { Prompts.Script.assign(10, ClosingAnswer); }

    TestShell& WithProgramKinds() {
        RegisterWindowKinds(Kinds);
        return *this;
    }

    // Configures a connection to sim under name and makes it the default one.
    void DefaultConnectionTo(const sim::ControllerSim& sim, const std::string& name) {
        Settings()->WriteString("Connections", name, ConnectionTo(sim));
        Preferences::SetDefaultConnection(*Settings(), name);
        ConnectionList()->RefreshConnections();
    }

    Answer ClosingAnswer = Answer::Ok;
    QTemporaryDir Docs;
    RecordingPrompts Prompts;
    TempStore Store;
    Application App;
    WindowRegistry Kinds;
    TMainForm Main;
};

}  // namespace orbiqa::test
