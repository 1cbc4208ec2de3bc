// Help > Contents and F1: the user manual's pages go to the desktop's browser (here a hook
// that records them), F1 the page of the active window; the pages are the ones the build made.
#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "../support/ShellSupport.h"
#include "base/ScopedOverride.h"
#include "shell/Manual.h"
#include "shell/TMDIChild.h"
#include "terminal/ui/TTerminal.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

// The main window with the program's windows and the manual of this build; every page it
// asks the browser for is recorded.
struct ManualShell : TestShell {
    ManualShell() {
        WithProgramKinds();
        Main.show();
        Main.activateWindow();
        ShownInFrame = QTest::qWaitForWindowActive(&Main);
    }
    // Presses F1 on the focused widget of the main window: the file asked for, empty for none.
    std::string PressF1() {
        Asked.clear();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &Main;
        QTest::keyClick(focus, Qt::Key_F1);
        return Asked.isEmpty() ? std::string() : Asked.back().toLocalFile().toStdString();
    }
    static std::string PageInBuild(const char* page) { return std::string(ORBIQA_MANUAL_DIR) + "/" + page; }

    bool ShownInFrame = false;
    QList<QUrl> Asked;
    const ScopedOverride<QString> Folder{ManualFolderOverride, QString(ORBIQA_MANUAL_DIR)};
    const ScopedOverride<std::function<bool(const QUrl&)>> Browser{OpenUrlHook, [this](const QUrl& url) {
                                                                       Asked << url;
                                                                       return true;
                                                                   }};
};

}  // namespace

TEST(Manual, ContentsAndF1AskTheBrowserForPagesTheBuildMade) {
    ManualShell s;
    ASSERT_TRUE(s.ShownInFrame);
    s.Main.Action("HelpContents1")->trigger();
    ASSERT_EQ(s.Asked.size(), 1);
    EXPECT_EQ(s.Asked[0].toString().toStdString(), "file://" + s.PageInBuild("index.html"));
    EXPECT_TRUE(QFileInfo(s.Asked[0].toLocalFile()).isFile());

    // Without a window F1 tells about the main window; with one, about that window.
    EXPECT_EQ(s.PressF1(), s.PageInBuild("main-window.html"));
    TMDIChild* stations = Bound(s.Main.NewChild(ktStations));
    ASSERT_NE(stations, nullptr);
    s.Main.Mdi()->setActiveSubWindow(stations->Frame());
    stations->setFocus();
    const std::string page = s.PressF1();
    EXPECT_EQ(page, s.PageInBuild("stations.html"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(page)).isFile());
    EXPECT_EQ(s.Main.Action("HelpWindow1")->shortcut(), QKeySequence(Qt::Key_F1));

    // The terminal's pane, which keeps most keys for the target, leaves F1 to the manual.
    auto* terminal = static_cast<TTerminal*>(Bound(s.Main.NewChild(ktTerminal)));
    ASSERT_NE(terminal, nullptr);
    s.Main.Mdi()->setActiveSubWindow(terminal->Frame());
    terminal->redTermWin->setFocus();
    EXPECT_EQ(s.PressF1(), s.PageInBuild("terminal.html"));
}

TEST(Manual, EveryKindOfWindowHasItsOwnPage) {
    const int kinds[] = {0,           ktTerminal, ktTextEditor, ktFileManager, ktDiagnostics,
                         ktSequencer, ktControlPanel, ktStations, ktStatus,   ktErrorBrowser};
    std::set<QString> pages;
    for (const int kind : kinds) {
        const QString page = ManualPageOf(kind);
        EXPECT_NE(page.toStdString(), ManualContentsPage.toStdString()) << kind;
        EXPECT_TRUE(QFileInfo(QString(ORBIQA_MANUAL_DIR) + "/" + page).isFile()) << page.toStdString();
        pages.insert(page);
    }
    EXPECT_EQ(pages.size(), std::size(kinds));
}

TEST(Manual, AMissingManualOrBrowserIsSaid) {
    ManualShell s;
    {
        const ScopedOverride<QString> nowhere(ManualFolderOverride, QString());
        // The test program lies beside no manual.
        EXPECT_EQ(ManualFolder().toStdString(), "");
        EXPECT_FALSE(ShowManualPage(ManualContentsPage));
        EXPECT_NE(s.Prompts.Messages.back().find("The user manual is not installed"), std::string::npos);
    }
    const ScopedOverride<std::function<bool(const QUrl&)>> none(OpenUrlHook, [](const QUrl&) { return false; });
    EXPECT_FALSE(ShowManualPage(ManualContentsPage));
    EXPECT_NE(s.Prompts.Messages.back().find("No web browser could show the manual"), std::string::npos);
}
