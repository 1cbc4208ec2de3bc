/*
 * Builds the main window: a workspace of child tool windows, a set of named actions shared by the
 * menus, the tool bar and the keys, and the commands that act on the active child or on its
 * connection. The constructor makes every action first and then builds the menus and the tool bar
 * from them by name through Action, so BuildActions must run before BuildMenus and BuildToolBar.
 * Commands reach a child only through the Capability interfaces of ActiveChild, never through its
 * class. A half-second timer calls UpdateCommandStates to keep enabling, tool tips and the status
 * strip in step with the active child, the focus and the clipboard. Closing asks each child first,
 * then saves the layout, then closes the children.
 */
#include "shell/TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "base/TextUtils.h"
#include "base/ProgramInfo.h"
#include "base/Timing.h"
#include "connections/PreferenceFlags.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "connections/ui/TPreferencesDlg.h"
#include "connections/ui/TRS232SettingsDlg.h"
#include "shell/Capabilities.h"
#include "shell/LayoutFile.h"
#include "shell/TAboutBox.h"
#include "shell/TBaseConnectionForm.h"
#include "shell/TCommandsForm.h"
#include "shell/TFindDialog.h"
#include "shell/TMDIChild.h"
#include "shell/Manual.h"
#include "shell/ToolIcons.h"
#include "shell/WindowArrangement.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkbenchStatus.h"

namespace orbiqa {

namespace {
// Shown when a file-manager command runs while another kind of window is active. The transfer
// commands always show it; fileCommand shows it only when sayWhenNot is set.
const char* const NotFromFileManager = "Confusion: Not coming from File Manager...";

// The workspace; while no window is open it says what to do first.
class TWorkspace : public QMdiArea {
public:
    using QMdiArea::QMdiArea;

protected:
    // The base paints the workspace first. The hint is drawn only while no sub-window is open: in
    // the disabled text colour made lighter, at 1.15 times the font size (10 pt becomes 11.5 pt),
    // word-wrapped and centred in the viewport with a 24-pixel margin on every side.
    void paintEvent(QPaintEvent* event) override {
        QMdiArea::paintEvent(event);
        if (!subWindowList().isEmpty()) return;
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText).lighter(170));
        QFont font = painter.font();
        font.setPointSizeF(font.pointSizeF() * 1.15);
        painter.setFont(font);
        painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, TMainForm::StartHint);
    }
};

}  // namespace

// The hint that the empty workspace paints; it is kept as a static member so that TWorkspace can
// reach it.
const QString TMainForm::StartHint =
    "Connect to a controller: Connection > Terminal, then pick its connection in the Target box.\n"
    "A new controller port: Connection > New > RS-232.\n\n"
    "No controller at hand? Start a simulated one in a shell:\n"
    "orbiqa-sim --personality korvexia --register COM17 --connection \"Sim robot\"\n"
    "and pick \"Sim robot\" in a terminal.";

// Construction order matters. The actions must exist before the menus and the tool bar that look
// them up by name, ComEditSettings must exist before RebuildEditMenu fills it, and the menus must
// be complete before SetMenuHints walks them.
TMainForm::TMainForm(const WindowRegistry& kinds, QWidget* parent) : QMainWindow(parent), Kinds(kinds) {
    TimerBusy = false;
    SkipTicks = 0;
    RenameHint.clear();
    setWindowTitle("Tarvex Orbiqa");
    setWindowIcon(ApplicationIcon());
    MdiArea = new TWorkspace(this);
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    // Runs on every activation change, including a null w when no sub-window is active, so
    // enabling follows the front window at once rather than waiting for the next timer tick.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        UpdateCommandStates();
        // A connection window that becomes active shows its target's servo state.
        if (w && dynamic_cast<TBaseConnectionForm*>(w->widget())) UpdateServoButtons();
    });
    // Read in FormShow and written in closeEvent, unless something replaces it in between.
    LayoutPath = DefaultLayoutPath();

    const VersionInfo info = ReadVersionInfo();
    ProductName = info.ProductName;
    VersionText = info.Version;
    Copyright = info.Copyright;
    Trademarks = info.Trademarks;

    BuildActions();
    BuildMenus();
    BuildToolBar();
    statusBar()->showMessage("");
    Status = new WorkbenchStatus(statusBar());
    // Fills Connection > Edit/Delete; the same call runs again after each accepted connection
    // dialog.
    RebuildEditMenu();
    // Only the items present now get a menuHint. Items added later, such as the Window menu's
    // child entries or a rebuilt Edit/Delete list, keep their plain status tips in eventFilter.
    for (QAction* top : menuBar()->actions())
        if (top->menu()) SetMenuHints(top->menu());

    // The timer fires every 500 ms. QuietStatusTimer can make it skip ticks, and
    // tmrMainStatUpdTimer restarts it after each update.
    tmrMainStatUpd.setInterval(500);
    connect(&tmrMainStatUpd, &QTimer::timeout, this, &TMainForm::tmrMainStatUpdTimer);
    tmrMainStatUpd.start();
    // Sets a default geometry; a saved layout restored in FormShow replaces it.
    PlaceOnFirstStart();
    UpdateCommandStates();
}

TMainForm::~TMainForm() {
    // Stopped first so that no status tick runs while the sub-windows are being deleted below.
    tmrMainStatUpd.stop();
    // The children go before the rest of the window; the application then frees the
    // connections they used and closes the store.
    for (QMdiSubWindow* w : MdiArea->subWindowList()) delete w;
}

// The hint is split on '|'. The text before the first '|' becomes the tool tip, or the caption
// without its '&' when that text is empty, and the text after the last '|' becomes the status tip.
// "Save|Save current file" gives the tool tip "Save" and the status tip "Save current file". A
// hint with no '|', such as "Turn servo loop ON", gives both tips the same text. An empty hint
// gives HintOf(caption) as the tool tip and an empty status tip. A name used twice replaces the
// earlier map entry.
QAction* TMainForm::MakeAction(const QString& name, const QString& caption, const QString& hint,
                               const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    const QString longHint = hint.section('|', -1);
    action->setToolTip(hint.section('|', 0, 0).isEmpty() ? HintOf(caption) : hint.section('|', 0, 0));
    action->setStatusTip(longHint);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    Actions[name] = action;
    return action;
}

