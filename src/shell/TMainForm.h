// The main window: the frame every tool window opens in, its menus, tool bar and status bar,
// the half-second status timer, the enabling of its commands, the close question and the
// window layout saved in "Desktop.tmp" (in the program's state folder).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "shell/Workbench.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace orbiqa {

class ICanLog;
class TMDIChild;
class TBaseConnectionForm;
class WindowRegistry;
class TConnectionObject;
class TProgForm;
class TFindDialog;

// The settings store, the connection list and the preference flags are set up before the
// window and torn down after it (app/Application); kinds says which child windows exist.
class TMainForm : public QMainWindow, public IWorkbench {
    Q_OBJECT
public:
    explicit TMainForm(const WindowRegistry& kinds, QWidget* parent = nullptr);
    ~TMainForm() override;

    bool TimerBusy = false;
    int SkipTicks = 0;
    std::string RenameHint;
    QRect NormalBounds;
    // The connection new windows open on in this run where the active window gives none (the
    // command line's --default-connection); empty: the Preferences' default connection.
    std::string RunConnection;
    std::string ProductName, VersionText, Copyright, Trademarks;
    QString OpenDialogFolder;  // the last folder and file name of the open dialog
    QString OpenDialogFileName;
    // Where the layout is kept; DefaultLayoutPath() unless a caller says otherwise.
    QString LayoutPath;
    // StateDir() + "Desktop.tmp".
    static QString DefaultLayoutPath();
    // What the empty workspace says to do first.
    static const QString StartHint;

    // Shows the window and restores the layout (FormShow).
    void FormShow();
    void UpdateCommandStates();
    void UpdateServoButtons();
    void RebuildEditMenu();
    // Gives every item of menu its short hint ("menuHint"), shown in the status bar while
    // the item is under the mouse; the items' own status tips (the long hints of the tool
    // buttons that share their actions) stay as they are.
    void SetMenuHints(QMenu* menu);
    static QString MenuHintOf(const QAction* action) { return action->property("menuHint").toString(); }
    static QString HintOf(const QString& caption);

    // Child windows in the main window's order: the active one first.
    std::vector<TMDIChild*> Children() const;
    TMDIChild* ActiveChild() const;
    // The text box the edit commands (cut, copy, paste) act on.
    QWidget* EditTarget() const;
    // Puts a new child window into the frame and runs its creation (and, for a connection
    // window, its show handling).
    TMDIChild* AddChild(TMDIChild* child);
    bool ShowExistingChild(int kindTag);
    // Creates a new child window of a kind by its tag; nullptr for kinds not built yet.
    TMDIChild* NewChild(int kindTag);
    // Opens a commands quick reference (0 robot, 1 prealigner); nullptr when it cannot load.
    class TCommandsForm* OpenQuickRef(int index);

    bool SaveLayout(const QString& path);
    bool RestoreLayout(const QString& path);

    // Commands that act on the active child or its target.
    void actCloseAllExecute();
    void actStopAllExecute();
    void actServoOnExecute();
    void actServoOffExecute();
    void actDateTimeExecute();
    void actLastErrorExecute();
    void FileSave1Execute();
    void Print1Click();
    void Find1Click();
    void FindNext();
    void EditSelectAllExecute();
    void Refresh1Click();
    void actLogOpenExecute();
    void actLogCloseExecute();
    // The window that File > Logging acts on: the active one when it logs, else the only one.
    ICanLog* TerminalForLogging() override;
    void actPreferencesExecute();
    void ConnectionMenuClick(const QString& name, bool isNew);
    // Opens a new text editor, when that window exists.
    void FileNew();

    QAction* Action(const QString& name) const;
    // The connection and logging panels of the status bar.
    class WorkbenchStatus* StatusPanels() const { return Status; }
    QMdiArea* Mdi() const { return MdiArea; }
    QMenu* EditSettingsMenu() const { return ComEditSettings; }
    QMenu* NewSettingsMenu() const { return ComNewSettings; }
    int ServoOffImage = 26;
    int ServoOnImage = 28;
    // The connection whose servo status is being read for the pictures.
    QPointer<TConnectionObject> ServoQueryOn;
    // The exit waits for this window, whose work it cancelled; it goes on when the window has.
    QPointer<TMDIChild> ExitWaitsFor;

    // The find dialog's state.
    QString FindText;
    bool FindMatchCase = false;
    bool FindWholeWord = false;

    // What happened to the layout file at the last close: saved, or why not.
    bool LayoutSaved = false;

    // IWorkbench
    std::vector<TMDIChild*> ChildWindows() const override;
    TMDIChild* OpenWindow(int kindTag) override;
    QString LastOpenFolder() const override;
    std::string RenamedConnection() const override;
    void CommandStatesChanged() override;
    void QuietStatusTimer(int ticks) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    // Size and place without a saved layout: most of the screen, centred.
    void PlaceOnFirstStart();
    void tmrMainStatUpdTimer();
    bool FormCloseQuery();
    QAction* MakeAction(const QString& name, const QString& caption, const QString& hint = "",
                        const QKeySequence& shortcut = {});
    TMDIChild* NewOrExisting(int kindTag, bool existingFirst);
    void Tile(Qt::Orientation orientation);
    TConnectionObject* KorvexiaTarget() const;
    void ReloadAllConnectionWindows();

    QMdiArea* MdiArea;
    QTimer tmrMainStatUpd;
    std::map<QString, QAction*> Actions;
    QMenu* ComNewSettings = nullptr;
    QMenu* ComEditSettings = nullptr;
    QMenu* SendToMenu = nullptr;
    QMenu* LoggingMenu = nullptr;
    QToolBar* ToolBar = nullptr;
    TFindDialog* FindDialog1 = nullptr;
    class WorkbenchStatus* Status = nullptr;
    const WindowRegistry& Kinds;
};

}  // namespace orbiqa
