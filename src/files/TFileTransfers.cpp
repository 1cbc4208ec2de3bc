#include "files/TFileTransfers.h"

#include <QFileInfo>

#include "base/Timing.h"
#include "connections/Progress.h"
#include "connections/Prompts.h"
#include "connections/TConnectionObject.h"
#include "files/FileNames.h"

namespace orbiqa {

int TFileTransfers::SettleMs = 500;

namespace {

// The line at the boosted rate for one batch, and back at the rate it had however the batch
// ends.
class BoostedRate {
public:
    BoostedRate(TConnectionObject& c, bool boost) : C(c) {
        if (boost) Before = C.SetHostBaud(TFileTransfers::BoostRate);
    }
    ~BoostedRate() { Restore(); }
    BoostedRate(const BoostedRate&) = delete;
    BoostedRate& operator=(const BoostedRate&) = delete;
    void Restore() {
        if (Before != -1 && Before != TFileTransfers::BoostRate && C.Link) C.SetHostBaud(Before);
        Before = -1;
    }

private:
    TConnectionObject& C;
    int Before = -1;
};

// A protected file unlocked for one copy and locked again however the copy ends: declined,
// refused, failed or done.
class UnlockedFile {
public:
    UnlockedFile(TConnectionObject& c, const std::string& name) : C(c), Name(name) {
        if (!Name.empty()) C.Execute("UNLOCK " + Name + "\r", 1000);
    }
    ~UnlockedFile() {
        if (!Name.empty()) C.Execute("LOCK " + Name + "\r", 1000);
    }
    UnlockedFile(const UnlockedFile&) = delete;
    UnlockedFile& operator=(const UnlockedFile&) = delete;
    bool Active() const { return !Name.empty(); }

private:
    TConnectionObject& C;
    std::string Name;
};

// The progress window's "file n of m" for one batch.
class BatchPosition {
public:
    ~BatchPosition() { Progress().ShowBatchPosition(0, 0); }
};

// The bytes of a batch's files, for the progress window: those ahead of each file, and all.
class BatchBytes {
public:
    explicit BatchBytes(const std::vector<int64_t>& sizes) : Before(sizes.size() + 1, 0) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            Before[i + 1] = Before[i] + std::max<int64_t>(0, sizes[i]);
            if (sizes[i] < 0) Total = -1;  // a size not known: no total
        }
        if (Total == 0) Total = Before.back();
    }
    // File index (from 0) of count starts.
    void Show(size_t index, int count) const {
        Progress().ShowBatchPosition(int(index) + 1, count);
        Progress().ShowBatchBytes(Before[index], Total);
    }

private:
    std::vector<int64_t> Before;
    int64_t Total = 0;
};

// The poll timer rests while the target settles and is listed.
std::string Joined(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

void StopAt(BatchOutcome& out, const std::vector<std::string>& names, size_t index) {
    out.Stopped = index < names.size();
    out.NotDone.assign(names.begin() + std::ptrdiff_t(index), names.end());
}

}  // namespace

TFileTransfers::TFileTransfers(TConnectionObject& connection, const Preferences& preferences)
    : C(connection), Prefs(preferences) {}

std::string TFileTransfers::Summary(const BatchOutcome& outcome) {
    return "Transferred: " + Joined(outcome.Done) + "\r\nNot transferred: " + Joined(outcome.NotDone) +
           (outcome.Skipped.empty() ? "" : "\r\nSkipped: " + Joined(outcome.Skipped));
}

TFileTransfers::OverwriteQuestion::Verdict TFileTransfers::OverwriteQuestion::Ask(const std::string& name) {
    if (ToAll) return Verdict::Write;
    switch (Prompts().Ask(MsgKind::Confirmation, "Overwrite " + name + "?",
                          {Answer::Yes, Answer::YesToAll, Answer::No, Answer::Cancel})) {
        case Answer::YesToAll: ToAll = true; return Verdict::Write;
        case Answer::Yes: return Verdict::Write;
        case Answer::No: return Verdict::Skip;
        default: return Verdict::Stop;
    }
}

