// The diagnostics window, the status panel and the control panel as real windows offscreen,
// on a simulated controller that gives fixed answers where a test needs particular ones.
// The windows' timers are set to an hour: the tests drive each tick themselves.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <ostream>
#include <functional>
#include <set>

#include "../support/ShellSupport.h"
#include "ControllerSim.h"
#include "connections/ConnectionSpec.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "shell/TMainForm.h"
#include "tools/StatusWord.h"
#include "tools/ui/TAxisRow.h"
#include "tools/ui/TControlForm.h"
#include "tools/ui/TDiagnostic.h"
#include "tools/ui/TStripChart.h"
#include "tools/ui/TUpDown.h"
#include "tools/ui/TfrmStatus.h"
#include "shell/KeyRepeat.h"

// Texts of the windows read as text when a check fails.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// Waits until the window's work on the line thread has ended and its results are shown.
void Settle(const TBaseConnectionForm* w) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->IsConnecting() && !w->IsLineRunning(); }, 10000));
}

// The program's windows on a simulated controller named "robot", the default connection.
struct ToolsShell : TestShell {
    explicit ToolsShell(const char* personality = "korvexia") : Sim(personality) {
        WithProgramKinds();
        Settings()->WriteInteger("Preferences", "DiagnosticPeriod", 3600000);
        EXPECT_TRUE(Sim.Start());
        DefaultConnectionTo(Sim, "robot");
        Answer(".pos", "T=0\r\nR=0\r\nZ=0");  // a robot of three axes; tests may change it
        Main.show();
    }
    // The windows go while the simulator still answers.
    ~ToolsShell() {
        for (QMdiSubWindow* w : Main.Mdi()->subWindowList()) delete w;
    }

    template <class W>
    W* Open(int kind) {
        auto* w = qobject_cast<W*>(Bound(Main.NewChild(kind)));
        EXPECT_NE(w, nullptr);
        if (w) Settle(w);  // the window's first work on the line has ended
        return w;
    }
    // From now on the controller answers the exact command line with text and its prompt.
    void Answer(const std::string& line, const std::string& text) {
        std::string prompt;
        Sim.WithFirmware([&](sim::Firmware& f) { prompt = f.PromptText(); });
        Sim.SetAnswer(line, "\r\n" + text + prompt);
    }
    // What the host sent since the last call.
    std::string Sent() {
        const std::string sent = Sim.Received();
        Sim.ClearReceived();
        return sent;
    }

    ControllerSim Sim;
};

