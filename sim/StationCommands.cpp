// The station commands of the current dialect (KORVEXIA, FRAMEWORK): "MNEMONIC A" reads
// station A's values, "MNEMONIC A values" writes them; a few globals and axis values besides.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

std::string Joined(const std::vector<int>& values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
}

// The blank-separated arguments.
std::vector<std::string> Arguments(const std::string& argument) {
    std::vector<std::string> args;
    for (size_t at = 0; at < argument.size();) {
        const size_t end = argument.find(' ', at);
        if (end != at)
            args.push_back(
                argument.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return args;
}

std::optional<std::string> StationCount(CommandContext& c) {
    return c.Ok(std::to_string(c.Fw.Stations.size()));
}

// "ENS_": the letters of the taught stations.
std::optional<std::string> StationLetters(CommandContext& c) {
    std::string letters;
    for (const auto& [letter, values] : c.Fw.Stations) letters += letter;
    return c.Ok(letters);
}

std::optional<std::string> CurrentStation(CommandContext& c) {
    return c.Ok(std::string(1, c.Fw.CurrentStation));
}

// "SSP_", "RSP_": accepted.
std::optional<std::string> Accepted(CommandContext& c) {
    return c.Ok("");
}

// A word that names one of the station globals: reads its values, or writes them.
std::optional<std::string> Global(CommandContext& c) {
    const auto global = c.Fw.StationGlobals.find(c.Word);
    if (global == c.Fw.StationGlobals.end()) return std::nullopt;
    std::vector<int>& values = global->second;
    const std::vector<std::string> args = Arguments(c.Argument);
    if (args.empty()) return c.Ok(Joined(values));
    values.clear();
    for (const std::string& a : args) values.push_back(std::atoi(a.c_str()));
    return c.Ok("");
}

// "CPO_ axis" reads the position; "SPD_ axis [n]" and "ACL_ axis [n]" read or set the speed
// and acceleration.
std::optional<std::string> AxisValue(CommandContext& c) {
    Firmware& fw = c.Fw;
    const std::string& word = c.Word;
    const std::vector<std::string> args = Arguments(c.Argument);
    const std::string axis = args.empty() ? "" : UpperCase(args[0]);
    if (!c.HasAxis(axis)) return c.Error("");
    if (word == "CPO_") return c.Ok(std::to_string(fw.Positions.at(axis)));
    std::map<std::string, int>& table = word == "SPD_" ? fw.Velocity : fw.Acceleration;
    if (args.size() > 1) {
        table[axis] = std::atoi(args[1].c_str());
        return c.Ok("");
    }
    return c.Ok(
        std::to_string(table.count(axis) ? table.at(axis) : (word == "SPD_" ? 5000 : 20000)));
}

// "MNEMONIC A" and "MNEMONIC A values"; "TCH_ A n" teaches a station, "EOT_ A" and "TCS_ A"
// accept a taught one, "SPO_ A axis value" sets one axis's value.
std::optional<std::string> PerStation(CommandContext& c) {
    Firmware& fw = c.Fw;
    const std::string& word = c.Word;
    const std::vector<std::string> args = Arguments(c.Argument);
    if (args.empty() || args[0].size() != 1 ||
        !std::isalpha(static_cast<unsigned char>(args[0][0])))
        return c.Error("");
    const char letter = args[0][0];
    if (word == "TCH_") {
        fw.Stations[letter]["NSL_"] = {args.size() > 1 ? std::atoi(args[1].c_str()) : 1};
        return c.Ok("");
    }
    if (word == "EOT_" || word == "TCS_") return fw.Stations.count(letter) ? c.Ok("") : c.Error("");
    if (!fw.Stations.count(letter)) return c.Error("");
    std::map<std::string, std::vector<int>>& station = fw.Stations[letter];
    if (word == "SPO_") {
        std::vector<std::string> axes;
        for (const std::string& a : fw.AxisNames())
            if (a == UpperCase(a)) axes.push_back(a);
        std::vector<int>& values = station["SPO_"];
        values.resize(axes.size(), 0);
        if (args.size() >= 3) {
            const auto it = std::find(axes.begin(), axes.end(), UpperCase(args[1]));
            if (it == axes.end()) return c.Error("");
            values[size_t(it - axes.begin())] = std::atoi(args[2].c_str());
            return c.Ok("");
        }
        return c.Ok(Joined(values));
    }
    std::vector<int>& values = station[word];
    if (args.size() > 1) {
        values.clear();
        for (size_t i = 1; i < args.size(); ++i) values.push_back(std::atoi(args[i].c_str()));
        return c.Ok("");
    }
    return c.Ok(Joined(values.empty() ? std::vector<int>{0} : values));
}

}  // namespace

void AddStationCommands(CommandTable& table) {
    static const char* const perStation[] = {"NSL_", "CSL_", "EEN_", "EEO_", "SPO_", "RPO_", "COF_",
                                             "PIT_", "STR_", "OFS_", "PUS_", "PUA_", "PGD_", "VTO_",
                                             "SZL_", "SZH_", "_SS_", "TCH_", "EOT_", "TCS_"};
    const auto both = {FirmwareKind::Korvexia, FirmwareKind::Framework};
    table.Add("NST_", both, StationCount);
    table.Add("ENS_", both, StationLetters);
    table.Add("CST_", both, CurrentStation);
    table.Add("SSP_", both, Accepted);
    table.Add("RSP_", both, Accepted);
    table.Add("CPO_", both, AxisValue);
    table.Add("SPD_", both, AxisValue);
    table.Add("ACL_", both, AxisValue);
    for (const char* word : perStation) table.Add(word, both, PerStation);
    table.AddFallback(both, Global);
}

}  // namespace orbiqa::sim
