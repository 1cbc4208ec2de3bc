// Files on the target's disk: listing the current directory and copying single files
// between host and target with the block transfer of the link.
#include <QFileInfo>

#include <cstdio>
#include <set>

#include "connections/Progress.h"
#include "connections/Prompts.h"
#include "connections/TConnectionObject.h"

#include "base/TextUtils.h"
#include "base/Timing.h"

namespace orbiqa {

namespace {

// What the target sent by itself after identification: it decides between the two start
// commands of the kinds without a fixed one.
// It is read for every kind, so that nothing stale reaches the block transfer.
std::string PendingInput(TConnection& link) { return link.ReadString(false); }

bool ContainsFound(const std::string& text) { return UpperCase(text).find("FOUND") != std::string::npos; }


// Polling off and the transfer flag up for one transfer; put back in every case.
class TransferScope {
public:
    explicit TransferScope(TConnectionObject& c) : C(c) {
        C.PollEnabled = false;
        C.TransferInProgress = true;
    }
    ~TransferScope() {
        C.PollEnabled = true;
        C.TransferInProgress = false;
        // The poll's clock is the window thread's.
        QMetaObject::invokeMethod(&C, [c = &C] { c->PollTimer.start(); },
                                  C.OnLineThread() ? Qt::QueuedConnection : Qt::DirectConnection);
    }

private:
    TConnectionObject& C;
};

}  // namespace

std::string TConnectionObject::TransferCommand(int kind, bool toHost, const std::string& name,
                                               const std::string& pending) {
    switch (kind) {
        case tkLegacyPql: return (toHost ? "upload " : "download ") + name + "\r";
        case tkKorvexia: return {};
        // Received under a staging name (StagingName) and moved into place once complete.
        case tkCommandLine: return (toHost ? "transfer /s " : "TRANSFER /R ") + name + "\r";
        default:
            if (ContainsFound(pending)) return (toHost ? "\\lft s " : "\\lft r ") + name + "\r";
            return (toHost ? "\\transfer /s " : "\\transfer /r ") + name + "\r";
    }
}

namespace {

bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

}  // namespace

std::string TConnectionObject::StagingName(const std::string& targetName) {
    std::set<std::string> taken{UpperCase(targetName)};
    for (const TargetFileRow& row : ListTargetDir()) taken.insert(UpperCase(row.Caption));
    for (int n = 0; n < 1000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "OQXFR%03d.TMP", n);
        if (!taken.count(name)) return name;
    }
    return {};
}

std::vector<TargetFileRow> TConnectionObject::ListTargetDir(TargetListingInfo* info) {
    if (info) *info = {};
    if (!Link) return {};
    WaitScope wait;
    if (TargetKind == tkCommandLine) {
        Link->ReadReply(100);
        SleepMs(20);
        Link->ReadReply(100);
    }
    const std::string listing = ExecuteUntil("dir\r", " bytes free", 3000).Body;
    if (!IsOpen()) {
        // Cut off by a device that went away: part of a folder is not shown as the folder.
        if (Link) Prompts().Message(MsgKind::Error, Link->LastError);
        return {};
    }
    if (info) *info = ParseListingInfo(listing);
    return ParseTargetListing(listing);
}

bool TConnectionObject::AcceptTargetName(const std::string& name) {
    std::string why;
    if (CheckTargetName(name, why)) return true;
    Prompts().Message(MsgKind::Error, "The target file name \"" + name + "\" cannot be used: " + why + ".");
    return false;
}

void TConnectionObject::JudgeAttempt(int code, const std::string& targetName, bool& success, bool& abort) {
    if (Progress().CancelDeclined()) return;  // the user took the cancel back: try again
    if (code >= 0) {
        success = true;
    } else if ((Link && Link->CancelRequested) || (OnLineThread() && CancelledJob)) {
        abort = true;
        LastTransferCancelled = true;
    } else if (code == TConnection::TransferDeviceLost || (Link && Link->DeviceLost)) {
        // Nothing is there to try again with.
        abort = true;
        Prompts().Message(MsgKind::Error, FormatText("Error transferring file %s: device disconnected.\r\n%s", targetName,
                                                     Link ? Link->LastError : ""));
    } else if (code == TConnection::TransferHostFileError) {
        // The host's own file: trying again would fail the same way.
        abort = true;
        Prompts().Message(MsgKind::Error, FormatText("Error transferring file %s: %s", targetName,
                                                     Link ? Link->TransferMessage.Get() : ""));
    } else {
        const std::string question =
            FormatText("Error receiving file %s.\r\nLast error: %s", targetName, Link ? Link->TransferResult : "");
        abort = Prompts().Ask(MsgKind::Error, question, {Answer::Abort, Answer::Retry}) != Answer::Retry;
    }
}

void TConnectionObject::EndAttempt() {
    Execute("\r", 0);  // get the prompt back
    for (int i = 0; i < 301 && Link && !Link->ReadString(true).empty(); ++i) {
    }
    Progress().HideProgress();
}

