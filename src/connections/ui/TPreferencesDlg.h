// The preferences dialog: four pages of the "Preferences" keys, checked before anything is
// saved; a failed check says why and shows the page of the bad value, and the dialog stays.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace orbiqa {

class TPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPreferencesDlg(QWidget* parent = nullptr);

    bool ErrorFlag = false;

    void LoadValues();
    // Saves every value when all pass their checks; false (ErrorFlag set, message shown, the
    // page of the first bad value in front) when one fails, and nothing is written then.
    bool OKBtnClick();

    QTabWidget* Pages;
    QLineEdit* eWorkDirectory;
    QToolButton* sbtDfltDirSelect;
    QCheckBox *chDeleteConfirm, *chOverwriteConfirm, *chkPrompts, *chkSaveFormsStates;
    QComboBox* cbConnections;
    QLineEdit *eTerminalTimeOut, *ledTOut1, *ledTOut2;
    QLabel *lblTOut1, *lblTOut2;
    QCheckBox *chkSyncTargetDate, *chkBoostFileTrx, *chkReconnect;
    QRadioButton *rbUnconditional, *rbMotionComplete, *rbOtherCondition;
    QLineEdit *eCommand, *eValue, *eDelay, *eSequencerPeriod, *eTOtoAbort, *eSeqDefFile;
    QToolButton* sbtDfltFileSelect;
    QLineEdit* eDiagnosticPeriod;

    // Whether the Ctrl key is down; tests replace it.
    static bool (*CtrlKeyDown)();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prefConnectionOnEnter();
    void rbOtherConditionClick();
    void Fail(const std::string& message);
};

}  // namespace orbiqa
