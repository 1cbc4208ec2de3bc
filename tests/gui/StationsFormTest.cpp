// The stations editor as a real window offscreen: on a simulated robot, and on station files
// written into temporary folders, with the questions answered by script.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <ostream>

#include "../support/ShellSupport.h"
#include "ControllerSim.h"
#include "base/ScopedOverride.h"
#include "base/TextUtils.h"
#include "connections/ConnectionSpec.h"
#include "connections/TConnectionList.h"
#include "connections/TConnectionObject.h"
#include "shell/TMainForm.h"
#include "stations/TStationFile.h"
#include "stations/ui/TfrmStations.h"

// Texts of the window read as text when a check fails.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace orbiqa;
using namespace orbiqa::test;
using orbiqa::sim::ControllerSim;

namespace {

// Waits until the window's work with the robot has ended and its results are shown.
void Settle(const TfrmStations* w) {
    // Both busy flags must be clear at the same poll. The wait gives up after 10000 and records a
    // failure, but the test goes on and checks whatever the window shows at that point.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->IsConnecting() && !w->IsLineRunning(); }, 10000));
}

// Clicks a button of the window and waits for what it does with the robot.
void Click(TfrmStations* w, QAbstractButton* button) {
    // click() runs the connected slot before it returns, but work the slot starts with the robot
    // can go on after it. Settle then waits for that work, so the checks that follow see its
    // results.
    button->click();
    Settle(w);
}

// The program's windows, with a simulated robot as the default connection when a
// personality is given.
struct StationsShell : TestShell {
    // Sim is always built, under "korvexia" when no personality is given. It is started and made
    // the "robot" connection only when one is passed, so a shell without one has no robot and its
    // tests work on station files.
    explicit StationsShell(const char* personality = nullptr)
        : Sim(personality ? personality : "korvexia") {
        WithProgramKinds();
        if (personality) {
            EXPECT_TRUE(Sim.Start());
            DefaultConnectionTo(Sim, "robot");
        }
        // The main window is shown so that isVisible() checks on the window's widgets can be true;
        // isVisible needs every ancestor shown, while isHidden does not.
        Main.show();
    }
    // The windows go while the simulator still answers; nothing is left to ask about.
    ~StationsShell() {
        // Sim is a member, so it is destroyed only after this body returns. Every subwindow is
        // deleted here, with its changed flag cleared first.
        for (QMdiSubWindow* w : Main.Mdi()->subWindowList()) {
            if (auto* stations = qobject_cast<TfrmStations*>(w->widget()))
                stations->Table.AnyChanged = false;
            delete w;
        }
    }

    // static_cast trusts that a ktStations child is a TfrmStations. The Settle lets the listing
    // that opening starts finish before the caller looks at the station box.
    TfrmStations* Open() {
        auto* w = static_cast<TfrmStations*>(Bound(Main.NewChild(ktStations)));
        Settle(w);  // the robot's stations are listed
        return w;
    }
    // A window that has read every station of the robot.
    TfrmStations* OpenAndRead() {
        // Load is enabled only with a robot to read from (see ReadingFromARobotNeedsOne), so this
        // helper suits shells made with a personality.
        TfrmStations* w = Open();
        EXPECT_TRUE(w->btnLoadStations->isEnabled());
        Click(w, w->btnLoadStations);
        Settle(w);
        return w;
    }
    // A value written into the robot and stored there, as a technician would at its terminal.
    static void Teach(TfrmStations* w, const std::string& command) {
        // "\r" ends the command as typed at a terminal. The store gets the larger allowance, 2000
        // against 400. An ASSERT failing here returns only from Teach, not from the calling test.
        ASSERT_TRUE(w->Connection()->Execute(command + "\r", 400).Accepted) << command;
        ASSERT_TRUE(w->Connection()->Execute("SSP_\r", 2000).Accepted);
    }

    // Started by the constructor only when a personality is given; several tests make it silent
    // from a command, clear or read what it received, or set its answers.
    ControllerSim Sim;
};

// Picks a station in the list as the user does.
void Choose(TfrmStations* w, const QString& name) {
    // findText matches exactly and with case by default, which matters where stations "Z" and "z"
    // both exist.
    const int index = w->cbCrntStat->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    // setCurrentIndex does not emit activated, which Qt emits only for a user's pick. It is
    // emitted by hand so the window runs the same handler a user's pick runs.
    w->cbCrntStat->setCurrentIndex(index);
    emit w->cbCrntStat->activated(index);
    Settle(w);
}

// Types text into a value box and leaves it with Enter.
void Enter(QLineEdit* box, const QString& text) {
    // Select-all then del empties the box through its own editing. Text is then typed key by key,
    // so an empty text leaves the box empty and Return alone leaves it.
    box->setFocus();
    box->selectAll();
    box->del();
    if (!text.isEmpty()) QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    // Walks up from the box to the stations window that holds it and waits for any robot work the
    // Return started; a box outside such a window is not waited for.
    for (QWidget* w = box; w; w = w->parentWidget())
        if (auto* stations = qobject_cast<TfrmStations*>(w)) Settle(stations);
}

// The items in list order, so a comparison checks the order too.
QStringList Entries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    return entries;
}

// The group box's background colour, which a test compares with red to see a value outside its
// choices marked.
QColor Face(const QGroupBox* group) {
    return group->palette().color(QPalette::Window);
}

// A station file of a robot without track or yaw, with stations A and B.
const char* const TwoStations =
    "[General]\r\nStations=2\r\nAxes=3\r\nEnableSets=0\r\nScannerType=0\r\nWaferThickness=25\r\n"
    "BeamThreshold.0=30\r\nBeamThreshold.1=40\r\n"
    "[Station.0]\r\nStationName=A\r\nNumberOfSlots=25\r\nDefaultSlot=1\r\nPitch=6350\r\nStroke="
    "50\r\n"
    "PickOffset=100\r\nPickupPosT=1000\r\nPickupPosR=2000\r\nPickupPosZ=300\r\nScanTLeft=10\r\n"
    "ScanTCenter=20\r\n"
    "[Station.1]\r\nStationName=B\r\nNumberOfSlots=13\r\nDefaultSlot=2\r\nPitch=10000\r\nStroke="
    "60\r\n"
    "PickOffset=120\r\nPickupPosT=4000\r\nPickupPosR=5000\r\nPickupPosZ=600\r\n";

