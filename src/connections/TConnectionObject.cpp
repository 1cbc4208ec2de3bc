#include "connections/TConnectionObject.h"

#include <QFile>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "connections/ConnectionSpec.h"
#include "connections/PreferenceFlags.h"
#include "connections/Preferences.h"
#include "connections/Progress.h"
#include "connections/Prompts.h"
#include "connections/SettingsStore.h"
#include "base/TextUtils.h"
#include "base/Timing.h"
#include "link/TRS232Connection.h"

namespace orbiqa {

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

TConnectionObject::TConnectionObject(const std::string& name, QObject* parent) : QObject(parent) {
    if (SettingsStore* store = Settings()) {
        ConnectionString = store->ReadString("Connections", name, "");
        TerminalTimeout = Preferences::TerminalTimeoutOfConnections(*store);
    }
    ReadSyncDate();
    PollTimer.start();
}

TConnectionObject::~TConnectionObject() {
    // A connect whose end this object will not see any more takes its display with it.
    if (ConnectsShown > 0) Progress().HideConnecting();
    Ending = true;
    Close();
    Line.reset();  // the thread ends before the members its jobs used
}

// --- Jobs ------------------------------------------------------------------------------

TLineThread& TConnectionObject::LineThread() {
    if (!Line) Line = std::make_unique<TLineThread>();
    return *Line;
}

void TConnectionObject::AwaitTerminalIdle(const std::atomic<bool>& cancelled) {
    const int start = ElapsedMs(0);
    while (Busy && ElapsedMs(start) <= LockTimeoutMs && !cancelled) SleepMs(5);
}

void TConnectionObject::RunJob(QObject* context, std::function<void()> work, std::function<void()> done) {
    PostJob(context, context, std::move(work), std::move(done));
}

void TConnectionObject::PostJob(const QObject* owner, QObject* receiverObject, std::function<void()> work,
                                std::function<void()> done) {
    ++PendingJobs;
    auto ticket = std::make_shared<JobTicket>();
    ticket->Owner = owner;
    {
        const std::lock_guard<std::mutex> hold(TicketsLock);
        Tickets.push_back(ticket);
    }
    QPointer<QObject> receiver(receiverObject);
    LineThread().Post([this, work = std::move(work), done = std::move(done), receiver, ticket]() mutable {
        RunningOwner = ticket->Owner;
        if (!ticket->Cancelled) {
            AwaitTerminalIdle(ticket->Cancelled);
            std::lock_guard<std::recursive_mutex> use(LinkUse);
            JobActive = true;
            if (Link) {
                Link->Abandoned = false;
                Link->CancelRequested = false;
            }
            CancelledJob = false;
            if (ticket->Cancelled) CancelJob();  // cancelled while it waited to start
            SetBusy(true);
            // A question the job asks gives up when the job is cancelled.
            const PromptCancelScope questions(&CancelledJob);
            if (!CancelledJob) work();
            work = nullptr;
            JobActive = false;
            SetBusy(false);
        }
        RunningOwner = nullptr;
        {
            const std::lock_guard<std::mutex> hold(TicketsLock);
            std::erase(Tickets, ticket);
        }
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done), receiver] {
                --PendingJobs;
                if (done && receiver) done();
            },
            Qt::QueuedConnection);
    });
}

