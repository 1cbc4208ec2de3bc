// SIGINT, SIGTERM and SIGHUP for every command of orbiqa-cli. A signal is noted, and the
// running work is asked to end at its next wait: a block transfer is cancelled (its peer is
// told with CAN), a command stops waiting for its reply, a running sequence's stop goes to
// the robot at once. The command then unwinds as after any failure, the port closes as always
// (its exclusive mode cleared, so that every user can open it again), and the run ends with
// 128 + the signal's number. A second signal does not wait for that: the port's exclusive
// mode is cleared and the program ends at once with 128 + that signal's number.
#pragma once

#include <string>

namespace orbiqa {
class TConnection;
}

namespace orbiqa::cli {

class SignalHandling {
public:
    // Catches the three signals while it lives; the handlers before come back after.
    SignalHandling();
    ~SignalHandling();
    SignalHandling(const SignalHandling&) = delete;
    SignalHandling& operator=(const SignalHandling&) = delete;

    // The signal that came; 0 while none did.
    static int Caught();
    // 128 + the signal that came: the exit code of the run it ended.
    static int ExitCode();
    // "SIGINT", "SIGTERM" or "SIGHUP".
    static const char* Name(int signo);
    // A signal wrote the stop command of a StopFirst to the port.
    static bool StopSent();

    // The link a signal ends the work on while this lives: its waits return at once and a
    // transfer on it is cancelled; its port is the one whose exclusive mode a second signal
    // clears. It must end before the link is closed or replaced (End, or its destruction).
    class Watch {
    public:
        explicit Watch(TConnection& link);
        ~Watch() { End(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // Lets go of the link; no handler uses it any more when this returns.
        void End();

    private:
        bool Active = true;
    };

    // While this lives, a signal first writes command (whole, from the handler itself) to
    // the watched link's port: a robot in the middle of a move is stopped before anything
    // else happens. A command too long for the handler's buffer is not sent this way.
    class StopFirst {
    public:
        explicit StopFirst(const std::string& command);
        ~StopFirst();
        StopFirst(const StopFirst&) = delete;
        StopFirst& operator=(const StopFirst&) = delete;
    };
};

}  // namespace orbiqa::cli
