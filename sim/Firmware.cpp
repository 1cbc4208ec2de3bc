/*
 * Simulates one controller's firmware. It holds the built-in personalities, the axis layout, the
 * factory-taught stations, a clock, an error log and time-driven motion, and answers command lines
 * through a CommandTable built once in the constructor. Answer first brings motion up to now, then
 * tries the Canned exact-line answers, then the command table, and falls back to the error prompt.
 * UpdateMotion works each AxisMotion forward from the last update to NowUs and copies rounded
 * positions into Positions; Axis takes over any position written there from outside. Restart stops
 * motion, reloads the stored stations and opens a quiet window in which Answer returns nothing.
 */
#include "Firmware.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

// Fields not passed here keep the Personality defaults: no track, prealigner axis, elevator or
// station sets, board 628, a station list and an empty prompt name.
Personality Make(std::string name, FirmwareKind kind, int variant, int robotType, bool echo,
                 std::string version, std::string summary) {
    Personality p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.Variant = variant;
    p.RobotType = robotType;
    p.Echo = echo;
    p.Version = std::move(version);
    p.Summary = std::move(summary);
    return p;
}

// The values taught at the factory, for stations A, B, a and b in this order; further
// stations repeat them, a little apart.
struct FactoryValue {
    const char* Mnemonic;
    // Indexed by station % 4, so station 5 reads index 1.
    int Values[4];
    bool Choice;  // a choice among a few (end effector, mode): the same for further stations
};

// Applied to every factory station. Non-choice values gain station / 4, so station 5 gets PIT_
// 6350 + 1 = 6351, while the choice EEN_ stays 1.
constexpr FactoryValue FactoryValues[] = {
    {"CSL_", {1, 2, 3, 4}, false},
    {"EEN_", {0, 1, 0, 1}, true},
    {"EEO_", {0, 1, 1, 0}, true},
    {"RPO_", {5200, 4800, 5100, 4900}, false},
    {"COF_", {120, -80, 60, -40}, false},
    {"PIT_", {10000, 6350, 9525, 5000}, false},
    {"STR_", {2500, 1800, 2400, 1700}, false},
    {"OFS_", {650, 500, 600, 450}, false},
    {"PUS_", {40, 30, 45, 35}, false},
    {"PUA_", {60, 50, 55, 48}, false},
    {"PGD_", {200, 150, 250, 100}, false},
    {"VTO_", {1500, 1200, 1400, 1100}, false},
    {"IST_", {0, 1, 2, 3}, true},
    {"IRT_", {-4500, -3000, -4000, -3500}, false},
    {"IRR_", {8000, 7000, 7500, 6500}, false},
    {"IRY_", {300, 200, 250, 150}, false},
    {"ISG_", {90, 65, 80, 70}, false},
    {"ISD_", {3500, 3000, 3200, 2800}, false},
    {"ISA_", {45, 30, 42, 35}, false},
    {"ISE_", {1234, 1100, 1210, 1150}, false},
    {"ISR_", {750, 610, 700, 655}, false},
    {"SZL_", {2500, 2100, 2400, 2200}, false},
    {"SZH_", {9500, 8600, 9400, 8800}, false},
    {"_SS_", {25, 20, 22, 18}, false},
    {"SEE_", {1, 0, 1, 0}, true},
    {"SEP_", {1800, 1600, 1700, 1500}, false},
    {"SEN_", {1, 2, 3, 4}, true},
};

// The pick position of factory station `station` on one axis.
int FactoryAxisValue(const std::string& axis, int station) {
    // at() throws for a name missing here, but StationAxes only yields T, R, R1, R2, Z, Y and K,
    // and all of them are listed.
    static const std::map<std::string, std::array<int, 4>> values{
        {"T", {12000, 36000, 18000, 54000}}, {"R", {24000, 21000, 23000, 20000}},
        {"R1", {24000, 21000, 23000, 20000}}, {"R2", {24500, 21500, 23500, 20500}},
        {"Z", {3000, 4500, 3500, 5000}},     {"Y", {900, -900, 450, -450}},
        {"K", {40000, 65000, 42000, 67000}},
    };
    // Station 4 on T gives 12000 + 100 = 12100; station 5 on Z gives 4500 + 100 = 4600.
    return values.at(axis)[size_t(station % 4)] + station / 4 * 100;
}

