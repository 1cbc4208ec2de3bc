/*
 * Provides a Qt window that edits a robot's station table, either live on the bound connection or
 * as a station file held in File. Every robot exchange goes through RunWithRobot, which puts the
 * work on the connection's line and holds Busy above 0 until its completion has run. While Busy is
 * set, the connection box and the content are disabled and the handlers return early. Station
 * values travel from the current Table row into the boxes through Fields, which pairs each box
 * with an edit rule and a reference accessor. They travel back when a box is left. ShowStation
 * applies a pending relayout for the robot's features, then refreshes the boxes and buttons from
 * the current row. Saves go to File in file mode and to the robot through TRobotStations
 * otherwise.
 */
#include "stations/ui/TfrmStations.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/TextUtils.h"
#include "base/Timing.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionObject.h"
#include "shell/TextTools.h"
#include "stations/StationFields.h"

namespace orbiqa {

namespace {

// This is given as the value kind, with an empty name, when a new station is created while sets
// are enabled.
constexpr int SetKind = 7;  // the station set on the robot
// Each value box has this fixed width, so the columns of every grid line up.
constexpr int BoxWidth = 64;

std::string Bytes(const QString& text) {
    // The conversion is Latin-1, so characters outside it cannot reach the table. Station names
    // and numbers are ASCII letters and digits.
    return text.toLatin1().toStdString();
}

// Checks which (none for nullptr) among the buttons of one group; the group may end with
// none checked, which an exclusive group would refuse.
void CheckOnly(std::initializer_list<QRadioButton*> group, QRadioButton* which) {
    for (QRadioButton* b : group) {
        // Auto-exclusivity is turned off while the state is set, so the checked button of the
        // group can be unchecked. It is turned back on for the user's clicks.
        b->setAutoExclusive(false);
        b->setChecked(b == which);
        b->setAutoExclusive(true);
    }
}

void Paint(QGroupBox* group, const QColor& color) {
    QPalette p = group->palette();
    p.setColor(QPalette::Window, color);
    group->setPalette(p);
    // Without auto-fill the group's Window colour is never painted, and the red warning of
    // CheckTrajMode would not show.
    group->setAutoFillBackground(true);
}

QColor ButtonFace() {
    // The application's normal button colour, used to take away the red warning.
    return QApplication::palette().color(QPalette::Button);
}

void KeepPlaceWhenHidden(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    // A hidden widget keeps its cell, so the fixed-size window does not move its other controls
    // when a robot lacks an axis or feature.
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

// The object name set here, like those of Button and Group, identifies the widget by name.
QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

}  // namespace

// Runs work against the robot on the connection's line and then done. When the target was
// replaced, no robot can be bound, or RunOnLine refuses the work, done is never called. Callers
// therefore must not rely on done to restore state.
void TfrmStations::RunWithRobot(std::function<void(TRobotStations&)> work, std::function<void()> done) {
    // Another robot on the connection now: nothing of this window's goes to it.
    if (TargetReplaced) return;
    // This binds to the current connection, or reuses the robot object already bound to it.
    BindRobot();
    if (!Robot) return;
    // The window is busy until done has run: nothing else of it touches the table meanwhile,
    // and the status bar offers Cancel.
    if (Busy++ == 0) BusyChanged(true);
    // The wait begins only after the busy count rises, and finish ends both in the reverse order.
    Prompts().BeginWait();
    // finish ends the wait, runs done and only then lowers Busy. Anything done triggers still sees
    // the window busy, which is why SaveAllThen posts its follow-up instead of calling it.
    auto finish = [this, done = std::move(done)] {
        Prompts().EndWait();
        if (done) done();
        if (--Busy == 0) BusyChanged(false);
    };
    // The line work is handed the connection but uses the captured robot. When RunOnLine returns
    // false, finish runs here so Busy drops back.
    if (!RunOnLine([robot = Robot.get(), work = std::move(work)](TConnectionObject&) { work(*robot); }, finish))
        finish();
}

// Cancel is re-enabled on every change because btnCancelClick disables it after one press. It is
// visible only while busy.
void TfrmStations::BusyChanged(bool busy) {
    cbConnections->setEnabled(!busy);
    Content->setEnabled(!busy);
    btnCancel->setEnabled(true);
    btnCancel->setVisible(busy);
}

void TfrmStations::btnCancelClick() {
    // A press with no running work, or no robot, does nothing.
    if (!Busy || !Robot) return;
    CancelLineWork();
    btnCancel->setEnabled(false);
    SetPanelText(0, "Cancelling");
}

void TfrmStations::CancelLineWork() {
    // The robot object is told first so its own exchanges stop, then the base form cancels its
    // line work.
    if (Robot) Robot->Cancel();
    TBaseConnectionForm::CancelLineWork();
}

// This is a static, assignable function that asks for the clone destination. Whatever is stored
// here is what btnCloneAsClick calls. A cancelled dialog yields an empty QString, which clones
// nothing.
TfrmStations::StationNameAsker TfrmStations::AskStationName =
    [](QWidget* parent, const QString& title, const QString& prompt, const QString& proposal) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, proposal, &ok);
        return ok ? text : QString();
    };

// BuildForm must run before BindFields, which takes the boxes BuildForm created. Both must run
// before TakeFixedSize measures them.
TfrmStations::TfrmStations(QWidget* parent) : TBaseConnectionForm(ktStations, parent) {
    BuildForm();
    BindFields();
    btnCancel = Button(this, "btnCancel", "Cancel");
    btnCancel->setToolTip("Stop reading or saving after the command that is on the line");
    btnCancel->hide();
    // Without a status bar the Cancel button stays a hidden child of the window.
    if (StatusBar()) StatusBar()->addPermanentWidget(btnCancel);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // The form keeps the size its controls need; the boxes that a robot lacks leave their
    // places empty.
    SetBoxesVisible({ledSMT, ledSBT0, ledSBT1}, false);
    // This is measured here with the SMT and SBT boxes hidden. They keep their space, and
    // FormCreate measures again.
    TakeFixedSize();
}

void TfrmStations::TakeFixedSize() {
    // Measured with the fonts and margins of the style the window is shown in.
    ensurePolished();
    for (QWidget* w : findChildren<QWidget*>()) w->ensurePolished();
    // The labels that change with the robot are as wide as their widest text from the start,
    // so that no robot needs more room than the window has.
    for (QLineEdit* box : {edtPickPosR, edtScanPosRL, edtPickPosK, edtScanPosKL}) {
        // Only the boxes whose labels change get a minimum width. The centre and right scan
        // columns have no labels of their own.
        QLabel* label = LabelOf(box);
        const QString text = label->text();
        int width = 0;
        // Example: a dual-arm robot shows R1 or R2, a track K and a yaw Y. The minimum width is
        // the widest of these five texts.
        for (const char* variant : {"R", "R1", "R2", "K", "Y"}) {
            label->setText(variant);
            width = std::max(width, label->sizeHint().width());
        }
        // The label gets its text back; only the minimum width stays.
        label->setText(text);
        label->setMinimumWidth(width);
    }
    // The window cannot be resized. Layout changes later only show or hide controls in places
    // already counted.
    setFixedSize(sizeHint());
}

TfrmStations::~TfrmStations() {
    // This is called in the destructor so that no line work outlives the table it fills.
    EndLineWork();  // its work reads and writes the table
}

// --- The form ---------------------------------------------------------------------------------

QLineEdit* TfrmStations::MakeBox(QWidget* parent, QGridLayout* grid, int row, int column,
                                 const char* name, const char* caption, const char* hint) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setToolTip(hint);
    box->setFixedWidth(BoxWidth);
    KeepPlaceWhenHidden(box);
    // With a caption, the label takes the given column and the box the next one. The label is kept
    // in Labels for LabelOf and SetBoxesVisible. Without a caption the box takes the column
    // itself, and LabelOf returns nullptr for it.
    if (caption) {
        auto* label = new QLabel(caption, parent);
        label->setBuddy(box);
        KeepPlaceWhenHidden(label);
        Labels[box] = label;
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1);
    } else {
        grid->addWidget(box, row, column);
    }
    return box;
}