// One timer tick of a window, with its work on the line done.
template <class W>
void Refresh(W* w) {
    w->Timer1Timer();
    Settle(w);
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

int ImageOf(const QTreeWidget* list, int row) {
    return list->topLevelItem(row)->data(0, TDiagnostic::ImageRole).toInt();
}

void DoubleClick(QTreeWidget* list, int row) {
    const QRect at = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
}

// Types text into a box, as a technician does, replacing what it held.
void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace

// --- The diagnostics window -----------------------------------------------------------------

TEST(Diagnostics, ListsTheAxesInputsAndOutputsOfAKorvexiaTarget) {
    ToolsShell s;
    s.Answer(".in", "1:VAC1=1\r\n2:WAFER=0");
    s.Answer(".out", "1:VAC1_ON=1");
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    EXPECT_EQ(w->KindTag(), 4);
    EXPECT_EQ(w->Timer1.interval(), 3600000);  // "DiagnosticPeriod"
    EXPECT_EQ(w->windowTitle(), "Diagnostics: robot");
    QStringList tabs;
    for (int i = 0; i < w->Tabs->count(); ++i) tabs << w->Tabs->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Axes", "Inputs", "Outputs", "All"}));
    EXPECT_EQ(w->Tabs->currentWidget(), w->Axes);
    EXPECT_EQ(w->ActivePageTag(), 2);
    EXPECT_EQ(w->AxesListView->headerItem()->text(1), "Position");
    EXPECT_EQ(w->AxesListView->columnWidth(0), 158);
    EXPECT_EQ(Column(w->AxesListView, 0), (QStringList{"T", "R", "Z"}));
    EXPECT_EQ(Column(w->AxesListView, 1), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(ImageOf(w->AxesListView, 0), 3);
    EXPECT_EQ(Column(w->AllListView, 0),
              (QStringList{"  ______ AXES ______", "T", "R", "Z", "  ______ INPUTS ______",
                           "1:VAC1", "2:WAFER", "  ______ OUTPUTS ______", "1:VAC1_ON"}));
    EXPECT_EQ(ImageOf(w->AllListView, 0), -1);
    EXPECT_EQ(ImageOf(w->AllListView, 1), 3);
    EXPECT_EQ(w->Charts.size(), 3u);
    // Running; Pause and Run take turns.
    EXPECT_EQ(w->PanelText(1), "Running...");
    EXPECT_FALSE(w->btRun->isEnabled());
    w->btPause->click();
    EXPECT_EQ(w->PanelText(1), "Paused...");
    EXPECT_TRUE(w->btRun->isEnabled());
    w->btRun->click();
    EXPECT_EQ(w->PanelText(1), "Running...");
}

TEST(Diagnostics, AnyOtherTargetLeavesTheWindowOnNone) {
    ToolsShell s("framework-current");
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    EXPECT_EQ(w->cbConnections->currentIndex(), 0);
    EXPECT_EQ(w->Connection(), nullptr);
    EXPECT_EQ(w->windowTitle(), "Diagnostics: [none]");
    for (QTreeWidget* list : {w->AxesListView, w->InpsListView, w->OutsListView, w->AllListView})
        EXPECT_EQ(list->topLevelItemCount(), 0) << list->objectName().toStdString();
    EXPECT_EQ(w->PanelText(1), "");
}

// The adapter is pulled and plugged in again: the window polls again on its own; another
// kind of controller on the same adapter is let go of, and gets none of a KORVEXIA's polls.
// Unplugged and plugged in again, a polling window polls again. A controller of another kind
// on the same adapter that the window does not speak to gets none of its polls, and the
// window lets go of it.
template <typename W>
void ReplugResumes(int kind, const char* poll, const std::function<void(W*)>& prepare, bool otherKindLetGo) {
    ToolsShell s;
    const std::string link = (s.Docs.path() + "/ttyROBOT").toStdString();
    ASSERT_TRUE(s.Sim.SetLinkPath(link));
    Settings()->WriteString("Connections", "robot", ConnectionSpec::Serial(link, 115200).Format());
    ConnectionList()->RefreshConnections();
    auto* w = s.Open<W>(kind);
    ASSERT_NE(w->Connection(), nullptr);
    if (prepare) prepare(w);
    TConnectionObject* c = w->Connection();
    auto unplug = [c](ControllerSim& sim) {
        sim.Disconnect();
        return WaitUntil([c] { return c->WaitingForDevice(); }, 5000);
    };

    ASSERT_TRUE(unplug(s.Sim));
    ASSERT_TRUE(s.Sim.Reconnect());
    ASSERT_TRUE(WaitUntil([c] { return !c->ReconnectedAt.empty(); }, 10000));
    Settle(w);
    s.Sent();  // the identification
    Refresh(w);
    EXPECT_NE(s.Sent().find(poll), std::string::npos);
    if (!otherKindLetGo) return;

    ASSERT_TRUE(unplug(s.Sim));
    ControllerSim other("framework-current");
    ASSERT_TRUE(other.Start());
    QFile::remove(QString::fromStdString(link));
    ASSERT_TRUE(other.SetLinkPath(link));
    ASSERT_TRUE(WaitUntil([w] { return w->cbConnections->currentIndex() == 0; }, 10000));
    Settle(w);
    EXPECT_EQ(w->Connection(), nullptr);
    Refresh(w);
    // Identification only: none of the window's lists or polls.
    for (const char* command : {".in\r", ".out\r", ".err"})
        EXPECT_EQ(other.Received().find(command), std::string::npos) << command << " in " << other.Received();
}

TEST(ToolsWindows, AReplugResumesEachWindowAndAnotherKindIsLetGo) {
    {
        SCOPED_TRACE("diagnostics");
        ReplugResumes<TDiagnostic>(ktDiagnostics, ".pos", {}, true);
    }
    {
        SCOPED_TRACE("status panel");
        ReplugResumes<TfrmStatus>(ktStatus, "STA_", [](TfrmStatus* w) { w->RobotPage.Continuous->setChecked(true); },
                                  false);
    }
    {
        SCOPED_TRACE("control panel");
        ReplugResumes<TControlForm>(ktControlPanel, ".pos", {}, false);
    }
}

// A controller switched off and on: silent for a while, then its banner. The window's next
// poll finds it answering again; the target is identified before the poll after it, and the
// windows are told. A short silence (a command that took long) is no restart.
TEST(Diagnostics, AControllerThatAnswersAgainAfterASilenceIsIdentifiedAgain) {
    ToolsShell s;
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    TConnectionObject* c = w->Connection();
    ASSERT_NE(c, nullptr);
    int told = 0, kind = -1;
    QObject::connect(c, &TConnectionObject::answeredAgain, w, [&](const std::string&, int k) { ++told, kind = k; });
    for (const int quietMs : {300, 1500}) {
        SCOPED_TRACE(quietMs);
        Refresh(w);
        s.Sent();
        s.Sim.Restart(quietMs, true);
        Refresh(w);
        ASSERT_TRUE(WaitUntil(
            [&] {
                Refresh(w);
                return !w->Model.Silent;
            },
            10000));
        Refresh(w);
        const std::string after = s.Sent();
        if (quietMs < TargetSilence::RestartMs) {
            EXPECT_EQ(told, 0);
            EXPECT_EQ(after.find(".ver"), std::string::npos) << after;
        } else {
            EXPECT_TRUE(WaitUntil([&] { return told == 1; }, 5000));
            EXPECT_EQ(kind, tkKorvexia);
            // Identified again, and the window's polls go on after it.
            ASSERT_NE(after.find(".ver"), std::string::npos) << after;
            EXPECT_NE(after.find(".pos", after.find(".ver")), std::string::npos) << after;
        }
    }
    EXPECT_EQ(Column(w->AxesListView, 0), (QStringList{"T", "R", "Z"}));
    EXPECT_TRUE(w->Timer1.isActive());
}

TEST(Diagnostics, AnAxisWithoutAPositionKeepsItsRowWhileTheOthersUpdate) {
    ToolsShell s;
    // Optional axes the robot lacks ("_NA" when the lists are learnt) get no row, as on the
    // control panel.
    s.Answer(".pos", "T=5\r\nR=6\r\nZ=7\r\nk=_NA\r\nc=_NA");
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    Refresh(w);
    EXPECT_EQ(Column(w->AxesListView, 0), (QStringList{"T", "R", "Z"}));
    s.Answer(".pos", "T=100\r\nR=_NA\r\nZ=-300\r\nk=_NA\r\nc=_NA");
    s.Answer(".err", "T=1\r\nR=2\r\nZ=-3\r\nk=0\r\nc=0");
    Refresh(w);
    EXPECT_EQ(Column(w->AxesListView, 1), (QStringList{"100", "6", "-300"}));
    EXPECT_EQ(Column(w->AxesListView, 2), (QStringList{"1", "0", "-3"}));
    // A value the controller does not have leaves the row too.
    s.Answer(".pos", "T=-99999999\r\nR=_NA\r\nZ=7\r\nk=_NA\r\nc=_NA");
    Refresh(w);
    EXPECT_EQ(Column(w->AxesListView, 1), (QStringList{"100", "6", "7"}));
    // The charts get the positions that were read, and nothing for the axis that had none.
    ASSERT_EQ(w->Histories.size(), 3u);
    EXPECT_EQ(w->Histories[0].Samples().size(), 2u);
    EXPECT_EQ(w->Histories[1].Samples().size(), 1u);
    EXPECT_EQ(w->Histories[2].Samples().size(), 3u);
    EXPECT_EQ(w->Histories[2].Samples().back().Value, 7);
    EXPECT_TRUE(w->Timer1.isActive());
}

// A silent target is pinged once a tick, and its lists are kept (and said to be stale) until
// it answers again; then they are learnt anew.
TEST(Diagnostics, ASilentTargetKeepsItsListsUntilItAnswers) {
    ToolsShell s;
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    Refresh(w);
    const QStringList axes = Column(w->AxesListView, 0);
    ASSERT_FALSE(axes.isEmpty());
    s.Sim.SetSilent(true);
    s.Sent();
    Refresh(w);
    EXPECT_EQ(s.Sent(), "\r");  // the ping, and nothing else
    EXPECT_EQ(w->PanelText(1), "No reply from the target");
    EXPECT_EQ(Column(w->AxesListView, 0), axes);
    s.Sim.SetSilent(false);
    Refresh(w);
    EXPECT_EQ(w->PanelText(1), "Running...");
    EXPECT_EQ(Column(w->AxesListView, 0), axes);
}

// Closing a window whose periodic read waits for a silent target asks nothing: the read is
// cancelled at once and the window goes. Work that changes the robot asks first.
TEST(Diagnostics, ClosingDuringATickAsksNothingAndDoesNotWaitForTheTarget) {
    ToolsShell s;
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    Refresh(w);
    s.Sim.SetSilent(true);
    w->Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Connection()->JobRunning(); }, 2000));
    QPointer<QMdiSubWindow> frame = w->Frame();
    frame->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 2000));
    EXPECT_TRUE(s.Prompts.Questions.empty());
}

