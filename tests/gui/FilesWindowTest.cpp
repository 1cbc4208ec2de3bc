// The file manager as a real window offscreen: host files in a temporary folder, the target's
// disk on a simulated controller, the questions answered by script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <memory>

#include "../support/ShellSupport.h"
#include "ControllerSim.h"
#include "base/ScopedOverride.h"
#include "connections/Progress.h"
#include "connections/ConnectionSpec.h"
#include "connections/TConnectionObject.h"
#include "errors/ui/TErrorBrowse.h"
#include "files/TFileTransfers.h"
#include "files/ui/TFilesListView.h"
#include "files/ui/TFilesWindow.h"
#include "link/TRS232Connection.h"
#include "editor/ui/TMDITextEdit.h"
#include "shell/TMainForm.h"
#include "shell/TProgForm.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;
using orbiqa::sim::TransferFaults;

namespace {

// Waits until the window's work on the line (a listing, a batch, a target command) has ended.
void Settle(TFilesWindow* w) {
    // Both flags must be clear at once, so a listing that starts right after the connection comes
    // up is waited for as well. qWaitFor keeps the event loop turning, which the window's queued
    // work needs to move on. After 60 seconds only a failure is recorded and the test goes on.
    EXPECT_TRUE(QTest::qWaitFor([w] { return !w->IsConnecting() && !w->IsLineRunning(); }, 60000));
}

// The program's windows with a simulated controller, whose disk is a temporary folder, as
// the default connection; the file manager starts in another temporary folder.
struct FilesShell : TestShell {
    // The line rate is rewritten only when it differs from 115200. Then the "robot" entry is
    // written again with that rate and the connection list is reloaded, so the window sees the
    // changed entry.
    explicit FilesShell(const char* personality = "qrx", int baud = 115200) : Sim(personality) {
        WithProgramKinds();
        // Files the tests write into Folders.Disk with WriteAll appear as the target's files, and
        // the tests read what the target stored from that folder.
        Sim.SetDisk(Folders.Disk.path().toStdString());
        EXPECT_TRUE(Sim.Start());
        // This must come after Start, because the connection entry is built from the running
        // simulator.
        DefaultConnectionTo(Sim, "robot");
        if (baud != 115200) {
            Settings()->WriteString("Connections", "robot", ConnectionTo(Sim, baud));
            ConnectionList()->RefreshConnections();
        }
        // The window starts in this folder, which is why the tests compare HostFolder with
        // HostFolder() below.
        Settings()->WriteString("Preferences", "WorkDirectory", Folders.Host.path().toStdString());
        // The main window is shown so that activation, focus and widget widths behave as on
        // screen, even offscreen.
        Main.show();
    }
    // The windows go while the simulator still answers.
    ~FilesShell() {
        // Main belongs to the base class, and the base is destroyed only after this class's
        // members. Sim, declared last, goes first among them, so the windows must be deleted here,
        // in the body.
        for (QMdiSubWindow* w : Main.Mdi()->subWindowList()) delete w;
    }

    TFilesWindow* Open() {
        // NewChild with ktFileManager is taken to give a TFilesWindow. Settling before returning
        // means the first listings of both panes are complete when a test starts using them.
        auto* w = static_cast<TFilesWindow*>(Main.NewChild(ktFileManager));
        Settle(w);
        return w;
    }
    // The trailing slash matches the form of the window's HostFolder. For example, a folder /tmp/x
    // is compared as "/tmp/x/".
    std::string HostFolder() const { return Folders.Host.path().toStdString() + "/"; }
    QString Host(const char* name) const { return Folders.OnHost(name); }
    QString Disk(const char* name) const { return Folders.OnDisk(name); }
    // The lock state is read inside the simulator's firmware callback; the flag is captured by
    // reference and returned once the callback has run.
    bool Locked(const char* name) {
        bool locked = false;
        Sim.WithFirmware([&](sim::Firmware& f) { locked = f.Disk.IsLocked(name); });
        return locked;
    }
    // Counts every MDI subwindow of whatever kind, so tests can check whether a command opened a
    // window.
    int Windows() const { return int(Main.Mdi()->subWindowList().size()); }

    // Declared before Sim, so the folders exist when the simulator is given its disk, and are
    // removed only after the simulator is destroyed.
    TransferFolders Folders;
    // Holds the transfers' settle time at 0 while the shell lives, so batches in these tests don't
    // wait between steps.
    ScopedOverride<int> NoSettling{TFileTransfers::SettleMs, 0};
    ControllerSim Sim;
};

// Reads column 0 of the top-level rows in display order, so the result shows the pane's sort order
// as well as its contents.
QStringList Captions(const QTreeWidget* list) {
    QStringList captions;
    for (int i = 0; i < list->topLevelItemCount(); ++i) captions << list->topLevelItem(i)->text(0);
    return captions;
}

// Only the first four header texts are read. That is enough for both layouts the tests check, the
// file layout and the volume layout.
QStringList Headings(const QTreeWidget* list) {
    QStringList headings;
    for (int i = 0; i < 4; ++i) headings << list->headerItem()->text(i);
    return headings;
}

// Returns the first row whose caption matches exactly, or nullptr when there is none. Letter case
// counts: "a.txt" does not find "A.TXT".
QTreeWidgetItem* Row(const QTreeWidget* list, const QString& caption) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == caption) return list->topLevelItem(i);
    return nullptr;
}

// Selects exactly the rows of these captions, as the user does with Ctrl and the mouse.
void Select(QTreeWidget* list, const QStringList& captions) {
    list->clearSelection();
    // Clearing the current item with NoUpdate leaves the empty selection as it is. A command that
    // falls back on the current row then cannot pick up a row left over from earlier. An empty
    // list of captions leaves nothing selected.
    list->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (captions.contains(list->topLevelItem(i)->text(0)))
            list->topLevelItem(i)->setSelected(true);
}

// Goes through the window's own SelectedRows, so the captions are the rows the window's commands
// would act on.
QStringList SelectedCaptions(const TFilesListView* list) {
    QStringList captions;
    for (const QTreeWidgetItem* item : TFilesWindow::SelectedRows(list)) captions << item->text(0);
    return captions;
}

// Drags data over a pane and drops it there, as the mouse would; whether the pane took it.
bool DropOn(TFilesListView* onto, const QMimeData* data) {
    // Drag events go to the viewport, where item views handle them. A pane that refuses the enter
    // event is never sent the drop, as with a real drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto->viewport(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto->viewport(), &drop);
    return drop.isAccepted();
}

// The selected rows of a pane, as its drag carries them.
std::unique_ptr<QMimeData> DragOf(TFilesListView* from) {
    // mimeData returns a new object that the caller owns. The unique_ptr deletes it, and the same
    // data can be dropped on several panes in turn.
    return std::unique_ptr<QMimeData>(
        from->model()->mimeData(from->selectionModel()->selectedIndexes()));
}

std::string Padded(std::string s) {
    // Rounds the length up to a multiple of 128 and fills with that byte, as the tests expect
    // files stored on the target. For example, 16 bytes become 128, 128 stay 128, and 209 become
    // 256.
    s.resize((s.size() + 127) / 128 * 128, '\x1A');
    return s;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search starts one character after the last match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The test's trash and the name the input box answers with.
QString g_trash;
// Globals, because the hooks these feed are plain function pointers with no place for captured
// state.
QString g_hostName;
bool ToTestTrash(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    // Moves the file into the test's trash under its own name. QFile::rename fails when the
    // destination already exists, so a second file of the same name yields false.
    return QFile::rename(info.filePath(), g_trash + "/" + info.fileName());
}
// Ignores the window and all the prompt texts; each call answers with whatever name the test
// stored last.
QString AnswerHostName(QWidget*, const QString&, const QString&, const QString&) {
    return g_hostName;
}

// Records the batch positions the progress window is shown.
class BatchProgress : public NoProgress {
public:
    // SetProgress returns the display that was installed before, and the destructor puts it back.
    // Instances must therefore end in the reverse order of their creation.
    BatchProgress() : Before(SetProgress(this)) {}
    ~BatchProgress() override { SetProgress(Before); }
    // Each call is appended, including the final reset, so a test can compare the whole sequence.
    void ShowBatchPosition(int number, int count) override { Positions.push_back({number, count}); }
    void ShowBatchBytes(int64_t before, int64_t total) override { Bytes.push_back({before, total}); }
    std::vector<std::pair<int, int>> Positions;
    std::vector<std::pair<int64_t, int64_t>> Bytes;

private:
    // The progress display that was current before this one was installed.
    IProgress* Before;
};

// Presses the progress display's Cancel once a transfer has moved some bytes.
class CancellingProgress : public NoProgress {
public:
    CancellingProgress() : Before(SetProgress(this)) {
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            // Status is null before the first ShowProgress and after HideProgress, so a tick at
            // those times does nothing. Once more than 2000 bytes have moved, each later tick asks
            // again to cancel, until the display is hidden.
            if (Status && Status->TransferredBytes() > 2000) Status->RequestCancel();
        });
    }
    ~CancellingProgress() override { SetProgress(Before); }
    // Only the status is kept; the byte count, text and number are not needed here. start restarts
    // the 5 ms poll if it is already running.
    void ShowProgress(ITransferStatus& status, int64_t, const std::string&, int) override {
        Status = &status;
        Poll.start(5);
    }
    void HideProgress() override {
        // Stopping the timer before dropping the pointer means no tick reads a status the transfer
        // has finished with.
        Poll.stop();
        Status = nullptr;
    }

