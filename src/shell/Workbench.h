// What a child window may ask of the main window it lives in. The main window hands itself
// to each child it adds; a child outside a main window (a test's) has none.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace orbiqa {

class ICanLog;
class TMDIChild;

class IWorkbench {
public:
    virtual ~IWorkbench() = default;
    // The child windows, the active one first.
    virtual std::vector<TMDIChild*> ChildWindows() const = 0;
    // Opens a new child window of a kind; nullptr when this build has no such window.
    virtual TMDIChild* OpenWindow(int kindTag) = 0;
    // The folder the open dialog was last in.
    virtual QString LastOpenFolder() const = 0;
    // The new name of the connection the connection dialog just renamed; empty otherwise.
    virtual std::string RenamedConnection() const = 0;
    // Something changed that the enabling of the main window's commands depends on.
    virtual void CommandStatesChanged() = 0;
    // The terminal a tool logs to: the active child when it is one, else the only terminal;
    // with none or several it says "Active window is not a Terminal." and finds none.
    virtual ICanLog* TerminalForLogging() = 0;
    // A terminal command goes out: the status timer leaves the line alone for a few ticks.
    virtual void QuietStatusTimer(int ticks) = 0;
};

}  // namespace orbiqa
