// The workbench's command line: the terminals it opens at start (the demo's) on simulated
// controllers, tiled, and its usage errors.
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "ControllerSim.h"
#include "../support/ShellSupport.h"
#include "app/CommandLine.h"
#include "connections/TConnectionObject.h"
#include "terminal/ui/TTerminal.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

WorkbenchOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "orbiqa");
    std::vector<char*> argv;
    // The pointers point into the strings of the by-value args; they stay valid because args is
    // not resized after this loop and lives until ParseWorkbenchOptions returns.
    for (std::string& a : args) argv.push_back(a.data());
    return ParseWorkbenchOptions(int(argv.size()), argv.data());
}

}  // namespace

TEST(WorkbenchCommandLine, OpensATerminalOnEachNamedConnectionSideBySide) {
    // They are declared before the shell, so C++ destroys them after it.
    ControllerSim robot("framework-current"), prealigner("korvexia-prealigner");  // outlive the windows
    ASSERT_TRUE(robot.Start());
    ASSERT_TRUE(prealigner.Start());
    TestShell s;
    s.WithProgramKinds();
    Settings()->WriteString("Connections", "Sim robot", ConnectionTo(robot));
    Settings()->WriteString("Connections", "Sim prealigner", ConnectionTo(prealigner));
    for (int i = 0; i < 2; ++i) ConnectionList()->RefreshConnections();  // one new name a call
    s.Main.resize(1000, 700);
    s.Main.show();

    // Three names are asked for, and the middle one is not in the settings. The two windows that
    // open should keep the order of the named connections.
    const WorkbenchOptions options = Parse({"--open-terminal", "Sim robot", "--open-terminal", "Not configured",
                                            "--open-terminal", "Sim prealigner", "--tile"});
    ASSERT_TRUE(options.Error.empty());
    OpenRequestedWindows(s.Main, options);

    const QList<QMdiSubWindow*> frames = s.Main.Mdi()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(frames.size(), 2);  // no window for a connection that is not there
    const char* const names[2] = {"Sim robot", "Sim prealigner"};
    for (int i = 0; i < 2; ++i) {
        // qobject_cast yields null when the frame holds something other than a TTerminal, and the
        // assertion then stops the test.
        auto* terminal = qobject_cast<TTerminal*>(frames[i]->widget());
        ASSERT_NE(terminal, nullptr);
        ASSERT_NE(terminal->Connection(), nullptr);
        EXPECT_EQ(terminal->cbConnections->currentText(), names[i]);
        // The controller's prompt, its answer to the terminal's first CR.
        EXPECT_TRUE(WaitUntil([terminal] { return terminal->redTermWin->toPlainText().contains(">"); }))
            << names[i];
    }
    // With --tile, each frame should fill the viewport's full height, and the second should start
    // where the first ends. WaitUntil allows for the layout being applied from the event loop.
    const int height = s.Main.Mdi()->viewport()->height();
    EXPECT_TRUE(WaitUntil([&] { return frames[0]->height() == height && frames[1]->height() == height; }));
    EXPECT_EQ(frames[0]->x(), 0);
    EXPECT_EQ(frames[1]->x(), frames[0]->width());
    // Closing every frame and letting the events run leaves no active window, which the
    // --default-connection check below relies on.
    for (QMdiSubWindow* w : frames) w->close();
    QApplication::processEvents();

    // --default-connection: a new window, with none active, opens on it; the Preferences'
    // default stays as it was.
    const std::string stored = Settings()->ReadString("Preferences", "DefaultConnection", "");
    // Only --default-connection is passed, so no terminals open here; it only sets what a later
    // new window uses.
    OpenRequestedWindows(s.Main, Parse({"--default-connection", "Sim prealigner"}));
    // A fresh terminal with no active window to copy from should pick the command line's default
    // connection.
    auto* terminal = qobject_cast<TTerminal*>(Bound(s.Main.NewChild(ktTerminal)));
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->cbConnections->currentText(), "Sim prealigner");
    // The command-line default must not be written to the Preferences, so the stored value read
    // before is unchanged.
    EXPECT_EQ(Settings()->ReadString("Preferences", "DefaultConnection", ""), stored);
    // Deleting the frame takes the terminal window with it.
    delete terminal->Frame();
}

TEST(WorkbenchCommandLine, ReadsItsOptionsAndLeavesOthersToTheSettingsAndTheToolkit) {
    // None of these arguments belong to the workbench, so they yield no error, no flags and no
    // terminals.
    const WorkbenchOptions plain = Parse({"/i", "-style", "fusion"});
    EXPECT_TRUE(plain.Error.empty());
    EXPECT_FALSE(plain.Help || plain.Version || plain.CheckData || plain.Tile);
    EXPECT_TRUE(plain.Terminals.empty());
    EXPECT_TRUE(Parse({"--version"}).Version);
    EXPECT_TRUE(Parse({"--help"}).Help);
    EXPECT_TRUE(Parse({"--check-data"}).CheckData);
    // A missing name and an empty name give the same error.
    for (const auto& args : {std::vector<std::string>{"--open-terminal"}, {"--open-terminal", ""}})
        EXPECT_EQ(Parse(args).Error, "--open-terminal needs a connection name");
    EXPECT_EQ(Parse({"--default-connection", "Sim robot"}).DefaultConnection, "Sim robot");
    EXPECT_EQ(Parse({"--default-connection"}).Error, "--default-connection needs a connection name");
}