private:
    IProgress* Before;
    ITransferStatus* Status = nullptr;
    QTimer Poll;
};

// The exact message the main window's transfer commands are expected to give while the file
// manager is not the active window.
const char* const Confusion = "Confusion: Not coming from File Manager...";

}  // namespace

TEST(FilesWindow, ListsBothSidesInTheirOrder) {
    FilesShell s;
    // The folder names are given in reverse case-insensitive order, and the files in mixed case.
    // The expected listing then shows folders first and names ordered without regard to case:
    // Alpha, beta, A.TXT, b.txt.
    for (const char* folder : {"beta", "Alpha"})
        ASSERT_TRUE(QDir(s.Folders.Host.path()).mkdir(folder));
    ASSERT_TRUE(WriteAll(s.Host("b.txt"), "b"));
    // 3000 bytes are expected to show as "2 KB" on the host, while the one-byte PROG.TXT on the
    // target shows "1 KB".
    ASSERT_TRUE(WriteAll(s.Host("A.TXT"), std::string(3000, 'a')));
    ASSERT_TRUE(QDir(s.Folders.Disk.path()).mkdir("LOGS"));
    ASSERT_TRUE(WriteAll(s.Disk("PROG.TXT"), "p"));
    // A second connection whose name is longer than "robot", used below to check that the target
    // box is wide enough.
    Settings()->WriteString("Connections", "Sim KORVEXIA", "RS-232,COM7,9600,8,,");
    ConnectionList()->RefreshConnections();

    // Action states are refreshed by this call, so they are current before isEnabled is checked.
    s.Main.UpdateCommandStates();
    ASSERT_TRUE(s.Main.Action("actFileManager")->isEnabled());
    s.Main.Action("actFileManager")->trigger();
    auto* w = qobject_cast<TFilesWindow*>(s.Main.ActiveChild());
    ASSERT_NE(w, nullptr);
    Settle(w);
    EXPECT_EQ(w->KindTag(), 3);
    EXPECT_EQ(w->windowTitle(), "File Manager: robot");
    EXPECT_EQ(w->HostFolder, s.HostFolder());
    EXPECT_EQ(Captions(w->HostListView), (QStringList{"Alpha", "beta", "A.TXT", "b.txt"}));
    EXPECT_EQ(Headings(w->HostListView), (QStringList{"Name", "Size", "Type", "Modified"}));
    EXPECT_EQ(Row(w->HostListView, "A.TXT")->text(1), "2 KB");
    EXPECT_EQ(Row(w->HostListView, "Alpha")->text(1), "");
    EXPECT_TRUE(SelectedCaptions(w->HostListView).isEmpty());  // a new listing has no selection
    EXPECT_EQ(w->cbHConnection->currentText(), QString::fromStdString(s.HostFolder()));
    EXPECT_EQ(w->sbtHDirUp->toolTip(), "Previous folder");
    // The target box is as wide as its longest name: nothing is cut while there is room.
    EXPECT_GE(w->cbConnections->width(), w->cbConnections->fontMetrics().horizontalAdvance("Sim KORVEXIA"));

    // The protected files of the controller stay hidden: they are locked.
    EXPECT_EQ(Captions(w->TargetListView), (QStringList{"LOGS", "ERROR.LOG", "PROG.TXT"}));
    const QTreeWidgetItem* prog = Row(w->TargetListView, "PROG.TXT");
    EXPECT_EQ(prog->text(1), "1 KB");
    EXPECT_EQ(prog->text(2), "Target File");
    EXPECT_EQ(Row(w->TargetListView, "LOGS")->text(2), "File Folder");
    // KOSTAB.EXE exists on the disk but is locked, which is why the listing above leaves it out.
    EXPECT_TRUE(s.Locked("KOSTAB.EXE"));
    EXPECT_FALSE(w->sbtTDirUp->isHidden());  // the target is at its command line
    EXPECT_TRUE(s.Prompts.Questions.empty());
    // The folder listed shows above the target pane, each disk's free space below its pane.
    EXPECT_EQ(w->lblTargetFolder->text(), "A:\\");
    EXPECT_TRUE(w->lblTargetFree->text().endsWith(" free")) << w->lblTargetFree->text().toStdString();
    EXPECT_TRUE(w->lblHostFree->text().endsWith(" free")) << w->lblHostFree->text().toStdString();

    // The command finds the open window; the layout file brings it back by its kind tag.
    s.Main.Action("actFileManager")->trigger();
    // Triggering the command again activates the window that is already open instead of making a
    // second one.
    EXPECT_EQ(s.Windows(), 1);
    const QString layout = s.Docs.path() + "/layout.tmp";
    ASSERT_TRUE(s.Main.SaveLayout(layout));
    // Deleting the MDI frame closes the window, so the restore below has to make it anew from the
    // layout file.
    delete w->Frame();
    ASSERT_TRUE(s.Main.RestoreLayout(layout));
    ASSERT_EQ(s.Main.Children().size(), 1u);
    auto* restored = qobject_cast<TFilesWindow*>(s.Main.Children().front());
    ASSERT_NE(restored, nullptr);
    Settle(restored);
    EXPECT_EQ(Captions(restored->TargetListView).size(), 3);

    // A return from another window lists the host folder again, keeping the row chosen.
    Select(restored->HostListView, {"b.txt"});
    ASSERT_TRUE(WriteAll(s.Host("c.txt"), "c"));  // written meanwhile, as by the other window
    TMDIChild* other = s.Main.NewChild(ktTextEditor);
    ASSERT_NE(other, nullptr);
    // Activating the file manager again is the only step between writing c.txt and the check; no
    // explicit refresh is called.
    s.Main.Mdi()->setActiveSubWindow(restored->Frame());
    EXPECT_NE(Row(restored->HostListView, "c.txt"), nullptr);
    EXPECT_EQ(SelectedCaptions(restored->HostListView), QStringList{"b.txt"});
}

// A click on a column's header sorts the pane by it, a second click the other way; folders
// stay first both ways.
// The adapter unplugged and plugged in again: the target's disk is listed again, with what
// changed on it meanwhile.
TEST(FilesWindow, AReplugListsTheTargetAgain) {
    FilesShell s;
    // The simulator serves its serial line at a path inside the test's documents folder, and the
    // connection entry is pointed at that path. This lets the line be unplugged and plugged back
    // in.
    const std::string link = (s.Docs.path() + "/ttyROBOT").toStdString();
    ASSERT_TRUE(s.Sim.SetLinkPath(link));
    Settings()->WriteString("Connections", "robot", ConnectionSpec::Serial(link, 115200).Format());
    ConnectionList()->RefreshConnections();
    ASSERT_TRUE(WriteAll(s.Disk("PROG.TXT"), "p"));
    TFilesWindow* w = s.Open();
    // Kept so the wait below can ask the connection itself whether it is waiting for its device to
    // return.
    TConnectionObject* c = w->Connection();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Captions(w->TargetListView).contains("PROG.TXT"));
    s.Sim.Disconnect();
    ASSERT_TRUE(QTest::qWaitFor([c] { return c->WaitingForDevice(); }, 5000));
    // Written while the line is unplugged, so only a new listing made after the replug can show
    // it.
    ASSERT_TRUE(WriteAll(s.Disk("NEW.TXT"), "n"));
    ASSERT_TRUE(s.Sim.Reconnect());
    // The window is expected to list the disk again by itself within 10 seconds; no refresh is
    // called.
    EXPECT_TRUE(QTest::qWaitFor([w] { return Captions(w->TargetListView).contains("NEW.TXT"); }, 10000))
        << Captions(w->TargetListView).join(", ").toStdString();
}

TEST(FilesWindow, ColumnsSortByAClickOnTheirHeaderFoldersFirst) {
    FilesShell s;
    // The sizes give an order that differs from the name order: by size it is B (10), A (3000), C
    // (20000).
    const std::pair<const char*, size_t> files[] = {{"A.TXT", 3000}, {"B.TXT", 10}, {"C.TXT", 20000}};
    for (const auto& [name, size] : files) {
        ASSERT_TRUE(WriteAll(s.Host(name), std::string(size, 'x')));
        ASSERT_TRUE(WriteAll(s.Disk(name), std::string(size, 'x')));
    }
    ASSERT_TRUE(QDir(s.Folders.Host.path()).mkdir("ZDIR"));
    ASSERT_TRUE(QDir(s.Folders.Disk.path()).mkdir("ZDIR"));
    TFilesWindow* w = s.Open();
    // Only these rows are compared, which leaves out ERROR.LOG on the target side.
    const QStringList ours{"A.TXT", "B.TXT", "C.TXT", "ZDIR"};
    const auto order = [&](const TFilesListView* list) {
        QStringList seen;
        for (const QString& caption : Captions(list))
            if (ours.contains(caption)) seen << caption;
        return seen;
    };
    // Clicks 4 pixels inside the section's left edge and halfway down the header, so the click
    // lands on that column's header.
    const auto click = [](TFilesListView* list, int column) {
        QHeaderView* header = list->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
    };
    for (TFilesListView* list : {w->HostListView, w->TargetListView}) {
        SCOPED_TRACE(list == w->HostListView ? "host" : "target");
        // ZDIR is listed first although it sorts last by name, because folders come first.
        EXPECT_EQ(order(list), (QStringList{"ZDIR", "A.TXT", "B.TXT", "C.TXT"}));
        click(list, 1);  // by size
        EXPECT_EQ(order(list), (QStringList{"ZDIR", "B.TXT", "A.TXT", "C.TXT"}));
        click(list, 1);  // the other way
        EXPECT_EQ(order(list), (QStringList{"ZDIR", "C.TXT", "A.TXT", "B.TXT"}));
        click(list, 0);  // by name
        EXPECT_EQ(order(list), (QStringList{"ZDIR", "A.TXT", "B.TXT", "C.TXT"}));
    }
    // A listing anew keeps the order chosen.
    click(w->HostListView, 1);
    // The host list is read anew after a size sort, and the expected order is still the size
    // order.
    w->RefreshHostList();
    EXPECT_EQ(order(w->HostListView), (QStringList{"ZDIR", "B.TXT", "A.TXT", "C.TXT"}));
}