// Dir is a member, so it is created before the constructor body runs and Path() can already use
// it. The folder, with the file, goes when the object does.
struct StationFileDir {
    explicit StationFileDir(const std::string& text) { EXPECT_TRUE(WriteAll(Path(), text)); }
    QString Path() const { return Dir.path() + "/STATIONS.INI"; }
    std::string PathText() const { return Path().toStdString(); }
    // The file as a station table reads it again.
    TStationTable Reread() const {
        TStationTable table;
        TStationFile file;
        EXPECT_TRUE(file.Load(PathText(), table));
        return table;
    }
    QTemporaryDir Dir;
};

}  // namespace

TEST(StationsForm, IsAProgramWindowOfFixedSize) {
    StationsShell s;
    // The command states are brought up to date so the Stations action's enabled state is current
    // before the check.
    s.Main.UpdateCommandStates();
    QAction* tools = s.Main.Action("StationsClick");
    ASSERT_TRUE(tools->isEnabled());
    tools->trigger();
    auto* w = qobject_cast<TfrmStations*>(s.Main.ActiveChild());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->KindTag(), 11);
    // Equal minimum and maximum sizes make the window fixed. The frame is fixed too and taller
    // than the window it holds.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->Frame()->minimumSize(), w->Frame()->maximumSize());
    EXPECT_GT(w->Frame()->height(), w->height());
    EXPECT_EQ(w->windowTitle(), "Stations: [none]");
    EXPECT_TRUE(w->ledSMT->isHidden());  // "Enable-SMT-SBT" is 0 unless set
    // The preference is read when a window is made, so only windows opened after this line show
    // the SMT lamp; w, opened before, keeps it hidden.
    Settings()->WriteInteger("Preferences", "Enable-SMT-SBT", 1);
    auto* withSmt = static_cast<TfrmStations*>(Bound(s.Main.NewChild(ktStations)));
    EXPECT_FALSE(withSmt->ledSMT->isHidden());
    EXPECT_FALSE(withSmt->LabelOf(withSmt->ledSBT0)->isHidden());
    // The second window is removed so that only w is open when the layout is saved and counted.
    delete withSmt->Frame();
    EXPECT_EQ(w->cbCrntStat->toolTip(), "Default station for next operation");
    EXPECT_EQ(w->btnCloneAs->text(), "Clone As ...");
    // The layout file brings it back by its kind tag.
    const QString layout = s.Docs.path() + "/layout.tmp";
    ASSERT_TRUE(s.Main.SaveLayout(layout));
    // The only window is removed before the layout is restored, so the single child counted
    // afterwards must be one the layout brought back.
    delete w->Frame();
    ASSERT_TRUE(s.Main.RestoreLayout(layout));
    ASSERT_EQ(s.Main.Children().size(), 1u);
    EXPECT_NE(qobject_cast<TfrmStations*>(s.Main.Children().front()), nullptr);
}

TEST(StationsForm, ListsTheRobotsStationsButShowsValuesOnlyAfterReading) {
    StationsShell s("korvexia");
    TfrmStations* w = s.Open();
    ASSERT_NE(w->Connection(), nullptr);
    EXPECT_TRUE(w->windowTitle().startsWith("Stations: robot: Standard robot"))
        << w->windowTitle().toStdString();
    // The pitches are taught after the window opened, so the boxes still show what was read at
    // opening until the stations are read again.
    s.Teach(w, "PIT_ A 6350");
    s.Teach(w, "PIT_ B 10000");
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B"}));
    // The current station as it was read when the window opened, before the new pitch.
    EXPECT_EQ(w->edtPitch->text(), "10000");
    EXPECT_EQ(w->edtMaxSlot->text(), "25");
    // Only the current station is read at opening; row 1 waits for a full read or a pick.
    EXPECT_FALSE(w->Table.Row(1)->Loaded);
    EXPECT_FALSE(w->btnSaveStation->isEnabled());

    // The full read makes A current, the first listed, and its values replace the ones shown at
    // opening.
    Click(w, w->btnLoadStations);
    EXPECT_EQ(w->cbCrntStat->currentText(), "A");
    EXPECT_EQ(w->edtMaxSlot->text(), "25");
    EXPECT_EQ(w->edtPitch->text(), "6350");
    EXPECT_EQ(w->PanelText(1), "2 stations");
    EXPECT_TRUE(w->Table.Row(1)->Loaded);  // a full read takes every station
    Choose(w, "B");
    EXPECT_EQ(w->edtMaxSlot->text(), "13");
    EXPECT_EQ(w->edtPitch->text(), "10000");
    // Nothing was edited, so there is nothing to save, while Delete is open as soon as a station
    // is chosen.
    EXPECT_FALSE(w->btnSaveStation->isEnabled());
    EXPECT_TRUE(w->btnDeleteStation->isEnabled());
    EXPECT_TRUE(s.Prompts.Messages.empty());
}

TEST(StationsForm, SelectingALazilyListedStationReadsIt) {
    StationsShell s("korvexia");
    TfrmStations* w = s.Open();
    s.Teach(w, "PIT_ B 7777");
    // Choosing the robot in the connection box lists its stations and reads the current one.
    emit w->cbConnections->activated(w->cbConnections->currentIndex());
    Settle(w);
    ASSERT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B"}));
    EXPECT_TRUE(w->Table.Row(0)->Loaded);
    EXPECT_FALSE(w->Table.Row(1)->Loaded);
    EXPECT_EQ(w->edtMaxSlot->text(), "25");
    // The received text is cleared so the next check covers only what choosing B sent.
    s.Sim.ClearReceived();
    Choose(w, "B");
    // Choosing the unread station sends its read, and the 7777 taught before shows that the value
    // comes from the robot.
    EXPECT_NE(s.Sim.Received().find("PIT_ B\r"), std::string::npos);
    EXPECT_TRUE(w->Table.Row(1)->Loaded);
    EXPECT_EQ(w->edtPitch->text(), "7777");
    EXPECT_EQ(w->edtMaxSlot->text(), "13");
}