TEST(Diagnostics, InputsShowTheirReadings) {
    ToolsShell s;
    s.Answer(".in", "VAC1=1\r\nWAFER=-1\r\nDOOR=0\r\nLEVEL=512");
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    w->Tabs->setCurrentWidget(w->Inputs);
    Refresh(w);
    struct Case {
        int row;
        int image;
        const char* caption;
    } cases[] = {{0, 1, "VAC1"}, {1, 5, "WAFER -1"}, {2, 0, "DOOR"}, {3, 1, "LEVEL 512"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(ImageOf(w->InpsListView, c.row), c.image);
        EXPECT_EQ(w->InpsListView->topLevelItem(c.row)->text(0), c.caption);
    }
}

TEST(Diagnostics, OutputsFlipEachWay) {
    ToolsShell s;
    s.Answer(".out", "1:VAC1_ON=1\r\n2:LAMP=0");
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    w->Tabs->setCurrentWidget(w->Outputs);
    Refresh(w);
    ASSERT_EQ(ImageOf(w->OutsListView, 0), 1);
    s.Sent();
    DoubleClick(w->OutsListView, 0);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".out 1 0\r");
    EXPECT_EQ(ImageOf(w->OutsListView, 0), 0);
    EXPECT_TRUE(w->OutsListView->selectedItems().isEmpty());
    DoubleClick(w->OutsListView, 0);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".out 1 1\r");
    EXPECT_EQ(ImageOf(w->OutsListView, 0), 1);
    // The space bar does the same; other typed characters do nothing at all.
    w->OutsListView->setCurrentItem(w->OutsListView->topLevelItem(1));
    QTest::keyClick(w->OutsListView, Qt::Key_L);
    EXPECT_EQ(w->OutsListView->currentItem(), w->OutsListView->topLevelItem(1));
    QTest::keyClick(w->OutsListView, Qt::Key_Space);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".out 2 1\r");
    // In the "All" list only rows of the outputs section switch; any other is deselected.
    w->Tabs->setCurrentWidget(w->TabSheet1);
    DoubleClick(w->AllListView, w->Model.FirstAxisRow);
    Settle(w);
    EXPECT_TRUE(w->AllListView->selectedItems().isEmpty());
    DoubleClick(w->AllListView, w->Model.FirstOutputRow + 1);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".out 2 1\r");
    EXPECT_TRUE(s.Prompts.Messages.empty());
}

TEST(Diagnostics, AnOutputWithoutANumberIsNotSwitched) {
    ToolsShell s;
    s.Answer(".out", "LAMP=0");
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    w->Tabs->setCurrentWidget(w->Outputs);
    s.Sent();
    w->OutsListView->setCurrentItem(w->OutsListView->topLevelItem(0));
    QTest::keyClick(w->OutsListView, Qt::Key_Space);
    Settle(w);
    ASSERT_EQ(s.Prompts.Messages.size(), 1u);
    EXPECT_NE(s.Prompts.Messages[0].find("\"LAMP\" does not start with an output number"),
              std::string::npos);
    w->Connection()->Execute("\r", 300);  // everything sent before this has arrived
    EXPECT_EQ(s.Sent(), "\r");
}

TEST(Diagnostics, ARefusedQueryStopsTheRefreshUntilRun) {
    ToolsShell s;
    s.Answer(".in", "?");
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    w->Tabs->setCurrentWidget(w->Inputs);
    Refresh(w);
    EXPECT_TRUE(w->Model.Stopped);
    EXPECT_FALSE(w->Timer1.isActive());
    EXPECT_EQ(w->PanelText(1), "Paused...");
    ASSERT_TRUE(w->btRun->isEnabled());
    w->btRun->click();
    EXPECT_FALSE(w->Model.Stopped);
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->PanelText(1), "Running...");
}

TEST(Diagnostics, TheAllPageRefreshesOneSectionATick) {
    ToolsShell s;
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    w->Tabs->setCurrentWidget(w->TabSheet1);
    s.Sent();
    for (const char* expected : {"\r.pos\r.err\r", "\r.in\r", "\r.out\r", "\r.pos\r.err\r"}) {
        Refresh(w);
        EXPECT_EQ(s.Sent(), expected);
    }
    EXPECT_EQ(w->Model.AllPageTurn, 4);
}

TEST(Diagnostics, F9StopsEveryTargetFromTheAllListOnly) {
    ToolsShell s;
    auto* w = s.Open<TDiagnostic>(ktDiagnostics);
    // The main window's own F9 is left out, to see what the window itself does.
    QAction* stop = s.Main.Action("actStopAll");
    const QKeySequence mainKey = stop->shortcut();
    stop->setShortcut({});
    s.Sent();
    QTest::keyClick(w->AxesListView, Qt::Key_F9);
    w->Connection()->Execute("\r", 300);
    EXPECT_EQ(s.Sent(), "\r");
    w->Tabs->setCurrentWidget(w->TabSheet1);
    QTest::keyClick(w->AllListView, Qt::Key_F9);
    EXPECT_TRUE(s.Sim.WaitReceived("STP_\r", 2000));
    // With the main window's F9 in place the stop still goes out once, not twice.
    stop->setShortcut(mainKey);
    w->Connection()->Execute("\r", 300);
    s.Sent();
    w->AllListView->setFocus();
    QTest::qWait(KeyRepeat::GapMs + 10);  // a press right after a release is the same hold
    QTest::keyClick(w->AllListView, Qt::Key_F9);
    w->Connection()->Execute("\r", 300);
    EXPECT_EQ(Count(s.Sent(), "STP_\r"), 1);
}

