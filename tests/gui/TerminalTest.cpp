// The terminal as a real window offscreen, typed into with key events, against the simulator.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ControllerSim.h"
#include "../support/ShellSupport.h"
#include "base/ScopedOverride.h"
#include "connections/TConnectionList.h"
#include "connections/Progress.h"
#include "connections/TConnectionObject.h"
#include "shell/TMainForm.h"
#include "shell/TProgForm.h"
#include "terminal/ui/TTerminal.h"

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// Sends a file line by line and waits for the end; how it ended.
TTerminal::SendResult SendAndWait(TTerminal* t, const QString& path) {
    const TTerminal::SendResult result = t->SendFileLines(path);
    if (result != TTerminal::SendResult::Started) return result;
    EXPECT_TRUE(WaitUntil([t] { return !t->SendingFile; }, 60000));
    return t->LastSendResult;
}

// The program's windows on a simulated controller that is the default connection.
struct TerminalShell : TestShell {
    explicit TerminalShell(const char* personality = "korvexia") : Sim(personality) {
        WithProgramKinds();
        EXPECT_TRUE(Sim.Start());
        DefaultConnectionTo(Sim, "robot");
        Main.show();
    }
    // The windows go while the simulator still answers.
    ~TerminalShell() {
        for (QMdiSubWindow* w : Main.Mdi()->subWindowList()) delete w;
    }

    TTerminal* Open() {
        auto* t = static_cast<TTerminal*>(Bound(Main.NewChild(ktTerminal)));
        EXPECT_TRUE(WaitUntil([t] { return !t->Busy(); }));
        return t;
    }
    void Type(TTerminal* t, const char* text) {
        QTest::keyClicks(t->redTermWin, text);
        QTest::keyClick(t->redTermWin, Qt::Key_Return);
        EXPECT_TRUE(WaitUntil([t] { return !t->Busy(); }));
    }

    ControllerSim Sim;
};

// A progress window in place of the program's for as long as the test holds it.
struct ProgressWindow {
    ProgressWindow() : Before(SetProgress(&Window)) {}
    ~ProgressWindow() { SetProgress(Before); }
    TProgForm Window;
    IProgress* Before;
};

}  // namespace

TEST(Terminal, SendsCommandsAndKeepsTheirHistory) {
    TerminalShell s;
    TTerminal* t = s.Open();
    ASSERT_NE(t->Connection(), nullptr);
    EXPECT_EQ(t->windowTitle(), "Terminal: robot: Standard robot version QRX-RBT 4.10.2");
    EXPECT_TRUE(t->LastLine().isEmpty() == false || t->redTermWin->toPlainText().contains(">"));

    QTest::keyClick(t->redTermWin, Qt::Key_Up);  // empty history: nothing
    EXPECT_EQ(t->edtSavedCmd->text(), "");
    for (const char* c : {"A", "B", "C"}) s.Type(t, c);
    std::vector<QString> seen;
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down,
                      Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(t->redTermWin, k);
        seen.push_back(t->edtSavedCmd->text());
    }
    // As in a shell: Up stops at the oldest, Down past the newest gives an empty line.
    EXPECT_EQ(seen, (std::vector<QString>{"C", "B", "C", "B", "A", "A", "B", "C", "", ""}));

    QTest::keyClick(t->redTermWin, Qt::Key_Escape);
    s.Type(t, "ver_");
    s.Type(t, "VER_");  // differs only in case: one entry, the newer one, at the end
    EXPECT_EQ(t->History, (QStringList{"A", "B", "C", "VER_"}));
    // The reply follows on the line after its command, with no blank line between.
    EXPECT_TRUE(t->redTermWin->toPlainText().contains(QRegularExpression("VER_\n\\S")))
        << t->redTermWin->toPlainText().toStdString();
    s.Sim.ClearReceived();
    s.Type(t, "");  // a lone CR; the history stays
    EXPECT_EQ(s.Sim.Received(), "\r");
    EXPECT_EQ(t->History.size(), 4);
    EXPECT_TRUE(t->redTermWin->toPlainText().contains("QRX-RBT 4.10.2"));
}

