// How a file transfer shows its progress without knowing any window: the progress window
// implements this; the command-line tool prints a line; tests script a cancel.
#pragma once

#include <cstdint>
#include <string>

namespace orbiqa {

class TConnection;

class IProgress {
public:
    virtual ~IProgress() = default;
    // Before each transfer attempt. mode 0: total is the expected length in bytes;
    // mode -2: the length is not known (total -1). The implementation reads the link's
    // BlockCount and TransferMessage every 100 ms and may call its CancelTransfer.
    virtual void ShowProgress(TConnection* link, int64_t total, const std::string& title, int mode) = 0;
    // After each attempt.
    virtual void HideProgress() = 0;
    // The user pressed Cancel and then said No: the attempt is neither failed nor done.
    virtual bool CancelDeclined() const = 0;
};

// Shows nothing and never declines.
class NoProgress : public IProgress {
public:
    void ShowProgress(TConnection*, int64_t, const std::string&, int) override {}
    void HideProgress() override {}
    bool CancelDeclined() const override { return false; }
};

// The program's progress display; a NoProgress until SetProgress installs another.
IProgress& Progress();
void SetProgress(IProgress* progress);

}  // namespace orbiqa
