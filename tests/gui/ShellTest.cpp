// The main window, the child window bases and the dialogs, as real widgets offscreen, with the
// questions answered by script.
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QTimer>
#include <QRadioButton>
#include <QTabWidget>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ControllerSim.h"
#include "../support/ShellSupport.h"
#include "base/ScopedOverride.h"
#include "connections/PreferenceFlags.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "connections/ui/TPreferencesDlg.h"
#include "connections/ui/TRS232SettingsDlg.h"
#include "base/TextUtils.h"
#include "base/Timing.h"
#include "shell/Capabilities.h"
#include "shell/TBaseConnectionForm.h"
#include "shell/TMainForm.h"
#include "shell/TAboutBox.h"
#include "shell/TProgForm.h"
#include "shell/QtPrompts.h"
#include "shell/TextTools.h"

#include <QPrinter>

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// Collects each action's text in menu order, so the menu checks below compare whole lists and fail
// on any extra, missing or reordered entry.
QStringList Captions(QMenu* menu) {
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    return captions;
}

// A plain child window with a little text as its content.
class PlainChild : public TMDIChild, public ICanSave, public ICanPrint, public ICanSelectAll {
public:
    // Reports itself as the text editor kind, so the main window numbers it, counts it and saves
    // it in the layout like an editor.
    PlainChild() : TMDIChild(ktTextEditor) {}
    // Hands the save command to the base's Save, which writes through WriteContent below; the Save
    // As test drives this path through CloseQuery.
    void SaveCommand() override { Save(); }
    void PrintTo(QPrinter&) override {}
    void SelectAll() override {}
    // Succeeds only when the device took every byte of the UTF-8 text, so a short write counts as
    // a failed save.
    bool WriteContent(QIODevice& out) override { return out.write(Text.toUtf8()) == Text.toUtf8().size(); }
    // Replaces the text with everything the device holds; LoadFromFile in the Save As test relies
    // on this to bring "content" back.
    void ReadContent(QIODevice& in) override { Text = QString::fromUtf8(in.readAll()); }
    // The text a save writes; the Save As test expects exactly these bytes in the file.
    QString Text = "content";
};

// A main window whose kinds are a plain document (as the text editor) and a bare connection
// window (as diagnostics).
struct Shell : TestShell {
    // Passes the command-line argument on to the test shell (the first test gives "/i"). It then
    // registers the two factories, so NewChild of these kinds builds the plain windows below.
    explicit Shell(const std::string& argument = "") : TestShell(argument) {
        Kinds.Register(ktDiagnostics, [] { return new TBaseConnectionForm(ktDiagnostics); });
        Kinds.Register(ktTextEditor, [] { return new PlainChild; });
    }

    // Configures a connection to sim as the default one and opens a connection window on it.
    TBaseConnectionForm* WindowOn(const ControllerSim& sim, const std::string& name) {
        // Configures the connection first, so the window built next binds to it as the default
        // connection.
        DefaultConnectionTo(sim, name);
        return static_cast<TBaseConnectionForm*>(Bound(Main.NewChild(ktDiagnostics)));
    }
};

}  // namespace

// With "/i" the store is set up as on a first run: one connection type for New and four serial
// records for Edit. The connection list counts five entries, one more than the Edit menu shows.
TEST(Shell, FirstRunBuildsTheConnectionMenus) {
    Shell s("/i");
    EXPECT_EQ(Captions(s.Main.NewSettingsMenu()), QStringList{"RS-232"});
    EXPECT_EQ(Captions(s.Main.EditSettingsMenu()),
              (QStringList{"RS232-COM1", "RS232-COM1-115200", "RS232-COM2", "RS232-COM2-115200"}));
    EXPECT_EQ(s.Main.windowTitle(), "Tarvex Orbiqa");
    EXPECT_EQ(ConnectionList()->Count(), 5);
}

// The last case shows the hint is not just the caption with every '&' removed: "a&b&c" yields
// "ab".
TEST(Shell, MenuHintsDropTheAcceleratorMark) {
    struct Case {
        const char* caption;
        const char* hint;
    } cases[] = {{"&File", "File"}, {"Send to Target &As", "Send to Target As"}, {"Status", "Status"}, {"a&b&c", "ab"}};
    for (const Case& c : cases) EXPECT_EQ(TMainForm::HintOf(c.caption), c.hint) << c.caption;
    Shell s;
    // Menu hints come from the action's caption, not its status tip, so the long tool-button tip
    // checked next stays untouched.
    EXPECT_EQ(TMainForm::MenuHintOf(s.Main.Action("FileExit1")), "Exit");
    EXPECT_EQ(TMainForm::MenuHintOf(s.Main.Action("actSendTargAs")), "Send to Target As");
    // The tool buttons sharing these actions keep their own long hints.
    EXPECT_EQ(s.Main.Action("actServoOff")->statusTip(), "Turn servo loop OFF");
    EXPECT_EQ(TMainForm::MenuHintOf(s.Main.Action("actServoOff")), "Servo Off");
}

// Untitled names are counted per kind: two editors become NewFile1 and NewFile2, while the first
// diagnostics window starts again at NewFile1.
TEST(Shell, NewChildrenAreNumberedPerKind) {
    Shell s;
    TMDIChild* a = s.Main.NewChild(ktTextEditor);
    TMDIChild* b = s.Main.NewChild(ktTextEditor);
    TMDIChild* c = Bound(s.Main.NewChild(ktDiagnostics));
    EXPECT_EQ(a->FileName, "NewFile1");
    EXPECT_EQ(b->FileName, "NewFile2");
    EXPECT_EQ(c->FileName, "NewFile1");
    // True when a window of that kind is open; no status window was opened here, so that call
    // gives false.
    EXPECT_TRUE(s.Main.ShowExistingChild(ktTextEditor));
    EXPECT_FALSE(s.Main.ShowExistingChild(ktStatus));
}