void TfrmStations::BuildForm() {
    // Everything sits on pnlStations inside Content, so BusyChanged disables the whole form by
    // disabling Content.
    pnlStations = new QWidget(Content);
    pnlStations->setObjectName("pnlStations");
    auto* contentLayout = new QVBoxLayout(Content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(pnlStations);
    auto* main = new QGridLayout(pnlStations);
    main->setContentsMargins(6, 2, 6, 4);

    // The station list and the station commands.
    auto* top = new QHBoxLayout;
    auto* listLabel = new QLabel("Current station:", pnlStations);
    cbCrntStat = new QComboBox(pnlStations);
    cbCrntStat->setObjectName("cbCrntStat");
    cbCrntStat->setToolTip("Default station for next operation");
    cbCrntStat->setMinimumWidth(70);
    listLabel->setBuddy(cbCrntStat);
    btnLoadStations = Button(pnlStations, "btnLoadStations", "Read stations from robot");
    edtNewStation = new QLineEdit(pnlStations);
    edtNewStation->setObjectName("edtNewStation");
    edtNewStation->setToolTip("Character name of new station");
    edtNewStation->setFixedWidth(32);
    // This allows one character until ApplyLayout finds sets enabled and allows a letter and set
    // digit.
    edtNewStation->setMaxLength(1);
    btnNewStation = Button(pnlStations, "btnNewStation", "Create new station");
    btnDeleteStation = Button(pnlStations, "btnDeleteStation", "Delete station");
    btnCloneAs = Button(pnlStations, "btnCloneAs", "Clone As ...");
    top->addWidget(listLabel);
    top->addWidget(cbCrntStat);
    top->addWidget(btnLoadStations);
    top->addStretch(1);
    top->addWidget(edtNewStation);
    top->addWidget(btnNewStation);
    top->addWidget(btnDeleteStation);
    top->addWidget(btnCloneAs);
    // The top bar spans all four columns of row 0. The four column layouts fill row 1.
    main->addLayout(top, 0, 0, 1, 4);

    // First column: coordinates, pick-up, end effector.
    auto* first = new QVBoxLayout;
    grpStatCoords = Group(pnlStations, "grpStatCoords", " Station Coordinates ");
    auto* g = new QGridLayout(grpStatCoords);
    edtPickPosT =
        MakeBox(grpStatCoords, g, 0, 0, "edtPickPosT", "T", "Pick-up position T, 0.01 degree");
    edtPickPosR =
        MakeBox(grpStatCoords, g, 1, 0, "edtPickPosR", "R", "Pick-up position R, 0.001 inch");
    edtPickPosZ =
        MakeBox(grpStatCoords, g, 2, 0, "edtPickPosZ", "Z", "Pick-up position Z, 0.001 inch");
    edtPickPosK = MakeBox(grpStatCoords, g, 3, 0, "edtPickPosK", "K",
                          "Pick-up position of the track or yaw axis");
    edtRetrPos = MakeBox(grpStatCoords, g, 0, 2, "edtRetrPos", "Retr Pos",
                         "Retracted arm position, 0.001 inch");
    ledElevNo = MakeBox(grpStatCoords, g, 1, 2, "ledElevNo", "Elev #", "Elevator number");
    ledElevPos = MakeBox(grpStatCoords, g, 2, 2, "ledElevPos", "Elev Pos",
                         "Elevator pick-up position, 0.001 inch");
    first->addWidget(grpStatCoords);

    grpPickParams = Group(pnlStations, "grpPickParams", "Pick-up parameters");
    g = new QGridLayout(grpPickParams);
    ledPickSpeed =
        MakeBox(grpPickParams, g, 0, 0, "ledPickSpeed", "Speed", "Pick-up speed, 0.01 inch/s");
    ledPickAccel = MakeBox(grpPickParams, g, 1, 0, "ledPickAccel", "Accel",
                           "Pick-up acceleration, 0.01 inch/s\u00b2");
    edtDelay =
        MakeBox(grpPickParams, g, 0, 2, "edtDelay", "PG Delay", "Delay of pick-up and put, ms");
    edtTimeoutVS =
        MakeBox(grpPickParams, g, 1, 2, "edtTimeoutVS", "Vac t-out", "Vacuum time-out, ms");
    first->addWidget(grpPickParams);

    grpEEConfig = Group(pnlStations, "grpEEConfig", " End Effector Configuration ");
    g = new QGridLayout(grpEEConfig);
    // A group of two radio buttons side by side.
    auto radioPair = [&](QGroupBox*& group, const char* name, const char* caption, QRadioButton*& first,
                         const char* firstName, const char* firstCaption, QRadioButton*& second,
                         const char* secondName, const char* secondCaption, int row) {
        // Each group lands in column 0 of the end effector grid at the given row. The group and
        // both buttons come back through the reference parameters.
        group = Group(grpEEConfig, name, caption);
        auto* pair = new QHBoxLayout(group);
        first = Radio(group, firstName, firstCaption);
        second = Radio(group, secondName, secondCaption);
        pair->addWidget(first);
        pair->addWidget(second);
        g->addWidget(group, row, 0);
    };
    radioPair(grpEeSelection, "grpEeSelection", " Paddle Selection ", rbtEePrimary, "rbtEePrimary", "Primary",
              rbtEeSecondary, "rbtEeSecondary", "Secondary", 0);
    // Orientation and scanning end effector share a place: a robot has one or the other.
    radioPair(grpEeOrientation, "grpEeOrientation", " Paddle Orientation ", rbtEEOrient0, "rbtEEOrient0", "Up",
              rbtEEOrient1, "rbtEEOrient1", "Down", 1);
    // This takes the same grid cell as the orientation group. ApplyLayout shows orientation
    // without a dual arm and the scanning end effector with one.
    radioPair(grpScanEE, "grpScanEE", "Scanning End Effector", rbtScanPrimary, "rbtScanPrimary", "Primary",
              rbtScanSecondary, "rbtScanSecondary", "Secondary", 1);
    first->addWidget(grpEEConfig);
    first->addStretch(1);
    main->addLayout(first, 1, 0);

    // Second column: cassette, in-line and yaw.
    auto* second = new QVBoxLayout;
    grpCassette = Group(pnlStations, "grpCassette", " Cassette Parameters ");
    g = new QGridLayout(grpCassette);
    edtMaxSlot =
        MakeBox(grpCassette, g, 0, 0, "edtMaxSlot", "Number of slots", "Positive number, 1..50");
    edtDfltSlot =
        MakeBox(grpCassette, g, 1, 0, "edtDfltSlot", "Default slot", "The station's default slot");
    edtCenterOffset = MakeBox(grpCassette, g, 2, 0, "edtCenterOffset", "Center offset",
                              "Center offset, 0.001 inch");
    edtPitch = MakeBox(grpCassette, g, 0, 2, "edtPitch", "Slot pitch", "Slot pitch, 0.0001 inch");
    edtStroke = MakeBox(grpCassette, g, 1, 2, "edtStroke", "Stroke", "Z stroke, 0.001 inch");
    edtOffset =
        MakeBox(grpCassette, g, 2, 2, "edtOffset", "Offset", "Z offset of the pick-up, 0.001 inch");
    second->addWidget(grpCassette);

    grpTrajMode = Group(pnlStations, "grpTrajMode", " In-line and Yaw Parameters ");
    g = new QGridLayout(grpTrajMode);
    // The two sets of trajectory modes share a place: yaw robots have their own.
    rgrTrajModeS = Group(grpTrajMode, "rgrTrajModeS", " Trajectory Mode ");
    // Both trajectory groups take row 0 across four columns. ApplyLayout shows the yaw one only
    // when the table has a yaw.
    auto* modes = new QVBoxLayout(rgrTrajModeS);
    rbtTrajMode0 = Radio(rgrTrajModeS, "rbtTrajMode0", "Radial In, Radial Out");
    rbtTrajMode1 =
        Radio(rgrTrajModeS, "rbtTrajMode1", "Radial In, Linear Out Linear In Radial Out");
    rbtTrajMode2 = Radio(rgrTrajModeS, "rbtTrajMode2", "Linear In, Linear Out");
    for (QRadioButton* b : {rbtTrajMode0, rbtTrajMode1, rbtTrajMode2}) modes->addWidget(b);
    g->addWidget(rgrTrajModeS, 0, 0, 1, 4);
    rgrTrajModeY = Group(grpTrajMode, "rgrTrajModeY", " Trajectory Mode ");
    modes = new QVBoxLayout(rgrTrajModeY);
    rbtTrajModeY0 = Radio(rgrTrajModeY, "rbtTrajModeY0", "Radial In, Radial Out");
    rbtTrajModeY3 = Radio(rgrTrajModeY, "rbtTrajModeY3", "Paddle In, Paddle Out");
    for (QRadioButton* b : {rbtTrajModeY0, rbtTrajModeY3}) modes->addWidget(b);
    modes->addStretch(1);
    // The inline boxes below are shared by both trajectory groups, whichever is visible.
    g->addWidget(rgrTrajModeY, 0, 0, 1, 4);
    edtRetrPosT = MakeBox(grpTrajMode, g, 1, 0, "edtRetrPosT", "T Retr Pos",
                          "In-line retracted T, 0.01 degree");
    edtRetrPosR = MakeBox(grpTrajMode, g, 2, 0, "edtRetrPosR", "R Retr Pos",
                          "In-line retracted R, 0.001 inch");
    edtExitAngle = MakeBox(grpTrajMode, g, 3, 0, "edtExitAngle", "Exit Angle",
                           "In-line exit angle, 0.01 degree");
    edtExitDist = MakeBox(grpTrajMode, g, 1, 2, "edtExitDist", "Exit distance",
                          "In-line exit distance, 0.001 inch");
    edtExitCircle = MakeBox(grpTrajMode, g, 2, 2, "edtExitCircle", "Exit Circle",
                            "Radius of the exit circle, 0.001 inch");
    edtEELen =
        MakeBox(grpTrajMode, g, 3, 2, "edtEELen", "EE Length", "End-effector length, 0.001 inch");
    edtRetrPosG = MakeBox(grpTrajMode, g, 4, 0, "edtRetrPosG", "G Retr Pos",
                          "Yaw retracted position, 0.01 degree");
    edtApprOfsG = MakeBox(grpTrajMode, g, 4, 2, "edtApprOfsG", "Appr Offset",
                          "Yaw approach offset, 0.01 degree");
    second->addWidget(grpTrajMode);
    second->addStretch(1);
    main->addLayout(second, 1, 1);

    // Third column: scanning.
    auto* third = new QVBoxLayout;
    grpGlobalScan = Group(pnlStations, "grpGlobalScan", " Global Scanning parameters ");
    g = new QGridLayout(grpGlobalScan);
    rbt_ST_Reflectiv = Radio(grpGlobalScan, "rbt_ST_Reflectiv", "Reflective");
    rbt_ST_Thrubeam = Radio(grpGlobalScan, "rbt_ST_Thrubeam", "Thru-beam");
    g->addWidget(rbt_ST_Reflectiv, 0, 0, 1, 2);
    g->addWidget(rbt_ST_Thrubeam, 0, 2, 1, 2);
    ledThickness =
        MakeBox(grpGlobalScan, g, 1, 0, "ledThickness", "Thickness", "Wafer thickness, 0.001 inch");
    ledThreshold0 = MakeBox(grpGlobalScan, g, 2, 0, "ledThreshold0", "Thresholds",
                            "First beam threshold, 0.0001 inch");
    // With no caption, the second threshold sits to the right of the first on the "Thresholds"
    // row.
    ledThreshold1 = MakeBox(grpGlobalScan, g, 2, 2, "ledThreshold1", nullptr,
                            "Second beam threshold, 0.0001 inch");
    third->addWidget(grpGlobalScan);

    grpStationScan = Group(pnlStations, "grpStationScan", " Scanning parameters");
    auto* scan = new QVBoxLayout(grpStationScan);
    auto* scanTop = new QGridLayout;
    edtScanSpeed =
        MakeBox(grpStationScan, scanTop, 0, 0, "edtScanSpeed", "Speed", "Z speed while scanning");
    edtScanPosZ1 = MakeBox(grpStationScan, scanTop, 1, 0, "edtScanPosZ1", "Lowest Z",
                           "Lowest Z of the scan (its start), 0.001 inch");
    edtScanPosZ2 = MakeBox(grpStationScan, scanTop, 1, 2, "edtScanPosZ2", "Highest Z",
                           "Highest Z of the scan (its end), 0.001 inch");
    scan->addLayout(scanTop);
    auto* positions = new QHBoxLayout;
    struct ScanGroup {
        QGroupBox** group;
        const char* name;
        const char* caption;
        const char* side;
        QLineEdit** boxes[4];
        const char* boxNames[4];
    };
    // Each entry names the group pointer to fill and the four box pointers for T, R, Z and the
    // fourth axis, with their object names.
    const ScanGroup groups[] = {
        {&grpScanL,
         "grpScanL",
         " Left ",
         "Left",
         {&edtScanPosTL, &edtScanPosRL, &edtScanPosZL, &edtScanPosKL},
         {"edtScanPosTL", "edtScanPosRL", "edtScanPosZL", "edtScanPosKL"}},
        {&grpScanC,
         "grpScanC",
         " Center ",
         "Center",
         {&edtScanPosTC, &edtScanPosRC, &edtScanPosZC, &edtScanPosKC},
         {"edtScanPosTC", "edtScanPosRC", "edtScanPosZC", "edtScanPosKC"}},
        {&grpScanR,
         "grpScanR",
         " Right ",
         "Right",
         {&edtScanPosTR, &edtScanPosRR, &edtScanPosZR, &edtScanPosKR},
         {"edtScanPosTR", "edtScanPosRR", "edtScanPosZR", "edtScanPosKR"}},
    };
    static const char* const axisCaptions[4] = {"T", "R", "Z", "K"};
    // The fourth axis has no unit here because it is either a track or a yaw, and the two differ.
    static const char* const axisUnits[4] = {"T, 0.01 degree", "R, 0.001 inch", "Z, 0.001 inch",
                                             "of the track or yaw axis"};
    for (const ScanGroup& s : groups) {
        *s.group = Group(grpStationScan, s.name, s.caption);
        auto* column = new QGridLayout(*s.group);
        // Only the left column carries the T, R, Z, K captions. The centre and right boxes get no
        // label, so renaming the R and K labels touches the left ones only.
        const bool labelled = s.group == &grpScanL;  // the other two share the left one's labels
        for (int axis = 0; axis < 4; ++axis) {
            // Example hint: "Left scanning position R, 0.001 inch".
            const std::string hint = std::string(s.side) + " scanning position " + axisUnits[axis];
            *s.boxes[axis] = MakeBox(*s.group, column, axis, 0, s.boxNames[axis],
                                     labelled ? axisCaptions[axis] : nullptr, hint.c_str());
        }
        positions->addWidget(*s.group);
    }
    scan->addLayout(positions);
    auto* smt = new QGridLayout;
    ledSMT = MakeBox(grpStationScan, smt, 0, 0, "ledSMT", "SMT", "Wafer thickness, 0.001 inch");
    ledSBT0 =
        MakeBox(grpStationScan, smt, 0, 2, "ledSBT0", "SBT", "First beam threshold, 0.0001 inch");
    // This has no caption, so it sits beside the first threshold's box under the single SBT label.
    ledSBT1 = MakeBox(grpStationScan, smt, 0, 4, "ledSBT1", nullptr,
                      "Second beam threshold, 0.0001 inch");
    scan->addLayout(smt);
    third->addWidget(grpStationScan);
    third->addStretch(1);
    main->addLayout(third, 1, 2);

    // Fourth column: saving and leaving.
    auto* fourth = new QVBoxLayout;
    btnSaveStation = Button(pnlStations, "btnSaveStation", "&Save");
    btnSaveAll2Robot = Button(pnlStations, "btnSaveAll2Robot", "Save &All");
    btnRevertChanges = Button(pnlStations, "btnRevertChanges", "&Revert");
    btnExit = Button(pnlStations, "btnExit", "&Quit");
    for (QPushButton* b : {btnSaveStation, btnSaveAll2Robot, btnRevertChanges})
        fourth->addWidget(b);
    fourth->addStretch(1);
    fourth->addWidget(btnExit);
    main->addLayout(fourth, 1, 3);

    // Handlers.
    connect(cbCrntStat, &QComboBox::activated, this, [this] { cbCrntStatChange(); });
    // Both typing and leaving the box re-evaluate whether New can be pressed.
    connect(edtNewStation, &QLineEdit::textChanged, this, [this] { edtNewStationChange(); });
    connect(edtNewStation, &QLineEdit::editingFinished, this, [this] { edtNewStationChange(); });
    connect(ledThickness, &QLineEdit::editingFinished, this, [this] { ledThicknessChange(); });
    connect(ledThreshold0, &QLineEdit::editingFinished, this, [this] { ledTreshold0Change(); });
    connect(ledThreshold1, &QLineEdit::editingFinished, this, [this] { ledTreshold1Change(); });
    // The SMT and SBT boxes hold no values of their own: leaving them runs the handlers of
    // the global boxes, which read those.
    connect(ledSMT, &QLineEdit::editingFinished, this, [this] { ledThicknessChange(); });
    connect(ledSBT0, &QLineEdit::editingFinished, this, [this] { ledTreshold0Change(); });
    connect(ledSBT1, &QLineEdit::editingFinished, this, [this] { ledTreshold1Change(); });
    // Clicked is emitted by user clicks only, not by CheckOnly's setChecked. Showing a station
    // therefore never runs these handlers.
    for (QRadioButton* b : {rbt_ST_Reflectiv, rbt_ST_Thrubeam})
        connect(b, &QRadioButton::clicked, this, [this] { grpScanTypeClick(); });
    for (QRadioButton* b : {rbtTrajMode0, rbtTrajMode1, rbtTrajMode2, rbtTrajModeY0, rbtTrajModeY3})
        connect(b, &QRadioButton::clicked, this, [this] { rbtTrajModeClick(); });
    for (QRadioButton* b : {rbtEePrimary, rbtEeSecondary})
        connect(b, &QRadioButton::clicked, this, [this] { grpEeSelectClick(); });
    for (QRadioButton* b : {rbtEEOrient0, rbtEEOrient1})
        connect(b, &QRadioButton::clicked, this, [this] { grpEEOrientClick(); });
    for (QRadioButton* b : {rbtScanPrimary, rbtScanSecondary})
        connect(b, &QRadioButton::clicked, this, [this] { grpScanEEClick(); });
    // This table pairs each command button with its handler, and the loop connects them all the
    // same way.
    const std::pair<QPushButton*, void (TfrmStations::*)()> buttons[] = {
        {btnLoadStations, &TfrmStations::btnLoadStationsClick},
        {btnNewStation, &TfrmStations::btnNewStationClick},
        {btnDeleteStation, &TfrmStations::btnDeleteStationClick},
        {btnCloneAs, &TfrmStations::btnCloneAsClick},
        {btnSaveStation, &TfrmStations::btnSaveStationClick},
        {btnSaveAll2Robot, &TfrmStations::btnSaveAll2RbtClick},
        {btnRevertChanges, &TfrmStations::btnRevertChangesClick},
        {btnExit, &TfrmStations::btnExitClick},
    };
    // The handler is copied into the lambda by init-capture, since a structured binding cannot be
    // captured directly in C++17.
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this,
                [this, handler = handler] { (this->*handler)(); });
}