// What is typed while a command waits for its prompt waits too, as typed ahead in a terminal:
// nothing goes out before the prompt; control keys go at once.
TEST(Terminal, TypingAheadWaitsForThePromptAndControlKeysGoAtOnce) {
    TerminalShell s;
    TTerminal* t = s.Open();
    t->Connection()->TerminalTimeout = 400;
    s.Sim.SetSilent(true);
    QTest::keyClicks(t->redTermWin, "X");
    QTest::keyClick(t->redTermWin, Qt::Key_Return);
    ASSERT_TRUE(t->Busy());
    s.Sim.ClearReceived();
    QTest::keyClick(t->redTermWin, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(s.Sim.WaitReceived("\x03", 2000));
    QTest::keyClicks(t->redTermWin, ".verx");
    QTest::keyClick(t->redTermWin, Qt::Key_Backspace);
    QTest::keyClick(t->redTermWin, Qt::Key_Return);
    QTest::keyClicks(t->redTermWin, "ab");
    EXPECT_EQ(t->PanelText(0), "Waiting for the prompt; then: .ver, ab");
    EXPECT_EQ(s.Sim.Received().find(".ver"), std::string::npos);
    s.Sim.SetSilent(false);
    // The terminal time-out ends the wait; the line typed ahead goes out and is answered.
    EXPECT_TRUE(WaitUntil([t] { return !t->Busy() && t->redTermWin->toPlainText().contains("KORVEXIA"); }));
    EXPECT_NE(s.Sim.Received().find(".ver\r"), std::string::npos) << s.Sim.Received();
    EXPECT_TRUE(WaitUntil([t] { return t->LastLine().endsWith(">ab"); })) << t->LastLine().toStdString();
    EXPECT_EQ(t->edtSavedCmd->text(), "ab");
    EXPECT_EQ(t->PanelText(0), "");

    // Nothing typed ahead goes out after a stop of the target, or after Ctrl+C.
    for (const bool breakKey : {false, true}) {
        SCOPED_TRACE(breakKey ? "Ctrl+C" : "F9");
        s.Sim.SetSilent(true);
        QTest::keyClick(t->redTermWin, Qt::Key_Escape);
        QTest::keyClicks(t->redTermWin, "X");
        QTest::keyClick(t->redTermWin, Qt::Key_Return);
        ASSERT_TRUE(t->Busy());
        QTest::keyClicks(t->redTermWin, "MOVA");
        QTest::keyClick(t->redTermWin, Qt::Key_Return);
        if (breakKey) QTest::keyClick(t->redTermWin, Qt::Key_C, Qt::ControlModifier);
        else QTest::keyClick(t->redTermWin, Qt::Key_F9);
        s.Sim.SetSilent(false);
        EXPECT_TRUE(WaitUntil([t] { return !t->Busy(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(t->PanelText(0).startsWith("Dropped after")) << t->PanelText(0).toStdString();
        EXPECT_EQ(s.Sim.Received().find("MOVA"), std::string::npos);
    }
}

TEST(Terminal, BackspaceAndEscapeLeaveTheOutputAlone) {
    TerminalShell s("korvexia");
    s.Sim.SetPromptName("ab");
    TTerminal* t = s.Open();
    ASSERT_TRUE(t->LastLine().endsWith("ab>")) << t->LastLine().toStdString();
    const QString prompt = t->LastLine();
    QTest::keyClick(t->redTermWin, Qt::Key_Backspace);  // right after the prompt: nothing erased
    EXPECT_EQ(t->LastLine(), prompt);
    QTest::keyClicks(t->redTermWin, "ab");
    EXPECT_EQ(t->LastLine(), prompt + "ab");
    QTest::keyClick(t->redTermWin, Qt::Key_Escape);  // the first "ab" of the line goes: the prompt's
    EXPECT_EQ(t->LastLine(), QString(prompt).remove(prompt.indexOf("ab"), 2) + "ab");
    EXPECT_EQ(t->edtSavedCmd->text(), "");
}

TEST(Terminal, EstTOpensTheErrorBrowser) {
    TerminalShell s("korvexia-dual");
    TTerminal* t = s.Open();
    QTest::keyClicks(t->redTermWin, "est t");
    QTest::keyClick(t->redTermWin, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([t] { return !t->IsLineRunning(); }));
    TMDIChild* browser = s.Main.ActiveChild();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), "Vevav Ozoverid: EST");
    EXPECT_EQ(browser->KindTag(), int(ktErrorBrowser));
}

TEST(Terminal, TrimsThePaneAndLogs) {
    TerminalShell s;
    TTerminal* t = s.Open();
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "line " + std::to_string(i) + "\r\n";
    t->AppendOutput(lines);
    ASSERT_GT(t->redTermWin->document()->blockCount(), 1000);
    t->AppendOutput("next");
    EXPECT_EQ(t->redTermWin->document()->blockCount(), 801);  // 1001 - 201 before "next" went on
    EXPECT_TRUE(t->LastLine().endsWith("next"));

    const QString path = s.Docs.path() + "/session.log";
    ASSERT_TRUE(WriteAll(path, "older session\r\n"));
    static QString chosen;
    chosen = path;
    const ScopedOverride ask(TTerminal::AskLogFile, [](QWidget*) { return TTerminal::LogChoice{chosen, false}; });
    s.Prompts.Script = {Answer::No};  // append
    t->StartLog();
    ASSERT_TRUE(t->Logging);
    t->AppendOutput("\r\nout\x01put");
    s.Type(t, "VER_");
    t->LogLine("step 1");
    t->StopLog();
    EXPECT_TRUE(t->windowTitle().endsWith(": Online. Log file is closed."));
    const std::string log = ReadAll(path);
    EXPECT_EQ(log.rfind("older session\r\n\r\nLog start time: ", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nout\x01put"), std::string::npos);
    EXPECT_NE(log.find("VER_\r\n"), std::string::npos);
    EXPECT_NE(log.find(": step 1\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\nLog stop time: "), std::string::npos);

    s.Prompts.Script = {Answer::Yes};  // a new file
    t->StartLog();
    t->StopLog();
    EXPECT_EQ(ReadAll(path).rfind("\r\nLog start time: ", 0), 0u);
    // With time stamps: every line of output starts with one.
    TTerminal::AskLogFile = [](QWidget*) { return TTerminal::LogChoice{chosen, true}; };
    s.Prompts.Script = {Answer::Yes};
    t->StartLog();
    t->AppendOutput("one\r\ntwo");
    t->AppendOutput(" more\r\n");
    t->StopLog();
    const std::string stamped = ReadAll(path);
    const size_t one = stamped.find("one\r\n");
    ASSERT_NE(one, std::string::npos);
    EXPECT_EQ(stamped[one - 1], ' ');
    EXPECT_EQ(stamped[one - 5], '.');  // hh:mm:ss.zzz
    EXPECT_NE(stamped.find(" two more\r\n"), std::string::npos);
}

// The adapter is pulled and plugged in again: the connection opens again by itself, the
// terminal says so (in its log too) and works on; a controller of another kind on the same
// adapter is named as such; with the preference off the technician reconnects with F5.
TEST(Terminal, ReconnectsWhenTheDeviceComesBack) {
    TerminalShell s;
    const std::string link = (s.Docs.path() + "/ttyROBOT").toStdString();
    ASSERT_TRUE(s.Sim.SetLinkPath(link));  // as a by-id name, it follows the device
    Settings()->WriteString("Connections", "robot", ConnectionSpec::Serial(link, 115200).Format());
    ConnectionList()->RefreshConnections();
    TTerminal* t = s.Open();
    ASSERT_NE(t->Connection(), nullptr);
    ASSERT_TRUE(t->Connection()->IsOpen());
    static QString logPath;
    logPath = s.Docs.path() + "/session.log";
    const ScopedOverride ask(TTerminal::AskLogFile, [](QWidget*) { return TTerminal::LogChoice{logPath, false}; });
    t->StartLog();
    const auto* state = s.Main.findChild<QLabel*>("sbState");
    ASSERT_NE(state, nullptr);
    auto pane = [t] { return t->redTermWin->toPlainText(); };

    s.Sim.Disconnect();  // the adapter is pulled
    ASSERT_TRUE(WaitUntil([&] { return pane().contains("Waiting for it to come back"); }, 5000));
    EXPECT_TRUE(pane().contains("went away"));
    EXPECT_TRUE(WaitUntil([&] { return state->text() == "device lost \u2014 waiting"; })) << state->text().toStdString();

    ASSERT_TRUE(s.Sim.Reconnect());  // and plugged in again
    ASSERT_TRUE(WaitUntil([&] { return pane().contains("reconnected to"); }, 10000)) << pane().toStdString();
    EXPECT_TRUE(pane().contains("(target: Standard robot version QRX-RBT 4.10.2) ***"));
    EXPECT_TRUE(WaitUntil([&] { return state->text().startsWith("reconnected "); })) << state->text().toStdString();
    ASSERT_TRUE(WaitUntil([t] { return !t->Busy(); }));
    s.Type(t, ".ver");  // no F5 needed
    EXPECT_TRUE(pane().contains("KORVEXIA QRX Robot Controller"));
    t->StopLog();
    EXPECT_NE(ReadAll(logPath).find(" reconnected to "), std::string::npos);

    // Another controller on the same adapter: named as what it is now.
    s.Sim.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return state->text() == "device lost \u2014 waiting"; }));
    ControllerSim other("framework-current");
    ASSERT_TRUE(other.Start());
    QFile::remove(QString::fromStdString(link));
    ASSERT_TRUE(other.SetLinkPath(link));
    ASSERT_TRUE(WaitUntil([&] { return pane().contains("robot now answers as Robot with Yaw version 3.1.4 (current), "
                                                       "was Standard robot version QRX-RBT 4.10.2"); },
                          10000))
        << pane().toStdString();

    // Reconnecting by hand: the device's return is said, and F5 reconnects.
    Settings()->WriteInteger("Preferences", "ReconnectAutomatically", 0);
    other.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return state->text() == "device lost \u2014 waiting"; }));
    ASSERT_TRUE(other.Reconnect());
    ASSERT_TRUE(WaitUntil([&] { return pane().contains("is back: press F5 to reconnect"); }, 5000));
    EXPECT_FALSE(t->Connection()->IsOpen());
    EXPECT_EQ(state->text(), "device back: F5 reconnects");
    // Two reconnects in a row: the first, cancelled by the second, leaves the line to it.
    QTest::keyClick(t->redTermWin, Qt::Key_F5);
    s.Main.Refresh1Click();
    Bound(t);
    ASSERT_TRUE(WaitUntil([t] { return !t->Busy(); }));
    EXPECT_TRUE(t->Connection()->IsOpen());
}