// Saves a layout with one minimised child and a maximised main window, restores it into a fresh
// shell, saves again and demands identical bytes. The first shell lives in its own block, so it is
// destroyed before the second one reads the file.
TEST(Shell, LayoutRoundTripIsByteExact) {
    QTemporaryDir docs;
    const QString path = docs.path() + "/Desktop.tmp";
    QByteArray first;
    {
        Shell s;
        s.Main.LayoutPath = path;
        s.Main.setGeometry(40, 50, 800, 600);
        s.Main.show();
        TMDIChild* a = s.Main.NewChild(ktTextEditor);
        a->Frame()->setGeometry(10, 20, 300, 200);
        TMDIChild* b = Bound(s.Main.NewChild(ktDiagnostics));
        b->Frame()->setGeometry(30, 40, 320, 240);
        b->Frame()->showMinimized();
        // Maximising after setGeometry leaves 40,50,800,600 as the normal bounds, which the
        // restore must bring back.
        s.Main.showMaximized();
        ASSERT_TRUE(s.Main.SaveLayout(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        first = f.readAll();
    }
    ASSERT_GE(first.size(), 12);
    // The file opens with a fixed twelve-byte header that the restore checks.
    EXPECT_EQ(first.left(12), QByteArray("\x0bVER 1.0.0.1"));
    // The byte at offset 12 + 1 + 16 = 29 holds the main window's state, and 2 stands for
    // maximised.
    EXPECT_EQ(uint8_t(first[12 + 1 + 16]), 2);  // the main window was maximised
    {
        Shell s;
        s.Main.LayoutPath = path;
        s.Main.show();
        ASSERT_TRUE(s.Main.RestoreLayout(path));
        EXPECT_TRUE(s.Main.isMaximized());
        EXPECT_EQ(s.Main.NormalBounds, QRect(40, 50, 800, 600));
        ASSERT_EQ(s.Main.Children().size(), 2u);
        const QString again = docs.path() + "/again.tmp";
        ASSERT_TRUE(s.Main.SaveLayout(again));
        QFile f(again);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray second = f.readAll();
        // Compared as hex strings, so a mismatch prints both files in readable form.
        EXPECT_EQ(second.toHex().toStdString(), first.toHex().toStdString());
        // A clean restore raises no message.
        EXPECT_TRUE(s.Prompts.Messages.empty());
    }
}

// Each damaged copy is built from a good two-window layout. A broken header, a foreign file and an
// empty file are skipped silently. A file cut inside the second window is reported and keeps the
// first window. A huge window count is reported and restores none.
TEST(Shell, DamagedLayoutsAreReportedAndNeverCrash) {
    Shell s;
    const QString path = s.Docs.path() + "/Desktop.tmp";
    s.Main.NewChild(ktTextEditor);
    Bound(s.Main.NewChild(ktDiagnostics));
    ASSERT_TRUE(s.Main.SaveLayout(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // Closes the saved windows, so each case counts only the windows its own restore created.
    for (QMdiSubWindow* w : s.Main.Mdi()->subWindowList()) delete w;

    struct Case {
        const char* what;
        QByteArray bytes;
        bool reported;
        size_t windows;
    } cases[] = {
        {"being written", QByteArray("\x0b" "Corrupted..") + good.mid(12), false, 0},
        {"cut inside the second window", good.left(good.size() - 5), true, 1},
        {"foreign", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0", 16), false, 0},
        {"huge count", good.left(12 + 1 + 17) + QByteArray("\xff\xff\xff\x7f"), true, 0},
        {"empty", QByteArray(), false, 0},
    };
    // Every case rewrites the same path and clears earlier messages. Windows are deleted after
    // each case, so counts never carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteAll(path, c.bytes.toStdString()));
        s.Prompts.Messages.clear();
        s.Main.RestoreLayout(path);
        EXPECT_EQ(s.Prompts.Messages.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(s.Main.Children().size(), c.windows);
        for (QMdiSubWindow* w : s.Main.Mdi()->subWindowList()) delete w;
    }
}

// Closing asks each modified child before the exit question. The layout file is written only when
// the whole close goes through.
TEST(Shell, CloseChainAsksChildrenFirst) {
    Shell s;
    const QString path = s.Main.LayoutPath;
    TMDIChild* editor = s.Main.NewChild(ktTextEditor);
    editor->Modified = true;
    s.Main.show();

    // Cancel on the child's save question stops the close before the exit question is ever asked.
    s.Prompts.Script = {Answer::Cancel};  // the editor's question
    EXPECT_FALSE(s.Main.close());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(s.Prompts.Questions.size(), 1u);
    EXPECT_EQ(s.Prompts.Questions[0], "File has been modified. Do you want to save file NewFile1?");

    // The editor still counts as modified, so its question comes again: No answers it, and Cancel
    // then refuses the exit.
    s.Prompts.Script = {Answer::No, Answer::Cancel};  // don't save; then cancel the exit
    EXPECT_FALSE(s.Main.close());
    EXPECT_EQ(s.Prompts.Questions.back(), "Exit application?");
    EXPECT_FALSE(QFile::exists(path));

    // No skips the save and Ok confirms the exit; only now does the layout file appear.
    s.Prompts.Script = {Answer::No, Answer::Ok};
    EXPECT_TRUE(s.Main.close());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(s.Main.LayoutSaved);
}

// A layout path in a folder that does not exist cannot be written. The close still succeeds after
// the exit question, and LayoutSaved records the failure.
TEST(Shell, LayoutThatCannotBeWrittenStillCloses) {
    Shell s;
    s.Main.LayoutPath = s.Docs.path() + "/no/such/folder/Desktop.tmp";
    s.Prompts.Script = {Answer::Ok};
    EXPECT_TRUE(s.Main.close());
    EXPECT_FALSE(s.Main.LayoutSaved);
}

// Target commands are enabled only while the active window has a connection, and they go to that
// window's target. Print stays off because the connection window cannot print.
TEST(Shell, CommandsFollowTheActiveChild) {
    Shell s;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    s.DefaultConnectionTo(sim, "robot");
    s.Main.show();
    s.Main.UpdateCommandStates();
    EXPECT_FALSE(s.Main.Action("actServoOff")->isEnabled());

    auto* window = static_cast<TBaseConnectionForm*>(Bound(s.Main.NewChild(ktDiagnostics)));
    ASSERT_NE(window->Connection(), nullptr);  // the default connection was bound
    s.Main.Mdi()->setActiveSubWindow(window->Frame());
    s.Main.UpdateCommandStates();
    for (const char* name : {"actServoOn", "actServoOff", "actStopAll", "actLastError", "actDateTime"})
        EXPECT_TRUE(s.Main.Action(name)->isEnabled()) << name;
    EXPECT_FALSE(s.Main.Action("Print1")->isEnabled());

    sim.ClearReceived();
    s.Main.actServoOffExecute();
    // Servo off sends a stop first, then the servo-off command.
    EXPECT_TRUE(sim.WaitReceived("STP_\rSOF_\r", 2000)) << sim.Received();
    sim.ClearReceived();
    s.Main.actServoOnExecute();
    EXPECT_TRUE(sim.WaitReceived("SON_\r", 2000)) << sim.Received();
    // Nothing is cleared after servo on, so the expected text is the servo-on command followed by
    // the stop.
    s.Main.actStopAllExecute();
    EXPECT_TRUE(sim.WaitReceived("SON_\rSTP_\r", 2000)) << sim.Received();

    sim.ClearReceived();
    s.Main.actDateTimeExecute();
    // The expected date comes from FormatNow with arguments 1 and true; the command-line target's
    // date test passes false.
    EXPECT_TRUE(sim.WaitReceived("_DT_ " + FormatNow(1, true), 10000)) << sim.Received();

    // The log commands need a terminal; any other active window gets this message.
    s.Main.actLogOpenExecute();
    EXPECT_EQ(s.Prompts.Messages.back(), "Active window is not a Terminal.");
}

// On a "pql" target the servo commands send nothing; only the stop goes out, in that target's own
// form. Servo Off is disabled, and its tooltip names the target kind it needs.
TEST(Shell, LegacyTargetsGetTheirStopButNoServoCommands) {
    Shell s;
    ControllerSim sim("pql");
    ASSERT_TRUE(sim.Start());
    auto* window = s.WindowOn(sim, "old");
    ASSERT_NE(window->Connection(), nullptr);
    s.Main.Mdi()->setActiveSubWindow(window->Frame());
    sim.ClearReceived();
    s.Main.actServoOffExecute();
    s.Main.actServoOnExecute();
    s.Main.actStopAllExecute();  // the stop is every kind's, in its own command
    EXPECT_TRUE(sim.WaitReceived(".sto\r", 2000));
    EXPECT_EQ(sim.Received(), ".sto\r");
    s.Main.UpdateCommandStates();
    EXPECT_TRUE(s.Main.Action("actStopAll")->isEnabled());
    EXPECT_FALSE(s.Main.Action("actServoOff")->isEnabled());
    EXPECT_TRUE(s.Main.Action("actServoOff")->toolTip().contains("only KORVEXIA"));
}

// Two windows opened on the same default connection share one connection object. Close All closes
// that object, and both windows drop back to "[none]".
TEST(Shell, CloseAllLeavesSharedConnectionsClosed) {
    Shell s;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    auto* a = s.WindowOn(sim, "robot");
    auto* b = static_cast<TBaseConnectionForm*>(Bound(s.Main.NewChild(ktDiagnostics)));
    TConnectionObject* shared = a->Connection();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(b->Connection(), shared);
    s.Main.actCloseAllExecute();
    EXPECT_FALSE(shared->IsOpen());
    EXPECT_EQ(a->Connection(), nullptr);
    EXPECT_EQ(b->Connection(), nullptr);
    EXPECT_EQ(a->cbConnections->currentText(), "[none]");
    EXPECT_EQ(b->cbConnections->currentText(), "[none]");
}

// A target that never answers leaves a new window without a connection. A default connection name
// that no record has gives the same "[none]".
TEST(Shell, WindowsFallBackToNoneWhenTheTargetIsSilent) {
    Shell s;
    ControllerSim sim("korvexia");
    ASSERT_TRUE(sim.Start());
    sim.SetSilent(true);
    auto* w = s.WindowOn(sim, "quiet");
    EXPECT_EQ(w->cbConnections->currentText(), "[none]");
    EXPECT_EQ(w->Connection(), nullptr);

    Settings()->WriteString("Preferences", "DefaultConnection", "gone");
    auto* v = static_cast<TBaseConnectionForm*>(Bound(s.Main.NewChild(ktDiagnostics)));
    EXPECT_EQ(v->cbConnections->currentText(), "[none]");
}

// Works on a temporary store with recorded prompts. The flags and the Ctrl-key probe are saved and
// restored by the ScopedOverrides, so whatever this test sets does not leak into later tests.
TEST(Preferences, ValidationAndReopen) {
    TempStore store;
    RecordingPrompts prompts;
    CheckFirstRun("");
    const ScopedOverride flags(GlobalFlags(), GlobalFlags());
    const ScopedOverride ctrl(TPreferencesDlg::CtrlKeyDown, TPreferencesDlg::CtrlKeyDown);
    {
        TPreferencesDlg d;
        EXPECT_EQ(d.eTerminalTimeOut->text(), "2000");  // the time-out in effect
        // A bad value: said, nothing written, and the dialog shows the page of its box.
        d.eTerminalTimeOut->setText("400");
        d.chkSyncTargetDate->setChecked(true);
        // OK with a bad value writes nothing at all, not even the unrelated checkbox, and switches
        // to the page holding the faulty box.
        EXPECT_FALSE(d.OKBtnClick());
        EXPECT_TRUE(d.ErrorFlag);
        EXPECT_EQ(prompts.Messages.back(), "Terminal timeout must be at least 500ms");
        EXPECT_EQ(d.Pages->currentIndex(), 1);
        EXPECT_FALSE(Settings()->ValueExists("Preferences", "TerminalTimeOut"));
        EXPECT_FALSE(Settings()->ValueExists("Preferences", "SyncDateToTarget"));
        EXPECT_EQ(d.eTerminalTimeOut->text(), "400");  // what was typed stays to be corrected

        d.eTerminalTimeOut->setText("500");  // 500 itself passes, as the message says
        d.eDiagnosticPeriod->setText("100");
        d.eDelay->setText("");
        // The time-out now passes, so the next check fails: the period message, with its page 2.
        // Setting eDelay to 50 is what lets the following OK succeed.
        EXPECT_FALSE(d.OKBtnClick());
        EXPECT_EQ(prompts.Messages.back(), "Period must be > 0ms");
        EXPECT_EQ(d.Pages->currentIndex(), 2);
        d.eDelay->setText("50");
        d.chkPrompts->setChecked(true);
        EXPECT_TRUE(d.OKBtnClick());
        // A successful OK reloads the global flags, so the checked prompt box shows at once.
        EXPECT_TRUE(GlobalFlags().CheckPrompts);  // the flags were reloaded
    }
    {
        TPreferencesDlg d;
        d.show();
        // The Ctrl probe is read when page 1 is shown: ledTOut1 is visible only if Ctrl was down
        // at that moment.
        TPreferencesDlg::CtrlKeyDown = [] { return true; };
        d.Pages->setCurrentIndex(1);
        EXPECT_TRUE(d.ledTOut1->isVisible());
        d.Pages->setCurrentIndex(0);
        TPreferencesDlg::CtrlKeyDown = [] { return false; };
        d.Pages->setCurrentIndex(1);
        EXPECT_FALSE(d.ledTOut1->isVisible());
        // Only the "other condition" choice enables the command box; the unconditional choice
        // disables it along with the sequencer period.
        d.rbOtherCondition->setChecked(true);
        EXPECT_TRUE(d.eCommand->isEnabled());
        d.rbUnconditional->setChecked(true);
        EXPECT_FALSE(d.eCommand->isEnabled());
        EXPECT_FALSE(d.eSequencerPeriod->isEnabled());
    }
}

// ShowSettingsDialog is replaced by a lambda that plays the user. The ScopedOverride puts the real
// dialog back when the test ends.
TEST(ConnectionDialogs, RenameEditAndDelete) {
    Shell s;
    Preferences::SetDefaultConnection(*Settings(), "RS232-COM1");
    std::string hint;
    const ScopedOverride dialogs(ShowSettingsDialog, ShowSettingsDialog);

    // Rename alone: the key moves, the default follows, the hint is set.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        d.eName->setText("Lab robot");
        d.OKBtn->click();
        return d.result();
    };
    // A rename alone moves the record to the new key, moves the default connection with it, and
    // sets the hint to the new name.
    ASSERT_TRUE(RunConnectionDialog("RS232-COM1", false, hint, nullptr));
    EXPECT_EQ(Settings()->ReadString("Connections", "RS232-COM1", "gone"), "gone");
    EXPECT_EQ(Settings()->ReadString("Connections", "Lab robot", ""), "RS-232,COM1,9600,8,,");
    EXPECT_EQ(Settings()->ReadString("Preferences", "DefaultConnection", ""), "Lab robot");
    EXPECT_EQ(hint, "Lab robot");

    // Rename and a new rate: no hint.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        d.eName->setText("Fast robot");
        static_cast<TRS232SettingsDlg&>(d).cbBaud->setCurrentText("115200");
        d.OKBtn->click();
        return d.result();
    };
    ASSERT_TRUE(RunConnectionDialog("Lab robot", false, hint, nullptr));
    // Renaming together with a new rate leaves the hint empty.
    EXPECT_EQ(hint, "");
    EXPECT_EQ(Settings()->ReadString("Connections", "Fast robot", ""), "RS-232,COM1,115200,8,,");

    // Loading a record selects what matches and leaves the rest unselected.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        auto& r = static_cast<TRS232SettingsDlg&>(d);
        EXPECT_EQ(r.cbPort->currentText(), "COM2");
        EXPECT_EQ(r.cbBaud->currentText(), "115200");
        // The record's parity field is empty, so no parity is selected.
        EXPECT_EQ(r.cbParity->currentIndex(), -1);
        d.OKBtn->click();
        return d.result();
    };
    ASSERT_TRUE(RunConnectionDialog("RS232-COM2-115200", false, hint, nullptr));
    EXPECT_EQ(Settings()->ReadString("Connections", "RS232-COM2-115200", ""), "RS-232,COM2,115200,8,,");

    // The serial dialog also maps its COM port to a device of this machine.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        static_cast<TRS232SettingsDlg&>(d).cbDevice->setCurrentText("/dev/ttyUSB3");
        d.OKBtn->click();
        return d.result();
    };
    ASSERT_TRUE(RunConnectionDialog("RS232-COM2", false, hint, nullptr));
    // The device chosen for COM2 is stored as the mapping for port 2.
    EXPECT_EQ(Settings()->PortDevice(2), "/dev/ttyUSB3");

    // An empty name keeps the dialog open.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        d.eName->setText("");
        d.OKBtn->click();
        // A rejected OK leaves the result at 0, meaning the dialog is still open. The lambda then
        // cancels and returns -1 if the dialog had closed instead, which fails the next check.
        const bool stillOpen = d.result() == 0;
        d.CancelBtn->click();
        return stillOpen ? int(TBaseSettingsDlg::ResultCancel) : -1;
    };
    s.Prompts.Messages.clear();
    // RunConnectionDialog gives true although the dialog was cancelled. False comes below only
    // where no dialog can be shown: the LOCAL type and the missing record.
    ASSERT_TRUE(RunConnectionDialog("RS232-COM2", false, hint, nullptr));
    EXPECT_EQ(s.Prompts.Messages, std::vector<std::string>{"Field Name is empty"});

    // Types without a dialog, and an unknown type edited as RS-232.
    Settings()->WriteString("Connections", "local", "LOCAL,COM3,9600,8,,");
    EXPECT_FALSE(RunConnectionDialog("local", false, hint, nullptr));
    EXPECT_EQ(s.Prompts.Messages.back(), "Can't edit connection local|LOCAL,COM3,9600,8,,.");
    Settings()->WriteString("Connections", "odd", "SERIAL,COM4,4800,8,,");
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        d.OKBtn->click();
        return d.result();
    };
    ASSERT_TRUE(RunConnectionDialog("odd", false, hint, nullptr));
    // An unknown type is edited in the RS-232 dialog and saved back as RS-232, with its other
    // fields kept.
    EXPECT_EQ(Settings()->ReadString("Connections", "odd", ""), "RS-232,COM4,4800,8,,");
    EXPECT_FALSE(RunConnectionDialog("nothing", false, hint, nullptr));
    EXPECT_EQ(s.Prompts.Messages.back(), "Can't open connection nothing.");

    // Delete, confirmed.
    s.Prompts.Script = {Answer::Yes};
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        d.btDelete->click();
        return d.result();
    };
    // Delete asks first; Yes removes the record.
    ASSERT_TRUE(RunConnectionDialog("odd", false, hint, nullptr));
    EXPECT_EQ(Settings()->ReadString("Connections", "odd", "gone"), "gone");
    EXPECT_EQ(s.Prompts.Questions.back(), "Delete connection odd");

    // The main window's flow refreshes the list and the Edit/Delete menu.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        d.eName->setText("Brand new");
        static_cast<TRS232SettingsDlg&>(d).cbPort->setCurrentText("COM7");
        static_cast<TRS232SettingsDlg&>(d).cbBaud->setCurrentText("19200");
        d.OKBtn->click();
        return d.result();
    };
    // The New flow from the main window writes parity None and stop bits 1, where edited records
    // above keep those fields empty. It also refreshes the connection list and the Edit menu.
    s.Main.ConnectionMenuClick("RS-232", true);
    EXPECT_EQ(Settings()->ReadString("Connections", "Brand new", ""), "RS-232,COM7,19200,8,None,1");
    EXPECT_GE(ConnectionList()->IndexOf("Brand new"), 0);
    EXPECT_TRUE(Captions(s.Main.EditSettingsMenu()).contains("Brand new"));
}