// Factory station number `station` (0 A, 1 B, 2 a, 3 b, then more); without side scans, its
// left and right scan positions stay unknown.
Station FactoryStation(const std::vector<std::string>& axes, int station, int slotCount,
                       bool sideScans) {
    Station s;
    // NSL_ holds the slot count, taken as given and not offset per station.
    s.Set("NSL_", slotCount);
    for (const FactoryValue& v : FactoryValues)
        s.Set(v.Mnemonic, v.Values[station % 4] + (v.Choice ? 0 : station / 4));
    // The index i is the slot in each position vector, so SPO_ and SCP_ follow the order of
    // StationAxes.
    for (size_t i = 0; i < axes.size(); ++i) {
        const std::string& axis = axes[i];
        const int pick = FactoryAxisValue(axis, station);
        s.Set("SPO_", pick, i);
        // The scans look at the wafers from a little further back, above the pick height.
        const bool reach = axis.rfind("R", 0) == 0;
        // Station A with R pick 24000 scans at 18000, and with Z pick 3000 at 3500; T, Y and K
        // keep the pick value.
        const int scan = reach ? pick - 6000 : axis == "Z" ? pick + 500 : pick;
        s.Set("SCP_", scan, i);
        // SLP_ and SRP_ are then never set, so Get answers UnknownValue for them.
        if (!sideScans) continue;
        // Only T is spread apart: a T scan of 12000 gives left 11700 and right 12300.
        s.Set("SLP_", axis == "T" ? scan - 300 : scan, i);
        s.Set("SRP_", axis == "T" ? scan + 300 : scan, i);
    }
    return s;
}

}  // namespace

int Station::Get(const std::string& mnemonic, size_t index) const {
    const auto it = Values.find(mnemonic);
    // A missing mnemonic and an index past the stored vector both read as untaught. SPO_ index 5
    // on a four-axis station is one such case.
    if (it == Values.end() || index >= it->second.size()) return UnknownValue;
    return it->second[index];
}

void Station::Set(const std::string& mnemonic, int value, size_t index) {
    // operator[] creates the mnemonic's vector on first use.
    std::vector<int>& values = Values[mnemonic];
    // Growing pads the gap with UnknownValue: Set("SLP_", v, 2) on an empty entry gives {Unknown,
    // Unknown, v}.
    if (values.size() <= index) values.resize(index + 1, UnknownValue);
    values[index] = value;
}

bool Station::IsPosition(const std::string& mnemonic) {
    // These four mnemonics hold one value per station axis; every other one holds a single value
    // at index 0.
    return mnemonic == "SPO_" || mnemonic == "SCP_" || mnemonic == "SLP_" || mnemonic == "SRP_";
}

const std::vector<Personality>& Personalities() {
    // The list is built once, on the first call, as a function-local static; its order is the
    // order callers see.
    static const std::vector<Personality> all = [] {
        std::vector<Personality> v;
        v.push_back(Make("korvexia", FirmwareKind::Korvexia, 2, 1, false, "4.10.2",
                         "KORVEXIA standard robot (T, R, Z)"));
        v.push_back(Make("korvexia-dual", FirmwareKind::Korvexia, 2, 2, false, "4.10.2",
                         "KORVEXIA dual-arm robot (R1, R2)"));
        Personality yaw = Make("korvexia-yaw", FirmwareKind::Korvexia, 2, 3, false, "4.10.2",
                               "KORVEXIA robot with yaw (Y), station sets");
        yaw.StationSets = true;
        v.push_back(yaw);
        Personality track = Make("korvexia-track", FirmwareKind::Korvexia, 2, 1, false, "4.10.2",
                                 "KORVEXIA standard robot on a track (K)");
        track.Track = true;
        v.push_back(track);
        Personality full = Make("korvexia-full", FirmwareKind::Korvexia, 2, 2, true, "4.11.0",
                                "KORVEXIA dual-arm robot with track, 1-axis prealigner and "
                                "elevator (K, C, V1), station sets, echoing");
        // Chained assignment: all four flags become true.
        full.Track = full.PrealignerAxis = full.Elevator = full.StationSets = true;
        v.push_back(full);
        // Variant 3 gives the axes C, R and Z, and no station axes, so this personality has no
        // stations.
        v.push_back(Make("korvexia-prealigner", FirmwareKind::Korvexia, 3, 0, false, "2.3.7",
                         "KORVEXIA prealigner"));
        Personality legacy = Make("framework-legacy", FirmwareKind::Framework, 1, 1, true,
                                  "2.7.1", "FRAMEWORK legacy robot (answers RFV), echoing");
        legacy.StationList = false;  // the legacy dialect has no list of stations
        v.push_back(legacy);
        v.push_back(Make("framework-current", FirmwareKind::Framework, 2, 3, false, "3.1.4",
                         "FRAMEWORK current robot with yaw (answers VER_)"));
        v.push_back(Make("qrx", FirmwareKind::CommandLine, 0, 0, true, "2.31",
                         "Command-line QRX controller, echoing"));
        v.push_back(Make("pql", FirmwareKind::LegacyPql, 0, 0, false, "3.2",
                         "Legacy PQL controller (banner on a bare CR)"));
        v.push_back(Make("unknown", FirmwareKind::Unknown, 0, 0, false, "1.0",
                         "A controller that matches no known firmware"));
        return v;
    }();
    return all;
}