TEST(StationsForm, SecondaryPaddleOnADualArmRobotRelabelsR) {
    StationsShell s("korvexia-dual");
    TfrmStations* w = s.Open();
    // The taught value is read with every station, so A starts on the primary paddle and the R
    // labels read R1.
    s.Teach(w, "EEN_ A 0");
    Click(w, w->btnLoadStations);
    ASSERT_EQ(w->cbCrntStat->currentText(), "A");
    EXPECT_FALSE(w->grpScanEE->isHidden());
    EXPECT_TRUE(w->grpEeOrientation->isHidden());
    EXPECT_EQ(w->LabelOf(w->edtPickPosR)->text(), "R1");
    EXPECT_EQ(w->LabelOf(w->edtScanPosRL)->text(), "R1");
    // Picking the secondary paddle relabels both R boxes to R2, stores end effector 1 and marks
    // the station changed, which opens Save and Revert.
    w->rbtEeSecondary->click();
    EXPECT_EQ(w->LabelOf(w->edtPickPosR)->text(), "R2");
    EXPECT_EQ(w->LabelOf(w->edtScanPosRL)->text(), "R2");
    EXPECT_EQ(w->Table.Current()->EndEffectorNumber, 1);
    EXPECT_TRUE(w->Table.Current()->Changed);
    EXPECT_TRUE(w->btnSaveStation->isEnabled());
    EXPECT_TRUE(w->btnRevertChanges->isEnabled());
}

TEST(StationsForm, YawTrajectoryModeOutsideItsChoicesShowsRed) {
    StationsShell s("korvexia-yaw");
    TfrmStations* w = s.Open();
    // A's mode 1 is not one of the radio choices and B's mode 3 is, which the two halves of the
    // test rely on.
    s.Teach(w, "IST_ A 1");
    s.Teach(w, "IST_ B 3");
    Click(w, w->btnLoadStations);
    // A robot with sets lists every set's stations, with their sets.
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A0", "B0", "a1", "b2"}));
    ASSERT_EQ(w->cbCrntStat->currentText(), "A0");
    EXPECT_FALSE(w->rgrTrajModeY->isHidden());
    EXPECT_TRUE(w->rgrTrajModeS->isHidden());
    EXPECT_EQ(w->LabelOf(w->edtPickPosK)->text(), "Y");
    EXPECT_FALSE(w->edtApprOfsG->isHidden());
    EXPECT_EQ(w->Table.Current()->PutGetTrajMode, 1);
    // A mode with no radio button leaves every button unchecked and paints the group red.
    EXPECT_EQ(Face(w->rgrTrajModeY), QColor(Qt::red));
    EXPECT_FALSE(w->rbtTrajModeY0->isChecked());
    EXPECT_FALSE(w->rbtTrajModeY3->isChecked());

    Choose(w, "B0");
    EXPECT_TRUE(w->rbtTrajModeY3->isChecked());
    EXPECT_NE(Face(w->rgrTrajModeY), QColor(Qt::red));
    // Clicking a choice stores its mode and marks the station changed; mode 0 also enables the
    // exit distance box.
    w->rbtTrajModeY0->click();  // a valid choice: mode 0, the station changed
    EXPECT_EQ(w->Table.Current()->PutGetTrajMode, 0);
    EXPECT_TRUE(w->Table.Current()->Changed);
    EXPECT_TRUE(w->edtExitDist->isEnabled());
}

TEST(StationsForm, LeavingThicknessWritesTheScanningGlobalsAtOnce) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    const int before = w->Table.WaferThickness;
    ASSERT_FALSE(w->Table.Current()->Changed);
    s.Sim.ClearReceived();
    // Seven more than the value read, so the change is sure to differ from what is stored.
    Enter(w->ledThickness, QString::number(before + 7));
    const std::string sent = s.Sim.Received();
    // Each find gives a position in the sent text, so the checks below prove all three commands
    // went out and in this order.
    const size_t type = sent.find("_ST_ "),
                 thickness = sent.find("_MT_ " + std::to_string(before + 7) + "\r"),
                 thresholds = sent.find("_BT_ ");
    ASSERT_NE(type, std::string::npos) << sent;
    ASSERT_NE(thickness, std::string::npos) << sent;
    ASSERT_NE(thresholds, std::string::npos) << sent;
    EXPECT_LT(type, thickness);
    EXPECT_LT(thickness, thresholds);
    EXPECT_EQ(w->Table.WaferThickness, before + 7);
    // The thickness belongs to the table, but leaving the box also marks the current station
    // changed, which opens both save buttons.
    EXPECT_TRUE(w->Table.Current()->Changed);
    EXPECT_TRUE(w->Table.AnyChanged);
    EXPECT_TRUE(w->btnSaveStation->isEnabled());
    EXPECT_TRUE(w->btnSaveAll2Robot->isEnabled());

    // The same value again is no change and sends nothing.
    s.Sim.ClearReceived();
    // Same number as before: the window compares with the stored value and sends nothing.
    Enter(w->ledThickness, QString::number(before + 7));
    EXPECT_EQ(s.Sim.Received().find("_MT_"), std::string::npos);
}

