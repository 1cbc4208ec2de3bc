/*
 * Runs the small top-most window used for two jobs: a "Connecting" window with a busy bar and a
 * cancel callback, and a transfer window that polls an ITransferStatus every 100 ms for bytes,
 * status text, rate, time left and batch position. ShowConnecting arms a single-shot timer that
 * shows the window only if the cancel callback is still set when it fires; HideConnecting clears
 * the callback and puts the bar back to 0–100. ShowProgress, or ShowJobProgress when cancelling
 * should ask first, starts the polling, and HideProgress stops it and drops the status pointer.
 * The Cancel button acts on whichever use is current.
 */
#include "shell/TProgForm.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "connections/Prompts.h"
#include "connections/TConnectionList.h"
#include "base/TextUtils.h"

namespace orbiqa {

TProgForm::TProgForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Upload/Download");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(350, 81 + 62);
    auto* layout = new QVBoxLayout(this);
    lblFile = new QLabel;
    lblFile->setObjectName("lblFile");
    layout->addWidget(lblFile);
    ProgressBar = new QProgressBar;
    ProgressBar->setRange(0, 100);
    ProgressBar->setFixedWidth(337);
    layout->addWidget(ProgressBar);
    auto* row = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    Label1 = new QLabel;
    Label2 = new QLabel;
    Label3 = new QLabel;
    for (QLabel* l : {Label1, Label2, Label3}) labels->addWidget(l);
    row->addLayout(labels, 1);
    auto* side = new QVBoxLayout;
    lblBatch = new QLabel;
    lblBatch->setObjectName("lblBatch");
    side->addWidget(lblBatch, 0, Qt::AlignRight);
    lblRate = new QLabel;
    lblRate->setObjectName("lblRate");
    side->addWidget(lblRate, 0, Qt::AlignRight);
    bCancel = new QPushButton("Cancel");
    side->addWidget(bCancel, 0, Qt::AlignBottom);
    row->addLayout(side);
    layout->addLayout(row);
    connect(bCancel, &QPushButton::clicked, this, &TProgForm::bCancelClick);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TProgForm::Timer1Timer);
    ConnectingShow.setSingleShot(true);
    ConnectingShow.setInterval(ConnectingDelayMs);
    // An empty ConnectCancel means HideConnecting already ran within the delay, so a quick
    // connection never flashes the window.
    connect(&ConnectingShow, &QTimer::timeout, this, [this] {
        if (!ConnectCancel) return;
        // Nothing else takes input meanwhile: a second binding or a closed window would pull
        // the connection from under its identification.
        setWindowModality(Qt::ApplicationModal);
        show();
        raise();
    });
}

void TProgForm::ShowConnecting(const std::string& text, std::function<void()> cancel) {
    ConnectCancel = std::move(cancel);
    // Stopping the poll and clearing Status keeps a previous transfer from overwriting the
    // connecting labels.
    Timer1.stop();
    Status = nullptr;
    setWindowTitle("Connecting");
    ProgressBar->setRange(0, 0);  // busy: nobody knows how long the target takes
    for (QWidget* w : std::initializer_list<QWidget*>{ProgressBar, Label1, bCancel}) w->show();
    // A long device name (a by-id path) is shortened in the middle; the tip keeps it whole.
    const QString whole = QString::fromStdString(text);
    Label1->setText(Label1->fontMetrics().elidedText(whole, Qt::ElideMiddle, width() - 20));
    Label1->setToolTip(whole);
    Label2->clear();
    Label3->clear();
    lblBatch->clear();
    lblFile->clear();
    lblRate->clear();
    bCancel->setEnabled(true);
    ConnectingShow.start();
}

void TProgForm::HideConnecting() {
    ConnectingShow.stop();
    ConnectCancel = nullptr;
    Label1->setToolTip(QString());
    hide();
    // Non-modal again so a later transfer window does not block the application.
    setWindowModality(Qt::NonModal);
    // Undoes the busy range that ShowConnecting set.
    ProgressBar->setRange(0, 100);
}

// Example: "Upload [ABCDEFGH]" too wide has its bracket at 7, so "..." goes in at 11, giving
// "Upload [ABC...DEFGH]". Characters after the dots are then removed one at a time until it fits
// within width - 8, and at least one always stays. A title that fits, has no bracket, or has fewer
// than three characters after the bracket is returned unchanged.
QString TProgForm::FitTitle(const QString& title, const QFontMetrics& metrics, int width) {
    QString fitted = title;
    const int bracket = fitted.indexOf('[');
    if (metrics.horizontalAdvance(fitted) <= width - 8 || bracket < 0) return fitted;
    const int at = bracket + 4;  // after "[" and three characters
    if (at > fitted.size()) return fitted;
    fitted.insert(at, "...");
    while (metrics.horizontalAdvance(fitted) > width - 8 && fitted.size() - (at + 3) >= 2) fitted.remove(at + 3, 1);
    return fitted;
}

void TProgForm::ShowJobProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) {
    ShowProgress(status, total, title, mode);
    // Set after ShowProgress, which resets AskFirst to false.
    AskFirst = true;
}

