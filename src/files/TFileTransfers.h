// The file manager's batches of copies between the host and the target's disk: the transfer
// settings of the preferences, the boosted line rate and its way back, the questions before
// each file, the protected files unlocked and locked again, and what arrived when a batch
// stopped early. Each single copy is a complete transfer of the connection object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connections/Preferences.h"
#include "connections/TargetFiles.h"

namespace orbiqa {

class TConnectionObject;

// A file of the target's listing to receive.
struct TargetItem {
    std::string Name;
    int64_t Size = -1;  // as listed; -1 when unknown
};

struct BatchOutcome {
    std::vector<std::string> Done;  // files that arrived, in batch order
    std::vector<std::string>
        NotDone;             // the rest: the one that failed or was declined, and those after it
    std::vector<std::string> Skipped;  // answered No to their overwrite question: left as they were
    bool Cancelled = false;  // nothing was tried (a question declined first, a name refused)
    bool Stopped = false;    // the batch ended before its last file
    bool Listed = false;     // sending: Listing holds the target's folder afterwards
    std::vector<TargetFileRow> Listing;
    TargetListingInfo ListingInfo;
};

class TFileTransfers {
public:
    TFileTransfers(TConnectionObject& connection, const Preferences& preferences);

    // Receives target files into hostFolder (ending in "/"), in order; stops at the first
    // that fails, saying which. A file that is on the host already needs "Overwrite".
    // Overwrite questions, both ways, offer Yes, Yes to All, No (the file is skipped, the
    // batch goes on) and Cancel (the batch ends).
    BatchOutcome ReceiveFiles(const std::vector<TargetItem>& items, const std::string& hostFolder);
    // Sends host files to the target's current folder, in order. askName asks a new name for
    // every file and asks nothing else; otherwise a file that is on the target already
    // (targetNames, without regard to case, or a protected file) needs "Overwrite" and a long
    // name needs a decision. Afterwards the target's folder is listed into the outcome.
    BatchOutcome SendFiles(const std::vector<std::string>& hostPaths, bool askName,
                           const std::vector<std::string>& targetNames);

    // "Transferred: A, B" and "Not transferred: C" on two lines ("none" for an empty list),
    // and "Skipped: D" on a third when a file was skipped.
    static std::string Summary(const BatchOutcome& outcome);

    // The overwrite question of one batch: "Overwrite NAME?" until Yes to All is answered.
    class OverwriteQuestion {
    public:
        enum class Verdict { Write, Skip, Stop };
        Verdict Ask(const std::string& name);

    private:
        bool ToAll = false;
    };

    static constexpr int BoostRate = 115200;
    // The target is left alone this long after a send batch before it is listed.
    static int SettleMs;

private:
    enum class Step { Sent, Failed, Declined, Skipped };
    // shown tells the progress window which file of the batch goes now, once it is sure to go.
    Step SendOne(const std::string& path, bool askName, const std::vector<std::string>& targetNames,
                 OverwriteQuestion& overwrite, const std::function<void()>& shown, std::string& name);
    void ApplyTimeouts();

    TConnectionObject& C;
    Preferences Prefs;
};

}  // namespace orbiqa
