/*
 * Builds the four-tab Preferences dialog, fills it from the settings store and writes it back when
 * OK is pressed. The constructor creates the widgets and connects their signals, then calls
 * LoadValues; showEvent calls LoadValues again, so each showing starts from what is stored.
 * OKBtnClick writes keys in a fixed order and stops at the first number out of range, so keys
 * written before that check stay stored and the later ones keep their old values. The two LFT
 * timeout rows are hidden and appear only if Ctrl is held while the Connection tab is entered.
 */
#include "connections/TPreferencesDlg.h"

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
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "connections/PreferenceFlags.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "connections/TConnectionList.h"
#include "connections/Utils.h"

namespace orbiqa {

namespace {

// The section name for every key this dialog reads or writes.
const char* const P = "Preferences";

// The edit gets stretch factor 1, so it takes all spare width and the "..." button keeps its own
// size; the zero margins line the row up with the plain edits of the same form.
QWidget* WithButton(QLineEdit* edit, QToolButton* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

// Every range check and integer write in OKBtnClick reads its field through here, after trimming
// surrounding whitespace.
int Number(const QLineEdit* edit) { return StrToIntZero(edit->text().trimmed().toStdString()); }

}  // namespace

// Held in a reassignable pointer; the default asks for the modifier state at the moment of the
// call, not the state recorded by an input event.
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
    c->addRow(chkSyncTargetDate);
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
    // Checked before the toggled connections exist, so this does not call rbOtherConditionClick;
    // LoadValues makes that call at its end.
    rbUnconditional->setChecked(true);
    // A change of selection toggles two buttons, so the handler runs twice; it only recomputes
    // enabled states, so the repeat does no harm.
    for (QRadioButton* rb : {rbUnconditional, rbMotionComplete, rbOtherCondition})
        connect(rb, &QRadioButton::toggled, this, [this] { rbOtherConditionClick(); });

    auto* diagnostic = new QWidget;
    auto* d = new QFormLayout(diagnostic);
    eDiagnosticPeriod = new QLineEdit;
    d->addRow("Polling Period (ms)", eDiagnosticPeriod);
    Pages->addTab(diagnostic, "Diagnostic");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        OKBtnClick();
        accept();  // a failed check closes too; the caller shows the dialog again
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Index 1 is the Connection tab, the second page added; visibility of the LFT rows is decided
    // again on each entry.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) prefConnectionOnEnter();
    });
    connect(sbtDfltDirSelect, &QToolButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, "Select working folder", eWorkDirectory->text());
        if (!dir.isEmpty()) eWorkDirectory->setText(dir);
    });
    connect(sbtDfltFileSelect, &QToolButton::clicked, this, [this] {
        // The picker starts from the stored file, not the edit's text, so a path typed but not yet
        // saved is not used; without a store it starts from an empty path.
        const QString start = QString::fromStdString(Settings() ? Settings()->ReadString(P, "SequencerDefaultFile", "") : "");
        const QString file = QFileDialog::getOpenFileName(this, "Default file", start,
                                                          "Sequencer files (*.SEQ *.seq);;All files (*)");
        if (!file.isEmpty()) eSeqDefFile->setText(file);
    });
    LoadValues();
}

// Resets the error flag and hides the boost checkbox on every show; the checkbox's value is still
// loaded and saved. Going back to the first tab means the LFT rows stay hidden until the
// Connection tab is entered again.
void TPreferencesDlg::showEvent(QShowEvent* event) {
    ErrorFlag = false;
    chkBoostFileTrx->hide();
    Pages->setCurrentIndex(0);
    LoadValues();
    QDialog::showEvent(event);
}

// Without a store every widget keeps its current content.
void TPreferencesDlg::LoadValues() {
    SettingsStore* st = Settings();
    if (!st) return;
    auto text = [st](const char* key, const std::string& fallback) { return QString::fromStdString(st->ReadString(P, key, fallback)); };
    auto number = [st](const char* key, int fallback) { return QString::number(st->ReadInteger(P, key, fallback)); };
    // Only a stored 1 counts as checked: a stored 2 leaves the box unchecked.
    auto flag = [st](const char* key, int fallback) { return st->ReadInteger(P, key, fallback) == 1; };
    eWorkDirectory->setText(text("WorkDirectory", ""));
    if (eWorkDirectory->text().isEmpty()) eWorkDirectory->setText(QString::fromStdString(AppDir()));
    chDeleteConfirm->setChecked(flag("DeleteConfirm", 1));
    chOverwriteConfirm->setChecked(flag("OverwriteConfirm", 1));
    chkPrompts->setChecked(flag("CheckPrompts", 0));
    chkSaveFormsStates->setChecked(flag("SaveFormsStates", 0));
    cbConnections->clear();
    if (TConnectionList* list = ConnectionList())
        for (int i = 0; i < list->Count(); ++i) cbConnections->addItem(QString::fromStdString(list->Name(i)));
    // findText gives -1 for a stored name that is no longer listed, leaving no selection; OK then
    // stores the empty current text.
    cbConnections->setCurrentIndex(cbConnections->findText(text("DefaultConnection", "")));
    eTerminalTimeOut->setText(number("TerminalTimeOut", 1000));
    ledTOut1->setText(number("LftTimeOut1", 50));
    ledTOut2->setText(number("LftTimeOut2", 150));
    // Hidden again on each load; only prefConnectionOnEnter shows them.
    for (QWidget* w : std::initializer_list<QWidget*>{ledTOut1, ledTOut2, lblTOut1, lblTOut2}) w->setVisible(false);
    chkSyncTargetDate->setChecked(flag("SyncDateToTarget", 0));
    chkBoostFileTrx->setChecked(flag("BoostFileTransfer", 0));
    // Any stored value other than 1 or 2 selects Unconditional, matching the 0 that OKBtnClick
    // writes for it.
    switch (st->ReadInteger(P, "SeqMode", 0)) {
        case 1: rbMotionComplete->setChecked(true); break;
        case 2: rbOtherCondition->setChecked(true); break;
        default: rbUnconditional->setChecked(true); break;
    }
    eCommand->setText(text("StatusCommand", ""));
    eValue->setText(text("StatusValue", ""));
    eDelay->setText(number("SequencerDelay", 0));
    eSequencerPeriod->setText(number("SequencerPeriod", 600));
    eTOtoAbort->setText(number("TimeOutToAbort", 60000));
    eSeqDefFile->setText(text("SequencerDefaultFile", ""));
    eDiagnosticPeriod->setText(number("DiagnosticPeriod", 600));
    // Needed because setChecked on a button that is already checked emits no toggled signal, so
    // the enabled states would otherwise reflect the old mode.
    rbOtherConditionClick();
}

