// The base of every tool window inside the main window: a file identity (name, modified,
// untitled, on a target), save and save-as with their questions, its block in the layout
// file, and the bounds it has in normal state.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "connections/ConnectionUse.h"

class QIODevice;
class QLabel;
class QMdiSubWindow;
class QStatusBar;
class QVBoxLayout;

class QAbstractButton;
class QKeyEvent;

namespace orbiqa {

class IWorkbench;
class TConnectionObject;

// Kind tags: they name a window's class in the layout file and are its help context.
enum KindTag : int {
    ktTerminal = 1,
    ktTextEditor = 2,
    ktFileManager = 3,
    ktDiagnostics = 4,
    ktSequencer = 5,
    ktControlPanel = 7,
    ktStations = 11,
    ktStatus = 12,
    ktErrorBrowser = 101,  // never written to the layout file
};

// A window offers the main window's commands beyond save-as and close through the small
// capabilities of shell/Capabilities.h.
class TMDIChild : public QWidget {
    Q_OBJECT
public:
    explicit TMDIChild(int kindTag, QWidget* parent = nullptr);
    ~TMDIChild() override;

    int KindTag() const { return Tag; }
    void SetKindTag(int tag) { Tag = tag; }

    int InitialClientHeight = 0;
    bool Modified = false;
    bool Untitled = true;
    std::string FileName;
    bool OnTarget = false;
    QRect NormalBounds;
    QString SaveFolder;  // initial folder of the save dialog

    // The connection this window uses, or nullptr. While bound, the window counts as a user
    // of the connection and keeps its object alive.
    TConnectionObject* Connection() const { return Bound.get(); }
    // Uses connection from now on (nullptr: none); the previous one closes when this window
    // was its last user.
    void UseConnection(TConnectionObject* connection);
    // The hold on the connection, for binding through the connection list.
    ConnectionUse& ConnectionHold() { return Bound; }

    // The main window this window lives in; nullptr outside one.
    IWorkbench* Workbench() const { return Host; }
    void SetWorkbench(IWorkbench* host) { Host = host; }

    // Called once the window sits in its frame inside the main window.
    virtual void FormCreate();
    // A window of one size: its frame neither resizes nor maximises (a maximised one would
    // float in an empty band). FormCreate does it for a window already of fixed size.
    void KeepFrameSize();

    void Save();
    void SaveAs();
    // Writes the window's content; false when the device took less than all of it.
    virtual bool WriteContent(QIODevice&) { return true; }
    // Why the content cannot be written as it stands (a character the file cannot hold);
    // empty when it can. Nothing is written then.
    virtual std::string UnstorableContent() const { return {}; }
    // Says why the content cannot be saved as name, when it cannot: true then.
    bool RefuseUnstorable(const std::string& name);
    bool SaveToFile(const std::string& name);
    bool LoadFromFile(const std::string& name);
    virtual void ReadContent(QIODevice&) {}
    // Shows a file of the host or of the controller's disk, as this kind of window does;
    // other windows open files through these without knowing the window's class.
    virtual void OpenHostFile(const std::string& path) { LoadFromFile(path); }
    virtual void OpenFromTarget(TConnectionObject* connection, const std::string& name, int64_t size);
    // Copies the target file name into the host file copy on the connection's line thread;
    // then loaded(copy) runs here. When the copy fails (the transfer has said why) or loaded
    // returns false, the window closes: no window is left behind. Closing the window
    // meanwhile asks "Cancel the running operation?".
    void FetchFromTarget(TConnectionObject* connection, const std::string& name, int64_t size,
                         const std::string& copy, std::function<bool(const std::string&)> loaded);
    // A fetch from the target runs.
    bool IsFetching() const { return Fetching; }
    // Copies the host file copy to the target as name on the connection's line thread; then
    // sent(whether it arrived) runs here, unless the window went. With removeCopy the copy
    // is deleted afterwards whatever happens. Closing the window meanwhile asks "Cancel the
    // running operation?".
    void SendToTarget(TConnectionObject* connection, const std::string& copy, const std::string& name,
                      bool removeCopy, std::function<void(bool)> sent);
    // A copy to the target runs.
    bool IsSending() const { return Sending; }
    virtual void SaveToTarget(TConnectionObject*, const std::string&) {}
    virtual void SetCaption();
    virtual bool SaveState(QIODevice& stream);
    virtual bool LoadState(QIODevice& stream);

    // The close question; true when the window may close.
    virtual bool CloseQuery();
    // The close was answered by cancelling the window's work: it closes by itself when that
    // work has ended.
    virtual bool ClosesWhenIdle() const { return false; }
    void MakeUniqueName();

    // The frame around this window inside the main window (nullptr before it is added).
    QMdiSubWindow* Frame() const;
    QStatusBar* StatusBar() const { return Status; }
    void SetPanelText(int panel, const QString& text);
    void SetPanelWidth(int panel, int width);
    QString PanelText(int panel) const;
    // Filled by subclasses: the area between a top strip and the status bar.
    QWidget* Panel() const { return Body; }
    QVBoxLayout* PanelLayout() const { return BodyLayout; }
    // The filter of the save dialog (the text editor sets its own).
    QString SaveFilter = "All files (*)";

    // Asks for the name to save under (a save-file dialog); tests replace it for a scope.
    using FileNameAsker = QString (*)(QWidget* parent, const QString& folder, const QString& name, const QString& filter);
    static FileNameAsker AskFileName;
    // Set by the main window once its close chain has asked this window already.
    bool ClosingConfirmed = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Alt and the underlined letter of a button of this window press that button while the
    // focus is in the window, ahead of the main window's menus with the same letter.
    void KeepButtonMnemonics();

private:
    bool Fetching = false;
    bool Sending = false;
    void CloseUnwanted();
    static void FitPanel(QLabel* panel);
    int Tag;
    QStatusBar* Status;
    QLabel* StatusPanels[3];
    QWidget* Body;
    QVBoxLayout* BodyLayout;
    QMdiSubWindow* WatchedFrame = nullptr;
    bool ButtonMnemonics = false;
    // The enabled, visible button of this window whose mnemonic key is, or nullptr.
    QAbstractButton* MnemonicButton(const QKeyEvent& key) const;
    ConnectionUse Bound;
    IWorkbench* Host = nullptr;
};

}  // namespace orbiqa