void TfrmStations::BindFields() {
    using R = TStationRecord;
    // point gives an accessor to coordinate i of a StationPoint member, and field gives one to an
    // int member. Both return a reference, so a box writes straight into the current row.
    auto point = [](StationPoint R::*p, size_t i) {
        return [p, i](R& r) -> int& { return (r.*p)[i]; };
    };
    auto field = [](int R::*f) { return [f](R& r) -> int& { return r.*f; }; };
    // Scan boxes read an empty box or "N/A" as NoValue, and plain boxes read them as 0; see
    // ChangeFieldS and ChangeField.
    const EditRule plain = EditRule::Plain, scan = EditRule::Scan;
    Fields = {
        {edtPickPosT, plain, point(&R::PickupPos, 0)},
        {edtPickPosR, plain, point(&R::PickupPos, 1)},
        {edtPickPosZ, plain, point(&R::PickupPos, 2)},
        {edtPickPosK, plain, point(&R::PickupPos, 3)},
        {edtRetrPos, plain, field(&R::RetractPos)},
        {ledElevNo, plain, field(&R::ElevatorAxis)},
        {ledElevPos, plain, field(&R::PickupPosV)},
        {ledPickSpeed, plain, field(&R::PickupSpeed)},
        {ledPickAccel, plain, field(&R::PickupAccel)},
        {edtDelay, plain, field(&R::PickupDelay)},
        {edtTimeoutVS, plain, field(&R::VacuumTimeout)},
        {edtMaxSlot, plain, field(&R::NumberOfSlots)},
        {edtDfltSlot, plain, field(&R::DefaultSlot)},
        {edtCenterOffset, plain, field(&R::CenterOffset)},
        {edtPitch, plain, field(&R::Pitch)},
        {edtStroke, plain, field(&R::Stroke)},
        {edtOffset, plain, field(&R::PickOffset)},
        {edtRetrPosT, plain, field(&R::RetractPosT)},
        {edtRetrPosR, plain, field(&R::RetractPosR)},
        {edtExitAngle, plain, field(&R::InlineExitAngle)},
        {edtExitDist, plain, field(&R::InlineExitDist)},
        {edtExitCircle, plain, field(&R::InlineCornerRad)},
        {edtEELen, plain, field(&R::InlineEELength)},
        {edtRetrPosG, plain, field(&R::RetractPosG)},
        {edtApprOfsG, plain, field(&R::ApproachOffsetG)},
        {edtScanSpeed, plain, field(&R::ScanSpeed)},
        {edtScanPosZ1, plain, field(&R::ScanZLow)},
        {edtScanPosZ2, plain, field(&R::ScanZHigh)},
        {edtScanPosTL, scan, point(&R::ScanLeft, 0)},
        {edtScanPosRL, scan, point(&R::ScanLeft, 1)},
        {edtScanPosZL, scan, point(&R::ScanLeft, 2)},
        {edtScanPosKL, scan, point(&R::ScanLeft, 3)},
        {edtScanPosTC, scan, point(&R::ScanCenter, 0)},
        {edtScanPosRC, scan, point(&R::ScanCenter, 1)},
        {edtScanPosZC, scan, point(&R::ScanCenter, 2)},
        {edtScanPosKC, scan, point(&R::ScanCenter, 3)},
        {edtScanPosTR, scan, point(&R::ScanRight, 0)},
        {edtScanPosRR, scan, point(&R::ScanRight, 1)},
        {edtScanPosZR, scan, point(&R::ScanRight, 2)},
        {edtScanPosKR, scan, point(&R::ScanRight, 3)},
    };
    // The index is captured, and Fields[i] is looked up when the box is left. Only the
    // editingFinished of these boxes writes a station field.
    for (size_t i = 0; i < Fields.size(); ++i)
        connect(Fields[i].Box, &QLineEdit::editingFinished, this,
                [this, i] { FieldBoxLeft(Fields[i]); });
}

