// The workbench as the window benchmarks run it: offscreen, in a private settings store, with
// a simulated controller as the default connection "robot" and every question answered with
// its first button.
#pragma once

#include <QTemporaryDir>

#include <memory>

#include "ControllerSim.h"
#include "app/Application.h"
#include "connections/ConnectionSpec.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "shell/TMainForm.h"

namespace bench {

class FirstButton : public orbiqa::ConsolePrompts {
public:
    orbiqa::Answer Ask(orbiqa::MsgKind, const std::string&, const std::vector<orbiqa::Answer>& buttons) override {
        return buttons.empty() ? orbiqa::Answer::None : buttons.front();
    }
};

struct Workbench {
    // The controller paces its replies at rate; preferences can be set before the windows open.
    Workbench(const char* personality, int rate) : Sim(personality) {
        orbiqa::OpenSettingsFile(Home.path() + "/ZPR.ini");
        orbiqa::SetPrompts(&Prompts);
        Sim.Start();
        Sim.SetLineRate(rate);
        App = std::make_unique<orbiqa::Application>();
        orbiqa::Settings()->WriteString("Connections", "robot",
                                        orbiqa::ConnectionSpec::Serial(Sim.DevicePath(), rate).Format());
        orbiqa::Preferences::SetDefaultConnection(*orbiqa::Settings(), "robot");
        orbiqa::ConnectionList()->RefreshConnections();
        Main = std::make_unique<orbiqa::TMainForm>(App->Kinds());
        Main->LayoutPath = Home.path() + "/Desktop.tmp";
        Main->show();
    }
    ~Workbench() {
        Main->close();
        Main.reset();
        orbiqa::SetPrompts(nullptr);
    }

    QTemporaryDir Home;
    FirstButton Prompts;
    orbiqa::sim::ControllerSim Sim;
    std::unique_ptr<orbiqa::Application> App;
    std::unique_ptr<orbiqa::TMainForm> Main;
};

}  // namespace bench
