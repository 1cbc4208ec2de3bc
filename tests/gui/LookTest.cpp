// The look of the workbench: the pictures of its commands and windows, the status bar's
// connection and logging panels, and the arrangement of child windows that never makes one
// smaller than it can be shown.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include "ControllerSim.h"
#include "../support/ShellSupport.h"
#include "base/ScopedOverride.h"
#include "connections/Preferences.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "errors/ui/TErrorBrowse.h"
#include "shell/DialogFit.h"
#include "shell/TBaseConnectionForm.h"
#include "terminal/ui/TTerminal.h"
#include "shell/ToolIcons.h"
#include "shell/WindowArrangement.h"
#include "shell/WorkbenchStatus.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// An icon that draws something at the size of a tool button.
bool Draws(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage();
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

QString& LogPath() {
    static QString path;
    return path;
}

QString PanelText(TMainForm& main, const char* name) {
    auto* label = main.findChild<QLabel*>(name);
    return label && !label->isHidden() ? label->text() : QString();
}

}  // namespace

TEST(Look, EveryCommandAndWindowHasItsPicture) {
    TestShell s;
    s.WithProgramKinds();
    auto* bar = s.Main.findChild<QToolBar*>("tbarMain");
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        ++buttons;
        EXPECT_TRUE(Draws(action->icon(), 16)) << action->text().toStdString();
        EXPECT_TRUE(Draws(action->icon(), 24)) << action->text().toStdString();
    }
    EXPECT_GE(buttons, 17);
    for (int image : {26, 27, 28, 29}) EXPECT_TRUE(Draws(ServoIcon(image), 16)) << image;
    // The application's picture on the main window and on every child's frame.
    EXPECT_TRUE(Draws(ApplicationIcon(), 32));
    EXPECT_TRUE(Draws(s.Main.windowIcon(), 16));
    TMDIChild* child = s.Main.NewChild(ktTextEditor);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(Draws(child->Frame()->windowIcon(), 16));
}

TEST(Look, FirstStartTakesMostOfTheScreen) {
    TestShell s;
    const QRect available = s.Main.screen()->availableGeometry();
    EXPECT_GE(s.Main.width(), std::min(available.width(), int(available.width() * 0.75)));
    EXPECT_GE(s.Main.height(), std::min(available.height(), int(available.height() * 0.75)));
    EXPECT_TRUE(available.contains(s.Main.geometry().center()));
}

TEST(Look, StatusBarFollowsTheActiveConnectionWindow) {
    TestShell s;
    s.Kinds.Register(ktDiagnostics, [] { return new TBaseConnectionForm(ktDiagnostics); });
    ControllerSim robot("korvexia"), aligner("korvexia-prealigner");
    ASSERT_TRUE(robot.Start());
    ASSERT_TRUE(aligner.Start());
    // The robot through a COM name mapped to its device, the aligner by its device path.
    Settings()->RegisterPort(17, robot.DevicePath());
    Settings()->WriteString("Connections", "Robot", "RS-232,COM17,115200,8,,");
    ConnectionList()->RefreshConnections();
    s.DefaultConnectionTo(aligner, "Aligner");
    s.Main.show();

    auto* a = static_cast<TBaseConnectionForm*>(Bound(s.Main.NewChild(ktDiagnostics)));
    ASSERT_NE(a->Connection(), nullptr);
    Preferences::SetDefaultConnection(*Settings(), "Robot");
    s.Main.Mdi()->setActiveSubWindow(nullptr);  // no window active: the default connection
    auto* r = static_cast<TBaseConnectionForm*>(Bound(s.Main.NewChild(ktDiagnostics)));
    ASSERT_NE(r->Connection(), nullptr);
    EXPECT_EQ(PanelText(s.Main, "sbConnection"), "Robot");
    EXPECT_EQ(PanelText(s.Main, "sbPort"), QString("COM17 \u2192 ") + QString::fromStdString(robot.DevicePath()));
    EXPECT_EQ(PanelText(s.Main, "sbRate"), "115200 baud");
    EXPECT_EQ(PanelText(s.Main, "sbState"), "connected");

    s.Main.Mdi()->setActiveSubWindow(a->Frame());
    EXPECT_EQ(PanelText(s.Main, "sbConnection"), "Aligner");
    EXPECT_EQ(PanelText(s.Main, "sbPort"), QString::fromStdString(aligner.DevicePath()));

    // A new window opens on the connection of the window that was active; one without a
    // connection shows none.
    TMDIChild* plain = Bound(s.Main.NewChild(ktDiagnostics));
    EXPECT_EQ(static_cast<TBaseConnectionForm*>(plain)->cbConnections->currentText(), "Aligner");
    static_cast<TBaseConnectionForm*>(plain)->cbConnections->setCurrentIndex(0);
    static_cast<TBaseConnectionForm*>(plain)->ConnectionChanged();
    Bound(plain);
    s.Main.UpdateCommandStates();
    EXPECT_EQ(PanelText(s.Main, "sbConnection"), "");
    EXPECT_EQ(PanelText(s.Main, "sbState"), "");

    // The aligner's adapter goes away: its window says so as soon as the link finds out.
    s.Main.Mdi()->setActiveSubWindow(a->Frame());
    aligner.Disconnect();
    a->Connection()->Execute("STA_\r", 0);
    EXPECT_TRUE(WaitUntil([&] { return PanelText(s.Main, "sbState") == "device lost \u2014 waiting"; }, 3000))
        << PanelText(s.Main, "sbState").toStdString();

    // A target that stops answering.
    s.Main.Mdi()->setActiveSubWindow(r->Frame());
    robot.SetSilent(true);
    r->Connection()->Execute("STA_\r", 100);
    EXPECT_EQ(PanelText(s.Main, "sbState"), "no reply");
    robot.SetSilent(false);
    r->Connection()->Execute("STA_\r", 0);
    EXPECT_EQ(PanelText(s.Main, "sbState"), "connected");
}