// Returns nullptr for a name that MakeAction never registered. Callers here use the result
// directly, so every name passed must match one in BuildActions exactly.
QAction* TMainForm::Action(const QString& name) const {
    const auto it = Actions.find(name);
    return it == Actions.end() ? nullptr : it->second;
}

void TMainForm::BuildActions() {
    // Connects an action's triggered signal to a member function or a lambda, with this as the
    // context, so the connection ends with the window.
    auto on = [this](QAction* a, auto fn) { connect(a, &QAction::triggered, this, fn); };
    on(MakeAction("FileNew1", "&New", "New|Create a new file", QKeySequence("Ctrl+N")), &TMainForm::FileNew);
    on(MakeAction("FileClose1", "&Close", "Close|Close current file"), [this] { MdiArea->closeActiveSubWindow(); });
    on(MakeAction("FileSave1", "&Save", "Save|Save current file", QKeySequence("Ctrl+S")), &TMainForm::FileSave1Execute);
    on(MakeAction("actFileManager", "&File Manager", "File Manager"), [this] { NewOrExisting(ktFileManager, true); });
    // The file manager's commands act on the active child when it is a file manager; an
    // error inside the file manager's operation ends there.
    auto transfer = [this](void (ICanTransferFiles::*command)()) {
        // Each call builds a new closure that captures which member of ICanTransferFiles to run.
        // The capability is looked up again at each trigger, so the command always acts on
        // whichever window is active at that moment.
        return [this, command] {
            auto* files = Capability<ICanTransferFiles>(ActiveChild());
            if (!files) {
                Prompts().Message(MsgKind::Information, NotFromFileManager);
                return;
            }
            // Exceptions from the file manager's command are swallowed here so that they do not
            // leave the Qt slot.
            try {
                (files->*command)();
            } catch (...) {
            }
        };
    };
    // Like transfer, but the "not from File Manager" message is optional. Only the target open
    // shows it, because that command has Ctrl+O reachable from any window.
    auto fileCommand = [this](void (ICanOpenAndDeleteFiles::*command)(), bool sayWhenNot) {
        return [this, command, sayWhenNot] {
            auto* files = Capability<ICanOpenAndDeleteFiles>(ActiveChild());
            if (!files) {
                if (sayWhenNot) Prompts().Message(MsgKind::Information, NotFromFileManager);
                return;
            }
            try {
                (files->*command)();
            } catch (...) {
            }
        };
    };
    on(MakeAction("actSendToHost", "&Send to Host", "Get a file from the target", QKeySequence("Ctrl+H")),
       transfer(&ICanTransferFiles::SendToHost));
    on(MakeAction("actSendToTarg", "&Target", "Send file to target with same name", QKeySequence("Ctrl+T")),
       transfer(&ICanTransferFiles::SendToTarget));
    on(MakeAction("actSendTargAs", "Send to Target &As", "Send to target with new name"),
       transfer(&ICanTransferFiles::SendToTargetAs));
    // On no menu: the file manager's pop-up menus and Ctrl+O. Only the target's open has the
    // key, so that Ctrl+O is never ambiguous.
    on(MakeAction("UploadOpenDirect", "&Open", "Load file into editor", QKeySequence("Ctrl+O")),
       fileCommand(&ICanOpenAndDeleteFiles::OpenTargetItem, true));
    // Has no shortcut, so it is reached only from the file manager's pop-up menus.
    on(MakeAction("OpenDirect", "&Open", "Load file into editor"), fileCommand(&ICanOpenAndDeleteFiles::OpenHostFile, false));
    on(MakeAction("DeleteHost", "&Delete"), fileCommand(&ICanOpenAndDeleteFiles::DeleteOnHost, false));
    on(MakeAction("DeleteTarget", "&Delete"), fileCommand(&ICanOpenAndDeleteFiles::DeleteOnTarget, false));
    // Adding the actions to the main window makes their shortcuts live even though they sit on no
    // menu or tool bar, since a QAction's shortcut works only while the action belongs to a shown
    // widget.
    for (const char* name : {"UploadOpenDirect", "OpenDirect", "DeleteHost", "DeleteTarget"}) addAction(Action(name));
    on(MakeAction("Print1", "P&rint"), &TMainForm::Print1Click);
    on(MakeAction("actLogOpen", "&Start"), &TMainForm::actLogOpenExecute);
    on(MakeAction("actLogClose", "S&top"), &TMainForm::actLogCloseExecute);
    on(MakeAction("FileExit1", "E&xit", "Exit|Exit application"), [this] { close(); });

    // The clipboard commands call the slot named by slot ("cut", "copy" or "paste") on the widget
    // from EditTarget, by name through the meta-object system. A widget without such a slot makes
    // invokeMethod return false, and nothing happens.
    auto clip = [this](const char* name, const QString& caption, const QString& hint, const char* key, const char* slot) {
        QAction* a = MakeAction(name, caption, hint, QKeySequence(key));
        connect(a, &QAction::triggered, this, [this, slot] {
            if (QWidget* focus = EditTarget()) QMetaObject::invokeMethod(focus, slot);
        });
        return a;
    };
    clip("EditCut1", "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard", "Ctrl+X", "cut");
    clip("EditCopy1", "&Copy", "Copy|Copies the selection and puts it on the Clipboard", "Ctrl+C", "copy");
    clip("EditPaste1", "&Paste", "Paste|Inserts Clipboard contents", "Ctrl+V", "paste");
    // Select All and Clear act through capabilities of the active child, not through the focused
    // widget as the clipboard commands do.
    on(MakeAction("EditSelectAll", "Select &All", "", QKeySequence("Ctrl+A")), &TMainForm::EditSelectAllExecute);
    on(MakeAction("EditClear", "C&lear Window", "", QKeySequence("Ctrl+L")), [this] {
        if (auto* window = Capability<ICanClear>(ActiveChild())) window->ClearWindow();
    });
    on(MakeAction("Find1", "&Find", "", QKeySequence("Ctrl+F")), &TMainForm::Find1Click);
    on(MakeAction("FindDialog1Find", "Find &Next", "", QKeySequence("F3")), &TMainForm::FindNext);

    // The Connection and Tools commands pass false, so each use opens a new window. The tool-bar
    // buttons for the same kinds pass true and bring an open one forward instead.
    on(MakeAction("Connect", "&Terminal", "Terminal"), [this] { NewOrExisting(ktTerminal, false); });
    on(MakeAction("actCloseAll", "C&lose All"), &TMainForm::actCloseAllExecute);
    on(MakeAction("actDiagnostic", "&Diagnostics", "Diagnostics"), [this] { NewOrExisting(ktDiagnostics, false); });
    on(MakeAction("SequencerAction", "&Sequencer", "Sequencer"), [this] { NewOrExisting(ktSequencer, false); });
    on(MakeAction("StationsClick", "S&tations", "Stations"), [this] { NewOrExisting(ktStations, false); });
    on(MakeAction("StatusClick", "Status", "Status panel"), [this] { NewOrExisting(ktStatus, false); });
    // Registered so that the Tools menu can list it, but hidden and never connected.
    MakeAction("Optimizer", "&Optimizer")->setVisible(false);
    QAction* control = MakeAction("ControlPanel", "&Control Panel");
    on(control, [this] { NewOrExisting(ktControlPanel, false); });
    // The hint gives the tool tip "EST" and the status tip "Display last motion error".
    on(MakeAction("actLastError", "Last motion &error", "EST|Display last motion error"), &TMainForm::actLastErrorExecute);
    on(MakeAction("actServoOff", "Servo O&ff", "Turn servo loop OFF", QKeySequence("F7")), &TMainForm::actServoOffExecute);
    on(MakeAction("actServoOn", "Servo O&n", "Turn servo loop ON", QKeySequence("F8")), &TMainForm::actServoOnExecute);
    on(MakeAction("actStopAll", "&Stop", "Stop", QKeySequence("F9")), &TMainForm::actStopAllExecute);
    on(MakeAction("actPreferences", "&Preferences", "Preferences"), &TMainForm::actPreferencesExecute);
    on(MakeAction("actDateTime", "DateTime", "Set target date and time"), &TMainForm::actDateTimeExecute);
    on(MakeAction("Cascade", "&Cascade"), [this] { CascadeSubWindows(*MdiArea); });
    on(MakeAction("TileHorizontally", "Tile &Horizontally"), [this] { Tile(Qt::Horizontal); });
    on(MakeAction("TileVertically", "Tile &Vertically"), [this] { Tile(Qt::Vertical); });
    on(MakeAction("MinimizeAll", "&Minimize All"), [this] {
        for (QMdiSubWindow* w : MdiArea->subWindowList()) w->showMinimized();
    });
    // Hidden and never connected, like Optimizer.
    MakeAction("ArrangeAll", "&Arrange All")->setVisible(false);
    on(MakeAction("Refresh1", "&Refresh", "", QKeySequence("F5")), &TMainForm::Refresh1Click);
    // The index is passed to TCommandsForm::Load and chooses which quick reference to load.
    on(MakeAction("Commands1", "&Robot QuickRef"), [this] { OpenQuickRef(0); });
    on(MakeAction("Prealigner1", "&Preal QuickRef"), [this] { OpenQuickRef(1); });
    // The user manual: its contents, and with F1 the page of the active window.
    on(MakeAction("HelpContents1", "&Contents", "Contents|Opens the user manual"), [] { ShowManualPage(ManualContentsPage); });
    // With no active child, ManualPageOf gets 0 in place of a kind tag.
    on(MakeAction("HelpWindow1", "&Help on This Window", "Help|Opens the user manual at the active window",
                  QKeySequence(Qt::Key_F1)),
       [this] { ShowManualPage(ManualPageOf(ActiveChild() ? ActiveChild()->KindTag() : 0)); });
    on(MakeAction("HelpAbout1", "&About...", "About|Displays program information, version number, and copyright"), [this] {
        TAboutBox about(this);
        about.exec();
    });

    // Every action named by ActionIcon gets its picture; a null icon leaves the action without
    // one.
    for (const auto& [name, action] : Actions)
        if (const QIcon icon = ActionIcon(name); !icon.isNull()) action->setIcon(icon);
    // The servo pictures come from the current image indexes, which UpdateServoButtons changes
    // later from the target's reply.
    Action("actServoOff")->setIcon(ServoIcon(ServoOffImage));
    Action("actServoOn")->setIcon(ServoIcon(ServoOnImage));
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("&File");
    file->addAction(Action("FileNew1"));
    file->addAction(Action("FileClose1"));
    file->addAction(Action("FileSave1"));
    file->addAction(Action("actFileManager"));
    // Kept so that UpdateCommandStates can enable the whole submenu only over a file manager.
    SendToMenu = file->addMenu("S&end To");
    SendToMenu->addAction(Action("actSendToHost"));
    SendToMenu->addAction(Action("actSendToTarg"));
    SendToMenu->addAction(Action("actSendTargAs"));
    // Their keys work from every window, also while the menu is disabled (no file manager in
    // front): there they say that they need one.
    for (const char* name : {"actSendToHost", "actSendToTarg"}) addAction(Action(name));
    file->addAction(Action("Print1"));
    LoggingMenu = file->addMenu("&Logging");
    LoggingMenu->addAction(Action("actLogOpen"));
    LoggingMenu->addAction(Action("actLogClose"));
    file->addSeparator();
    file->addAction(Action("FileExit1"));

    QMenu* edit = bar->addMenu("&Edit");
    for (const char* name : {"EditCut1", "EditCopy1", "EditPaste1", "EditSelectAll", "EditClear", "Find1", "FindDialog1Find"})
        edit->addAction(Action(name));

    QMenu* connection = bar->addMenu("&Connection");
    connection->addAction(Action("Connect"));
    ComNewSettings = connection->addMenu("&New");
    ComEditSettings = connection->addMenu("Edit/Delete");
    connection->addAction(Action("actCloseAll"));
    LoadSectionKeys("ConnectionTypes");
    // Each entry captures its type by value, so every item opens the dialog for its own type, with
    // isNew true.
    for (const std::string& type : ConnectionNames()) {
        QAction* item = ComNewSettings->addAction(QString::fromStdString(type));
        connect(item, &QAction::triggered, this, [this, type] { ConnectionMenuClick(QString::fromStdString(type), true); });
    }

    QMenu* tools = bar->addMenu("&Tools");
    for (const char* name : {"actDiagnostic", "SequencerAction", "StationsClick", "StatusClick", "Optimizer", "ControlPanel"})
        tools->addAction(Action(name));
    tools->addSeparator();
    tools->addAction(Action("actLastError"));

    QMenu* system = bar->addMenu("&System");
    for (const char* name : {"actServoOff", "actServoOn", "actStopAll"}) system->addAction(Action(name));
    system->addSeparator();
    system->addAction(Action("actPreferences"));

    QMenu* window = bar->addMenu("&Window");
    for (const char* name : {"Cascade", "TileHorizontally", "TileVertically", "MinimizeAll", "ArrangeAll"})
        window->addAction(Action(name));
    window->addSeparator();
    window->addAction(Action("Refresh1"));
    // The list is rebuilt each time the menu opens. Entries from the previous opening are found by
    // the childWindow property and removed with deleteLater, since they may still be in use while
    // the menu handles its signal. Then one entry is added per sub-window, so three open windows
    // give three entries after Refresh.
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        // The open child windows are listed at the end of the menu.
        for (QAction* a : window->actions())
            if (a->property("childWindow").toBool()) window->removeAction(a), a->deleteLater();
        for (QMdiSubWindow* w : MdiArea->subWindowList()) {
            QAction* a = window->addAction(w->windowTitle());
            a->setProperty("childWindow", true);
            // Each entry captures its frame pointer and activates that frame when chosen.
            connect(a, &QAction::triggered, this, [this, w] { MdiArea->setActiveSubWindow(w); });
        }
    });

    // Help contexts of the menus, kept for a help viewer.
    int context = 101;
    // The menus present at this point get 101, 201, 301, 401, 501 and 601 in bar order (File,
    // Edit, Connection, Tools, System, Window). Help is added after the loop and is given 701
    // directly.
    for (QAction* top : bar->actions()) {
        top->setProperty("helpContext", context);
        context += 100;
    }
    QMenu* help = bar->addMenu("&Help");
    help->menuAction()->setProperty("helpContext", 701);
    help->addAction(Action("HelpContents1"));
    help->addAction(Action("HelpWindow1"));
    help->addSeparator();
    help->addAction(Action("Commands1"));
    help->addAction(Action("Prealigner1"));
    help->addAction(Action("HelpAbout1"));
}