// --- The status panel -----------------------------------------------------------------------

TEST(StatusPanel, ShowsTheWordBitByBitOnThePageOfTheTarget) {
    struct Case {
        const char* personality;
        bool robot;
    } cases[] = {{"korvexia", true}, {"korvexia-prealigner", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.personality);
        ToolsShell s(c.personality);
        s.Answer("STA_", "0A04");
        auto* w = s.Open<TfrmStatus>(ktStatus);
        EXPECT_EQ(w->KindTag(), 12);
        EXPECT_EQ(w->windowTitle(), "Status: robot");
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        TfrmStatus::Page& shown = c.robot ? w->RobotPage : w->PrealignerPage;
        TfrmStatus::Page& other = c.robot ? w->PrealignerPage : w->RobotPage;
        EXPECT_EQ(w->PageControl1->currentWidget(), shown.Sheet);
        EXPECT_EQ(shown.Hex->text(), "0x0A04");
        for (int bit = 0; bit < 16; ++bit) {
            SCOPED_TRACE(bit);
            const bool set = bit == 2 || bit == 9 || bit == 11;
            EXPECT_EQ(shown.Shape[bit]->Color(), set ? QColor(255, 0, 0) : QColor(0, 128, 0));
            EXPECT_EQ(shown.Text[bit]->text(), StatusBitText(c.robot, bit));
            EXPECT_TRUE(shown.Text[bit]->toolTip().contains(StatusBitMeaning(c.robot, bit)));
            EXPECT_EQ(other.Shape[bit]->Color(), QColor(128, 128, 128));
        }
        EXPECT_EQ(other.Hex->text(), "0x0000");
        EXPECT_EQ(shown.Shape[11]->toolTip().left(15), "Bit 11 (0x0800)");
    }
}

// Bound to a target that has no status word, the panel shows none: not the word of the
// robot before under the new name.
TEST(StatusPanel, AnotherKindOfTargetShowsNoWord) {
    ToolsShell s;
    s.Answer("STA_", "0A04");
    ControllerSim framework("framework-current");
    ASSERT_TRUE(framework.Start());
    Settings()->WriteString("Connections", "framework", ConnectionTo(framework));
    ConnectionList()->RefreshConnections();
    auto* w = s.Open<TfrmStatus>(ktStatus);
    ASSERT_EQ(w->RobotPage.Hex->text(), "0x0A04");
    // A window of one size has no maximise button.
    EXPECT_FALSE(w->Frame()->windowFlags() & Qt::WindowMaximizeButtonHint);
    Choose(w->cbConnections, w->cbConnections->findText("framework"));
    Settle(w);
    EXPECT_EQ(w->RobotPage.Hex->text(), "no status word");
    EXPECT_EQ(w->RobotPage.Shape[2]->Color(), TfrmStatus::UnknownColor);
}

TEST(StatusPanel, BitsThatChangedStandOutUntilTheNextRead) {
    ToolsShell s;
    s.Answer("STA_", "0A04");
    auto* w = s.Open<TfrmStatus>(ktStatus);
    TfrmStatus::Page& page = w->RobotPage;
    for (int bit = 0; bit < 16; ++bit) EXPECT_FALSE(page.Text[bit]->font().bold()) << bit;
    s.Answer("STA_", "0A01");
    page.Update->click();
    Settle(w);
    for (int bit = 0; bit < 16; ++bit)
        EXPECT_EQ(page.Text[bit]->font().bold(), bit == 0 || bit == 2) << bit;
    EXPECT_TRUE(page.Shape[2]->toolTip().contains("changed"));
    page.Update->click();
    Settle(w);
    for (int bit = 0; bit < 16; ++bit) EXPECT_FALSE(page.Text[bit]->font().bold()) << bit;
}

TEST(StatusPanel, ASilentTargetShowsEveryBitSet) {
    ToolsShell s;
    s.Answer("STA_", "0002");
    auto* w = s.Open<TfrmStatus>(ktStatus);
    ASSERT_EQ(w->RobotPage.Hex->text(), "0x0002");
    s.Sim.SetSilent(true);
    w->RobotPage.Update->click();
    Settle(w);
    EXPECT_EQ(w->RobotPage.Hex->text(), "0xFFFF");
    for (int bit = 0; bit < 16; ++bit)
        EXPECT_EQ(w->RobotPage.Shape[bit]->Color(), QColor(255, 0, 0)) << bit;
}

TEST(StatusPanel, EitherContinuousBoxRefreshesEverySecond) {
    struct Case {
        bool robotBox, prealignerBox, reads;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    ToolsShell s;
    auto* w = s.Open<TfrmStatus>(ktStatus);
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->Timer1.interval(), 1000);
    for (const Case& c : cases) {
        w->RobotPage.Continuous->setChecked(c.robotBox);
        w->PrealignerPage.Continuous->setChecked(c.prealignerBox);
        s.Sent();
        Refresh(w);
        EXPECT_EQ(s.Sent() == "STA_\r", c.reads) << c.robotBox << c.prealignerBox;
    }
}

// --- The control panel ----------------------------------------------------------------------