TEST(FilesWindow, MovesThroughHostFoldersUpToTheVolumes) {
    FilesShell s;
    ASSERT_TRUE(QDir(s.Folders.Host.path()).mkpath("first/deeper"));
    ASSERT_TRUE(QDir(s.Folders.Host.path()).mkdir("second"));
    ASSERT_TRUE(WriteAll(s.Host("second/x.txt"), "x"));
    TFilesWindow* w = s.Open();
    w->HostListView->setFocus();

    Select(w->HostListView, {"second"});
    // Return on a folder row enters it; the path box then shows the new folder with its trailing
    // slash.
    QTest::keyClick(w->HostListView, Qt::Key_Return);
    Settle(w);
    EXPECT_EQ(w->HostFolder, s.HostFolder() + "second/");
    EXPECT_EQ(Captions(w->HostListView), QStringList{"x.txt"});
    EXPECT_EQ(w->cbHConnection->currentText(), QString::fromStdString(s.HostFolder() + "second/"));
    // Up comes back to the row it went down from.
    QTest::keyClick(w->HostListView, Qt::Key_Backspace);
    Settle(w);
    EXPECT_EQ(w->HostFolder, s.HostFolder());
    EXPECT_EQ(SelectedCaptions(w->HostListView), QStringList{"second"});

    // The path box has one entry per folder; choosing one lists it and selects its first row.
    w->HostFolder = s.HostFolder() + "first/deeper/";
    w->RefreshHostList();
    const int first = w->cbHConnection->findText(QString::fromStdString(s.HostFolder() + "first/"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(w->cbHConnection->currentIndex(), first + 1);
    // Removing the folder after it was listed makes choosing its entry fail. The test expects a
    // message, and HostFolder left as it was.
    ASSERT_TRUE(QDir(s.Folders.Host.path()).rmdir("first/deeper"));  // gone meanwhile
    // Emitting activated stands for the user choosing the entry in the box.
    emit w->cbHConnection->activated(first + 1);
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.back(),
              s.HostFolder() + "first/deeper/ is not accessible.\r\n\r\nThe device is not ready.");
    EXPECT_EQ(w->HostFolder, s.HostFolder() + "first/deeper/");
    // The entry just above first/ is the temporary folder itself. The current index is set too, as
    // a user's choice would set it.
    w->cbHConnection->setCurrentIndex(first - 1);  // the temporary folder itself
    emit w->cbHConnection->activated(first - 1);
    EXPECT_EQ(w->HostFolder, s.HostFolder());
    EXPECT_EQ(SelectedCaptions(w->HostListView), QStringList{"first"});
    w->sbtHDirUpClick();  // right after the path box: the first row of the folder above
    EXPECT_EQ(SelectedCaptions(w->HostListView).size(), 1);
    EXPECT_EQ(
        w->HostListView->indexOfTopLevelItem(TFilesWindow::SelectedRows(w->HostListView).front()),
        0);

    // Up from a volume's root shows the volumes.
    std::string last;
    // Bounded at 64 steps, so the loop ends even if the volumes view is never reached. last keeps
    // the folder shown just before the volumes.
    for (int i = 0; i < 64 && w->HostFolder != DrivesMarker; ++i) {
        last = w->HostFolder;
        w->sbtHDirUpClick();
    }
    ASSERT_EQ(w->HostFolder, DrivesMarker);
    EXPECT_TRUE(IsVolumeRoot(w->Volumes, last)) << last;
    EXPECT_EQ(Headings(w->HostListView), (QStringList{"Name", "Type", "Disksize", "Free Space"}));
    // The row's kept values, not its visible columns, are read here: the first volume is expected
    // to be a drive whose path is "/".
    EXPECT_EQ(TFilesListView::ValueOf(w->HostListView->topLevelItem(0), 3), "drive");
    EXPECT_EQ(TFilesListView::ValueOf(w->HostListView->topLevelItem(0), 4), "/");
    EXPECT_FALSE(w->HostListView->topLevelItem(0)->text(2).isEmpty());  // the disk's size
    EXPECT_FALSE(w->sbtHDirUp->isEnabled());
    EXPECT_EQ(w->cbHConnection->currentText(), "Drives");
    EXPECT_EQ(SelectedCaptions(w->HostListView).size(), 1);
    // With the first volume row selected, a double click lists that volume's path, which is "/".
    w->HostListViewDblClick();  // the first volume is the root
    EXPECT_EQ(w->HostFolder, "/");

    // Tab goes to the other pane.
    w->HostListView->setFocus();
    // Tab moves focus from the host pane to the target pane instead of to the next widget.
    QTest::keyClick(w->HostListView, Qt::Key_Tab);
    Settle(w);
    EXPECT_EQ(w->focusWidget(), w->TargetListView);
}

TEST(FilesWindow, OpensHostFilesByExtension) {
    FilesShell s;
    ASSERT_TRUE(WriteAll(s.Host("app.exe"), "MZ"));
    ASSERT_TRUE(WriteAll(s.Host("error.log"), "Error: 1\r\n"));
    ASSERT_TRUE(WriteAll(s.Host("README"), "read me\n"));
    ASSERT_TRUE(WriteAll(s.Host("notes.ini"), "[a]\n"));
    TFilesWindow* w = s.Open();
    w->HostListView->setFocus();

    Select(w->HostListView, {"app.exe"});
    // Return on an executable opens no window, so the count stays at the single file manager.
    QTest::keyClick(w->HostListView, Qt::Key_Return);
    Settle(w);
    EXPECT_EQ(s.Windows(), 1);  // programs never open

    Select(w->HostListView, {"error.log"});
    // A .log file goes to the error browser, which must show the file's text.
    w->HostListViewDblClick();
    auto* browser = qobject_cast<TErrorBrowse*>(s.Main.ActiveChild());
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->redBrowser->Text().find("Error: 1") != std::string::npos);

    Select(w->HostListView, {"README"});
    // A file without an extension opens in the text editor. Its final newline is not expected in
    // EditorText, and FileName is the full host path.
    w->OpenHostFile();
    auto* editor = qobject_cast<TMDITextEdit*>(s.Main.ActiveChild());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->EditorText(), "read me");
    EXPECT_EQ(editor->FileName, s.HostFolder() + "README");

    // The station editor takes only station files; the menu says what a row allows.
    Select(w->HostListView, {"notes.ini"});
    // notes.ini is no station file, so the count stays at 3: the file manager, the error browser
    // and the editor.
    w->popHStnEditorClick();
    EXPECT_EQ(s.Windows(), 3);
    // Running the popup's handler sets its actions' enabled states as opening the menu would,
    // without showing it.
    w->pmHPopupMenuPopup();
    EXPECT_TRUE(w->popHRename->isEnabled());
    EXPECT_TRUE(w->popHSendToT->isEnabled());
    Select(w->HostListView, {});
    w->pmHPopupMenuPopup();
    for (QAction* a :
         {w->popHOpen, w->popHDelete, w->popHRename, w->popHErrBrowser, w->popHStnEditor})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w->popHNewFolder->isEnabled());
    // With nothing selected neither command opens a window, so the count stays at 3.
    w->OpenHostFile();  // nothing selected: nothing happens
    w->popHErrBrowserClick();
    EXPECT_EQ(s.Windows(), 3);
}