bool FindPersonality(const std::string& name, Personality& out) {
    // Linear search by exact name. The first match is copied into out; when nothing matches, out
    // is left untouched.
    for (const Personality& p : Personalities()) {
        if (p.Name == name) {
            out = p;
            return true;
        }
    }
    return false;
}

Firmware::Firmware(Personality personality) : Me(std::move(personality)) {
    // The start value grows by 2500 for every AxisNames entry, absent ones included. A standard
    // robot gets T 1000, R 3500 and Z 6000.
    int value = 1000;
    for (const std::string& axis : AxisNames()) {
        if (axis == UpperCase(axis)) Positions[axis] = value;  // absent axes have no position
        value += 2500;
    }
    // Creates each AxisMotion so its Exact starts at the value just placed in Positions.
    for (const auto& [axis, position] : Positions) Axis(axis);
    // Both stamps start at the same instant, so the first UpdateMotion sees no elapsed time and
    // the air drift starts at phase 0.
    StartUs = LastUpdateUs = NowUs();
    UpdateMotion();
    // Two upper-case stations: A, and B without side scans.
    TeachFactoryStations(2);
    // No two groups answer the same word for the same firmware, and the two fallbacks (the
    // legacy dialect's variables, QRX's refusal) are for different firmware: the order of the
    // groups is free.
    auto commands = std::make_shared<CommandTable>();
    AddLineCommands(*commands);
    AddErrorAndClockCommands(*commands);
    AddFileCommands(*commands);
    AddMotionCommands(*commands);
    AddStationCommands(*commands);
    AddIdentityCommands(*commands);
    Commands = std::move(commands);
}

std::vector<std::string> Firmware::AxisNames() const {
    // The prealigner has its own fixed set of axes. Every other kind gets the robot layout, in
    // which missing optional axes stay listed in lower case.
    if (Me.Kind == FirmwareKind::Korvexia && Me.Variant == 3) return {"C", "R", "Z"};
    std::vector<std::string> names{"T"};
    if (Me.RobotType == 2) {
        names.insert(names.end(), {"R1", "R2"});
    } else {
        names.push_back("R");
    }
    names.push_back("Z");
    if (Me.RobotType == 3) names.push_back("Y");
    names.push_back(Me.Track ? "K" : "k");
    names.push_back(Me.PrealignerAxis ? "C" : "c");
    names.push_back(Me.Elevator ? "V1" : "v1");
    return names;
}

std::vector<std::string> Firmware::StationAxes() const {
    // Only these robot variants hold station positions; every other personality gets an empty list
    // and so no factory stations.
    const bool robot = (Me.Kind == FirmwareKind::Korvexia && Me.Variant == 2) ||
                       (Me.Kind == FirmwareKind::Framework && (Me.Variant == 1 || Me.Variant == 2));
    if (!robot) return {};
    std::vector<std::string> axes{"T"};
    if (Me.RobotType == 2) {
        axes.insert(axes.end(), {"R1", "R2"});
    } else {
        axes.push_back("R");
    }
    axes.push_back("Z");
    if (Me.RobotType == 3) axes.push_back("Y");
    // Unlike AxisNames, an absent K is left out here rather than lower-cased, and C and V1 never
    // appear.
    if (Me.Track) axes.push_back("K");
    return axes;
}

StationKey Firmware::KeyOf(char letter) const {
    const bool lower = letter >= 'a' && letter <= 'z';
    // Without station sets, a lower-case letter always lands in set 1. With sets and CurrentSet 2,
    // 'b' becomes {2, 'b'}. Anything outside a to z goes to set 0.
    return {lower ? (Me.StationSets ? CurrentSet : 1) : 0, letter};
}