TEST(ControlPanel, ThreeAxesSizeTheWindow) {
    ToolsShell s;
    s.Answer(".vel", "T=5000\r\nR=4000\r\nZ=3000");
    s.Answer(".acc", "T=20000\r\nR=15000\r\nZ=10000");
    auto* w = s.Open<TControlForm>(ktControlPanel);
    EXPECT_EQ(w->KindTag(), 7);
    EXPECT_EQ(w->windowTitle(), "Control Panel: robot");
    EXPECT_EQ(w->Frame()->height(), 3 * 54 + 100);
    EXPECT_GE(w->Frame()->width(), 440);
    for (int i = 0; i < TControlModel::MaxAxes; ++i)
        EXPECT_EQ(w->Rows[size_t(i)]->isVisible(), i < 3) << i;
    // Every value and button in view at the opening size, the longest target with its sign.
    EXPECT_EQ(w->ScrollBox1->horizontalScrollBar()->maximum(), 0);
    QLineEdit* target = w->Rows[0]->eudTargetPosition;
    EXPECT_GE(target->width(), target->fontMetrics().horizontalAdvance("-2147483648"));
    EXPECT_EQ(w->Rows[0]->lName->text(), "T");
    EXPECT_EQ(w->Rows[1]->lName->text(), "R");
    EXPECT_EQ(w->Rows[2]->lName->text(), "Z");
    EXPECT_EQ(w->Rows[0]->height(), 54);
    EXPECT_EQ(w->Rows[1]->eudVelocity->text(), "4000");
    EXPECT_EQ(w->Rows[1]->eudAcceleration->text(), "15000");
    EXPECT_EQ(w->Connection()->AxisNames, (std::vector<std::string>{"T", "R", "Z"}));
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->PanelText(1), "Running...");
    // Positions go on updating while another window is the active one.
    s.Main.Mdi()->setActiveSubWindow(s.Main.NewChild(ktTextEditor)->Frame());
    EXPECT_TRUE(w->Timer1.isActive());
    EXPECT_EQ(w->PanelText(1), "Running...");
    s.Main.Mdi()->setActiveSubWindow(w->Frame());
    EXPECT_TRUE(w->Timer1.isActive());
}

// Axis names come from the ".pos" reply and go back into commands (".Vel NAME", ".hal NAME"):
// a name with a line end or a blank in it would make two commands of one. Such a list is
// refused whole, said, and nothing of it is sent.
TEST(ControlPanel, AnAxisNameThatWouldSplitACommandIsRefused) {
    ToolsShell s;
    for (const char* reply : {"T=0\r\nR\r.Go T=0\r\nZ=0", "T=0\r\nR\n.Go=0", "T=0\r\nR X=0"}) {
        SCOPED_TRACE(reply);
        s.Answer(".pos", reply);
        s.Sent();
        auto* w = s.Open<TControlForm>(ktControlPanel);
        EXPECT_TRUE(w->Model.Axes.empty());
        EXPECT_TRUE(w->PanelText(2).startsWith("The target's axis list (.pos) has a name that cannot be sent"))
            << w->PanelText(2).toStdString();
        const std::string sent = s.Sent();
        for (const char* command : {".Vel", ".Go", ".RLI", "X\r"})
            EXPECT_EQ(sent.find(command), std::string::npos) << command << " in " << sent;
        delete w->Frame();
    }
    // The sequencer's start, which zeroes every axis it knows, knows none of them.
    EXPECT_TRUE(ConnectionList()->Object(ConnectionList()->IndexOf("robot"))->Axes().empty());
}