TEST(StationsForm, CloneProposesTheNextLetter) {
    StationFileDir file(
        "[General]\r\nStations=3\r\nAxes=3\r\n"
        "[Station.0]\r\nStationName=Y\r\nNumberOfSlots=5\r\n"
        "[Station.1]\r\nStationName=Z\r\nNumberOfSlots=5\r\n"
        "[Station.2]\r\nStationName=z\r\nNumberOfSlots=5\r\n");
    StationsShell s;
    TfrmStations* w = s.Open();
    ASSERT_TRUE(w->LoadFile(file.PathText()));
    // The lambda captures nothing, so the title, prompt and proposal it is given reach the test
    // through this static.
    static QString proposed;
    const ScopedOverride ask(
        TfrmStations::AskStationName,
        [](QWidget*, const QString& title, const QString& prompt, const QString& proposal) {
            proposed = title + "|" + prompt + "|" + proposal;
            // An empty name is taken as a cancelled clone, so the loop can try each case without
            // adding stations.
            return QString();  // cancelled
        });
    // Each station with the letter the window proposes for its clone: after Y comes Z, after Z
    // comes a, and after z comes A.
    const std::pair<const char*, const char*> cases[] = {{"Y", "Z"}, {"Z", "a"}, {"z", "A"}};
    for (const auto& [from, proposal] : cases) {
        Choose(w, from);
        proposed.clear();
        Click(w, w->btnCloneAs);
        EXPECT_EQ(proposed, QString("Copy Current Station to|Destination station|") + proposal)
            << from;
    }
    // Every prompt was cancelled, so no station was added and nothing is marked changed.
    EXPECT_EQ(w->Table.StationCount, 3);
    EXPECT_FALSE(w->Table.AnyChanged);
}

TEST(StationsForm, CloneCopiesOntoANewOrAnExistingStation) {
    StationFileDir file(TwoStations);
    StationsShell s;
    TfrmStations* w = s.Open();
    ASSERT_TRUE(w->LoadFile(file.PathText()));
    Choose(w, "A");
    {
        // The first override answers with the proposal, which after A is B, an existing station.
        // It ends with this block, before the second override is made.
        const ScopedOverride ask(TfrmStations::AskStationName,
                                 [](QWidget*, const QString&, const QString&,
                                    const QString& proposal) { return proposal; });
        // The scripted No refuses the overwrite, and B keeps its own pitch of 10000.
        s.Prompts.Script = {Answer::No};  // B exists: not overwritten
        Click(w, w->btnCloneAs);
        EXPECT_EQ(s.Prompts.Questions.back(), "Overwrite Station B?");
        EXPECT_EQ(w->Table.Row(1)->Pitch, 10000);
    }
    const ScopedOverride ask(
        TfrmStations::AskStationName,
        [](QWidget*, const QString&, const QString&, const QString&) { return QString("D"); });
    // D does not exist yet, so it is added without a question as a copy of A: pitch 6350, listed
    // third at position 2.
    Click(w, w->btnCloneAs);
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B", "D"}));
    EXPECT_EQ(w->cbCrntStat->currentText(), "D");
    EXPECT_EQ(w->edtPitch->text(), "6350");
    EXPECT_EQ(w->Table.Current()->Position, 2);
    EXPECT_TRUE(w->btnSaveAll2Robot->isEnabled());
    Click(w, w->btnSaveAll2Robot);
    const TStationTable again = file.Reread();
    EXPECT_EQ(again.StationCount, 3);
    // The reread table keeps D in Rows[3], not at its list position 2, with A's pitch.
    EXPECT_EQ(again.Rows[3].Pitch, 6350);
}

TEST(StationsForm, NewStationNamesAreChecked) {
    StationFileDir file(
        "[General]\r\nStations=2\r\nAxes=3\r\nEnableSets=1\r\n"
        "[Station.0]\r\nStationName=A\r\nStationSet=0\r\nNumberOfSlots=5\r\n"
        "[Station.1]\r\nStationName=b\r\nStationSet=1\r\nNumberOfSlots=5\r\n");
    StationsShell s;
    TfrmStations* w = s.Open();
    ASSERT_TRUE(w->LoadFile(file.PathText()));
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A0", "b2"}));
    // A name is a letter and, when sets are enabled, one digit for the set.
    EXPECT_EQ(w->edtNewStation->maxLength(), 2);
    struct Case {
        const char* typed;
        const char* message;
        const char* boxAfter;
    };
    // Each case pairs what was typed with the one message expected and with what the box holds
    // afterwards. Only an existing station's name is cleared from the box; the others stay for
    // correction.
    const Case cases[] = {
        {"b5", "Invalid set number (must be 1..4): 5 b5", "b5"},
        {"b0", "Invalid set number (must be 1..4): 0 b0", "b0"},
        {"?", "Invalid station name", "?"},
        {"b2", "Station b already exists.", ""},
    };
    for (const Case& c : cases) {
        w->edtNewStation->clear();
        QTest::keyClicks(w->edtNewStation, c.typed);
        // New is enabled whenever the box holds text, so each case is really tried.
        ASSERT_TRUE(w->btnNewStation->isEnabled()) << c.typed;
        s.Prompts.Messages.clear();
        Click(w, w->btnNewStation);
        ASSERT_EQ(s.Prompts.Messages.size(), 1u) << c.typed;
        EXPECT_EQ(s.Prompts.Messages.back(), c.message);
        EXPECT_EQ(w->edtNewStation->text(), c.boxAfter) << c.typed;
    }
    EXPECT_EQ(w->Table.StationCount, 2);

    // A station of set 3: listed with its set, saved with the set the file counts from 0.
    QTest::keyClicks(w->edtNewStation, "c3");
    Click(w, w->btnNewStation);
    EXPECT_EQ(w->cbCrntStat->currentText(), "c3");
    // A new station starts with 1 slot and a pitch of 2500.
    EXPECT_EQ(w->edtMaxSlot->text(), "1");
    EXPECT_EQ(w->edtPitch->text(), "2500");
    Click(w, w->btnSaveAll2Robot);
    const TStationTable again = file.Reread();
    // With sets enabled the reread table holds the row count for tables with sets, and c of set 3
    // has its row at StationIndex('c', 3).
    ASSERT_EQ(again.RowCount(), RowsWithSets);
    EXPECT_EQ(again.Rows[size_t(StationIndex('c', 3))].Set, 3);
    EXPECT_EQ(again.List, (std::vector<std::string>{"A0", "b2", "c3"}));
}

