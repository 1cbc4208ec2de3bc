// The progress window of file transfers: how far, how many bytes, the link's message, and
// Cancel. It implements the core's progress interface.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "connections/Progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orbiqa {

class TProgForm : public QDialog, public IProgress {
    Q_OBJECT
public:
    explicit TProgForm(QWidget* parent = nullptr);

    void ShowProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) override;
    void ShowJobProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) override;
    void HideProgress() override;
    bool CancelDeclined() const override { return Declined; }
    void ShowBatchPosition(int number, int count) override;
    void ShowBatchBytes(int64_t before, int64_t total) override;
    // "file 3 of 7", and under it "120 of 300 KB" when the batch's size is known; empty for a
    // single file.
    static QString BatchText(int number, int count, int64_t done, int64_t total);
    // "Connecting to ..." with a busy bar and Cancel, in front of every window; it appears
    // only when connecting takes longer than ConnectingDelayMs, so a quick one does not flash.
    void ShowConnecting(const std::string& text, std::function<void()> cancel) override;
    void HideConnecting() override;
    static constexpr int ConnectingDelayMs = 250;
    bool IsConnecting() const { return bool(ConnectCancel); }

    // Shortens a title with "..." after "[" and three characters until it fits the width.
    static QString FitTitle(const QString& title, const QFontMetrics& metrics, int width);
    void Timer1Timer();
    void bCancelClick();

    int Mode = 0;
    int64_t Total = -1;
    bool KeepVisible = false;
    bool Declined = false;
    bool AskFirst = false;  // the transfer runs on a line thread: Cancel asks, then cancels
    QProgressBar* ProgressBar;
    QLabel *Label1, *Label2, *Label3;
    QLabel* lblBatch;  // "file 3 of 7" while a batch of files runs
    QLabel* lblFile;   // what is copied (the title, which the window manager may cut), whole
    QLabel* lblRate;   // "1.1 KB/s, 0:23 left"
    // The pace of a transfer and, when its length is known (total >= 0), the time it still
    // needs: "1.1 KB/s, 0:23 left"; empty before a second has passed.
    static QString RateText(int64_t bytes, int64_t total, int64_t elapsedMs);
    QPushButton* bCancel;
    QTimer Timer1;

protected:
    void changeEvent(QEvent* event) override;
    // F9 while this window holds the focus (it stays on top while a file is sent) is the
    // same stop of every open target as in the main window.
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override { bCancelClick(); }

private:
    ITransferStatus* Status = nullptr;  // the running transfer, between ShowProgress and HideProgress
    int BatchNumber = 0, BatchCount = 0;
    int64_t BatchBefore = 0, BatchTotal = -1;
    QElapsedTimer Running;              // since ShowProgress
    std::function<void()> ConnectCancel;  // while connecting: stops it
    QTimer ConnectingShow;
};

}  // namespace orbiqa
