// The taught stations in both robot dialects.
//
// Current dialect (KORVEXIA robots, current FRAMEWORK): "MNEMONIC A" reads a value of station A,
// "MNEMONIC A value" writes it; positions answer "T=... R=... Z=..." and are written one axis
// at a time ("SPO_ A T 1000"). Lower-case stations live in the current set ("_CSS_").
//
// Legacy dialect (legacy FRAMEWORK): a word of its own per value and direction, values after a
// comma ("SPI A,6350", "RPI A"), plain answers ("6350", "1000,2000,300"). Some commands name no
// station and act on the one the last station command named ("SPO T,1000", "TSS Z").
//
// Both dialects work on the firmware's working copy of the stations; "SSP_"/"SAV" store it,
// "RSP_"/"REP" bring the stored copy back.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

bool SpeaksCurrent(const Personality& p) {
    return (p.Kind == FirmwareKind::Korvexia || p.Kind == FirmwareKind::Framework) &&
           p.Variant == 2;
}

bool SpeaksLegacy(const Personality& p) {
    return p.Kind == FirmwareKind::Framework && p.Variant == 1;
}

std::string ValueText(int value) {
    return value == UnknownValue ? "_NA" : std::to_string(value);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The parts of an argument: blank-separated words (blanks in a row count once), or the
// comma-separated fields of the legacy dialect, each without its blanks.
std::vector<std::string> Split(const std::string& argument, char separator) {
    std::vector<std::string> parts;
    if (Trimmed(argument).empty()) return parts;
    for (size_t at = 0;;) {
        const size_t end = argument.find(separator, at);
        std::string field = Trimmed(argument.substr(at, end == std::string::npos ? end : end - at));
        if (separator != ' ' || !field.empty()) parts.push_back(std::move(field));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

// A whole decimal number, with an optional sign.
bool ParseInt(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    return first != last && error == std::errc() && end == last;
}

bool IsLetter(const std::string& word) {
    return word.size() == 1 &&
           ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// A value the robot has no hardware for: answered "_NA" whatever was written.
bool Lacks(const Personality& p, const std::string& mnemonic) {
    if (mnemonic == "IRY_" || mnemonic == "ISG_") return p.RobotType != 3;
    if (mnemonic == "SEE_") return p.RobotType != 2;
    if (mnemonic == "SEP_" || mnemonic == "SEN_") return !p.Elevator;
    return false;
}

std::string SingleText(const CommandContext& c, const Station& station,
                       const std::string& mnemonic) {
    return Lacks(c.Who(), mnemonic) ? "_NA" : ValueText(station.Get(mnemonic));
}

// A position: "T=1000 R=2000 Z=300" in the current dialect, "1000,2000,300" in the legacy one.
std::string PositionText(const Firmware& fw, const Station& station, const std::string& mnemonic,
                         bool legacy) {
    const std::vector<std::string> axes = fw.StationAxes();
    std::string out;
    for (size_t i = 0; i < axes.size(); ++i) {
        if (i > 0) out += legacy ? "," : " ";
        out += (legacy ? "" : axes[i] + "=") + ValueText(station.Get(mnemonic, i));
    }
    return out;
}

// Writes one axis of a position; false for an axis the stations do not have.
bool SetPositionAxis(const Firmware& fw, Station& station, const std::string& mnemonic,
                     const std::string& axis, int value) {
    const std::vector<std::string> axes = fw.StationAxes();
    const auto it = std::find(axes.begin(), axes.end(), UpperCase(axis));
    if (it == axes.end()) return false;
    station.Set(mnemonic, value, size_t(it - axes.begin()));
    return true;
}

std::string CurrentPositionText(const Firmware& fw, bool legacy) {
    std::string out;
    for (const std::string& axis : fw.StationAxes()) {
        if (!out.empty()) out += legacy ? "," : " ";
        const auto at = fw.Positions.find(axis);
        out += (legacy ? "" : axis + "=") + ValueText(at == fw.Positions.end() ? 0 : at->second);
    }
    return out;
}

// ---- Current dialect ----

std::optional<std::string> StationCount(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    if (!c.Argument.empty()) return c.Error("");
    return c.Ok(std::to_string(c.Fw.WorkingStations.Stations.size()));
}

std::optional<std::string> CurrentStationLetter(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    if (!c.Argument.empty()) return c.Error("");
    return c.Ok(std::string(1, c.Fw.CurrentStation));
}

// "ENS_": every upper-case station, then the lower-case ones of the current set, as one word.
std::optional<std::string> StationLetters(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    if (!c.Who().StationList || !c.Argument.empty()) return c.Error("");
    const int set = c.Fw.KeyOf('a').Set;
    std::string upper, lower;
    for (const auto& [key, station] : c.Fw.WorkingStations.Stations) {
        if (key.Set == 0)
            upper += key.Letter;
        else if (key.Set == set)
            lower += key.Letter;
    }
    return c.Ok(upper + lower);
}

// "_CSS_" answers the current set, "_CSS_ n" selects one; only a robot with sets knows it.
std::optional<std::string> StationSet(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    if (!c.Who().StationSets) return c.Error("");
    const std::vector<std::string> args = Split(c.Argument, ' ');
    if (args.empty()) return c.Ok(std::to_string(c.Fw.CurrentSet));
    int set = 0;
    if (args.size() != 1 || !ParseInt(args[0], set) || set < 1 || set > 4) return c.Error("");
    c.Fw.CurrentSet = set;
    return c.Ok("");
}

// "_ST_", "_MT_" and "_BT_": read, or written with one value (two for the beam thresholds).
std::optional<std::string> Global(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    StationTable& table = c.Fw.WorkingStations;
    std::vector<int*> targets;
    if (c.Word == "_ST_")
        targets = {&table.ScannerType};
    else if (c.Word == "_MT_")
        targets = {&table.WaferThickness};
    else
        targets = {&table.BeamThresholds[0], &table.BeamThresholds[1]};
    const std::vector<std::string> args = Split(c.Argument, ' ');
    if (args.empty()) {
        std::string out;
        for (const int* t : targets) out += (out.empty() ? "" : " ") + std::to_string(*t);
        return c.Ok(out);
    }
    std::vector<int> values(args.size());
    if (args.size() != targets.size()) return c.Error("");
    for (size_t i = 0; i < args.size(); ++i)
        if (!ParseInt(args[i], values[i])) return c.Error("");
    for (size_t i = 0; i < args.size(); ++i) *targets[i] = values[i];
    return c.Ok("");
}

// "MNEMONIC A" reads a value or a position of station A; "MNEMONIC A value" writes a value,
// "MNEMONIC A axis value" one axis of a position. The slots are written by "TCH_" only.
std::optional<std::string> PerStation(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ' ');
    if (args.empty() || !IsLetter(args[0])) return c.Error("");
    Station* station = c.Fw.FindStation(args[0][0]);
    if (!station) return c.Error("");
    const std::string& mnemonic = c.Word;
    const bool position = Station::IsPosition(mnemonic);
    if (args.size() == 1)
        return c.Ok(position ? PositionText(c.Fw, *station, mnemonic, false)
                             : SingleText(c, *station, mnemonic));
    int value = 0;
    if (position) {
        if (args.size() != 3 || !ParseInt(args[2], value) ||
            !SetPositionAxis(c.Fw, *station, mnemonic, args[1], value))
            return c.Error("");
        return c.Ok("");
    }
    if (mnemonic == "NSL_" || args.size() != 2 || !ParseInt(args[1], value)) return c.Error("");
    station->Set(mnemonic, value);
    return c.Ok("");
}

// "TCH_ A n": defines station A (in the current set) with n slots, or gives it n slots.
std::optional<std::string> Teach(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ' ');
    int slotCount = 0;
    if (args.size() != 2 || !IsLetter(args[0]) || !ParseInt(args[1], slotCount) || slotCount < 1)
        return c.Error("");
    c.Fw.TeachStation(args[0][0], slotCount);
    return c.Ok("");
}

// "CSP_ A": deletes station A.
std::optional<std::string> Delete(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ' ');
    if (args.size() != 1 || !IsLetter(args[0]) || !c.Fw.FindStation(args[0][0])) return c.Error("");
    c.Fw.WorkingStations.Stations.erase(c.Fw.KeyOf(args[0][0]));
    return c.Ok("");
}

// "EOT_" and "TCS_" close a station's values and open its scans: accepted, for a station
// that is defined or for none.
std::optional<std::string> TeachAction(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ' ');
    if (args.empty()) return c.Ok("");
    if (args.size() != 1 || !IsLetter(args[0]) || !c.Fw.FindStation(args[0][0])) return c.Error("");
    return c.Ok("");
}

