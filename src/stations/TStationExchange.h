// Station parameters read from and written to a robot, one command at a time, in the dialect
// its firmware speaks. Values are never sent as NoValue: a field the robot never gave is not
// written back.
#pragma once

#include <string>
#include <vector>

#include "stations/StationProtocol.h"

namespace orbiqa {

class TConnectionObject;

class TStationExchange {
public:
    explicit TStationExchange(TConnectionObject& connection) : C(connection) {}

    TConnectionObject& Connection() const { return C; }
    StationDialect Dialect() const;

    std::string StationCommand(int kind, int direction) const;
    std::string BuildStationCommand(const std::string& mnemonic, const std::string& station, bool forWrite) const;

    // One value; NoValue without a reply or without a command for the kind.
    int ReadStationValue(const std::string& station, int kind);
    // The reply trimmed of CR and LF; empty without a command for the kind.
    std::string ReadStationText(const std::string& station, int kind);
    // Up to lastIndex + 1 values into values; their count, or NoValue without a command.
    int ReadStationValues(const std::string& station, int kind, int lastIndex, std::vector<int>& values);
    // Writes: true when the reply ended on the normal prompt. A value of NoValue is not sent
    // (false): the robot keeps what it has.
    bool WriteStationValue(const std::string& station, int kind, int value);
    bool WriteStationPair(const std::string& station, int kind, int first, int second);
    bool WriteStationAxis(const std::string& station, const std::string& axis, int value, int kind);
    bool StationAction(const std::string& station, int kind) { return StationActionLong(station, kind, 400); }
    bool StationActionLong(const std::string& station, int kind, int allowance);

    std::string MotionCommand(int kind, int direction) const;
    int QueryMotionValues(const std::string& argument, int kind, int lastIndex, std::vector<int>& values);

private:
    bool Send(const std::string& command, int allowance);
    TConnectionObject& C;
};

}  // namespace orbiqa