TEST(Look, LoggingMarkShowsWhileATerminalLogs) {
    TestShell s;
    s.WithProgramKinds();
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    s.DefaultConnectionTo(sim, "robot");
    QTemporaryDir dir;
    LogPath() = dir.path() + "/session.log";
    const ScopedOverride ask(TTerminal::AskLogFile, [](QWidget*) { return TTerminal::LogChoice{LogPath(), false}; });
    auto* terminal = static_cast<TTerminal*>(Bound(s.Main.NewChild(ktTerminal)));
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(PanelText(s.Main, "sbLogging"), "");
    s.Main.actLogOpenExecute();
    ASSERT_TRUE(terminal->IsLogging());
    EXPECT_TRUE(PanelText(s.Main, "sbLogging").contains("Logging"));
    EXPECT_TRUE(s.Main.findChild<QLabel*>("sbLogging")->toolTip().contains(LogPath()));
    s.Main.actLogCloseExecute();
    EXPECT_EQ(PanelText(s.Main, "sbLogging"), "");
}

TEST(Look, ArrangingNeverMakesAWindowSmallerThanItsLeast) {
    TestShell s;
    s.WithProgramKinds();
    s.Main.show();
    s.Main.resize(900, 600);
    auto* browser = static_cast<TErrorBrowse*>(Bound(s.Main.NewChild(ktErrorBrowser)));
    ASSERT_NE(browser, nullptr);
    for (int i = 0; i < 6; ++i) s.Main.NewChild(ktTextEditor);
    QApplication::processEvents();
    const QRect area = s.Main.Mdi()->viewport()->rect();
    // A new window opens inside the area where it fits, never below or right of its edge (the
    // area's scroll bars, which a window too large for it brings, aside).
    const QRect whole = s.Main.Mdi()->contentsRect().translated(-s.Main.Mdi()->contentsRect().topLeft());
    for (QMdiSubWindow* w : s.Main.Mdi()->subWindowList()) {
        if (w->width() <= whole.width()) {
            EXPECT_LE(w->geometry().right(), whole.right()) << w->windowTitle().toStdString();
        }
        if (w->height() <= whole.height()) {
            EXPECT_LE(w->geometry().bottom(), whole.bottom()) << w->windowTitle().toStdString();
        }
    }
    for (const char* command : {"TileVertically", "TileHorizontally", "Cascade"}) {
        s.Main.Action(command)->trigger();
        for (QMdiSubWindow* w : s.Main.Mdi()->subWindowList()) {
            const QSize least = LeastSize(*w);
            EXPECT_GE(w->width(), least.width()) << command << " " << w->windowTitle().toStdString();
            EXPECT_GE(w->height(), least.height()) << command << " " << w->windowTitle().toStdString();
            // The title bar and its buttons stay inside the area where the window fits.
            if (w->width() <= area.width()) {
                EXPECT_LE(w->geometry().right(), area.right()) << command;
            }
            EXPECT_GE(w->x(), 0) << command;
            EXPECT_GE(w->y(), 0) << command;
        }
    }
    // Nothing of the error browser is cut short at the size it takes for a text.
    browser->LoadString("Error: EC=-90 EA=3 RC=7 EL=9 at 10:00\r\nSTA(axis): T=0 R=0 Z=0\r\n"
                        "HWS(devic): T=10408 R=0 Z=10408 628:00500000/01\r\n",
                        "three axes");
    QApplication::processEvents();
    EXPECT_FALSE(browser->PanelText(0).isEmpty());
    for (QWidget* part : browser->findChildren<QWidget*>()) {
        if (!part->isVisibleTo(browser) || !(qobject_cast<QLabel*>(part) || qobject_cast<QLineEdit*>(part))) continue;
        EXPECT_GE(part->width(), part->minimumSizeHint().width()) << part->metaObject()->className() << " "
                                                                 << part->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(part)) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
}

TEST(Look, DialogsAreAsWideAsTheirTitles) {
    DialogFit fit;
    qApp->installEventFilter(&fit);
    QMessageBox box(QMessageBox::Question, "Tarvex Orbiqa: a title much longer than its question", "Exit?",
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.show();
    QApplication::processEvents();
    EXPECT_GE(box.width(), DialogFit::TitleWidth(box));
    box.hide();
    box.show();  // shown again: widened once, not twice
    QApplication::processEvents();
    EXPECT_LT(box.width(), DialogFit::TitleWidth(box) * 3 / 2);
    QDialog plain;
    plain.setWindowTitle("The settings of a connection with a long name");
    plain.resize(120, 60);
    plain.show();
    QApplication::processEvents();
    EXPECT_GE(plain.width(), DialogFit::TitleWidth(plain));
    qApp->removeEventFilter(&fit);
}
