// The error browser as a window offscreen: navigation, offsets, find, clipboard, and the main
// window's last-motion-error command against a simulated controller.
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ControllerSim.h"
#include "../support/ShellSupport.h"
#include "base/ScopedOverride.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "errors/ui/TErrorBrowse.h"
#include "shell/TBaseConnectionForm.h"
#include "shell/TMainForm.h"

using namespace orbiqa;
using namespace orbiqa::test;

namespace {

std::string Block(int ec, const std::string& items, const std::string& board = "628:00500000/01") {
    return "Error: EC=" + std::to_string(ec) + " EA=3 RC=7 EL=9 at 10:00\r\n" + "STA(axis): " + items + "\r\n" +
           "HWS(devic): T=10408 R1=10131 R2=0 Z=10408 K=1 " + board + "\r\n" + "POS(units): T=1 R1=2 R2=3 Z=4 K=5\r\n" +
           "ERR(enc.c): T=0 R1=0 R2=0 Z=0 K=0\r\n" + "ENC(enc.c): T=1 R1=2 R2=3 Z=4 K=5\r\n";
}

}  // namespace

TEST(ErrorBrowser, NavigatesTheBlocks) {
    TErrorBrowse w;
    const std::string items = "T=400 R1=402 R2=0 Z=400 K=0";
    w.LoadString("header\r\n" + Block(-91, items) + Block(-13, items, "749:0000FFFF") + Block(-1, items), "Last motion error");
    EXPECT_EQ(w.windowTitle(), "Last motion error");
    EXPECT_EQ(w.Log.Current, 2);
    EXPECT_EQ(w.tbErrCode->text(), "-1");
    EXPECT_EQ(w.tbErrAxis->text(), "3 (K)");
    EXPECT_EQ(w.grpAxis[1]->title(), "Axis R1");
    EXPECT_EQ(w.grpAxis[4]->title(), "Axis K");
    EXPECT_FALSE(w.grpAxis[4]->isHidden());  // five columns
    EXPECT_EQ(w.tbAx[1][0]->toolTip(), "Forward limit reached\r\nAxis on target position");
    EXPECT_EQ(w.tbAx[1][1]->toolTip(), "Stopped");
    EXPECT_EQ(w.PanelText(1), "Servo On  Servo On ErrHALL ");  // "Stopped" left out, an empty text adds a blank
    EXPECT_EQ(w.PanelText(0), "Software limit violated");
    EXPECT_EQ(w.tbCtrlStat->toolTip(), "Emergency Stop");

    w.btnFirstClick();
    EXPECT_EQ(w.tbErrCode->text(), "-91");
    w.btnPrevClick();
    EXPECT_EQ(w.Log.Current, 0);
    w.btnNextClick();
    EXPECT_EQ(w.tbErrCode->text(), "-13");
    EXPECT_EQ(w.tbCtrlStat->text(), "0000FFFF");
    EXPECT_EQ(w.tbCtrlStat->toolTip(), "");  // board 749: no explanation
    w.btnLastClick();
    w.btnNextClick();
    EXPECT_EQ(w.Log.Current, 2);

    // The selection covers the block, counted the box's way.
    const ErrorInfo& last = w.Log.Errors[2];
    EXPECT_EQ(w.TextOffset(w.redBrowser->SelectionStart()), last.StartPos);
    EXPECT_EQ(w.redBrowser->SelectedText().left(10), "Error: EC=");

    // A caret inside the second block's lines: Here shows the second error.
    const int inside = w.BoxPosition(w.Log.Errors[1].StartPos + 40);
    w.redBrowser->Select(inside, inside);
    w.btnHereClick();
    EXPECT_EQ(w.Log.Current, 1);

    static std::string shown;
    const ScopedOverride show(TErrorBrowse::ShowMessage, [](const std::string& text) { shown = text; });
    w.btnShowClick();
    // The second error's board is a 749: its controller line is empty.
    // Each line names its axis as its group does; a status no text explains says so.
    EXPECT_EQ(shown, "Controller:\r\n-\r\nT: Servo On\r\nR1: Stopped\r\nR2: -\r\nZ: Servo On\r\nK: ErrHALL");
    w.btnLastClick();
    w.btnShowClick();
    EXPECT_EQ(shown.substr(0, 29), "Controller:\r\nEmergency Stop\r\n");
}