TEST(FilesWindow, HostFilesAreDeletedToTheTrashRenamedAndFoldersMade) {
    FilesShell s;
    QTemporaryDir trash;
    g_trash = trash.path();
    // Host deletes go to the test's own trash folder instead of the desktop's trash.
    ScopedOverride trashHook(MoveHostToTrash, &ToTestTrash);
    // The name prompt for rename and new folder answers with g_hostName.
    ScopedOverride asker(TFilesWindow::AskHostName, &AnswerHostName);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        ASSERT_TRUE(WriteAll(s.Host(name), name));
    TFilesWindow* w = s.Open();
    w->HostListView->setFocus();

    // With nothing selected the delete asks no question at all.
    w->DeleteOnHost();  // nothing selected: no question
    EXPECT_TRUE(s.Prompts.Questions.empty());
    Select(w->HostListView, {"a.txt"});
    // The script is consumed one answer per question, so No here keeps a.txt.
    s.Prompts.Script = {Answer::No};
    QTest::keyClick(w->HostListView, Qt::Key_Delete);
    Settle(w);
    ASSERT_EQ(s.Prompts.Questions.size(), 1u);
    EXPECT_EQ(s.Prompts.Questions[0], TFilesWindow::HostDeleteQuestion());
    EXPECT_TRUE(QFile::exists(s.Host("a.txt")));
    s.Prompts.Script = {Answer::Yes};
    QTest::keyClick(w->HostListView, Qt::Key_Delete);
    Settle(w);
    EXPECT_FALSE(QFile::exists(s.Host("a.txt")));
    EXPECT_TRUE(QFile::exists(trash.path() + "/a.txt"));
    EXPECT_EQ(Captions(w->HostListView), (QStringList{"b.txt", "c.txt", "d.txt"}));

    // With "DeleteConfirm" at 0 no new question is asked: the count stays at 2, from the No and
    // the Yes above.
    Settings()->WriteInteger("Preferences", "DeleteConfirm", 0);
    Select(w->HostListView, {"b.txt"});
    w->DeleteOnHost();
    EXPECT_EQ(s.Prompts.Questions.size(), 2u);
    EXPECT_FALSE(QFile::exists(s.Host("b.txt")));

    Select(w->HostListView, {"c.txt"});
    // Renaming c.txt to an existing name is refused with a message, and d.txt keeps its content.
    g_hostName = "d.txt";
    QTest::keyClick(w->HostListView, Qt::Key_F2);
    Settle(w);
    EXPECT_EQ(s.Prompts.Messages.back(), "File already exists.");
    EXPECT_EQ(ReadAll(s.Host("d.txt")), "d.txt");
    g_hostName = "e.txt";
    w->popHRenameClick();
    EXPECT_EQ(ReadAll(s.Host("e.txt")), "c.txt");
    EXPECT_EQ(Captions(w->HostListView), (QStringList{"d.txt", "e.txt"}));

    g_hostName = "made";
    // The new folder is listed first because folders come first. Making it again fails, since it
    // now exists.
    w->popHNewFolderClick();
    EXPECT_TRUE(QDir(s.Host("made")).exists());
    EXPECT_EQ(Captions(w->HostListView).front(), "made");
    w->popHNewFolderClick();
    EXPECT_EQ(s.Prompts.Messages.back(), "Error creating new folder.");

    // A folder with something in it is left alone and said so; on a disk without a trash the
    // file goes for good only after a Yes.
    ASSERT_TRUE(WriteAll(s.Host("made") + "/inner.txt", "inner"));
    Select(w->HostListView, {"made"});
    w->DeleteOnHost();
    EXPECT_EQ(s.Prompts.Messages.back(), "made is a folder that is not empty: it was left alone.");
    EXPECT_TRUE(QFile::exists(s.Host("made") + "/inner.txt"));
    // The unary plus turns the captureless lambda into a plain function pointer, the form the hook
    // takes. The hook reports that no trash exists.
    ScopedOverride noTrash(MoveHostToTrash, +[](const std::string&) { return false; });
    // A No keeps d.txt and a Yes deletes it, so the file should exist exactly when the answer was
    // No.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        s.Prompts.Script = {answer};
        Select(w->HostListView, {"d.txt"});
        w->DeleteOnHost();
        EXPECT_EQ(s.Prompts.Questions.back(), "d.txt cannot go to the trash: its disk has none.\r\nDelete it for good?");
        EXPECT_EQ(QFile::exists(s.Host("d.txt")), answer == Answer::No);
    }
}

TEST(FilesWindow, CopiesBothWaysByDragAndDrop) {
    FilesShell s;
    const std::string up = "sent up\r\n" + std::string(200, 'u');
    const std::string down = "came down\r\n" + std::string(300, 'd');
    ASSERT_TRUE(WriteAll(s.Host("up.txt"), up));
    ASSERT_TRUE(WriteAll(s.Disk("DOWN.TXT"), down));
    TFilesWindow* w = s.Open();

    Select(w->HostListView, {"up.txt"});
    std::unique_ptr<QMimeData> rows = DragOf(w->HostListView);
    // A pane refuses rows dragged out of itself, so nothing is copied onto the same side.
    EXPECT_FALSE(DropOn(w->HostListView, rows.get()));  // not onto the pane it came from
    ASSERT_TRUE(DropOn(w->TargetListView, rows.get()));
    Settle(w);
    ASSERT_TRUE(WaitUntil([&] { return Row(w->TargetListView, "UP.TXT") != nullptr; }));
    // The file arrives under an upper-case name, padded: 9 + 200 = 209 bytes become 256.
    EXPECT_EQ(ReadAll(s.Disk("UP.TXT")), Padded(up));
    EXPECT_TRUE(s.Prompts.Messages.empty());

    Select(w->TargetListView, {"DOWN.TXT"});
    rows = DragOf(w->TargetListView);
    // A drag from the target to the host fetches the file. 11 + 300 = 311 bytes are expected back
    // exactly.
    ASSERT_TRUE(DropOn(w->HostListView, rows.get()));
    Settle(w);
    ASSERT_TRUE(WaitUntil([&] { return Row(w->HostListView, "DOWN.TXT") != nullptr; }));
    EXPECT_EQ(ReadAll(s.Host("DOWN.TXT")), down);  // the listed size cuts the padding

    // Files dragged from the desktop's file manager go to the target as well.
    QTemporaryDir desktop;
    ASSERT_TRUE(WriteAll(desktop.path() + "/desk.txt", "from the desktop"));
    // A plain URL list, as an outside file manager puts on a drag. The host pane refuses it; the
    // target pane takes it.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(desktop.path() + "/desk.txt")});
    EXPECT_FALSE(DropOn(w->HostListView, &files));
    ASSERT_TRUE(DropOn(w->TargetListView, &files));
    Settle(w);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(s.Disk("DESK.TXT")); }));
    // Stored upper case and padded: 16 bytes become 128.
    EXPECT_EQ(ReadAll(s.Disk("DESK.TXT")), Padded("from the desktop"));
}

TEST(FilesWindow, ProtectedFilesAreUnlockedAndLockedAgainOnEveryWayOut) {
    FilesShell s;
    // The simulator's disk already holds KOSTAB.EXE before the test writes anything, and its
    // content is kept to check that a declined or failed send leaves it untouched.
    const std::string before = ReadAll(s.Disk("KOSTAB.EXE"));
    ASSERT_NE(before, "<missing>");
    ASSERT_TRUE(WriteAll(s.Host("KOSTAB.EXE"), "MZ new kernel"));
    TFilesWindow* w = s.Open();
    Select(w->HostListView, {"KOSTAB.EXE"});
    auto unlockedThenLocked = [&s] {
        const std::string r = s.Sim.Received();
        // "UNLOCK KOSTAB.EXE\r" contains "LOCK KOSTAB.EXE\r", so the carriage return placed in
        // front of the lock string keeps that search from matching inside the unlock.
        const size_t unlock = r.find("UNLOCK KOSTAB.EXE\r"), lock = r.find("\rLOCK KOSTAB.EXE\r");
        // Exactly one unlock, and a lock after it, means the file was opened for the send once and
        // closed again afterward.
        return Count(r, "UNLOCK KOSTAB.EXE\r") == 1 && unlock != std::string::npos &&
               lock != std::string::npos && unlock < lock;
    };

    // Declined: nothing sent, and locked again.
    s.Prompts.Script = {Answer::No};
    s.Sim.ClearReceived();
    // The overwrite question names the file even though the listing hides it. The test expects the
    // answer No to still be followed by the lock.
    w->SendToTarget(false);
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions.back(),
              "Overwrite KOSTAB.EXE?");  // present, though the listing hides it
    EXPECT_TRUE(unlockedThenLocked());
    EXPECT_EQ(s.Sim.Received().find("TRANSFER"), std::string::npos);
    EXPECT_TRUE(s.Locked("KOSTAB.EXE"));
    EXPECT_EQ(ReadAll(s.Disk("KOSTAB.EXE")), before);

    // Failed: locked again, the old file in place. The block is refused at once and tried
    // again only a few times.
    Settings()->WriteInteger("Preferences", "LftTimeOut1", 10);
    Settings()->WriteInteger("Preferences", "LftTimeOut2", 50);
    w->Connection()->Link->SetTimeouts(0, 0, 0, 3);
    TransferFaults fail;
    fail.CancelAtBlock = 1;
    fail.Transfers = 1;
    s.Sim.SetTransferFaults(fail);
    // Yes answers the overwrite question and Abort answers the failure, after which the file must
    // be locked again with its old content.
    s.Prompts.Script = {Answer::Yes, Answer::Abort};
    s.Sim.ClearReceived();
    w->SendToTarget(false);
    Settle(w);
    EXPECT_TRUE(unlockedThenLocked());
    EXPECT_TRUE(s.Locked("KOSTAB.EXE"));
    EXPECT_EQ(ReadAll(s.Disk("KOSTAB.EXE")), before);

    // Sent, with "OverwriteConfirm" off: no question, and locked again.
    Settings()->WriteInteger("Preferences", "OverwriteConfirm", 0);
    const size_t asked = s.Prompts.Questions.size();
    s.Sim.ClearReceived();
    // The same simulator is expected to take this send, so the fault set above no longer applies
    // to it.
    w->SendToTarget(false);
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions.size(), asked);
    EXPECT_TRUE(unlockedThenLocked());
    EXPECT_TRUE(s.Locked("KOSTAB.EXE"));
    EXPECT_EQ(ReadAll(s.Disk("KOSTAB.EXE")), Padded("MZ new kernel"));
    // The new kernel is locked again after the send, so it stays out of the listing.
    EXPECT_EQ(Row(w->TargetListView, "KOSTAB.EXE"), nullptr);

    // The name is compared as written: a lower-case kostab.exe is no protected file.
    ASSERT_TRUE(WriteAll(s.Host("kostab.exe"), "MZ lower"));
    w->RefreshHostList();
    Select(w->HostListView, {"kostab.exe"});
    s.Sim.ClearReceived();
    // Only the exact upper-case name counts as protected, so no UNLOCK is sent. The target refuses
    // the locked file, and the earlier content remains.
    w->SendToTarget(false);
    Settle(w);
    EXPECT_EQ(s.Sim.Received().find("UNLOCK"), std::string::npos);
    EXPECT_EQ(ReadAll(s.Disk("KOSTAB.EXE")),
              Padded("MZ new kernel"));  // the locked file is refused
}