void TPreferencesDlg::prefConnectionOnEnter() {
    const bool show = CtrlKeyDown();
    for (QWidget* w : std::initializer_list<QWidget*>{ledTOut1, ledTOut2, lblTOut1, lblTOut2}) w->setVisible(show);
}

// Unconditional disables all three fields, Motion Complete enables only the period, and Other
// Condition enables all three. Disabled fields are still written on OK.
void TPreferencesDlg::rbOtherConditionClick() {
    eCommand->setEnabled(rbOtherCondition->isChecked());
    eValue->setEnabled(rbOtherCondition->isChecked());
    eSequencerPeriod->setEnabled(rbOtherCondition->isChecked() || rbMotionComplete->isChecked());
}

// Shows the error, then sets ErrorFlag; showEvent clears the flag again.
void TPreferencesDlg::Fail(const char* message) {
    Prompts().Message(MsgKind::Error, message);
    ErrorFlag = true;
}

// The three timeouts are written before they are checked: with "200" typed as the terminal
// timeout, 200 and both LFT values are stored, then the check fails and nothing from
// SyncDateToTarget on is written. Every later value is checked before its write.
bool TPreferencesDlg::OKBtnClick() {
    SettingsStore* st = Settings();
    if (!st) return false;
    auto flag = [](const QCheckBox* box) { return box->isChecked() ? 1 : 0; };
    st->WriteString(P, "WorkDirectory", eWorkDirectory->text().toStdString());
    st->WriteInteger(P, "DeleteConfirm", flag(chDeleteConfirm));
    st->WriteInteger(P, "OverwriteConfirm", flag(chOverwriteConfirm));
    st->WriteInteger(P, "CheckPrompts", flag(chkPrompts));
    st->WriteInteger(P, "SaveFormsStates", flag(chkSaveFormsStates));
    st->WriteString(P, "DefaultConnection", cbConnections->currentText().toStdString());
    st->WriteInteger(P, "TerminalTimeOut", Number(eTerminalTimeOut));
    st->WriteInteger(P, "LftTimeOut1", Number(ledTOut1));
    st->WriteInteger(P, "LftTimeOut2", Number(ledTOut2));
    // 499 fails and 500 passes this check.
    if (Number(eTerminalTimeOut) < 500) return Fail("Terminal timeout must be > 500ms"), false;
    if (Number(ledTOut1) < 10) return Fail("LFT Timeout1 must be at least 10 ticks"), false;
    if (Number(ledTOut2) < 50) return Fail("LFT Timeout2 must be at least 50 ticks"), false;
    st->WriteInteger(P, "SyncDateToTarget", flag(chkSyncTargetDate));
    st->WriteInteger(P, "BoostFileTransfer", flag(chkBoostFileTrx));
    st->WriteInteger(P, "SeqMode", rbOtherCondition->isChecked() ? 2 : rbMotionComplete->isChecked() ? 1 : 0);
    st->WriteString(P, "StatusCommand", eCommand->text().toStdString());
    st->WriteString(P, "StatusValue", eValue->text().toStdString());
    // Delay and period are checked before they are written, so a rejected value never reaches the
    // store; 0 or a negative number fails.
    if (Number(eDelay) <= 0) return Fail("Period must be > 0ms"), false;
    st->WriteInteger(P, "SequencerDelay", Number(eDelay));
    if (Number(eSequencerPeriod) <= 0) return Fail("Period must be > 0ms"), false;
    st->WriteInteger(P, "SequencerPeriod", Number(eSequencerPeriod));
    st->WriteInteger(P, "TimeOutToAbort", Number(eTOtoAbort));
    st->WriteString(P, "SequencerDefaultFile", eSeqDefFile->text().toStdString());
    // 99 fails and 100 passes; the check runs after the sequencer keys have already been written.
    if (Number(eDiagnosticPeriod) < 100) return Fail("Diagnostics period must be > 100ms"), false;
    st->WriteInteger(P, "DiagnosticPeriod", Number(eDiagnosticPeriod));
    // Runs only when every check above has passed.
    LoadPreferenceFlags(*st);
    return true;
}

}  // namespace orbiqa
