/*
 * A two-pane file manager window: the host's file system in the first pane and the connected
 * target's current folder in the second, each with its own header strip, path or connection box,
 * up and refresh buttons and free-space label. Every target operation goes through OnTarget, which
 * runs a work function on the connection and then a completion on the window. ListTargetThen adds
 * a fresh listing after the work, and FillTargetList rebuilds the target pane from it. The host
 * side keeps HostFolder, ListedHostFolder, the Positions stack and Volumes, and rebuilds the path
 * box after each listing. Keys reach HostKey and TargetKey through eventFilter and reuse the menu
 * actions, and drops are queued into DropRows.
 */
#include "files/ui/TFilesWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Timing.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "files/FileNames.h"
#include "files/FileTexts.h"
#include "files/TFileTransfers.h"
#include "files/TTargetFolder.h"
#include "files/ui/TFilesListView.h"
#include "shell/TextTools.h"
#include "shell/Workbench.h"

namespace orbiqa {

namespace {

// The hidden values of a row: 3 the kind ("dir", "file", "drive") or the target's marker
// ("<DIR>", "<FILE>"), 4 the full path or the target's raw size field.
constexpr int KindValue = 3;
// Both hidden values sit one column to the right of their index: KindValue is column 4 ("Kind")
// and PathValue is column 5 ("Path").
constexpr int PathValue = 4;
// Four shown columns (name, size, type, modified) plus the two hidden value columns.
constexpr int ColumnCount = 6;

// Item data of the path box's entries.
constexpr int PathRole = Qt::UserRole;
// Depth of the entry: 0 for the drives entry, 1 for a volume root, 2 and up for folders below it;
// PathBoxDelegate indents by it.
constexpr int LevelRole = Qt::UserRole + 1;
// Short label painted in the dropped-down list, while the item's display text, the full path,
// stays for the closed box.
constexpr int NameRole = Qt::UserRole + 2;
constexpr int EntryRole = Qt::UserRole + 3;  // "T2:/home/" as the entry is known

// Target names and replies are bytes; each byte is one character in the list.
std::string Bytes(const QString& text) {
    // Latin-1 gives one byte per character for U+0000 to U+00FF, so a target name read back from
    // the list keeps its original bytes; characters above that range cannot survive the
    // conversion.
    return text.toLatin1().toStdString();
}

// Host-side strings are UTF-8; target text goes through Latin1 instead, so that it keeps its
// bytes.
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Preferences are read fresh at each call, so a changed setting takes effect at the next
// operation; without a settings store the defaults apply.
Preferences CurrentPreferences() {
    return Settings() ? Preferences::Load(*Settings()) : Preferences();
}

// The dropped-down path box indents each entry by its level and names it by its last folder;
// the closed box shows the whole path.
class PathBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Only the popup list is painted through the delegate, so the short name replaces the text
    // there while the closed box keeps the full path.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = index.data(NameRole).toString();
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Eight pixels per level: a folder two levels below the drives entry starts 16 pixels in.
        indented.rect.adjust(8 * index.data(LevelRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

// Builds an auto-raised tool button owned by the parent widget, with the object name, icon and
// hint given.
QToolButton* Button(QWidget* parent, const char* name, const QIcon& icon, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

// The completion re-enables the connection box only when no other line operation is still running.
// If RunOnLine refuses to start, the box keeps its current state.
void TFilesWindow::OnTarget(std::function<void(TConnectionObject&)> work, std::function<void()> done) {
    // The window keeps its connection and refuses a second target operation meanwhile.
    const bool started = RunOnLine(std::move(work), [this, done = std::move(done)] {
        // This runs as the operation's completion, so the box comes back only once the line is
        // free.
        cbConnections->setEnabled(!IsLineRunning());
        if (done) done();
    });
    // The box is disabled only when the work was actually started.
    if (started) cbConnections->setEnabled(false);
}

// The shared rows and info let the completion read what the work function produced, whichever of
// the two finishes with them last.
void TFilesWindow::ListTargetThen(std::function<void(TConnectionObject&)> work, std::function<void()> after) {
    auto rows = std::make_shared<std::vector<TargetFileRow>>();
    auto info = std::make_shared<TargetListingInfo>();
    // The old rows go at once, so the pane never shows a previous folder's files while the new
    // listing is on its way.
    ClearTargetList();
    OnTarget(
        [work = std::move(work), rows, info](TConnectionObject& c) {
            if (work) work(c);
            // A cancelled job lists nothing, and the completion then fills the pane from the
            // still-empty rows.
            if (!c.JobCancelled()) *rows = c.ListTargetDir(info.get());
        },
        [this, rows, info, after = std::move(after)] {
            // Runs even after a cancel, so the pane is rebuilt with whatever was listed; `after`
            // always follows the fill.
            FillTargetList(*rows, *info);
            if (after) after();
        });
}

// Replaceable static hook for the host name dialogs. The default returns an empty string on
// Cancel, so callers treat a cancel and an empty entry alike.
TFilesWindow::HostNameAsker TFilesWindow::AskHostName =
    [](QWidget* parent, const QString& caption, const QString& prompt, const QString& proposal) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, proposal, &ok);
        return ok ? text : QString();
    };

// BuildForm must come before BuildMenus: the menus connect to the list views and to the context
// menu signals that BuildForm creates.
TFilesWindow::TFilesWindow(QWidget* parent)
    : TBaseConnectionForm(ktFileManager, parent), Icons(std::make_unique<QFileIconProvider>()) {
    BuildForm();
    BuildMenus();
    resize(720, 418);
}

TFilesWindow::~TFilesWindow() = default;

// --- Building the form ---------------------------------------------------------------------------

void TFilesWindow::BuildForm() {
    // Reparents the base's target header into a splitter beside a new host header, then builds the
    // two panes in a second splitter with the same order, host first.
    QStyle* st = style();
    // The top strip: the host's header over the host pane, the base's target header over the
    // target pane.
    PanelLayout()->removeWidget(LTopPanel);
    // LTopPanel leaves the panel's layout so it can live in Splitter1, where its width can follow
    // the target pane below it.
    Splitter1 = new QSplitter(Qt::Horizontal, Panel());
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    RTopPanel = new QWidget(Splitter1);
    RTopPanel->setObjectName("RTopPanel");
    // The host strip takes the target header's minimum height, so the two headers line up side by
    // side.
    RTopPanel->setFixedHeight(LTopPanel->minimumHeight());
    auto* hostStrip = new QHBoxLayout(RTopPanel);
    hostStrip->setContentsMargins(6, 4, 6, 4);
    lblHost = new QLabel("Host", RTopPanel);
    lblHost->setObjectName("lblHost");
    hostStrip->addWidget(lblHost);
    cbHConnection = new QComboBox(RTopPanel);
    cbHConnection->setObjectName("cbHConnection");
    // The path box shrinks to about 12 characters plus its icon, so long paths do not widen the
    // strip.
    cbHConnection->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbHConnection->setMinimumContentsLength(12);
    cbHConnection->setItemDelegate(new PathBoxDelegate(cbHConnection));
    hostStrip->addWidget(cbHConnection, 1);
    sbtHDirUp = Button(RTopPanel, "sbtHDirUp", st->standardIcon(QStyle::SP_FileDialogToParent),
                       "Previous folder");
    sbtHRefresh =
        Button(RTopPanel, "sbtHRefresh", st->standardIcon(QStyle::SP_BrowserReload), "Refresh");
    hostStrip->addWidget(sbtHDirUp);
    hostStrip->addWidget(sbtHRefresh);
    // The host strip is added before the target header, matching Splitter2's order of host pane
    // first.
    Splitter1->addWidget(RTopPanel);
    Splitter1->addWidget(LTopPanel);
    LTopPanel->setObjectName("LTopPanel");
    // Inserting at index 0 puts the header splitter at the top of the panel.
    PanelLayout()->insertWidget(0, Splitter1);
    sbtTDirUp = Button(LTopPanel, "sbtTDirUp", st->standardIcon(QStyle::SP_FileDialogToParent),
                       "Previous folder");
    sbtTRefresh =
        Button(LTopPanel, "sbtTRefresh", st->standardIcon(QStyle::SP_BrowserReload), "Refresh");
    // The buttons go in at positions 2 and 3 of the base's header strip, and only when that strip
    // is a horizontal box layout.
    if (auto* targetStrip = qobject_cast<QHBoxLayout*>(LTopPanel->layout())) {
        targetStrip->insertWidget(2, sbtTDirUp);
        targetStrip->insertWidget(3, sbtTRefresh);
    }
    // The box shares the strip with the host's: as wide as its longest name, within bounds,
    // so that a name is not cut while there is room.
    cbConnections->setMinimumWidth(80);
    cbConnections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The panes.
    auto* contentLayout = new QVBoxLayout(Content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Horizontal, Content);
    Splitter2->setObjectName("Splitter2");
    Splitter2->setChildrenCollapsible(false);
    contentLayout->addWidget(Splitter2);
    HostPanel = new QWidget(Splitter2);
    HostPanel->setObjectName("HostPanel");
    pnlTargView = new QWidget(Splitter2);
    pnlTargView->setObjectName("pnlTargView");
    // Each view is made the other's partner, both ways, before either is used.
    HostListView = new TFilesListView(2, HostPanel);
    HostListView->setObjectName("HostListView");
    TargetListView = new TFilesListView(1, pnlTargView);
    TargetListView->setObjectName("TargetListView");
    HostListView->SetPartner(TargetListView);
    TargetListView->SetPartner(HostListView);
    const std::pair<QWidget*, TFilesListView*> panes[] = {{HostPanel, HostListView},
                                                          {pnlTargView, TargetListView}};
    // Above the target pane the folder listed; below each pane the free space of its disk.
    lblTargetFolder = new QLabel(pnlTargView);
    lblTargetFolder->setObjectName("lblTargetFolder");
    lblHostFree = new QLabel(HostPanel);
    lblHostFree->setObjectName("lblHostFree");
    lblTargetFree = new QLabel(pnlTargView);
    lblTargetFree->setObjectName("lblTargetFree");
    // One loop lays out both panes; only the target pane gets the folder label above its list, and
    // each gets its own free-space label below.
    for (auto [panel, list] : panes) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        if (list == TargetListView) layout->addWidget(lblTargetFolder);
        layout->addWidget(list);
        layout->addWidget(list == TargetListView ? lblTargetFree : lblHostFree);
        // Six columns are set, and the two value columns are hidden, so each row carries its kind
        // and path without showing them.
        list->setColumnCount(ColumnCount);
        list->hideColumn(KindValue + 1);
        list->hideColumn(PathValue + 1);
        // Key presses in either list reach eventFilter before the list or the main window sees
        // them.
        list->installEventFilter(this);
    }
    Splitter2->addWidget(HostPanel);
    Splitter2->addWidget(pnlTargView);
    SetFolderHeadings();

    // Dragging either splitter copies its sizes to the other, so each header stays over its pane.
    connect(Splitter1, &QSplitter::splitterMoved, this,
            [this] { KeepHeadersOverPanes(Splitter1); });
    connect(Splitter2, &QSplitter::splitterMoved, this,
            [this] { KeepHeadersOverPanes(Splitter2); });
    // `activated` fires only on a user's choice, so FillHostPathBox setting the current entry does
    // not navigate.
    connect(cbHConnection, &QComboBox::activated, this, [this] { cbHConnectionChange(); });
    connect(sbtHDirUp, &QToolButton::clicked, this, &TFilesWindow::sbtHDirUpClick);
    connect(sbtHRefresh, &QToolButton::clicked, this, &TFilesWindow::sbtHRefreshClick);
    connect(sbtTDirUp, &QToolButton::clicked, this, &TFilesWindow::sbtTDirUpClick);
    connect(sbtTRefresh, &QToolButton::clicked, this, &TFilesWindow::sbtTRefreshClick);
    connect(HostListView, &QTreeWidget::itemDoubleClicked, this,
            [this] { HostListViewDblClick(); });
    connect(TargetListView, &QTreeWidget::itemDoubleClicked, this,
            [this] { TargetListViewDblClick(); });
    // Entering a pane switches which send commands the workbench offers.
    connect(HostListView, &TFilesListView::entered, this, &TFilesWindow::HostListViewEnter);
    connect(TargetListView, &TFilesListView::entered, this, &TFilesWindow::TargetListViewEnter);
    // A drop starts its batch once the drag has ended, not inside the drag's own loop.
    connect(
        HostListView, &TFilesListView::rowsDropped, this,
        [this](int tag) { DropRows(HostListView, tag); }, Qt::QueuedConnection);
    connect(
        TargetListView, &TFilesListView::rowsDropped, this,
        [this](int tag) { DropRows(TargetListView, tag); }, Qt::QueuedConnection);
    // Files dropped from outside the window reach the target. Only paths that are regular files
    // are kept, so dropped folders are skipped, and the names are never asked for.
    connect(
        TargetListView, &TFilesListView::filesDropped, this,
        [this](const QStringList& paths) {
            std::vector<std::string> files;
            for (const QString& p : paths)
                if (QFileInfo(p).isFile()) files.push_back(p.toStdString());
            SendPathsToTarget(files, false);
        },
        Qt::QueuedConnection);
}

// Builds both context menus, wires their actions and opens them at the click point after updating
// which items are enabled.
void TFilesWindow::BuildMenus() {
    auto item = [this](QMenu* menu, const char* name, const QString& caption,
                       const QString& key = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        // The shortcut is only set, and shown in the menu, when a key is given.
        if (!key.isEmpty()) {
            a->setShortcut(QKeySequence(key));
            a->setShortcutVisibleInContextMenu(true);
        }
        return a;
    };
    pmHPopupMenu = new QMenu(this);
    pmHPopupMenu->setObjectName("pmHPopupMenu");
    popHNewFile = item(pmHPopupMenu, "popHNewFile", "&New");
    popHOpen = item(pmHPopupMenu, "popHOpen", "&Open");
    popHRename = item(pmHPopupMenu, "popHRename", "R&ename", "F2");
    popHDelete = item(pmHPopupMenu, "popHDelete", "&Delete", "Del");
    popHNewFolder = item(pmHPopupMenu, "popHNewFolder", "New &Folder");
    popHSendToT = item(pmHPopupMenu, "popHSendToT", "Send To &Target");
    popHSendToTAs = item(pmHPopupMenu, "popHSendToTAs", "Send to Target &As");
    popHErrBrowser = item(pmHPopupMenu, "popHErrBrowser", "Error Browser");
    popHStnEditor = item(pmHPopupMenu, "popHStnEditor", "Station Editor");
    popHOpen->setStatusTip("Load file into editor");
    popHSendToTAs->setStatusTip("Send to target with new name");

    pmTPopupMenu = new QMenu(this);
    pmTPopupMenu->setObjectName("pmTPopupMenu");
    popTNewFile = item(pmTPopupMenu, "popTNewFile", "&New");
    popTOpenFile = item(pmTPopupMenu, "popTOpenFile", "&Open", "Ctrl+O");
    popTSendToH = item(pmTPopupMenu, "popTSendToH", "&Send to Host", "Ctrl+H");
    popTDeleteFile = item(pmTPopupMenu, "popTDeleteFile", "&Delete", "Del");
    popTRenameFile = item(pmTPopupMenu, "popTRenameFile", "&Rename on Target", "Ctrl+R");
    popCopyTarget = item(pmTPopupMenu, "popCopyTarget", "&Copy on Target", "Ctrl+C");
    popTErrBrowser = item(pmTPopupMenu, "popTErrBrowser", "&Error Browser", "Ctrl+E");
    popTStnEditor = item(pmTPopupMenu, "popTStnEditor", "S&tation Editor", "Ctrl+T");
    popTLockFile = item(pmTPopupMenu, "popTLockFile", "&Lock", "Ctrl+Alt+L");
    popTLockFile->setToolTip("Hide the file from DIR");
    popTLockFile->setStatusTip("Hide the file from DIR");
    // Lock and Unlock stay hidden until the menu is opened with Ctrl held, which pmTPopupMenuPopup
    // checks.
    popTLockFile->setVisible(false);
    popTUnlockFile = item(pmTPopupMenu, "popTUnlockFile", "&Unlock...", "Ctrl+Alt+U");
    popTUnlockFile->setToolTip("Show a locked file in DIR again");
    popTUnlockFile->setStatusTip("Show a locked file in DIR again");
    popTUnlockFile->setVisible(false);
    popTOpenFile->setStatusTip("Load file into editor");
    // Shows the lock and unlock tooltips while hovering in the menu.
    pmTPopupMenu->setToolTipsVisible(true);

    // New opens an empty text editor from either pane; without a workbench it does nothing.
    auto newFile = [this] {
        if (Workbench()) Workbench()->OpenWindow(ktTextEditor);
    };
    connect(popHNewFile, &QAction::triggered, this, newFile);
    connect(popHOpen, &QAction::triggered, this, &TFilesWindow::OpenHostFile);
    connect(popHRename, &QAction::triggered, this, &TFilesWindow::popHRenameClick);
    connect(popHDelete, &QAction::triggered, this, &TFilesWindow::DeleteOnHost);
    connect(popHNewFolder, &QAction::triggered, this, &TFilesWindow::popHNewFolderClick);
    connect(popHSendToT, &QAction::triggered, this, [this] { SendToTarget(false); });
    connect(popHSendToTAs, &QAction::triggered, this, [this] { SendToTarget(true); });
    connect(popHErrBrowser, &QAction::triggered, this, &TFilesWindow::popHErrBrowserClick);
    connect(popHStnEditor, &QAction::triggered, this, &TFilesWindow::popHStnEditorClick);
    connect(popTNewFile, &QAction::triggered, this, newFile);
    connect(popTOpenFile, &QAction::triggered, this, &TFilesWindow::OpenTargetItem);
    connect(popTSendToH, &QAction::triggered, this, &TFilesWindow::SendToHost);
    connect(popTDeleteFile, &QAction::triggered, this, &TFilesWindow::DeleteOnTarget);
    connect(popTRenameFile, &QAction::triggered, this, &TFilesWindow::popTRenameFileClick);
    connect(popCopyTarget, &QAction::triggered, this, &TFilesWindow::popCopyTargetClick);
    connect(popTErrBrowser, &QAction::triggered, this, &TFilesWindow::popTErrBrowserClick);
    connect(popTStnEditor, &QAction::triggered, this, &TFilesWindow::popTStnEditorClick);
    connect(popTLockFile, &QAction::triggered, this, &TFilesWindow::popTLockFileClick);
    connect(popTUnlockFile, &QAction::triggered, this, &TFilesWindow::popTUnlockFileClick);

    // The items' enabled states are brought up to date from the current selection before the menu
    // shows.
    connect(HostListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmHPopupMenuPopup();
        pmHPopupMenu->popup(HostListView->viewport()->mapToGlobal(at));
    });
    connect(TargetListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Ctrl is read at the moment the menu is asked for; it decides whether Lock and Unlock
        // appear.
        pmTPopupMenuPopup(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
        pmTPopupMenu->popup(TargetListView->viewport()->mapToGlobal(at));
    });
}

// Both lists share these labels: Size is right-aligned and Type left-aligned in the header.
void TFilesWindow::SetFolderHeadings() {
    const QStringList headings{"Name", "Size", "Type", "Modified", "Kind", "Path"};
    for (TFilesListView* list : {HostListView, TargetListView}) {
        list->setHeaderLabels(headings);
        list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        list->headerItem()->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// In the drives view, column 1 holds the type and column 2 the disk size, so the alignments swap;
// AddHostRow right-aligns column 2 for volume rows to match.
void TFilesWindow::SetDriveHeadings() {
    HostListView->setHeaderLabels({"Name", "Type", "Disksize", "Free Space", "Kind", "Path"});
    HostListView->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    HostListView->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

// --- The window ----------------------------------------------------------------------------------

void TFilesWindow::FormCreate() {
    // The volumes are listed before the first host listing, because FillHostPathBox and
    // StartFolder-based navigation read them.
    TBaseConnectionForm::FormCreate();
    Volumes = ListVolumes();
    std::string work = CurrentPreferences().WorkDirectory;
    // Without a work directory in the preferences, the host pane starts in the documents folder.
    if (work.empty()) work = DocumentsDir();
    HostFolder = StartFolder(work, AppDir());
    Positions.Clear();
    RefreshHostList();
    SetFolderHeadings();
    // While FirstShow is set, Connected does not ask to stop the firmware; ShowTargetFolder clears
    // it.
    FirstShow = true;
    WatchActivation();
}

// Lists the host folder again each time this window is activated after another MDI child was
// active. Does nothing outside an MDI area.
void TFilesWindow::WatchActivation() {
    QMdiSubWindow* frame = Frame();
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area) return;
    // Starting from this window's own frame means the first activation of the window itself does
    // not list again.
    LastActive = frame;
    // Each return to this window from another lists the host folder again: the other window
    // may have written into it.
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        // A null window, when the whole application loses focus, is ignored and LastActive keeps
        // its value. Coming back from another application therefore does not list again.
        if (!w) return;
        if (w == Frame() && LastActive && LastActive != w && !IsBusy()) RefreshHostList();
        LastActive = w;
    });
}

// The target's up button stays hidden until ShowTargetFolder finds a target that can list folders.
void TFilesWindow::FormShow() {
    sbtTDirUp->hide();
    TBaseConnectionForm::FormShow();  // binds the chosen connection; the target side follows
    // The split is evened after the base has shown and sized the window.
    HalfAndHalf();
}

void TFilesWindow::SetCaption() {
    setWindowTitle("File Manager: " + cbConnections->currentText());
}

void TFilesWindow::ConnectionChanged() {
    // The files shown were the previous binding's: they go now, not when the new target answers.
    ClearTargetList();
    TBaseConnectionForm::ConnectionChanged();
}

// A change of connection is ignored while an operation runs on the line.
void TFilesWindow::cbConnectionsChange() {
    if (IsBusy()) return;
    sbtTDirUp->hide();
    TBaseConnectionForm::cbConnectionsChange();
}

// Runs once the connection has been made. With no connection the target pane is cleared. A
// Korvexia target, on any connect but the first show, must leave its firmware before it is listed.
void TFilesWindow::Connected() {
    TConnectionObject* c = Connection();
    // Focus goes to the host pane, so its keys work while the target answers.
    HostListView->setFocus();
    if (!c) {
        ClearTargetList();
        return;
    }
    // The connect has just identified the target.
    if (c->TargetKind == tkKorvexia && !FirstShow) {
        // On the first show a Korvexia target skips this question and reaches ShowTargetFolder,
        // which clears the pane because that kind does not list; the firmware keeps running.
        if (Prompts().Ask(MsgKind::Confirmation,
                          "Stop running firmware?\r\nThis will cause servo off, and stopping "
                          "of running tasks",
                          {Answer::Yes, Answer::No}) != Answer::Yes) {
            ClearTargetList();
            return;
        }
        // The flag is written by the work function on the line and read by the completion, so both
        // share it.
        auto left = std::make_shared<bool>(false);
        OnTarget([left](TConnectionObject& t) { *left = TTargetFolder(t).LeaveFirmware(); },
                 [this, left] {
                     if (*left) ShowTargetFolder();
                     else {
                         Prompts().Message(MsgKind::Error, "Error stopping the macro.");
                         ClearTargetList();
                     }
                 });
        return;
    }
    ShowTargetFolder();
}

// A reconnect to a target of another kind goes to the base. The same kind lists again when it can
// list, otherwise the pane is cleared. Nothing happens while busy or without a connection.
void TFilesWindow::Reconnected(const std::string& previousDescription, int previousKind, TargetBack how) {
    TConnectionObject* c = Connection();
    if (!c || IsBusy()) return;
    if (c->TargetKind != previousKind) return TBaseConnectionForm::Reconnected(previousDescription, previousKind, how);
    if (c->TargetKind == tkNone || c->TargetKind == tkCommandLine) ListTarget();
    else ClearTargetList();
}

void TFilesWindow::ShowTargetFolder() {
    // From here on, later connects to a Korvexia target ask before stopping its firmware.
    FirstShow = false;
    TConnectionObject* c = Connection();
    // Only targets of kind tkNone or tkCommandLine are listed and get the up button.
    if (c && (c->TargetKind == tkNone || c->TargetKind == tkCommandLine)) {
        sbtTDirUp->show();
        ListTarget();
    } else {
        ClearTargetList();
    }
}

// F5 and the workbench's refresh act on the pane that has focus; with focus elsewhere nothing
// happens.
void TFilesWindow::Refresh() {
    if (IsBusy()) return;
    QWidget* active = focusWidget();
    if (active == TargetListView) {
        if (Connection())
            ListTarget();
        else
            ClearTargetList();
    } else if (active == HostListView) {
        // The host pane is refreshed from the path box's current entry, which also resets the
        // up-history and selects the first row.
        cbHConnectionChange();
    }
}

void TFilesWindow::resizeEvent(QResizeEvent* event) {
    TBaseConnectionForm::resizeEvent(event);
    HalfAndHalf();
}

// Splits the window width evenly: a width of 721 gives 360 and 361. Both splitters get the same
// sizes, so the headers line up with the panes.
void TFilesWindow::HalfAndHalf() {
    const int half = width() / 2;
    // std::max keeps the second pane at least one pixel wide.
    const QList<int> sizes{half, std::max(1, width() - half)};
    Splitter2->setSizes(sizes);
    Splitter1->setSizes(sizes);
}

// Makes the other splitter match the one the user dragged.
void TFilesWindow::KeepHeadersOverPanes(QSplitter* moved) {
    QSplitter* other = moved == Splitter1 ? Splitter2 : Splitter1;
    other->setSizes(moved->sizes());
}

void TFilesWindow::CommandsChanged() {
    if (Workbench()) Workbench()->CommandStatesChanged();
}

// Returns only top-level rows, in list order, and never includes the ".." row.
std::vector<QTreeWidgetItem*> TFilesWindow::SelectedRows(const TFilesListView* list) {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected() && !TFileRow::IsUpRow(list->topLevelItem(i)))
            rows.push_back(list->topLevelItem(i));
    return rows;
}