// A new connection starts on COM3 because COM1 and COM2 already have records. Only one data-bits
// choice is offered.
TEST(ConnectionDialogs, NamesPortsAndReplacing) {
    Shell s;
    std::string hint;
    const ScopedOverride dialogs(ShowSettingsDialog, ShowSettingsDialog);
    // A new connection starts from values that work: the first free port, 9600, 8, N, 1.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        auto& r = static_cast<TRS232SettingsDlg&>(d);
        EXPECT_EQ(r.cbPort->currentText(), "COM3");  // COM1 and COM2 have connections
        EXPECT_EQ(r.cbBaud->currentText(), "9600");
        EXPECT_EQ(r.cbDataBits->count(), 1);
        d.eName->setText("Fresh");
        d.OKBtn->click();
        return d.result();
    };
    ASSERT_TRUE(RunConnectionDialog("RS-232", true, hint, nullptr));
    EXPECT_EQ(Settings()->ReadString("Connections", "Fresh", ""), "RS-232,COM3,9600,8,None,1");

    // Names the store cannot hold, "[none]", and a connection without a port are refused;
    // the dialog stays, and the device box writes nothing before the dialog is accepted.
    static std::vector<bool> stayed;
    stayed.clear();
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        auto& r = static_cast<TRS232SettingsDlg&>(d);
        r.cbDevice->setCurrentText("/dev/ttyUSB9");
        // Names with '/', '\\' or '|' are refused, and so is "[None]", which differs from "[none]"
        // only in case. Each refusal leaves the dialog open and raises one message; the portless
        // try adds the fifth.
        for (const char* name : {"Robot 1/COM3", "a\\b", "x|y", "[None]"}) {
            d.eName->setText(name);
            d.OKBtn->click();
            stayed.push_back(d.result() == 0);
        }
        d.eName->setText("No port");
        r.cbPort->setCurrentIndex(-1);
        d.OKBtn->click();
        stayed.push_back(d.result() == 0);
        d.CancelBtn->click();
        return int(TBaseSettingsDlg::ResultCancel);
    };
    s.Prompts.Messages.clear();
    ASSERT_TRUE(RunConnectionDialog("RS232-COM2", false, hint, nullptr));
    EXPECT_EQ(stayed, std::vector<bool>(5, true));
    EXPECT_EQ(s.Prompts.Messages.size(), 5u);
    // The device picked in the cancelled dialog was never written, so port 2 keeps its earlier
    // mapping.
    EXPECT_EQ(Settings()->PortDevice(2), "/dev/ttyS1");
    EXPECT_EQ(Settings()->ReadString("Connections", "RS232-COM2", ""), "RS-232,COM2,9600,8,,");

    // Taking another connection's name replaces it only when the user says so.
    ShowSettingsDialog = [](TBaseSettingsDlg& d) {
        // This differs from the existing "RS232-COM1" only in case, yet it still raises the
        // replace question: names are matched without regard to case.
        d.eName->setText("rs232-com1");
        d.OKBtn->click();
        if (d.result() == 0) d.CancelBtn->click();
        return d.result();
    };
    // No keeps the dialog open, and the lambda then cancels, so the edited record stays as it was.
    s.Prompts.Script = {Answer::No};
    ASSERT_TRUE(RunConnectionDialog("RS232-COM2", false, hint, nullptr));
    EXPECT_EQ(s.Prompts.Questions.back(), "A connection named rs232-com1 exists already. Replace it?");
    EXPECT_EQ(Settings()->ReadString("Connections", "RS232-COM2", ""), "RS-232,COM2,9600,8,,");
}