Station* Firmware::FindStation(char letter) {
    const auto it = WorkingStations.Stations.find(KeyOf(letter));
    return it == WorkingStations.Stations.end() ? nullptr : &it->second;
}

Station* Firmware::FindStation(int set, char letter) {
    const bool lower = letter >= 'a' && letter <= 'z';
    // The set argument matters only for lower-case letters; upper-case letters always look in set
    // 0.
    const auto it = WorkingStations.Stations.find({lower ? set : 0, letter});
    return it == WorkingStations.Stations.end() ? nullptr : &it->second;
}

Station& Firmware::TeachStation(char letter, int slotCount) {
    // An existing station keeps its other values; only NSL_ is overwritten.
    Station& station = WorkingStations.Stations[KeyOf(letter)];
    station.Set("NSL_", slotCount);
    return station;
}

void Firmware::TeachFactoryStations(int upperCaseCount) {
    // The reset also puts the scanner type, beam thresholds and wafer thickness back to their
    // defaults.
    WorkingStations = StationTable{};
    const std::vector<std::string> axes = StationAxes();
    if (!axes.empty()) {
        std::map<StationKey, Station>& stations = WorkingStations.Stations;
        // The clamp keeps the letters within A to Z and treats a negative count as 0.
        for (int i = 0; i < std::clamp(upperCaseCount, 0, 26); ++i) {
            // A and B come first and B lacks its side scans; then C, D, ... as stations 4, 5, ...
            const int station = i < 2 ? i : i + 2;
            // Even i gets 25 slots and odd i gets 13. Only i == 1 (B) lacks side scans. For
            // example, i = 2 is station 4, named C, with 25 slots.
            stations[{0, char('A' + i)}] = FactoryStation(axes, station, i % 2 ? 13 : 25, i != 1);
        }
        if (Me.StationSets) {
            // Set 1 reuses factory station 2 and set 2 reuses station 3, so a and b differ from A
            // and B.
            stations[{1, 'a'}] = FactoryStation(axes, 2, 25, true);
            stations[{2, 'b'}] = FactoryStation(axes, 3, 13, true);
        }
    }
    // Copying into the stored table lets the factory stations survive a restart.
    StoreStations();
    CurrentStation = 'A';
    CurrentSet = 1;
}

void Firmware::RestartStations() {
    // Anything changed since the last store is dropped here.
    ReloadStations();
    CurrentSet = 1;
}

std::string Firmware::ClockText(bool compact) const {
    // The controller's clock is the host clock shifted by the offset, so it keeps running after
    // SetClock.
    const QDateTime now = QDateTime::currentDateTime().addSecs(ClockOffsetSeconds);
    return now.toString(compact ? "yyyyMMdd hhmmss" : "yyyy-MM-dd hh:mm:ss").toStdString();
}

bool Firmware::SetClock(const std::string& date, const std::string& time) {
    // A date without a dash is read in the compact format; with a dash, the form with separators
    // is used.
    const bool compact = date.find('-') == std::string::npos;
    const QString text = QString::fromStdString(date + " " + time);
    const QDateTime when = QDateTime::fromString(text, compact ? "yyyyMMdd hhmmss" : "yyyy-MM-dd hh:mm:ss");
    // Text that does not parse returns false and leaves the offset as it was.
    if (!when.isValid()) return false;
    ClockOffsetSeconds = QDateTime::currentDateTime().secsTo(when);
    return true;
}