void TMainForm::BuildToolBar() {
    ToolBar = addToolBar("tbarMain");
    ToolBar->setObjectName("tbarMain");
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(24, 24));
    // Puts the shared action itself on the tool bar, so its enabling, icon and shortcut match the
    // menu entry.
    auto add = [this](const char* name) { ToolBar->addAction(Action(name)); };
    add("EditCut1");
    add("EditCopy1");
    add("EditPaste1");
    ToolBar->addSeparator();
    // The tool buttons take an open window of their kind before making a new one.
    auto existing = [this](const QString& caption, const QIcon& icon, const QString& hint, int tag) {
        QAction* a = ToolBar->addAction(icon, caption);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, tag] { NewOrExisting(tag, true); });
        a->setProperty("kindTag", tag);
        return a;
    };
    existing("Terminal", Action("Connect")->icon(), "Terminal", ktTerminal)->setObjectName("btConnTerm");
    add("actFileManager");
    add("actPreferences");
    ToolBar->addSeparator();
    existing("Stations", Action("StationsClick")->icon(), "Stations", ktStations)->setObjectName("btToolsStations");
    existing("Status", Action("StatusClick")->icon(), "Status panel", ktStatus)->setObjectName("btToolsStatus");
    existing("Diagnostics", Action("actDiagnostic")->icon(), "Diagnostics", ktDiagnostics)->setObjectName("btDiagnostics");
    existing("Sequencer", Action("SequencerAction")->icon(), "Sequencer", ktSequencer)->setObjectName("btToolsSeqncr");
    QAction* control = existing("Control Panel", Action("ControlPanel")->icon(), "Control Panel", ktControlPanel);
    control->setObjectName("btnToolsCtrlPnl");
    ToolBar->addSeparator();
    add("actServoOn");
    add("actServoOff");
    add("actStopAll");
    // The stop stands out: its picture and its name, in bold red.
    if (auto* stop = qobject_cast<QToolButton*>(ToolBar->widgetForAction(Action("actStopAll")))) {
        stop->setObjectName("btSystemStop");
        stop->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        stop->setStyleSheet("QToolButton { color: #c5221f; font-weight: bold; }");
    }
    ToolBar->addSeparator();
    // Its own action with the same handler as actDateTime, placed on the tool bar under its own
    // object name.
    QAction* clock = ToolBar->addAction(Action("actDateTime")->icon(), "Set target date and time");
    clock->setObjectName("btMainTimerOn");
    clock->setStatusTip("Set target date and time");
    connect(clock, &QAction::triggered, this, &TMainForm::actDateTimeExecute);
    add("actLastError");
    ToolBar->addSeparator();
    add("TileHorizontally");
    add("Cascade");
    add("TileVertically");
}