TEST(ControlPanel, TheBarsWorkOnlyWithinLimitsThatAreSet) {
    ToolsShell s;
    s.Answer(".RLI T", "-1000");
    s.Answer(".FLI T", "1000");
    s.Answer(".RLI Z", "500");
    s.Answer(".FLI Z", "-500");
    auto* w = s.Open<TControlForm>(ktControlPanel);
    struct Case {
        int axis;
        bool enabled;
        int minimum, maximum;
    } cases[] = {{0, true, -1000, 1000}, {1, false, 0, 0}, {2, false, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        for (QSlider* bar :
             {w->Rows[size_t(c.axis)]->tbTarget, w->Rows[size_t(c.axis)]->tbCurrent}) {
            EXPECT_EQ(bar->isEnabled(), c.enabled);
            EXPECT_EQ(bar->minimum(), c.minimum);
            EXPECT_EQ(bar->maximum(), c.maximum);
        }
    }
}

TEST(ControlPanel, ATargetBeyondTheLimitIsClippedAndMoved) {
    ToolsShell s;
    s.Answer(".RLI T", "-1000");
    s.Answer(".FLI T", "1000");
    s.Answer(".pos", "T=0\r\nR=20\r\nZ=30");
    auto* w = s.Open<TControlForm>(ktControlPanel);
    Refresh(w);  // the first poll copies the positions into the targets
    TAxisRow* t = w->Rows[0];
    ASSERT_EQ(t->eudTargetPosition->text(), "0");
    ASSERT_EQ(w->Rows[1]->eudTargetPosition->text(), "20");
    Type(t->eudTargetPosition, "5000");
    w->Rows[1]->eudTargetPosition->setFocus();  // leaving the box
    EXPECT_EQ(t->eudTargetPosition->text(), "1000");
    EXPECT_EQ(t->tbTarget->value(), 1000);
    s.Sent();
    // Only the axes whose target was typed move: R's box was only passed through.
    w->SpeedButton1->click();
    Settle(w);
    EXPECT_EQ(s.Sent(), ".Abs T=1000\r.Go\r");
    // A target still being typed is clipped before it goes out.
    Type(t->eudTargetPosition, "-7000");
    w->SpeedButton1->click();
    Settle(w);
    EXPECT_EQ(s.Sent(), ".Abs T=-1000\r.Go\r");
    // An axis without limits keeps the target typed for it.
    Type(w->Rows[2]->eudTargetPosition, "4321");
    w->SpeedButton1->click();
    Settle(w);
    EXPECT_EQ(s.Sent(), ".Abs Z=4321\r.Go\r");
    // Nothing set since: nothing moves, and the targets follow the axes.
    w->Rows[0]->setFocus();
    w->SpeedButton1->click();
    Settle(w);
    EXPECT_EQ(s.Sent(), "");
    s.Answer(".pos", "T=-999\r\nR=21\r\nZ=4321");
    Refresh(w);
    EXPECT_EQ(w->Rows[1]->eudTargetPosition->text(), "21");
    EXPECT_EQ(t->eudTargetPosition->text(), "-999");
    s.Sent();
    // Dragging the bar shows the target and sends nothing.
    t->tbTarget->setValue(250);
    EXPECT_EQ(t->eudTargetPosition->text(), "250");
    w->Connection()->Execute("\r", 300);
    EXPECT_EQ(s.Sent(), "\r");
}

TEST(ControlPanel, JogsAndHaltsFollowBit7OfTheAxisStatus) {
    struct Case {
        const char* status;
        const char* onPress;
        const char* onRelease;
    } cases[] = {{"0500", ".sta R\r.For R\r.Go R\r", ".hal R\r"}, {"0580", ".sta R\r", ".sta R\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ToolsShell s;
        s.Answer(".sta R", c.status);
        auto* w = s.Open<TControlForm>(ktControlPanel);
        s.Sent();
        QTest::mousePress(w->Rows[1]->btJogPositive, Qt::LeftButton);
        Settle(w);
        EXPECT_EQ(s.Sent(), c.onPress);
        QTest::mouseRelease(w->Rows[1]->btJogPositive, Qt::LeftButton);
        Settle(w);
        s.Sim.WaitReceived(c.onRelease, 2000);  // a halt goes out at once, not as the window's work
        EXPECT_EQ(s.Sent(), c.onRelease);
    }
}

TEST(ControlPanel, AJogAlwaysEnds) {
    using Ending = std::function<void(ToolsShell&, TControlForm*)>;
    const std::pair<const char*, Ending> endings[] = {
        {"released",
         [](ToolsShell&, TControlForm* w) {
             QTest::mouseRelease(w->Rows[0]->btJogNegative, Qt::LeftButton);
         }},
        {"focus moved",
         [](ToolsShell&, TControlForm* w) { w->Rows[2]->eudTargetPosition->setFocus(); }},
        {"window deactivated",
         [](ToolsShell& s, TControlForm*) {
             s.Main.Mdi()->setActiveSubWindow(s.Main.NewChild(ktTextEditor)->Frame());
         }},
        {"window closed", [](ToolsShell&, TControlForm* w) { w->Frame()->close(); }},
        {"connection changed", [](ToolsShell&, TControlForm* w) { Choose(w->cbConnections, 0); }},
        {"menu opened", [](ToolsShell&, TControlForm* w) { w->LimitButtonClick(1, true); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        ToolsShell s;
        auto* w = s.Open<TControlForm>(ktControlPanel);
        ASSERT_TRUE(w->WindowActive());
        s.Sent();
        QTest::mousePress(w->Rows[0]->btJogNegative, Qt::LeftButton);
        Settle(w);
        ASSERT_EQ(s.Sent(), ".sta T\r.Rev T\r.Go T\r");
        end(s, w);
        s.Sim.WaitReceived(".hal T\r", 2000);
        EXPECT_EQ(Count(s.Sent(), ".hal T\r"), 1);
    }
}

TEST(ControlPanel, ArrowKeysJogTheSelectedAxisWhileHeld) {
    ToolsShell s;
    auto* w = s.Open<TControlForm>(ktControlPanel);
    TAxisRow* z = w->Rows[2];
    QTest::mouseClick(z->lName, Qt::LeftButton);
    ASSERT_EQ(w->SelectedAxis(), 2);
    EXPECT_EQ(w->PanelText(2), "Z: hold Left/Right to jog");
    s.Sent();
    QTest::keyPress(z, Qt::Key_Right);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".sta Z\r.For Z\r.Go Z\r");
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(z, &repeat);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(z, &repeatUp);
    QTest::keyRelease(z, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.Sim.Received().find(".hal Z\r") != std::string::npos; }, 2000));
    EXPECT_EQ(s.Sent(), ".hal Z\r");
    // Up picks the row above; a jog there ends when the focus goes elsewhere.
    QTest::keyClick(z, Qt::Key_Up);
    ASSERT_EQ(w->SelectedAxis(), 1);
    QTest::keyPress(w->Rows[1], Qt::Key_Left);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".sta R\r.Rev R\r.Go R\r");
    w->cbConnections->setFocus();
    s.Sim.WaitReceived(".hal R\r", 2000);
    EXPECT_EQ(s.Sent(), ".hal R\r");
    EXPECT_EQ(w->SelectedAxis(), -1);
}

// The halt of a jog never waits for other work on the line: released while a job holds the
// line, the axis is halted before that job has ended.
TEST(ControlPanel, TheHaltGoesOutAheadOfWorkOnTheLine) {
    ToolsShell s;
    auto* w = s.Open<TControlForm>(ktControlPanel);
    s.Sent();
    QTest::mousePress(w->Rows[0]->btJogPositive, Qt::LeftButton);
    Settle(w);
    ASSERT_EQ(s.Sent(), ".sta T\r.For T\r.Go T\r");
    std::atomic<bool> holding{true};
    TConnectionObject* c = w->Connection();
    c->RunJob(w, [&] {
        while (holding) QThread::msleep(1);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->JobRunning(); }, 2000));
    QTest::mouseRelease(w->Rows[0]->btJogPositive, Qt::LeftButton);
    EXPECT_TRUE(s.Sim.WaitReceived(".hal T\r", 2000));
    EXPECT_TRUE(c->JobRunning());
    holding = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->JobsPending() == 0; }, 2000));
    EXPECT_FALSE(w->Model.AnyJogging());
    c->Execute("\r", 300);  // the line is in step: the halt's prompt was not taken for this
    EXPECT_EQ(s.Sent(), ".hal T\r\r");
}

