/*
 * The base of the workbench's child windows: a body above a three-panel status bar, a file name
 * with a modified mark, saving and loading to disk or to the target, and a saved placement.
 * FormCreate sets the starting name and state once the window sits in its frame. Save chooses
 * between target, Save As and file from OnTarget and Untitled. CloseQuery and closeEvent hold back
 * modified or busy windows. Bound holds the window's use of a connection. Copies to and from the
 * target run as jobs on that connection, and their finishing callbacks run back in the window.
 */
#include "shell/TMDIChild.h"

#include <QGuiApplication>
#include <QScreen>

#include "shell/WindowArrangement.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "base/WholeFile.h"
#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"
#include "shell/LayoutRecords.h"
#include "shell/Workbench.h"

namespace orbiqa {

// The kind tag serves as the help context and is also what MakeUniqueName compares between
// windows.
TMDIChild::TMDIChild(int kindTag, QWidget* parent) : QWidget(parent), Tag(kindTag) {
    setProperty("helpContext", kindTag);  // the kind tag is the window's help context
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Subclasses put their controls in Body. The status bar stays below it.
    Body = new QWidget(this);
    BodyLayout = new QVBoxLayout(Body);
    BodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Body, 1);
    Status = new QStatusBar(this);
    Status->setSizeGripEnabled(false);
    // The starting widths of the three panels. Panel 1 shows the Modified mark set by SetCaption.
    const int widths[3] = {50, 100, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(Status);
        SetPanelWidth(i, widths[i]);
        Status->addWidget(StatusPanels[i]);
    }
    layout->addWidget(Status);
    resize(250, 171);
}

TMDIChild::~TMDIChild() {
    // Work still queued or running for this window has nobody to show its result to.
    if (Connection()) Connection()->CancelJobsOf(this);
}

void TMDIChild::UseConnection(TConnectionObject* connection) {
    // The new hold comes first: choosing the connection the window already uses must not
    // close its link on the way.
    ConnectionUse next(connection);
    // The old hold is released only by this assignment, after next already holds the connection.
    Bound = std::move(next);
}

// Null while the window is not inside an MDI sub-window.
QMdiSubWindow* TMDIChild::Frame() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void TMDIChild::FormCreate() {
    OnTarget = false;
    UseConnection(nullptr);
    // The height at creation is kept and written with the saved state.
    InitialClientHeight = height();
    Untitled = true;
    Modified = false;
    // A new window is named NewFile plus the first free number. For example, it becomes NewFile2
    // when another window of the same kind already has NewFile1.
    FileName = "NewFile";
    MakeUniqueName();
    if (Host) SaveFolder = Host->LastOpenFolder();
    if (QMdiSubWindow* frame = Frame()) {
        // The frame is watched so that its moves and resizes keep NormalBounds current.
        WatchedFrame = frame;
        frame->installEventFilter(this);
        NormalBounds = frame->geometry();
    }
    // A window whose minimum and maximum sizes are equal gets a frame without a maximise button
    // that keeps that size.
    if (minimumSize() == maximumSize()) KeepFrameSize();
    SetCaption();
}