TEST(Terminal, AnyBytesAndAnUnwritableLog) {
    TerminalShell s;
    TTerminal* t = s.Open();
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    t->AppendOutput(all);
    t->AppendOutput(std::string(200000, 'x'));  // a flood without a line end
    EXPECT_GE(t->LastLine().size(), 200000);
    const ScopedOverride ask(TTerminal::AskLogFile,
                             [](QWidget*) { return TTerminal::LogChoice{"/nonexistent-folder/x.log", false}; });
    t->StartLog();
    EXPECT_FALSE(t->Logging);
    EXPECT_NE(s.Prompts.Messages.back().find("Cannot open the log file"), std::string::npos);

    // A log whose disk is full: said once, with the reason, and the status bar says it stopped.
    TTerminal::AskLogFile = [](QWidget*) { return TTerminal::LogChoice{"/dev/full", false}; };
    s.Prompts.Script = {Answer::No};  // append
    s.Prompts.Messages.clear();
    t->StartLog();
    t->AppendOutput("more output\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !s.Prompts.Messages.empty(); }));
    EXPECT_NE(s.Prompts.Messages.back().find("Cannot write the log file /dev/full: "), std::string::npos)
        << s.Prompts.Messages.back();
    EXPECT_NE(s.Prompts.Messages.back().find("Logging stopped"), std::string::npos);
    EXPECT_FALSE(t->Logging);
    EXPECT_TRUE(t->LogStopped());
    s.Main.CommandStatesChanged();
    EXPECT_TRUE(s.Main.findChild<QLabel*>("sbLogging")->text().contains("log stopped"));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.Prompts.Messages.size(), 1u);
}

