// The stations editor: one station at a time of a robot's station table or of a station file,
// with create, clone, delete, revert, save and save all. The window is a view; the table,
// the file and the exchange with the robot live in the stations core.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/TBaseConnectionForm.h"
#include "stations/TRobotStations.h"
#include "stations/TStationFile.h"
#include "stations/TStationTable.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orbiqa {

class TfrmStations : public TBaseConnectionForm, public IStationStatus {
    Q_OBJECT
public:
    explicit TfrmStations(QWidget* parent = nullptr);
    ~TfrmStations() override;

    // --- Operations other windows call ---------------------------------------------------
    // Fills the table from a station file on the host; false (the reason was shown) when it
    // cannot be read.
    bool LoadFile(const std::string& path);
    void OpenHostFile(const std::string& path) override { LoadFile(path); }
    // Fetches a station file from the controller's disk and edits it; the window closes
    // when the file cannot be fetched.
    void OpenFromTarget(TConnectionObject* connection, const std::string& name, int64_t size) override;
    // Sends the edited file back to the controller's disk under name.
    void SetCaption() override;

    // --- The window's own operations -------------------------------------------------------
    void FormCreate() override;
    void FormShow() override;
    void ConnectionChanged() override;
    void Connected() override;
    // The window keeps what it shows and its edits: the robot is not read again behind the
    // technician's back, and what it says now is in the status bar.
    void Reconnected(const std::string& previousDescription, int previousKind, TargetBack how) override;
    void cbConnectionsChange() override;
    bool CloseQuery() override;

    void ShowStation();
    void ApplyLayout();
    void CheckTrajMode(int mode);
    void EnableSaveButtons(bool enable);
    void EnableLoadButtons(bool enable);
    void MarkChanged();

    // The edit rules of the value boxes; true when the stored value changed. ChangeField:
    // an empty box (or "N/A") stores 0. ChangeFieldS (left scanning position) and
    // ChangeFieldE (center and right): it stores NoValue and shows "N/A".
    bool ChangeField(QLineEdit* box, int& field);
    bool ChangeFieldS(QLineEdit* box, int& field);
    bool ChangeFieldE(QLineEdit* box, int& field) { return ChangeFieldS(box, field); }

    void cbCrntStatChange();
    void edtNewStationChange();
    void ledThicknessChange();
    void ledTreshold0Change();
    void ledTreshold1Change();
    void grpScanTypeClick();
    void rbtTrajModeClick();
    void grpEeSelectClick();
    void grpEEOrientClick();
    void grpScanEEClick();
    void btnLoadStationsClick();
    void btnSaveStationClick();
    void btnSaveAll2RbtClick();
    void btnNewStationClick();
    void btnCloneAsClick();
    void btnDeleteStationClick();
    void btnRevertChangesClick();
    void btnExitClick();
    // Stops the read or save that is running, after the command on the line.
    void btnCancelClick();

    // IStationStatus: the core's progress goes to the status bar.
    void ShowStatus(int panel, const std::string& text) override;

    // The label in front of a value box (nullptr for the boxes that have none).
    QLabel* LabelOf(QLineEdit* box) const;

    // The name a station is cloned to, asked with an input box; an empty text when the user
    // cancels. Tests replace it.
    using StationNameAsker = QString (*)(QWidget* parent, const QString& title,
                                         const QString& prompt, const QString& proposal);
    static StationNameAsker AskStationName;

    TStationTable Table;
    TStationFile File;
    // The exchange with the robot of the bound connection; none without a connection.
    std::unique_ptr<TRobotStations> Robot;
    bool StationsCapable = false;
    // The connection came back with another kind of target: what the window holds is the
    // old robot's, and nothing of it goes to the new one until the connection is picked again.
    bool TargetReplaced = false;
    bool FromTarget = false;
    bool RelayoutPending = true;
    bool ShowSmtSbt = false;