TEST(ProgressWindow, TitleAndFigures) {
    QFont bold;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QString title = "Uploading [" + QString(80, 'X') + "END.TXT]";
    // The middle of a long title gives way to "...", keeping its start and its end. The result
    // fits within 350 - 8 pixels, while a short title stays whole.
    const QString fitted = TProgForm::FitTitle(title, metrics, 350);
    EXPECT_TRUE(fitted.startsWith("Uploading [XXX..."));
    EXPECT_TRUE(fitted.endsWith("END.TXT]"));
    EXPECT_LE(metrics.horizontalAdvance(fitted), 350 - 8);
    EXPECT_EQ(TProgForm::FitTitle("Uploading [A.TXT]", metrics, 350), "Uploading [A.TXT]");

    RecordingPrompts prompts;
    TProgForm progress;
    TConnection link;
    link.BlockCount = 4;
    // A total of 1024 bytes: four blocks read as 512 bytes, half the file, so the bar shows 50.
    progress.ShowProgress(link, 1024, "Uploading [A.TXT]", 0);
    progress.Timer1Timer();
    EXPECT_EQ(progress.ProgressBar->value(), 50);
    EXPECT_EQ(progress.Label1->text(), "50% of file.");
    EXPECT_EQ(progress.Label2->text(), "512 bytes ...");
    EXPECT_EQ(progress.lblFile->text(), "Uploading [A.TXT]");  // in the body too, whole
    // 2048 bytes in 2000 ms is 1.0 KB/s. The 8192 bytes left at 1024 bytes per second take 8 s,
    // shown as "0:08". An unknown total (-1) drops the time left, and 500 ms is too soon to give a
    // rate.
    EXPECT_EQ(TProgForm::RateText(2048, 10240, 2000), "1.0 KB/s, 0:08 left");
    EXPECT_EQ(TProgForm::RateText(2048, -1, 2000), "1.0 KB/s");
    EXPECT_EQ(TProgForm::RateText(2048, 10240, 500), "");  // too soon to tell
    // Forty blocks would be well over the announced 1024 bytes; the bar stops at 100.
    link.BlockCount = 40;  // more than announced: never past 100
    progress.Timer1Timer();
    EXPECT_EQ(progress.ProgressBar->value(), 100);

    prompts.Script = {Answer::No};
    // The link's cancel flag is set even though the answer was No, and CancelDeclined records that
    // No.
    progress.bCancelClick();
    EXPECT_TRUE(link.CancelRequested);
    EXPECT_TRUE(progress.CancelDeclined());
    // A new ShowProgress clears the declined mark. With length -1 the bar is hidden.
    progress.ShowProgress(link, -1, "Uploading [A.TXT] Unknown length...", -2);
    EXPECT_FALSE(progress.CancelDeclined());
    EXPECT_FALSE(progress.ProgressBar->isVisible());
    prompts.Script = {Answer::Yes};
    progress.bCancelClick();
    EXPECT_FALSE(progress.CancelDeclined());
    EXPECT_EQ(prompts.Questions.back(), "Cancel current operation. Are you sure?");
    progress.HideProgress();
    EXPECT_FALSE(progress.isVisible());
}