// Removes the '&' that marks a mnemonic by splitting on it, dropping empty pieces, and joining the
// first two. "&New" gives "New", "E&xit" gives "E" + "xit" = "Exit", and "Send to Target &As"
// gives "Send to Target As". Pieces after the second are dropped. A caption with no '&' comes back
// unchanged.
QString TMainForm::HintOf(const QString& caption) {
    const QStringList pieces = caption.split('&', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return caption;
    return pieces.size() >= 2 ? pieces[0] + pieces[1] : pieces[0];
}

// Installs this window as the menu's event filter and stores each item's short hint. It descends
// into sub-menus, so the Send To, Logging, New and Edit/Delete lists are covered as well. Empty
// captions and separators are skipped.
void TMainForm::SetMenuHints(QMenu* menu) {
    menu->installEventFilter(this);
    for (QAction* item : menu->actions()) {
        const QString caption = item->text();
        if (caption.isEmpty() || caption == "-" || item->isSeparator()) continue;
        item->setProperty("menuHint", HintOf(caption));
        if (item->menu()) SetMenuHints(item->menu());
    }
}

// Only status-tip events from a menu are changed, and only for items that SetMenuHints marked and
// that carry a non-empty tip. Returning true stops the long tip from reaching the status bar.
// Every other event goes on to the base class.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // A menu shows its items' short hints; the shared actions keep their long ones.
    if (event->type() == QEvent::StatusTip) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            const QAction* item = menu->activeAction();
            if (item && item->property("menuHint").isValid() && !static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
                statusBar()->showMessage(MenuHintOf(item));
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Cleared first so that repeated calls do not pile up entries. "[none]" is left out because there
// is nothing to edit or delete for it.
void TMainForm::RebuildEditMenu() {
    ComEditSettings->clear();
    LoadSectionKeys("Connections");
    for (const std::string& name : ConnectionNames()) {
        if (name == "[none]") continue;
        QAction* item = ComEditSettings->addAction(QString::fromStdString(name));
        item->setStatusTip(QString::fromStdString(name));
        connect(item, &QAction::triggered, this, [this, name] { ConnectionMenuClick(QString::fromStdString(name), false); });
    }
}

// --- Child windows ---------------------------------------------------------------------------

std::vector<TMDIChild*> TMainForm::Children() const {
    // The activation history is walked backwards, so the child that was active most recently comes
    // first. Frames whose widget is not a TMDIChild are skipped. ShowExistingChild and
    // FormCloseQuery therefore see the most recently used window first.
    std::vector<TMDIChild*> children;
    const QList<QMdiSubWindow*> order = MdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (auto* child = qobject_cast<TMDIChild*>((*it)->widget())) children.push_back(child);
    return children;
}

QWidget* TMainForm::EditTarget() const {
    // Takes the focus widget of the whole application, which may sit outside this window.
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    // The main window is not the active window (a dialog is in front): the active child's
    // text box is what the edit commands mean.
    TMDIChild* active = ActiveChild();
    return active ? active->focusWidget() : nullptr;
}

TMDIChild* TMainForm::ActiveChild() const {
    // activeSubWindow is null while the main window itself is not active. In that case the current
    // sub-window stands in, so commands and enabling still follow the front child.
    QMdiSubWindow* active = MdiArea->activeSubWindow();
    if (!active && !MdiArea->subWindowList().isEmpty()) active = MdiArea->currentSubWindow();
    return active ? qobject_cast<TMDIChild*>(active->widget()) : nullptr;
}

TMDIChild* TMainForm::AddChild(TMDIChild* child) {
    // A new tool window works where the technician is: on the connection of the window that
    // was active (a terminal starts on the default connection, where one is picked).
    auto* opened = dynamic_cast<TBaseConnectionForm*>(child);
    const auto* active = dynamic_cast<const TBaseConnectionForm*>(ActiveChild());
    // The active window's connection is inherited only when it has one open and its box shows an
    // entry past index 0. A new terminal never inherits.
    if (opened && active && child->KindTag() != ktTerminal && active->Connection() &&
        active->cbConnections->currentIndex() > 0)
        opened->OpenOn = active->cbConnections->currentText().toStdString();
    else if (opened)
        opened->OpenOn = RunConnection;
    // WA_DeleteOnClose makes closing the frame delete both the frame and the child. Nothing else
    // here frees them apart from the destructor.
    QMdiSubWindow* frame = MdiArea->addSubWindow(child);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    if (!child->testAttribute(Qt::WA_SetWindowIcon)) frame->setWindowIcon(ApplicationIcon());
    // The frame is made larger than the child's own size to leave room for its border and title: a
    // 400×300 child gets a 408×330 frame.
    frame->resize(child->size() + QSize(8, 30));
    // Set before FormCreate, so FormCreate can already reach Workbench().
    child->SetWorkbench(this);
    child->FormCreate();
    frame->show();
    // KeepInArea runs after show, once the frame has its final size, and keeps it inside the
    // workspace.
    KeepInArea(*MdiArea, *frame);
    MdiArea->setActiveSubWindow(frame);  // a new window comes to the front
    // A connection window's FormShow runs only after its frame is active and in front.
    if (opened) opened->FormShow();
    UpdateCommandStates();
    return child;
}

TMDIChild* TMainForm::NewChild(int kindTag) {
    // The registry gives nullptr for a kind that this build lacks; nothing is added then, and the
    // caller gets nullptr.
    TMDIChild* child = Kinds.Create(kindTag);
    return child ? AddChild(child) : nullptr;
}

// Finds the most recently used child of the kind, restores it if it is minimised, and activates
// it. It returns true once such a child exists, even when it has no frame yet.
bool TMainForm::ShowExistingChild(int kindTag) {
    for (TMDIChild* child : Children()) {
        if (child->KindTag() != kindTag) continue;
        if (QMdiSubWindow* frame = child->Frame()) {
            if (frame->isMinimized()) frame->showNormal();
            MdiArea->setActiveSubWindow(frame);
        }
        return true;
    }
    return false;
}

void TMainForm::Tile(Qt::Orientation orientation) { TileSubWindows(*MdiArea, orientation); }

TMDIChild* TMainForm::NewOrExisting(int kindTag, bool existingFirst) {
    // After ShowExistingChild the shown window is the active one, so ActiveChild returns it.
    if (existingFirst && ShowExistingChild(kindTag)) return ActiveChild();
    return NewChild(kindTag);
}

void TMainForm::FileNew() { NewChild(ktTextEditor); }

TCommandsForm* TMainForm::OpenQuickRef(int index) {
    // Made as a separate window parented to the main window. When Load fails it is deleted at once
    // and nullptr is returned; otherwise it is centred over the main window.
    auto* window = new TCommandsForm(this);
    if (!window->Load(index)) {
        delete window;
        return nullptr;
    }
    window->move(geometry().center() - window->rect().center());
    window->show();
    return window;
}

// --- Enabling and the status timer ---------------------------------------------------------------

void TMainForm::UpdateCommandStates() {
    // Called from the timer, on activation changes and after commands. It recomputes every enabled
    // state from scratch, so the order of calls does not matter.
    TMDIChild* active = ActiveChild();
    Action("Print1")->setEnabled(Capability<ICanPrint>(active));
    // File > Send To opens only over a file manager, whose panes switch its commands; from
    // any other window the commands (their keys) say that they need one.
    const ICanTransferFiles* files = Capability<ICanTransferFiles>(active);
    // The submenu is enabled only over a file manager. With no file manager in front, the three
    // actions stay enabled so that their keys can still show the message; over one, each follows
    // its pane's own check.
    SendToMenu->setEnabled(files);
    Action("actSendToHost")->setEnabled(!files || files->CanSendToHost());
    Action("actSendToTarg")->setEnabled(!files || files->CanSendToTarget());
    Action("actSendTargAs")->setEnabled(!files || files->CanSendToTargetAs());
    const ICanLog* log = Capability<ICanLog>(active);
    LoggingMenu->setEnabled(log);
    // Start and Stop are exclusive: Start only while the terminal is not logging, Stop only while
    // it is. Both are disabled when the active child cannot log.
    Action("actLogOpen")->setEnabled(log && !log->IsLogging());
    Action("actLogClose")->setEnabled(log && log->IsLogging());
    // The edit commands follow the text box that has the focus: its selection, whether it
    // can be edited, and whether the clipboard holds text. A pane that keeps the edit keys
    // for itself (the terminal's) lets its output be copied, never cut or pasted into.
    const bool ownsKeys = Capability<IOwnsEditKeys>(active);
    bool hasSelection = false, editable = false;
    QWidget* focus = EditTarget();
    if (auto* box = qobject_cast<QPlainTextEdit*>(focus)) {
        hasSelection = box->textCursor().hasSelection();
        editable = !box->isReadOnly();
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        hasSelection = line->hasSelectedText();
        editable = !line->isReadOnly();
    }
    // Paste is judged on whether the clipboard holds text, not on other clipboard formats.
    const bool clipboardText = !QApplication::clipboard()->text().isEmpty();
    Action("EditCut1")->setEnabled(!ownsKeys && editable && hasSelection);
    Action("EditCopy1")->setEnabled(hasSelection);
    Action("EditPaste1")->setEnabled(!ownsKeys && editable && clipboardText);
    Action("EditSelectAll")->setEnabled(Capability<ICanSelectAll>(active));
    Action("EditClear")->setEnabled(Capability<ICanClear>(active));
    // Last error and date/time need a connection on the active child; the target's kind is checked
    // only when the command runs.
    const bool bound = active && active->Connection();
    for (const char* name : {"actLastError", "actDateTime"}) Action(name)->setEnabled(bound);
    // Stop stops every open target, whatever window is active: an editor or a window on
    // "[none]" in front must not keep F9 from a moving robot. It is there from the moment a
    // window takes a connection, not from the next update after the link has opened.
    Action("actStopAll")->setEnabled(ConnectionList() && ConnectionList()->AnyInUse());
    // Only a KORVEXIA controller has servo commands: for other targets the buttons say so
    // instead of doing nothing.
    const bool servo = KorvexiaTarget() != nullptr;
    for (const char* name : {"actServoOn", "actServoOff"}) {
        QAction* a = Action(name);
        a->setEnabled(servo);
        // When a connection is bound but KorvexiaTarget finds no matching open target, the tool
        // tip gets the note appended; otherwise it is the plain status tip.
        a->setToolTip(bound && !servo ? a->statusTip() + " (only KORVEXIA controllers have this command)" : a->statusTip());
    }
    // Commands of windows that this build does not have yet stay visible but disabled.
    static const std::pair<const char*, int> openers[] = {
        {"Connect", ktTerminal},      {"actFileManager", ktFileManager}, {"actDiagnostic", ktDiagnostics},
        {"SequencerAction", ktSequencer}, {"StationsClick", ktStations}, {"StatusClick", ktStatus},
        {"ControlPanel", ktControlPanel}, {"FileNew1", ktTextEditor}};
    for (const auto& [name, tag] : openers) Action(name)->setEnabled(Kinds.Has(tag));
    // The tool-bar buttons are found by their kindTag property and follow the same registry check.
    for (QAction* button : ToolBar->actions())
        if (const QVariant tag = button->property("kindTag"); tag.isValid()) button->setEnabled(Kinds.Has(tag.toInt()));
    const bool anyChild = !MdiArea->subWindowList().isEmpty();
    for (const char* name : {"Cascade", "TileHorizontally", "TileVertically"}) Action(name)->setEnabled(anyChild);
    // Status receives the active child and all children, most recent first.
    Status->Show(active, Children());
}

void TMainForm::tmrMainStatUpdTimer() {
    // While SkipTicks is positive, each tick only counts down, so QuietStatusTimer(4) skips the
    // next four ticks, about two seconds.
    if (SkipTicks > 0) {
        --SkipTicks;
        return;
    }
    TimerBusy = true;
    // The timer is stopped during the update and started again afterwards, so the next 500 ms
    // count from the end of a long update. The exception handler makes sure the restart is always
    // reached.
    tmrMainStatUpd.stop();
    try {
        UpdateCommandStates();
    } catch (...) {
    }
    tmrMainStatUpd.start();
    TimerBusy = false;
}

void TMainForm::UpdateServoButtons() {
    TMDIChild* active = ActiveChild();
    TConnectionObject* c = active ? active->Connection() : nullptr;
    // Only an open connection of kind tkLegacyPql is queried. ServoQueryOn allows only one query
    // in flight; a second activation meanwhile is ignored until the first reply has been handled.
    if (!c || !c->IsOpen() || c->TargetKind != tkLegacyPql || ServoQueryOn) return;
    const std::vector<std::string> axes = c->Axes();
    if (axes.empty()) return;
    // Read on the line thread, one at a time: the pictures follow when the reply is in.
    ServoQueryOn = c;
    // The value is shared between the job and its completion and keeps NoValue when the job does
    // not store a reply.
    auto value = std::make_shared<int>(NoValue);
    c->RunJob(
        this, [c, value, axis = axes.front()] { *value = c->QueryValue("sta " + axis, true); },
        [this, value] {
            ServoQueryOn = nullptr;
            const int v = *value;
            // Bit 0x80 of the value picks between off images 26 and 27, and a negative value picks
            // between on images 28 and 29. For v = 128 the result is off 27 and on 28; for v = 0
            // it is off 26 and on 28.
            ServoOffImage = (v & 0x80) ? 27 : 26;
            ServoOnImage = v < 0 ? 29 : 28;
            Action("actServoOff")->setIcon(ServoIcon(ServoOffImage));
            Action("actServoOn")->setIcon(ServoIcon(ServoOnImage));
        });
}

// --- Start, close and layout -------------------------------------------------------------------

QString TMainForm::DefaultLayoutPath() { return QString::fromStdString(StateDir()) + "Desktop.tmp"; }

void TMainForm::FormShow() {
    // The window is shown before the layout is restored, so the children are placed in a workspace
    // that already has its real size.
    show();
    // Earlier versions kept the layout loose in the documents folder: read from there once.
    QString from = LayoutPath;
    const QString earlier = QString::fromStdString(DocumentsDir()) + "Desktop.tmp";
    // The documents-folder copy is used only to read, and only when the layout path is the default
    // one and no file exists there yet. closeEvent still saves to LayoutPath.
    if (!QFile::exists(from) && LayoutPath == DefaultLayoutPath() && QFile::exists(earlier)) from = earlier;
    RestoreLayout(from);
    // Every restored window is brought back to normal state; when form states are not kept, the
    // windows are then cascaded.
    for (QMdiSubWindow* w : MdiArea->subWindowList()) w->showNormal();
    if (!GlobalFlags().SaveFormsStates) CascadeSubWindows(*MdiArea);
}

void TMainForm::PlaceOnFirstStart() {
    // A saved layout replaces this; without one the window takes most of its screen.
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) {
        resize(900, 640);
        return;
    }
    const QRect available = where->availableGeometry();
    // 80% of the available area, at least 640×480, and never more than the area itself, centred
    // within it. A 1920×1040 area gives 1536×832; a 700×500 area gives 560×400, raised to 640×480;
    // a 600×400 area stays at 600×400.
    const QSize size = (available.size() * 0.8).expandedTo(QSize(640, 480)).boundedTo(available.size());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

// NormalBounds follows the geometry only in normal state, so maximising or minimising keeps the
// last normal-state bounds.
void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (windowState() == Qt::WindowNoState) NormalBounds = geometry();
}

void TMainForm::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (windowState() == Qt::WindowNoState) NormalBounds = geometry();
}

