/*
 * Builds a four-tab preferences dialog (General, Connection, Sequencer, Diagnostic) whose widgets
 * mirror the fields of Preferences in the settings store. LoadValues copies stored values into the
 * widgets at construction and again on every show. OKBtnClick copies them back onto a freshly
 * loaded Preferences, runs its Check, and only then saves and reloads the preference flags. The
 * two LFT time-out rows show only when the Connection tab is entered with Ctrl held, read through
 * the replaceable CtrlKeyDown pointer. The sequencer radio buttons decide which polling fields are
 * enabled.
 */
#include "connections/ui/TPreferencesDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "connections/PreferenceFlags.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "base/TextUtils.h"

namespace orbiqa {

namespace {

// The edit takes the stretch (factor 1), so the button keeps its natural width; zero margins keep
// the row lined up with the other form rows.
QWidget* WithButton(QLineEdit* edit, QToolButton* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

// Trims before converting, so " 250 " reads as 250; what text that is not a number yields is left
// to StrToIntZero.
int Number(const QLineEdit* edit) { return StrToIntZero(edit->text().trimmed().toStdString()); }

}  // namespace

// Reads the live modifier state from Qt rather than from an event, so it answers at the moment a
// tab changes.
bool (*TPreferencesDlg::CtrlKeyDown)() = [] { return bool(QApplication::queryKeyboardModifiers() & Qt::ControlModifier); };

TPreferencesDlg::TPreferencesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Preferences");
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages);

    auto* general = new QWidget;
    auto* g = new QFormLayout(general);
    eWorkDirectory = new QLineEdit;
    sbtDfltDirSelect = new QToolButton;
    sbtDfltDirSelect->setText("...");
    g->addRow("Work Directory", WithButton(eWorkDirectory, sbtDfltDirSelect));
    chDeleteConfirm = new QCheckBox("Delete confirmation");
    chOverwriteConfirm = new QCheckBox("Overwrite confirmation");
    chkPrompts = new QCheckBox("Check for non-default prompts");
    chkSaveFormsStates = new QCheckBox("Save windows positions on exit");
    // Each box spans its whole form row with no label.
    for (QCheckBox* box : {chDeleteConfirm, chOverwriteConfirm, chkPrompts, chkSaveFormsStates}) g->addRow(box);
    Pages->addTab(general, "General");

    auto* connection = new QWidget;
    auto* c = new QFormLayout(connection);
    cbConnections = new QComboBox;
    c->addRow("Default Connection", cbConnections);
    eTerminalTimeOut = new QLineEdit;
    c->addRow("Terminal time out (ms)", eTerminalTimeOut);
    ledTOut1 = new QLineEdit;
    ledTOut2 = new QLineEdit;
    lblTOut1 = new QLabel("LFT TOut1");
    lblTOut2 = new QLabel("LFT TOut2");
    c->addRow(lblTOut1, ledTOut1);
    c->addRow(lblTOut2, ledTOut2);
    chkSyncTargetDate = new QCheckBox("Sync date on Target");
    chkBoostFileTrx = new QCheckBox("Try to boost file transfer");
    chkBoostFileTrx->setToolTip("Try to switch baudrate (if supported) during file transfer");
    chkReconnect = new QCheckBox("Reconnect automatically when the device returns");
    chkReconnect->setToolTip("A connection whose adapter was unplugged (or whose device went away) opens and "
                             "identifies its target again as soon as the device is back");
    c->addRow(chkSyncTargetDate);
    c->addRow(chkReconnect);
    c->addRow(chkBoostFileTrx);
    Pages->addTab(connection, "Connection");

    auto* sequencer = new QWidget;
    auto* s = new QFormLayout(sequencer);
    rbUnconditional = new QRadioButton("Unconditional");
    rbMotionComplete = new QRadioButton("Motion Complete");
    rbOtherCondition = new QRadioButton("Other Condition");
    auto* mode = new QGroupBox;
    auto* modeLayout = new QVBoxLayout(mode);
    for (QRadioButton* rb : {rbUnconditional, rbMotionComplete, rbOtherCondition}) modeLayout->addWidget(rb);
    s->addRow(mode);
    eCommand = new QLineEdit;
    eValue = new QLineEdit;
    eDelay = new QLineEdit;
    eSequencerPeriod = new QLineEdit;
    eTOtoAbort = new QLineEdit;
    eSeqDefFile = new QLineEdit;
    sbtDfltFileSelect = new QToolButton;
    sbtDfltFileSelect->setText("...");
    s->addRow("Polling Command", eCommand);
    s->addRow("Response", eValue);
    s->addRow("Delay (ms)", eDelay);
    s->addRow("Polling Period (ms)", eSequencerPeriod);
    s->addRow("Time out to abort", eTOtoAbort);
    s->addRow("Default file", WithButton(eSeqDefFile, sbtDfltFileSelect));
    Pages->addTab(sequencer, "Sequencer");
    // Checked before the toggled handlers are connected, so no handler runs here; LoadValues sets
    // the enabled state itself at its end.
    rbUnconditional->setChecked(true);
    // In an exclusive group one click toggles two buttons, so the handler may run twice; it only
    // recomputes enabled states, so repeats do no harm.
    for (QRadioButton* rb : {rbUnconditional, rbMotionComplete, rbOtherCondition})
        connect(rb, &QRadioButton::toggled, this, [this] { rbOtherConditionClick(); });