void TConnectionObject::EndJobsOf(const QObject* context) {
    CancelJobsOf(context);
    if (OnLineThread()) return;
    while (RunningOwner == context) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TConnectionObject::CancelJob() {
    if (!JobActive) return;
    CancelledJob = true;
    WithLink([](TConnection& link) { return link.Abandon(), true; }, false);
}

void TConnectionObject::CancelJobsOf(const QObject* context) {
    const std::lock_guard<std::mutex> hold(TicketsLock);
    for (size_t i = 0; i < Tickets.size(); ++i) {
        if (Tickets[i]->Owner != context) continue;
        Tickets[i]->Cancelled = true;
        if (i == 0) CancelJob();  // the first one left runs, or is about to
    }
}

bool TConnectionObject::IsOpen() const {
    return WithLink([](const TConnection& link) { return link.IsOpen(); }, false);
}

bool TConnectionObject::HasLink() const {
    return WithLink([](const TConnection&) { return true; }, false);
}

std::string TConnectionObject::DeviceName() const {
    return WithLink([](const TConnection& link) { return link.DeviceName(); }, std::string());
}

bool TConnectionObject::IsDeviceLost() const {
    return WithLink([](const TConnection& link) { return link.DeviceLost.load(); }, false);
}

int TConnectionObject::LineRate() const {
    return WithLink(
        [](const TConnection& link) {
            const auto* serial = dynamic_cast<const TRS232Connection*>(&link);
            const int rate = serial ? serial->BaudRate.load() : -1;
            return serial && serial->IsOpen() && rate > 0 ? rate : -1;
        },
        -1);
}

int64_t TConnectionObject::TransferredBytes() const {
    return WithLink([](const TConnection& link) { return link.TransferredBytes(); }, int64_t(0));
}

std::string TConnectionObject::TransferStatusText() const {
    return WithLink([](const TConnection& link) { return link.TransferStatusText(); }, std::string());
}

void TConnectionObject::RequestCancel() {
    WithLink([](TConnection& link) { return link.RequestCancel(), true; }, false);
}

std::string TConnectionObject::Prompt() const {
    const std::lock_guard<std::mutex> hold(IdentityLock);
    return IsOpen() ? PromptText : std::string();
}

std::string TConnectionObject::ErrorPrompt() const {
    const std::lock_guard<std::mutex> hold(IdentityLock);
    return IsOpen() ? ErrorPromptText : std::string();
}

void TConnectionObject::ReplaceLink(std::unique_ptr<TConnection> link) {
    {
        const std::lock_guard<std::mutex> hold(LinkSwap);
        Link.swap(link);
    }
    link.reset();  // the old one closes outside the lock: its closing tells the line thread
}

void TConnectionObject::RemoveUser() {
    if (UserCount > 0 && --UserCount == 0) Close();
}

void TConnectionObject::SetBusy(bool busy) {
    if (Busy.exchange(busy) == busy) return;
    emit busyChanged(busy);
}

// --- Opening and identification ---------------------------------------------------

void TConnectionObject::ApplyPrompts() {
    if (GlobalFlags().CheckPrompts) {
        if (Connecting) ConnectSent.insert(ConnectSent.end(), {"CR", "CR", "aaaaa", "aaaaa"});
        Link->DetectPrompts(1000);
    } else {
        Link->Prompt = "\r\n>";
        Link->ErrorPrompt = "\r\n?";
    }
    const std::lock_guard<std::mutex> hold(IdentityLock);
    PromptText = Link->Prompt;
    ErrorPromptText = Link->ErrorPrompt;
}

void TConnectionObject::UsePrompt(const std::string& prompt) {
    if (!Link) return;
    Link->Prompt = prompt;
    const std::lock_guard<std::mutex> hold(IdentityLock);
    PromptText = prompt;
}

TConnection* TConnectionObject::Open() {
    ReadSyncDate();
    if (!OpenLink()) return nullptr;
    if (TargetKind != tkKorvexia) Identify();
    // A device that went away while it was being identified leaves nothing to work with.
    return IsOpen() ? Link.get() : nullptr;
}

TConnection* TConnectionObject::OpenLink() {
    std::string why;
    TConnection* link = OpenLinkQuietly(why);
    if (!link && !why.empty()) Prompts().Message(MsgKind::Error, why);
    return link;
}

TConnection* TConnectionObject::OpenLinkQuietly(std::string& why) {
    why.clear();
    LastOpenError.clear();
    if (Ending) return nullptr;
    const std::lock_guard<std::recursive_mutex> use(LinkUse);
    // A link whose device went away is replaced by a fresh one (the adapter may be back).
    if (Link && !Link->IsOpen()) ReplaceLink(nullptr);
    if (!Link) {
        const ConnectionSpec spec = ConnectionSpec::Parse(ConnectionString);
        if (spec.IsSerial()) {
            // The probe for prompts comes after the open, from here, not from the link itself.
            auto link = std::make_unique<TRS232Connection>(
                LinkOptions{PortResolver ? PortResolver : std::function<std::string(int)>(ResolvePortDevice), false});
            bool ok = false;
            std::string conversionError;
            try {
                ok = link->Open(spec.LinkSpec());
            } catch (const EConvertError& e) {
                conversionError = e.what();
            }
            if (ok) {
                ReplaceLink(std::move(link));
            } else if (!conversionError.empty()) {
                why = conversionError;
                LastOpenError = conversionError;
            } else if (link->PermissionDenied) {
                why = LastOpenError = link->LastError;
            } else {
                // Which port, and which device of this computer it is, so the technician
                // can tell a missing adapter from one in use.
                std::string where = spec.Port;
                if (!link->DevicePath.empty() && link->DevicePath != spec.Port) where += " = " + link->DevicePath;
                why = "Port does not exist, or already in use. (" + where + ")";
                LastOpenError = link->LastError;
            }
        }
        if (!Link && !spec.IsSerial()) LastOpenError = "A connection of type " + spec.Type + " cannot be opened.";
        if (!Link) return nullptr;
        SetKind(tkNone);  // a new link knows nothing of the target yet
        Link->OnDeviceLost = [this, device = Link->DeviceName()](const std::string& why) {
            // Told from the event loop: the loss is found deep inside a read, maybe on the
            // line thread.
            QMetaObject::invokeMethod(
                this,
                [this, why, device] {
                    LostDevice = device;
                    ReconnectedAt.clear();
                    WatchForDeviceReturn();
                    if (!TerminalIdle) {
                        // A terminal command waiting for its prompt gets none: it ends now,
                        // not at the terminal's time-out.
                        TerminalIdle = true;
                        NoReply = true;
                        SetBusy(false);
                    }
                    emit deviceLost(why);
                },
                Qt::QueuedConnection);
        };
        LostDevice.clear();
        Link->OnClosing = [this] {
            if (Line) Line->Unwatch();
        };
        WatchLinkInput();
        ApplyPrompts();
    } else if (TargetKind == tkKorvexia || TargetKind == tkNone) {
        // Learned again for a target that was not identified (it may have been silent).
        ApplyPrompts();
    }
    return IsOpen() ? Link.get() : nullptr;
}

void TConnectionObject::WatchForDeviceReturn() {
    // A look four times a second: a replugged adapter is working again well within a second
    // of its device appearing, plus the identification.
    QTimer::singleShot(250, this, [this] {
        if (LostDevice.empty() || IsOpen()) return;  // reopened or replaced meanwhile
        if (!QFile::exists(QString::fromStdString(LostDevice))) return WatchForDeviceReturn();
        const std::string device = std::exchange(LostDevice, std::string());
        // Reopened for the windows that still hold the connection, unless the technician
        // wants to say when (F5).
        if (UserCount > 0 && Settings() && Preferences::Load(*Settings()).ReconnectAutomatically)
            ReconnectTo(device);
        else
            emit deviceBack(device);
    });
}

void TConnectionObject::ReconnectTo(const std::string& device) {
    const std::string before = Description();
    const int kind = TargetKind;
    Reconnecting = device;
    Connect(
        nullptr,
        [this, device, before, kind](const ConnectReport& r) {
            if (std::exchange(Reconnecting, std::string()) != device) return;  // closed meanwhile
            if (!r.Opened || !IsOpen()) {
                // A device node can be there before it can be opened (its rights come a
                // moment later): tried again at the next look.
                LostDevice = device;
                return WatchForDeviceReturn();
            }
            ReconnectedAt = QTime::currentTime().toString("hh:mm:ss").toStdString();
            emit reconnected(before, kind);
        },
        false);
}

void TConnectionObject::Close() {
    PollTimer.stop();
    TerminalForm = nullptr;
    LostDevice.clear();
    Reconnecting.clear();
    ReconnectedAt.clear();
    if (Line) Line->Unwatch();
    // A job that uses the link ends at its next wait; the link goes after it.
    CancelJob();
    std::lock_guard<std::recursive_mutex> use(LinkUse);
    Release();
    ReplaceLink(nullptr);
}

bool TConnectionObject::Ping(int charCount) {
    if (!Link) return false;
    Release();
    NoReply = false;
    return !Execute("\r", charCount).PromptSeen.empty();
}

std::string ConnectReport::Where() const {
    if (Device.empty() || Device == Port) return Port;
    return Port + " (" + Device + ")";
}

std::string ConnectReport::FailureText() const {
    if (Cancelled) return "Connecting to " + Where() + " was cancelled; the port is closed.";
    std::string sent;
    for (const std::string& s : Sent) sent += (sent.empty() ? "" : ", ") + s;
    if (!Opened) return OpenFailure;
    if (Answered) return {};
    return "Nothing answered on " + Where() + " at " + Rate + " bit/s.\r\nSent: " + (sent.empty() ? "nothing" : sent) +
           "; no reply came.\r\nCheck that the controller is on, the cable, the port and the line rate.";
}

std::string TConnectionObject::KindName(int kind) {
    switch (kind) {
        case tkLegacyPql: return "Legacy PQL";
        case tkKorvexia: return "KORVEXIA";
        case tkCommandLine: return "Command-line QRX";
        case tkFramework: return "FRAMEWORK";
        default: return "Unknown";
    }
}

ConnectReport TConnectionObject::DescribeTarget() const {
    ConnectReport r;
    const ConnectionSpec spec = ConnectionSpec::Parse(ConnectionString);
    r.Port = spec.Port;
    r.Rate = spec.Rate;
    int n = 0;
    if (spec.Port.rfind("COM", 0) == 0 && TryStrToInt(spec.Port.substr(3), n))
        r.Device = PortResolver ? PortResolver(n) : ResolvePortDevice(n);
    else r.Device = spec.Port;
    return r;
}

ConnectReport TConnectionObject::ConnectHere(ConnectReport r) {
    Connecting = true;
    ConnectSent.clear();
    std::string why;
    bool answered = false;
    if (OpenLinkQuietly(why)) {
        r.Opened = true;
        if (TargetKind != tkKorvexia) Identify();
        // A target silent to identification's first CR is pinged with the short allowance.
        if (!(OnLineThread() && CancelledJob))
            answered = Ping(LastIdentifySilent ? QuietAllowance : 500) || TargetKind != tkNone;
    }
    Connecting = false;
    r.Sent = std::move(ConnectSent);
    r.Cancelled = OnLineThread() && CancelledJob;
    r.Answered = answered && !r.Cancelled;
    r.OpenError = LastOpenError;
    if (!r.Opened) {
        // The message of the open, and the system's reason when it adds something.
        r.OpenFailure = why.empty() ? LastOpenError : why;
        if (!why.empty() && !LastOpenError.empty() && LastOpenError != why) r.OpenFailure += "\r\n" + LastOpenError;
    }
    return r;
}

void TConnectionObject::ReadSyncDate() {
    SyncDate = Settings() && Preferences::Load(*Settings()).SyncDateToTarget;
}

void TConnectionObject::Connect(QObject* context, std::function<void(const ConnectReport&)> done, bool report) {
    ReadSyncDate();  // the choice of now, for the identification of this connect and after
    const ConnectReport target = DescribeTarget();
    // Only the display's Cancel is reported: a connect that ends because its window let go
    // of the connection (or went) says nothing.
    auto pressed = std::make_shared<bool>(false);
    QPointer<TConnectionObject> self(this);
    const QObject* owner = context ? context : this;
    ++ConnectsShown;
    const int started = ++ConnectsStarted;
    Progress().ShowConnecting(target.ConnectingText(), [self, owner, pressed] {
        if (!self) return;
        *pressed = true;
        self->CancelJobsOf(owner);
    });
    auto result = std::make_shared<ConnectReport>(target);
    QPointer<QObject> window(context);
    PostJob(
        owner, this, [this, result] { *result = ConnectHere(*result); },
        [this, result, pressed, window, done = std::move(done), report, started, hasWindow = context != nullptr] {
            --ConnectsShown;
            Progress().HideConnecting();
            ConnectReport& r = *result;
            if (r.Cancelled && started == ConnectsStarted) {
                Close();
                NoReply = true;
            }
            const std::string failure = r.FailureText();
            if (report && !failure.empty() && (!r.Cancelled || *pressed))
                Prompts().Message(r.Cancelled ? MsgKind::Information : MsgKind::Error, failure);
            if (done && (window || !hasWindow)) done(r);
        });
}

void TConnectionObject::SetKind(uint8_t kind) {
    TargetKind = kind;
    if (Link) Link->Identified = kind != tkNone;
}

namespace {

// Text a controller sends: printable ASCII, tabs and line ends.
bool IsCleanText(const std::string& reply) {
    for (const unsigned char c : reply)
        if ((c < 0x20 || c > 0x7E) && c != '\r' && c != '\n' && c != '\t') return false;
    return true;
}

}  // namespace

void TargetSilence::Answered() {
    if (Missed.exchange(false) && ElapsedMs(LastAnswer) >= RestartMs) Ended = true;
    LastAnswer = ElapsedMs(0);
}

bool TConnectionObject::IdentifyAfterSilence() {
    const std::string before = Description();
    const int kind = TargetKind;
    IdentifyingAgain = true;
    Identify();
    IdentifyingAgain = false;
    QMetaObject::invokeMethod(
        this, [this, before, kind] { emit answeredAgain(before, kind); }, Qt::QueuedConnection);
    return TargetKind == kind;
}

int TConnectionObject::Identify() {
    // A cancelled job's commands get no reply: what is known of the target stays.
    if (OnLineThread() && CancelledJob) return TargetKind;
    NoReply = true;
    SetKind(tkNone);
    FirmwareVariant = RobotType = 0;
    {
        const std::lock_guard<std::mutex> hold(IdentityLock);
        TargetDescription.clear();
        FirmwareVersion.clear();
    }
    OnTrack = HasPrealignerAxis = HasElevator = false;
    Garbled = false;
    if (!Link) return tkNone;
    // Every answer is read whole, to its prompt, however the line splits it; what is left of
    // an earlier answer (a probe's) is no part of the next.
    struct Whole {
        TConnection& Link;
        ~Whole() { Link.WholeReplies = false; }
    } whole{*Link};
    Link->WholeReplies = true;
    Link->Purge();

    NoReply = false;
    // A target that gives nothing back to the first CR in the whole allowance is not there,
    // or not at this rate: the questions after it wait a shorter time. A target that answers
    // gets every question with the full allowance, as always.
    LastIdentifySilent = Execute("\r", 0).PromptSeen.empty();
    // A cancel (the connecting display's) asks nothing more.
    const auto cancelled = [this] { return OnLineThread() && CancelledJob; };
    if (cancelled()) return TargetKind;
    const int allowance = LastIdentifySilent ? QuietAllowance : 0;
    const std::string b = Execute("\r", allowance).Body;
    if (cancelled()) return TargetKind;
    std::string v = Execute(".ver\r", allowance).Body;
    NoReply = false;
    if (UpperCase(v).rfind(".VER", 0) == 0) Link->EchoOn = true;

    std::string w;
    std::string version;
    if (Contains(UpperCase(v), "KORVEXIA")) {
        SetKind(tkKorvexia);
        w = Execute("ver_\r", 0).Body;
        NoReply = false;
        ReadInfoMode();
        FirmwareVariant = (Contains(UpperCase(w), "LP") || Contains(w, "PA")) ? 3 : 2;
        ValueSeparator = ' ';
        if (FirmwareVariant == 2) AnalyseAxes();
    } else if (Contains(UpperCase(v), "FRAMEWORK")) {
        SetKind(tkFramework);
        w = Execute("RFV\r", 0).Body;
        NoReply = false;
        ValueSeparator = ',';
        if (!w.empty()) {
            FirmwareVariant = 1;
        } else {
            w = Execute("VER_\r", 0).Body;
            NoReply = false;
            if (!Contains(UpperCase(w), "ERROR")) {
                FirmwareVariant = 2;
                ValueSeparator = ' ';
            }
        }
        if (FirmwareVariant == 1 || FirmwareVariant == 2) AnalyseAxes();
    } else if (Contains(UpperCase(v), "BAD COMMAND")) {
        v = Execute("VER\r", 0).Body;
        SetKind(tkCommandLine);
        if (UpperCase(v).rfind("VER", 0) == 0) Link->EchoOn = true;
    } else if (Contains(b, "PQL") || Contains(b, "MOTION") || Contains(b, "AUTOMATION")) {
        SetKind(tkLegacyPql);
    }

    if (TargetKind == tkCommandLine) {
        const size_t at = v.find("Version");
        const size_t bracket = v.find('[');
        version = "unknown";
        if (at != std::string::npos && bracket != std::string::npos) {
            // From the character after "Version" up to two characters before "[".
            const long length = long(bracket) - long(at) - 8;
            version = length > 0 ? v.substr(at + 7, size_t(length)) : std::string();
            // Without the blanks and line ends around it ("Version  2.31\r\n [...").
            const size_t first = version.find_first_not_of(" \t\r\n");
            version = first == std::string::npos ? std::string() : version.substr(first, version.find_last_not_of(" \t\r\n") - first + 1);
        }
    } else if (TargetKind == tkKorvexia || TargetKind == tkFramework) {
        version = BlankCrLfEq(w);
        version.erase(0, version.find_first_not_of(' '));
        if (version.find_first_not_of(' ') == std::string::npos) version.clear();
    }
    {
        const std::lock_guard<std::mutex> hold(IdentityLock);
        FirmwareVersion = version;
    }
    // Bytes that no controller's banner holds (a damaged line, a wrong line rate) are no
    // unknown kind of target: they are said as what they are.
    Garbled = TargetKind == tkNone && !LastIdentifySilent && (!IsCleanText(b) || !IsCleanText(v));
    BuildDescription(version);

    if (SyncDate) {
        if (TargetKind == tkCommandLine) Execute("date " + FormatNow(0, false) + "\r", 0);
        if (TargetKind == tkKorvexia) Execute("_DT_ " + FormatNow(0, true) + "\r", 0);
    }
    Silence.Ended = false;  // what answers now is known
    emit identified();
    return TargetKind;
}

void TConnectionObject::BuildDescription(const std::string& version) {
    auto robotText = [&] {
        static const char* const names[] = {"Unknown robot", "Standard robot", "Dual-arm robot",
                                            "Robot with Yaw"};
        return std::string(RobotType <= 3 ? names[RobotType] : names[0]) + " version " + version;
    };
    std::string d;
    switch (TargetKind) {
        case tkLegacyPql: d = "Legacy PQL"; break;
        case tkKorvexia:
            d = FirmwareVariant == 2   ? robotText()
                : FirmwareVariant == 3 ? "Prealigner version " + version
                                       : "Unknown QRX";
            break;
        case tkCommandLine: d = "Command-line QRX version " + version; break;
        case tkFramework: d = robotText(); break;
        default: d = Garbled ? "Garbled reply from " + DeviceName() + ": check the line rate" : "Unknown mode"; break;
    }
    if (HasElevator) d += ", elevator";
    if (HasPrealignerAxis) d += ", 1-axis preal";
    if (OnTrack) d += " (on track)";
    if (TargetKind == tkFramework && FirmwareVariant == 1) d += " (legacy)";
    if (TargetKind == tkFramework && FirmwareVariant == 2) d += " (current)";
    const std::lock_guard<std::mutex> hold(IdentityLock);
    TargetDescription = d;
}

std::string TConnectionObject::Description() const {
    const std::lock_guard<std::mutex> hold(IdentityLock);
    return TargetDescription;
}

std::string TConnectionObject::Version() const {
    const std::lock_guard<std::mutex> hold(IdentityLock);
    return FirmwareVersion;
}

std::vector<std::string> TConnectionObject::Axes() const {
    const std::lock_guard<std::mutex> hold(IdentityLock);
    return AxisNames;
}

std::string TConnectionObject::AxisListProblem() const {
    const std::lock_guard<std::mutex> hold(IdentityLock);
    return AxisProblem;
}

void TConnectionObject::AnalyseAxes() {
    SetInfoMode(3, -1);
    const std::string p = Execute(".pos\r", 0).Body;
    RobotType = Contains(p, "R1=") ? 2 : Contains(p, "Y=") ? 3 : 1;
    OnTrack = Contains(p, "K=") && !Contains(p, "k=_NA");
    HasPrealignerAxis = Contains(p, "C=") && !Contains(p, "c=_NA");
    HasElevator = Contains(p, "V1=") && !Contains(p, "v1=_NA");
    RestoreInfoMode();
}

// --- Commands -------------------------------------------------------------------------

bool TConnectionObject::Acquire() {
    // The job running on the line thread has the line to itself.
    if (OnLineThread()) return true;
    // A command from another thread (the command-line tool, a test) waits for the job as for
    // any holder, but a job's lock is never broken: the command then gets no reply. Nothing
    // runs meanwhile on the waiting thread.
    const int start = ElapsedMs(0);
    while (JobActive) {
        if (ElapsedMs(start) > LockTimeoutMs) return false;
        SleepMs(1);
    }
    while (Busy) {
        if (ElapsedMs(start) > LockTimeoutMs) {
            SetBusy(false);  // a stuck holder: break the lock and go on without taking it
            return true;
        }
        SleepMs(1);
    }
    SetBusy(true);
    return true;
}

ExecReply TConnectionObject::Exchange(const std::string& command, const std::string* expected,
                                      int charCount, bool stopping) {
    ExecReply result;
    if (!Link) return result;
    // A target that answers again after a long silence may have restarted, or be another
    // one: it is known again before a command goes to it, and one of another kind gets none
    // of the old kind's commands. A stop is never held back for that. Asked before the
    // command lock is taken: the identification's own commands take it.
    if (Silence.Ended && !stopping && !Connecting && !IdentifyingAgain && !IdentifyAfterSilence()) return result;
    Lock lock(*this);
    if (!lock || !Link) return result;
    const std::unique_lock<std::recursive_mutex> use(LinkUse, std::try_to_lock);
    if (!use.owns_lock() || !Link) return result;
    if (charCount <= 0) charCount = 1000;
    // While this command waits for its reply the terminal poll leaves the line alone.
    const bool wasExchanging = Exchanging.exchange(true);
    struct Restore {
        std::atomic<bool>& Flag;
        bool Was;
        ~Restore() { Flag = Was; }
    } restore{Exchanging, wasExchanging};
    if (Connecting) ConnectSent.push_back(command == "\r" ? "CR" : TrimCrLf(command));
    Link->WriteString(command);
    const std::string reply = expected ? Link->ReadReplyUntil(*expected, charCount)
                                       : Link->ReadReply(charCount);
    if (reply.empty()) {
        if (!expected && command != ".\r") NoReply = true;
        Silence.Unanswered();
    } else {
        NoReply = false;
        Silence.Answered();
        const std::string& prompt = Link->Prompt;
        const std::string& errorPrompt = Link->ErrorPrompt;
        if (reply.size() < prompt.size()) {
            result.Body = reply;
            result.PromptSeen = errorPrompt;
        } else if (reply.compare(reply.size() - prompt.size(), prompt.size(), prompt) == 0) {
            result.Body = reply.substr(0, reply.size() - prompt.size());
            result.PromptSeen = prompt;
        } else {
            result.Body = reply.substr(0, reply.size() - std::min(reply.size(), errorPrompt.size()));
            result.PromptSeen = errorPrompt;
        }
        result.Accepted = result.PromptSeen == prompt;
    }
    return result;
}

ExecReply TConnectionObject::Execute(const std::string& command, int charCount) {
    return Exchange(command, nullptr, charCount);
}

ExecReply TConnectionObject::ExecuteStop(const std::string& command, int charCount) {
    return Exchange(command, nullptr, charCount, true);
}

ExecReply TConnectionObject::ExecuteLong(const std::string& command, int timeoutMs) {
    if (!Link) return {};
    // The link's allowance is in characters, five character times each.
    const double perChar = std::max(Link->MsPerChar, 0.001) * 5.0;
    const int chars = int(std::clamp(timeoutMs / perChar + 1.0, 1.0, 2.0e9));
    return Exchange(command, nullptr, chars);
}

ExecReply TConnectionObject::ExecuteUntil(const std::string& command, const std::string& expected,
                                          int charCount) {
    return Exchange(command, &expected, charCount);
}

int TConnectionObject::QueryValue(const std::string& name, bool asHex, ExecReply* reply) {
    const ExecReply answer = Execute(name + "\r", 400);
    if (reply) *reply = answer;
    const std::string& body = answer.Body;
    if (body.empty()) return NoValue;
    const std::string fields = BlankCrLfEq(body);
    const std::string field = GetField(fields, " ", Contains(body, "=") ? 2 : 1);
    if (field == "_NA") return NoValue;  // the target has no such value
    return asHex ? int(uint32_t(HexToInt(field))) : StrToIntZero(field);
}

std::string TConnectionObject::QueryText(const std::string& command) {
    return TrimCrLf(Execute(command + "\r", 400).Body);
}

int TConnectionObject::QueryValues(const std::string& command, bool asHex, int lastIndex,
                                   std::vector<int>& values) {
    std::string rest = QueryText(command);
    int count = 0;
    while (!rest.empty() && count < lastIndex + 1) {
        size_t end = rest.find(' ');
        if (end == std::string::npos) end = rest.find(',');
        std::string token = rest.substr(0, end);
        rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
        const size_t eq = token.find('=');
        if (eq != std::string::npos) token.erase(0, eq + 1);
        int value;
        if (token == "_NA") value = NoValue;
        else value = asHex ? int(uint32_t(HexToInt(token))) : StrToIntZero(token);
        if (int(values.size()) <= count) values.resize(size_t(count) + 1);
        values[size_t(count++)] = value;
    }
    return count;
}

std::string TConnectionObject::StopCommand() const { return TargetKind < tkKorvexia ? ".sto\r" : "STP_\r"; }

ExecReply TConnectionObject::Stop() {
    if (!Link) return {};
    return ExecuteStop(StopCommand(), 200);
}

bool TConnectionObject::SendStop() {
    if (!IsOpen()) return false;
    ++StopsSent;  // counted first: a queue waiting on this line sees it as soon as it wakes
    const std::string stop = StopCommand();
    return WithLink([&stop](TConnection& link) { return link.WriteAside(stop); }, false);
}

void TConnectionObject::CollectStopReply() {
    // A terminal command that waits reads the stop's reply with its own. Otherwise the line
    // thread reads it after the work queued there, so that no later command takes it for
    // its own reply; the work running now may have read it already, so a stop that got no
    // reply there does not count as a silent target. Nothing here waits.
    if (!IsOpen() || (Busy && PendingJobs == 0)) return;
    RunJob(this, [this] {
        if (Link && !Link->ReadReply(200).empty()) NoReply = false;
    });
}

bool TConnectionObject::SendAtOnce(const std::string& command) {
    if (!WithLink([&command](TConnection& link) { return link.IsOpen() && link.WriteAside(command); }, false))
        return false;
    CollectStopReply();
    return true;
}

void TConnectionObject::SendNow(const std::string& text) {
    WithLink([&text](TConnection& link) { return link.IsOpen() && link.WriteAside(text); }, false);
}

void TConnectionObject::DiscardInput() {
    WithLink([](TConnection& link) { return link.Purge(), true; }, false);
}

int TConnectionObject::SetHostBaud(int baud) {
    auto* serial = dynamic_cast<TRS232Connection*>(Link.get());
    if (!serial) return -1;
    const int current = serial->BaudRate;
    if (baud == current) return current;
    Execute("pconfig HOST:" + std::to_string(baud) + "\r", 1000);
    // The target answers at the old rate, then changes; no events run meanwhile, so nothing
    // else can talk to it half-way.
    QThread::msleep(static_cast<unsigned long>(std::max(0, BaudSwitchPauseMs)));
    Execute("", 1000);
    if (!Link || !serial->SetBaudRate(baud)) return -1;
    return current;
}

// --- ".info" mode -------------------------------------------------------------------------

void TConnectionObject::ReadInfoMode() {
    // The body starts with the reply's line end; the mode is its first letter.
    const std::string body = TrimCrLf(Execute(".info\r", 0).Body);
    if (!body.empty() && (TargetKind == tkKorvexia || TargetKind == tkFramework)) {
        switch (UpperCase(body.substr(0, 1))[0]) {
            case 'D': InfoMode = 1; break;
            case 'H': InfoMode = 2; break;
            case 'T': InfoMode = 3; break;
            default: InfoMode = 0; break;
        }
        std::vector<int> values;
        InfoNumber = QueryValues(TargetKind == tkKorvexia ? "INF_" : "RIN", false, 0, values) >= 1
                         ? values[0]
                         : -1;
    } else {
        InfoMode = 0;
        InfoNumber = -1;
    }
}

void TConnectionObject::SetInfoMode(int mode, int number) {
    static const char* const letters[] = {"N", "D", "H", "T"};
    static const char* const words[] = {"None", "Decimal", "Hex", "Text"};
    std::string word;
    if (mode >= 0 && mode <= 3) word = TargetKind == tkKorvexia ? letters[mode] : words[mode];
    Execute(".info " + word + "\r", 0);
    if (number >= 0)
        Execute((TargetKind == tkKorvexia ? "INF_ " : "INF ") + std::to_string(number) + "\r", 0);
}

void TConnectionObject::ReadAxisNames(std::vector<std::string>* list) {
    SetInfoMode(0, -1);
    Execute(".info text\r", 0);
    const std::string body = Execute(".pos\r", 0).Body;
    std::vector<std::string> names;
    std::string problem;
    for (const std::string& line : SplitFields(body, "\r\n")) {
        const std::string name = line.substr(0, line.find('='));
        if (IsCommandWord(name)) {
            names.push_back(name);
        } else if (!line.empty()) {
            // Sent on in ".Vel NAME" and the like, a line end or blank in a name would make
            // two commands of one: the whole list is refused, and why is kept.
            std::string shown;
            for (const unsigned char ch : name) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
                shown += ch > 0x20 && ch < 0x7F ? std::string(1, char(ch)) : std::string(escaped);
            }
            problem = "The target's axis list (.pos) has a name that cannot be sent in a command: \"" + shown + "\"";
            names.clear();
            break;
        }
    }
    if (list) *list = names;
    {
        const std::lock_guard<std::mutex> hold(IdentityLock);
        AxisNames = std::move(names);
        AxisProblem = problem;
    }
    RestoreInfoMode();
}

