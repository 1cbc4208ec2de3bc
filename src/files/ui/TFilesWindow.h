// The file manager: the host's folders on the left, the target's working folder on the right,
// copies between them both ways, and the host and target file commands. The window is a view;
// listings, name rules and the transfer batches live in the files core.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connections/TargetFiles.h"
#include "files/HostFiles.h"
#include "files/TIntStack.h"
#include "shell/Capabilities.h"
#include "shell/TBaseConnectionForm.h"

class QAction;
class QComboBox;
class QFileIconProvider;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orbiqa {

class TFilesListView;

class TFilesWindow : public TBaseConnectionForm,
                     public ICanTransferFiles,
                     public ICanOpenAndDeleteFiles,
                     public ICanRefresh {
    Q_OBJECT
public:
    explicit TFilesWindow(QWidget* parent = nullptr);
    ~TFilesWindow() override;

    // --- The window -----------------------------------------------------------------------
    void FormCreate() override;
    void FormShow() override;
    void SetCaption() override;
    void ConnectionChanged() override;
    void cbConnectionsChange() override;
    // The pane with the focus: the target is listed again, the host folder chosen again.
    void Refresh() override;

    // --- The host pane --------------------------------------------------------------------
    void ListDrives();
    void RefreshHostList();
    void FillHostPathBox();
    void OpenHostFile() override;
    void DeleteOnHost() override;
    void cbHConnectionChange();
    void HostListViewDblClick();
    void sbtHDirUpClick();
    void sbtHRefreshClick();
    void pmHPopupMenuPopup();
    void popHRenameClick();
    void popHNewFolderClick();
    void popHErrBrowserClick();
    void popHStnEditorClick();

    // --- The target pane and the transfers -------------------------------------------------
    void OpenTargetItem() override;
    void SendToHost() override;
    void SendToTarget() override { SendToTarget(false); }
    void SendToTargetAs() override { SendToTarget(true); }
    void SendToTarget(bool askName);
    // Sends these host files as a drop or the host selection would be sent.
    void SendPathsToTarget(const std::vector<std::string>& paths, bool askName);
    void DeleteOnTarget() override;
    bool CanSendToHost() const override { return SendToHostOn; }
    bool CanSendToTarget() const override { return SendToTargOn; }
    bool CanSendToTargetAs() const override { return SendTargAsOn; }
    void TargetListViewDblClick() { OpenTargetItem(); }
    void sbtTDirUpClick();
    void sbtTRefreshClick();
    // ctrlHeld: the Ctrl key is down as the menu opens (it shows the Lock item).
    void pmTPopupMenuPopup(bool ctrlHeld);
    void popTRenameFileClick();
    void popCopyTargetClick();
    void popTErrBrowserClick();
    void popTStnEditorClick();
    void popTLockFileClick();
    // Asks the name of a locked file (the listing does not show it) and unlocks it.
    void popTUnlockFileClick();
    void TargetListViewEnter();
    void HostListViewEnter();
    // A drop on list of rows from the pane with sourceTag (1 target, 2 host).
    void DropRows(TFilesListView* list, int sourceTag);
    void ListTarget();
    // The rows of a listing, and what it says of the folder and the disk's free space.
    void FillTargetList(const std::vector<TargetFileRow>& rows, const TargetListingInfo& info);
    void ClearTargetList();

    // A transfer batch or a target command is running (all the window's line work is).
    bool IsBusy() const { return IsLineRunning(); }

    // Asks for a host name with an input box (caption, prompt, proposal); an empty text when
    // the user cancels. Tests replace it.
    using HostNameAsker = QString (*)(QWidget* parent, const QString& caption,
                                      const QString& prompt, const QString& proposal);
    static HostNameAsker AskHostName;

    // --- State ----------------------------------------------------------------------------
    std::string HostFolder;            // ends in "/", or DrivesMarker
    std::vector<HostVolume> Volumes;   // the volumes the path box and the volume list show
    TIntStack Positions{100};          // the row entered at each step down
    bool FirstShow = true;
    bool CtrlHeldAtMenu = false;

    // --- Controls -------------------------------------------------------------------------
    QSplitter *Splitter1, *Splitter2;
    QWidget *RTopPanel, *HostPanel, *pnlTargView;
    QLabel* lblHost;
    QLabel *lblTargetFolder, *lblTargetFree, *lblHostFree;
    QComboBox* cbHConnection;
    QToolButton *sbtHDirUp, *sbtHRefresh, *sbtTDirUp, *sbtTRefresh;
    TFilesListView *HostListView, *TargetListView;
    QMenu *pmHPopupMenu, *pmTPopupMenu;
    QAction *popHNewFile, *popHOpen, *popHRename, *popHDelete, *popHNewFolder, *popHSendToT,
        *popHSendToTAs, *popHErrBrowser, *popHStnEditor;
    QAction *popTNewFile, *popTOpenFile, *popTSendToH, *popTDeleteFile, *popTRenameFile,
        *popCopyTarget, *popTErrBrowser, *popTStnEditor, *popTLockFile, *popTUnlockFile;

    // The selected rows of a pane, in list order.
    static std::vector<QTreeWidgetItem*> SelectedRows(const TFilesListView* list);
    // The text the question before a host delete asks.
    static std::string HostDeleteQuestion();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void BuildMenus();
    void SetFolderHeadings();
    void SetDriveHeadings();
    void AddHostRow(const HostRow& row);
    QIcon IconOf(const HostRow& row);
    void SelectHostRow(int index);
    void HalfAndHalf();
    void KeepHeadersOverPanes(QSplitter* moved);
    void Connected() override;
    // The same kind of target: its listing is made again where that asks nothing of the
    // controller (a robot's firmware is not stopped behind the technician's back).
    void Reconnected(const std::string& previousDescription, int previousKind, TargetBack how) override;
    // Lists the target's folder, the window being told of nothing else meanwhile.
    void ShowTargetFolder();
    // Runs work on the line as the window's target command: the window keeps its connection
    // and refuses a second target operation until done has run here.
    void OnTarget(std::function<void(TConnectionObject&)> work, std::function<void()> done);
    // A target command (none: just the listing) followed by the listing of the target's
    // folder, which the pane then shows; after runs here last.
    void ListTargetThen(std::function<void(TConnectionObject&)> work, std::function<void()> after = {});
    // A target command whose refusal, if any, is told after the listing.
    void RunAndList(std::function<std::string(TConnectionObject&)> work);
    void CommandsChanged();
    bool HostKey(int key, Qt::KeyboardModifiers mods);
    bool TargetKey(int key, Qt::KeyboardModifiers mods);
    // The bound connection with a serial link; nullptr otherwise.
    TConnectionObject* SerialConnection() const;
    // The host folder the pane shows now ("" for the volumes).
    std::string ListedHostFolder;
    // What a pane listed again keeps: its selected rows, its current row, its scroll place.
    struct PaneState {
        QStringList Selected;
        QString Current;
        int Scroll = 0;
        static PaneState Of(const QTreeWidget* list);
        void RestoreTo(QTreeWidget* list) const;
    };
    QTreeWidgetItem* SelectedTargetRow() const;
    // The name of that row; "" without one (or, with filesOnly, when it is a folder).
    std::string SelectedTargetName(bool filesOnly) const;
    // One message with every "NAME: reason" the target refused, after what; none without.
    void SayRefused(const std::string& what, const std::vector<std::string>& refused);
    QTreeWidgetItem* SelectedHostRow() const;
    void WatchActivation();
    void OpenInErrorBrowserFromTarget(const std::string& name, int64_t size);

    std::unique_ptr<QFileIconProvider> Icons;
    std::map<std::string, QIcon> IconCache;  // by MIME type name
    bool SendToHostOn = true, SendToTargOn = true, SendTargAsOn = true;
    QMdiSubWindow* LastActive =
        nullptr;  // the frame active before, to list the host anew on a return

};

}  // namespace orbiqa