// --- The host pane -------------------------------------------------------------------------------

QTreeWidgetItem* TFilesWindow::SelectedHostRow() const {
    // The current row wins when it is selected; otherwise the first selected row in list order is
    // used, or null when none is selected.
    QTreeWidgetItem* current = HostListView->currentItem();
    if (current && current->isSelected()) return current;
    const std::vector<QTreeWidgetItem*> rows = SelectedRows(HostListView);
    return rows.empty() ? nullptr : rows.front();
}

// Volumes and folders get the provider's fixed icons. File icons are looked up once per MIME name
// and cached in IconCache, so a folder of many files of one type queries the database once.
QIcon TFilesWindow::IconOf(const HostRow& row) {
    if (row.IsVolume()) return Icons->icon(QAbstractFileIconProvider::Drive);
    if (row.IsFolder()) return Icons->icon(QAbstractFileIconProvider::Folder);
    auto cached = IconCache.find(row.MimeName);
    if (cached != IconCache.end()) return cached->second;
    const QMimeType type = QMimeDatabase().mimeTypeForName(Q(row.MimeName));
    // Tries the theme icon for the exact type, then the type's generic icon, then the provider's
    // plain file icon.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) icon = Icons->icon(QAbstractFileIconProvider::File);
    IconCache[row.MimeName] = icon;
    return icon;
}