void TMDIChild::KeepFrameSize() {
    if (QMdiSubWindow* frame = Frame()) {
        frame->setWindowFlags(frame->windowFlags() & ~Qt::WindowMaximizeButtonHint);
        if (QLayout* layout = frame->layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
    }
}

// Tries the base followed by 1 up to 999, counting only windows of the same kind. When all are
// taken, the last candidate is used anyway. The base is the current FileName, so NewFile1 would
// become NewFile11.
void TMDIChild::MakeUniqueName() {
    const std::string base = FileName;
    std::string candidate;
    for (int n = 1; n < 1000; ++n) {
        candidate = base + std::to_string(n);
        bool taken = false;
        if (Host) {
            for (TMDIChild* other : Host->ChildWindows())
                if (other != this && other->KindTag() == Tag && other->FileName == candidate) taken = true;
        }
        if (!taken) break;
    }
    FileName = candidate;
}

void TMDIChild::SetCaption() {
    // File names are kept in the local 8-bit encoding.
    setWindowTitle(QString::fromLocal8Bit(FileName.c_str()));
    SetPanelText(1, Modified ? "Modified" : "");
}

QString TMDIChild::PanelText(int panel) const { return panel >= 0 && panel < 3 ? StatusPanels[panel]->text() : QString(); }

// The width that was set is stored in the label's panelWidth property, so new text can be measured
// against it.
void TMDIChild::FitPanel(QLabel* panel) {
    // A panel is as wide as it was made, or as its text where that is longer: the status bar
    // never cuts a message short while the window has room for it.
    panel->setMinimumWidth(std::max(panel->property("panelWidth").toInt(), panel->minimumSizeHint().width()));
}

void TMDIChild::SetPanelWidth(int panel, int width) {
    if (panel < 0 || panel >= 3) return;
    StatusPanels[panel]->setProperty("panelWidth", width);
    FitPanel(StatusPanels[panel]);
}

void TMDIChild::SetPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= 3) return;
    StatusPanels[panel]->setText(text);
    FitPanel(StatusPanels[panel]);
}

void TMDIChild::Save() {
    // A target file goes back through the connection under its name, a window never saved goes
    // through Save As, and any other window writes over its file.
    if (OnTarget) SaveToTarget(Connection(), std::string(FileName));
    else if (Untitled) SaveAs();
    else SaveToFile(FileName);
}

// When the subclass's UnstorableContent gives a reason, the user is told and true is returned. An
// empty reason means the content can be stored.
bool TMDIChild::RefuseUnstorable(const std::string& name) {
    const std::string why = UnstorableContent();
    if (why.empty()) return false;
    Prompts().Message(MsgKind::Error, "Cannot save " + name + ": " + why);
    return true;
}

void TMDIChild::SaveAs() {
    if (RefuseUnstorable(FileName)) return;
    // The dialog starts in the preferred work directory, or in an empty folder when there is no
    // settings store.
    const QString folder = QString::fromStdString(Settings() ? Preferences::Load(*Settings()).WorkDirectory : "");
    // The default asker turns off the dialog's own overwrite question, because the question below
    // asks it instead.
    const QString chosen = AskFileName(this, folder, QString::fromLocal8Bit(FileName.c_str()), SaveFilter);
    if (chosen.isEmpty()) return;
    if (QFileInfo::exists(chosen)) {
        const Answer a = Prompts().Ask(MsgKind::Confirmation, FormatText("Do you want to overwrite file %s?", chosen.toStdString()),
                                       {Answer::Yes, Answer::No, Answer::Cancel});
        // No and Cancel both keep the old name and leave the existing file untouched.
        if (a != Answer::Yes) {
            SetCaption();
            return;
        }
    }
    FileName = chosen.toStdString();
    SaveToFile(FileName);
}

// A static, assignable function, so another chooser can be put in place of the file dialog.
TMDIChild::FileNameAsker TMDIChild::AskFileName = [](QWidget* parent, const QString& folder, const QString& name,
                                                    const QString& filter) {
    // The window asks about overwriting itself, once.
    return QFileDialog::getSaveFileName(parent, "Save As", QDir(folder).filePath(name), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
};

bool TMDIChild::SaveToFile(const std::string& name) {
    if (RefuseUnstorable(name)) return false;
    // The name is taken even when the write fails, so a later Save tries the same file again.
    FileName = name;
    // Written whole or not at all where the folder allows it (WriteFileWhole): a full disk or
    // a failing write leaves the old file as it was, and the window keeps its modified mark.
    std::string why;
    if (!WriteFileWhole(QString::fromStdString(name), [this](QIODevice& out) { return WriteContent(out); }, why)) {
        Prompts().Message(MsgKind::Error, "Cannot write file " + name + ": " + why);
        return false;
    }
    // Only a write that succeeded clears the Untitled and Modified marks.
    Untitled = false;
    Modified = false;
    SetCaption();
    return true;
}

bool TMDIChild::LoadFromFile(const std::string& name) {
    // Set before opening, so a failed open still leaves the window named after the file.
    FileName = name;
    QFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly)) {
        Prompts().Message(MsgKind::Error, "Cannot open file " + name + ": " + file.errorString().toStdString());
        return false;
    }
    ReadContent(file);
    FileName = name;
    Untitled = false;
    Modified = false;
    SetCaption();
    return true;
}

