// What the command layer knows of windows: a child window bound to a connection, and a
// terminal that takes streamed output. The shell's windows implement these.
#pragma once

#include <string>

class QObject;

namespace orbiqa {

class TConnectionObject;

// A child window that talks to a target through one connection (or none).
class IConnectionWindow {
public:
    virtual ~IConnectionWindow() = default;
    virtual TConnectionObject* Connection() const = 0;
    virtual void SetConnection(TConnectionObject* connection) = 0;
    // The window as an object, as it is named in a connection's TerminalForm.
    virtual QObject* WindowObject() = 0;
};

// A terminal window: the receiver of a connection's streamed output.
class ITerminalOutput {
public:
    virtual ~ITerminalOutput() = default;
    virtual void AppendOutput(const std::string& text) = 0;
};

// The child windows that are bound (or can be bound) to connections; each registers itself
// for its lifetime so that a connection is closed only when its last window leaves it.
void RegisterConnectionWindow(IConnectionWindow* window);
void UnregisterConnectionWindow(IConnectionWindow* window);
bool ConnectionInUseElsewhere(const IConnectionWindow* window, const TConnectionObject* connection);

}  // namespace orbiqa