TEST(Terminal, F9StopsEveryTargetWhileACommandWaits) {
    TerminalShell s;
    ControllerSim arm("framework-current");
    ASSERT_TRUE(arm.Start());
    Settings()->WriteString("Connections", "arm", ConnectionTo(arm));
    ConnectionList()->RefreshConnections();
    ASSERT_NE(ConnectionList()->Object(ConnectionList()->IndexOf("arm"))->Open(), nullptr);
    TTerminal* t = s.Open();
    t->Connection()->TerminalTimeout = 600000;
    s.Sim.SetSilent(true);  // the command below never gets its prompt
    QTest::keyClicks(t->redTermWin, "VER");
    QTest::keyClick(t->redTermWin, Qt::Key_Return);
    ASSERT_TRUE(t->Connection()->IsBusy());
    s.Sim.ClearReceived();
    arm.ClearReceived();

    QTest::keyClick(t->redTermWin, Qt::Key_F9);
    // Both stops are on the line while the command still holds its connection: the stop
    // neither waited for the lock nor broke it.
    EXPECT_TRUE(s.Sim.WaitReceived("STP_\r", 2000));
    EXPECT_TRUE(arm.WaitReceived("STP_\r", 2000));
    EXPECT_TRUE(t->Connection()->IsBusy());
    EXPECT_TRUE(t->Busy());
}

TEST(Terminal, AFailedOpenLeavesNothingBehind) {
    TerminalShell s;
    Settings()->WriteString("Connections", "gone", ConnectionSpec::Serial("/dev/orbiqa-missing", 115200).Format());
    ConnectionList()->RefreshConnections();
    TTerminal* t = s.Open();
    t->SelectConnectionByName("gone");
    Bound(t);
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.back(),
              "Port does not exist, or already in use. (/dev/orbiqa-missing)\r\n/dev/orbiqa-missing: No such file or directory");
    // The box, the caption and the commands all follow "[none]".
    EXPECT_EQ(t->cbConnections->currentText(), "[none]");
    EXPECT_EQ(t->Connection(), nullptr);
    EXPECT_EQ(t->windowTitle(), "Terminal: [none]");
    s.Main.Mdi()->setActiveSubWindow(t->Frame());
    s.Main.UpdateCommandStates();
    EXPECT_FALSE(s.Main.Action("actStopAll")->isEnabled());
    EXPECT_FALSE(s.Main.Action("actLastError")->isEnabled());
    // Typing says what is missing, and the command stays.
    QTest::keyClicks(t->redTermWin, ".pos");
    QTest::keyClick(t->redTermWin, Qt::Key_Return);
    EXPECT_EQ(t->PanelText(0), "Not connected \u2014 F5 to reconnect");
    EXPECT_EQ(t->edtSavedCmd->text(), ".pos");
}

TEST(Terminal, TypedCommandsAloneAreEdited) {
    TerminalShell s;
    TTerminal* t = s.Open();
    s.Type(t, ".ver");
    const QString before = t->redTermWin->toPlainText();
    // The caret put into earlier output (as a mouse click does): Backspace still takes back
    // only what is typed.
    QTest::keyClicks(t->redTermWin, "xy");
    QTextCursor c = t->redTermWin->textCursor();
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::Down);
    c.movePosition(QTextCursor::EndOfBlock);
    t->redTermWin->setTextCursor(c);
    QTest::keyClick(t->redTermWin, Qt::Key_Backspace);
    QTest::keyClick(t->redTermWin, Qt::Key_Backspace);
    QTest::keyClick(t->redTermWin, Qt::Key_Backspace);  // nothing typed is left: nothing happens
    EXPECT_EQ(t->edtSavedCmd->text(), "");
    EXPECT_EQ(t->redTermWin->toPlainText(), before);

    // Pasting several lines sends each as its own command, the last piece stays typed.
    s.Sim.ClearReceived();
    t->PasteCommands(".pos\r\nVER_\nSTA");
    ASSERT_TRUE(WaitUntil([t] { return !t->LinesPending(); }));
    EXPECT_TRUE(Received(s.Sim, ".pos\rVER_\r", 2000));
    EXPECT_EQ(t->edtSavedCmd->text(), "STA");
    EXPECT_TRUE(t->LastLine().endsWith(">STA"));
    QTest::keyClick(t->redTermWin, Qt::Key_Return);
    EXPECT_TRUE(Received(s.Sim, ".pos\rVER_\rSTA\r", 2000));
    EXPECT_EQ(t->History.mid(t->History.size() - 3), (QStringList{".pos", "VER_", "STA"}));

    // Its output can be copied and selected whole, never cut or pasted into.
    ASSERT_TRUE(WaitUntil([t] { return !t->Busy(); }));
    s.Main.Mdi()->setActiveSubWindow(t->Frame());
    t->redTermWin->setFocus();
    s.Main.EditSelectAllExecute();
    QApplication::clipboard()->setText("text");
    s.Main.UpdateCommandStates();
    EXPECT_TRUE(t->redTermWin->textCursor().hasSelection());
    EXPECT_TRUE(s.Main.Action("EditCopy1")->isEnabled());
    EXPECT_TRUE(s.Main.Action("EditSelectAll")->isEnabled());
    EXPECT_FALSE(s.Main.Action("EditCut1")->isEnabled());
    EXPECT_FALSE(s.Main.Action("EditPaste1")->isEnabled());
}

