/*
 * Builds each station command from the dialect's mnemonic and the station, sends it over the
 * connection C, and records in Stopped and StoppedAt the first command that went wrong. Every
 * read, write and action passes MaySend first, so once a fault is recorded or a cancel is
 * requested nothing more is sent. After sending, Answered turns a missing reply or a closed link
 * into NoReply or Cancelled. Reads go through Query, which asks a second time; writes and actions
 * go through Send, which adds the CR and records a refusal. A fault lasts until ClearFault, which
 * each new operation must call first.
 */
#include "stations/TStationExchange.h"

#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"

namespace orbiqa {

// The dialect is worked out from the connection's target kind and firmware variant on each call,
// so a change of robot takes effect on the next command.
StationDialect TStationExchange::Dialect() const { return DialectOf(C.TargetKind, C.FirmwareVariant); }

std::string TStationExchange::StationCommand(int kind, int direction) const {
    return StationMnemonic(Dialect(), kind, direction);
}

std::string TStationExchange::BuildStationCommand(const std::string& mnemonic, const std::string& station,
                                                  bool forWrite) const {
    return orbiqa::BuildStationCommand(mnemonic, station, forWrite, C.ValueSeparator);
}

// Also drops a pending cancel, so a cancel that reached no command does not stop the next
// operation.
void TStationExchange::ClearFault() {
    Stopped = StationFault::None;
    StoppedAt.clear();
    OutOfRange.clear();
    CancelRequested = false;
}

std::string TStationExchange::FaultText() const {
    switch (Stopped) {
        case StationFault::None: return {};
        case StationFault::Refused: return "the robot refused \"" + StoppedAt + "\"";
        case StationFault::NoReply: return "the robot did not answer \"" + StoppedAt + "\"";
        case StationFault::Cancelled: return "cancelled before \"" + StoppedAt + "\"";
        case StationFault::BadReply:
            return "the robot's answer to \"" + StoppedAt + "\" is out of range: " + OutOfRange;
    }
    return {};
}

// A cancel becomes a fault only here, before a send, and only if no other fault was recorded
// first, so StoppedAt names the command that was never sent.
bool TStationExchange::MaySend(const std::string& command) {
    if (Stopped == StationFault::None && CancelRequested) {
        Stopped = StationFault::Cancelled;
        StoppedAt = command;
    }
    return Stopped == StationFault::None;
}

// The return value is only a convenience: the fault itself is kept in Stopped.
bool TStationExchange::Answered(const std::string& command) {
    if (C.IsOpen() && !C.NoReply) return true;
    // A wait that a cancel ended is no silence of the robot.
    Stopped = CancelRequested || C.JobCancelled() ? StationFault::Cancelled : StationFault::NoReply;
    StoppedAt = command;
    return false;
}

template <typename Ask>
auto TStationExchange::Query(const std::string& command, Ask ask) {
    auto result = ask();
    // One lost reply is worth a second question; a robot that stays silent stops the rest.
    if (C.IsOpen() && C.NoReply && !CancelRequested && !C.JobCancelled()) result = ask();
    Answered(command);
    return result;
}

int TStationExchange::ReadStationValue(const std::string& station, int kind) {
    const std::string mnemonic = StationCommand(kind, ForRead);
    // A kind without a command yields NoValue and records no fault.
    if (mnemonic.empty()) return NoValue;
    const std::string command = BuildStationCommand(mnemonic, station, false);
    if (!MaySend(command)) return NoValue;
    return Query(command, [&] { return C.QueryValue(command, false); });
}

int TStationExchange::ReadStationValueWithin(const std::string& station, int kind, int low, int high) {
    const int value = ReadStationValue(station, kind);
    // NoValue passes through unchecked, because a missing reply is already recorded as NoReply or
    // Cancelled.
    if (value == NoValue || (value >= low && value <= high)) return value;
    Stopped = StationFault::BadReply;
    StoppedAt = BuildStationCommand(StationCommand(kind, ForRead), station, false);
    // For a reply of 200 with low 1 and high 130 this gives "200 (1 to 130)".
    OutOfRange = std::to_string(value) + " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    return NoValue;
}

std::string TStationExchange::ReadStationText(const std::string& station, int kind) {
    const std::string mnemonic = StationCommand(kind, ForRead);
    if (mnemonic.empty()) return {};
    const std::string command = BuildStationCommand(mnemonic, station, false);
    if (!MaySend(command)) return {};
    return Query(command, [&] { return C.QueryText(command); });
}

int TStationExchange::ReadStationValues(const std::string& station, int kind, int lastIndex,
                                        std::vector<int>& values) {
    const std::string mnemonic = StationCommand(kind, ForRead);
    if (mnemonic.empty()) return NoValue;
    const std::string command = BuildStationCommand(mnemonic, station, false);
    // A stopped exchange gives 0 values here, while a kind without a command gives NoValue, so
    // callers can tell the two apart.
    if (!MaySend(command)) return 0;
    return Query(command, [&] { return C.QueryValues(command, false, lastIndex, values); });
}

bool TStationExchange::Send(const std::string& command, int allowance, bool inMs) {
    if (!MaySend(command)) return false;
    const bool accepted =
        (inMs ? C.ExecuteLong(command + "\r", allowance) : C.Execute(command + "\r", allowance)).Accepted;
    // Silence is checked before refusal, so a robot that did not answer is recorded as NoReply and
    // never as Refused.
    if (!Answered(command)) return false;
    if (!accepted) {
        Stopped = StationFault::Refused;
        StoppedAt = command;
    }
    return accepted;
}

bool TStationExchange::WriteStationValue(const std::string& station, int kind, int value) {
    const std::string mnemonic = StationCommand(kind, ForWrite);
    if (mnemonic.empty() || value == NoValue) return false;
    // The allowance of 400 is the expected reply size in characters, not a wait in ms.
    return Send(BuildStationCommand(mnemonic, station, true) + std::to_string(value), 400);
}

bool TStationExchange::WriteStationPair(const std::string& station, int kind, int first, int second) {
    const std::string mnemonic = StationCommand(kind, ForWrite);
    if (mnemonic.empty() || first == NoValue || second == NoValue) return false;
    // The two values are joined with the connection's separator, read atomically at the moment the
    // command is built.
    return Send(BuildStationCommand(mnemonic, station, true) + std::to_string(first) + C.ValueSeparator.load() +
                    std::to_string(second),
                400);
}

bool TStationExchange::WriteStationAxis(const std::string& station, const std::string& axis, int value, int kind) {
    const std::string mnemonic = StationCommand(kind, ForWrite);
    if (mnemonic.empty() || value == NoValue) return false;
    return Send(BuildStationCommand(mnemonic, station, true) + axis + C.ValueSeparator.load() + std::to_string(value), 400);
}

bool TStationExchange::StationAction(const std::string& station, int kind) {
    const std::string mnemonic = StationCommand(kind, ForAction);
    if (mnemonic.empty()) return false;
    return Send(BuildStationCommand(mnemonic, station, false), 400);
}

bool TStationExchange::StationActionWithin(const std::string& station, int kind, int timeoutMs) {
    const std::string mnemonic = StationCommand(kind, ForAction);
    if (mnemonic.empty()) return false;
    // With inMs set, timeoutMs is passed to ExecuteLong as a wait in milliseconds rather than as a
    // reply size.
    return Send(BuildStationCommand(mnemonic, station, false), timeoutMs, true);
}

std::string TStationExchange::MotionCommand(int kind, int direction) const {
    return MotionMnemonic(Dialect(), kind, direction);
}

int TStationExchange::QueryMotionValues(const std::string& argument, int kind, int lastIndex,
                                        std::vector<int>& values) {
    const std::string mnemonic = MotionCommand(kind, ForRead);
    if (mnemonic.empty()) return NoValue;
    // Unlike the station calls, this does not pass through MaySend, Query or Answered: it is sent
    // even after a fault and records none.
    return C.QueryValues(mnemonic + " " + argument, false, lastIndex, values);
}

}  // namespace orbiqa
