/*
 * Lists how a station file differs from a robot's stations. Each table's defined stations are
 * indexed by (set, letter), and the union of both indexes is walked in sorted order: upper-case
 * stations (set 0) come first, then the lower-case stations by set. The general scanning values
 * are compared first. Then each station is reported as present on one side only, or field by field
 * against the fields the robot's features give.
 */
#include "stations/StationBackup.h"

#include <map>
#include <utility>

#include "base/TextUtils.h"
#include "stations/StationFields.h"

namespace orbiqa {

namespace {

// A station's identity whatever table it comes from: its letter, and its set when it is a
// lower-case one (set 0 and 1 are the same set).
using StationKey = std::pair<int, char>;

std::map<StationKey, const TStationRecord*> Defined(const TStationTable& table) {
    std::map<StationKey, const TStationRecord*> out;
    for (const TStationRecord& r : table.Rows) {
        if (!r.Defined()) continue;
        // Upper-case stations always get set 0; lower-case ones get at least set 1, so sets 0 and
        // 1 coincide. A later row with the same key replaces an earlier one.
        const int set = IsLowerStation(r.Letter) ? std::max(r.Set, 1) : 0;
        out[{set, r.Letter}] = &r;
    }
    return out;
}

}  // namespace

std::vector<std::string> StationDifferences(const TStationTable& file, const TStationTable& robot) {
    // Station names include their set when either table uses sets, so both sides are named alike.
    const bool sets = file.SetsEnabled || robot.SetsEnabled;
    const auto inFile = Defined(file);
    const auto onRobot = Defined(robot);
    std::map<StationKey, bool> keys;
    for (const auto& [key, r] : inFile) keys[key] = true;
    for (const auto& [key, r] : onRobot) keys[key] = true;
    std::vector<std::string> lines;
    auto compare = [&](const std::string& name, const char* what, int a, int b) {
        if (a != b) lines.push_back(name + " " + what + " file=" + FormatValue(a) + " robot=" + FormatValue(b));
    };
    compare("General", "ScannerType", file.ScannerType, robot.ScannerType);
    compare("General", "WaferThickness", file.WaferThickness, robot.WaferThickness);
    compare("General", "BeamThreshold.0", file.BeamThreshold0, robot.BeamThreshold0);
    compare("General", "BeamThreshold.1", file.BeamThreshold1, robot.BeamThreshold1);
    for (const auto& [key, unused] : keys) {
        const std::string name = StationDisplayName(key.second, key.first, sets);
        const auto f = inFile.find(key);
        const auto r = onRobot.find(key);
        if (r == onRobot.end()) {
            lines.push_back(name + " only-in-file");
        } else if (f == inFile.end()) {
            lines.push_back(name + " only-on-robot");
        } else {
            for (const StationField& field : StationFileFields()) {
                // The robot's features decide which fields are compared for both sides; fields
                // marked HostOnly (the Src values) are never compared.
                if (field.HostOnly || !field.Applies(robot.Features())) continue;
                // A file of an earlier version does not hold the key: nothing to compare.
                if (field.Optional && field.Get(*f->second) == NoValue) continue;
                compare(name, field.Key, field.Get(*f->second), field.Get(*r->second));
            }
        }
    }
    return lines;
}

}  // namespace orbiqa