TEST(ErrorBrowser, OffsetsFindAndClipboard) {
    TErrorBrowse w;
    w.LoadString("first line\r\nsecond LINE\r\nthird line without end", "t");
    for (int32_t offset : {0, 5, 12, 18, 25, 30})
        EXPECT_EQ(w.TextOffset(w.BoxPosition(offset)), offset) << offset;
    EXPECT_EQ(w.BoxPosition(12), 11);  // one character less for the first line end
    EXPECT_FALSE(w.btnFirst->isEnabled());  // no error in this text

    w.edtFind->setText("line");
    w.btnFindClick();
    EXPECT_EQ(w.FindPos, 6);
    EXPECT_TRUE(w.btnAgain->isEnabled());
    w.btnAgainClick();
    EXPECT_EQ(w.FindPos, 19);  // "LINE": not case-sensitive
    EXPECT_EQ(w.redBrowser->SelectedText(), "LINE");
    w.btnAgainClick();
    w.btnAgainClick();
    EXPECT_EQ(w.FindPos, 0);
    EXPECT_FALSE(w.btnAgain->isEnabled());

    QApplication::clipboard()->setText(QString::fromStdString(Block(-90, "T=0 R=0 Z=0")));
    w.btnPasteClick();
    EXPECT_EQ(w.windowTitle(), "Clipboard");
    EXPECT_EQ(w.tbErrCode->text(), "-90");
    EXPECT_EQ(w.Log.AxisCount, 3);
    EXPECT_TRUE(w.grpAxis[3]->isHidden());
    w.redBrowser->SelectAll();
    QApplication::clipboard()->clear();
    w.mncEditCopyClick();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Error: EC=-90"));
}

TEST(ErrorBrowser, LoadsHostFilesAndLastMotionErrors) {
    TestShell s;
    const QString path = s.Docs.path() + "/error.log";
    ASSERT_TRUE(WriteAll(path, Block(-93, "T=1 R=2 Z=3") + std::string("\x01\xff junk \n\r", 9)));
    {
        TErrorBrowse w;
        w.Load(path.toStdString());
        EXPECT_EQ(w.windowTitle(), "Host: " + path);
        EXPECT_EQ(w.KindTag(), int(ktErrorBrowser));
        EXPECT_EQ(w.tbErrCode->text(), "-93");
    }

    sim::ControllerSim sim("korvexia-dual");
    ASSERT_TRUE(sim.Start());
    s.DefaultConnectionTo(sim, "robot");
    s.WithProgramKinds().Kinds.Register(ktDiagnostics, [] { return new TBaseConnectionForm(ktDiagnostics); });
    TMainForm& main = s.Main;
    auto* window = static_cast<TBaseConnectionForm*>(Bound(main.NewChild(ktDiagnostics)));
    ASSERT_NE(window->Connection(), nullptr);
    main.Mdi()->setActiveSubWindow(window->Frame());
    main.actLastErrorExecute();
    // The reply is read on the line thread; the browser opens when it is in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<TErrorBrowse*>(main.ActiveChild()) != nullptr; }, 5000));
    auto* browser = dynamic_cast<TErrorBrowse*>(main.ActiveChild());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), "Last motion error");
    EXPECT_EQ(browser->tbErrCode->text(), "-1");
    EXPECT_EQ(browser->grpAxis[1]->title(), "Axis R1");
    // The browser is never written to the layout file.
    ASSERT_TRUE(main.SaveLayout(main.LayoutPath));
    const std::string layout = ReadAll(main.LayoutPath);
    EXPECT_EQ(layout.substr(12 + 1 + 17, 4), std::string("\x01\0\0\0", 4));  // one window: the diagnostics
    for (QMdiSubWindow* w : main.Mdi()->subWindowList()) delete w;  // while the simulator answers
}

TEST(ErrorBrowser, CopiesAndShowsATargetsLog) {
    RecordingPrompts prompts;
    TempStore store;
    QTemporaryDir disk, temp;
    const ScopedEnv tempFolder("TEMP", temp.path());
    sim::ControllerSim sim("framework-current");
    sim.SetDisk(disk.path().toStdString());  // holds the controller's ERROR.LOG
    ASSERT_TRUE(sim.Start());
    TConnectionObject target("robot");
    target.ConnectionString = ConnectionTo(sim);
    ASSERT_NE(target.Open(), nullptr);
    {
        TErrorBrowse w;
        w.OpenFromTarget(&target, "ERROR.LOG", 1000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.IsFetching(); }, 10000));
        EXPECT_EQ(w.windowTitle(), "Target: ERROR.LOG");
        ASSERT_EQ(w.Log.Errors.size(), 3u);
        EXPECT_EQ(w.tbErrCode->text(), "-1");
        EXPECT_TRUE(w.OnTarget);
        EXPECT_EQ(w.grpAxis[3]->title(), "Axis Y");  // a robot with yaw
    }
}