std::string Firmware::ErrorBlock(int ec, int ea, int rc, int el) const {
    std::vector<std::string> axes;
    // Only present axes are listed, so ea is an index into this shortened list. An ea outside it,
    // -1 for example, marks no axis.
    for (const std::string& a : AxisNames())
        if (a == UpperCase(a)) axes.push_back(a);
    // Each line is the keyword followed by " NAME=value" for every present axis.
    auto line = [&](const char* keyword, auto value) {
        std::string out = keyword;
        for (size_t i = 0; i < axes.size(); ++i) out += " " + axes[i] + "=" + value(i);
        return out;
    };
    // Formats a value as eight upper-case hex digits.
    auto hex = [](unsigned v) {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return std::string(b);
    };
    std::string hws = line("HWS(devic):", [&](size_t i) { return hex(i == size_t(ea) ? 0x10419u : 0x10408u); });
    const unsigned board = 0x00480000u;  // servo powered, motor short and overheat bits clear
    // Board 749 has its own form without "/01"; any board other than 749 or 952 is printed as 628.
    if (Me.Board == 749) hws += " 749:" + hex(board);
    else hws += " " + std::to_string(Me.Board == 952 ? 952 : 628) + ":" + hex(board) + "/01";
    const std::string stamp = ClockText(false);
    std::string out = "Error: EC=" + std::to_string(ec) + " EA=" + std::to_string(ea) + " RC=" + hex(unsigned(rc)) +
                      " EL=" + std::to_string(el) + " at " + stamp + "\r\n";
    out += line("STA(axis):", [&](size_t i) { return hex(i == size_t(ea) ? 0x202u : 0x400u); }) + "\r\n";
    out += hws + "\r\n";
    out += line("POS(units):", [&](size_t i) { return std::to_string(Positions.count(axes[i]) ? Positions.at(axes[i]) : 0); }) + "\r\n";
    out += line("ERR(enc.c):", [&](size_t i) { return std::to_string(i == size_t(ea) ? -412 : 2); }) + "\r\n";
    // ENC always equals POS minus ERR: at position 1000, the marked axis shows ERR -412 and ENC
    // 1412, and the others show ERR 2 and ENC 998.
    out += line("ENC(enc.c):", [&](size_t i) {
        return std::to_string((Positions.count(axes[i]) ? Positions.at(axes[i]) : 0) + (i == size_t(ea) ? 412 : -2));
    });
    return out;
}

void Firmware::WriteErrorLog() {
    std::string path;
    // Returns early when there is no disk or when Resolve finds the file, so an existing log is
    // left alone.
    if (!Disk.HasDisk() || Disk.Resolve("ERROR.LOG", path, true)) return;
    // Three blocks with different codes and faulting axes, each followed by a blank line.
    const std::string log = ErrorBlock(-91, 0, 0, 12) + "\r\n" + ErrorBlock(-13, 2, 0x1000, 48) + "\r\n" +
                            ErrorBlock(-1, 1, 7, 120) + "\r\n";
    Disk.Store("ERROR.LOG", log);
}

void Firmware::SwitchToCommandLine() {
    Personality commandLine;
    FindPersonality("qrx", commandLine);
    // Only the kind and version change; the name, robot flags, echo and stations stay as they
    // were.
    Me.Kind = FirmwareKind::CommandLine;
    Me.Version = commandLine.Version;
}

const std::vector<std::string>& Firmware::ProtectedFiles() {
    static const std::vector<std::string> names{"VELDRIM.BIN", "KOSTAB.EXE", "KOSTAB.INI", "QRXR.EXE", "QRXP.EXE"};
    return names;
}

void Firmware::SetDisk(const std::string& folder) {
    Disk = TargetDisk(folder);
    if (!Disk.HasDisk()) return;
    // The error log is written for every kind; only the protected files depend on the kind.
    WriteErrorLog();
    if (Me.Kind != FirmwareKind::CommandLine && Me.Kind != FirmwareKind::Korvexia) return;
    for (const std::string& name : ProtectedFiles()) {
        std::string path;
        // Missing files are created first. Every protected file is then locked, whether it was
        // just made or already there.
        if (!Disk.Resolve(name, path, true)) {
            // Small stand-ins: a program header, a table of bytes, a settings file.
            std::string data;
            if (name == "KOSTAB.INI") {
                data = "[Kostab]\r\nPort=COM1\r\nRate=9600\r\n";
            } else if (name == "VELDRIM.BIN") {
                for (int i = 0; i < 256; ++i) data += char(i);
            } else {
                // Two characters plus 62 zero bytes make a 64-byte header, then a text line with
                // the name and version.
                data = "MZ" + std::string(62, '\0') + name + " " + Me.Version + "\r\n";
            }
            Disk.Store(name, data);
        }
        Disk.Lock(name);
    }
}

std::string Firmware::Answer(const std::string& rawLine) {
    if (Quiet()) return {};  // still starting up: the line is lost
    // Motion is brought up to now before any command reads positions or status words.
    UpdateMotion();
    // A fixed answer for the exact line comes ahead of every command.
    if (const auto canned = Canned.find(rawLine); canned != Canned.end()) return canned->second;
    CommandContext command(*this, rawLine);
    // A nullopt means no group took the line, so the error prompt follows.
    if (std::optional<std::string> answer = Commands->Answer(command)) return *answer;
    return ErrorPromptText();
}

// --- Motion --------------------------------------------------------------------------------