// --- Terminal streaming ------------------------------------------------------------------

void TConnectionObject::TerminalSend(QObject* window, const std::string& text) {
    TerminalForm = window;
    // Typed text goes out at once, whole (the link's write lock), as it always did: it is
    // never dropped because work runs on the line.
    if (!WithLink([&text](TConnection& link) { return link.WriteString(text), true; }, false)) return;
    LastActivity = ElapsedMs(0);
    PollTimer.start();
    SetBusy(true);
    TerminalIdle = false;
}

std::string TConnectionObject::AwaitTerminalReply(int charCount) {
    const std::lock_guard<std::recursive_mutex> use(LinkUse);
    if (!IsOpen()) return {};
    const std::string reply = Link->ReadReply(charCount);
    TerminalIdle = true;
    LastActivity = ElapsedMs(0);
    SetBusy(false);
    return reply;
}

void TConnectionObject::DetachTerminal(const QObject* window) {
    if (TerminalForm == window) TerminalForm = nullptr;
}

bool TConnectionObject::PollHasWork() {
    return WithLink([this](TConnection& link) { return !TerminalIdle || !PollEnabled || link.HasInput(); }, false);
}

void TConnectionObject::WatchLinkInput() {
    if (!Link || Link->Descriptor() < 0) return;
    // The line thread watches the port while it has no job and tells the poll here.
    LineThread().Watch(Link->Descriptor(), [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::unique_lock<std::recursive_mutex> use(LinkUse, std::try_to_lock);
                if (use.owns_lock() && Link) Link->CheckHangUp();
                PollTimer.Wake();
            },
            Qt::QueuedConnection);
    });
}

