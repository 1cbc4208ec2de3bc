// How a file transfer shows its progress without knowing any window: the progress window
// implements this; the command-line tool prints a line; tests script a cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/TransferStatus.h"

namespace orbiqa {

class IProgress {
public:
    virtual ~IProgress() = default;
    // Before each transfer attempt. mode 0: total is the expected length in bytes;
    // mode -2: the length is not known (total -1). The implementation reads the figures of
    // status as often as it likes and may ask it to cancel; status outlives the attempt.
    virtual void ShowProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) = 0;
    // The same for a transfer that runs on a line thread: it goes on while a question of
    // the display is open, so the display's Cancel asks first and cancels on Yes (none of
    // them takes a cancel back).
    virtual void ShowJobProgress(ITransferStatus& status, int64_t total, const std::string& title, int mode) {
        ShowProgress(status, total, title, mode);
    }
    // After each attempt.
    virtual void HideProgress() = 0;
    // The user pressed Cancel and then said No: the attempt is neither failed nor done.
    virtual bool CancelDeclined() const = 0;
    // The transfers that follow belong to a batch: file number of count (count 0 when the
    // batch has ended).
    virtual void ShowBatchPosition(int number, int count) {
        (void)number;
        (void)count;
    }
    // The bytes of the batch: of its files before the one under way (before), and of all its
    // files (total; -1 when a size is not known). Follows ShowBatchPosition.
    virtual void ShowBatchBytes(int64_t before, int64_t total) {
        (void)before;
        (void)total;
    }
    // A connection opens and its target is identified: text says where ("Connecting to COM1
    // (/dev/ttyS0)..."). The display offers Cancel, which calls cancel, until HideConnecting;
    // the window thread goes on meanwhile (the work runs on a line thread).
    virtual void ShowConnecting(const std::string& text, std::function<void()> cancel) {
        (void)text;
        (void)cancel;
    }
    virtual void HideConnecting() {}
};

// Shows nothing and never declines.
class NoProgress : public IProgress {
public:
    void ShowProgress(ITransferStatus&, int64_t, const std::string&, int) override {}
    void HideProgress() override {}
    bool CancelDeclined() const override { return false; }
};

// The program's progress display; a NoProgress until SetProgress installs another. Off the
// window thread (a job on a line thread) calls are handed to the window thread's display.
IProgress& Progress();
// Installs a display (not owned; nullptr for none) and returns the one it replaces.
IProgress* SetProgress(IProgress* progress);

}  // namespace orbiqa