QLabel* TfrmStations::LabelOf(QLineEdit* box) const {
    const auto it = Labels.find(box);
    return it == Labels.end() ? nullptr : it->second;
}

void TfrmStations::SetBoxesVisible(std::initializer_list<QLineEdit*> boxes, bool visible) {
    for (QLineEdit* box : boxes) {
        box->setVisible(visible);
        // The label is hidden together with its box. Boxes without a label, such as the centre and
        // right scan columns, are hidden alone.
        if (QLabel* label = LabelOf(box)) label->setVisible(visible);
    }
}

// --- Creation, showing, caption, closing -------------------------------------------------------

void TfrmStations::FormCreate() {
    TBaseConnectionForm::FormCreate();
    // The size is measured again after the base class has created the window, then the frame keeps
    // it.
    TakeFixedSize();
    KeepFrameSize();
    FillConnections();
    cbConnections->setFocusPolicy(Qt::ClickFocus);  // not in the tab order
    // The first ShowStation applies the layout for the bound robot's features.
    RelayoutPending = true;
    // The SMT and SBT boxes are shown only with a settings store whose preference enables them.
    // FormShow applies this.
    ShowSmtSbt = Settings() && Preferences::Load(*Settings()).EnableSmtSbt != 0;
}

void TfrmStations::FormShow() {
    TBaseConnectionForm::FormShow();
    SetCaption();
    // The stations the connection change found stay listed, but nothing is shown or chosen
    // until they are read in full.
    Table.StationCount = 0;
    // With StationCount at 0, ShowStation below fills nothing. It only applies the layout and sets
    // the load and save buttons.
    ClearValueBoxes();
    ShowStation();
    EnableSaveButtons(false);
    SetBoxesVisible({ledSMT, ledSBT0, ledSBT1}, ShowSmtSbt);
    cbCrntStat->setFocus();
}

void TfrmStations::SetCaption() {
    QString caption = "Stations: " + cbConnections->currentText();
    if (Connection()) caption += ": " + Latin1(Connection()->Description());
    // Whether the values shown are a file's or the robot's is what a technician must know
    // before pressing Save.
    if (Table.FileMode && !FileName.empty()) {
        const QString name = Latin1(FileName);
        // A file fetched from the controller shows its name on the target in full. A host file
        // shows only its file name, without folders.
        caption += " - file " + (FromTarget ? name : QFileInfo(name).fileName());
    } else if (StationsCapable) {
        caption += " - robot";
    }
    setWindowTitle(caption);
}

// While busy, closing is refused, because the line work still reads and writes the table.
bool TfrmStations::CloseQuery() {
    if (!TBaseConnectionForm::CloseQuery() || Busy) return false;
    if (!Table.AnyChanged) return true;
    const Answer a =
        Prompts().Ask(MsgKind::Confirmation, "Station data changed, save it before quit?",
                      {Answer::Yes, Answer::No, Answer::Cancel});
    if (a == Answer::No) return true;
    if (a != Answer::Yes) return false;
    // The window goes once everything is saved; a save that failed keeps it, with its
    // changes and the message why.
    SaveAllThen([this] {
        // This runs only when the save left nothing changed, so the CloseQuery of the close below
        // passes the AnyChanged check.
        ClosingConfirmed = true;
        btnExitClick();
    });
    // The window stays open for now and closes from the save's completion, if at all.
    return false;
}

void TfrmStations::btnExitClick() {
    // Inside an MDI area the subwindow frame is closed, rather than only this widget.
    if (QMdiSubWindow* frame = Frame())
        frame->close();
    else
        close();
}

// --- The connection -------------------------------------------------------------------------

bool TfrmStations::RobotLinked() const {
    // This is false after another kind of target appeared on the connection, until Connected
    // clears TargetReplaced.
    return !TargetReplaced && Connection() && Connection()->IsOpen();
}

bool TfrmStations::RobotSpeaksStations() const {
    // Only these two firmware variants count as speaking station commands. Any other open target
    // keeps the load button disabled.
    return RobotLinked() &&
           (Connection()->FirmwareVariant == 1 || Connection()->FirmwareVariant == 2);
}

void TfrmStations::BindRobot() {
    TConnectionObject* c = Connection();
    if (!c) {
        Robot.reset();
        return;
    }
    // The same connection keeps its robot object and whatever state that object holds. A different
    // connection gets a new object over the same Table.
    if (Robot && &Robot->Exchange().Connection() == c) return;
    Robot = std::make_unique<TRobotStations>(*c, Table, this);
    // A full read that finds another robot behind the connection takes that robot first.
    Robot->OnRobotChanged = [this] {
        // The callback comes from within the robot's full read. RelayoutPending makes the next
        // ShowStation lay the form out for the new robot's features.
        Robot->TakeRobot();
        RelayoutPending = true;
    };
}