TEST(FilesWindow, LongNamesAskAndIgnoreKeepsTheName) {
    FilesShell s;
    // The question names the file and says what each answer does.
    const auto question = [](const std::string& name) {
        // The exact text expected, with the host name given twice, including its carriage returns.
        return "Target does not support long file names: " + name +
               " is longer than 8.3.\r\nYes: send it under another name.\r\nIgnore: send it as " + name +
               " anyway.\r\nNo: do not send it.";
    };
    struct Case {
        const char* host;
        bool asks;
        Answer answer;
        const char* typed;    // the input box's answer after Yes
        const char* command;  // the name it is moved to on the target; nullptr: nothing is sent
    } cases[] = {
        {"ABCDEFGH.TXT", false, Answer::None, nullptr, " ABCDEFGH.TXT\r"},
        {"ABCDEFGHI.TXT", true, Answer::Ignore, nullptr, " ABCDEFGHI.TXT\r"},
        {"ABC.TEXT", true, Answer::Yes, "ABC.TXT", " ABC.TXT\r"},
        {"LONGNAME1.TXT", true, Answer::No, nullptr, nullptr},
    };
    for (const Case& c : cases) ASSERT_TRUE(WriteAll(s.Host(c.host), c.host));
    TFilesWindow* w = s.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        s.Prompts.Questions.clear();
        s.Prompts.TextQuestions.clear();
        s.Prompts.Script.clear();
        // A case that asks gets one scripted answer, and only a Yes case gets a typed name, so any
        // further question would show up in the comparison below.
        if (c.asks) s.Prompts.Script = {c.answer};
        if (c.typed) s.Prompts.TextScript = {std::string(c.typed)};
        s.Sim.ClearReceived();
        Select(w->HostListView, {c.host});
        w->SendToTarget(false);
        Settle(w);
        EXPECT_EQ(s.Prompts.Questions,
                  c.asks ? std::vector<std::string>{question(c.host)} : std::vector<std::string>{});
        if (c.typed) {
            EXPECT_EQ(s.Prompts.TextQuestions,
                      std::vector<std::string>{"Send ABC.TEXT as / New file name / ABC.TEXT"});
        }
        if (c.command) {
            // A send goes to the target under a working name first and is then moved to its final
            // name. The command found in the received text shows that final name.
            EXPECT_NE(s.Sim.Received().find("MOVE OQXFR00"), std::string::npos);
            EXPECT_NE(s.Sim.Received().find(c.command), std::string::npos);
        } else {
            EXPECT_EQ(s.Sim.Received().find("TRANSFER"), std::string::npos);
        }
    }
    // Sent under the name typed after Yes, with the host file's own content, padded.
    EXPECT_EQ(ReadAll(s.Disk("ABC.TXT")), Padded("ABC.TEXT"));
}

TEST(FilesWindow, SendAsAsksOnlyForNamesAndPresenceIgnoresCase) {
    FilesShell s;
    ASSERT_TRUE(WriteAll(s.Disk("PROG.TXT"), "old"));
    ASSERT_TRUE(WriteAll(s.Host("prog.txt"), "new"));
    ASSERT_TRUE(WriteAll(s.Host("LONGNAME12.TXT"), "long"));
    ASSERT_TRUE(WriteAll(s.Host("twin.dat"), "lower"));
    ASSERT_TRUE(WriteAll(s.Host("TWIN.DAT"), "upper"));
    TFilesWindow* w = s.Open();
    BatchProgress progress;

    // Present on the target under other letters: the overwrite question comes.
    Select(w->HostListView, {"prog.txt"});
    s.Prompts.Script = {Answer::No};
    w->SendToTarget(false);
    Settle(w);
    // PROG.TXT on the target counts as present for prog.txt, so the overwrite question comes, and
    // No leaves "old" there.
    EXPECT_EQ(s.Prompts.Questions, std::vector<std::string>{"Overwrite prog.txt?"});
    EXPECT_EQ(ReadAll(s.Disk("PROG.TXT")), "old");

    // Twins by letter case in one batch land on one target name: the second one asks.
    s.Prompts.Questions.clear();
    Select(w->HostListView, {"twin.dat", "TWIN.DAT"});
    s.Prompts.Script = {Answer::No};
    w->SendToTarget(false);
    Settle(w);
    ASSERT_EQ(s.Prompts.Questions.size(), 1u);
    // Which twin goes first is not fixed, so either question is accepted. The one asked about was
    // answered No, so the disk holds the other twin's content.
    const bool upperAsked = s.Prompts.Questions[0] == "Overwrite TWIN.DAT?";
    EXPECT_TRUE(upperAsked || s.Prompts.Questions[0] == "Overwrite twin.dat?") << s.Prompts.Questions[0];
    const QStringList onDisk = QDir(s.Folders.Disk.path()).entryList({"twin.dat", "TWIN.DAT"}, QDir::Files);
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(ReadAll(s.Folders.Disk.path() + "/" + onDisk[0]), Padded(upperAsked ? "lower" : "upper"));

    // No skips a file and the batch goes on; Yes to All answers for the rest of the batch.
    for (const char* name : {"A1.TXT", "A2.TXT", "A3.TXT"}) {
        ASSERT_TRUE(WriteAll(s.Disk(name), "old"));
        ASSERT_TRUE(WriteAll(s.Host(name), "new"));
    }
    // The target is listed again so the window knows the three files exist there before sending.
    w->sbtTRefreshClick();
    Settle(w);
    w->RefreshHostList();
    s.Prompts.Questions.clear();
    Select(w->HostListView, {"A1.TXT", "A2.TXT", "A3.TXT"});
    // No skips A1.TXT, and Yes to All covers A2.TXT and then A3.TXT, so only two questions are
    // asked.
    s.Prompts.Script = {Answer::No, Answer::YesToAll};
    w->SendToTarget(false);
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions, (std::vector<std::string>{"Overwrite A1.TXT?", "Overwrite A2.TXT?"}));
    EXPECT_EQ(ReadAll(s.Disk("A1.TXT")), "old");
    EXPECT_EQ(ReadAll(s.Disk("A2.TXT")), Padded("new"));
    EXPECT_EQ(ReadAll(s.Disk("A3.TXT")), Padded("new"));

    // Send As: a name for every file, no other question.
    s.Prompts.Questions.clear();
    Select(w->HostListView, {"prog.txt", "LONGNAME12.TXT"});
    // The names are used in the order the prompts come: LONGNAME12.TXT is asked first and gets
    // P1.TXT.
    s.Prompts.TextScript = {std::string("P1.TXT"), std::string("P2.TXT")};
    progress.Positions.clear();
    progress.Bytes.clear();
    // The send-as command acts on the active window, so the file manager is made active before the
    // action fires.
    s.Main.Mdi()->setActiveSubWindow(w->Frame());
    s.Main.Action("actSendTargAs")->trigger();
    Settle(w);
    EXPECT_TRUE(s.Prompts.Questions.empty());
    EXPECT_EQ(s.Prompts.TextQuestions,
              (std::vector<std::string>{"Send LONGNAME12.TXT as / New file name / LONGNAME12.TXT",
                                        "Send prog.txt as / New file name / prog.txt"}));
    EXPECT_EQ(ReadAll(s.Disk("P1.TXT")), Padded("long"));
    EXPECT_EQ(ReadAll(s.Disk("P2.TXT")), Padded("new"));
    // One position per file, then 0 of 0 as the batch ends.
    EXPECT_EQ(progress.Positions, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {0, 0}}));
    // The batch's bytes: those of the files ahead of each one, and the whole batch's.
    EXPECT_EQ(progress.Bytes, (std::vector<std::pair<int64_t, int64_t>>{{0, 7}, {4, 7}}));
    EXPECT_NE(Row(w->TargetListView, "P2.TXT"), nullptr);

    // Cancel in the box ends the batch.
    s.Prompts.TextScript = {std::nullopt};
    s.Sim.ClearReceived();
    w->SendToTargetAs();
    Settle(w);
    EXPECT_EQ(s.Sim.Received().find("TRANSFER"), std::string::npos);
    EXPECT_TRUE(s.Prompts.Messages.back().find("Not transferred: LONGNAME12.TXT, prog.txt") !=
                std::string::npos);

    TProgForm window;
    window.ShowBatchPosition(3, 7);
    EXPECT_EQ(window.lblBatch->text(), "file 3 of 7");
    // 20480 and 102400 bytes are 20 and 100 KB, shown on a second line.
    window.ShowBatchBytes(20480, 102400);  // and the batch's bytes so far, when its size is known
    EXPECT_EQ(window.lblBatch->text(), "file 3 of 7\n20 of 100 KB");
    // A batch of one file clears the line.
    window.ShowBatchPosition(1, 1);
    EXPECT_EQ(window.lblBatch->text(), "");
}