void TProgForm::ShowProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) {
    Declined = false;
    AskFirst = false;
    Mode = mode;
    for (QWidget* w : std::initializer_list<QWidget*>{bCancel, ProgressBar, Label1, Label2, Label3}) w->show();
    // Mode -2 hides the bar and the percent label; Timer1Timer fills those only in mode 0 anyway.
    if (mode == -2) {
        ProgressBar->hide();
        Label1->hide();
    }
    Total = total;
    ProgressBar->setValue(0);
    QFont bold = font();
    bold.setBold(true);
    setWindowTitle(FitTitle(QString::fromStdString(title), QFontMetrics(bold), width()));
    // The title whole in the window's body too: the window manager cuts a long one.
    const QString whole = QString::fromStdString(title);
    lblFile->setText(lblFile->fontMetrics().elidedText(whole, Qt::ElideMiddle, width() - 20));
    lblFile->setToolTip(whole);
    lblRate->clear();
    Running.start();
    Status = &status;
    Timer1.start();
    show();
    raise();
    // From here until HideProgress, changeEvent pulls the window back in front when it loses
    // activation.
    KeepVisible = true;
}

void TProgForm::Timer1Timer() {
    // A zero total, or no status after HideProgress, leaves every label as it is.
    if (Total == 0 || !Status) return;
    const int64_t bytes = Status->TransferredBytes();
    if (Mode == 0 && Total > 0) {
        // Example: 512 of 2048 bytes gives 25; min caps at 100 when the status reports more bytes
        // than the total.
        const int percent = std::min(100, RoundHalfEven(double(bytes) / double(Total) * 100));
        ProgressBar->setValue(percent);
        Label1->setText(QString::number(percent) + "% of file.");
    }
    Label2->setText(QString::number(bytes) + " bytes ...");
    Label3->setText(QString::fromStdString(Status->TransferStatusText()));
    // Outside mode 0 the total is passed as -1, so RateText leaves out the time left.
    lblRate->setText(RateText(bytes, Mode == 0 ? Total : -1, Running.elapsed()));
    // The batch count includes bytes of files already done (BatchBefore) plus this file's.
    lblBatch->setText(BatchText(BatchNumber, BatchCount, BatchBefore + bytes, BatchTotal));
}

QString TProgForm::RateText(int64_t bytes, int64_t total, int64_t elapsedMs) {
    // Under a second, or no bytes yet, gives no text. Example: 51200 bytes in 2000 ms is 25600
    // B/s, "25.0 KB/s"; with a total of 102400 the rest takes 2 s, ", 0:02 left".
    if (elapsedMs < 1000 || bytes <= 0) return {};
    const double perSecond = double(bytes) * 1000.0 / double(elapsedMs);
    QString text = QString::number(perSecond / 1024.0, 'f', 1) + " KB/s";
    if (total >= 0) {
        const int64_t left = int64_t(double(std::max<int64_t>(0, total - bytes)) / perSecond + 0.5);
        text += QString(", %1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QChar('0'));
    }
    return text;
}

void TProgForm::ShowBatchPosition(int number, int count) {
    BatchNumber = number;
    BatchCount = count;
    // Dropping the byte total means a later batch shows no KB line until ShowBatchBytes gives a
    // new one.
    if (count <= 1) BatchTotal = -1;  // a batch ended, or a single file
    lblBatch->setText(BatchText(number, count, BatchBefore, BatchTotal));
}

void TProgForm::ShowBatchBytes(int64_t before, int64_t total) {
    BatchBefore = before;
    BatchTotal = total;
    lblBatch->setText(BatchText(BatchNumber, BatchCount, before, total));
}

QString TProgForm::BatchText(int number, int count, int64_t done, int64_t total) {
    // A single file needs no count.
    if (count <= 1) return {};
    QString text = QString("file %1 of %2").arg(number).arg(count);
    // done is capped at total; example 3072 of 10240 bytes reads "3 of 10 KB".
    if (total > 0) text += QString("\n%1 of %2 KB").arg(std::min(done, total) / 1024).arg(total / 1024);
    return text;
}

void TProgForm::HideProgress() {
    KeepVisible = false;
    Timer1.stop();
    Status = nullptr;
    hide();
}

// Three cases: a connection attempt cancels at once, a job asks first, and any other transfer
// requests the cancel before asking.
void TProgForm::bCancelClick() {
    if (ConnectCancel) {
        // Stopping a connection attempt loses nothing: no question.
        Label2->setText("Cancelling...");
        bCancel->setEnabled(false);
        ConnectCancel();
        return;
    }
    if (AskFirst) {
        // The transfer goes on while the question is open, and ends only on Yes.
        if (Prompts().Ask(MsgKind::Warning, "Cancel current operation. Are you sure?", {Answer::Yes, Answer::No}) ==
                Answer::Yes &&
            Status)
            Status->RequestCancel();
        return;
    }
    // Here the cancel is already requested when the question appears; No only sets Declined.
    if (Status) Status->RequestCancel();
    if (Prompts().Ask(MsgKind::Warning, "Cancel current operation. Are you sure?", {Answer::Yes, Answer::No}) != Answer::Yes)
        Declined = true;
}

void TProgForm::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored so holding F9 calls StopAll once; the key is accepted so QDialog does
    // not handle it.
    if (event->key() == Qt::Key_F9 && !event->isAutoRepeat()) {
        if (TConnectionList* list = ConnectionList()) list->StopAll();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgForm::changeEvent(QEvent* event) {
    // While a transfer runs the window stays in front.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && KeepVisible) {
        show();
        raise();
    }
    QDialog::changeEvent(event);
}

}  // namespace orbiqa