// "SSP_" stores the working copy, "RSP_" reloads the stored one.
std::optional<std::string> StoreOrReload(CommandContext& c) {
    if (!SpeaksCurrent(c.Who())) return std::nullopt;
    if (c.Word == "SSP_")
        c.Fw.StoreStations();
    else
        c.Fw.ReloadStations();
    return c.Ok("");
}

// "CPO_" answers the position of the station axes, "CPO_ axis" one axis's; "SPD_ axis [n]"
// and "ACL_ axis [n]" read or set the speed and acceleration.
std::optional<std::string> AxisValue(CommandContext& c) {
    Firmware& fw = c.Fw;
    const std::string& word = c.Word;
    const std::vector<std::string> args = Split(c.Argument, ' ');
    if (word == "CPO_" && args.empty() && SpeaksCurrent(c.Who()))
        return c.Ok(CurrentPositionText(fw, false));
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

// ---- Legacy dialect ----

// The legacy words that read ("RPI A") and write ("SPI A,v") a station's values.
const std::map<std::string, std::string>& LegacyReads() {
    static const std::map<std::string, std::string> words{
        {"RMS", "NSL_"}, {"RSN", "CSL_"}, {"RSE", "EEN_"}, {"RRE", "EEO_"}, {"RSC", "SPO_"},
        {"RRP", "RPO_"}, {"RDO", "COF_"}, {"RPI", "PIT_"}, {"RST", "STR_"}, {"ROF", "OFS_"},
        {"RPS", "PUS_"}, {"RPA", "PUA_"}, {"RDL", "PGD_"}, {"RVS", "VTO_"}, {"RCD", "ISD_"},
    };
    return words;
}

const std::map<std::string, std::string>& LegacyWrites() {
    static const std::map<std::string, std::string> words{
        {"NOS", "NSL_"}, {"SSN", "CSL_"}, {"SSE", "EEN_"}, {"SRE", "EEO_"}, {"SRP", "RPO_"},
        {"SDO", "COF_"}, {"SPI", "PIT_"}, {"SST", "STR_"}, {"SOF", "OFS_"}, {"SPS", "PUS_"},
        {"SPA", "PUA_"}, {"DLY", "PGD_"}, {"SVS", "VTO_"}, {"SCD", "ISD_"},
    };
    return words;
}

// The station a legacy command names (and remembers for the commands that name none);
// nullptr when the name is no letter or the station is not defined.
Station* NamedStation(CommandContext& c, const std::string& name) {
    if (!IsLetter(name)) return nullptr;
    c.Fw.LastNamedStation = name[0];
    return c.Fw.FindStation(name[0]);
}

Station* LastStation(CommandContext& c) {
    return c.Fw.FindStation(c.Fw.LastNamedStation);
}

std::optional<std::string> LegacyRead(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    const std::string& mnemonic = LegacyReads().at(c.Word);
    const std::vector<std::string> args = Split(c.Argument, ',');
    Station* station = args.size() == 1 ? NamedStation(c, args[0]) : nullptr;
    if (!station) return c.Error("");
    return c.Ok(Station::IsPosition(mnemonic) ? PositionText(c.Fw, *station, mnemonic, true)
                                              : SingleText(c, *station, mnemonic));
}

std::optional<std::string> LegacyWrite(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ',');
    int value = 0;
    if (args.size() != 2 || !ParseInt(args[1], value)) return c.Error("");
    if (c.Word == "NTC") {
        if (!IsLetter(args[0]) || value < 1) return c.Error("");
        c.Fw.LastNamedStation = args[0][0];
        c.Fw.TeachStation(args[0][0], value);
        return c.Ok("");
    }
    Station* station = NamedStation(c, args[0]);
    if (!station) return c.Error("");
    station->Set(LegacyWrites().at(c.Word), value);
    return c.Ok("");
}