// AskFileName returns the static answer, so an empty answer acts as a cancelled save dialog. Each
// CloseQuery answers the save question first and then, for an existing file, the overwrite
// question.
TEST(Shell, SaveAsAndTheCloseQuestion) {
    Shell s;
    auto* child = static_cast<PlainChild*>(s.Main.NewChild(ktTextEditor));
    child->Modified = true;
    static QString answer;
    const ScopedOverride ask(TMDIChild::AskFileName,
                             [](QWidget*, const QString&, const QString&, const QString&) { return answer; });

    answer.clear();  // Yes, then the save dialog is cancelled: the window stays, still modified
    s.Prompts.Script = {Answer::Yes};
    EXPECT_FALSE(child->CloseQuery());
    EXPECT_TRUE(child->Modified);

    const QString path = s.Docs.path() + "/out.txt";
    ASSERT_TRUE(WriteAll(path, "older"));
    answer = path;  // an existing file: No to overwriting keeps it
    s.Prompts.Script = {Answer::Yes, Answer::No};
    EXPECT_FALSE(child->CloseQuery());
    EXPECT_EQ(ReadAll(path), "older");

    s.Prompts.Script = {Answer::Yes, Answer::Yes};
    // Yes to saving and Yes to overwriting write the text, clear Modified and Untitled, and make
    // the chosen path the window's file name.
    EXPECT_TRUE(child->CloseQuery());
    EXPECT_EQ(ReadAll(path), "content");
    EXPECT_FALSE(child->Modified);
    EXPECT_FALSE(child->Untitled);
    EXPECT_EQ(child->FileName, path.toStdString());

    child->Text = "changed";
    ASSERT_TRUE(child->LoadFromFile(path.toStdString()));
    EXPECT_EQ(child->Text, "content");
    // A file that cannot be opened gives false and a "Cannot open file" message.
    EXPECT_FALSE(child->LoadFromFile((s.Docs.path() + "/missing").toStdString()));
    EXPECT_NE(s.Prompts.Messages.back().find("Cannot open file"), std::string::npos);
}

