#include "stations/TStationExchange.h"

#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"

namespace orbiqa {

StationDialect TStationExchange::Dialect() const { return DialectOf(C.TargetKind, C.FirmwareVariant); }

std::string TStationExchange::StationCommand(int kind, int direction) const {
    return StationMnemonic(Dialect(), kind, direction);
}

std::string TStationExchange::BuildStationCommand(const std::string& mnemonic, const std::string& station,
                                                  bool forWrite) const {
    return orbiqa::BuildStationCommand(mnemonic, station, forWrite, C.ValueSeparator);
}

int TStationExchange::ReadStationValue(const std::string& station, int kind) {
    const std::string mnemonic = StationCommand(kind, ForRead);
    if (mnemonic.empty()) return NoValue;
    return C.QueryValue(BuildStationCommand(mnemonic, station, false), false);
}

std::string TStationExchange::ReadStationText(const std::string& station, int kind) {
    const std::string mnemonic = StationCommand(kind, ForRead);
    if (mnemonic.empty()) return {};
    return C.QueryText(BuildStationCommand(mnemonic, station, false));
}

int TStationExchange::ReadStationValues(const std::string& station, int kind, int lastIndex,
                                        std::vector<int>& values) {
    const std::string mnemonic = StationCommand(kind, ForRead);
    if (mnemonic.empty()) return NoValue;
    return C.QueryValues(BuildStationCommand(mnemonic, station, false), false, lastIndex, values);
}

bool TStationExchange::Send(const std::string& command, int allowance) {
    return C.Execute(command + "\r", allowance).Accepted;
}

bool TStationExchange::WriteStationValue(const std::string& station, int kind, int value) {
    const std::string mnemonic = StationCommand(kind, ForWrite);
    if (mnemonic.empty() || value == NoValue) return false;
    return Send(BuildStationCommand(mnemonic, station, true) + std::to_string(value), 400);
}

bool TStationExchange::WriteStationPair(const std::string& station, int kind, int first, int second) {
    const std::string mnemonic = StationCommand(kind, ForWrite);
    if (mnemonic.empty() || first == NoValue || second == NoValue) return false;
    return Send(BuildStationCommand(mnemonic, station, true) + std::to_string(first) + C.ValueSeparator +
                    std::to_string(second),
                400);
}

bool TStationExchange::WriteStationAxis(const std::string& station, const std::string& axis, int value, int kind) {
    const std::string mnemonic = StationCommand(kind, ForWrite);
    if (mnemonic.empty() || value == NoValue) return false;
    return Send(BuildStationCommand(mnemonic, station, true) + axis + C.ValueSeparator + std::to_string(value), 400);
}

bool TStationExchange::StationActionLong(const std::string& station, int kind, int allowance) {
    const std::string mnemonic = StationCommand(kind, ForAction);
    if (mnemonic.empty()) return false;
    return Send(BuildStationCommand(mnemonic, station, false), allowance);
}

std::string TStationExchange::MotionCommand(int kind, int direction) const {
    return MotionMnemonic(Dialect(), kind, direction);
}

int TStationExchange::QueryMotionValues(const std::string& argument, int kind, int lastIndex,
                                        std::vector<int>& values) {
    const std::string mnemonic = MotionCommand(kind, ForRead);
    if (mnemonic.empty()) return NoValue;
    return C.QueryValues(mnemonic + " " + argument, false, lastIndex, values);
}

}  // namespace orbiqa