// "RNS": the number of stations; "RCP": the position of the station axes.
std::optional<std::string> LegacyTable(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    if (!c.Argument.empty()) return c.Error("");
    if (c.Word == "RCP") return c.Ok(CurrentPositionText(c.Fw, true));
    return c.Ok(std::to_string(c.Fw.WorkingStations.Stations.size()));
}

// "SPO T,1000": one axis of the pick position of the last station named.
std::optional<std::string> LegacyPickAxis(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ',');
    Station* station = LastStation(c);
    int value = 0;
    if (!station || args.size() != 2 || !ParseInt(args[1], value) ||
        !SetPositionAxis(c.Fw, *station, "SPO_", args[0], value))
        return c.Error("");
    return c.Ok("");
}

// "TSS Z" reads, "SSS Z,v" writes the scan speed of the last station named.
std::optional<std::string> LegacyScanSpeed(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ',');
    Station* station = LastStation(c);
    const bool write = c.Word == "SSS";
    if (!station || args.size() != (write ? 2u : 1u) || UpperCase(args[0]) != "Z")
        return c.Error("");
    if (!write) return c.Ok(ValueText(station->Get("_SS_")));
    int value = 0;
    if (!ParseInt(args[1], value)) return c.Error("");
    station->Set("_SS_", value);
    return c.Ok("");
}