void TfrmStations::cbConnectionsChange() {
    // While busy the choice is undone, since the running work belongs to the bound connection.
    if (Busy) {
        cbConnections->setCurrentIndex(BoundIndex);
        return;
    }
    if (Table.AnyChanged) {
        // The chosen entry is remembered because the box returns to the bound one while the
        // question and any save run.
        const int chosen = cbConnections->currentIndex();
        const Answer a = Prompts().Ask(MsgKind::Confirmation,
                                       "Station data changed, save it before closing connection?",
                                       {Answer::Yes, Answer::No, Answer::Cancel});
        cbConnections->setCurrentIndex(BoundIndex);  // still bound to the one it was
        if (a == Answer::No) {
            cbConnections->setCurrentIndex(chosen);
            ConnectionChanged();
        } else if (a == Answer::Yes) {
            // Bound to the other one once everything is saved here.
            SaveAllThen([this, chosen] {
                // This runs only when the save left nothing changed. A failed save keeps the old
                // connection bound, with its changes.
                cbConnections->setCurrentIndex(chosen);
                ConnectionChanged();
            });
        }
        // Cancel leaves the old connection bound, and the box shows it again.
        return;
    }
    ConnectionChanged();
}

void TfrmStations::ConnectionChanged() {
    // Changes are dropped here; cbConnectionsChange asked about them before.
    Table.AnyChanged = false;
    // The old connection's robot object goes before the base class switches, and BindRobot then
    // creates one for the new connection.
    Robot.reset();
    TBaseConnectionForm::ConnectionChanged();
    // BoundIndex is what cbConnectionsChange restores when it refuses or defers a choice.
    BoundIndex = cbConnections->currentIndex();
    BindRobot();
    EnableLoadButtons(false);
    EnableSaveButtons(false);
    Table.List.clear();
    ShowList(-1);
    Table.CurrentLetter = NoStationLetter;
    Table.CurrentIndex = -1;
    StationsCapable = false;
}

void TfrmStations::Connected() {
    TargetReplaced = false;
    // This is worked out once per connection. It gates every save, delete, clone and revert
    // button.
    StationsCapable = RobotSpeaksStations();
    SetCaption();
    if (!StationsCapable) return;
    // A robot that speaks station commands takes the window out of file mode.
    Table.FileMode = false;
    RelayoutPending = true;
    // The shared value lets the line work report the list entry that the completion then selects.
    // -1 selects none.
    auto position = std::make_shared<int>(-1);
    RunWithRobot(
        [position](TRobotStations& robot) { *position = robot.ListChosenRobot(); },
        [this, position] {
            ShowList(*position);
            // This says nothing unless the robot reports a failure, so a complete read shows no
            // message.
            SayFailure("The stations were not read in full");
            SetCaption();
            cbCrntStat->setFocus();
            ShowStation();
            EnableLoadButtons(true);
        });
}

void TfrmStations::Reconnected(const std::string& previousDescription, int previousKind, TargetBack how) {
    TConnectionObject* c = Connection();
    // A file being edited does not depend on the target, so a reconnect changes nothing of it.
    if (!c || Table.FileMode) return;
    // Another kind of target answers now. Nothing of this window reaches it until the connection
    // is picked again, which runs Connected.
    if (c->TargetKind != previousKind) {
        TargetReplaced = true;
        StationsCapable = false;
        SetPanelText(0, Latin1(TargetReplacedText(previousDescription) + ": pick the connection again to read its stations"));
        ShowStation();  // its buttons follow
        EnableLoadButtons(true);
    } else {
        // The same kind of target keeps the binding. The message warns that stored values may
        // differ from those shown.
        SetPanelText(0, QString(how == TargetBack::Replugged ? "Reconnected" : "The robot answers again after a silence") +
                            ": the robot may have restarted and lost writes it had not stored; "
                            "read the stations again to see what it holds");
    }
    SetCaption();
}