TEST(StationsForm, CreatingOnTheRobot) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    // A is already on the robot, so the first try only brings the message and empties the box,
    // which leaves New disabled until something is typed.
    QTest::keyClicks(w->edtNewStation, "A");
    ASSERT_TRUE(w->btnNewStation->isEnabled());
    Click(w, w->btnNewStation);
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.back(), "Station A already exists.");
    EXPECT_EQ(w->edtNewStation->text(), "");
    EXPECT_FALSE(w->btnNewStation->isEnabled());

    QTest::keyClicks(w->edtNewStation, "C");
    Click(w, w->btnNewStation);
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(w->cbCrntStat->currentText(), "C");
    EXPECT_EQ(w->Table.StationCount, 3);
    // The new station starts with 1 slot and stroke 50, and is marked to save.
    EXPECT_EQ(w->edtMaxSlot->text(), "1");
    EXPECT_EQ(w->edtStroke->text(), "50");
    EXPECT_TRUE(w->btnSaveStation->isEnabled());
    // It was never read from the robot, so Revert has nothing to go back to.
    EXPECT_FALSE(w->btnRevertChanges->isEnabled());
    // Saving it teaches it to the robot.
    s.Sim.ClearReceived();
    Click(w, w->btnSaveStation);
    // Saving the station sends its teach command, and Save closes again.
    EXPECT_NE(s.Sim.Received().find("TCH_ C 1\r"), std::string::npos);
    EXPECT_FALSE(w->btnSaveStation->isEnabled());
}

TEST(StationsForm, DeleteAnsweredNoLeavesTheRobotAlone) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    ASSERT_EQ(w->cbCrntStat->currentText(), "A");
    s.Sim.ClearReceived();
    // Cancel on the question leaves both the list and the robot as they were.
    s.Prompts.Script = {Answer::Cancel};
    Click(w, w->btnDeleteStation);
    EXPECT_EQ(s.Prompts.Questions.back(), "Delete station A from robot/file as well?");
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B"}));

    // No removes the station from the window only: the list loses A, nothing is current, row 0 has
    // 0 slots and the table is marked changed, while no delete command reaches the robot.
    s.Prompts.Script = {Answer::No};
    Click(w, w->btnDeleteStation);
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"B"}));
    EXPECT_EQ(w->cbCrntStat->currentIndex(), -1);
    EXPECT_EQ(w->Table.Row(0)->NumberOfSlots, 0);
    EXPECT_EQ(w->Table.StationCount, 1);
    EXPECT_TRUE(w->Table.AnyChanged);
    EXPECT_EQ(w->edtMaxSlot->text(), "0");
    EXPECT_EQ(s.Sim.Received().find("CSP_"), std::string::npos);
    EXPECT_TRUE(s.Prompts.Messages.empty());
}

TEST(StationsForm, DeleteAnsweredYesDeletesOnTheRobot) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    Choose(w, "B");
    s.Sim.ClearReceived();
    // Yes sends the robot's delete for B, then says so once and drops B from the list.
    s.Prompts.Script = {Answer::Yes};
    Click(w, w->btnDeleteStation);
    EXPECT_NE(s.Sim.Received().find("CSP_ B\r"), std::string::npos);
    ASSERT_EQ(s.Prompts.Messages.size(), 1u);
    EXPECT_EQ(s.Prompts.Messages.back(), "Stations deleted from robot");
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A"}));
}

TEST(StationsForm, ClosingWithUnsavedChangesAsks) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    // Any edit marks the table changed, which is what closing asks about.
    Enter(w->edtDfltSlot, "3");
    ASSERT_TRUE(w->Table.AnyChanged);
    QPointer<QMdiSubWindow> frame = w->Frame();
    // Cancel keeps the window open and keeps it among the main window's children.
    s.Prompts.Script = {Answer::Cancel};
    Click(w, w->btnExit);
    EXPECT_EQ(s.Prompts.Questions.back(), "Station data changed, save it before quit?");
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(s.Main.Children().size(), 1u);

    s.Prompts.Script = {Answer::No};
    // No closes without saving. The frame is deleted later, so the deferred deletes are run here
    // before the QPointer is checked.
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(s.Main.Children().empty());
}

TEST(StationsForm, ReadingAgainAsksBeforeDroppingChanges) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    Enter(w->edtPitch, "1234");
    // No keeps the edit, and the read does not happen.
    s.Prompts.Script = {Answer::No};
    Click(w, w->btnLoadStations);
    EXPECT_EQ(s.Prompts.Questions.back(), "Ignore changes made?");
    EXPECT_EQ(w->Table.Current()->Pitch, 1234);
    s.Prompts.Script = {Answer::Yes};
    // Yes drops the edit and reads again, so the pitch comes back from the robot and nothing is
    // left to save.
    Click(w, w->btnLoadStations);
    EXPECT_NE(w->Table.Current()->Pitch, 1234);
    EXPECT_FALSE(w->Table.AnyChanged);
    EXPECT_FALSE(w->btnSaveAll2Robot->isEnabled());
}