// The window stands for a target file not yet saved locally. It is marked modified and untitled,
// and OnTarget makes Save send it back through the connection. The name and size arguments are not
// used here.
void TMDIChild::OpenFromTarget(TConnectionObject* connection, const std::string&, int64_t) {
    MakeUniqueName();
    Modified = true;
    Untitled = true;
    SetCaption();
    OnTarget = true;
    UseConnection(connection);
}

void TMDIChild::FetchFromTarget(TConnectionObject* connection, const std::string& name, int64_t size,
                                const std::string& copy, std::function<bool(const std::string&)> loaded) {
    // Without a connection nothing can be fetched, so the window closes without a question.
    if (!connection) {
        CloseUnwanted();
        return;
    }
    Fetching = true;
    // A shared flag, set by the job on the line thread and read by the finishing callback in this
    // window.
    auto copied = std::make_shared<bool>(false);
    connection->RunJob(
        this, [connection, name, size, copy, copied] { *copied = connection->UploadFile(name, copy, size); },
        [this, copy, copied, loaded = std::move(loaded)] {
            Fetching = false;
            // A failed copy, or a loaded callback that returns false, closes the window without
            // asking.
            if (!*copied || !loaded(copy)) CloseUnwanted();
        });
}

void TMDIChild::SendToTarget(TConnectionObject* connection, const std::string& copy, const std::string& name,
                             bool removeCopy, std::function<void(bool)> sent) {
    if (!connection) {
        // Without a connection, the temporary copy is still removed when asked, and sent reports
        // failure at once.
        if (removeCopy) QFile::remove(QString::fromStdString(copy));
        if (sent) sent(false);
        return;
    }
    Sending = true;
    auto arrived = std::make_shared<bool>(false);
    connection->RunJob(
        this,
        [connection, name, copy, arrived, removeCopy] {
            *arrived = connection->DownloadFile(copy, name);
            // The copy is removed on the line thread after the send, whatever the outcome.
            if (removeCopy) QFile::remove(QString::fromStdString(copy));
        },
        [this, arrived, sent = std::move(sent)] {
            Sending = false;
            if (sent) sent(*arrived);
        });
}

// Clears the mark and sets ClosingConfirmed, so closeEvent accepts without the questions of
// CloseQuery.
void TMDIChild::CloseUnwanted() {
    Modified = false;
    ClosingConfirmed = true;
    if (QMdiSubWindow* frame = Frame()) frame->close();
    else close();
}

bool TMDIChild::CloseQuery() {
    // A window that is still copying asks about cancelling instead of about saving.
    if (Fetching || Sending) {
        if (Prompts().Ask(MsgKind::Confirmation, "Cancel the running operation?", {Answer::Yes, Answer::No}) !=
            Answer::Yes)
            return false;
        if (Connection()) Connection()->CancelJobsOf(this);
        return true;  // the copy goes on to its cancel without a window to show it
    }
    if (!Modified) return true;
    const Answer a = Prompts().Ask(MsgKind::Confirmation,
                                   FormatText("File has been modified. Do you want to save file %s?", FileName),
                                   {Answer::Yes, Answer::No, Answer::Cancel});
    // None counts as Cancel: the window stays open.
    if (a == Answer::Cancel || a == Answer::None) return false;
    if (a == Answer::Yes) {
        Save();
        // Save may go through Save As, which the user can cancel, or the write may fail. The
        // window closes only when the modified mark was cleared.
        return !Modified;
    }
    return true;
}

void TMDIChild::closeEvent(QCloseEvent* event) {
    if (ClosingConfirmed || CloseQuery()) event->accept();
    else event->ignore();
}

