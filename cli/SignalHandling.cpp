#include "SignalHandling.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <thread>

#include "ExitCodes.h"
#include "link/TConnection.h"

namespace orbiqa::cli {

namespace {

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP};
static_assert(128 + SIGHUP == ExitHangUp && 128 + SIGINT == ExitInterrupted && 128 + SIGTERM == ExitTerminated);

// The handler touches nothing but these, and the watched link's atomic flags and descriptor:
// all of it lock-free, so that a signal landing in the middle of any work is safe.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<TConnection*>::is_always_lock_free);
volatile std::sig_atomic_t CaughtSignal = 0;
volatile std::sig_atomic_t StopWritten = 0;
std::atomic<TConnection*> Watched{nullptr};
// Handlers between their look at Watched and their last use of it: a watch that ends waits
// for them before its link may go.
std::atomic<int> HandlersRunning{0};
char StopText[16] = {};
std::atomic<int> StopLength{0};
struct sigaction Before[std::size(Handled)];

void OnSignal(int signo) {
    const int savedErrno = errno;
    ++HandlersRunning;
    TConnection* link = Watched.load();
    const int port = link ? link->Descriptor() : -1;
    if (CaughtSignal != 0) {
        // A second signal: the work is not waited for any more. The exclusive mode belongs to
        // the device and would outlive the program on a pseudo-terminal.
        if (port >= 0) ioctl(port, TIOCNXCL);
        _exit(128 + signo);
    }
    CaughtSignal = signo;
    if (link) {
        const int length = StopLength.load();
        if (port >= 0 && length > 0 && ::write(port, StopText, size_t(length)) == length) StopWritten = 1;
        // Every wait returns at once, a reply counts as not come, a transfer as cancelled: it
        // sends its CAN at its next step.
        link->Abandon();
    }
    --HandlersRunning;
    errno = savedErrno;
}

}  // namespace

SignalHandling::SignalHandling() {
    CaughtSignal = 0;
    StopWritten = 0;
    struct sigaction action{};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // A second signal waits until the first one's handler is done.
    for (const int signo : Handled) sigaddset(&action.sa_mask, signo);
    for (size_t i = 0; i < std::size(Handled); ++i) sigaction(Handled[i], &action, &Before[i]);
}

SignalHandling::~SignalHandling() {
    for (size_t i = 0; i < std::size(Handled); ++i) sigaction(Handled[i], &Before[i], nullptr);
}

int SignalHandling::Caught() { return int(CaughtSignal); }

int SignalHandling::ExitCode() { return 128 + Caught(); }

const char* SignalHandling::Name(int signo) {
    switch (signo) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

bool SignalHandling::StopSent() { return StopWritten != 0; }

SignalHandling::Watch::Watch(TConnection& link) {
    Watched = &link;
    // A signal that came before the link was watched still ends the work on it.
    if (CaughtSignal != 0) link.Abandon();
}

void SignalHandling::Watch::End() {
    if (!Active) return;
    Active = false;
    Watched = nullptr;
    // A handler on another thread may still be using the link.
    while (HandlersRunning.load() != 0) std::this_thread::yield();
}

SignalHandling::StopFirst::StopFirst(const std::string& command) {
    StopLength = 0;
    if (command.size() > sizeof StopText) return;
    std::copy(command.begin(), command.end(), StopText);
    StopLength = int(command.size());
}

SignalHandling::StopFirst::~StopFirst() { StopLength = 0; }

}  // namespace orbiqa::cli
