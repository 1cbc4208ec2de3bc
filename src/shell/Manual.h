// The user manual: HTML pages that the desktop's browser shows. Installed, they lie in
// share/doc/orbiqa of the program's prefix; in the build tree, in manual/ beside the program.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace orbiqa {

// The manual's first page, its contents.
inline const QString ManualContentsPage = "index.html";

// The page about a kind of window (a kind tag of shell/TMDIChild.h); 0 (no window) is the
// main window's page, a kind without a page of its own the contents.
QString ManualPageOf(int kindTag);

// The folder that holds the manual's pages; empty when there is none.
QString ManualFolder();

// Opens a page of the manual in the desktop's browser; says why when the manual is missing
// or no browser takes the page. False then.
bool ShowManualPage(const QString& page);

// Replaceable for tests: how an address reaches the desktop's browser
// (QDesktopServices::openUrl), and the folder of the manual (empty: looked up).
extern std::function<bool(const QUrl&)> OpenUrlHook;
extern QString ManualFolderOverride;

}  // namespace orbiqa