// However a hold ends, on every axis of the panel, the last one included: exactly one .For or
// .Rev and one .Go go out per hold, and one .hal after them; a release that comes while the
// jog is still waiting for the line starts nothing at all.
TEST(ControlPanel, OneHoldIsOneJogWithOneHalt) {
    auto key = [](QWidget* row, QEvent::Type type, Qt::KeyboardModifiers mods = Qt::NoModifier, int code = Qt::Key_Right) {
        QKeyEvent e(type, code, mods);
        QApplication::sendEvent(row, &e);
    };
    using Hold = std::function<void(TControlForm*, int)>;
    struct Ending {
        const char* name;
        Hold hold;
        bool moves;  // a .Go goes out
    };
    const Ending endings[] = {
        {"key released", [&](TControlForm* w, int a) {
             key(w->Rows[size_t(a)], QEvent::KeyPress);
             Settle(w);
             key(w->Rows[size_t(a)], QEvent::KeyRelease);
         }, true},
        {"auto-repeat as release and press pairs", [&](TControlForm* w, int a) {
             key(w->Rows[size_t(a)], QEvent::KeyPress);
             Settle(w);
             for (int i = 0; i < 5; ++i) {
                 key(w->Rows[size_t(a)], QEvent::KeyRelease);
                 key(w->Rows[size_t(a)], QEvent::KeyPress);
             }
             key(w->Rows[size_t(a)], QEvent::KeyRelease);
         }, true},
        {"released with Shift down", [&](TControlForm* w, int a) {
             key(w->Rows[size_t(a)], QEvent::KeyPress);
             Settle(w);
             key(w->Rows[size_t(a)], QEvent::KeyRelease, Qt::ShiftModifier);
         }, true},
        {"Ctrl pressed during the jog", [&](TControlForm* w, int a) {
             key(w->Rows[size_t(a)], QEvent::KeyPress);
             Settle(w);
             key(w->Rows[size_t(a)], QEvent::KeyPress, Qt::ControlModifier, Qt::Key_Control);
             key(w->Rows[size_t(a)], QEvent::KeyRelease, Qt::ControlModifier);
         }, true},
        {"focus moved away during the jog", [&](TControlForm* w, int a) {
             key(w->Rows[size_t(a)], QEvent::KeyPress);
             Settle(w);
             w->cbConnections->setFocus();  // every jog ends, the last axis's too
         }, true},
        {"mouse released", [](TControlForm* w, int a) {
             QTest::mousePress(w->Rows[size_t(a)]->btJogPositive, Qt::LeftButton);
             Settle(w);
             QTest::mouseRelease(w->Rows[size_t(a)]->btJogPositive, Qt::LeftButton);
         }, true},
        {"key released while the line is busy", [&](TControlForm* w, int a) {
             // Another command holds the line: the press waits, and the release comes first.
             TConnectionObject* c = w->Connection();
             ASSERT_TRUE(c->Acquire());
             QTimer::singleShot(5, w, [&, w, a] { key(w->Rows[size_t(a)], QEvent::KeyRelease); });
             QTimer::singleShot(150, w, [c] { c->Release(); });
             key(w->Rows[size_t(a)], QEvent::KeyPress);
         }, false},
        {"mouse released while the line is busy", [](TControlForm* w, int a) {
             TConnectionObject* c = w->Connection();
             ASSERT_TRUE(c->Acquire());
             QTimer::singleShot(5, w, [w, a] { QTest::mouseRelease(w->Rows[size_t(a)]->btJogPositive, Qt::LeftButton); });
             QTimer::singleShot(150, w, [c] { c->Release(); });
             QTest::mousePress(w->Rows[size_t(a)]->btJogPositive, Qt::LeftButton);
         }, false},
    };
    ToolsShell s;
    auto* w = s.Open<TControlForm>(ktControlPanel);
    const char* const names[] = {"T", "R", "Z"};
    for (const Ending& e : endings) {
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(std::string(e.name) + ", axis " + names[a]);
            w->Rows[size_t(a)]->setFocus();
            s.Sent();
            e.hold(w, a);
            const std::string axis = names[a];
            if (e.moves) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return s.Sim.Received().find(".hal " + axis + "\r") != std::string::npos; }, 2000));
            }
            QTest::qWait(KeyRepeat::GapMs + 20);  // any halt still to come
            // The line is free again (the other command let go) and the jog's work is over.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w->IsLineRunning() && !w->Connection()->IsBusy(); }, 2000));
            w->Connection()->Execute("\r", 300);
            const std::string sent = s.Sent();
            EXPECT_EQ(Count(sent, ".For " + axis + "\r"), e.moves ? 1 : 0) << sent;
            EXPECT_EQ(Count(sent, ".Go " + axis + "\r"), e.moves ? 1 : 0) << sent;
            EXPECT_EQ(Count(sent, ".hal " + axis + "\r"), e.moves ? 1 : 0) << sent;
            if (e.moves) {
                EXPECT_LT(sent.find(".Go "), sent.find(".hal ")) << sent;
            }
            EXPECT_FALSE(w->Model.AnyJogging());
        }
    }
}

// Chosen for a target it does not speak to, the panel keeps no row of the robot before:
// nothing it could send would mean what its buttons say.
TEST(ControlPanel, ATargetItDoesNotSpeakToGetsNoRows) {
    ToolsShell s;
    ControllerSim framework("framework-current");
    ASSERT_TRUE(framework.Start());
    Settings()->WriteString("Connections", "framework", ConnectionTo(framework));
    ConnectionList()->RefreshConnections();
    auto* w = s.Open<TControlForm>(ktControlPanel);
    ASSERT_FALSE(w->Rows[0]->isHidden());
    const int index = w->cbConnections->findText("framework");
    ASSERT_GE(index, 0);
    Choose(w->cbConnections, index);
    Settle(w);
    ASSERT_EQ(w->Connection()->TargetDescription.empty(), false);
    for (TAxisRow* row : w->Rows) EXPECT_TRUE(row->isHidden());
    EXPECT_FALSE(w->SpeedButton1->isEnabled());
    EXPECT_NE(w->PanelText(2).indexOf("KORVEXIA"), -1) << w->PanelText(2).toStdString();
    framework.ClearReceived();
    w->JogPress(0, true);
    w->JogRelease(0);
    w->SpeedButton1Click();
    Settle(w);
    EXPECT_EQ(framework.Received(), "");
}

TEST(ControlPanel, LimitsAreSetAtTheCurrentPositionAndRemoved) {
    ToolsShell s;
    s.Answer(".pos", "T=-250\r\nR=0\r\nZ=0");
    s.Answer(".pos T", "-250");
    auto* w = s.Open<TControlForm>(ktControlPanel);
    Refresh(w);
    TAxisRow* t = w->Rows[0];
    ASSERT_EQ(t->lPosition->text(), "-250");
    ASSERT_FALSE(t->tbTarget->isEnabled());
    QTest::mouseClick(t->btNegativeLimit, Qt::LeftButton);
    EXPECT_EQ(w->LimitAxis, 0);
    EXPECT_TRUE(w->NegPopupMenu->isVisible());
    s.Sent();
    w->SetNegativeLimit1->trigger();
    w->NegPopupMenu->hide();
    Settle(w);
    EXPECT_EQ(s.Sent().substr(0, 16), ".RLimit T=-250\r.");
    EXPECT_TRUE(t->tbTarget->isEnabled());
    EXPECT_EQ(t->tbTarget->minimum(), -250);
    EXPECT_EQ(t->tbCurrent->minimum(), -250);
    EXPECT_EQ(t->tbTarget->maximum(), 0);
    EXPECT_EQ(t->eudTargetPosition->text(), "-250");
    w->LimitButtonClick(0, false);
    w->RemoveNegativeLimit1->trigger();
    w->NegPopupMenu->hide();
    Settle(w);
    EXPECT_EQ(s.Sent().substr(0, 12), ".RLimit T=0\r");
    EXPECT_FALSE(t->tbTarget->isEnabled());
}