namespace {

// Records what the progress display is shown while a file is sent, and presses Cancel when it
// shows the line CancelAt.
struct WatchingProgress : IProgress {
    WatchingProgress() : Before(SetProgress(this)) {
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            if (!Status) return;
            const std::string now = Status->TransferStatusText();
            if (Seen.empty() || Seen.back() != now) Seen.push_back(now);
            if (now == CancelAt) Status->RequestCancel();
        });
    }
    ~WatchingProgress() override { SetProgress(Before); }
    void ShowProgress(ITransferStatus& status, int64_t total, const std::string& title, int) override {
        Status = &status;
        Total = total;
        Title = title;
        Poll.start(0);
    }
    void HideProgress() override {
        Poll.stop();
        Status = nullptr;
        ++Hidden;
    }
    bool CancelDeclined() const override { return false; }

    IProgress* Before;
    ITransferStatus* Status = nullptr;
    QTimer Poll;
    std::vector<std::string> Seen;
    std::string CancelAt, Title;
    int64_t Total = 0;
    int Hidden = 0;
};

// The formats the pane draws a line with: (start, length, colour) of each range.
std::vector<std::tuple<int, int, QColor>> LineFormats(const QTextBlock& block) {
    std::vector<std::tuple<int, int, QColor>> ranges;
    if (!block.isValid()) return {{-1, -1, QColor()}};
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        ranges.emplace_back(r.start, r.length, r.format.foreground().color());
    return ranges;
}

QTextBlock BlockWith(QPlainTextEdit* pane, const QString& text) {
    for (QTextBlock b = pane->document()->firstBlock(); b.isValid(); b = b.next())
        if (b.text() == text) return b;
    return {};
}

}  // namespace