bool TConnectionObject::UploadFile(const std::string& targetName, const std::string& hostPath, int64_t size) {
    LastTransferCancelled = false;
    if (!Link || !AcceptTargetName(targetName)) return false;
    TransferScope scope(*this);
    bool success = false, abort = false;
    int attempts = 0;
    while (attempts < TransferAttempts && !abort && !success) {
        if (Link) Link->BlockCount = 0;  // the display starts from nothing, not from the last file's end
        if (size >= 0) {
            Progress().ShowProgress(*this, size, "Copying " + targetName + " from the controller", 0);
        } else {
            Progress().ShowProgress(*this, -1, "Copying " + targetName + " from the controller (length unknown)", -2);
        }
        const int kind = Identify();
        if (kind == tkKorvexia || !Link) {
            Progress().HideProgress();
            return false;
        }
        Link->WriteString(TransferCommand(kind, true, targetName, PendingInput(*Link)));
        const int code = Link->ReceiveFile(hostPath, targetName, size);
        JudgeAttempt(code, targetName, success, abort);
        EndAttempt();
        attempts += 1;
    }
    // A failed copy leaves no partial file and the earlier host file of that name untouched:
    // the blocks went to a temporary file that only a complete transfer puts in place.
    if (!success && attempts >= TransferAttempts) Prompts().Message(MsgKind::Error, "Too many retries.");
    // The last block's padding is no part of the file: cut at the listed size, or without
    // one, where the padding's run of 0x1A begins.
    if (success && size < 0) CutBlockPadding(hostPath, size);
    else if (success && !CutBlockPadding(hostPath, size))
        Prompts().Message(MsgKind::Information, FormatText("%s is longer than the %s bytes the target listed; it is kept whole.",
                                                           hostPath, std::to_string(size)));
    return success;
}

bool TConnectionObject::DownloadFile(const std::string& hostPath, const std::string& targetName) {
    LastTransferCancelled = false;
    if (!AcceptTargetName(targetName) || !Ping()) return false;
    TransferScope scope(*this);
    bool success = false, abort = false;
    int attempts = 0;
    int kind = TargetKind;
    std::string staging;
    while (attempts < TransferAttempts && !abort && !success) {
        const QFileInfo info(QString::fromStdString(hostPath));
        if (!info.isFile()) {
            // Nothing will make the file appear between attempts: say so once and stop.
            Prompts().Message(MsgKind::Error, FormatText("File %s not exists.", hostPath));
            return false;
        }
        if (Link) Link->BlockCount = 0;
        // Named as the controller will have it: the host side may be a temporary copy.
        Progress().ShowProgress(*this, info.size(), "Copying " + targetName + " to the controller", 0);
        kind = Identify();
        if (kind == tkKorvexia || !Link) {
            Progress().HideProgress();
            return false;
        }
        if (kind == tkCommandLine) {
            // The file arrives under a name none of the target's files has, so that nothing
            // the technician keeps there is touched on the way (a fixed TEMP.TMP was).
            if (staging.empty()) staging = StagingName(targetName);
            if (staging.empty()) {
                Progress().HideProgress();
                Prompts().Message(MsgKind::Error, "No free name on the target to receive " + targetName + " under.");
                return false;
            }
            PollTimer.stop();
            if (attempts > 0) {
                // What an earlier attempt left under the staging name goes.
                Link->WriteString("DEL " + staging + "\r");
                Link->ReadReply(50);
            }
            Link->WriteString(TransferCommand(kind, false, staging, ""));
            Link->ReadReply(50);
        } else {
            Link->WriteString(TransferCommand(kind, false, targetName, PendingInput(*Link)));
        }
        const int code = Link->SendFile(hostPath, targetName);
        JudgeAttempt(code, targetName, success, abort);
        EndAttempt();
        attempts += 1;
    }
    if (success && kind == tkCommandLine && Link) {
        // Only a complete transfer replaces the target's file, and only a move the target
        // accepted counts: otherwise the old file may be gone and the new one is elsewhere.
        Execute("DEL " + targetName + "\r", 200);
        const ExecReply moved = Execute("MOVE " + staging + " " + targetName + "\r", 200);
        if (!moved.Accepted) {
            success = false;
            // Said as the target has it now.
            bool stagingThere = false, targetThere = false;
            for (const TargetFileRow& row : ListTargetDir()) {
                stagingThere = stagingThere || SameText(row.Caption, staging);
                targetThere = targetThere || SameText(row.Caption, targetName);
            }
            Prompts().Message(MsgKind::Error,
                              "Unable to move the transferred file into " + targetName + " on the target" +
                                  (stagingThere ? ": its new content is in " + staging + " there"
                                                : ": the transferred file is not on the target") +
                                  (targetThere ? "" : ", and there is no " + targetName + " there now") + ".");
        }
    } else {
        if (!success && attempts >= TransferAttempts) Prompts().Message(MsgKind::Error, "Too many retries.");
        // A transfer that did not complete leaves nothing of its own behind.
        if (!success && !staging.empty() && IsOpen()) Execute("DEL " + staging + "\r", 200);
    }
    return success;
}

}  // namespace orbiqa