// A cancelled copy is said alike both ways, "Cancelled." and no error box, and leaves nothing
// half-copied on either side.
TEST(FilesWindow, ACancelIsSaidAlikeInBothDirections) {
    FilesShell s;
    // 200000 bytes is large enough that the 2000-byte cancel threshold is passed well before the
    // transfer ends.
    ASSERT_TRUE(WriteAll(s.Disk("DOWN.DAT"), Pattern(200000)));
    ASSERT_TRUE(WriteAll(s.Host("UP.DAT"), Pattern(200000)));
    TFilesWindow* w = s.Open();
    // Installed for the rest of the test, so both transfers below are cancelled the same way.
    const CancellingProgress progress;

    Select(w->TargetListView, {"DOWN.DAT"});
    w->SendToHost();
    Settle(w);
    EXPECT_EQ(s.Prompts.Messages, (std::vector<std::string>{"Cancelled."}));
    EXPECT_FALSE(QFile::exists(s.Host("DOWN.DAT")));

    s.Prompts.Messages.clear();
    Select(w->HostListView, {"UP.DAT"});
    w->SendToTarget();
    Settle(w);
    EXPECT_EQ(s.Prompts.Messages, (std::vector<std::string>{"Cancelled."}));
    // Neither the final name nor any working file starting with "OQX" may remain on the target.
    EXPECT_TRUE(QDir(s.Disk("")).entryList({"UP.DAT", "OQX*"}, QDir::Files).isEmpty());
}

TEST(FilesWindow, ReceivingAsksBeforeOverwritingAndSaysWhatArrived) {
    FilesShell s;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
        ASSERT_TRUE(WriteAll(s.Disk(name), std::string("new ") + name));
    ASSERT_TRUE(WriteAll(s.Host("A.TXT"), "old"));
    TFilesWindow* w = s.Open();
    Select(w->TargetListView, {"A.TXT", "B.TXT", "C.TXT"});

    // Cancel on the first overwrite question ends the whole batch, so B.TXT is never fetched.
    s.Prompts.Script = {Answer::Cancel};
    w->SendToHost();
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions.back(), "Overwrite A.TXT?");
    EXPECT_EQ(s.Prompts.Messages.back(), "Transfer cancelled by the user");
    EXPECT_EQ(ReadAll(s.Host("A.TXT")), "old");
    EXPECT_FALSE(QFile::exists(s.Host("B.TXT")));

    // The listing still shows B.TXT, so the batch tries it and fails there.
    ASSERT_TRUE(QFile::remove(s.Disk("B.TXT")));  // gone since it was listed
    // Yes lets A.TXT be overwritten, and Abort on B.TXT's failure leaves C.TXT untried. The
    // message lists both groups.
    s.Prompts.Script = {Answer::Yes, Answer::Abort};
    w->SendToHost();
    Settle(w);
    EXPECT_EQ(s.Prompts.Messages.back(),
              "Unable to transfer B.TXT to host.\r\n\r\nTransferred: A.TXT\r\nNot transferred: "
              "B.TXT, C.TXT");
    EXPECT_EQ(ReadAll(s.Host("A.TXT")), "new A.TXT");
    EXPECT_FALSE(QFile::exists(s.Host("B.TXT")));
    EXPECT_FALSE(QFile::exists(s.Host("C.TXT")));
    // A.TXT is listed on the host after the failed batch.
    EXPECT_NE(Row(w->HostListView, "A.TXT"), nullptr);

    // No skips a file and the batch goes on; Yes to All answers for the rest of the batch.
    ASSERT_TRUE(WriteAll(s.Disk("B.TXT"), "new B.TXT"));
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) ASSERT_TRUE(WriteAll(s.Host(name), "old"));
    w->sbtTRefreshClick();
    Settle(w);
    Select(w->TargetListView, {"A.TXT", "B.TXT", "C.TXT"});
    s.Prompts.Questions.clear();
    s.Prompts.Messages.clear();
    // No keeps the old A.TXT, and Yes to All then takes B.TXT and C.TXT without further questions
    // or messages.
    s.Prompts.Script = {Answer::No, Answer::YesToAll};
    w->SendToHost();
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions, (std::vector<std::string>{"Overwrite A.TXT?", "Overwrite B.TXT?"}));
    EXPECT_TRUE(s.Prompts.Messages.empty());
    EXPECT_EQ(ReadAll(s.Host("A.TXT")), "old");
    EXPECT_EQ(ReadAll(s.Host("B.TXT")), "new B.TXT");
    EXPECT_EQ(ReadAll(s.Host("C.TXT")), "new C.TXT");

    // With "OverwriteConfirm" at 0, C.TXT is fetched again over itself without a question.
    Settings()->WriteInteger("Preferences", "OverwriteConfirm", 0);
    Select(w->TargetListView, {"C.TXT"});
    const size_t asked = s.Prompts.Questions.size();
    w->SendToHost();
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions.size(), asked);
    EXPECT_EQ(ReadAll(s.Host("C.TXT")), "new C.TXT");
}