// Records rows by their name in column 0, not by index, so the choice survives a listing that adds
// or removes rows.
TFilesWindow::PaneState TFilesWindow::PaneState::Of(const QTreeWidget* list) {
    PaneState state;
    for (const QTreeWidgetItem* item : list->selectedItems()) state.Selected << item->text(0);
    if (const QTreeWidgetItem* current = list->currentItem()) state.Current = current->text(0);
    state.Scroll = list->verticalScrollBar()->value();
    return state;
}

void TFilesWindow::PaneState::RestoreTo(QTreeWidget* list) const {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        // NoUpdate moves the current row without changing the selection, which the next line sets
        // for every row. If several rows share the current name, each match in turn becomes
        // current, so the last one keeps it.
        if (item->text(0) == Current) list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        item->setSelected(Selected.contains(item->text(0)));
    }
    // The scroll position is applied after the rows are in place; the scroll bar clamps it if the
    // list got shorter.
    list->verticalScrollBar()->setValue(Scroll);
}

// Adds one host row with the six column texts. Files rank 1 and everything else 0. Numeric sort
// keys are set so that size and time sort by value rather than by text.
void TFilesWindow::AddHostRow(const HostRow& row) {
    auto* item = new TFileRow(QStringList{Q(row.Caption), Q(row.Columns[0]), Q(row.Columns[1]),
                                          Q(row.Columns[2]), Q(row.Kind), Q(row.Path)});
    item->SetRank(row.IsFile() ? 1 : 0);
    if (row.IsVolume()) {
        // The volumes keep the order they are listed in (the root first) when sorted by name.
        item->SetSortKey(0, qlonglong(HostListView->topLevelItemCount()));
    } else {
        // Size and modification time sort as numbers: a 9 byte file comes before a 10 byte one,
        // which text order would reverse.
        item->SetSortKey(1, qlonglong(row.Size));
        item->SetSortKey(3, qlonglong(row.ModifiedMs));
    }
    item->setIcon(0, IconOf(row));
    // The number column is 2 (Disksize) for a volume and 1 (Size) otherwise.
    item->setTextAlignment(row.IsVolume() ? 2 : 1, Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(0, Q(row.Path));
    HostListView->addTopLevelItem(item);
}

// Shows the volumes in the host pane. The up button is disabled because the drives view is the
// top, and the free-space label is cleared because no single disk applies.
void TFilesWindow::ListDrives() {
    sbtHDirUp->setEnabled(false);
    WaitScope wait;
    // Media come and go: the volumes are taken again whenever their list is shown.
    Volumes = ListVolumes();
    {
        // The old rows go and the drive headings replace the folder ones inside the fill scope.
        const FillScope fill(HostListView);
        HostListView->clear();
        SetDriveHeadings();
        for (const HostVolume& volume : Volumes) AddHostRow(VolumeRow(volume));
    }
    // Only the four visible columns are fitted to their contents.
    for (int i = 0; i < 4; ++i) HostListView->resizeColumnToContents(i);
    lblHostFree->clear();
    FillHostPathBox();
}

// Lists HostFolder into the host pane, or the volumes when it holds DrivesMarker. It then updates
// the free-space label and rebuilds the path box.
void TFilesWindow::RefreshHostList() {
    // ListedHostFolder is cleared so that the next folder listing does not count as the same
    // folder and restore an unrelated selection.
    if (HostFolder == DrivesMarker) {
        ListedHostFolder.clear();
        ListDrives();
        return;
    }
    sbtHDirUp->setEnabled(true);
    WaitScope wait;
    // A trailing slash is added so that the same folder, written with or without one, compares
    // equal to ListedHostFolder.
    HostFolder = WithSlash(HostFolder);
    const std::vector<HostRow> rows = ListHostFolder(HostFolder);
    // The same folder listed again (a return to the window, a refresh) keeps the rows chosen
    // and the place scrolled to.
    const bool same = ListedHostFolder == HostFolder;
    // The selection and scroll position are taken before the rows are cleared; they are restored
    // only when the same folder was listed.
    const PaneState before = PaneState::Of(HostListView);
    {
        const FillScope fill(HostListView);
        HostListView->clear();
        SetFolderHeadings();
        for (const HostRow& row : rows) AddHostRow(row);
    }
    ListedHostFolder = HostFolder;
    if (same) before.RestoreTo(HostListView);
    for (int i = 0; i < 4; ++i) HostListView->resizeColumnToContents(i);
    // The free space is that of the volume holding the folder. The label is blank when the volume
    // is invalid or not ready.
    const QStorageInfo volume(Q(HostFolder));
    lblHostFree->setText(volume.isValid() && volume.isReady() ? Q(FormatByteSize(volume.bytesAvailable())) + " free"
                                                              : QString());
    FillHostPathBox();
}

// Rebuilds the path box from the chain of levels between the drives entry and HostFolder. The
// entry for the current folder is selected, or none when no level is marked current.
void TFilesWindow::FillHostPathBox() {
    // Signals are blocked while the box is cleared and refilled, so no handler reacts to these
    // changes.
    const QSignalBlocker quiet(cbHConnection);
    cbHConnection->clear();
    int current = -1;
    for (const PathLevel& level : HostPathLevels(Volumes, HostFolder)) {
        QIcon icon;
        QString name;
        // Level 0 is the drives entry, level 1 a volume root and deeper levels are folders named
        // by their last part.
        if (level.Level == 0) {
            icon = Icons->icon(QAbstractFileIconProvider::Computer);
            name = "Drives";
        } else if (level.Level == 1) {
            icon = Icons->icon(QAbstractFileIconProvider::Drive);
            // A level-1 path that is exactly a volume's root is labelled with the volume's name
            // and root; any other level-1 path shows as it is.
            const int volume = VolumeOf(Volumes, level.Path);
            name = volume >= 0 && Volumes[size_t(volume)].Root == level.Path
                       ? Q(Volumes[size_t(volume)].Name) + " (" + Q(level.Path) + ")"
                       : Q(level.Path);
        } else {
            icon = Icons->icon(QAbstractFileIconProvider::Folder);
            name = QDir(Q(level.Path)).dirName();
        }
        // The current level gets the open-folder icon, and its index is the one the box ends on.
        if (level.Current) {
            icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
            current = cbHConnection->count();
        }
        // The item text is the full path, or "Drives", which the closed box shows; the short name
        // goes into NameRole for the dropped-down list.
        cbHConnection->addItem(icon, level.Level == 0 ? QString("Drives") : Q(level.Path));
        const int at = cbHConnection->count() - 1;
        cbHConnection->setItemData(at, Q(level.Path), PathRole);
        cbHConnection->setItemData(at, level.Level, LevelRole);
        cbHConnection->setItemData(at, name, NameRole);
        cbHConnection->setItemData(at, Q(level.Text()), EntryRole);
        cbHConnection->setItemData(at, Q(level.Path), Qt::ToolTipRole);
    }
    // With no current level the index is -1, and cbHConnectionChange ignores the box.
    cbHConnection->setCurrentIndex(current);
}

// Makes a host row current and scrolls to it; any index outside the rows, negative included, is
// ignored.
void TFilesWindow::SelectHostRow(int index) {
    if (index < 0 || index >= HostListView->topLevelItemCount()) return;
    QTreeWidgetItem* item = HostListView->topLevelItem(index);
    HostListView->setCurrentItem(item);
    HostListView->scrollToItem(item);
}

void TFilesWindow::cbHConnectionChange() {
    // Nothing happens while the dropped-down list is still open, so browsing through entries does
    // not list folders, and nothing happens when no entry is chosen.
    if (cbHConnection->view()->isVisible() || cbHConnection->currentIndex() < 0) return;
    const std::string path = cbHConnection->currentData(PathRole).toString().toStdString();
    // Only the drives view or an existing folder is listed; a missing medium gets an error
    // instead.
    if (path == DrivesMarker || QDir(Q(path)).exists()) {
        HostFolder = path;
        // Jumping through the box breaks the chain of entered folders, so the saved row positions
        // are dropped.
        Positions.Clear();
        RefreshHostList();
        HostListView->setFocus();
        SelectHostRow(0);
    } else {
        Prompts().Message(MsgKind::Error,
                          path + " is not accessible.\r\n\r\nThe device is not ready.");
        // The box is rebuilt, which puts back the entry of the folder still listed.
        FillHostPathBox();
        HostListView->setFocus();
    }
}

// Opens the chosen host row: a folder is entered, a drive is listed if its root exists, and a file
// is opened.
void TFilesWindow::HostListViewDblClick() {
    QTreeWidgetItem* item = SelectedHostRow();
    if (!item) return;
    const QString kind = TFilesListView::ValueOf(item, KindValue);
    const std::string path = TFilesListView::ValueOf(item, PathValue).toStdString();
    if (kind == "dir") {
        HostFolder = WithSlash(path);
        // The row's index is saved, so going up again reselects it.
        Positions.Push(HostListView->indexOfTopLevelItem(item));
        RefreshHostList();
    } else if (kind == "drive") {
        // A drive without media has no root folder, and a message says so instead.
        if (QDir(Q(path)).exists()) {
            HostFolder = path;
            Positions.Clear();
            RefreshHostList();
        } else {
            Prompts().Message(MsgKind::Error, item->text(0).toStdString() + " is not accessible.");
        }
    } else if (kind == "file") {
        OpenHostFile();
    }
}

// Goes up one host level: from a volume root to the drives view, otherwise to the parent folder.
// Coming up from a folder entered at row 5 selects row 5 again, through the position popped from
// the stack.
void TFilesWindow::sbtHDirUpClick() {
    if (HostFolder == DrivesMarker) return;
    // At a volume root the next level up is the drives view, and the stack of positions no longer
    // applies.
    if (IsVolumeRoot(Volumes, HostFolder)) {
        HostFolder = DrivesMarker;
        Positions.Clear();
        RefreshHostList();
        HostListView->setFocus();
        SelectHostRow(0);
        return;
    }
    HostFolder = ParentFolder(HostFolder);
    const int row = Positions.Pop();
    RefreshHostList();
    SelectHostRow(row);
    HostListView->setFocus();
}

void TFilesWindow::sbtHRefreshClick() {
    HostListView->setFocus();
    cbHConnectionChange();
}

// Opens a host file with the window HostOpener chooses for its path: the error browser, the text
// editor, or nothing.
void TFilesWindow::OpenHostFile() {
    QTreeWidgetItem* item = SelectedHostRow();
    if (!item || TFilesListView::ValueOf(item, KindValue) != "file" || !Workbench()) return;
    const std::string path = TFilesListView::ValueOf(item, PathValue).toStdString();
    switch (HostOpener(path)) {
        case OpenWith::Nothing:
            return;
        case OpenWith::ErrorBrowser:
            if (TMDIChild* browser = Workbench()->OpenWindow(ktErrorBrowser)) browser->OpenHostFile(path);
            return;
        case OpenWith::TextEditor:
            if (TMDIChild* editor = Workbench()->OpenWindow(ktTextEditor)) editor->OpenHostFile(path);
            return;
    }
}

// Separate method for the question asked before deleting on the host.
std::string TFilesWindow::HostDeleteQuestion() {
    return "Delete selected file(s)?\r\nThey go to the trash where their disk has one.";
}

void TFilesWindow::DeleteOnHost() {
    const std::vector<QTreeWidgetItem*> selected = SelectedRows(HostListView);
    if (selected.empty()) return;
    // The rows are copied: the list may be listed anew while messages run.
    std::vector<HostRow> rows;
    for (const QTreeWidgetItem* item : selected) {
        HostRow row;
        row.Caption = item->text(0).toStdString();
        row.Kind = TFilesListView::ValueOf(item, KindValue).toStdString();
        row.Path = TFilesListView::ValueOf(item, PathValue).toStdString();
        rows.push_back(row);
    }
    // Only a No answer stops the deletion; with confirmation off in the preferences no question is
    // asked.
    if (CurrentPreferences().DeleteConfirm &&
        Prompts().Ask(MsgKind::Confirmation, HostDeleteQuestion(), {Answer::Yes, Answer::No}) ==
            Answer::No)
        return;
    // Whatever is left alone is said, all in one message at the end; an entry without a trash
    // goes for good only when the technician says so.
    std::string left;
    for (const HostRow& row : rows) {
        const std::string name = row.Caption;
        // Each entry is tried for the trash first. A non-empty folder is left alone, and a failure
        // or a refused final deletion is noted for the closing message.
        switch (TrashHostEntry(row)) {
            case HostRemoval::Trashed: break;
            case HostRemoval::NotEmpty: left += name + " is a folder that is not empty: it was left alone.\r\n"; break;
            case HostRemoval::NoTrash:
                if (Prompts().Ask(MsgKind::Confirmation, name + " cannot go to the trash: its disk has none.\r\nDelete it for good?",
                                  {Answer::Yes, Answer::No}) == Answer::Yes &&
                    !DeleteHostEntry(row))
                    left += "Unable to delete " + name + ".\r\n";
                break;
            case HostRemoval::Failed: left += "Unable to delete " + name + ".\r\n"; break;
        }
    }
    // The host pane is listed again before the message shows, so the pane already shows what is
    // left.
    RefreshHostList();
    // The last two characters, the trailing "\r\n" of the final line, are cut off.
    if (!left.empty()) Prompts().Message(MsgKind::Error, left.substr(0, left.size() - 2));
}

// New and New Folder are always enabled, Open and Delete need a selected row, and the commands
// that need a file stay disabled for folders and drives.
void TFilesWindow::pmHPopupMenuPopup() {
    QTreeWidgetItem* item = SelectedHostRow();
    const bool file = item && TFilesListView::ValueOf(item, KindValue) == "file";
    popHNewFile->setEnabled(true);
    popHNewFolder->setEnabled(true);
    popHOpen->setEnabled(item);
    popHDelete->setEnabled(item);
    for (QAction* a : {popHSendToT, popHRename, popHErrBrowser, popHStnEditor}) a->setEnabled(file);
}

// Renames a host file in HostFolder by its caption. Any failure is reported as an existing file;
// on success the folder is listed again through the path box.
void TFilesWindow::popHRenameClick() {
    QTreeWidgetItem* item = SelectedHostRow();
    if (!item || TFilesListView::ValueOf(item, KindValue) != "file") return;
    const QString caption = item->text(0);
    // The current name is offered as the proposal; an empty answer, Cancel included, renames
    // nothing.
    const QString name = AskHostName(this, "Rename", "New file name", caption);
    if (name.isEmpty()) return;
    if (RenameHostFile(HostFolder, caption.toStdString(), name.toStdString()))
        cbHConnectionChange();
    else
        Prompts().Message(MsgKind::Error, "File already exists.");
}

// No folder can be made in the drives view. An empty name or Cancel makes none; on success the
// folder is listed again through the path box.
void TFilesWindow::popHNewFolderClick() {
    if (HostFolder == DrivesMarker) return;
    const QString name = AskHostName(this, "Create new folder", "New folder name", QString());
    if (name.isEmpty()) return;
    if (CreateHostFolder(HostFolder, name.toStdString()))
        cbHConnectionChange();
    else
        Prompts().Message(MsgKind::Error, "Error creating new folder.");
}

// Opens the selected host file in an error browser; folders, drives and a missing workbench do
// nothing.
void TFilesWindow::popHErrBrowserClick() {
    QTreeWidgetItem* item = SelectedHostRow();
    if (!item || TFilesListView::ValueOf(item, KindValue) != "file" || !Workbench()) return;
    if (TMDIChild* browser = Workbench()->OpenWindow(ktErrorBrowser))
        browser->OpenHostFile(TFilesListView::ValueOf(item, PathValue).toStdString());
}

void TFilesWindow::popHStnEditorClick() {
    QTreeWidgetItem* item = SelectedHostRow();
    if (!item || TFilesListView::ValueOf(item, KindValue) != "file" || !Workbench()) return;
    const std::string path = TFilesListView::ValueOf(item, PathValue).toStdString();
    // Only a path that IsHostStationFile accepts reaches the station editor.
    if (!IsHostStationFile(path)) return;
    if (TMDIChild* stations = Workbench()->OpenWindow(ktStations)) stations->OpenHostFile(path);
}

// --- The target pane -----------------------------------------------------------------------------

TConnectionObject* TFilesWindow::SerialConnection() const {
    // Gives the connection only when TTargetFolder finds it serial, otherwise null; the up,
    // refresh, rename, copy and unlock commands need such a connection.
    TConnectionObject* c = Connection();
    return c && TTargetFolder(*c).IsSerial() ? c : nullptr;
}

QTreeWidgetItem* TFilesWindow::SelectedTargetRow() const {
    // Like SelectedHostRow, but the ".." row never counts as the current choice.
    QTreeWidgetItem* current = TargetListView->currentItem();
    if (current && current->isSelected() && !TFileRow::IsUpRow(current)) return current;
    const std::vector<QTreeWidgetItem*> rows = SelectedRows(TargetListView);
    return rows.empty() ? nullptr : rows.front();
}

// Empties the target pane and its labels and puts back the folder headings.
void TFilesWindow::ClearTargetList() {
    TargetListView->clear();
    SetFolderHeadings();
    lblTargetFolder->clear();
    lblTargetFree->clear();
}

void TFilesWindow::ListTarget() { ListTargetThen({}); }

// Rebuilds the target pane from a listing: folder label, free space when known, an optional ".."
// row, then one row per entry. The text columns come from target bytes through Latin1.
void TFilesWindow::FillTargetList(const std::vector<TargetFileRow>& rows, const TargetListingInfo& info) {
    ClearTargetList();
    lblTargetFolder->setText(Latin1(info.Folder));
    // A negative FreeBytes means the target did not report free space, and the label stays empty.
    if (info.FreeBytes >= 0) lblTargetFree->setText(Q(FormatByteSize(info.FreeBytes)) + " free");
    // Below the disk's top folder a ".." row goes up, as the button beside the box does.
    const size_t slash = info.Folder.find('\\');
    // A folder has a parent when a backslash is found and is not its last character: "C:\" has
    // none, while "C:\LOGS" gets the ".." row.
    const bool below = slash != std::string::npos && slash + 1 < info.Folder.size();
    {
        const FillScope fill(TargetListView);
        if (below) {
            // Both hidden values of the ".." row are "<DIR>", so it counts as a folder, and rank
            // -1 sets it apart from the others.
            auto* up = new TFileRow(QStringList{"..", "", "", "", "<DIR>", "<DIR>"});
            up->SetRank(-1);
            up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
            up->setToolTip(0, "Previous folder");
            TargetListView->addTopLevelItem(up);
        }
        for (const TargetFileRow& row : rows) {
            auto* item = new TFileRow(QStringList{Latin1(row.Caption), Latin1(row.SizeText), Latin1(row.Type),
                                                  Latin1(TargetFileTimeText(row.Modified)), Latin1(row.Marker), Latin1(row.RawSize)});
            item->SetRank(row.IsFolder() ? 0 : 1);
            // Folders sort by size as -1, below any file, and files by their raw size field parsed
            // as a number.
            item->SetSortKey(1, qlonglong(row.IsFolder() ? -1 : TargetSizeOf(row.RawSize)));
            // Time sorts by the text key from TargetTimeKey rather than by the shown text.
            item->SetSortKey(3, Latin1(TargetTimeKey(row.Modified)));
            item->setIcon(0, Icons->icon(row.IsFolder() ? QAbstractFileIconProvider::Folder
                                                        : QAbstractFileIconProvider::File));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            TargetListView->addTopLevelItem(item);
        }
    }
    for (int i = 0; i < 4; ++i) TargetListView->resizeColumnToContents(i);
}

// The ".." row goes up. A folder is entered and listed again. A file opens in a text editor with
// its size, unless its extension is a program's or AcceptCommandName refuses its name.
void TFilesWindow::OpenTargetItem() {
    if (QTreeWidgetItem* current = TargetListView->currentItem();
        current && current->isSelected() && TFileRow::IsUpRow(current)) {
        sbtTDirUpClick();
        return;
    }
    TConnectionObject* c = Connection();
    QTreeWidgetItem* item = SelectedTargetRow();
    if (!c || !item || IsBusy()) return;
    // The name is turned back into the target's bytes for the command.
    const std::string name = Bytes(item->text(0));
    if (TFilesListView::ValueOf(item, KindValue) == "<DIR>") {
        ListTargetThen([name](TConnectionObject& t) { TTargetFolder(t).ChangeDir(name); });
        return;
    }
    if (IsProgramExtension(NameExtension(name)) || !Workbench() || !AcceptCommandName(name)) return;
    // The size comes from the raw size field kept in the hidden path column.
    const int64_t size = TargetSizeOf(Bytes(TFilesListView::ValueOf(item, PathValue)));
    if (TMDIChild* editor = Workbench()->OpenWindow(ktTextEditor))
        editor->OpenFromTarget(c, name, size);
}

// Copies the selected target files into HostFolder as one batch on the line. The host pane is
// listed again unless the batch was cancelled.
void TFilesWindow::SendToHost() {
    TConnectionObject* c = Connection();
    if (!c || !c->HasLink() || IsBusy()) return;
    std::vector<TargetItem> items;
    for (const QTreeWidgetItem* item : SelectedRows(TargetListView)) {
        // Folders are not copied: the block transfer moves single files.
        if (item->text(2).isEmpty() || TFilesListView::ValueOf(item, KindValue) == "<DIR>")
            continue;
        items.push_back(
            {Bytes(item->text(0)), TargetSizeOf(Bytes(TFilesListView::ValueOf(item, PathValue)))});
    }
    if (items.empty()) return;
    // The drives view is no folder to receive into, so a message is shown instead.
    if (HostFolder == DrivesMarker) {
        Prompts().Message(MsgKind::Information, "Open a host folder to receive the files into.");
        return;
    }
    auto outcome = std::make_shared<BatchOutcome>();
    OnTarget(
        [outcome, items, folder = HostFolder, prefs = CurrentPreferences()](TConnectionObject& t) {
            *outcome = TFileTransfers(t, prefs).ReceiveFiles(items, folder);
        },
        [this, outcome] {
            if (!outcome->Cancelled) RefreshHostList();
        });
}

// Gathers the full paths of the selected host files, leaving folders and drives out, and sends
// them.
void TFilesWindow::SendToTarget(bool askName) {
    std::vector<std::string> paths;
    for (const QTreeWidgetItem* item : SelectedRows(HostListView))
        if (TFilesListView::ValueOf(item, KindValue) == "file")
            paths.push_back(TFilesListView::ValueOf(item, PathValue).toStdString());
    SendPathsToTarget(paths, askName);
}

// Sends host files to the target as one batch. The names now listed on the target are passed
// along, and the target pane is refilled only when the batch made a listing.
void TFilesWindow::SendPathsToTarget(const std::vector<std::string>& paths, bool askName) {
    TConnectionObject* c = Connection();
    if (!c || paths.empty() || IsBusy()) return;
    std::vector<std::string> targetNames;
    // Every row's name, including ".." when present, goes into the list given to SendFiles.
    for (int i = 0; i < TargetListView->topLevelItemCount(); ++i)
        targetNames.push_back(Bytes(TargetListView->topLevelItem(i)->text(0)));
    auto outcome = std::make_shared<BatchOutcome>();
    OnTarget(
        [outcome, paths, askName, targetNames, prefs = CurrentPreferences()](TConnectionObject& t) {
            *outcome = TFileTransfers(t, prefs).SendFiles(paths, askName, targetNames);
        },
        [this, outcome] {
            if (outcome->Listed) FillTargetList(outcome->Listing, outcome->ListingInfo);  // the listing the batch made afterwards
        });
}

// Deletes the selected target rows after the optional confirmation, lists the folder again, then
// names each entry the target refused.
void TFilesWindow::DeleteOnTarget() {
    TConnectionObject* c = Connection();
    const std::vector<QTreeWidgetItem*> selected = SelectedRows(TargetListView);
    if (!c || selected.empty() || IsBusy()) return;
    std::vector<TTargetFolder::Entry> entries;
    for (const QTreeWidgetItem* item : selected)
        entries.push_back({Bytes(item->text(0)), item->text(2) == "File Folder"});
    if (CurrentPreferences().DeleteConfirm &&
        Prompts().Ask(MsgKind::Confirmation, "Delete selected file(s)?",
                      {Answer::Yes, Answer::No}) != Answer::Yes)
        return;
    auto refused = std::make_shared<std::vector<std::string>>();
    ListTargetThen([entries, refused](TConnectionObject& t) { *refused = TTargetFolder(t).Delete(entries); },
                   [this, refused] { SayRefused("The target did not delete", *refused); });
}

// Shows one error with a heading and a line for each refused name; an empty list shows nothing.
void TFilesWindow::SayRefused(const std::string& what, const std::vector<std::string>& refused) {
    if (refused.empty()) return;
    std::string text = what + ":";
    for (const std::string& line : refused) text += "\r\n" + line;
    Prompts().Message(MsgKind::Error, text);
}

// Changes to the parent folder on a serial connection and lists it again.
void TFilesWindow::sbtTDirUpClick() {
    TConnectionObject* c = SerialConnection();
    if (!c || IsBusy()) return;
    ListTargetThen([](TConnectionObject& t) { TTargetFolder(t).ChangeDir(".."); });
}

void TFilesWindow::sbtTRefreshClick() {
    TConnectionObject* c = SerialConnection();
    if (!c || IsBusy()) return;
    // Refresh first identifies the target again, then lists the folder.
    ListTargetThen([](TConnectionObject& t) { t.Identify(); });
}

// The Ctrl state is stored before any check. On an early return the items keep their previous
// enabled states, and Lock and Unlock their previous visibility.
void TFilesWindow::pmTPopupMenuPopup(bool ctrlHeld) {
    CtrlHeldAtMenu = ctrlHeld;
    TConnectionObject* c = SerialConnection();
    // The kind the last identification found: a menu does not wait for the line.
    if (!c || IsBusy() || c->TargetKind != tkCommandLine) return;
    QTreeWidgetItem* item = SelectedTargetRow();
    const bool file = item && TFilesListView::ValueOf(item, KindValue) != "<DIR>";
    // Open, Delete and Rename need a selected row; the file-only commands are disabled for
    // folders.
    for (QAction* a : {popTOpenFile, popTDeleteFile, popTRenameFile}) a->setEnabled(item);
    for (QAction* a : {popTSendToH, popCopyTarget, popTErrBrowser, popTStnEditor})
        a->setEnabled(file);
    popTLockFile->setVisible(ctrlHeld);
    popTUnlockFile->setVisible(ctrlHeld);
}

// Returns the selected target row's name as bytes, or an empty string when there is none or, with
// filesOnly, when it is a folder; callers take empty as nothing to do.
std::string TFilesWindow::SelectedTargetName(bool filesOnly) const {
    // The row selected when the command runs, from the menu or a key alike.
    QTreeWidgetItem* item = SelectedTargetRow();
    if (!item || (filesOnly && TFilesListView::ValueOf(item, KindValue) == "<DIR>")) return {};
    return Bytes(item->text(0));
}

// Asks for a new name, offering the current one, and renames on the target. Cancel stops it, and
// any refusal text is shown after the new listing.
void TFilesWindow::popTRenameFileClick() {
    TConnectionObject* c = SerialConnection();
    const std::string selected = SelectedTargetName(false);
    if (!c || selected.empty() || IsBusy()) return;
    std::string name = selected;
    if (!Prompts().AskText("Rename", "New target file name", name)) return;
    RunAndList([selected, name](TConnectionObject& t) { return TTargetFolder(t).Rename(selected, name); });
}

// The work returns a refusal text, empty meaning success. The folder is listed again in either
// case, and a non-empty text is shown once the listing is in.
void TFilesWindow::RunAndList(std::function<std::string(TConnectionObject&)> work) {
    auto refusal = std::make_shared<std::string>();
    ListTargetThen([work = std::move(work), refusal](TConnectionObject& t) { *refusal = work(t); },
                   [refusal] {
                       if (!refusal->empty()) Prompts().Message(MsgKind::Error, *refusal);
                   });
}

// Copies a target file, not a folder, under a new name on the target, then lists the folder again.
void TFilesWindow::popCopyTargetClick() {
    TConnectionObject* c = SerialConnection();
    const std::string selected = SelectedTargetName(true);
    if (!c || selected.empty() || IsBusy()) return;
    std::string name = selected;
    if (!Prompts().AskText("Copy on target", "New target file name", name)) return;
    RunAndList([selected, name](TConnectionObject& t) { return TTargetFolder(t).Copy(selected, name); });
}

// Opens the selected target row in an error browser over the connection, with its size, when
// AcceptCommandName takes the name.
void TFilesWindow::popTErrBrowserClick() {
    TConnectionObject* c = Connection();
    QTreeWidgetItem* item = SelectedTargetRow();
    if (!c || !item || !Workbench() || IsBusy()) return;
    const std::string name = Bytes(item->text(0));
    if (!AcceptCommandName(name)) return;
    if (TMDIChild* browser = Workbench()->OpenWindow(ktErrorBrowser))
        browser->OpenFromTarget(c, name, TargetSizeOf(Bytes(TFilesListView::ValueOf(item, PathValue))));
}

void TFilesWindow::popTStnEditorClick() {
    TConnectionObject* c = Connection();
    QTreeWidgetItem* item = SelectedTargetRow();
    if (!c || !item || !Workbench() || IsBusy()) return;
    const std::string name = Bytes(item->text(0));
    // The extension must contain "INI" as found by a plain substring search, so the case of the
    // letters counts.
    if (NameExtension(name).find("INI") == std::string::npos || !AcceptCommandName(name)) return;
    if (TMDIChild* stations = Workbench()->OpenWindow(ktStations))
        stations->OpenFromTarget(c, name, TargetSizeOf(Bytes(TFilesListView::ValueOf(item, PathValue))));
}

// Locks every selected target row by name, then lists the folder again and reports the names the
// target refused.
void TFilesWindow::popTLockFileClick() {
    TConnectionObject* c = Connection();
    const std::vector<QTreeWidgetItem*> selected = SelectedRows(TargetListView);
    if (!c || selected.empty() || IsBusy()) return;
    std::vector<std::string> names;
    for (const QTreeWidgetItem* item : selected) names.push_back(Bytes(item->text(0)));
    auto refused = std::make_shared<std::vector<std::string>>();
    ListTargetThen([names, refused](TConnectionObject& t) { TTargetFolder(t).Lock(names, *refused); },
                   [this, refused] { SayRefused("The target did not lock", *refused); });
}

// A locked file does not appear in the listing, so its name is typed in rather than picked; an
// empty name or Cancel does nothing.
void TFilesWindow::popTUnlockFileClick() {
    TConnectionObject* c = SerialConnection();
    if (!c || IsBusy()) return;
    std::string name;
    if (!Prompts().AskText("Unlock", "Target file name to show again", name) || name.empty()) return;
    auto refused = std::make_shared<std::vector<std::string>>();
    ListTargetThen([name, refused](TConnectionObject& t) { TTargetFolder(t).Unlock({name}, *refused); },
                   [this, refused] { SayRefused("The target did not unlock", *refused); });
}

// While the target pane is entered, the workbench offers Send to Host and not Send to Target.
void TFilesWindow::TargetListViewEnter() {
    SendToHostOn = true;
    SendToTargOn = false;
    CommandsChanged();
}

// Entering the host pane enables both send-to-target commands and disables Send to Host.
void TFilesWindow::HostListViewEnter() {
    SendToHostOn = false;
    SendToTargOn = true;
    SendTargAsOn = true;
    CommandsChanged();
}

// Only a drag from the other pane copies: target rows dropped on the host receive, and host rows
// dropped on the target send. A drop inside the same pane does nothing.
void TFilesWindow::DropRows(TFilesListView* list, int sourceTag) {
    if (list == HostListView && sourceTag == TargetListView->Tag())
        SendToHost();
    else if (list == TargetListView && sourceTag == HostListView->Tag())
        SendToTarget(false);
}

// --- Keys ----------------------------------------------------------------------------------------

bool TFilesWindow::HostKey(int key, Qt::KeyboardModifiers mods) {
    // Chords with Ctrl or Alt are passed on, so only plain keys and Shift act here; a key handled
    // here returns true and is consumed.
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            HostListViewDblClick();
            return true;
        case Qt::Key_Backspace:
            // Backspace is consumed even in the drives view, where the up button is disabled and
            // nothing happens.
            if (sbtHDirUp->isEnabled()) sbtHDirUpClick();
            return true;
        case Qt::Key_Delete:
            DeleteOnHost();
            return true;
        case Qt::Key_F2:
            popHRenameClick();
            return true;
        case Qt::Key_F5:
            Refresh();
            return true;
        default:
            return false;
    }
}