TEST(Terminal, CaretKeysEditTheCommandAndCtrlLClears) {
    TerminalShell s;
    TTerminal* t = s.Open();
    s.Type(t, ".ver");
    const QString prompt = t->LastLine();
    ASSERT_TRUE(prompt.endsWith(">"));
    auto keys = [t](std::initializer_list<Qt::Key> list) {
        for (Qt::Key k : list) QTest::keyClick(t->redTermWin, k);
    };
    QTest::keyClicks(t->redTermWin, "VR_");
    keys({Qt::Key_Left, Qt::Key_Left});
    EXPECT_EQ(t->redTermWin->textCursor().positionInBlock(), prompt.size() + 1);  // after the V
    QTest::keyClicks(t->redTermWin, "E");
    keys({Qt::Key_Home, Qt::Key_Left, Qt::Key_Backspace});  // the caret stays out of the output
    EXPECT_EQ(t->LastLine(), prompt + "VER_");
    keys({Qt::Key_Delete});
    QTest::keyClicks(t->redTermWin, "x");
    keys({Qt::Key_End, Qt::Key_Right});
    QTest::keyClicks(t->redTermWin, "yy");
    keys({Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Delete, Qt::Key_Home, Qt::Key_Delete});
    QTest::keyClicks(t->redTermWin, "V");
    EXPECT_EQ(t->edtSavedCmd->text(), "VER_");
    EXPECT_EQ(t->LastLine(), prompt + "VER_");
    EXPECT_EQ(t->redTermWin->textCursor().positionInBlock(), prompt.size() + 1);
    s.Sim.ClearReceived();
    QTest::keyClick(t->redTermWin, Qt::Key_Return);  // the whole line goes, wherever the caret is
    EXPECT_TRUE(s.Sim.WaitReceived("VER_\r", 2000));
    ASSERT_TRUE(WaitUntil([t] { return !t->Busy(); }));
    EXPECT_EQ(s.Sim.Received(), "VER_\r");
    keys({Qt::Key_Up, Qt::Key_Left, Qt::Key_Backspace});  // history still works, and is edited
    EXPECT_EQ(t->edtSavedCmd->text(), "VE_");

    // Ctrl+L leaves the last line: the prompt and the command being typed.
    const QString last = t->LastLine();
    ASSERT_GT(t->redTermWin->document()->blockCount(), 3);
    QTest::keyClick(t->redTermWin, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(t->redTermWin->toPlainText(), last);
    EXPECT_EQ(t->redTermWin->textCursor().positionInBlock(), last.size() - 1);
    QTest::keyClicks(t->redTermWin, "R");
    EXPECT_EQ(t->edtSavedCmd->text(), "VER_");
    s.Type(t, "");
    // The same from the main window's Edit menu.
    s.Main.Mdi()->setActiveSubWindow(t->Frame());
    s.Main.UpdateCommandStates();
    ASSERT_TRUE(s.Main.Action("EditClear")->isEnabled());
    s.Main.Action("EditClear")->trigger();
    EXPECT_EQ(t->redTermWin->document()->blockCount(), 1);
    EXPECT_EQ(t->LastLine(), prompt);
}

TEST(Terminal, HexViewAndTimeStampsInThePane) {
    TerminalShell s;
    TTerminal* t = s.Open();
    EXPECT_FALSE(t->actHexView->isChecked());
    EXPECT_FALSE(t->actTimeStamps->isChecked());
    EXPECT_EQ(TTerminal::HexRows(">\r\n\x01 OK"),
              QString("3E 0D 0A").leftJustified(49) + ">..\n" + QString("01 20 4F 4B").leftJustified(49) + ". OK\n");
    EXPECT_EQ(TTerminal::HexRows(std::string(17, 'a')).count('\n'), 2);  // 16 bytes a row

    t->actHexView->trigger();
    s.Sim.ClearReceived();
    s.Type(t, ".ver");
    EXPECT_EQ(s.Sim.Received(), ".ver\r");  // what is sent stays as it was
    const QString pane = t->redTermWin->toPlainText();
    EXPECT_TRUE(pane.contains("4B 4F 52 56 45 58 49 41")) << pane.toStdString();  // "KORVEXIA"
    EXPECT_TRUE(t->LastLine().isEmpty());  // the next command is typed on a line of its own
    const QTextBlock promptRow = t->redTermWin->document()->lastBlock().previous();
    EXPECT_TRUE(promptRow.text().endsWith(">")) << promptRow.text().toStdString();
    EXPECT_TRUE(promptRow.text().contains("3E ")) << promptRow.text().toStdString();

    // The bytes as the line delivered them, not the pane's text with the LF added to its CR.
    t->AppendOutput("A\r\n", "A\r");
    EXPECT_TRUE(t->redTermWin->toPlainText().contains(QString("41 0D").leftJustified(49) + "A."));
    EXPECT_FALSE(t->redTermWin->toPlainText().contains("41 0D 0A"));

    // Time stamps, on top of the text view; the choice is what the next terminal starts with.
    t->actHexView->trigger();
    t->actTimeStamps->trigger();
    s.Type(t, ".ver");
    const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d KORVEXIA QRX Robot Controller$",
                                     QRegularExpression::MultilineOption);
    EXPECT_TRUE(stamped.match(t->redTermWin->toPlainText()).hasMatch()) << t->redTermWin->toPlainText().toStdString();
    TTerminal* next = s.Open();
    EXPECT_TRUE(next->PaneTimeStamps);
    EXPECT_TRUE(next->actTimeStamps->isChecked());
    EXPECT_FALSE(next->HexView);
}

TEST(Terminal, RejectedCommandsAreMarkedInTheWarningColour) {
    struct Case {
        const char* Personality;
        const char* Command;
        QString Reason;
        int Chunks;  // pieces each answer comes in: the error prompt may be split
    };
    const Case cases[] = {
        {"korvexia", "BOGUS", "BOGUS: no such command", 1},
        {"korvexia", "BOGUS", "BOGUS: no such command", 7},
        {"framework-legacy", "VER_", "ERROR 4: unknown command", 1},  // an echoing controller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Personality) + " in " + std::to_string(c.Chunks));
        TerminalShell s(c.Personality);
        s.Sim.SetAnswer("BOGUS", "\r\nBOGUS: no such command\r\n?");
        s.Sim.SetChunks(c.Chunks, 15);
        TTerminal* t = s.Open();
        EXPECT_TRUE(t->actMarkErrors->isChecked());
        s.Type(t, ".ver");
        const QString accepted = t->redTermWin->document()->lastBlock().previous().text();
        s.Type(t, c.Command);
        EXPECT_TRUE(t->ReplyRejected);
        QTest::keyClicks(t->redTermWin, "ab");  // typed after the "?": not marked
        EXPECT_TRUE(t->redTermWin->toPlainText().endsWith(c.Reason + "\n?ab"))  // the text as it came
            << t->redTermWin->toPlainText().toStdString();
        const QColor warning = TTerminal::WarningColour();
        using Ranges = std::vector<std::tuple<int, int, QColor>>;
        const QTextBlock reason = BlockWith(t->redTermWin, c.Reason);
        ASSERT_TRUE(reason.isValid());
        EXPECT_EQ(LineFormats(reason), (Ranges{{0, int(c.Reason.size()), warning}}));
        EXPECT_EQ(LineFormats(t->redTermWin->document()->lastBlock()), (Ranges{{0, 1, warning}}));
        EXPECT_TRUE(LineFormats(BlockWith(t->redTermWin, accepted)).empty()) << accepted.toStdString();

        t->actMarkErrors->trigger();  // off: every line plain
        EXPECT_TRUE(LineFormats(reason).empty());
        EXPECT_TRUE(LineFormats(t->redTermWin->document()->lastBlock()).empty());
        t->actMarkErrors->trigger();  // and on again
        EXPECT_EQ(LineFormats(reason), (Ranges{{0, int(c.Reason.size()), warning}}));
    }
}

