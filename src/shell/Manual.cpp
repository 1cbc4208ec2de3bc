/*
 * Finds the folder of the user manual and opens its HTML pages through a replaceable hook, and
 * reports through the core's prompts when either step fails. ManualPageOf turns a window's kind
 * tag into a page name. ManualFolder finds where the pages lie. ShowManualPage joins folder and
 * page into a file address and hands it to OpenUrlHook.
 */
#include "shell/Manual.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "connections/Prompts.h"
#include "shell/TMDIChild.h"

namespace orbiqa {

// Assignable at run time, so another way of opening an address can be put in place of the
// desktop's browser.
std::function<bool(const QUrl&)> OpenUrlHook = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
QString ManualFolderOverride;

// Tags not listed here fall to the contents page, negative ones included. For example, ktStatus
// gives status.html and an unknown tag gives index.html.
QString ManualPageOf(int kindTag) {
    switch (kindTag) {
        case 0: return "main-window.html";
        case ktTerminal: return "terminal.html";
        case ktTextEditor: return "editor.html";
        case ktFileManager: return "file-manager.html";
        case ktDiagnostics: return "diagnostics.html";
        case ktSequencer: return "sequencer.html";
        case ktControlPanel: return "control-panel.html";
        case ktStations: return "stations.html";
        case ktStatus: return "status.html";
        case ktErrorBrowser: return "error-browser.html";
        default: return ManualContentsPage;
    }
}

// A non-empty override is returned as it stands, unchecked. Otherwise the installed place is tried
// before the build-tree place, each taken relative to the program's folder. A folder counts only
// when its contents page exists there as a file.
QString ManualFolder() {
    if (!ManualFolderOverride.isEmpty()) return ManualFolderOverride;
    const QDir program(QCoreApplication::applicationDirPath());
    for (const char* place : {ORBIQA_MANUAL_INSTALLED, ORBIQA_MANUAL_BUILT}) {
        const QString folder = QDir::cleanPath(program.filePath(place));
        if (QFileInfo(folder + "/" + ManualContentsPage).isFile()) return folder;
    }
    return {};
}

bool ShowManualPage(const QString& page) {
    const QString folder = ManualFolder();
    if (folder.isEmpty()) {
        Prompts().Message(MsgKind::Error, "The user manual is not installed with this program.");
        return false;
    }
    // fromLocalFile makes a file address from the page's full path, so the browser reads the page
    // from disk.
    const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(page));
    // A false from the hook is reported together with the folder, so the user can still open the
    // pages by hand.
    if (!OpenUrlHook(url)) {
        Prompts().Message(MsgKind::Error, "No web browser could show the manual. Its pages are in " +
                                              QDir::toNativeSeparators(folder).toStdString() + ".");
        return false;
    }
    return true;
}

}  // namespace orbiqa