bool TFilesWindow::TargetKey(int key, Qt::KeyboardModifiers mods) {
    // Only Ctrl, Alt and Shift count, so keypad or other modifier bits do not stop a match.
    const Qt::KeyboardModifiers chord =
        mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // A disabled action is not run, but the key still counts as handled.
    auto run = [](QAction* item) {
        if (item->isEnabled()) item->trigger();
        return true;
    };
    if (chord == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_R:
                return run(popTRenameFile);
            case Qt::Key_C:
                return run(popCopyTarget);
            case Qt::Key_E:
                return run(popTErrBrowser);
            case Qt::Key_T:
                return run(popTStnEditor);
            default:
                return false;
        }
    }
    // Ctrl+Alt+L locks and Ctrl+Alt+U unlocks; any other key with that chord is passed on.
    if (chord == (Qt::ControlModifier | Qt::AltModifier))
        return (key == Qt::Key_L && run(popTLockFile)) || (key == Qt::Key_U && run(popTUnlockFile));
    if (chord != Qt::NoModifier) return false;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OpenTargetItem();
            return true;
        case Qt::Key_Backspace:
            // Backspace goes up only while the up button is shown, that is, for a target that
            // lists folders.
            if (!sbtTDirUp->isHidden()) sbtTDirUpClick();
            return true;
        case Qt::Key_Delete:
            DeleteOnTarget();
            return true;
        case Qt::Key_F2:
            // Rename acts on the name the menu remembers: the key takes the selected row now.
            pmTPopupMenuPopup(false);
            return run(popTRenameFile);
        case Qt::Key_F5:
            Refresh();
            return true;
        default:
            return false;
    }
}