bool TMainForm::FormCloseQuery() {
    // Each child is asked in turn, most recent first, and the first refusal stops the exit before
    // the remaining children are asked.
    for (TMDIChild* child : Children()) {
        if (child->CloseQuery()) continue;
        // A window whose work the technician cancelled closes when that work has ended; the
        // exit goes on then, without being asked for again.
        if (child->ClosesWhenIdle() && ExitWaitsFor != child) {
            ExitWaitsFor = child;
            connect(child, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { close(); }); });
        }
        return false;
    }
    // After every child has agreed, one final confirmation; only OK allows the close.
    return Prompts().Ask(MsgKind::Confirmation, "Exit application?", {Answer::Ok, Answer::Cancel}) == Answer::Ok;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The layout is saved before the children close, so it still records them.
    LayoutSaved = SaveLayout(LayoutPath);
    tmrMainStatUpd.stop();
    // The children have answered their questions already.
    for (TMDIChild* child : Children()) child->ClosingConfirmed = true;
    MdiArea->closeAllSubWindows();
    event->accept();
}

// Each call makes a temporary LayoutFile over this window; neither save nor restore keeps state
// here.
bool TMainForm::SaveLayout(const QString& path) { return LayoutFile(*this).Save(path); }

bool TMainForm::RestoreLayout(const QString& path) { return LayoutFile(*this).Restore(path); }