int64_t Firmware::NowUs() const {
    // A manual clock wins over an injected source, which wins over the steady clock.
    if (ManualTime) return ManualNowUs;
    if (TimeSource) return TimeSource();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Firmware::SetTimeSource(std::function<int64_t()> nowUs) {
    // The update runs under the old clock so motion is correct up to the switch.
    UpdateMotion();
    const int64_t before = LastUpdateUs;
    TimeSource = std::move(nowUs);
    ManualTime = false;
    // The new clock carries on where the old one stopped.
    const int64_t shift = NowUs() - before;
    StartUs += shift;
    if (QuietUntilUs != 0) QuietUntilUs += shift;
    LastUpdateUs += shift;
}

void Firmware::AdvanceTime(int64_t ms) {
    // On the first call the clock freezes at the last update time and leaves both the steady clock
    // and any source behind.
    if (!ManualTime) {
        UpdateMotion();
        ManualNowUs = LastUpdateUs;
        ManualTime = true;
    }
    // AdvanceTime(250) moves the frozen clock on by 250000 microseconds.
    ManualNowUs += ms * 1000;
    UpdateMotion();
}

Firmware::AxisMotion& Firmware::Axis(const std::string& axis) {
    // try_emplace creates a default, idle AxisMotion the first time an axis is named.
    const auto [it, fresh] = Motion.try_emplace(axis);
    AxisMotion& m = it->second;
    const auto shown = Positions.find(axis);
    // A Positions value that differs from the last Shown was written from outside, and Exact jumps
    // to it. The state, speed and goal are kept.
    if (shown != Positions.end() && (fresh || shown->second != m.Shown)) {
        m.Exact = shown->second;  // written from outside: the axis is there now
        m.Shown = shown->second;
    }
    return m;
}

const Firmware::AxisMotion& Firmware::MotionOf(const std::string& axis) {
    UpdateMotion();
    return Axis(axis);
}

void Firmware::UpdateMotion() {
    const int64_t now = NowUs();
    // A clock that stands still or goes back gives zero seconds: nothing steps, but LastUpdateUs
    // still follows it.
    const double seconds = now > LastUpdateUs ? double(now - LastUpdateUs) / 1e6 : 0.0;
    LastUpdateUs = now;
    // Only axes listed in Positions are stepped; Motion entries under other names stay frozen.
    for (auto& [axis, shown] : Positions) {
        AxisMotion& m = Axis(axis);
        if (seconds > 0) Step(axis, m, seconds);
        m.Shown = int(std::lround(m.Exact));
        shown = m.Shown;
    }
    // The air supply drifts between 5.7 and 6.3 bar, a tenth every half second.
    const int64_t phase = ((now - StartUs) / 500000) % 12;
    for (auto& [name, value] : Inputs)
        if (name == "AIRP") value = 57 + int(phase < 6 ? phase : 12 - phase);
}

// Moves one axis on by this much time: toward its goal as fast as its velocity and
// acceleration allow (braking in time to stop there), at its velocity while jogging, to a
// standstill while stopping. Software limits (0: none) stop it at once.
void Firmware::Step(const std::string& axis, AxisMotion& m, double seconds) {
    if (m.State == AxisMotion::Idle) return;
    // Both values are at least 1, so the braking distance below never divides by zero.
    const double v = VelocityOf(axis), a = AccelerationOf(axis);
    const auto forward = ForwardLimit.find(axis), reverse = ReverseLimit.find(axis);
    const int forwardLimit = forward == ForwardLimit.end() ? 0 : forward->second;
    const int reverseLimit = reverse == ReverseLimit.end() ? 0 : reverse->second;
    constexpr double TravelEnd = 2e9;  // positions stay within an int
    double left = seconds;
    // The loop works in slices of at most 1 ms, except for the long cruise slices chosen below.
    while (left > 0 && m.State != AxisMotion::Idle) {
        double want = 0;
        if (m.State == AxisMotion::ToGoal) {
            const double d = m.Goal - m.Exact;
            // This is the speed from which braking at a stops exactly on the goal. With v 5000, a
            // 20000 and d 100, sqrt(4000000) = 2000 wins. Stopping leaves want at 0.
            want = std::copysign(std::min(v, std::sqrt(2 * a * std::fabs(d))), d);
        } else if (m.State == AxisMotion::Jog) {
            want = m.JogDirection * v;
        }
        double h = std::min(left, 0.001);
        // At full speed with nothing to change: on in one piece, up to where braking begins.
        if (std::fabs(m.Speed - want) < 1e-9 && std::fabs(want) >= v) {
            if (m.State == AxisMotion::Jog) {
                // A steady jog has nothing to change, so all the remaining time goes in one slice.
                h = left;
            } else {
                // The braking distance is v²/2a: 625 units for v 5000 and a 20000. At 10625 units
                // from the goal, the room is 10000, so the slice may be 2 s, capped by the time
                // left.
                const double room = std::fabs(m.Goal - m.Exact) - v * v / (2 * a);
                if (room > 0) h = std::max(h, std::min(left, room / v));
            }
        }
        // The speed changes by at most a·h per slice; the position then uses the average of the
        // old and new speeds.
        const double speed = m.Speed + std::clamp(want - m.Speed, -a * h, a * h);
        double next = m.Exact + (m.Speed + speed) / 2 * h;
        left -= h;
        m.Speed = speed;
        if (m.State == AxisMotion::ToGoal) {
            const double before = m.Goal - m.Exact, after = m.Goal - next;
            // The axis arrives when it was already at the goal, when it would cross over, or when
            // it comes within 0.001; it then sits exactly on the goal at rest.
            if (before == 0 || (before > 0) != (after > 0) || std::fabs(after) < 1e-3) {
                next = m.Goal;
                m.Speed = 0;
                m.State = AxisMotion::Idle;
            }
        } else if (m.State == AxisMotion::Stopping && m.Speed == 0) {
            m.State = AxisMotion::Idle;
        }
        int limit = 0;
        // A limit only acts on motion toward it and past it, so an axis already beyond a limit can
        // still move back.
        if (forwardLimit != 0 && next > forwardLimit && next > m.Exact) {
            // The max keeps an axis that is already beyond the limit from being pulled back onto
            // it.
            next = std::max(m.Exact, double(forwardLimit));
            limit = 1;
        } else if (reverseLimit != 0 && next < reverseLimit && next < m.Exact) {
            next = std::min(m.Exact, double(reverseLimit));
            limit = -1;
        }
        // Hitting the travel end also ends motion, but leaves AtLimit at 0.
        if (limit != 0 || std::fabs(next) > TravelEnd) {
            next = std::clamp(next, -TravelEnd, TravelEnd);
            m.Speed = 0;
            m.State = AxisMotion::Idle;
            m.AtLimit = limit;
        }
        m.Exact = next;
    }
}

std::vector<std::string> Firmware::PresentAxes() const {
    std::vector<std::string> axes;
    for (const std::string& a : AxisNames())
        if (a == UpperCase(a) && Positions.count(a)) axes.push_back(a);
    return axes;
}

bool Firmware::IsAbsentAxis(const std::string& name) const {
    const std::string upper = UpperCase(name);
    for (const std::string& a : AxisNames())
        if (a != UpperCase(a) && UpperCase(a) == upper) return true;
    return false;
}

int Firmware::VelocityOf(const std::string& axis) const {
    const auto it = Velocity.find(axis);
    // A missing entry gives 5000; a stored value below 1 is raised to 1.
    return it == Velocity.end() ? 5000 : std::max(1, it->second);
}

int Firmware::AccelerationOf(const std::string& axis) const {
    const auto it = Acceleration.find(axis);
    return it == Acceleration.end() ? 20000 : std::max(1, it->second);
}

bool Firmware::IsMoving(const std::string& axis) const {
    // Reads the state as of the last update; being const, it does not bring motion up to now.
    const auto it = Motion.find(axis);
    return it != Motion.end() && it->second.State != AxisMotion::Idle;
}

bool Firmware::AnyMoving() const {
    for (const auto& [axis, m] : Motion)
        if (m.State != AxisMotion::Idle) return true;
    return false;
}

int Firmware::PositionError(const std::string& axis) const {
    const auto it = Motion.find(axis);
    // The servo trails its command by about 2 ms of travel.
    return it == Motion.end() ? 0 : int(std::lround(it->second.Speed * 0.002));
}

bool Firmware::MayJog(const std::string& axis) const {
    // The AxisMayNotJog bit in AxisStatus blocks every axis; NoJogAxes is checked by the
    // upper-case name.
    return ServoOn && !NoJogAxes.count(UpperCase(axis)) && !(AxisStatus & AxisMayNotJog);
}

int Firmware::AxisStatusOf(const std::string& axis) const {
    int status = AxisStatus;
    if (const auto it = Motion.find(axis); it != Motion.end()) {
        // The order matters. At rest with the servo on, this gives 0x0500. Moving, it gives
        // 0x0100. With the servo off at rest, it gives 0x0400, then 0x1400, then 0x1480, because
        // MayJog is then false.
        if (it->second.State != AxisMotion::Idle) status &= ~AxisInPosition;
        if (it->second.AtLimit > 0) status |= AxisForwardLimit;
        if (it->second.AtLimit < 0) status |= AxisReverseLimit;
    }
    if (!ServoOn) status = (status & ~AxisEnabled) | AxisServoOff;
    if (!MayJog(axis)) status |= AxisMayNotJog;
    return status & 0xFFFF;
}

int Firmware::ControllerStatus() const {
    int status = StatusWord;
    for (const auto& [axis, m] : Motion) {
        if (m.State != AxisMotion::Idle) status |= BusyMoving;
        // AtLimit stays set until a new move or jog, or a restart, clears it, so the violation bit
        // outlives the motion.
        if (m.AtLimit != 0) status |= LimitViolation;
    }
    if (!ServoOn) status |= ServoOffBit;
    return status & 0xFFFF;
}

void Firmware::ArmJog(const std::string& axis, int direction) {
    UpdateMotion();
    // Only arms the jog; the next Go on the axis starts it.
    Axis(axis).JogArmed = direction;
}

bool Firmware::Go(const std::string& axis) {
    UpdateMotion();
    AxisMotion& m = Axis(axis);
    const int jog = m.JogArmed;
    // The armed direction is used up even when Go then refuses.
    m.JogArmed = 0;
    if (!ServoOn || (jog != 0 && !MayJog(axis))) return false;
    if (jog != 0) {
        m.State = AxisMotion::Jog;
        m.JogDirection = jog;
        m.AtLimit = 0;
    } else if (const auto target = Target.find(axis); target != Target.end()) {
        StartMove(m, target->second);
    }
    return true;
}

void Firmware::StartMove(AxisMotion& m, int target) {
    m.JogArmed = 0;
    // Clearing AtLimit also clears the axis's limit bits and the controller's LimitViolation.
    m.AtLimit = 0;
    m.Goal = target;
    // Already there: nothing moves, not even for an instant.
    m.State = std::fabs(m.Goal - m.Exact) < 1e-3 && m.Speed == 0 ? AxisMotion::Idle : AxisMotion::ToGoal;
}

bool Firmware::GoAll() {
    UpdateMotion();
    if (!ServoOn) return false;
    for (const auto& [axis, target] : Target) {
        // Targets for axes missing from Positions are skipped. NoJogAxes is not checked here,
        // since this is a move and not a jog.
        if (!Positions.count(axis)) continue;
        StartMove(Axis(axis), target);
    }
    return true;
}

void Firmware::Halt(const std::string& axis) {
    UpdateMotion();
    AxisMotion& m = Axis(axis);
    m.JogArmed = 0;
    // An idle axis stays idle. A moving one decelerates at its acceleration until Step sets it
    // idle.
    if (m.State != AxisMotion::Idle) m.State = AxisMotion::Stopping;
}

void Firmware::HaltAll() {
    // Only present axes are halted; Motion entries under other names keep going.
    for (const std::string& axis : PresentAxes()) Halt(axis);
}

void Firmware::StopAll() {
    UpdateMotion();
    for (auto& [axis, m] : Motion) {
        // Stands still at once with no deceleration; AtLimit is kept.
        m.State = AxisMotion::Idle;
        m.Speed = 0;
        m.JogArmed = 0;
    }
}

void Firmware::Restart(int quietMs, bool banner) {
    StopAll();
    // StopAll keeps AtLimit, so the restart clears it separately.
    for (auto& [axis, m] : Motion) m.AtLimit = 0;
    InfoMode = 3;
    InfoNumber = 0;
    ServoOn = true;
    RestartStations();
    // A negative quietMs counts as 0, which makes QuietUntilUs equal to now, and Quiet is false at
    // once.
    QuietUntilUs = NowUs() + int64_t(std::max(quietMs, 0)) * 1000;
    // The banner ends with the prompt; without a banner the text is empty.
    RequestedBanner = banner ? "\r\nController started, firmware " + Me.Version + PromptText() : std::string();
    RequestedBannerAfterMs = std::max(quietMs, 0);
}

bool Firmware::Quiet() const {
    // 0 means no restart has set a window yet.
    return QuietUntilUs != 0 && NowUs() < QuietUntilUs;
}

}  // namespace orbiqa::sim