TEST(Terminal, SendFileSendsEachLineAfterThePrompt) {
    TerminalShell s;
    s.Sim.SetAnswer("BOGUS", "\r\n?");
    s.Sim.SetReplyDelay(30);  // a sender that did not wait would have the next line out by then
    TTerminal* t = s.Open();
    const QString path = s.Docs.path() + "/commands.txt";
    ASSERT_TRUE(WriteAll(path, ".ver\r\n\r\nVER_\n  \nSTA_\n"));
    WatchingProgress progress;
    s.Sim.ClearReceived();
    static QString chosen;
    chosen = path;
    const ScopedOverride ask(TTerminal::AskSendFile, [](QWidget*) { return chosen; });
    t->actSendFile->trigger();
    ASSERT_TRUE(WaitUntil([t] { return !t->SendingFile; }));
    EXPECT_EQ(s.Sim.Received(), ".ver\rVER_\rSTA_\r");
    const QString pane = t->redTermWin->toPlainText();
    // Each line follows the prompt that ended the reply before it.
    const qsizetype version = pane.indexOf("KORVEXIA QRX Robot Controller\n>VER_\n");
    EXPECT_GE(version, 0) << pane.toStdString();
    EXPECT_GT(pane.indexOf(QRegularExpression("QRX-RBT[^\n]*\n>STA_\n")), version) << pane.toStdString();
    EXPECT_EQ(progress.Title, "Sending [commands.txt]");
    EXPECT_EQ(progress.Total, 5 + 5 + 5);
    EXPECT_EQ(progress.Seen, (std::vector<std::string>{"Line 1 of 3", "Line 2 of 3", "Line 3 of 3"}));
    EXPECT_EQ(progress.Hidden, 1);
    EXPECT_FALSE(t->SendingFile);
    EXPECT_EQ(t->History.size(), 0);  // the file's lines are not typed commands

    // Cancel stops it before the next line.
    s.Sim.ClearReceived();
    progress.CancelAt = "Line 2 of 3";
    EXPECT_EQ(SendAndWait(t, path), TTerminal::SendResult::Cancelled);
    EXPECT_EQ(s.Sim.Received().rfind(".ver\r", 0), 0u);
    EXPECT_EQ(s.Sim.Received().find("STA_"), std::string::npos);
    EXPECT_EQ(progress.Hidden, 2);
    progress.CancelAt.clear();

    // A refused line asks whether to go on.
    ASSERT_TRUE(WriteAll(path, ".ver\nBOGUS\nSTA_\n"));
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        s.Sim.ClearReceived();
        s.Prompts.Script = {answer};
        const TTerminal::SendResult result = SendAndWait(t, path);
        EXPECT_EQ(s.Prompts.Questions.back(), "The target refused line 2 of 3 (BOGUS). Go on with the next line?");
        EXPECT_EQ(result, answer == Answer::No ? TTerminal::SendResult::Refused : TTerminal::SendResult::Done);
        EXPECT_EQ(s.Sim.Received(), answer == Answer::No ? ".ver\rBOGUS\r" : ".ver\rBOGUS\rSTA_\r");
    }
}

TEST(Terminal, SendFileStopsFromTheProgressWindow) {
    TerminalShell s;
    TTerminal* t = s.Open();
    s.Sim.SetChunks(3, 150);  // each line's answer outlasts a refresh of the progress window
    const QString path = s.Docs.path() + "/commands.txt";
    ASSERT_TRUE(WriteAll(path, ".ver\nVER_\nSTA_\n"));
    ProgressWindow progress;
    TProgForm& window = progress.Window;
    // Cancel is pressed while line 1 waits (and declined), then while line 2 waits.
    s.Prompts.Script = {Answer::No, Answer::Yes};
    std::vector<QString> pressedAt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString line = window.Label3->text();
        if (window.isVisible() && (line == "Line 1 of 3" || line == "Line 2 of 3") &&
            (pressedAt.empty() || pressedAt.back() != line)) {
            pressedAt.push_back(line);
            QTest::mouseClick(window.bCancel, Qt::LeftButton);
        }
    });
    watch.start(5);
    s.Sim.ClearReceived();
    const TTerminal::SendResult result = SendAndWait(t, path);
    watch.stop();
    EXPECT_EQ(result, TTerminal::SendResult::Cancelled);
    EXPECT_EQ(pressedAt, (std::vector<QString>{"Line 1 of 3", "Line 2 of 3"}));
    EXPECT_EQ(s.Sim.Received(), ".ver\rVER_\r");
    EXPECT_EQ(s.Prompts.Questions.back(), "Cancel current operation. Are you sure?");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Sending [commands.txt]");
}