// On a "pql" target the servo pictures come from a status query sent as "sta T". The query runs in
// the background, so ServoQueryOn is awaited before the images are read. A reply without a value
// gives images 27 and 28; a reply with the value shown gives 26 and 29.
TEST(Shell, ServoPicturesFollowTheStatusOfALegacyTarget) {
    Shell s;
    ControllerSim sim("pql");
    ASSERT_TRUE(sim.Start());
    sim.SetAnswer("sta T", "\r\n?");  // no value
    auto* window = s.WindowOn(sim, "old");
    ASSERT_NE(window->Connection(), nullptr);
    s.Main.Mdi()->setActiveSubWindow(window->Frame());
    window->Connection()->AxisNames = {"T"};
    s.Main.UpdateServoButtons();
    ASSERT_TRUE(WaitUntil([&] { return !s.Main.ServoQueryOn; }));
    EXPECT_EQ(s.Main.ServoOffImage, 27);  // NoValue has bit 7 set...
    EXPECT_EQ(s.Main.ServoOnImage, 28);   // ...and is not negative
    EXPECT_NE(sim.Received().find("sta T\r"), std::string::npos);
    sim.SetAnswer("sta T", "\r\nT=80000000\r\n>");
    s.Main.UpdateServoButtons();
    ASSERT_TRUE(WaitUntil([&] { return !s.Main.ServoQueryOn; }));
    EXPECT_EQ(s.Main.ServoOffImage, 26);
    EXPECT_EQ(s.Main.ServoOnImage, 29);
}

