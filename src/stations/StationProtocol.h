// The station commands of the two robot dialects: which mnemonic serves each parameter kind,
// and how a command is built around a station name. No I/O here.
#pragma once

#include <string>

namespace orbiqa {

// Current: robot firmware of both families; legacy: legacy FRAMEWORK firmware; none: a target
// that never gets a station command.
enum class StationDialect { None, Current, Legacy };

StationDialect DialectOf(int targetKind, int firmwareVariant);

constexpr int StationKindCount = 45;
// Directions of a mnemonic (the current dialect has one mnemonic for all three).
constexpr int ForRead = 0;
constexpr int ForWrite = 1;
constexpr int ForAction = 2;

// The mnemonic of a station parameter kind 0..44; empty for none.
std::string StationMnemonic(StationDialect dialect, int kind, int direction);
// The mnemonic of a motion kind (0 position, 1 speed, 2 acceleration); empty for none.
std::string MotionMnemonic(StationDialect dialect, int kind, int direction);

// The command text without its value: "NSL_" + " A"; a mnemonic starting with "-" names no
// station; "$" takes the station's place. For a write, "=" follows a text starting with "."
// and the separator follows anything else that did not start with "-".
std::string BuildStationCommand(const std::string& mnemonic, const std::string& station, bool forWrite,
                                char separator);

}  // namespace orbiqa