    auto* diagnostic = new QWidget;
    auto* d = new QFormLayout(diagnostic);
    eDiagnosticPeriod = new QLineEdit;
    d->addRow("Polling Period (ms)", eDiagnosticPeriod);
    Pages->addTab(diagnostic, "Diagnostic");
    // Every tab's caption whole: the dialog is never narrower than the row of tabs.
    Pages->tabBar()->setElideMode(Qt::ElideNone);
    // Without scroll buttons the bar cannot scroll to hidden tabs, so the minimum width set next
    // keeps every tab in view; it allows a fixed 48 pixels beyond the tab bar's size hint.
    Pages->setUsesScrollButtons(false);
    setMinimumWidth(Pages->tabBar()->sizeHint().width() + 48);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A failed check keeps the dialog open on the page of the bad value.
        if (OKBtnClick()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Index 1 is the Connection tab, the second one added; moving that tab means changing this
    // number.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) prefConnectionOnEnter();
    });
    connect(sbtDfltDirSelect, &QToolButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, "Select working folder", eWorkDirectory->text());
        if (!dir.isEmpty()) eWorkDirectory->setText(dir);
    });
    connect(sbtDfltFileSelect, &QToolButton::clicked, this, [this] {
        // The file dialog starts from the stored default file, not from what is typed in
        // eSeqDefFile; with no settings store it gets an empty start and QFileDialog picks the
        // location.
        const QString start = QString::fromStdString(Settings() ? Preferences::Load(*Settings()).SequencerDefaultFile : "");
        const QString file = QFileDialog::getOpenFileName(this, "Default file", start,
                                                          "Sequencer files (*.SEQ *.seq);;All files (*)");
        if (!file.isEmpty()) eSeqDefFile->setText(file);
    });
    // showEvent fills the widgets again, so each opening drops edits left by a cancelled one.
    LoadValues();
}

// Each show clears ErrorFlag, hides the boost checkbox again and brings the General tab to the
// front; the hidden checkbox still loads and saves its value.
void TPreferencesDlg::showEvent(QShowEvent* event) {
    ErrorFlag = false;
    chkBoostFileTrx->hide();
    Pages->setCurrentIndex(0);
    LoadValues();
    QDialog::showEvent(event);
}

void TPreferencesDlg::LoadValues() {
    SettingsStore* st = Settings();
    // With no store the widgets keep whatever they held.
    if (!st) return;
    const Preferences p = Preferences::Load(*st);
    auto text = [](const std::string& value) { return QString::fromStdString(value); };
    // An empty stored directory shows the application directory, and OK then saves that directory,
    // because OKBtnClick stores the edit's text.
    eWorkDirectory->setText(text(p.WorkDirectory.empty() ? AppDir() : p.WorkDirectory));
    chDeleteConfirm->setChecked(p.DeleteConfirm);
    chOverwriteConfirm->setChecked(p.OverwriteConfirm);
    chkPrompts->setChecked(p.CheckPrompts);
    chkSaveFormsStates->setChecked(p.SaveFormsStates);
    // Rebuilt from the connection list on every load; if the stored default is not in the list,
    // findText gives -1, nothing is selected, and OK saves an empty default.
    cbConnections->clear();
    if (TConnectionList* list = ConnectionList())
        for (int i = 0; i < list->Count(); ++i) cbConnections->addItem(QString::fromStdString(list->Name(i)));
    cbConnections->setCurrentIndex(cbConnections->findText(text(p.DefaultConnection)));
    eTerminalTimeOut->setText(QString::number(p.TerminalTimeOut));
    ledTOut1->setText(QString::number(p.LftTimeOut1));
    ledTOut2->setText(QString::number(p.LftTimeOut2));
    // Hidden on every load; prefConnectionOnEnter shows them only when Ctrl is down. Their values
    // still load and are saved back.
    for (QWidget* w : std::initializer_list<QWidget*>{ledTOut1, ledTOut2, lblTOut1, lblTOut2}) w->setVisible(false);
    chkSyncTargetDate->setChecked(p.SyncDateToTarget);
    chkReconnect->setChecked(p.ReconnectAutomatically);
    chkBoostFileTrx->setChecked(p.BoostFileTransfer);
    // Only 1 and 2 select a conditional mode; any other stored number shows Unconditional, and OK
    // then saves 0.
    switch (p.SeqMode) {
        case 1: rbMotionComplete->setChecked(true); break;
        case 2: rbOtherCondition->setChecked(true); break;
        default: rbUnconditional->setChecked(true); break;
    }
    eCommand->setText(text(p.StatusCommand));
    eValue->setText(text(p.StatusValue));
    eDelay->setText(QString::number(p.SequencerDelay));
    eSequencerPeriod->setText(QString::number(p.SequencerPeriod));
    eTOtoAbort->setText(QString::number(p.TimeOutToAbort));
    eSeqDefFile->setText(text(p.SequencerDefaultFile));
    eDiagnosticPeriod->setText(QString::number(p.DiagnosticPeriod));
    // Called directly because setChecked on an already checked button emits no toggled signal, and
    // the enabled states would otherwise go stale.
    rbOtherConditionClick();
}