// "SCP A,1" reads the center scan position of station A, "SCP A,1,T,1000" writes one axis.
std::optional<std::string> LegacyCenterScan(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    const std::vector<std::string> args = Split(c.Argument, ',');
    if ((args.size() != 2 && args.size() != 4) || args[1] != "1") return c.Error("");
    Station* station = NamedStation(c, args[0]);
    if (!station) return c.Error("");
    if (args.size() == 2) return c.Ok(PositionText(c.Fw, *station, "SCP_", true));
    int value = 0;
    if (!ParseInt(args[3], value) || !SetPositionAxis(c.Fw, *station, "SCP_", args[2], value))
        return c.Error("");
    return c.Ok("");
}

// "REP" reloads, "SAV" stores, "ENT 1" accepts the station just taught.
std::optional<std::string> LegacyAction(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    if (c.Word == "ENT") return Trimmed(c.Argument) == "1" ? c.Ok("") : c.Error("");
    if (!c.Argument.empty()) return c.Error("");
    if (c.Word == "SAV")
        c.Fw.StoreStations();
    else
        c.Fw.ReloadStations();
    return c.Ok("");
}

// The firmware variables ".gScanType" (the scanner type) and ".EePoleOffs[0]" (the end
// effector length of the last station named): "NAME" answers "NAME=value", "NAME=value"
// writes it. The word of a write is the whole line, so a fallback sees those.
std::optional<std::string> LegacyVariable(CommandContext& c) {
    if (!SpeaksLegacy(c.Who())) return std::nullopt;
    const size_t eq = c.Line.find('=');
    const std::string name = UpperCase(Trimmed(c.Line.substr(0, eq)));
    const bool scanType = name == ".GSCANTYPE";
    if (!scanType && name != ".EEPOLEOFFS[0]") return std::nullopt;
    Station* station = scanType ? nullptr : LastStation(c);
    if (!scanType && !station) return c.Error("");
    int& scanner = c.Fw.WorkingStations.ScannerType;
    if (eq == std::string::npos) {
        return c.Ok(scanType ? ".gScanType=" + ValueText(scanner)
                             : ".EePoleOffs[0]=" + ValueText(station->Get("ISE_")));
    }
    int value = 0;
    if (!ParseInt(Trimmed(c.Line.substr(eq + 1)), value)) return c.Error("");
    if (scanType)
        scanner = value;
    else
        station->Set("ISE_", value);
    return c.Ok("");
}

}  // namespace

void AddStationCommands(CommandTable& table) {
    const auto both = {FirmwareKind::Korvexia, FirmwareKind::Framework};
    const auto framework = {FirmwareKind::Framework};
    static const char* const perStation[] = {
        "NSL_", "CSL_", "EEN_", "EEO_", "RPO_", "COF_", "PIT_", "STR_", "OFS_", "PUS_", "PUA_",
        "PGD_", "VTO_", "IST_", "IRT_", "IRR_", "IRY_", "ISG_", "ISD_", "ISA_", "ISE_", "ISR_",
        "SZL_", "SZH_", "_SS_", "SEE_", "SEP_", "SEN_", "SPO_", "SCP_", "SLP_", "SRP_"};
    for (const char* word : perStation) table.Add(word, both, PerStation);
    table.Add("NST_", both, StationCount);
    table.Add("CST_", both, CurrentStationLetter);
    table.Add("ENS_", both, StationLetters);
    table.Add("_CSS_", both, StationSet);
    for (const char* word : {"_ST_", "_MT_", "_BT_"}) table.Add(word, both, Global);
    table.Add("TCH_", both, Teach);
    table.Add("CSP_", both, Delete);
    table.Add("EOT_", both, TeachAction);
    table.Add("TCS_", both, TeachAction);
    table.Add("SSP_", both, StoreOrReload);
    table.Add("RSP_", both, StoreOrReload);
    for (const char* word : {"CPO_", "SPD_", "ACL_"}) table.Add(word, both, AxisValue);

    for (const auto& [word, mnemonic] : LegacyReads()) table.Add(word, framework, LegacyRead);
    for (const auto& [word, mnemonic] : LegacyWrites()) table.Add(word, framework, LegacyWrite);
    table.Add("NTC", framework, LegacyWrite);
    table.Add("RNS", framework, LegacyTable);
    table.Add("RCP", framework, LegacyTable);
    table.Add("SPO", framework, LegacyPickAxis);
    table.Add("SSS", framework, LegacyScanSpeed);
    table.Add("TSS", framework, LegacyScanSpeed);
    table.Add("SCP", framework, LegacyCenterScan);
    for (const char* word : {"REP", "SAV", "ENT"}) table.Add(word, framework, LegacyAction);
    table.Add(".GSCANTYPE", framework, LegacyVariable);
    table.Add(".EEPOLEOFFS[0]", framework, LegacyVariable);
    table.AddFallback(framework, LegacyVariable);
}

}  // namespace orbiqa::sim