    QWidget* pnlStations;
    QComboBox* cbCrntStat;
    QPushButton *btnLoadStations, *btnNewStation, *btnDeleteStation, *btnCloneAs;
    QLineEdit* edtNewStation;
    QGroupBox *grpStatCoords, *grpPickParams, *grpEEConfig, *grpEeSelection, *grpEeOrientation,
        *grpScanEE;
    QGroupBox *grpCassette, *grpTrajMode, *rgrTrajModeS, *rgrTrajModeY, *grpGlobalScan,
        *grpStationScan;
    QGroupBox *grpScanL, *grpScanC, *grpScanR;
    QLineEdit *edtPickPosT, *edtPickPosR, *edtPickPosZ, *edtPickPosK, *edtRetrPos, *ledElevNo,
        *ledElevPos;
    QLineEdit *ledPickSpeed, *ledPickAccel, *edtDelay, *edtTimeoutVS;
    QRadioButton *rbtEePrimary, *rbtEeSecondary, *rbtEEOrient0, *rbtEEOrient1, *rbtScanPrimary,
        *rbtScanSecondary;
    QLineEdit *edtMaxSlot, *edtDfltSlot, *edtCenterOffset, *edtPitch, *edtStroke, *edtOffset;
    QRadioButton *rbtTrajMode0, *rbtTrajMode1, *rbtTrajMode2, *rbtTrajModeY0, *rbtTrajModeY3;
    QLineEdit *edtRetrPosT, *edtRetrPosR, *edtExitAngle, *edtExitDist, *edtExitCircle, *edtEELen;
    QLineEdit *edtRetrPosG, *edtApprOfsG;
    QRadioButton *rbt_ST_Reflectiv, *rbt_ST_Thrubeam;
    QLineEdit *ledThickness, *ledThreshold0, *ledThreshold1;
    QLineEdit *edtScanSpeed, *edtScanPosZ1, *edtScanPosZ2;
    QLineEdit *edtScanPosTL, *edtScanPosRL, *edtScanPosZL, *edtScanPosKL;
    QLineEdit *edtScanPosTC, *edtScanPosRC, *edtScanPosZC, *edtScanPosKC;
    QLineEdit *edtScanPosTR, *edtScanPosRR, *edtScanPosZR, *edtScanPosKR;
    QLineEdit *ledSMT, *ledSBT0, *ledSBT1;
    QPushButton *btnSaveStation, *btnSaveAll2Robot, *btnRevertChanges, *btnExit;
    QPushButton* btnCancel;  // in the status bar while the robot is read or written

private:
    // Runs work with the robot on the line thread; done runs here once it has ended.
    void RunWithRobot(std::function<void(TRobotStations&)> work, std::function<void()> done);
    void BusyChanged(bool busy);
    void CancelLineWork() override;
    // Saves every changed station (to the robot or the file); then next runs, when nothing
    // stayed changed.
    void SaveAllThen(std::function<void()> next);
    // Tells why the robot's last operation failed, after what (nothing when it did not).
    void SayFailure(const std::string& what);

    enum class EditRule { Plain, Scan };
    // A value box of the shown station and the field it edits.
    struct FieldBox {
        QLineEdit* Box;
        EditRule Rule;
        std::function<int&(TStationRecord&)> Field;
    };

    void BuildForm();
    void TakeFixedSize();
    QLineEdit* MakeBox(QWidget* parent, QGridLayout* grid, int row, int column, const char* name,
                       const char* caption, const char* hint);
    void BindFields();
    // A value box of the shown station was left.
    void FieldBoxLeft(const FieldBox& field);
    // A global scanning box was left: ChangeField, and the globals go to the robot.
    void GlobalBoxLeft(QLineEdit* box, int& field);
    void SetBoxesVisible(std::initializer_list<QLineEdit*> boxes, bool visible);
    void FillInlineBoxes(const TStationRecord& row);
    void SetInlineEnabled(bool enabled);
    void ClearValueBoxes();
    // The shown station for Delete and Revert; nullptr, with the message why, without one.
    TStationRecord* CurrentOrSay();
    // The station list box shows the table's list; selects entry (-1: none).
    void ShowList(int entry);
    // The exchange with the robot follows the bound connection.
    void BindRobot();
    bool RobotLinked() const;
    bool RobotSpeaksStations() const;
    void WriteScanningGlobals();
    QString ChosenConnectionText() const;

    std::vector<FieldBox> Fields;
    std::map<QLineEdit*, QLabel*> Labels;
    int BoundIndex = -1;  // the connection box's entry the window is bound to
    int Busy = 0;         // a long exchange with the robot is running
};

}  // namespace orbiqa