// Commands for kinds that have no factory stay visible but disabled; the diagnostics command is
// enabled because this shell registered that kind.
TEST(Shell, CommandsOfWindowsNotBuiltYetAreDisabled) {
    Shell s;
    s.Main.UpdateCommandStates();
    EXPECT_FALSE(s.Main.Action("Connect")->isEnabled());
    EXPECT_TRUE(s.Main.Action("Connect")->isVisible());
    EXPECT_FALSE(s.Main.Action("StationsClick")->isEnabled());
    EXPECT_TRUE(s.Main.Action("actDiagnostic")->isEnabled());  // registered by this test's shell
}

// The status timer counts SkipTicks down to 0 within three seconds and is not left marked busy.
TEST(Shell, StatusTimerSkipsTicksForTheTerminal) {
    Shell s;
    s.Main.SkipTicks = 2;
    EXPECT_TRUE(WaitUntil([&] { return s.Main.SkipTicks == 0; }, 3000));
    EXPECT_FALSE(s.Main.TimerBusy);
}

TEST(Shell, AboutBoxShowsTheVersionStrings) {
    Shell s;
    TAboutBox about(&s.Main);
    EXPECT_EQ(about.ProductName->text(), "Tarvex Orbiqa");
    EXPECT_TRUE(about.Version->text().startsWith("Version "));
    EXPECT_FALSE(about.Copyright->text().isEmpty());
    EXPECT_FALSE(about.imgLogo->pixmap().isNull());  // the JPEG logo decodes
    EXPECT_TRUE(about.Link->text().contains(TAboutBox::MakerAddress));
    // A fixed box in front, without minimise and maximise buttons.
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // SetFixedSize keeps the box at its layout's size, so it cannot be resized.
    EXPECT_EQ(about.layout()->sizeConstraint(), QLayout::SetFixedSize);
}

// The name box is as wide as its caption, which a window manager would cut otherwise; what is
// typed comes back.
TEST(Prompts, TheNameBoxIsAsWideAsItsCaption) {
    // AskText runs a modal input dialog. The zero-delay timer fires inside that dialog's event
    // loop, records its width and the pixel width of its title, types the answer and accepts.
    QtPrompts prompts;
    const std::string caption = "Send " + std::string(60, 'n') + ".txt as";
    int width = 0, needed = -1;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        width = dialog->width();
        needed = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
        dialog->setTextValue("NEW.TXT");
        dialog->accept();
    });
    std::string text = "old.txt";
    EXPECT_TRUE(prompts.AskText(caption, "New file name", text));
    EXPECT_EQ(text, "NEW.TXT");
    EXPECT_GE(width, needed);
}

// A message reads a host's UTF-8 name as UTF-8 and a target's 8-bit text as 8-bit text.
TEST(TextTools, MessagesReadUtf8NamesAndEightBitText) {
    // Valid UTF-8 is read as UTF-8; bytes that are not valid UTF-8 are read one byte to one
    // character. An embedded NUL is kept, so the length stays 3.
    EXPECT_EQ(MessageText("Unable to delete caf\xC3\xA9.txt."), QString::fromUtf8("Unable to delete café.txt."));
    EXPECT_EQ(MessageText("ERR \xE9 \xFF"), QString::fromLatin1("ERR \xE9 \xFF"));
    EXPECT_EQ(MessageText(std::string("A\0B", 3)), QString::fromLatin1("A\0B", 3));
}