TEST(StationsForm, EditsAStationFile) {
    StationFileDir file(TwoStations);
    StationsShell s;
    TfrmStations* w = s.Open();
    ASSERT_TRUE(w->LoadFile(file.PathText()));
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B"}));
    // Every station in a file is read at once, and the one read last, B, stays current.
    EXPECT_EQ(w->cbCrntStat->currentText(), "B");  // the last one read
    EXPECT_EQ(w->edtMaxSlot->text(), "13");
    EXPECT_EQ(w->ledThickness->text(), "25");
    // The file's ScannerType=0 selects the reflective choice, and with Axes=3 the fourth pick box
    // is hidden.
    EXPECT_TRUE(w->rbt_ST_Reflectiv->isChecked());
    EXPECT_TRUE(w->edtPickPosK->isHidden());
    EXPECT_EQ(w->grpTrajMode->title(), "In-line parameters");
    EXPECT_FALSE(w->btnSaveStation->isEnabled());

    Enter(w->edtPitch, "7000");
    EXPECT_TRUE(w->btnSaveStation->isEnabled());
    EXPECT_FALSE(w->btnRevertChanges->isEnabled());  // a file has nothing to go back to
    // Save Station writes this one station to the file at once, and its save button closes.
    Click(w, w->btnSaveStation);
    EXPECT_FALSE(w->btnSaveStation->isEnabled());
    EXPECT_EQ(file.Reread().Rows[1].Pitch, 7000);
    // The table still counts as changed after a single save; only Save All clears it.
    EXPECT_TRUE(w->Table.AnyChanged);  // a single save leaves Save All to do

    Choose(w, "A");
    EXPECT_EQ(w->edtPitch->text(), "6350");
    Enter(w->ledThickness, "31");
    w->rbtEEOrient1->click();
    // Save All writes the thickness and A's orientation, and keeps B's earlier pitch.
    Click(w, w->btnSaveAll2Robot);
    EXPECT_FALSE(w->Table.AnyChanged);
    EXPECT_FALSE(w->btnSaveAll2Robot->isEnabled());
    const TStationTable again = file.Reread();
    EXPECT_EQ(again.WaferThickness, 31);
    EXPECT_EQ(again.Rows[0].EndEffectorOrientation, 1);
    EXPECT_EQ(again.Rows[1].Pitch, 7000);
    EXPECT_TRUE(s.Prompts.Messages.empty());
}

TEST(StationsForm, EmptyBoxesFollowTheirRule) {
    StationFileDir file(TwoStations);
    StationsShell s;
    TfrmStations* w = s.Open();
    ASSERT_TRUE(w->LoadFile(file.PathText()));
    Choose(w, "A");
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* shown;
        int stored;
        // Each case names either an int field or a point and axis, whichever is not null, so one
        // table covers both kinds of value.
        int TStationRecord::*field;
        StationPoint TStationRecord::*point;
        size_t axis;
    };
    // Empty or "N/A" in a scan box stores NoValue and shows "N/A". A pickup box or the pitch
    // stores 0 instead. "12x" is not a number, so the stroke keeps 50, and a negative scan value
    // is kept as typed.
    const Case cases[] = {
        {w->edtScanPosTL, "", "N/A", NoValue, nullptr, &TStationRecord::ScanLeft, 0},
        {w->edtScanPosTC, "N/A", "N/A", NoValue, nullptr, &TStationRecord::ScanCenter, 0},
        {w->edtPickPosT, "", "0", 0, nullptr, &TStationRecord::PickupPos, 0},
        {w->edtPitch, "N/A", "0", 0, &TStationRecord::Pitch, nullptr, 0},
        {w->edtStroke, "12x", "50", 50, &TStationRecord::Stroke, nullptr,
         0},  // not a number: as it was
        {w->edtScanPosZL, "-15", "-15", -15, nullptr, &TStationRecord::ScanLeft, 2},
    };
    for (const Case& c : cases) {
        Enter(c.box, c.typed);
        const TStationRecord& row = *w->Table.Current();
        EXPECT_EQ(c.box->text(), c.shown) << c.box->objectName().toStdString();
        EXPECT_EQ(c.field ? row.*c.field : (row.*c.point)[c.axis], c.stored)
            << c.box->objectName().toStdString();
    }
    EXPECT_TRUE(w->Table.Current()->Changed);
    Click(w, w->btnSaveStation);
    const TStationTable again = file.Reread();
    // The saved file keeps the difference between a scan value not given and a pickup value of 0.
    EXPECT_EQ(again.Rows[0].ScanLeft[0], NoValue);
    EXPECT_EQ(again.Rows[0].PickupPos[0], 0);
}

TEST(StationsForm, StationFileOnTheControllersDisk) {
    QTemporaryDir disk, temp;
    // TEMP points into a temporary folder for as long as the test runs.
    const ScopedEnv tempFolder("TEMP", temp.path());
    ASSERT_TRUE(WriteAll(disk.path() + "/STATIONS.INI", TwoStations));
    StationsShell s("framework-current");  // a robot whose disk sends and takes files
    s.Sim.SetDisk(disk.path().toStdString());
    TfrmStations* w = s.Open();
    ASSERT_NE(w->Connection(), nullptr);
    // The file's length is passed with its name, and fetching runs in the background until
    // IsFetching turns false.
    w->OpenFromTarget(w->Connection(), "STATIONS.INI", int64_t(std::string(TwoStations).size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->IsFetching(); }, 10000));
    ASSERT_TRUE(w->FromTarget);
    EXPECT_EQ(w->FileName, "STATIONS.INI");
    EXPECT_TRUE(w->Table.FileMode);
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B"}));
    Enter(w->edtPitch, "7000");
    // Save All on a file from the controller sends the file back; the test waits until sending
    // ends.
    Click(w, w->btnSaveAll2Robot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->IsSending(); }, 10000));
    EXPECT_FALSE(w->Table.AnyChanged);
    TStationTable onDisk;
    TStationFile file;
    ASSERT_TRUE(file.Load((disk.path() + "/STATIONS.INI").toStdString(), onDisk));
    EXPECT_EQ(onDisk.Rows[1].Pitch, 7000);
    // Only B's pitch changed on the controller's disk; A's stays 6350.
    EXPECT_EQ(onDisk.Rows[0].Pitch, 6350);

    // A file the controller cannot send leaves no window behind.
    TfrmStations* missing = s.Open();
    QPointer<QMdiSubWindow> frame = missing->Frame();
    // Abort answers the question about the failed fetch, after which the window's frame is
    // deleted.
    s.Prompts.Script = {Answer::Abort};
    missing->OpenFromTarget(missing->Connection(), "NOSUCH.INI", 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 10000));
}

