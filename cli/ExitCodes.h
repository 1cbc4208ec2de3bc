// The exit codes of orbiqa-cli, one list for every command; scripts rely on them.
#pragma once

namespace orbiqa::cli {

constexpr int ExitOk = 0;
constexpr int ExitErrorPrompt = 1;  // rejected; a failed transfer; stations differ or were not stored;
                                    // a sequence's status condition not met in time
constexpr int ExitUsage = 2;
constexpr int ExitNoReply = 3;  // also: the device went away
constexpr int ExitNoPort = 4;
constexpr int ExitNoStationDialect = 5;
constexpr int ExitFile = 6;  // a station or sequence file cannot be read or written, is too
                             // large, has a line that cannot run, or has no command to send
// Ended by a signal (128 + its number): the running work was cancelled and the port closed;
// a running sequence's target was sent its stop at once.
constexpr int ExitHangUp = 129;       // SIGHUP
constexpr int ExitInterrupted = 130;  // SIGINT (Ctrl+C)
constexpr int ExitTerminated = 143;   // SIGTERM

}  // namespace orbiqa::cli