TEST(ControlPanel, VelocityAndAccelerationGoOutOnEnterAndOnTheArrows) {
    ToolsShell s;
    auto* w = s.Open<TControlForm>(ktControlPanel);
    TAxisRow* r = w->Rows[1];
    Type(r->eudVelocity, "1234");
    s.Sent();
    QTest::keyClick(r->eudVelocity, Qt::Key_Return);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".vel R=1234\r");
    r->eudAcceleration->setText("20000");
    QTest::mouseClick(r->udAcceleration->Up, Qt::LeftButton);
    Settle(w);
    EXPECT_EQ(r->eudAcceleration->text(), "20001");
    EXPECT_EQ(s.Sent(), ".acc R=20001\r");
    QTest::mouseClick(r->udAcceleration->Down, Qt::LeftButton);
    Settle(w);
    EXPECT_EQ(s.Sent(), ".acc R=20000\r");
    // Leaving a box sends what was typed in it; leaving it unchanged sends nothing again.
    Type(r->eudAcceleration, "900");
    r->eudVelocity->setFocus();
    Settle(w);
    EXPECT_EQ(s.Sent(), ".acc R=900\r");
    r->eudAcceleration->setFocus();
    w->Connection()->Execute("\r", 300);
    EXPECT_EQ(s.Sent(), "\r");

    // The arrows stop at 1; a value the controller refuses is read back and said.
    r->eudVelocity->setText("1");
    QTest::mouseClick(r->udVelocity->Down, Qt::LeftButton);
    EXPECT_EQ(r->eudVelocity->text(), "1");
    s.Sim.SetAnswer(".vel R=5", "\r\n?");
    s.Answer(".Vel R", "2");
    Type(r->eudVelocity, "5");
    QTest::keyClick(r->eudVelocity, Qt::Key_Return);
    Settle(w);
    EXPECT_EQ(r->eudVelocity->text(), "2");
    EXPECT_NE(w->PanelText(2).indexOf("refused velocity 5 and keeps 2"), -1) << w->PanelText(2).toStdString();
}

TEST(ControlPanel, PolledPositionsAreChartedOncePerPoll) {
    ToolsShell s;
    auto* w = s.Open<TControlForm>(ktControlPanel);
    TStripChart* chart = w->Rows[0]->Chart;
    QCoreApplication::processEvents();
    const int before = chart->Paints();
    for (int i = 0; i < 3; ++i) {
        s.Answer(".pos", "T=" + std::to_string(i * 100) + "\r\nR=0\r\nZ=_NA");
        Refresh(w);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(w->Histories[0].Samples().size(), 3u);
    EXPECT_EQ(w->Histories[0].Samples().back().Value, 200);
    EXPECT_TRUE(w->Histories[2].Samples().empty());
    EXPECT_LE(chart->Paints() - before, 3);
    EXPECT_EQ(w->Rows[0]->lPosition->text(), "200");
}

TEST(ControlPanel, OptionalAxesTheRobotLacksGetNoRow) {
    ToolsShell s;
    s.Answer(".pos", "T=10\r\nR=20\r\nZ=30\r\nk=_NA\r\nc=_NA");
    s.Answer(".pos k", "_NA");
    s.Answer(".pos c", "_NA");
    auto* w = s.Open<TControlForm>(ktControlPanel);
    EXPECT_EQ(w->Frame()->height(), 3 * 54 + 100);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w->Rows[size_t(i)]->isVisible(), i < 3) << i;
    // Their "_NA" in the position poll is no reason to wake the target first.
    Refresh(w);
    s.Sent();
    Refresh(w);
    EXPECT_EQ(s.Sent(), ".pos\r");
    EXPECT_EQ(w->Rows[2]->lPosition->text(), "30");
}

// --- The three in the main window -----------------------------------------------------------

TEST(ToolsWindows, MenuCommandsAndToolButtonsOpenThem) {
    ToolsShell s;
    s.Main.UpdateCommandStates();
    QAction* button = s.Main.findChild<QAction*>("btnToolsCtrlPnl");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    struct Case {
        const char* action;
        int kind;
    } cases[] = {{"actDiagnostic", ktDiagnostics},
                 {"StatusClick", ktStatus},
                 {"ControlPanel", ktControlPanel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        QAction* a = s.Main.Action(c.action);
        EXPECT_TRUE(a->isVisible());
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        ASSERT_NE(s.Main.ActiveChild(), nullptr);
        EXPECT_EQ(s.Main.ActiveChild()->KindTag(), c.kind);
    }
}

TEST(ToolsWindows, TheLayoutFileBringsThemBack) {
    QTemporaryDir docs;
    const QString path = docs.path() + "/Desktop.tmp";
    {
        ToolsShell s;
        s.Open<TDiagnostic>(ktDiagnostics);
        s.Open<TControlForm>(ktControlPanel);
        s.Open<TfrmStatus>(ktStatus);
        ASSERT_TRUE(s.Main.SaveLayout(path));
    }
    ToolsShell s;
    ASSERT_TRUE(s.Main.RestoreLayout(path));
    std::multiset<int> kinds;
    for (TMDIChild* child : s.Main.Children()) kinds.insert(child->KindTag());
    EXPECT_EQ(kinds, (std::multiset<int>{4, 7, 12}));
    EXPECT_NE(qobject_cast<TfrmStatus*>(s.Main.ActiveChild()),
              nullptr);  // the active one comes back active
    EXPECT_TRUE(s.Prompts.Messages.empty());
}