void TConnectionObject::TerminalPoll() {
    if (!PollEnabled || Exchanging) return;
    // A job has the line: what arrives is its reply.
    const std::unique_lock<std::recursive_mutex> use(LinkUse, std::try_to_lock);
    if (!use.owns_lock() || !Link) return;
    // The terminal takes its output at once, and its handler may close this connection or
    // delete it.
    QPointer<TConnectionObject> self(this);
    try {
        // One piece per 10 ms tick: the cadence of reading, pausing 10 ms and reading again,
        // without a nested event loop for every pause.
        if (Link && Link->HasInput()) {
            TerminalRaw = Link->ReadString(false);
            TerminalText = TerminalRaw;
            if (!TerminalRaw.empty()) {
                // The target answers: the state follows it, and the time-out counts silence, so
                // a long output is no "no reply".
                NoReply = false;
                Silence.Answered();
                LastActivity = ElapsedMs(0);
                // The LF of a CR LF split between two pieces was shown with the CR already.
                if (LfAdded && TerminalText[0] == '\n') TerminalText.erase(0, 1);
                LfAdded = TerminalRaw.back() == '\r';
                if (LfAdded) TerminalText += '\n';
                const std::string& p = Link->Prompt;
                const std::string& e = Link->ErrorPrompt;
                // Whole strings, as everywhere else: a prompt may hold any byte, NUL included.
                if ((!p.empty() && TerminalText.find(p) != std::string::npos) ||
                    (!e.empty() && TerminalText.find(e) != std::string::npos) || TerminalRaw.back() == '>') {
                    SetBusy(false);
                    LastActivity = ElapsedMs(0);
                    TerminalIdle = true;
                }
            } else {
                TerminalIdle = true;
            }
            DeliverToTerminal();
            if (!self) return;
            // A target that speaks again after a long silence (a restarted controller's
            // banner) is identified again once it has said all it had to say.
            if (Silence.Ended && TerminalIdle && Link && !Link->HasInput())
                RunJob(this, [this] {
                    if (Silence.Ended && Link) IdentifyAfterSilence();
                });
        }
    } catch (...) {
        // A failure inside the loop ends this tick only.
    }
    if (!self) return;
    if (!TerminalIdle && ElapsedMs(LastActivity) > TerminalTimeout) {
        // Set before the busy change is told, so that whoever listens sees the state.
        LastActivity = ElapsedMs(0);
        NoReply = true;
        Silence.Unanswered();
        TerminalIdle = true;
        SetBusy(false);
    }
}

void TConnectionObject::DeliverToTerminal() {
    if (TerminalForm) {
        try {
            emit outputReceived(TerminalForm, TerminalText, TerminalRaw);
        } catch (...) {
            TerminalForm = nullptr;
        }
    }
    TerminalText.clear();
    TerminalRaw.clear();
}

}  // namespace orbiqa