// --- Commands on the active child or its target ----------------------------------------------------

TConnectionObject* TMainForm::KorvexiaTarget() const {
    // Returns the active child's connection only when it is open and of kind tkKorvexia; every
    // servo and last-error command starts from it.
    TMDIChild* active = ActiveChild();
    TConnectionObject* c = active ? active->Connection() : nullptr;
    return c && c->IsOpen() && c->TargetKind == tkKorvexia ? c : nullptr;
}

void TMainForm::actCloseAllExecute() {
    // Only bound children are touched. A connection window closes its connection, clears its box
    // and reloads its list; then every bound child that can refresh does so.
    for (TMDIChild* child : Children()) {
        if (!child->Connection()) continue;
        if (auto* window = dynamic_cast<TBaseConnectionForm*>(child)) {
            window->Connection()->Close();
            window->cbConnections->setCurrentIndex(-1);
            window->ReloadConnections();
        }
        if (auto* refresh = Capability<ICanRefresh>(child)) refresh->Refresh();
    }
}

void TMainForm::actStopAllExecute() {
    // Every open target, in its own stop command, at once: a stop that waited for a busy
    // connection or skipped a kind of robot would be a hazard.
    if (TConnectionList* list = ConnectionList()) list->StopAll();
}

void TMainForm::actServoOnExecute() {
    // Sent as a job on the connection's line thread, so it waits behind any job already queued
    // there.
    if (TConnectionObject* c = KorvexiaTarget()) c->RunJob(this, [c] { c->Execute("SON_\r", 0); });
}