// A delete or a lock the target refuses, or leaves unanswered, is said with the target's
// own words, one line a file.
TEST(FilesWindow, RefusedDeletesAndLocksAreSaid) {
    FilesShell s;
    for (const char* name : {"A.TXT", "B.TXT"}) ASSERT_TRUE(WriteAll(s.Disk(name), name));
    TFilesWindow* w = s.Open();
    w->TargetListView->setFocus();
    Settings()->WriteInteger("Preferences", "DeleteConfirm", 0);
    // The simulator answers this one command with an error text. The window is expected to report
    // the file together with that text.
    s.Sim.SetAnswer("del A.TXT", "\r\nError: access denied\r\n?");
    Select(w->TargetListView, {"A.TXT", "B.TXT"});
    w->DeleteOnTarget();
    Settle(w);
    ASSERT_EQ(s.Prompts.Messages.size(), 1u);
    // Only A.TXT is reported; B.TXT in the same batch is still deleted.
    EXPECT_EQ(s.Prompts.Messages.back(), "The target did not delete:\r\nA.TXT: Error: access denied");
    EXPECT_FALSE(QFile::exists(s.Disk("B.TXT")));

    s.Sim.SetAnswer("lock A.TXT", "\r\nError: file is open\r\n?");
    Select(w->TargetListView, {"A.TXT"});
    // The menu's state is set as if Ctrl were held when it opened, which makes the lock command
    // available to its key.
    w->pmTPopupMenuPopup(true);
    QTest::keyClick(w->TargetListView, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    Settle(w);
    ASSERT_EQ(s.Prompts.Messages.size(), 2u);
    EXPECT_EQ(s.Prompts.Messages.back(), "The target did not lock:\r\nA.TXT: Error: file is open");
}

TEST(FilesWindow, TargetDeleteRenameCopyAndLock) {
    FilesShell s;
    for (const char* name : {"A.TXT", "D.TXT", "E.TXT", "G.TXT", "K.TXT"}) ASSERT_TRUE(WriteAll(s.Disk(name), name));
    ASSERT_TRUE(QDir(s.Folders.Disk.path()).mkdir("OLD"));
    TFilesWindow* w = s.Open();
    w->TargetListView->setFocus();

    // Rename and copy act on the row selected when they run, from a key as from the menu.
    Select(w->TargetListView, {"E.TXT"});
    // Without Ctrl the lock command stays hidden, while rename and copy are enabled for a single
    // row.
    w->pmTPopupMenuPopup(false);
    EXPECT_TRUE(w->popTRenameFile->isEnabled());
    EXPECT_TRUE(w->popCopyTarget->isEnabled());
    EXPECT_FALSE(w->popTLockFile->isVisible());
    Select(w->TargetListView, {"A.TXT"});  // another row chosen after the menu was open
    s.Sim.ClearReceived();
    s.Prompts.TextScript = {std::string("B.TXT")};
    // Ctrl+R renames the row selected when the key arrives, A.TXT, not E.TXT, which was selected
    // when the menu opened.
    QTest::keyClick(w->TargetListView, Qt::Key_R, Qt::ControlModifier);
    Settle(w);
    EXPECT_EQ(s.Prompts.TextQuestions.back(), "Rename / New target file name / A.TXT");
    EXPECT_NE(s.Sim.Received().find("move A.TXT B.TXT\r"), std::string::npos);
    EXPECT_EQ(ReadAll(s.Disk("B.TXT")), "A.TXT");
    EXPECT_NE(Row(w->TargetListView, "B.TXT"), nullptr);
    Select(w->TargetListView, {"D.TXT"});
    s.Prompts.TextScript = {std::string("H.TXT")};
    // Ctrl+C copies on the target under the typed name; D.TXT remains.
    QTest::keyClick(w->TargetListView, Qt::Key_C, Qt::ControlModifier);
    Settle(w);
    EXPECT_EQ(s.Prompts.TextQuestions.back(), "Copy on target / New target file name / D.TXT");
    EXPECT_EQ(ReadAll(s.Disk("H.TXT")), "D.TXT");
    EXPECT_TRUE(s.Prompts.Messages.empty());

    // The target's refusals are shown: files gone behind the window's back.
    Select(w->TargetListView, {"G.TXT"});
    // Removed after selection, so the target itself refuses the copy, and the message carries
    // "name: reason".
    ASSERT_TRUE(QFile::remove(s.Disk("G.TXT")));
    s.Prompts.TextScript = {std::string("C.TXT")};
    w->popCopyTargetClick();
    Settle(w);
    ASSERT_EQ(s.Prompts.Messages.size(), 1u);
    EXPECT_NE(s.Prompts.Messages.back().find(": "), std::string::npos);
    EXPECT_NE(s.Prompts.Messages.back().find("Error: file not found"), std::string::npos);
    Select(w->TargetListView, {"K.TXT"});
    ASSERT_TRUE(QFile::remove(s.Disk("K.TXT")));
    s.Prompts.TextScript = {std::string("C.TXT")};
    w->popTRenameFileClick();
    Settle(w);
    EXPECT_NE(s.Prompts.Messages.back().find("Error: file not found"), std::string::npos);
    // The copy and the rename each left exactly one message.
    EXPECT_EQ(s.Prompts.Messages.size(), 2u);
    // A typed name that would split the command is refused before anything is sent.
    Select(w->TargetListView, {"D.TXT"});
    s.Sim.ClearReceived();
    // The blank is caught before any move command goes to the target.
    s.Prompts.TextScript = {std::string("NEW NAME.TXT")};
    w->popTRenameFileClick();
    Settle(w);
    EXPECT_EQ(s.Prompts.Messages.back(),
              "The target file name \"NEW NAME.TXT\" cannot be used: it contains a blank.");
    EXPECT_EQ(s.Sim.Received().find("move"), std::string::npos);

    // Delete: a question unless "DeleteConfirm" is off; folders by rmdir.
    Select(w->TargetListView, {"B.TXT", "OLD", "H.TXT"});
    s.Prompts.Script = {Answer::Yes};
    s.Sim.ClearReceived();
    QTest::keyClick(w->TargetListView, Qt::Key_Delete);
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions.back(), "Delete selected file(s)?");
    EXPECT_NE(s.Sim.Received().find("rmdir OLD\r"), std::string::npos);
    EXPECT_NE(s.Sim.Received().find("del B.TXT\r"), std::string::npos);
    EXPECT_FALSE(QFile::exists(s.Disk("B.TXT")));
    // What remains: A became B, H was copied from D, G and K were removed outside the window, and
    // B, OLD and H were deleted. That leaves D.TXT, E.TXT and ERROR.LOG.
    EXPECT_EQ(Captions(w->TargetListView), (QStringList{"D.TXT", "E.TXT", "ERROR.LOG"}));
    Settings()->WriteInteger("Preferences", "DeleteConfirm", 0);
    const size_t asked = s.Prompts.Questions.size();
    Select(w->TargetListView, {"D.TXT"});
    w->DeleteOnTarget();
    Settle(w);
    // With "DeleteConfirm" at 0 the count of questions stays the same.
    EXPECT_EQ(s.Prompts.Questions.size(), asked);
    EXPECT_FALSE(QFile::exists(s.Disk("D.TXT")));

    // Lock shows only with Ctrl held as the menu opens, and hides the file from the listing.
    Select(w->TargetListView, {"E.TXT"});
    w->pmTPopupMenuPopup(true);
    EXPECT_TRUE(w->popTLockFile->isVisible());
    // Ctrl+Alt+L locks the selected file, and a locked file drops out of the listing.
    QTest::keyClick(w->TargetListView, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    Settle(w);
    EXPECT_NE(s.Sim.Received().find("lock E.TXT\r"), std::string::npos);
    EXPECT_TRUE(s.Locked("E.TXT"));
    EXPECT_EQ(Row(w->TargetListView, "E.TXT"), nullptr);

    // Unlock, beside it, asks the name the listing no longer shows and shows the file again.
    EXPECT_TRUE(w->popTUnlockFile->isVisible());
    s.Prompts.TextScript = {std::string("E.TXT")};
    // Ctrl+Alt+U asks for the name, since the locked file is no longer listed and cannot be
    // selected.
    QTest::keyClick(w->TargetListView, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    Settle(w);
    EXPECT_FALSE(s.Locked("E.TXT"));
    EXPECT_NE(Row(w->TargetListView, "E.TXT"), nullptr);
}

TEST(FilesWindow, EntersTargetFoldersAndOpensTargetFiles) {
    FilesShell s;
    ASSERT_TRUE(QDir(s.Folders.Disk.path()).mkdir("LOGS"));
    ASSERT_TRUE(WriteAll(s.Disk("LOGS/INNER.TXT"), "inner"));
    ASSERT_TRUE(WriteAll(s.Disk("PROG.TXT"), "program text\r\n"));
    ASSERT_TRUE(WriteAll(s.Disk("RUN.EXE"), "MZ"));
    TFilesWindow* w = s.Open();
    w->TargetListView->setFocus();

    Select(w->TargetListView, {"LOGS"});
    s.Sim.ClearReceived();
    // Return on a folder sends CD and lists it with a ".." row at the top. The folder label shows
    // the new path.
    QTest::keyClick(w->TargetListView, Qt::Key_Return);
    Settle(w);
    EXPECT_NE(s.Sim.Received().find("CD LOGS\r"), std::string::npos);
    EXPECT_EQ(Captions(w->TargetListView), (QStringList{"..", "INNER.TXT"}));
    EXPECT_EQ(w->lblTargetFolder->text(), "A:\\LOGS");
    // Backspace sends CD .. as well. At the top folder no ".." row is listed.
    QTest::keyClick(w->TargetListView, Qt::Key_Backspace);
    Settle(w);
    EXPECT_NE(s.Sim.Received().find("CD ..\r"), std::string::npos);
    EXPECT_EQ(Captions(w->TargetListView),
              (QStringList{"LOGS", "ERROR.LOG", "PROG.TXT", "RUN.EXE"}));  // no ".." at the top

    // ".." goes up, and is nothing any other command acts on.
    Select(w->TargetListView, {"LOGS"});
    QTest::keyClick(w->TargetListView, Qt::Key_Return);
    Settle(w);
    Select(w->TargetListView, {".."});
    // Both the selection and the current item point at "..". The delete below then has no other
    // row to fall back on.
    w->TargetListView->setCurrentItem(Row(w->TargetListView, ".."), 0, QItemSelectionModel::NoUpdate);
    s.Sim.ClearReceived();
    s.Prompts.Script = {Answer::Yes};
    QTest::keyClick(w->TargetListView, Qt::Key_Delete);
    Settle(w);
    // Delete ignores "..": nothing reaches the target and no question is asked.
    EXPECT_EQ(s.Sim.Received(), "");
    EXPECT_TRUE(s.Prompts.Questions.empty());
    QTest::keyClick(w->TargetListView, Qt::Key_Return);
    Settle(w);
    EXPECT_NE(s.Sim.Received().find("CD ..\r"), std::string::npos);
    EXPECT_EQ(w->lblTargetFolder->text(), "A:\\");

    Select(w->TargetListView, {"RUN.EXE"});
    // An executable on the target opens no window, as on the host.
    w->TargetListViewDblClick();
    Settle(w);
    EXPECT_EQ(s.Windows(), 1);
    Select(w->TargetListView, {"PROG.TXT"});
    w->TargetListViewDblClick();
    Settle(w);
    auto* editor = qobject_cast<TMDITextEdit*>(s.Main.ActiveChild());
    ASSERT_NE(editor, nullptr);
    // The editor fetches the target file after it opens, so its text is checked only after the
    // fetch ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsFetching(); }, 10000));
    EXPECT_EQ(editor->EditorText(), "program text");
    EXPECT_TRUE(editor->OnTarget);

    // The editor is now active, so the file manager is activated again before its menu command is
    // used.
    s.Main.Mdi()->setActiveSubWindow(w->Frame());
    Select(w->TargetListView, {"ERROR.LOG"});
    w->popTErrBrowserClick();
    Settle(w);
    auto* browser = qobject_cast<TErrorBrowse*>(s.Main.ActiveChild());
    ASSERT_NE(browser, nullptr);
    // The error browser also fetches from the target. The log it gets must hold at least one
    // error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->IsFetching(); }, 10000));
    EXPECT_FALSE(browser->Log.Errors.empty());
}

// Choosing a target that does not answer says so once, and the files of the target chosen
// before go at once.
TEST(FilesWindow, ASilentTargetIsSaidOnceAndThePreviousFilesGo) {
    FilesShell s;
    // A second simulator that never answers, offered as another connection named "silent".
    ControllerSim silent("qrx");
    ASSERT_TRUE(silent.Start());
    silent.SetSilent(true);
    Settings()->WriteString("Connections", "silent", ConnectionTo(silent));
    ConnectionList()->RefreshConnections();
    TFilesWindow* w = s.Open();
    // The default target's files are listed first, so their removal can be seen below.
    ASSERT_GT(w->TargetListView->topLevelItemCount(), 0);
    s.Prompts.Messages.clear();
    w->cbConnections->setCurrentIndex(w->cbConnections->findText("silent"));
    w->cbConnectionsChange();
    // The old target's rows are gone right after the change, before the window has settled.
    EXPECT_EQ(w->TargetListView->topLevelItemCount(), 0);
    Settle(w);
    EXPECT_EQ(w->TargetListView->topLevelItemCount(), 0);
    // One message only, even after the connection attempt has ended.
    EXPECT_EQ(s.Prompts.Messages.size(), 1u);
}

TEST(FilesWindow, AsksBeforeStoppingARunningFirmwareOnALaterConnectionChange) {
    {
        FilesShell s("korvexia");
        TFilesWindow* w = s.Open();
        // With this personality the firmware runs at first. The first show asks nothing and lists
        // nothing, and the folder-up button stays hidden.
        EXPECT_TRUE(s.Prompts.Questions.empty());  // never on the first show
        EXPECT_EQ(w->TargetListView->topLevelItemCount(), 0);
        EXPECT_TRUE(w->sbtTDirUp->isHidden());

        s.Prompts.Script = {Answer::No};
        s.Sim.ClearReceived();
        // Activating the same entry again counts as a later change, which is when the question is
        // asked.
        emit w->cbConnections->activated(w->cbConnections->currentIndex());
        Settle(w);
        EXPECT_EQ(
            s.Prompts.Questions.back(),
            "Stop running firmware?\r\nThis will cause servo off, and stopping of running tasks");
        // After No, the stop command is never sent and the pane stays empty.
        EXPECT_EQ(s.Sim.Received().find(".nos"), std::string::npos);
        EXPECT_EQ(w->TargetListView->topLevelItemCount(), 0);

        s.Prompts.Script = {Answer::Yes};
        emit w->cbConnections->activated(w->cbConnections->currentIndex());
        Settle(w);
        EXPECT_EQ(s.Prompts.Questions.size(), 2u);
        // After Yes, both stop commands go out, the disk is listed, and the folder-up button
        // shows.
        EXPECT_NE(s.Sim.Received().find(".nos\r"), std::string::npos);
        EXPECT_NE(s.Sim.Received().find(".quit\r"), std::string::npos);
        EXPECT_EQ(Captions(w->TargetListView), QStringList{"ERROR.LOG"});
        EXPECT_FALSE(w->sbtTDirUp->isHidden());
    }
    {
        FilesShell s("korvexia");
        s.Sim.SetAnswer(".quit", "\r\n>");  // a firmware that stays
        TFilesWindow* w = s.Open();
        s.Prompts.Script = {Answer::Yes};
        emit w->cbConnections->activated(w->cbConnections->currentIndex());
        Settle(w);
        // A firmware that keeps running after the stop commands gives this message and leaves the
        // pane empty.
        EXPECT_EQ(s.Prompts.Messages.back(), "Error stopping the macro.");
        EXPECT_EQ(w->TargetListView->topLevelItemCount(), 0);
    }
}

TEST(FilesWindow, BoostedBatchSetsTheRateBackAfterAFailure) {
    // The line starts at 57600, so a boosted batch changes the rate and must set it back.
    FilesShell s("qrx", 57600);
    Settings()->WriteInteger("Preferences", "BoostFileTransfer", 1);
    Settings()->WriteInteger("Preferences", "LftTimeOut1", 10);
    Settings()->WriteInteger("Preferences", "LftTimeOut2", 50);
    ASSERT_TRUE(WriteAll(s.Host("a.txt"), std::string(500, 'a')));
    TFilesWindow* w = s.Open();
    TConnectionObject* c = w->Connection();
    ASSERT_NE(c, nullptr);
    c->BaudSwitchPauseMs = 400;  // the simulator answers at its new rate 0.3 s after the switch
    // Short timeouts, so the fault below ends the batch quickly.
    c->Link->SetTimeouts(0, 0, 0, 3);
    TransferFaults fail;
    fail.CancelAtBlock = 1;
    // No transfer limit is given, so the send fails, and Abort ends the batch.
    s.Sim.SetTransferFaults(fail);
    s.Prompts.Script = {Answer::Abort};
    s.Sim.ClearReceived();
    Select(w->HostListView, {"a.txt"});
    w->SendToTarget(false);
    Settle(w);
    const std::string r = s.Sim.Received();
    // The rate switch to 115200 must come before the switch back to 57600.
    const size_t up = r.find("pconfig HOST:115200\r"), back = r.find("pconfig HOST:57600\r");
    ASSERT_NE(up, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_LT(up, back);
    // Both ends must be back at 57600: the program's link and the simulator's line.
    EXPECT_EQ(static_cast<TRS232Connection*>(c->Link.get())->BaudRate, 57600);
    EXPECT_EQ(s.Sim.LineRateNow(), 57600);
    EXPECT_FALSE(QFile::exists(s.Disk("A.TXT")));
}

// A name the target cannot take (a blank, a character outside ASCII) is offered another name;
// declined, or answered with a name no better, nothing is sent.
TEST(FilesWindow, NamesTheTargetCannotTakeAreOfferedAnother) {
    FilesShell s;
    ASSERT_TRUE(WriteAll(s.Host("my file.txt"), "x"));
    // The name holds a character outside ASCII.
    ASSERT_TRUE(WriteAll(s.Host("café.txt"), "y"));
    TFilesWindow* w = s.Open();
    s.Sim.ClearReceived();

    Select(w->HostListView, {"my file.txt"});
    // No to the offer sends nothing.
    s.Prompts.Script = {Answer::No};
    w->SendToTarget(false);
    Settle(w);
    EXPECT_EQ(s.Prompts.Questions.back(),
              "The target cannot take the name my file.txt: it contains a blank.\r\nSend it under another name?");
    s.Prompts.Script = {Answer::Yes};
    // A typed name that still has a blank is refused with a message. Nothing reaches the target,
    // not even part of the name.
    s.Prompts.TextScript = {std::string("my file2.txt")};
    w->SendToTarget(false);
    Settle(w);
    EXPECT_EQ(s.Prompts.Messages.back(), "The target file name \"my file2.txt\" cannot be used: it contains a blank.");
    EXPECT_EQ(s.Sim.Received().find("TRANSFER"), std::string::npos);
    EXPECT_EQ(s.Sim.Received().find("my file"), std::string::npos);

    // The caption is built from UTF-8 so it matches the row's text exactly.
    Select(w->HostListView, {QString::fromUtf8("café.txt")});
    s.Prompts.Script = {Answer::Yes};
    s.Prompts.TextScript = {std::string("CAFE.TXT")};
    w->SendToTarget(false);
    Settle(w);
    EXPECT_NE(s.Prompts.Questions.back().find("it holds characters the target does not know"), std::string::npos);
    // The other name is taken, and the content arrives padded under it.
    EXPECT_EQ(ReadAll(s.Disk("CAFE.TXT")), Padded("y"));
}

TEST(FilesWindow, MainWindowActionsFromAnotherWindowAndTheFocusRules) {
    FilesShell s;
    ASSERT_TRUE(WriteAll(s.Disk("GET.TXT"), "get"));
    TFilesWindow* w = s.Open();
    // A text editor is made active, so the file manager is open but not active.
    s.Main.NewChild(ktTextEditor);  // now the active window
    s.Main.UpdateCommandStates();
    for (const char* name :
         {"actSendToHost", "actSendToTarg", "actSendTargAs", "UploadOpenDirect"}) {
        SCOPED_TRACE(name);
        s.Prompts.Messages.clear();
        // Each command is enabled over the editor. Triggered, it is expected to give only the
        // Confusion message.
        ASSERT_TRUE(s.Main.Action(name)->isEnabled());
        s.Main.Action(name)->trigger();
        EXPECT_EQ(s.Prompts.Messages, std::vector<std::string>{Confusion});
    }
    // The same through their keys, as a technician presses them in the editor.
    QWidget* editor = s.Main.Mdi()->activeSubWindow()->widget()->focusWidget();
    ASSERT_NE(editor, nullptr);
    // Ctrl+H, Ctrl+T and Ctrl+O pressed in the editor must give the same message as the actions.
    for (Qt::Key key : {Qt::Key_H, Qt::Key_T, Qt::Key_O}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        s.Prompts.Messages.clear();
        QTest::keyClick(editor, key, Qt::ControlModifier);
        EXPECT_EQ(s.Prompts.Messages, std::vector<std::string>{Confusion});
    }
    s.Prompts.Messages.clear();
    // These three commands do nothing over another window: no message and no question.
    for (const char* name : {"OpenDirect", "DeleteHost", "DeleteTarget"})
        s.Main.Action(name)->trigger();
    EXPECT_TRUE(s.Prompts.Messages.empty());
    EXPECT_TRUE(s.Prompts.Questions.empty());

    // Over the file manager the pane with the focus decides.
    s.Main.Mdi()->setActiveSubWindow(w->Frame());
    // Entering the host pane enables sending to the target and disables sending to the host; the
    // target pane reverses this.
    w->HostListViewEnter();
    EXPECT_FALSE(s.Main.Action("actSendToHost")->isEnabled());
    EXPECT_TRUE(s.Main.Action("actSendToTarg")->isEnabled());
    EXPECT_TRUE(s.Main.Action("actSendTargAs")->isEnabled());
    w->TargetListViewEnter();
    EXPECT_TRUE(s.Main.Action("actSendToHost")->isEnabled());
    EXPECT_FALSE(s.Main.Action("actSendToTarg")->isEnabled());
    Select(w->TargetListView, {"GET.TXT"});
    // The main window's command sends the target pane's selection to the host folder.
    s.Main.Action("actSendToHost")->trigger();
    Settle(w);
    EXPECT_EQ(ReadAll(s.Host("GET.TXT")), "get");
    s.Prompts.Script = {Answer::No};
    // The main window's delete on the target asks the same question as the pane's own delete, and
    // No leaves no message.
    s.Main.Action("DeleteTarget")->trigger();
    EXPECT_EQ(s.Prompts.Questions.back(), "Delete selected file(s)?");
    EXPECT_TRUE(s.Prompts.Messages.empty());
}