void TFileTransfers::ApplyTimeouts() {
    if (C.Link) C.Link->SetTimeouts(Prefs.LftTimeOut1, Prefs.LftTimeOut2, 0, 0);
}

BatchOutcome TFileTransfers::ReceiveFiles(const std::vector<TargetItem>& items,
                                          const std::string& hostFolder) {
    BatchOutcome out;
    std::vector<std::string> names;
    for (const TargetItem& item : items) names.push_back(item.Name);
    out.Cancelled = true;
    if (!C.Link || items.empty()) return out;
    // A listed name becomes a host path and part of a command line: every one is checked
    // before the first is asked for.
    for (const std::string& name : names)
        if (!AcceptCommandName(name)) return out;
    out.Cancelled = false;
    ApplyTimeouts();
    BoostedRate rate(C, Prefs.BoostFileTransfer);
    BatchPosition position;
    OverwriteQuestion overwrite;
    const int count = int(items.size());
    std::vector<int64_t> sizes;
    for (const TargetItem& item : items) sizes.push_back(item.Size);
    const BatchBytes bytes(sizes);
    for (size_t i = 0; i < items.size(); ++i) {
        if (Prefs.OverwriteConfirm && QFileInfo(QString::fromStdString(hostFolder + items[i].Name)).isFile()) {
            const OverwriteQuestion::Verdict verdict = overwrite.Ask(items[i].Name);
            if (verdict == OverwriteQuestion::Verdict::Skip) {
                out.Skipped.push_back(items[i].Name);
                continue;
            }
            if (verdict == OverwriteQuestion::Verdict::Stop) {
                StopAt(out, names, i);
                out.Cancelled = out.Done.empty() && out.Skipped.empty();
                Prompts().Message(MsgKind::Information, "Transfer cancelled by the user");
                return out;
            }
        }
        bytes.Show(i, count);
        // The transfer writes a temporary file and puts it in place only when complete, so
        // an older host file of the name survives a failed copy.
        if (!C.UploadFile(items[i].Name, hostFolder + items[i].Name, items[i].Size)) {
            StopAt(out, names, i);
            // A cancel is no failure: it is said alike in both directions.
            const bool cancelled = C.TransferCancelled();
            std::string text = cancelled ? "Cancelled." : "Unable to transfer " + items[i].Name + " to host.";
            if (count > 1) text += "\r\n\r\n" + Summary(out);
            Prompts().Message(cancelled ? MsgKind::Information : MsgKind::Error, text);
            return out;
        }
        out.Done.push_back(items[i].Name);
    }
    return out;
}