void TMainForm::actServoOffExecute() {
    TConnectionObject* c = KorvexiaTarget();
    if (!c) return;
    // Work under way on the line ends its motion now; the servo goes off when it is over.
    if (c->JobsPending() > 0) c->SendStop();
    // Both commands go in one job, in this order, so no other job on the line runs between them.
    c->RunJob(this, [c] {
        c->Execute("STP_\r", 0);
        c->Execute("SOF_\r", 0);
    });
}

void TMainForm::actDateTimeExecute() {
    TMDIChild* active = ActiveChild();
    TConnectionObject* c = active ? active->Connection() : nullptr;
    if (!c) return;
    c->RunJob(this, [c] {
        // The target is identified on the line thread, and the form of the date command follows
        // from its kind. Other kinds get nothing sent.
        const int kind = c->Identify();
        if (kind == tkCommandLine) c->Execute("date " + FormatNow(0, false) + "\r", 0);
        else if (kind == tkKorvexia) c->Execute("_DT_ " + FormatNow(0, true) + "\r", 0);
    });
}

void TMainForm::actLastErrorExecute() {
    TConnectionObject* c = KorvexiaTarget();
    if (!c) return;
    // The reply is shared between the line-thread job and the completion that runs here
    // afterwards.
    auto reply = std::make_shared<std::string>();
    c->RunJob(
        this,
        [c, reply] {
            const ExecReply r = c->Execute("EST_\r", 1000);
            // The reply is kept only when a prompt was seen. Without one, the completion returns
            // without opening a window.
            if (!r.PromptSeen.empty()) *reply = r.Body + r.PromptSeen;
        },
        [this, reply] {
            if (reply->empty()) return;
            // The error browser is made as a new window each time and shows the reply with the
            // prompt that ended it.
            if (auto* viewer = Capability<ICanShowText>(NewChild(ktErrorBrowser))) viewer->LoadString(*reply, "Last motion error");
        });
}

