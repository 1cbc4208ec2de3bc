#include "Firmware.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/TextUtils.h"
#include "base/Timing.h"

namespace orbiqa::sim {

namespace {

std::string Hex4(int value) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X", unsigned(value) & 0xFFFFu);
    return b;
}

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

std::string Firmware::Ok(const std::string& text) const {
    return (text.empty() ? std::string() : "\r\n" + text) + PromptText();
}

std::string Firmware::Error(const std::string& text) const {
    return (text.empty() ? std::string() : "\r\n" + text) + ErrorPromptText();
}

std::string Firmware::PositionReply() const {
    std::string out;
    for (const std::string& axis : AxisNames()) {
        const bool available = axis == UpperCase(axis) && Positions.count(axis);
        std::string value = "_NA";
        if (available) {
            const int v = Positions.at(axis);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", unsigned(v));
            value = InfoMode == 2 ? std::string(hex) : std::to_string(v);
        }
        if (!out.empty()) out += InfoMode == 3 ? "\r\n" : " ";
        out += InfoMode == 3 ? axis + "=" + value : value;
    }
    return out;
}

bool Firmware::SetInfoWord(const std::string& word) {
    static const char* const words[] = {"NONE", "DECIMAL", "HEX", "TEXT"};
    const std::string w = UpperCase(word);
    for (int mode = 0; mode < 4; ++mode) {
        // Both dialects: the first letter ("N", "D", "H", "T") or the whole word.
        if (w == std::string(1, words[mode][0]) || w == words[mode]) {
            InfoMode = mode;
            return true;
        }
    }
    return false;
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

bool Firmware::HasAxis(const std::string& name) const { return Positions.count(name) > 0; }

std::string Firmware::ListReply(const std::vector<std::pair<std::string, int>>& items) const {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += InfoMode == 3 ? "\r\n" : " ";
        out += InfoMode == 3 ? name + "=" + std::to_string(value) : std::to_string(value);
    }
    return out;
}

// Inputs, outputs, position errors and the motion of single axes.
std::string Firmware::MotionCommand(const std::string& word, const std::string& argument, bool& handled) {
    handled = true;
    if (word == ".IN" && argument.empty()) return Ok(ListReply(Inputs));
    if (word == ".OUT") {
        if (argument.empty()) return Ok(ListReply(Outputs));
        const int n = std::atoi(argument.c_str());
        const size_t blank = argument.find(' ');
        if (n < 1 || n > int(Outputs.size()) || blank == std::string::npos) return Error("");
        Outputs[size_t(n - 1)].second = std::atoi(argument.c_str() + blank + 1) ? 1 : 0;
        return Ok("");
    }
    if (word == ".ERR" && argument.empty()) {
        std::vector<std::pair<std::string, int>> errors;
        for (const std::string& a : AxisNames())
            if (a == UpperCase(a)) errors.push_back({a, 0});
        return Ok(ListReply(errors));
    }
    if (word == ".HALT" || word == ".GO") {
        if (word == ".GO" && argument.empty())
            for (const auto& [axis, target] : Target) Positions[axis] = target;  // all axes reach their targets
        return Ok("");
    }
    // The rest name one axis: "A", "A=n".
    const std::string axis = UpperCase(argument.substr(0, argument.find('=')));
    const size_t eq = argument.find('=');
    const bool setting = eq != std::string::npos;
    const int value = setting ? std::atoi(argument.c_str() + eq + 1) : 0;
    std::map<std::string, int>* setting_table = word == ".VEL"    ? &Velocity
                                                : word == ".ACC"  ? &Acceleration
                                                : word == ".FLI" || word == ".FLIMIT" ? &ForwardLimit
                                                : word == ".RLI" || word == ".RLIMIT" ? &ReverseLimit
                                                : word == ".ABS"  ? &Target
                                                                  : nullptr;
    const bool axisWord = setting_table || word == ".FOR" || word == ".REV" || word == ".HAL" || word == ".STA";
    if (!axisWord) {
        handled = false;
        return {};
    }
    if (!HasAxis(axis)) return Error("");
    if (word == ".STA") return Ok(Hex4(AxisStatus));
    if (!setting_table) return Ok("");  // jog direction and halt: accepted
    if (setting) {
        (*setting_table)[axis] = value;
        return Ok("");
    }
    const auto it = setting_table->find(axis);
    const int fallback = setting_table == &Velocity ? 5000 : setting_table == &Acceleration ? 20000 : 0;
    return Ok(std::to_string(it == setting_table->end() ? fallback : it->second));
}

// The station commands of the current dialect: "MNEMONIC A" reads, "MNEMONIC A values" writes.
std::string Firmware::StationCommand(const std::string& word, const std::string& argument, bool& handled) {
    static const char* const perStation[] = {"NSL_", "CSL_", "EEN_", "EEO_", "SPO_", "RPO_", "COF_", "PIT_", "STR_",
                                             "OFS_", "PUS_", "PUA_", "PGD_", "VTO_", "SZL_", "SZH_", "_SS_", "TCH_", "EOT_", "TCS_"};
    handled = true;
    auto joined = [](const std::vector<int>& values) {
        std::string out;
        for (int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
        return out;
    };
    std::vector<std::string> args;
    for (size_t at = 0; at < argument.size();) {
        const size_t end = argument.find(' ', at);
        if (end != at) args.push_back(argument.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (word == "NST_") return Ok(std::to_string(Stations.size()));
    if (word == "ENS_") {
        std::string letters;
        for (const auto& [letter, values] : Stations) letters += letter;
        return Ok(letters);
    }
    if (word == "CST_") return Ok(std::string(1, CurrentStation));
    if (word == "SSP_" || word == "RSP_") return Ok("");
    if (StationGlobals.count(word)) {
        std::vector<int>& values = StationGlobals[word];
        if (args.empty()) return Ok(joined(values));
        values.clear();
        for (const std::string& a : args) values.push_back(std::atoi(a.c_str()));
        return Ok("");
    }
    if (word == "CPO_" || word == "SPD_" || word == "ACL_") {
        const std::string axis = args.empty() ? "" : UpperCase(args[0]);
        if (!HasAxis(axis)) return Error("");
        if (word == "CPO_") return Ok(std::to_string(Positions.at(axis)));
        std::map<std::string, int>& table = word == "SPD_" ? Velocity : Acceleration;
        if (args.size() > 1) {
            table[axis] = std::atoi(args[1].c_str());
            return Ok("");
        }
        return Ok(std::to_string(table.count(axis) ? table.at(axis) : (word == "SPD_" ? 5000 : 20000)));
    }
    if (std::find_if(std::begin(perStation), std::end(perStation), [&](const char* m) { return word == m; }) ==
        std::end(perStation)) {
        handled = false;
        return {};
    }
    if (args.empty() || args[0].size() != 1 || !std::isalpha(static_cast<unsigned char>(args[0][0]))) return Error("");
    const char letter = args[0][0];
    if (word == "TCH_") {
        Stations[letter]["NSL_"] = {args.size() > 1 ? std::atoi(args[1].c_str()) : 1};
        return Ok("");
    }
    if (word == "EOT_" || word == "TCS_") return Stations.count(letter) ? Ok("") : Error("");
    if (!Stations.count(letter)) return Error("");
    std::map<std::string, std::vector<int>>& station = Stations[letter];
    if (word == "SPO_") {
        std::vector<std::string> axes;
        for (const std::string& a : AxisNames())
            if (a == UpperCase(a)) axes.push_back(a);
        std::vector<int>& values = station["SPO_"];
        values.resize(axes.size(), 0);
        if (args.size() >= 3) {
            const auto it = std::find(axes.begin(), axes.end(), UpperCase(args[1]));
            if (it == axes.end()) return Error("");
            values[size_t(it - axes.begin())] = std::atoi(args[2].c_str());
            return Ok("");
        }
        return Ok(joined(values));
    }
    std::vector<int>& values = station[word];
    if (args.size() > 1) {
        values.clear();
        for (size_t i = 1; i < args.size(); ++i) values.push_back(std::atoi(args[i].c_str()));
        return Ok("");
    }
    return Ok(joined(values.empty() ? std::vector<int>{0} : values));
}

std::string Firmware::StartTransfer(bool toHost, const std::string& name) {
    if (!Disk.HasDisk() || !TargetDisk::IsShortName(UpperCase(name))) return Error("Invalid file name");
    RequestedTransfer = {true, toHost, name};
    return {};  // the block transfer follows at once, without a prompt
}

// The disk commands and each firmware's transfer commands.
std::string Firmware::FileCommand(const std::string& word, const std::string& argument, bool& handled) {
    handled = true;
    const FirmwareKind kind = Me.Kind;
    std::string rest = argument;
    const std::string option = UpperCase(rest.substr(0, rest.find(' ')));
    std::string name = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
    name.erase(0, name.find_first_not_of(' '));

    if (kind == FirmwareKind::LegacyPql && (word == "UPLOAD" || word == "DOWNLOAD"))
        return StartTransfer(word == "UPLOAD", argument);
    if (kind == FirmwareKind::CommandLine && word == "TRANSFER" && (option == "/S" || option == "/R"))
        return StartTransfer(option == "/S", name);
    if ((kind == FirmwareKind::Unknown || kind == FirmwareKind::Framework) && word == "\\TRANSFER" &&
        (option == "/S" || option == "/R"))
        return StartTransfer(option == "/S", name);
    if ((kind == FirmwareKind::Unknown || kind == FirmwareKind::Framework) && word == "\\LFT" &&
        (option == "S" || option == "R"))
        return StartTransfer(option == "S", name);

    if (!Disk.HasDisk()) {
        handled = false;
        return {};
    }
    if (word == "DIR" && argument.empty()) return Ok(Disk.Listing());
    std::string path = argument;
    if (word == "DOS" && option == "CD") path = name;
    if (word == "CD" || (word == "DOS" && option == "CD")) {
        if (path.empty()) return Ok(Disk.CurrentDir());
        return Disk.ChangeDir(path) ? Ok("") : Error("Invalid directory");
    }
    if (word == "DEL") return Disk.Delete(argument) ? Ok("") : Error("File not found");
    if (word == "MOVE") {
        const std::string from = argument.substr(0, argument.find(' '));
        return Disk.Move(from, name) ? Ok("") : Error("Unable to move " + from);
    }
    handled = false;
    return {};
}

std::string Firmware::Answer(const std::string& rawLine) {
    if (const auto canned = Canned.find(rawLine); canned != Canned.end()) return canned->second;
    std::string line = rawLine;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const size_t blank = line.find(' ');
    const std::string word = UpperCase(line.substr(0, blank));
    std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
    argument.erase(0, argument.find_first_not_of(' '));
    const FirmwareKind kind = Me.Kind;
    const bool korvexia = kind == FirmwareKind::Korvexia;
    const bool framework = kind == FirmwareKind::Framework;

    // A long output, as a trace or listing prints: n lines (3000 when not given).
    if (word == "TRACE") {
        const int n = argument.empty() ? 3000 : std::max(0, std::min(1000000, std::atoi(argument.c_str())));
        std::string out;
        out.reserve(size_t(n) * 48);
        for (int i = 1; i <= n; ++i) {
            if (i > 1) out += "\r\n";
            out += "trace " + std::to_string(i) + ": T=" + std::to_string(1000 + i) + " R=" + std::to_string(3500 - i);
        }
        return Ok(out);
    }
    // The last motion error, from the log on the disk.
    if (word == "EST_" || word == "EST") return Ok(ErrorBlock(-1, 1, 7, 120));
    // Commands every firmware knows: stop, line rate, status.
    if (word == ".STO" || word == "STP_") {
        ++Stops;
        return Ok("");
    }
    if (word == "SON_" || word == "SOF_") {
        ServoOn = word == "SON_";
        return Ok("");
    }
    if (UpperCase(line).rfind("PCONFIG HOST:", 0) == 0) {
        const int rate = std::atoi(line.c_str() + 13);
        static const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
        if (std::find(std::begin(rates), std::end(rates), rate) == std::end(rates)) return Error("");
        RequestedRate = rate;
        return Ok("");
    }
    if (word == "STA_") {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(StatusWord & 0xFFFF));
        return Ok(hex);
    }
    if (word == "STA") {
        std::string out;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(AxisStatus & 0xFFFF));
        for (const std::string& axis : AxisNames()) {
            if (axis != UpperCase(axis)) continue;
            if (!out.empty()) out += "\r\n";
            out += axis + "=" + hex;
        }
        return Ok(out);
    }
    if (word == "DATE" && kind == FirmwareKind::CommandLine) {
        if (argument.empty()) return Ok(ClockText(false));
        const size_t blank2 = argument.find(' ');
        if (blank2 == std::string::npos || !SetClock(argument.substr(0, blank2), argument.substr(blank2 + 1)))
            return Error("BAD COMMAND");
        return Ok("");
    }
    if (word == "_DT_" && korvexia) {
        if (argument.empty()) return Ok(ClockText(true));
        const size_t blank2 = argument.find(' ');
        if (blank2 == std::string::npos || !SetClock(argument.substr(0, blank2), argument.substr(blank2 + 1)))
            return Error("");
        return Ok("");
    }
    bool handled = false;
    const std::string fileAnswer = FileCommand(word, argument, handled);
    if (handled) return fileAnswer;
    const std::string motionAnswer = MotionCommand(word, argument, handled);
    if (handled) return motionAnswer;
    if (korvexia || framework) {
        const std::string stationAnswer = StationCommand(word, argument, handled);
        if (handled) return stationAnswer;
    }
    if (line.empty()) {
        if (kind == FirmwareKind::LegacyPql) return Ok("PQL MOTION AUTOMATION V" + Me.Version);
        return Ok("");
    }
    if (kind == FirmwareKind::CommandLine) {
        if (word == "VER" && argument.empty())
            return Ok("QRX Command Line Version " + Me.Version + " [Mar 14 2019]");
        return Error("BAD COMMAND");
    }
    if (word == ".VER" && (korvexia || framework)) {
        if (korvexia)
            return Ok(std::string("KORVEXIA QRX ") +
                      (Me.Variant == 3 ? "Prealigner" : "Robot") + " Controller");
        return Ok("FRAMEWORK Motion Controller");
    }
    if (korvexia && word == "VER_")
        return Ok((Me.Variant == 3 ? "QRX-LPA " : "QRX-RBT ") + Me.Version);
    if (framework && word == "RFV") return Me.Variant == 1 ? Ok(Me.Version) : Error("");
    if (framework && word == "VER_")
        return Me.Variant == 2 ? Ok(Me.Version) : Error("ERROR 4: unknown command");
    if ((korvexia || framework) && word == ".INFO") {
        if (argument.empty()) {
            static const char* const names[] = {"None", "Decimal", "Hex", "Text"};
            return Ok(names[InfoMode]);
        }
        return SetInfoWord(argument) ? Ok("") : Error("");
    }
    const bool infoNumberWord = (korvexia && word == "INF_") || (framework && (word == "RIN" || word == "INF"));
    if (infoNumberWord) {
        if (argument.empty()) return Ok((korvexia ? "INF_=" : "RIN=") + std::to_string(InfoNumber));
        InfoNumber = std::atoi(argument.c_str());
        return Ok("");
    }
    if ((korvexia || framework) && word == ".POS") return Ok(PositionReply());
    return Error("");
}

}  // namespace orbiqa::sim