// Leaving a box without typing in it changes nothing: an untaught value shown as "N/A" stays
// not given, and nothing is marked to be saved.
// The robot's adapter is pulled and plugged in again: the connection reopens by itself, and
// the window keeps the edits, reads nothing behind the technician's back, and says the robot
// may have lost writes it had not stored.
TEST(StationsForm, AReplugKeepsTheEditsAndSaysTheRobotMayHaveRestarted) {
    StationsShell s("korvexia");
    const std::string link = (s.Docs.path() + "/ttyROBOT").toStdString();
    ASSERT_TRUE(s.Sim.SetLinkPath(link));
    // The connection is made serial on the link path the simulator now serves, and the connection
    // list is refreshed to take it up.
    Settings()->WriteString("Connections", "robot", ConnectionSpec::Serial(link, 115200).Format());
    ConnectionList()->RefreshConnections();
    TfrmStations* w = s.OpenAndRead();
    Enter(w->edtPitch, "7000");
    ASSERT_TRUE(w->Table.Current()->Changed);

    s.Sim.Disconnect();
    // Pulling the link leaves the connection waiting for the device; it is not closed.
    ASSERT_TRUE(WaitUntil([w] { return w->Connection()->WaitingForDevice(); }, 5000));
    ASSERT_TRUE(s.Sim.Reconnect());
    ASSERT_TRUE(WaitUntil([w] { return w->PanelText(0).startsWith("Reconnected: the robot may have restarted"); },
                          10000))
        << w->PanelText(0).toStdString();
    // Cleared after the reconnect notice, so the empty text below shows that nothing was read or
    // written after the reconnect.
    s.Sim.ClearReceived();
    Settle(w);
    EXPECT_TRUE(w->Connection()->IsOpen());
    EXPECT_EQ(w->edtPitch->text(), "7000");
    EXPECT_TRUE(w->Table.Current()->Changed);
    EXPECT_EQ(s.Sim.Received(), "");  // nothing read or written again

    // A robot of another kind on the same adapter: the window says so and sends it nothing of
    // what it holds, whatever the technician edits or presses, until the connection is
    // picked again.
    s.Sim.Disconnect();
    ASSERT_TRUE(WaitUntil([w] { return w->Connection()->WaitingForDevice(); }, 5000));
    ControllerSim other("framework-current");
    ASSERT_TRUE(other.Start());
    // The path is cleared before the other simulator sets its own link there.
    QFile::remove(QString::fromStdString(link));
    ASSERT_TRUE(other.SetLinkPath(link));
    ASSERT_TRUE(WaitUntil([w] { return w->PanelText(0).contains(" now answers as "); }, 10000))
        << w->PanelText(0).toStdString();
    Settle(w);
    other.ClearReceived();
    Enter(w->edtPitch, "7100");
    Enter(w->ledThickness, "800");
    // Every button that would talk to the robot stays disabled after the edits, and the other
    // robot receives nothing.
    for (QPushButton* button : {w->btnSaveStation, w->btnSaveAll2Robot, w->btnLoadStations, w->btnDeleteStation})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(other.Received(), "");
}

TEST(StationsForm, LeavingABoxUntouchedChangesNothing) {
    StationsShell s("korvexia");
    // The robot answers the delay read for B with "_NA", so that value shows as "N/A".
    s.Sim.SetAnswer("PGD_ B", "\r\n_NA\r\n>");
    TfrmStations* w = s.OpenAndRead();
    Choose(w, "B");
    ASSERT_EQ(w->edtDelay->text(), "N/A");
    ASSERT_EQ(w->edtScanPosTL->text(), "N/A");
    // Return without typing is pressed in each box, covering an untaught value, a scan value, the
    // pitch and the table's thickness.
    for (QLineEdit* box : {w->edtDelay, w->edtScanPosTL, w->edtPitch, w->ledThickness}) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
    }
    EXPECT_EQ(w->Table.Current()->PickupDelay, NoValue);
    EXPECT_FALSE(w->Table.Current()->Changed);
    EXPECT_FALSE(w->btnSaveStation->isEnabled());
    EXPECT_FALSE(w->Table.AnyChanged);
}