// During ShortcutOverride the plain keys both panes use, and the target's Ctrl chords, are
// claimed, so they arrive as key presses instead of firing the main window's shortcuts. The key
// press then goes to HostKey or TargetKey, and anything they leave goes to the base.
bool TFilesWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool host = watched == HostListView, target = watched == TargetListView;
    if ((host || target) &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // The panes' keys come before the main window's (Ctrl+C is the target's copy
            // here, not the clipboard's); F5 stays the main window's Refresh.
            const Qt::KeyboardModifiers mods =
                key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
            const int k = key->key();
            const bool plain = mods == Qt::NoModifier &&
                               (k == Qt::Key_Delete || k == Qt::Key_F2 || k == Qt::Key_Backspace ||
                                k == Qt::Key_Return || k == Qt::Key_Enter);
            const bool chord =
                target && ((mods == Qt::ControlModifier && (k == Qt::Key_R || k == Qt::Key_C ||
                                                            k == Qt::Key_E || k == Qt::Key_T)) ||
                           (mods == (Qt::ControlModifier | Qt::AltModifier) && k == Qt::Key_L));
            if (plain || chord) {
                // Accepting the override makes Qt deliver the key as a normal key press to the
                // list, where the branch below handles it.
                event->accept();
                return true;
            }
            return false;
        }
        // Each pane gets its own key handler; unhandled keys fall through to the base form's
        // filter.
        if (host ? HostKey(key->key(), key->modifiers()) : TargetKey(key->key(), key->modifiers()))
            return true;
    }
    return TBaseConnectionForm::eventFilter(watched, event);
}

}  // namespace orbiqa