TFileTransfers::Step TFileTransfers::SendOne(const std::string& path, bool askName,
                                             const std::vector<std::string>& targetNames,
                                             OverwriteQuestion& overwrite, const std::function<void()>& shown,
                                             std::string& name) {
    name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    const UnlockedFile unlocked(C, IsProtectedTargetFile(name) ? name : "");
    const bool present = unlocked.Active() || HasNameIgnoringCase(targetNames, name);
    bool askForName = askName;
    // The overwrite question of a name on the target; Sent stands for "go on".
    const auto overwriteStep = [&](const std::string& as) {
        if (!Prefs.OverwriteConfirm) return Step::Sent;
        switch (overwrite.Ask(as)) {
            case OverwriteQuestion::Verdict::Write: return Step::Sent;
            case OverwriteQuestion::Verdict::Skip: return Step::Skipped;
            default: return Step::Declined;
        }
    };
    if (!askName && !TargetNameProblem(name).empty()) {
        // Offered another name, as a long one is; nothing else is asked of it before it has one.
        if (Prompts().Ask(MsgKind::Confirmation,
                          "The target cannot take the name " + name + ": " + TargetNameProblem(name) +
                              ".\r\nSend it under another name?",
                          {Answer::Yes, Answer::No}) != Answer::Yes)
            return Step::Declined;
        askForName = true;
    } else if (!askName) {
        if (const Step step = present ? overwriteStep(name) : Step::Sent; step != Step::Sent) return step;
        if (IsLongTargetName(name)) {
            const Answer a = Prompts().Ask(MsgKind::Confirmation,
                                           "Target does not support long file names: " + name +
                                               " is longer than 8.3.\r\nYes: send it under another name."
                                               "\r\nIgnore: send it as " + name +
                                               " anyway.\r\nNo: do not send it.",
                                           {Answer::Yes, Answer::No, Answer::Ignore});
            if (a == Answer::Yes)
                askForName = true;
            else if (a != Answer::Ignore)
                return Step::Declined;
        }
    }
    // A name given instead of one the target cannot take as it is.
    const bool renamed = askForName && !askName;
    if (askForName && !Prompts().AskText("Send " + name + " as", "New file name", name))
        return Step::Declined;
    if (!AcceptCommandName(name)) return Step::Declined;
    if (const std::string why = TargetNameProblem(name); !why.empty()) {
        Prompts().Message(MsgKind::Error, "The target file name \"" + name + "\" cannot be used: " + why + ".");
        return Step::Declined;
    }
    if (const Step step = renamed && HasNameIgnoringCase(targetNames, name) ? overwriteStep(name) : Step::Sent;
        step != Step::Sent)
        return step;
    shown();
    return C.DownloadFile(path, name) ? Step::Sent : Step::Failed;
}

BatchOutcome TFileTransfers::SendFiles(const std::vector<std::string>& hostPaths, bool askName,
                                       const std::vector<std::string>& targetNames) {
    BatchOutcome out;
    std::vector<std::string> names;
    for (const std::string& path : hostPaths)
        names.push_back(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
    if (hostPaths.empty()) {
        out.Cancelled = true;
        return out;
    }
    ApplyTimeouts();
    BoostedRate rate(C, Prefs.BoostFileTransfer);
    // The target's names as the batch leaves them: a file sent earlier in the batch is there
    // for the overwrite question of a later one (the target does not tell A.DAT from a.dat).
    std::vector<std::string> onTarget = targetNames;
    bool cancelled = false;
    {
        BatchPosition position;
        OverwriteQuestion overwrite;
        const int count = int(hostPaths.size());
        std::vector<int64_t> sizes;
        for (const std::string& path : hostPaths) sizes.push_back(QFileInfo(QString::fromStdString(path)).size());
        const BatchBytes bytes(sizes);
        for (size_t i = 0; i < hostPaths.size(); ++i) {
            std::string sentAs;
            const Step step =
                SendOne(hostPaths[i], askName, onTarget, overwrite, [&bytes, i, count] { bytes.Show(i, count); }, sentAs);
            if (step == Step::Skipped) {
                out.Skipped.push_back(names[i]);
                continue;
            }
            if (step != Step::Sent) {
                StopAt(out, names, i);
                out.Cancelled = out.Done.empty() && out.Skipped.empty() && step == Step::Declined;
                cancelled = step == Step::Failed && C.TransferCancelled();
                break;
            }
            out.Done.push_back(sentAs == names[i] ? names[i] : names[i] + " as " + sentAs);
            onTarget.push_back(sentAs);
        }
    }
    if (cancelled)
        Prompts().Message(MsgKind::Information,
                          hostPaths.size() > 1 ? "Cancelled.\r\n\r\n" + Summary(out) : std::string("Cancelled."));
    else if (out.Stopped && hostPaths.size() > 1)
        Prompts().Message(MsgKind::Information, "Sending stopped.\r\n" + Summary(out));
    rate.Restore();
    if (C.Link) {
        SleepMs(SettleMs);
        out.Listing = C.ListTargetDir(&out.ListingInfo);
        out.Listed = true;
    }
    return out;
}

}  // namespace orbiqa