void TMainForm::FileSave1Execute() {
    // The states are updated afterwards in every case, so a save that clears the modified flag
    // shows at once.
    if (auto* document = Capability<ICanSave>(ActiveChild())) document->SaveCommand();
    UpdateCommandStates();
}

void TMainForm::Print1Click() {
    auto* document = Capability<ICanPrint>(ActiveChild());
    if (!document) return;
    // Printing goes through the print dialog each time; the document prints only when the dialog
    // is accepted.
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) document->PrintTo(printer);
}

void TMainForm::Find1Click() {
    if (!Capability<ICanFind>(ActiveChild())) return;
    // The dialog is made once, on first use, and kept. Its Find signal copies the text and both
    // options before searching, so F3 later repeats the same search.
    if (!FindDialog1) {
        FindDialog1 = new TFindDialog(this);
        connect(FindDialog1, &TFindDialog::Find, this, [this] {
            FindText = FindDialog1->FindWhat->text();
            FindMatchCase = FindDialog1->MatchCase->isChecked();
            FindWholeWord = FindDialog1->WholeWord->isChecked();
            FindNext();
        });
    }
    // Starts from the last text searched for.
    FindDialog1->FindWhat->setText(FindText);
    FindDialog1->show();
    FindDialog1->raise();
}

void TMainForm::FindNext() {
    auto* document = Capability<ICanFind>(ActiveChild());
    // Does nothing until something has been searched for. It hides the dialog before searching and
    // reports a miss with the text searched for.
    if (!document || FindText.isEmpty()) return;
    if (FindDialog1) FindDialog1->hide();
    if (!document->FindNext(FindText, FindMatchCase, FindWholeWord))
        Prompts().Message(MsgKind::Information, "Search string '" + FindText.toStdString() + "' not found.");
}

void TMainForm::EditSelectAllExecute() {
    if (auto* document = Capability<ICanSelectAll>(ActiveChild())) document->SelectAll();
}

void TMainForm::Refresh1Click() {
    if (auto* window = Capability<ICanRefresh>(ActiveChild())) window->Refresh();
}

ICanLog* TMainForm::TerminalForLogging() {
    // The active child wins when it can log. Otherwise the one logging-capable child anywhere is
    // used. With two terminals open and an editor in front, the message is shown and nothing
    // happens.
    if (auto* active = Capability<ICanLog>(ActiveChild())) return active;
    ICanLog* only = nullptr;
    int terminals = 0;
    for (TMDIChild* child : Children())
        if (auto* log = Capability<ICanLog>(child)) ++terminals, only = log;
    if (terminals == 1) return only;
    Prompts().Message(MsgKind::Information, "Active window is not a Terminal.");
    return nullptr;
}

void TMainForm::actLogOpenExecute() {
    if (ICanLog* t = TerminalForLogging()) {
        t->StartLog();
        UpdateCommandStates();
    }
}

void TMainForm::actLogCloseExecute() {
    if (ICanLog* t = TerminalForLogging()) {
        t->StopLog();
        UpdateCommandStates();
    }
}

void TMainForm::actPreferencesExecute() {
    // The dialog itself stays open until its values pass their checks or it is cancelled.
    TPreferencesDlg dialog(this);
    dialog.exec();
}

// Each connection window reloads its list, for example after a connection has been added, renamed
// or deleted.
void TMainForm::ReloadAllConnectionWindows() {
    for (TMDIChild* child : Children())
        if (auto* window = dynamic_cast<TBaseConnectionForm*>(child)) window->ReloadConnections();
}

void TMainForm::ConnectionMenuClick(const QString& name, bool isNew) {
    // Only an accepted dialog refreshes the connection list, every connection window and the
    // Edit/Delete menu, in that order. RenameHint is handed to the dialog together with the name.
    if (RunConnectionDialog(name.toStdString(), isNew, RenameHint, this)) {
        if (TConnectionList* list = ConnectionList()) list->RefreshConnections();
        ReloadAllConnectionWindows();
        RebuildEditMenu();
    }
}

// --- IWorkbench -----------------------------------------------------------------------------------

std::vector<TMDIChild*> TMainForm::ChildWindows() const { return Children(); }
// Always makes a new window; it never reuses an open one of the same kind.
TMDIChild* TMainForm::OpenWindow(int kindTag) { return NewChild(kindTag); }
QString TMainForm::LastOpenFolder() const { return OpenDialogFolder; }
std::string TMainForm::RenamedConnection() const { return RenameHint; }
void TMainForm::CommandStatesChanged() { UpdateCommandStates(); }
// Sets the count rather than adding to it, so a later call replaces any ticks still left to skip.
void TMainForm::QuietStatusTimer(int ticks) { SkipTicks = ticks; }

}  // namespace orbiqa
