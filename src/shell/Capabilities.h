// The main window's commands that a child window may offer. A window offers a command by
// deriving from its capability; the main window enables the command while the active window
// offers it and reaches it through the capability, so it knows no kind of window.
#pragma once

#include <string>

class QPrinter;
class QString;

namespace orbiqa {

class TMDIChild;

// File > Save.
class ICanSave {
public:
    virtual ~ICanSave() = default;
    virtual void SaveCommand() = 0;
};

// File > Print.
class ICanPrint {
public:
    virtual ~ICanPrint() = default;
    virtual void PrintTo(QPrinter& printer) = 0;
};

// Search > Find and Find Next: false when the text is not found.
class ICanFind {
public:
    virtual ~ICanFind() = default;
    virtual bool FindNext(const QString& text, bool matchCase, bool wholeWord) = 0;
};

// Edit > Select All.
class ICanSelectAll {
public:
    virtual ~ICanSelectAll() = default;
    virtual void SelectAll() = 0;
};

// Edit > Clear Window (Ctrl+L): empties the window's output pane.
class ICanClear {
public:
    virtual ~ICanClear() = default;
    virtual void ClearWindow() = 0;
};

// View > Refresh (F5), and the refresh after Close All.
class ICanRefresh {
public:
    virtual ~ICanRefresh() = default;
    virtual void Refresh() = 0;
};

// File > Logging > Start and Stop.
class ICanLog {
public:
    virtual ~ICanLog() = default;
    virtual bool IsLogging() const = 0;
    // Logging stopped by itself: the log file could not take a write.
    virtual bool LogStopped() const { return false; }
    virtual void StartLog() = 0;
    virtual void StopLog() = 0;
    // A line with the time in front into the log, while logging is on.
    virtual void LogLine(const std::string& text) = 0;
    // The file the log goes to (UTF-8); empty when not known.
    virtual std::string LogFilePath() const { return {}; }
};

// Shows a text handed to it, under a title: the error browser showing a target's reply.
class ICanShowText {
public:
    virtual ~ICanShowText() = default;
    virtual void LoadString(const std::string& text, const std::string& title) = 0;
};

// File > Send to Host, Send to Target and Send to Target As.
class ICanTransferFiles {
public:
    virtual ~ICanTransferFiles() = default;
    virtual void SendToHost() = 0;
    virtual void SendToTarget() = 0;
    virtual void SendToTargetAs() = 0;
    // Whether each command is on now: a window may switch them with the pane that has the
    // focus.
    virtual bool CanSendToHost() const { return true; }
    virtual bool CanSendToTarget() const { return true; }
    virtual bool CanSendToTargetAs() const { return true; }
};

// The file manager's open and delete commands of its pop-up menus (and Ctrl+O).
class ICanOpenAndDeleteFiles {
public:
    virtual ~ICanOpenAndDeleteFiles() = default;
    virtual void OpenTargetItem() = 0;
    virtual void OpenHostFile() = 0;
    virtual void DeleteOnHost() = 0;
    virtual void DeleteOnTarget() = 0;
};

// A window whose pane takes the edit keys itself (Ctrl+C, Ctrl+X and Ctrl+V go to the
// target): Cut, Copy, Paste and Select All stay off while it is active.
class IOwnsEditKeys {
public:
    virtual ~IOwnsEditKeys() = default;
};

// The capability C of a window, or nullptr when it does not offer it.
template <class C>
C* Capability(TMDIChild* window) {
    return dynamic_cast<C*>(window);
}

}  // namespace orbiqa