TEST(ErrorBrowser, KeysSizesAndCaptionsInTheMainWindow) {
    TestShell s;
    s.WithProgramKinds();
    s.Main.show();
    auto* w = dynamic_cast<TErrorBrowse*>(Bound(s.Main.NewChild(ktErrorBrowser)));
    ASSERT_NE(w, nullptr);
    w->LoadString("nothing to see\r\n", "empty");
    EXPECT_EQ(w->grpAxis[1]->title(), "Axit R");  // no axis-status line: the design captions stay

    // Ctrl+V takes the clipboard, ahead of the main window's Paste.
    QApplication::clipboard()->setText(QString::fromStdString(Block(-90, "T=0 R=0 Z=0")));
    w->redBrowser->setFocus();
    QTest::keyClick(w->redBrowser, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->windowTitle(), "Clipboard");
    EXPECT_EQ(w->tbErrCode->text(), "-90");
    EXPECT_EQ(w->grpAxis[1]->title(), "Axis R");

    // The window takes the size of its axis columns each time it is given a text: the
    // designed one, or what its labels and boxes need at the font in use.
    w->LoadString(Block(-90, "T=0 R=0 Z=0"), "three");
    EXPECT_EQ(w->size(), QSize(495, 525).expandedTo(w->minimumSizeHint()));
    const int three = w->width();
    w->LoadString(Block(-93, "T=1 R1=2 R2=3 Z=4 K=5"), "five");
    EXPECT_EQ(w->size(), QSize(665, 525).expandedTo(w->minimumSizeHint()));
    EXPECT_GT(w->width(), three);

    // The clipboard's log with more columns widens the window as well.
    w->LoadString(Block(-90, "T=0 R=0 Z=0"), "three again");
    QApplication::clipboard()->setText(QString::fromStdString(Block(-93, "T=1 R1=2 R2=3 Z=4 K=5")));
    w->btnPasteClick();
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    EXPECT_GT(w->width(), three);

    // Alt and a button's letter press the button, not the main window's menu of that letter.
    static int shown = 0;
    const ScopedOverride show(TErrorBrowse::ShowMessage, [](const std::string&) { ++shown; });
    w->redBrowser->setFocus();
    QTest::keyClick(w->redBrowser, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return shown == 1; }, 2000));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(ErrorBrowser, OpenFindAndPadding) {
    RecordingPrompts prompts;
    QTemporaryDir dir;
    TErrorBrowse w;
    // A log received from a target: the block padding is no text.
    w.LoadString(Block(-93, "T=1 R=2 Z=3") + std::string(40, '\x1A'), "received");
    EXPECT_FALSE(w.redBrowser->PlainText().contains(QChar(0x1A)));
    const QString shown = w.redBrowser->PlainText();
    // Two logs joined, the first with its padding: a 0x1A inside the text is text, and the
    // blocks after it are there.
    TErrorBrowse joined;
    joined.LoadString(Block(-93, "T=1 R=2 Z=3") + std::string(40, '\x1A') + "\r\n" + Block(-90, "T=0 R=0 Z=0"), "joined");
    EXPECT_EQ(joined.Log.Errors.size(), 2u);
    EXPECT_EQ(joined.tbErrCode->text(), "-90");

    static QString chosen;
    const ScopedOverride ask(TErrorBrowse::AskOpenFile, [](QWidget*) { return chosen; });
    chosen.clear();  // Open, then Cancel: everything stays as it was
    w.btnOpenClick();
    EXPECT_EQ(w.redBrowser->PlainText(), shown);
    EXPECT_EQ(w.windowTitle(), "received");
    chosen = dir.path() + "/other.log";
    ASSERT_TRUE(WriteAll(chosen, Block(-90, "T=0 R=0 Z=0")));
    w.btnOpenClick();
    EXPECT_EQ(w.windowTitle(), "Host: " + chosen);
    EXPECT_EQ(w.tbErrCode->text(), "-90");

    w.edtFind->setText("nowhere");
    w.btnFindClick();
    ASSERT_FALSE(prompts.Messages.empty());
    EXPECT_EQ(prompts.Messages.back(), "Search string 'nowhere' not found.");
}

// A large log is read on a thread of its own: the window stays live, shows the progress, and
// Cancel keeps what it showed; when the log is read, its last error is shown.
TEST(ErrorBrowser, ALargeLogLoadsWhileTheWindowStaysLive) {
    const ScopedOverride small(TErrorBrowse::BackgroundLoadBytes, size_t(1000));
    TErrorBrowse w;
    w.LoadString(Block(-90, "T=0 R=0 Z=0"), "small");
    ASSERT_FALSE(w.IsLoading());
    std::string big;
    for (int i = 0; big.size() < (8u << 20); ++i) big += Block(i % 2 ? -93 : -91, "T=1 R=2 Z=3");
    big += Block(-13, "T=1 R1=2 R2=3 Z=4 K=5");
    w.LoadString(big, "big");
    EXPECT_TRUE(w.IsLoading());
    w.btnCancelLoad->click();
    EXPECT_FALSE(w.IsLoading());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), "small");
    EXPECT_EQ(w.tbErrCode->text(), "-90");

    w.LoadString(big, "big");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.IsLoading(); }, 60000));
    EXPECT_EQ(w.windowTitle(), "big");
    EXPECT_EQ(w.tbErrCode->text(), "-13");
    EXPECT_EQ(w.Log.Current, int(w.Log.Errors.size()) - 1);
    EXPECT_EQ(w.redBrowser->SelectedText().left(13), "Error: EC=-13");
    EXPECT_EQ(w.Log.AxisCount, 3);  // the first axis-status line decides
}
