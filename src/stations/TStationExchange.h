// Station parameters read from and written to a robot, one command at a time, in the dialect
// its firmware speaks. Values are never sent as NoValue: a field the robot never gave is not
// written back.
//
// The first command that goes wrong stops the exchange: a write the robot refused, a command
// it did not answer (a read is asked twice first), a value answered out of the range its
// caller can take, a link that went away, or a cancel. Every later call sends nothing and
// fails at once, so a long sequence ends within one command's time instead of waiting out
// every command that is left, and says which command it was.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "stations/StationProtocol.h"

namespace orbiqa {

class TConnectionObject;

enum class StationFault { None, Refused, NoReply, Cancelled, BadReply };

class TStationExchange {
public:
    explicit TStationExchange(TConnectionObject& connection) : C(connection) {}

    TConnectionObject& Connection() const { return C; }
    StationDialect Dialect() const;

    std::string StationCommand(int kind, int direction) const;
    std::string BuildStationCommand(const std::string& mnemonic, const std::string& station, bool forWrite) const;

    // One value; NoValue without a reply or without a command for the kind.
    int ReadStationValue(const std::string& station, int kind);
    // One value that must lie in low..high: any other stops the exchange as a bad reply
    // (NoValue). NoValue without a reply or a command, as ReadStationValue.
    int ReadStationValueWithin(const std::string& station, int kind, int low, int high);
    // The reply trimmed of CR and LF; empty without a command for the kind.
    std::string ReadStationText(const std::string& station, int kind);
    // Up to lastIndex + 1 values into values; their count, or NoValue without a command.
    int ReadStationValues(const std::string& station, int kind, int lastIndex, std::vector<int>& values);
    // Writes: true when the reply ended on the normal prompt. A value of NoValue is not sent
    // (false): the robot keeps what it has.
    bool WriteStationValue(const std::string& station, int kind, int value);
    bool WriteStationPair(const std::string& station, int kind, int first, int second);
    bool WriteStationAxis(const std::string& station, const std::string& axis, int value, int kind);
    bool StationAction(const std::string& station, int kind);
    // An action whose answer comes when the controller is done (a store, a reload): waits up
    // to timeoutMs for it.
    bool StationActionWithin(const std::string& station, int kind, int timeoutMs);

    // What stopped the exchange, and the command that did (without its CR).
    StationFault Fault() const { return Stopped; }
    const std::string& FaultCommand() const { return StoppedAt; }
    // "the robot refused "PGD_ B 500"" and the like; empty without a fault.
    std::string FaultText() const;
    // A new operation starts with a clean slate.
    void ClearFault();
    // Asks the running sequence to stop before its next command; safe from any thread.
    void Cancel() { CancelRequested = true; }

    std::string MotionCommand(int kind, int direction) const;
    int QueryMotionValues(const std::string& argument, int kind, int lastIndex, std::vector<int>& values);

private:
    // allowance: the reply's size in characters, or with inMs the wait in milliseconds.
    bool Send(const std::string& command, int allowance, bool inMs = false);
    // False, sending nothing, once the exchange has stopped (a cancel stops it here).
    bool MaySend(const std::string& command);
    // After a command: a reply that never came (or a link that went away) stops the exchange.
    bool Answered(const std::string& command);
    // A query asked again once when its reply did not come.
    template <typename Ask>
    auto Query(const std::string& command, Ask ask);
    TConnectionObject& C;
    StationFault Stopped = StationFault::None;
    std::string StoppedAt;
    std::string OutOfRange;  // a bad reply: the value and the range it is not in
    std::atomic<bool> CancelRequested{false};
};

}  // namespace orbiqa
