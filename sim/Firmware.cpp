#include "Firmware.h"

#include <QDateTime>

#include <cstdio>
#include <optional>

#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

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

}  // namespace

const std::vector<Personality>& Personalities() {
    static const std::vector<Personality> all = [] {
        std::vector<Personality> v;
        v.push_back(Make("korvexia", FirmwareKind::Korvexia, 2, 1, false, "4.10.2",
                         "KORVEXIA standard robot (T, R, Z)"));
        v.push_back(Make("korvexia-dual", FirmwareKind::Korvexia, 2, 2, false, "4.10.2",
                         "KORVEXIA dual-arm robot (R1, R2)"));
        v.push_back(Make("korvexia-yaw", FirmwareKind::Korvexia, 2, 3, false, "4.10.2",
                         "KORVEXIA robot with yaw (Y)"));
        Personality track = Make("korvexia-track", FirmwareKind::Korvexia, 2, 1, false, "4.10.2",
                                 "KORVEXIA standard robot on a track (K)");
        track.Track = true;
        v.push_back(track);
        Personality full = Make("korvexia-full", FirmwareKind::Korvexia, 2, 2, true, "4.11.0",
                                "KORVEXIA dual-arm robot with track, 1-axis prealigner and "
                                "elevator (K, C, V1), echoing");
        full.Track = full.PrealignerAxis = full.Elevator = true;
        v.push_back(full);
        v.push_back(Make("korvexia-prealigner", FirmwareKind::Korvexia, 3, 0, false, "2.3.7",
                         "KORVEXIA prealigner"));
        v.push_back(Make("framework-legacy", FirmwareKind::Framework, 1, 1, true, "2.7.1",
                         "FRAMEWORK legacy robot (answers RFV), echoing"));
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
    for (const Personality& p : Personalities()) {
        if (p.Name == name) {
            out = p;
            return true;
        }
    }
    return false;
}

Firmware::Firmware(Personality personality) : Me(std::move(personality)) {
    int value = 1000;
    for (const std::string& axis : AxisNames()) {
        if (axis == UpperCase(axis)) Positions[axis] = value;  // absent axes have no position
        value += 2500;
    }
    // Two stations taught at the factory.
    Stations['A'] = {{"NSL_", {25}}, {"PIT_", {1000}}, {"SPO_", {}}};
    Stations['B'] = {{"NSL_", {13}}, {"PIT_", {2000}}, {"SPO_", {}}};
    // No two groups answer the same word for the same firmware, and the two fallbacks (station
    // globals, QRX's refusal) are for different firmware: the order of the groups is free.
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

std::string Firmware::ClockText(bool compact) const {
    const QDateTime now = QDateTime::currentDateTime().addSecs(ClockOffsetSeconds);
    return now.toString(compact ? "yyyyMMdd hhmmss" : "yyyy-MM-dd hh:mm:ss").toStdString();
}

bool Firmware::SetClock(const std::string& date, const std::string& time) {
    const bool compact = date.find('-') == std::string::npos;
    const QString text = QString::fromStdString(date + " " + time);
    const QDateTime when = QDateTime::fromString(text, compact ? "yyyyMMdd hhmmss" : "yyyy-MM-dd hh:mm:ss");
    if (!when.isValid()) return false;
    ClockOffsetSeconds = QDateTime::currentDateTime().secsTo(when);
    return true;
}

std::string Firmware::ErrorBlock(int ec, int ea, int rc, int el) const {
    std::vector<std::string> axes;
    for (const std::string& a : AxisNames())
        if (a == UpperCase(a)) axes.push_back(a);
    auto line = [&](const char* keyword, auto value) {
        std::string out = keyword;
        for (size_t i = 0; i < axes.size(); ++i) out += " " + axes[i] + "=" + value(i);
        return out;
    };
    auto hex = [](unsigned v) {
        char b[16];
        std::snprintf(b, sizeof b, "%08X", v);
        return std::string(b);
    };
    std::string hws = line("HWS(devic):", [&](size_t i) { return hex(i == size_t(ea) ? 0x10419u : 0x10408u); });
    const unsigned board = 0x00480000u;  // servo powered, motor short and overheat bits clear
    if (Me.Board == 749) hws += " 749:" + hex(board);
    else hws += " " + std::to_string(Me.Board == 952 ? 952 : 628) + ":" + hex(board) + "/01";
    const std::string stamp = ClockText(false);
    std::string out = "Error: EC=" + std::to_string(ec) + " EA=" + std::to_string(ea) + " RC=" + hex(unsigned(rc)) +
                      " EL=" + std::to_string(el) + " at " + stamp + "\r\n";
    out += line("STA(axis):", [&](size_t i) { return hex(i == size_t(ea) ? 0x202u : 0x400u); }) + "\r\n";
    out += hws + "\r\n";
    out += line("POS(units):", [&](size_t i) { return std::to_string(Positions.count(axes[i]) ? Positions.at(axes[i]) : 0); }) + "\r\n";
    out += line("ERR(enc.c):", [&](size_t i) { return std::to_string(i == size_t(ea) ? -412 : 2); }) + "\r\n";
    out += line("ENC(enc.c):", [&](size_t i) {
        return std::to_string((Positions.count(axes[i]) ? Positions.at(axes[i]) : 0) + (i == size_t(ea) ? 412 : -2));
    });
    return out;
}

void Firmware::WriteErrorLog() {
    std::string path;
    if (!Disk.HasDisk() || Disk.Resolve("ERROR.LOG", path, true)) return;
    const std::string log = ErrorBlock(-91, 0, 0, 12) + "\r\n" + ErrorBlock(-13, 2, 0x1000, 48) + "\r\n" +
                            ErrorBlock(-1, 1, 7, 120) + "\r\n";
    Disk.Store("ERROR.LOG", log);
}

std::string Firmware::Answer(const std::string& rawLine) {
    // A fixed answer for the exact line comes ahead of every command.
    if (const auto canned = Canned.find(rawLine); canned != Canned.end()) return canned->second;
    CommandContext command(*this, rawLine);
    if (std::optional<std::string> answer = Commands->Answer(command)) return *answer;
    return ErrorPromptText();
}

}  // namespace orbiqa::sim
