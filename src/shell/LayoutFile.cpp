/*
 * Saves and restores the window layout with LayoutRecords' short strings and little-endian
 * integers. Save writes a damaged-mark header, the open dialog's last file, the main window's
 * placement, a count, and each kept child's kind tag and state block. It then seeks back and
 * overwrites the header with the version. Restore reads the same order back, placing the main
 * window within its screen and recreating children by tag.
 */
#include "shell/LayoutFile.h"

#include <QGuiApplication>
#include <QScreen>

#include "shell/WindowArrangement.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <vector>

#include "base/Timing.h"
#include "connections/Prompts.h"
#include "shell/LayoutRecords.h"
#include "shell/TMDIChild.h"
#include "shell/TMainForm.h"

namespace orbiqa {

namespace {

const char* const LayoutVersion = "VER 1.0.0.1";
// Child windows with a larger kind tag (the error browser) are never kept.
constexpr int LastKeptKind = 100;

}  // namespace

bool LayoutFile::Save(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The mark and the version are both 11 characters, so the final seek overwrites exactly the
    // header and nothing after it.
    bool ok = WriteShortString(file, "Corrupted..") && WriteShortString(file, Main.OpenDialogFileName.toStdString());
    WindowPlacement record;
    const QRect bounds = Main.NormalBounds.isValid() ? Main.NormalBounds : Main.geometry();
    record.Top = bounds.top();
    record.Left = bounds.left();
    record.Height = bounds.height();
    record.Width = bounds.width();
    // The bounds are those Restore applies before maximising or minimising, so State alone carries
    // the maximised or minimised look.
    record.State = Main.isMaximized() ? 2 : Main.isMinimized() ? 1 : 0;
    ok = ok && WriteWindowPlacement(file, record);
    std::vector<TMDIChild*> saved;
    for (TMDIChild* child : Main.Children())
        if (child->KindTag() <= LastKeptKind) saved.push_back(child);
    // The count covers only the kept children, so Restore reads exactly that many tag-and-block
    // pairs.
    ok = ok && WriteInt32(file, int32_t(saved.size()));
    for (TMDIChild* child : saved) ok = ok && WriteInt32(file, child->KindTag()) && child->SaveState(file);
    // Reached only when every write succeeded; any earlier failure leaves the damaged mark, which
    // Restore rejects.
    ok = ok && file.seek(0) && WriteShortString(file, LayoutVersion);
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

bool LayoutFile::Restore(const QString& path) {
    QFile file(path);
    // With no layout yet, the main window starts at the top left, and this counts as success.
    if (!file.exists()) {
        Main.move(0, 0);
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) return false;
    std::string header, lastFile;
    if (!ReadShortString(file, header) || header != LayoutVersion) return false;
    bool ok = ReadShortString(file, lastFile);
    WindowPlacement record;
    ok = ok && ReadWindowPlacement(file, record);
    if (ok) {
        Main.OpenDialogFileName = QString::fromStdString(lastFile);
        Main.showNormal();
        const QScreen* screen = Main.screen() ? Main.screen() : QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        Main.setGeometry(PlacementWithin(record.Left, record.Top, record.Width, record.Height, room));
        Main.NormalBounds = Main.geometry();
        if (record.State == 2) Main.showMaximized();
        else if (record.State == 1) Main.showMinimized();
    }
    int32_t count = 0;
    // The bound rejects a damaged count before it can drive that many window creations.
    ok = ok && ReadInt32(file, count) && count >= 0 && count <= 1000;
    std::vector<QMdiSubWindow*> restored;
    for (int32_t i = 0; ok && i < count; ++i) {
        int32_t tag = 0;
        ok = ReadInt32(file, tag);
        if (!ok) break;
        TMDIChild* child = Main.NewChild(tag);
        ok = child && child->LoadState(file);
        if (child && !ok) {
            // A window whose block is damaged is not kept half restored.
            child->ClosingConfirmed = true;
            delete child->Frame();
        }
        if (ok) restored.push_back(child->Frame());
    }
    // The file lists the windows active one first: bring them forward last to first, so the
    // order of the windows is the one that was saved.
    for (auto it = restored.rbegin(); it != restored.rend(); ++it) Main.Mdi()->setActiveSubWindow(*it);
    file.close();
    // A bad header has already returned without this message; it covers failures from the
    // placement onward.
    if (!ok)
        Prompts().Message(MsgKind::Error,
                          "The window layout in " + path.toStdString() + " is damaged; the rest of it was not restored.");
    return ok;
}

}  // namespace orbiqa