TEST(Terminal, SendFileSaysWhatWentWrong) {
    TerminalShell s;
    TTerminal* t = s.Open();
    const QString folder = s.Docs.path();
    ASSERT_TRUE(WriteAll(folder + "/binary.bin", std::string("VER_\0\x01", 6)));
    ASSERT_TRUE(WriteAll(folder + "/control.bin", "VER_\r\nSTA_\x04\x11\x08\r\n"));
    ASSERT_TRUE(WriteAll(folder + "/high.bin", "V\xF0\xF1\xF2\xF3\r\n"));
    ASSERT_TRUE(WriteAll(folder + "/empty.txt", "\r\n \n"));
    struct Case {
        QString File;
        TTerminal::SendResult Result;
        std::string Message;
    };
    const Case cases[] = {
        {"missing.txt", TTerminal::SendResult::Unreadable, "Cannot read the file " + folder.toStdString() + "/missing.txt: "},
        {"binary.bin", TTerminal::SendResult::Unreadable, "The file " + folder.toStdString() + "/binary.bin is not a text file"},
        {"control.bin", TTerminal::SendResult::Unreadable,
         "The file " + folder.toStdString() + "/control.bin is not a text file (it holds the control byte 0x04 at offset 10)"},
        {"high.bin", TTerminal::SendResult::Unreadable,
         "The file " + folder.toStdString() + "/high.bin is not a text file (most of its bytes are above 127)"},
        {"empty.txt", TTerminal::SendResult::Done, "The file " + folder.toStdString() + "/empty.txt has no lines to send."},
        {"", TTerminal::SendResult::Unreadable, "Cannot read the file " + folder.toStdString() + "/: "},  // a folder
    };
    s.Sim.ClearReceived();
    for (const Case& c : cases) {
        EXPECT_EQ(SendAndWait(t, folder + "/" + c.File), c.Result) << c.Message;
        ASSERT_FALSE(s.Prompts.Messages.empty());
        EXPECT_EQ(s.Prompts.Messages.back().rfind(c.Message, 0), 0u) << s.Prompts.Messages.back();
    }
    EXPECT_EQ(s.Sim.Received(), "");

    // The adapter pulled after the first line.
    ASSERT_TRUE(WriteAll(folder + "/lines.txt", ".ver\nVER_\nSTA_\n"));
    t->Connection()->TerminalTimeout = 10000;  // the loss, not a time-out, ends the wait
    s.Sim.SetDisconnectAfter(s.Sim.Commands() + 1);
    EXPECT_EQ(SendAndWait(t, folder + "/lines.txt"), TTerminal::SendResult::Lost);
    EXPECT_NE(s.Prompts.Messages.back().find("The connection to the target was lost"), std::string::npos)
        << s.Prompts.Messages.back();
    EXPECT_FALSE(t->SendingFile);
}

// A stop of the target ends a pasted list and a file being sent before their next line,
// whichever window sends the stop (the progress window holds the focus while a file goes),
// and the main window's Stop works whatever window is active.
TEST(Terminal, AStopEndsPastedCommands) {
    TerminalShell s;
    TTerminal* t = s.Open();
    // The first command answers only when its move ends: the stop's prompt ends it.
    s.Sim.SetAnswer(".pos", "\r\nmoving");
    s.Sim.ClearReceived();
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (s.Sim.Received().find(".pos\r") == std::string::npos) return;
        stop.stop();
        ConnectionList()->StopAll();
    });
    stop.start(5);
    t->PasteCommands(".pos\r\nVER_\r\nSTA_\r\n");
    EXPECT_TRUE(WaitUntil([t] { return !t->LinesPending() && !t->Busy(); }));
    const std::string sent = s.Sim.Received();
    EXPECT_EQ(sent.rfind(".pos\r", 0), 0u) << sent;
    EXPECT_NE(sent.find("STP_\r"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("VER_"), std::string::npos) << sent;
    EXPECT_NE(t->redTermWin->toPlainText().indexOf("ended before line 2 of 3"), -1);
}

TEST(Terminal, AStopFromTheProgressWindowEndsAFileBeingSent) {
    TerminalShell s;
    TTerminal* t = s.Open();
    s.Sim.SetAnswer(".ver", "\r\nmoving");  // answered when the move ends: the stop ends it
    const QString path = s.Docs.path() + "/commands.txt";
    ASSERT_TRUE(WriteAll(path, ".ver\nVER_\nSTA_\n"));
    ProgressWindow progress;
    TProgForm& window = progress.Window;
    s.Sim.ClearReceived();
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (s.Sim.Received().find(".ver\r") == std::string::npos) return;
        stop.stop();
        QTest::keyClick(&window, Qt::Key_F9);  // F9 where the focus is while a file goes
    });
    stop.start(5);
    EXPECT_EQ(SendAndWait(t, path), TTerminal::SendResult::Stopped);
    const std::string sent = s.Sim.Received();
    EXPECT_NE(sent.find(".ver\r"), std::string::npos) << sent;
    EXPECT_NE(sent.find("STP_\r"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("VER_"), std::string::npos) << sent;
    EXPECT_NE(s.Prompts.Messages.back().find("stopped before line 2 of 3"), std::string::npos);

    // An editor in front: Stop is there all the same.
    s.Main.NewChild(ktTextEditor);
    s.Main.CommandStatesChanged();
    EXPECT_TRUE(s.Main.Action("actStopAll")->isEnabled());
}