// The call is direct when already on the window's thread and queued to it otherwise. The text is
// converted to a QString before the hop, so the std::string need not live on.
void TfrmStations::ShowStatus(int panel, const std::string& text) {
    // Told by the robot's work on the line thread: shown here when the window thread gets to it.
    QMetaObject::invokeMethod(
        this, [this, panel, shown = Latin1(text)] { SetPanelText(panel, shown); },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void TfrmStations::WriteScanningGlobals() {
    // A station file's values belong to that file: they reach it when it is saved, and never
    // the robot that happens to be bound.
    if (Table.FileMode || !RobotLinked()) return;
    // The flag starts true, so only a write the robot reports as failed produces a message.
    auto written = std::make_shared<bool>(true);
    RunWithRobot([written](TRobotStations& robot) { *written = robot.WriteScanningGlobals(); },
                 [this, written] {
                     if (!*written) SayFailure("The scanning values were not written");
                 });
}

void TfrmStations::SayFailure(const std::string& what) {
    // This stays silent without a robot or without a recorded failure.
    if (!Robot || !Robot->Failed()) return;
    Prompts().Message(MsgKind::Error, what + ": " + Robot->Failure() + ".");
}

// --- Showing ------------------------------------------------------------------------------

void TfrmStations::ShowList(int entry) {
    // Signals are blocked, so refilling and reselecting the combo box runs no handler.
    const QSignalBlocker quiet(cbCrntStat);
    cbCrntStat->clear();
    for (const std::string& name : Table.List) cbCrntStat->addItem(Latin1(name));
    // An entry outside the list, such as -1, leaves nothing selected.
    cbCrntStat->setCurrentIndex(entry >= 0 && entry < cbCrntStat->count() ? entry : -1);
}

void TfrmStations::ClearValueBoxes() {
    for (const FieldBox& f : Fields) f.Box->clear();
    for (QLineEdit* box : {ledThickness, ledThreshold0, ledThreshold1}) box->clear();
    CheckOnly({rbt_ST_Reflectiv, rbt_ST_Thrubeam}, nullptr);
    CheckOnly({rbtTrajMode0, rbtTrajMode1, rbtTrajMode2}, nullptr);
    CheckOnly({rbtTrajModeY0, rbtTrajModeY3}, nullptr);
    CheckOnly({rbtEePrimary, rbtEeSecondary}, nullptr);
    CheckOnly({rbtEEOrient0, rbtEEOrient1}, nullptr);
    CheckOnly({rbtScanPrimary, rbtScanSecondary}, nullptr);
    // Painting both groups in the button colour removes any red invalid-mode warning.
    Paint(rgrTrajModeS, ButtonFace());
    Paint(rgrTrajModeY, ButtonFace());
}

void TfrmStations::ApplyLayout() {
    const bool yaw = Table.WithYaw, track = Table.WithTrack, dual = Table.WithDualArm;
    rgrTrajModeS->setVisible(!yaw);
    rgrTrajModeY->setVisible(yaw);
    // Without a fourth axis the labels keep their last text, and their boxes are hidden below
    // anyway.
    if (track || yaw) {
        const char* fourth = track ? "K" : "Y";
        LabelOf(edtPickPosK)->setText(fourth);
        // Only the left scan column has labels, so this one label names the K boxes of all three
        // scan columns.
        LabelOf(edtScanPosKL)->setText(fourth);
    }
    grpTrajMode->setTitle(yaw ? "In-line and Yaw parameters" : "In-line parameters");
    SetBoxesVisible({edtPickPosK, edtScanPosKL, edtScanPosKC, edtScanPosKR}, track || yaw);
    grpEeOrientation->setVisible(!dual);
    grpScanEE->setVisible(dual);
    SetBoxesVisible({edtRetrPosG, edtApprOfsG}, yaw);
    SetBoxesVisible({ledElevNo, ledElevPos}, Table.WithElevator);
    // With sets the new-station box takes a letter and a set digit, such as "b3".
    edtNewStation->setMaxLength(Table.SetsEnabled ? 2 : 1);
}

void TfrmStations::SetInlineEnabled(bool enabled) {
    for (QLineEdit* box :
         {edtRetrPosT, edtRetrPosR, edtExitAngle, edtExitDist, edtExitCircle, edtEELen})
        box->setEnabled(enabled);
}

// The inline boxes are refilled from the row when the user picks a mode that uses them, so values
// shown before the switch are replaced by the station's own.
void TfrmStations::FillInlineBoxes(const TStationRecord& row) {
    edtRetrPosT->setText(Latin1(FormatValue(row.RetractPosT)));
    edtRetrPosR->setText(Latin1(FormatValue(row.RetractPosR)));
    edtExitAngle->setText(Latin1(FormatValue(row.InlineExitAngle)));
    edtExitDist->setText(Latin1(FormatValue(row.InlineExitDist)));
    edtExitCircle->setText(Latin1(FormatValue(row.InlineCornerRad)));
    edtEELen->setText(Latin1(FormatValue(row.InlineEELength)));
}

void TfrmStations::ShowStation() {
    // The layout follows the features before any box is filled, so the labels set below are not
    // overwritten.
    if (RelayoutPending) {
        ApplyLayout();
        RelayoutPending = false;
    }
    TStationRecord* row = Table.Current();
    // Without a station to show nothing is filled, and the boxes keep whatever they showed. Only
    // the load and save buttons are reset.
    if (Table.StationCount < 1 || !row) {
        EnableLoadButtons(true);
        EnableSaveButtons(false);
        return;
    }
    // This only ever sets AnyChanged. It is cleared by a read, a connection change, or whatever a
    // save leaves.
    Table.AnyChanged = Table.AnyChanged || row->Changed;
    // A station just deleted is still shown, but there is nothing left to delete, clone or
    // save of it.
    const bool defined = row->Defined();
    // Save All needs some change in the table, not necessarily in the station shown.
    btnSaveAll2Robot->setEnabled(StationsCapable && Table.AnyChanged);
    btnDeleteStation->setEnabled(StationsCapable && defined);
    btnCloneAs->setEnabled(StationsCapable && defined);

    // A ScannerType other than 0 or 1 leaves both buttons unchecked.
    CheckOnly({rbt_ST_Reflectiv, rbt_ST_Thrubeam}, Table.ScannerType == 0   ? rbt_ST_Reflectiv
                                                   : Table.ScannerType == 1 ? rbt_ST_Thrubeam
                                                                            : nullptr);
    ledThickness->setText(Latin1(FormatValue(Table.WaferThickness)));
    ledThreshold0->setText(Latin1(FormatValue(Table.BeamThreshold0)));
    ledThreshold1->setText(Latin1(FormatValue(Table.BeamThreshold1)));

    // Every box of the station shows its field; the layout decides which ones are seen.
    for (const FieldBox& f : Fields) f.Box->setText(Latin1(FormatValue(f.Field(*row))));

    // With a yaw only modes 0 and 3 have a button, and without one only 0 to 2. Any other value
    // checks nothing and CheckTrajMode paints the group red.
    const int mode = row->PutGetTrajMode;
    if (Table.WithYaw) {
        CheckOnly({rbtTrajModeY0, rbtTrajModeY3}, mode == 0   ? rbtTrajModeY0
                                                  : mode == 3 ? rbtTrajModeY3
                                                              : nullptr);
        // Yaw robots keep the inline boxes enabled in every mode. Others enable them only in modes
        // 1 and 2.
        SetInlineEnabled(true);
    } else {
        CheckOnly({rbtTrajMode0, rbtTrajMode1, rbtTrajMode2}, mode == 0   ? rbtTrajMode0
                                                              : mode == 1 ? rbtTrajMode1
                                                              : mode == 2 ? rbtTrajMode2
                                                                          : nullptr);
        SetInlineEnabled(mode > 0);
    }

    // A value the robot did not give selects neither button.
    auto pick = [](int value, QRadioButton* zero, QRadioButton* one) {
        // Example: NoValue, or any number other than 0 and 1, checks neither button.
        return value == 0 ? zero : value == 1 ? one : nullptr;
    };
    // Only 1 counts as the secondary paddle. 0, NoValue or anything else labels the R boxes R1.
    const bool secondary = row->EndEffectorNumber == 1;
    CheckOnly({rbtEePrimary, rbtEeSecondary}, pick(row->EndEffectorNumber, rbtEePrimary, rbtEeSecondary));
    if (Table.WithDualArm) {
        LabelOf(edtPickPosR)->setText(secondary ? "R2" : "R1");
        LabelOf(edtScanPosRL)->setText(secondary ? "R2" : "R1");
        CheckOnly({rbtScanPrimary, rbtScanSecondary}, pick(row->statMappingEE, rbtScanPrimary, rbtScanSecondary));
    } else {
        LabelOf(edtPickPosR)->setText("R");
        LabelOf(edtScanPosRL)->setText("R");
        CheckOnly({rbtEEOrient0, rbtEEOrient1}, pick(row->EndEffectorOrientation, rbtEEOrient0, rbtEEOrient1));
    }

    CheckTrajMode(mode);
    // Save and Revert need a defined, changed station. Revert reads the robot again, so file mode
    // never offers it.
    btnSaveStation->setEnabled(StationsCapable && defined && row->Changed);
    btnRevertChanges->setEnabled(StationsCapable && defined && !Table.FileMode && row->Changed);
}

void TfrmStations::CheckTrajMode(int mode) {
    // Example: without a yaw, mode 3 is invalid and the standard group turns red. With a yaw, mode
    // 1 is invalid.
    const bool valid = Table.WithYaw ? (mode == 0 || mode == 3) : (mode >= 0 && mode <= 2);
    Paint(Table.WithYaw ? rgrTrajModeY : rgrTrajModeS, valid ? ButtonFace() : QColor(Qt::red));
}

void TfrmStations::EnableSaveButtons(bool enable) {
    // Nothing can be saved, deleted or cloned unless stations are usable here, whether from a
    // robot or a file.
    const bool e = enable && StationsCapable;
    for (QPushButton* b : {btnSaveStation, btnSaveAll2Robot, btnDeleteStation, btnCloneAs})
        b->setEnabled(e);
    btnRevertChanges->setEnabled(e && !Table.FileMode);
    // New also needs a name typed in the box.
    btnNewStation->setEnabled(e && !edtNewStation->text().isEmpty());
}

void TfrmStations::EnableLoadButtons(bool enable) {
    // Only a robot that speaks station commands has stations to read; the button says why
    // it cannot be pressed.
    const bool robot = RobotSpeaksStations();
    btnLoadStations->setEnabled(enable && robot);
    // The tooltip is empty when the button can be used. Otherwise it says whether no target is
    // open or the open target keeps no stations.
    btnLoadStations->setToolTip(robot ? QString()
                                : !Connection() || !Connection()->IsOpen()
                                    ? "Pick the robot in the Target box first"
                                    : "This target keeps no stations (only KORVEXIA and FRAMEWORK robots do)");
}

void TfrmStations::edtNewStationChange() {
    btnNewStation->setEnabled(StationsCapable && !edtNewStation->text().isEmpty());
}

// --- Editing ---------------------------------------------------------------------------------

void TfrmStations::MarkChanged() {
    // The table marks the current row and sets AnyChanged, and the save buttons then follow
    // StationsCapable.
    Table.MarkChanged(Table.CurrentIndex);
    EnableSaveButtons(true);
}

// Returns whether the field now holds another value. Empty or "N/A" stores 0 and shows "0". Text
// that is not an integer shows the field's value again and returns false, leaving the field alone.
// Example: field 120 and "x" typed gives a box showing 120 and false. Field 120 and an empty box
// gives 0 and true.
bool TfrmStations::ChangeField(QLineEdit* box, int& field) {
    const std::string text = Bytes(box->text().trimmed());
    int value = 0;
    if (text.empty() || text == "N/A") {
        box->setText("0");
    } else if (!TryStrToInt(text, value)) {
        box->setText(Latin1(FormatValue(field)));
        return false;
    }
    const bool changed = value != field;
    field = value;
    return changed;
}

// Same as ChangeField, except that empty or "N/A" stores NoValue and shows "N/A". The robot is
// then told nothing for that scan coordinate.
bool TfrmStations::ChangeFieldS(QLineEdit* box, int& field) {
    const std::string text = Bytes(box->text().trimmed());
    int value = NoValue;
    if (text.empty() || text == "N/A") {
        box->setText("N/A");
    } else if (!TryStrToInt(text, value)) {
        box->setText(Latin1(FormatValue(field)));
        return false;
    }
    const bool changed = value != field;
    field = value;
    return changed;
}

void TfrmStations::FieldBoxLeft(const FieldBox& f) {
    TStationRecord* row = Table.Current();
    // A box left as it was shown changes nothing: tabbing through an untaught station's
    // "N/A" boxes must not turn them into zeros.
    if (!row || !f.Box->isModified()) return;
    // The modified flag is reset, so leaving the box again without typing changes nothing.
    f.Box->setModified(false);
    int& field = f.Field(*row);
    const bool changed = f.Rule == EditRule::Scan ? ChangeFieldS(f.Box, field) : ChangeField(f.Box, field);
    // A value the user typed is one to send, even where the station file had none.
    const bool taught = StationValueTaught(*row, field);
    MarkTaught(*row, field);
    if (changed || !taught) MarkChanged();
}

void TfrmStations::GlobalBoxLeft(QLineEdit* box, int& field) {
    // A global value is taken only while a station is current. Otherwise the box keeps its text
    // and the table does not change.
    if (Table.CurrentIndex < 0 || !box->isModified()) return;
    box->setModified(false);
    // An unchanged or rejected value neither marks a change nor writes to the robot.
    if (!ChangeField(box, field)) return;
    MarkChanged();
    // All scanning globals then go to the robot, unless a file is being edited or no robot is
    // linked.
    WriteScanningGlobals();
}

void TfrmStations::ledThicknessChange() {
    GlobalBoxLeft(ledThickness, Table.WaferThickness);
}
void TfrmStations::ledTreshold0Change() {
    GlobalBoxLeft(ledThreshold0, Table.BeamThreshold0);
}
void TfrmStations::ledTreshold1Change() {
    GlobalBoxLeft(ledThreshold1, Table.BeamThreshold1);
}

void TfrmStations::grpScanTypeClick() {
    // Any state other than thru-beam checked counts as reflective, 0.
    const int type = rbt_ST_Thrubeam->isChecked() ? 1 : 0;
    if (type == Table.ScannerType) return;
    Table.ScannerType = type;
    // Like the other global values it counts as an edit, so that a station file gets it too.
    if (Table.CurrentIndex >= 0) MarkChanged();
    // Unlike the boxes, this writes to the robot even with no current station.
    WriteScanningGlobals();
}

void TfrmStations::rbtTrajModeClick() {
    TStationRecord* row = Table.Current();
    if (!row) return;
    int mode = 0;
    bool inlineUsed = true;
    if (Table.WithYaw) {
        mode = rbtTrajModeY3->isChecked() ? 3 : 0;
    } else {
        mode = rbtTrajMode2->isChecked() ? 2 : rbtTrajMode1->isChecked() ? 1 : 0;
        inlineUsed = mode != 0;
    }
    SetInlineEnabled(inlineUsed);
    // Switching away from mode 0 shows the station's stored inline values again.
    if (inlineUsed) FillInlineBoxes(*row);
    // Clicking the button already checked changes nothing and marks nothing.
    if (mode != row->PutGetTrajMode) {
        row->PutGetTrajMode = mode;
        MarkChanged();
    }
    CheckTrajMode(mode);
}

void TfrmStations::grpEeSelectClick() {
    TStationRecord* row = Table.Current();
    if (!row) return;
    const int number = rbtEeSecondary->isChecked() ? 1 : 0;
    if (number == row->EndEffectorNumber) return;
    row->EndEffectorNumber = number;
    MarkChanged();
    // Example: the primary R shows 5000 and the other paddle's R of 5200 is kept. Choosing
    // secondary swaps them, so the box shows 5200 and OtherArmR[0] holds 5000. Choosing primary
    // again swaps back. A file-read station has NoValue kept, so the other paddle shows N/A.
    if (Table.WithDualArm) {
        // The R boxes now show the chosen paddle's own R: the one the robot has for it, N/A
        // when it was never read (a station file holds one R only).
        std::swap(row->PickupPos[1], row->OtherArmR[0]);
        std::swap(row->ScanLeft[1], row->OtherArmR[1]);
        std::swap(row->ScanCenter[1], row->OtherArmR[2]);
        std::swap(row->ScanRight[1], row->OtherArmR[3]);
        // Only the four R boxes are refilled, each through its own Fields accessor.
        for (QLineEdit* box : {edtPickPosR, edtScanPosRL, edtScanPosRC, edtScanPosRR})
            for (const FieldBox& f : Fields)
                if (f.Box == box) box->setText(Latin1(FormatValue(f.Field(*row))));
        LabelOf(edtPickPosR)->setText(number == 1 ? "R2" : "R1");
        LabelOf(edtScanPosRL)->setText(number == 1 ? "R2" : "R1");
    }
}

void TfrmStations::grpEEOrientClick() {
    TStationRecord* row = Table.Current();
    if (!row) return;
    const int orientation = rbtEEOrient1->isChecked() ? 1 : 0;
    // As with the end effector number and the scanning paddle, only a real change is stored and
    // marked.
    if (orientation == row->EndEffectorOrientation) return;
    row->EndEffectorOrientation = orientation;
    MarkChanged();
}

void TfrmStations::grpScanEEClick() {
    TStationRecord* row = Table.Current();
    if (!row) return;
    const int arm = rbtScanSecondary->isChecked() ? 1 : 0;
    if (arm == row->statMappingEE) return;
    row->statMappingEE = arm;
    MarkChanged();
}

// --- Selecting, reading, saving ---------------------------------------------------------------

void TfrmStations::cbCrntStatChange() {
    // A selection is ignored while busy, and before stations are read in full, since FormShow sets
    // the count to 0. activated comes from user choices only, so ShowList never runs this.
    if (Busy || Table.StationCount <= 0) return;
    const std::string name = Bytes(cbCrntStat->currentText());
    if (name.empty()) return;
    char letter = NoStationLetter;
    int set = 1;
    TStationTable::ParseListName(name, Table.SetsEnabled, letter, set);
    Table.CurrentLetter = letter;
    // Example with sets: "b3" gives letter 'b' and set 3, row 1 + 26 × 3 = 79. CurrentSet is not
    // changed here.
    Table.CurrentIndex = StationIndex(letter, set);
    TStationRecord* row = Table.Current();
    // This fires for a name the table has no row for, such as a set beyond a 52-row table.
    if (!row) {
        Prompts().TitledMessage(MsgKind::Error, "Internal Error",
                                "Invalid station index " + std::to_string(Table.CurrentIndex));
        return;
    }
    if (!row->Loaded && RobotLinked()) {
        // Listed only so far: its parameters come from the robot now.
        SetPanelText(1, "Station " + Latin1(std::string(1, letter)));
        auto read = std::make_shared<bool>(true);
        // The line work fills the row in place through the captured pointer into Table.Rows.
        RunWithRobot([read, letter, set, row](TRobotStations& robot) { *read = robot.ReadStation(letter, set, *row); },
                     [this, read, letter] {
                         if (!*read) SayFailure("Station " + std::string(1, letter) + " was not read in full");
                         ShowStation();
                     });
        return;
    }
    ShowStation();
}

void TfrmStations::btnLoadStationsClick() {
    // Without a robot that speaks station commands there is nothing to read, and a station
    // file being edited stays a file.
    if (Busy || !RobotSpeaksStations()) return;
    // Declining keeps the edits and reads nothing.
    if (Table.AnyChanged && Prompts().Ask(MsgKind::Confirmation, "Ignore changes made?",
                                          {Answer::Yes, Answer::No}) != Answer::Yes)
        return;
    Table.FileMode = false;
    StationsCapable = true;
    SetPanelText(0, "Reading");
    RelayoutPending = true;  // a file's robot may have had other features
    auto position = std::make_shared<int>(-1);
    // Reload returns the list entry to select, or -1.
    RunWithRobot([position](TRobotStations& robot) { *position = robot.Reload(); },
                 [this, position] {
                     SetPanelText(0, "");
                     SetPanelText(1, Latin1(FormatValue(Table.StationCount)) + " stations");
                     SetCaption();
                     SayFailure("The stations were not read in full");
                     ShowList(*position);
                     EnableSaveButtons(false);
                     // After the read nothing counts as changed. This is set before ShowStation,
                     // which would otherwise keep an older true.
                     Table.AnyChanged = false;
                     ShowStation();
                 });
}

void TfrmStations::btnSaveStationClick() {
    if (Busy) return;
    TStationRecord* row = Table.Current();
    if (!row || !row->Defined()) return;
    // A write that failed leaves the station changed, and saving it stays possible.
    auto shown = [this, row] {
        // Save and Revert follow the row's Changed, which stays set when the write failed.
        btnSaveStation->setEnabled(StationsCapable && row->Changed);
        btnRevertChanges->setEnabled(StationsCapable && !Table.FileMode && row->Changed);
    };
    // A file is written here on the window's thread. WriteStation reports its own failure with a
    // message, so its result is not read.
    if (Table.FileMode) {
        WaitScope wait;
        // This uses CurrentLetter and the row's own set.
        File.WriteStation(Table, Table.CurrentLetter, row->Set, *row);
        shown();
        return;
    }
    const char letter = Table.CurrentLetter;
    auto written = std::make_shared<bool>(true);
    RunWithRobot([written, letter, row](TRobotStations& robot) { *written = robot.WriteStation(letter, row->Set, *row); },
                 [this, written, letter, shown] {
                     if (!*written) SayFailure("Station " + std::string(1, letter) + " was not saved and stays changed");
                     shown();
                 });
}

void TfrmStations::btnSaveAll2RbtClick() {
    SaveAllThen({});
}

// Saves the whole table to the file or the robot. next runs only if nothing stays changed
// afterwards: CloseQuery uses it to close, cbConnectionsChange to switch connection.
void TfrmStations::SaveAllThen(std::function<void()> next) {
    if (Busy) return;
    if (Table.FileMode) {
        // sent is false only when sending the saved file to the controller failed.
        auto saved = [this, next](bool sent) {
            if (!sent) Table.AnyChanged = true;  // the controller's copy is still the old one
            EnableSaveButtons(Table.AnyChanged);
            if (!Table.AnyChanged && next) next();
        };
        // While a file is still being sent, nothing is saved and next does not run.
        if (IsSending()) return;
        // A host file, or a file write that failed, ends here without sending. Whether next runs
        // then depends on AnyChanged as SaveTable left it.
        if (!File.SaveTable(Table) || !FromTarget) {
            saved(true);
            return;
        }
        // The copy sent is the attached file, or else the temporary upload name.
        const std::string copy = File.Attached() ? File.Path() : TempDir() + "~upload.ini";
        // FileName is the file's name on the target, which the copy replaces.
        SendToTarget(Connection(), copy, FileName, false, [this, saved](bool sent) {
            if (sent) SetCaption();
            saved(sent);
        });
        return;
    }
    auto saved = std::make_shared<bool>(true);
    RunWithRobot([saved](TRobotStations& robot) { *saved = robot.SaveTable(); },
                 [this, saved, next = std::move(next)] {
                     // This separates writes that failed from a store whose answer never came,
                     // where the stations may or may not be kept.
                     if (!*saved)
                         SayFailure(Robot && Robot->StoreUnanswered()
                                        ? "Every station was written, but whether the robot stored them is not known"
                                        : "The stations were not stored in the robot; those not written stay changed");
                     EnableSaveButtons(Table.AnyChanged);
                     // next is posted instead of called, so it runs after finish has lowered Busy.
                     // Called here, btnExitClick would meet CloseQuery still seeing the window
                     // busy.
                     if (!Table.AnyChanged && next) QTimer::singleShot(0, this, next);
                 });
}

// --- Creating, cloning, deleting, reverting ---------------------------------------------------

void TfrmStations::btnNewStationClick() {
    if (Busy) return;
    const std::string text = Bytes(edtNewStation->text());
    // Only the first character names the letter. An empty box gives NoStationLetter, which fails
    // the letter test.
    const char letter = text.empty() ? NoStationLetter : text[0];
    if (!IsStationLetter(letter)) {
        Prompts().Message(MsgKind::Error, "Invalid station name");
        return;
    }
    // Without sets every station belongs to set 1.
    int set = 1;
    // With sets, a digit after the letter names the set, and without one the current set is used.
    // Example: "c2" gives set 2. "c" with CurrentSet still -1 is rejected below.
    if (Table.SetsEnabled)
        set =
            text.size() > 1 && text[1] >= '0' && text[1] <= '9' ? text[1] - '0' : Table.CurrentSet;
    if (set < 1 || set > StationSetCount) {
        Prompts().Message(MsgKind::Error,
                          "Invalid set number (must be 1..4): " + std::to_string(set) + " " + text);
        return;
    }
    // The box is cleared once the name is valid, even when that station turns out to exist
    // already.
    edtNewStation->clear();
    const int index = StationIndex(letter, set);
    TStationRecord* row = Table.Row(index);
    if (!row) return;
    if (row->Defined()) {
        Prompts().Message(MsgKind::Error, "Station " + std::string(1, letter) + " already exists.");
        return;
    }
    Table.CurrentLetter = letter;
    Table.CurrentSet = set;
    Table.CurrentIndex = index;
    // MakeNewStation takes StationCount as the position, and the count is raised only after it.
    Table.MakeNewStation(index, letter, set);
    MarkChanged();
    ++Table.StationCount;
    if (Table.SetsEnabled && RobotLinked())
        RunWithRobot([set](TRobotStations& robot) { robot.Exchange().WriteStationValue("", SetKind, set); }, {});
    // The new name is appended to the list and becomes the selection.
    Table.List.push_back(Table.DisplayName(letter, set));
    ShowList(int(Table.List.size()) - 1);
    ShowStation();
    // A station that exists only here has nothing on the robot to revert to.
    btnRevertChanges->setEnabled(false);
}

void TfrmStations::btnCloneAsClick() {
    if (Busy || !Table.Current() || !Table.Current()->Defined()) return;
    const char current = Table.CurrentLetter;
    if (!IsStationLetter(current)) return;
    // The proposal is the next letter, wrapping 'Z' to 'a' and 'z' to 'A'.
    const char proposal = current == 'Z' ? 'a' : current == 'z' ? 'A' : char(current + 1);
    const QString answer = AskStationName(this, "Copy Current Station to", "Destination station",
                                          QString(QChar(proposal)));
    const std::string name = Bytes(answer);
    // A cancelled dialog, an empty answer, or a first character that is not a letter clones
    // nothing. Any characters after the first are ignored.
    if (name.empty() || !IsStationLetter(name[0])) return;
    const char letter = name[0];
    // A lower-case station lies in a set 1..4; a set of 0 counts as 1, as the row says.
    int set = Table.CurrentSet;
    // Example: cloning to 'd' with CurrentSet -1 takes set 1, row 3 + 26 = 29. An upper-case
    // destination ignores the set.
    if (IsLowerStation(letter) && (set < 1 || set > StationSetCount)) set = 1;
    const int destination = StationIndex(letter, set);
    TStationRecord* target = Table.Row(destination);
    if (!target) return;
    if (target->Defined() &&
        Prompts().Ask(MsgKind::Confirmation, "Overwrite Station " + std::string(1, letter) + "?",
                      {Answer::Yes, Answer::No}) != Answer::Yes)
        return;
    Table.CloneCurrentTo(destination, letter, set);
    Table.CurrentIndex = destination;
    Table.CurrentLetter = letter;
    MarkChanged();
    // The list is rebuilt in table order instead of appended to, so cloning onto an existing
    // station leaves one entry for it.
    Table.RebuildList();
    ShowList(Table.ListIndexOf(Table.DisplayName(*target)));
    ShowStation();
}

TStationRecord* TfrmStations::CurrentOrSay() {
    // This returns the current station only once stations are read and it is defined. Otherwise it
    // says why and returns nullptr.
    if (Table.StationCount <= 0) {
        Prompts().Message(MsgKind::Error, "No defined stations");
        return nullptr;
    }
    TStationRecord* row = Table.Current();
    if (row && row->Defined()) return row;
    Prompts().Message(MsgKind::Error, "No valid current station");
    return nullptr;
}

void TfrmStations::btnDeleteStationClick() {
    if (Busy) return;
    TStationRecord* row = CurrentOrSay();
    if (!row) return;
    const char letter = Table.CurrentLetter;
    const Answer a =
        Prompts().Ask(MsgKind::Confirmation,
                      "Delete station " + std::string(1, letter) + " from robot/file as well?",
                      {Answer::Yes, Answer::No, Answer::Cancel});
    // Cancel, or closing the question, does nothing.
    if (a != Answer::Yes && a != Answer::No) return;
    // Yes also renumbers the file positions above the station and, outside file mode, deletes it
    // on the robot. No removes it from the table and list only.
    const bool everywhere = a == Answer::Yes;
    auto remove = [this, everywhere](bool deletedOnRobot) {
        // The row stays current and is shown with 0 slots, so Delete and Clone are disabled for
        // it.
        Table.RemoveStation(Table.CurrentIndex, everywhere);
        ShowList(-1);
        if (deletedOnRobot) Prompts().Message(MsgKind::Information, "Stations deleted from robot");
        Table.AnyChanged = true;
        ShowStation();
    };
    // No, or a station file, needs no robot, and the removal happens at once.
    if (!everywhere || Table.FileMode) {
        remove(false);
        return;
    }
    // The robot deletes it first: a station the robot still holds stays in the list.
    if (!RobotLinked()) {
        // Without a robot a full delete is refused outright, and the station stays listed.
        Prompts().Message(MsgKind::Error, "Station " + std::string(1, letter) + " was not deleted: no robot is connected.");
        return;
    }
    // The flag starts false, so only a delete the robot confirms removes the station here.
    auto deleted = std::make_shared<bool>(false);
    const int set = row->Set;
    RunWithRobot([deleted, letter, set](TRobotStations& robot) { *deleted = robot.DeleteStation(letter, set); },
                 [this, deleted, letter, remove] {
                     if (*deleted) remove(true);
                     else
                         Prompts().Message(MsgKind::Error, "Station " + std::string(1, letter) + " was not deleted: " +
                                                               Robot->Failure());
                 });
}

void TfrmStations::btnRevertChangesClick() {
    if (Busy) return;
    TStationRecord* row = CurrentOrSay();
    if (!row) return;
    // An unchanged station is not read again, and declining keeps the edits.
    if (!row->Changed || Prompts().Ask(MsgKind::Confirmation, "Ignore changes made?",
                                       {Answer::Yes, Answer::No}) != Answer::Yes)
        return;
    const char letter = Table.CurrentLetter;
    auto read = std::make_shared<bool>(true);
    // RevertStation reads the station from the robot into the row in place, and ShowStation then
    // shows what came back.
    RunWithRobot([read, letter, row](TRobotStations& robot) { *read = robot.RevertStation(letter, row->Set, *row); },
                 [this, read, letter] {
                     if (!*read) SayFailure("Station " + std::string(1, letter) + " was not read again in full");
                     ShowStation();
                 });
}

// --- Station files --------------------------------------------------------------------------

bool TfrmStations::LoadFile(const std::string& path) {
    int selection = -1;
    // A file that cannot be read leaves the table and window as they were.
    if (!File.Load(path, Table, &selection)) return false;
    // Set for files too, so edit and save buttons work without a robot.
    StationsCapable = true;
    // A host file by default. OpenFromTarget sets FromTarget after this returns.
    FromTarget = false;
    // The table may now describe a robot with other features, so the next ShowStation lays the
    // form out again.
    RelayoutPending = true;  // the file's robot may have other features than the last one
    FileName = path;
    Untitled = false;
    Modified = false;
    ShowList(selection);
    EnableSaveButtons(false);
    EnableLoadButtons(true);
    SetCaption();
    ShowStation();
    return true;
}

void TfrmStations::OpenFromTarget(TConnectionObject* connection, const std::string& name,
                              int64_t size) {
    TMDIChild::OpenFromTarget(connection, name, size);
    BindRobot();
    // The file is fetched to a temporary copy and loaded from it. FileName then becomes the name
    // on the target, which SaveAllThen sends the saved file back to.
    FetchFromTarget(connection, name, size, TempDir() + "~upload.ini", [this, name](const std::string& copy) {
        // Returning false tells FetchFromTarget that the copy could not be loaded.
        if (!LoadFile(copy)) return false;
        FileName = name;
        Modified = false;
        SetCaption();
        // FromTarget makes a save send the file back, and the caption show the name on the target.
        FromTarget = true;
        return true;
    });
}

}  // namespace orbiqa