void TPreferencesDlg::prefConnectionOnEnter() {
    // The key state is read each time the tab is entered, so entering without Ctrl hides the rows
    // again.
    const bool show = CtrlKeyDown();
    for (QWidget* w : std::initializer_list<QWidget*>{ledTOut1, ledTOut2, lblTOut1, lblTOut2}) w->setVisible(show);
}

void TPreferencesDlg::rbOtherConditionClick() {
    // Command and Response apply only to Other Condition, and the period applies to both
    // conditional modes; disabled fields are still saved.
    eCommand->setEnabled(rbOtherCondition->isChecked());
    eValue->setEnabled(rbOtherCondition->isChecked());
    eSequencerPeriod->setEnabled(rbOtherCondition->isChecked() || rbMotionComplete->isChecked());
}

void TPreferencesDlg::Fail(const std::string& message) {
    // The message box appears before ErrorFlag is set.
    Prompts().Message(MsgKind::Error, message);
    ErrorFlag = true;
}

bool TPreferencesDlg::OKBtnClick() {
    SettingsStore* st = Settings();
    if (!st) return false;
    // Keys the dialog does not show keep their stored values.
    Preferences p = Preferences::Load(*st);
    p.WorkDirectory = eWorkDirectory->text().toStdString();
    p.DeleteConfirm = chDeleteConfirm->isChecked();
    p.OverwriteConfirm = chOverwriteConfirm->isChecked();
    p.CheckPrompts = chkPrompts->isChecked();
    p.SaveFormsStates = chkSaveFormsStates->isChecked();
    p.DefaultConnection = cbConnections->currentText().toStdString();
    p.TerminalTimeOut = Number(eTerminalTimeOut);
    p.LftTimeOut1 = Number(ledTOut1);
    p.LftTimeOut2 = Number(ledTOut2);
    p.SyncDateToTarget = chkSyncTargetDate->isChecked();
    p.ReconnectAutomatically = chkReconnect->isChecked();
    p.BoostFileTransfer = chkBoostFileTrx->isChecked();
    // The inverse of the switch in LoadValues: Other Condition 2, Motion Complete 1, otherwise 0.
    p.SeqMode = rbOtherCondition->isChecked() ? 2 : rbMotionComplete->isChecked() ? 1 : 0;
    p.StatusCommand = eCommand->text().toStdString();
    p.StatusValue = eValue->text().toStdString();
    p.SequencerDelay = Number(eDelay);
    p.SequencerPeriod = Number(eSequencerPeriod);
    p.TimeOutToAbort = Number(eTOtoAbort);
    p.SequencerDefaultFile = eSeqDefFile->text().toStdString();
    p.DiagnosticPeriod = Number(eDiagnosticPeriod);
    // An empty Message means every value passed; Page is the tab index to bring forward, and
    // returning here leaves the store untouched.
    if (const Preferences::Problem problem = p.Check(); !problem.Message.empty()) {
        Pages->setCurrentIndex(problem.Page);
        Fail(problem.Message);
        return false;
    }
    p.Save(*st);
    ErrorFlag = false;
    // The flags are reloaded from the store just written, so they follow the saved values.
    LoadPreferenceFlags(*st);
    return true;
}

}  // namespace orbiqa