// Positions start at zero. Whole-word search skips "stations" and also the start of "station_a",
// so the underscore counts as part of a word. A start of 1 skips the first match, and an empty
// pattern finds nothing (-1).
TEST(TextTools, SearchAndPrint) {
    struct Case {
        const char* text;
        const char* what;
        int from;
        bool matchCase, wholeWord;
        int at;
    } cases[] = {
        {"Move to Station", "station", 0, false, false, 8},
        {"Move to Station", "station", 0, true, false, -1},
        {"stations station", "station", 0, false, true, 9},
        {"station_a station", "station", 0, false, true, 10},
        {"abc abc", "abc", 1, false, false, 4},
        {"abc", "", 0, false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchText(c.text, c.what, c.from, c.matchCase, c.wholeWord), c.at) << c.text << " / " << c.what;

    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + "/out.pdf");
    // Printing to a PDF printer must produce a file that begins with the PDF signature.
    PrintPlainText(printer, "Line one\nLine two", QFont("Monospace"));
    EXPECT_EQ(ReadAll(dir.path() + "/out.pdf").substr(0, 4), "%PDF");
}

namespace {

// Stands in for the terminal window in the logging commands.
class FakeTerminal : public TMDIChild, public ICanLog, public IOwnsEditKeys {
public:
    // Reports the terminal kind, so the logging commands treat it as a terminal, and it only flips
    // a flag when logging starts or stops. The test further down finds Select All disabled while
    // it is active.
    FakeTerminal() : TMDIChild(ktTerminal) {}
    bool IsLogging() const override { return Logging; }
    void StartLog() override { Logging = true; }
    void StopLog() override { Logging = false; }
    void LogLine(const std::string&) override {}
    bool Logging = false;
};

}  // namespace

// With one terminal, Log Open reaches it even while the editor is active. With two, the active
// window must itself be a terminal, or the message comes. Once logging, Open is disabled and Close
// enabled.
TEST(Shell, LoggingGoesToTheRightTerminal) {
    Shell s;
    s.Kinds.Register(ktTerminal, [] { return new FakeTerminal; });
    auto* one = static_cast<FakeTerminal*>(Bound(s.Main.NewChild(ktTerminal)));
    TMDIChild* editor = s.Main.NewChild(ktTextEditor);
    s.Main.Mdi()->setActiveSubWindow(editor->Frame());
    s.Main.UpdateCommandStates();
    EXPECT_TRUE(s.Main.Action("Print1")->isEnabled());  // a text editor is active
    EXPECT_TRUE(s.Main.Action("EditSelectAll")->isEnabled());
    s.Main.actLogOpenExecute();  // one terminal open: it gets the log
    EXPECT_TRUE(one->Logging);
    auto* two = static_cast<FakeTerminal*>(Bound(s.Main.NewChild(ktTerminal)));
    s.Main.Mdi()->setActiveSubWindow(editor->Frame());
    s.Prompts.Messages.clear();
    s.Main.actLogCloseExecute();  // two: the editor is no terminal
    EXPECT_EQ(s.Prompts.Messages, std::vector<std::string>{"Active window is not a Terminal."});
    s.Main.Mdi()->setActiveSubWindow(two->Frame());
    s.Main.UpdateCommandStates();
    EXPECT_FALSE(s.Main.Action("EditSelectAll")->isEnabled());  // a terminal is active
    EXPECT_TRUE(s.Main.Action("actLogOpen")->isEnabled());
    s.Main.actLogOpenExecute();
    EXPECT_TRUE(two->Logging);
    EXPECT_FALSE(s.Main.Action("actLogOpen")->isEnabled());
    EXPECT_TRUE(s.Main.Action("actLogClose")->isEnabled());
}

TEST(Shell, DateAndTimeForACommandLineTarget) {
    Shell s;
    ControllerSim sim("qrx");
    ASSERT_TRUE(sim.Start());
    auto* window = s.WindowOn(sim, "qrx");
    s.Main.Mdi()->setActiveSubWindow(window->Frame());
    s.Main.actDateTimeExecute();
    // A "qrx" target gets a "date" command with FormatNow(1, false) and a trailing space.
    EXPECT_TRUE(sim.WaitReceived("date " + FormatNow(1, false) + " ", 2000));
}

TEST(Shell, JunkInTheSettingsFileIsSurvived) {
    QTemporaryDir dir;
    // The store holds an unclosed section header, a line of control bytes, and "banana" where a
    // number belongs.
    ASSERT_TRUE(WriteAll(dir.path() + "/ZPR.ini", "[Connections\n\x01\xff=\n[ConnectionTypes]\nRS-232=banana\n[Preferences]\nSaveFormsStates=yes\n"));
    OpenSettingsFile(dir.path() + "/ZPR.ini");
    {
        RecordingPrompts prompts;
        Application app;
        TMainForm main(app.Kinds());
        main.LayoutPath = dir.path() + "/Desktop.tmp";
        // "banana" is no number: a first run, and the defaults are back.
        EXPECT_EQ(Settings()->ReadInteger("ConnectionTypes", "RS-232", -1), 1);
        EXPECT_EQ(Captions(main.EditSettingsMenu()).size(), 4);
        EXPECT_FALSE(GlobalFlags().SaveFormsStates);
    }
    // Called after the block, so the main window and the application are gone before the store is
    // closed.
    CloseSettings();
}