// A station file is the file's: its scanning values never reach the robot that is bound,
// deleting a station ("No") and saving keeps every other station reachable, a new station
// takes a free section, and a deleted station cannot be deleted again.
TEST(StationsForm, AStationFileKeepsItsStationsAndItsValues) {
    // A third section, C, is appended after the two stations of the shared text.
    StationFileDir file(std::string(TwoStations) +
                        "[Station.2]\r\nStationName=C\r\nNumberOfSlots=7\r\nPitch=7777\r\n");
    {
        std::string text = ReadAll(file.Path());
        // "Stations=2" is 10 characters, so the replace swaps exactly that text for "Stations=3"
        // and the file counts all three sections.
        text.replace(text.find("Stations=2"), 10, "Stations=3");
        ASSERT_TRUE(WriteAll(file.Path(), text));
    }
    StationsShell s("korvexia");
    TfrmStations* w = s.Open();
    ASSERT_TRUE(w->LoadFile(file.PathText()));
    EXPECT_NE(w->windowTitle().indexOf("file STATIONS.INI"), -1) << w->windowTitle().toStdString();
    Choose(w, "A");
    s.Sim.ClearReceived();
    // The received text was cleared just before, so the empty check below covers the thickness and
    // the scanner type changed on a file window with a robot bound.
    Enter(w->ledThickness, "31");
    w->rbt_ST_Thrubeam->click();
    EXPECT_EQ(s.Sim.Received(), "");

    Choose(w, "B");
    s.Prompts.Script = {Answer::No};
    Click(w, w->btnDeleteStation);
    // B is gone and nothing is current, so Delete, Clone and Save Station are all closed.
    EXPECT_FALSE(w->btnDeleteStation->isEnabled());
    EXPECT_FALSE(w->btnCloneAs->isEnabled());
    EXPECT_FALSE(w->btnSaveStation->isEnabled());
    Click(w, w->btnSaveAll2Robot);
    TStationTable again = file.Reread();
    EXPECT_EQ(again.List, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(again.Row(StationIndex('C', 0))->Pitch, 7777);
    EXPECT_EQ(again.WaferThickness, 31);
    // The reread shows C still under its own index with its pitch, and the file keeping the
    // thickness 31 and scanner type 1 chosen above.
    EXPECT_EQ(again.ScannerType, 1);

    // setText fills the box without keystrokes; New still takes the name.
    w->edtNewStation->setText("D");
    Click(w, w->btnNewStation);
    Enter(w->edtPitch, "4444");
    Click(w, w->btnSaveStation);
    again = file.Reread();
    EXPECT_EQ(again.List, (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(again.Row(StationIndex('C', 0))->Pitch, 7777);
    EXPECT_EQ(again.Row(StationIndex('D', 0))->Pitch, 4444);
    // No _MT_ was sent at any point since the clear before the thickness edit.
    EXPECT_EQ(s.Sim.Received().find("_MT_"), std::string::npos);
}

TEST(StationsForm, ReadingFromARobotNeedsOne) {
    StationFileDir file(TwoStations);
    StationsShell s;
    TfrmStations* w = s.Open();
    ASSERT_TRUE(w->LoadFile(file.PathText()));
    EXPECT_FALSE(w->btnLoadStations->isEnabled());
    // The slot is called directly, past the disabled button; the window stays in file mode with
    // its list.
    w->btnLoadStationsClick();
    EXPECT_TRUE(w->Table.FileMode);
    EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B"}));
}

TEST(StationsForm, RevertBringsTheSlotCountBackToo) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    Enter(w->edtMaxSlot, "14");
    ASSERT_TRUE(w->Table.Current()->Changed);
    s.Prompts.Script = {Answer::Yes};
    // Yes brings back the values read, slots included, and clears the changed mark.
    Click(w, w->btnRevertChanges);
    EXPECT_EQ(w->edtMaxSlot->text(), "25");
    EXPECT_FALSE(w->Table.Current()->Changed);
}

// Save All whose store the robot does not answer in its time says the outcome is not known,
// not that nothing was stored; the table stays changed to be saved again.
TEST(StationsForm, AStoreTheRobotDoesNotAnswerIsOfUnknownOutcome) {
    StationsShell s("korvexia");
    TfrmStations* w = s.OpenAndRead();
    Enter(w->edtPitch, "4321");
    ASSERT_TRUE(w->Table.AnyChanged);
    // The robot stops answering from the store command on, so the writes before it are answered
    // and the store is not.
    s.Sim.SetSilentFrom("SSP_");
    Click(w, w->btnSaveAll2Robot);
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_EQ(s.Prompts.Messages.back(),
              "Every station was written, but whether the robot stored them is not known: the robot did not "
              "answer \"SSP_\".");
    // The table stays changed and Save All stays open for another try.
    EXPECT_TRUE(w->Table.AnyChanged);
    EXPECT_TRUE(w->btnSaveAll2Robot->isEnabled());
    // The robot answers again before the shell is torn down.
    s.Sim.SetSilent(false);
}

// A station stays listed while the robot still holds it: a legacy robot cannot delete one,
// and one that does not answer has not deleted it.
TEST(StationsForm, DeleteThatTheRobotDidNotDoKeepsTheStation) {
    struct Case {
        const char* personality;
        const char* says;
    } cases[] = {{"framework-legacy", "no command that deletes"}, {"korvexia", "did not answer \"CSP_ A\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.personality);
        StationsShell s(c.personality);
        TfrmStations* w = s.OpenAndRead();
        // Only the second case needs silence: the legacy robot fails without sending a delete.
        if (std::string(c.personality) == "korvexia") s.Sim.SetSilentFrom("CSP_ A");
        s.Prompts.Script = {Answer::Yes};
        Click(w, w->btnDeleteStation);
        ASSERT_EQ(s.Prompts.Messages.size(), 1u);
        EXPECT_NE(s.Prompts.Messages.back().find(c.says), std::string::npos) << s.Prompts.Messages.back();
        EXPECT_EQ(Entries(w->cbCrntStat), (QStringList{"A", "B"}));
        // Both ways A stays listed and defined in the table, and exactly one message says why.
        EXPECT_TRUE(w->Table.Row(0)->Defined());
        s.Sim.SetSilent(false);
    }
}

// Cancel in the status bar stops a read after the command on the line; closing the window
// during one asks, cancels and closes.
TEST(StationsForm, ALongReadCanBeCancelledAndTheWindowClosed) {
    StationsShell s("korvexia");
    TfrmStations* w = s.Open();
    // A robot that stops answering at the reload: each command would wait for its whole
    // allowance.
    s.Sim.SetSilentFrom("RSP_");
    w->btnLoadStations->click();
    // While reading, Cancel shows and Load is closed.
    EXPECT_TRUE(w->btnCancel->isVisible());
    EXPECT_FALSE(w->btnLoadStations->isEnabled());
    // Cancel is pressed only once the connection reports a running job.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Connection()->JobRunning(); }, 2000));
    w->btnCancel->click();
    Settle(w);
    ASSERT_FALSE(s.Prompts.Messages.empty());
    EXPECT_NE(s.Prompts.Messages.back().find("cancelled"), std::string::npos) << s.Prompts.Messages.back();
    EXPECT_FALSE(w->btnCancel->isVisible());

    QPointer<QMdiSubWindow> frame = w->Frame();
    s.Prompts.Script = {Answer::Yes};
    // Silence is turned off and armed again, so the second read hangs at the same command.
    s.Sim.SetSilent(false);
    s.Sim.SetSilentFrom("RSP_");
    w->btnLoadStations->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Connection()->JobRunning(); }, 2000));
    // Closing during the job asks first; Yes cancels it, and the frame is then deleted.
    frame->close();
    ASSERT_FALSE(s.Prompts.Questions.empty());
    EXPECT_EQ(s.Prompts.Questions.back(), "Cancel the running operation?");
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 5000));
}