bool TMDIChild::SaveState(QIODevice& stream) {
    QMdiSubWindow* frame = Frame();
    WindowPlacement record;
    record.Top = NormalBounds.top();
    record.Left = NormalBounds.left();
    record.Height = NormalBounds.height();
    record.Width = NormalBounds.width();
    // State is 2 when maximised, 1 when minimised and 0 otherwise. The stored bounds are always
    // the normal ones.
    record.State = frame && frame->isMaximized() ? 2 : frame && frame->isMinimized() ? 1 : 0;
    char flags[2] = {char(Modified ? 1 : 0), char(Untitled ? 1 : 0)};
    // Writes the placement, the initial height, two flag bytes, the file name and the save folder,
    // in that order. LoadState reads them in the same order.
    return WriteWindowPlacement(stream, record) && WriteInt32(stream, InitialClientHeight) && stream.write(flags, 2) == 2 &&
           WriteShortString(stream, FileName) && WriteShortString(stream, SaveFolder.toStdString());
}

bool TMDIChild::LoadState(QIODevice& stream) {
    WindowPlacement record;
    int32_t height = 0;
    char flags[2];
    std::string name, folder;
    // Any short read fails the whole load before any field of the window changes.
    if (!ReadWindowPlacement(stream, record) || !ReadInt32(stream, height) || stream.read(flags, 2) != 2 ||
        !ReadShortString(stream, name) || !ReadShortString(stream, folder))
        return false;
    if (QMdiSubWindow* frame = Frame()) {
        // The frame is shown normal first, so setGeometry sets its normal bounds.
        frame->showNormal();
        // Held to the screen: the area the frame lives in may not have its size yet.
        const QScreen* screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
        // The room is the screen's available size placed at the origin, or 1920 by 1080 when no
        // screen is known.
        const QRect screenRoom = screen ? QRect(QPoint(0, 0), screen->availableGeometry().size()) : QRect(0, 0, 1920, 1080);
        frame->setGeometry(PlacementWithin(record.Left, record.Top, record.Width, record.Height, screenRoom));
        NormalBounds = frame->geometry();
        // Only state 1 is applied here. Otherwise the frame stays normal.
        if (record.State == 1) frame->showMinimized();
    }
    InitialClientHeight = height;
    Modified = flags[0] != 0;
    Untitled = flags[1] != 0;
    FileName = name;
    SaveFolder = QString::fromStdString(folder);
    SetCaption();
    return true;
}

// Filters every child that exists now. Widgets created later are not watched.
void TMDIChild::KeepButtonMnemonics() {
    ButtonMnemonics = true;
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

QAbstractButton* TMDIChild::MnemonicButton(const QKeyEvent& key) const {
    // Only Alt alone counts. Alt with Shift or Ctrl does not match.
    if (key.modifiers() != Qt::AltModifier) return nullptr;
    const QKeySequence pressed(key.modifiers() | key.key());
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->isEnabled() && b->isVisible() && QKeySequence::mnemonic(b->text()) == pressed) return b;
    return nullptr;
}

bool TMDIChild::eventFilter(QObject* watched, QEvent* event) {
    if (ButtonMnemonics && watched != WatchedFrame &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // Taken as a key press of the focused widget, the key never reaches the menus.
        if (QAbstractButton* button = MnemonicButton(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            // The click happens on the KeyPress. The ShortcutOverride only claims the key.
            if (event->type() == QEvent::KeyPress) button->animateClick();
            return true;
        }
    }
    if (watched == WatchedFrame && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QMdiSubWindow* frame = WatchedFrame;
        // Only geometry in the normal state with its top edge in view is remembered, so SaveState
        // has bounds to restore to.
        if (!frame->isMaximized() && !frame->isMinimized() && frame->geometry().top() >= 0)
            NormalBounds = frame->geometry();
    }
    // Every event goes on to the base filter, whether or not it was used above.
    return QWidget::eventFilter(watched, event);
}

}  // namespace orbiqa
