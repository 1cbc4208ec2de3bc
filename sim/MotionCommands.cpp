// Stop, servo and status; inputs, outputs and position errors; the axes and their motion.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

std::string Hex4(int value) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X", unsigned(value) & 0xFFFFu);
    return b;
}

// NAME=value lines in Text mode, else the values separated by blanks.
std::string ListReply(const Firmware& fw, const std::vector<std::pair<std::string, int>>& items) {
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += fw.InfoMode == 3 ? "\r\n" : " ";
        out += fw.InfoMode == 3 ? name + "=" + std::to_string(value) : std::to_string(value);
    }
    return out;
}

// ".sto", "STP_": every firmware takes a stop.
std::optional<std::string> Stop(CommandContext& c) {
    ++c.Fw.Stops;
    return c.Ok("");
}

std::optional<std::string> Servo(CommandContext& c) {
    c.Fw.ServoOn = c.Word == "SON_";
    return c.Ok("");
}

// "STA_": the controller's status word.
std::optional<std::string> StatusWord(CommandContext& c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unsigned(c.Fw.StatusWord & 0xFFFF));
    return c.Ok(hex);
}

// "STA": the status of each axis the robot has.
std::optional<std::string> AxisStatusList(CommandContext& c) {
    std::string out;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unsigned(c.Fw.AxisStatus & 0xFFFF));
    for (const std::string& axis : c.Fw.AxisNames()) {
        if (axis != UpperCase(axis)) continue;
        if (!out.empty()) out += "\r\n";
        out += axis + "=" + hex;
    }
    return c.Ok(out);
}

std::optional<std::string> Inputs(CommandContext& c) {
    if (!c.Argument.empty()) return std::nullopt;
    return c.Ok(ListReply(c.Fw, c.Fw.Inputs));
}

// ".out" lists the outputs, ".out N 0|1" switches output N.
std::optional<std::string> Outputs(CommandContext& c) {
    const std::string& argument = c.Argument;
    std::vector<std::pair<std::string, int>>& outputs = c.Fw.Outputs;
    if (argument.empty()) return c.Ok(ListReply(c.Fw, outputs));
    const int n = std::atoi(argument.c_str());
    const size_t blank = argument.find(' ');
    if (n < 1 || n > int(outputs.size()) || blank == std::string::npos) return c.Error("");
    outputs[size_t(n - 1)].second = std::atoi(argument.c_str() + blank + 1) ? 1 : 0;
    return c.Ok("");
}

// ".err": each axis's position error.
std::optional<std::string> PositionErrors(CommandContext& c) {
    if (!c.Argument.empty()) return std::nullopt;
    std::vector<std::pair<std::string, int>> errors;
    for (const std::string& a : c.Fw.AxisNames())
        if (a == UpperCase(a)) errors.push_back({a, 0});
    return c.Ok(ListReply(c.Fw, errors));
}

// ".HALT" stops everything, ".Go" moves every axis to its target: both accepted.
std::optional<std::string> HaltOrGo(CommandContext& c) {
    if (c.Word == ".GO" && c.Argument.empty())
        for (const auto& [axis, target] : c.Fw.Target)
            c.Fw.Positions[axis] = target;  // all axes reach their targets
    return c.Ok("");
}

// The commands that name one axis: "A" reads, "A=n" sets; jogging and halting are accepted.
std::optional<std::string> AxisCommand(CommandContext& c) {
    Firmware& fw = c.Fw;
    const std::string& word = c.Word;
    const std::string& argument = c.Argument;
    const std::string axis = UpperCase(argument.substr(0, argument.find('=')));
    const size_t eq = argument.find('=');
    const bool setting = eq != std::string::npos;
    const int value = setting ? std::atoi(argument.c_str() + eq + 1) : 0;
    std::map<std::string, int>* setting_table =
        word == ".VEL"                        ? &fw.Velocity
        : word == ".ACC"                      ? &fw.Acceleration
        : word == ".FLI" || word == ".FLIMIT" ? &fw.ForwardLimit
        : word == ".RLI" || word == ".RLIMIT" ? &fw.ReverseLimit
        : word == ".ABS"                      ? &fw.Target
                                              : nullptr;
    if (!c.HasAxis(axis)) return c.Error("");
    if (word == ".STA") return c.Ok(Hex4(fw.AxisStatus));
    if (!setting_table) return c.Ok("");  // jog direction and halt: accepted
    if (setting) {
        (*setting_table)[axis] = value;
        return c.Ok("");
    }
    const auto it = setting_table->find(axis);
    const int fallback = setting_table == &fw.Velocity       ? 5000
                         : setting_table == &fw.Acceleration ? 20000
                                                             : 0;
    return c.Ok(std::to_string(it == setting_table->end() ? fallback : it->second));
}

// ".pos": in Text mode NAME=value lines, else the values separated by blanks (hexadecimal in
// Hex mode); an optional axis the robot lacks answers "_NA".
std::optional<std::string> Positions(CommandContext& c) {
    const Firmware& fw = c.Fw;
    std::string out;
    for (const std::string& axis : fw.AxisNames()) {
        const bool available = axis == UpperCase(axis) && fw.Positions.count(axis);
        std::string value = "_NA";
        if (available) {
            const int v = fw.Positions.at(axis);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", unsigned(v));
            value = fw.InfoMode == 2 ? std::string(hex) : std::to_string(v);
        }
        if (!out.empty()) out += fw.InfoMode == 3 ? "\r\n" : " ";
        out += fw.InfoMode == 3 ? axis + "=" + value : value;
    }
    return c.Ok(out);
}

}  // namespace

void AddMotionCommands(CommandTable& table) {
    table.Add(".STO", Stop);
    table.Add("STP_", Stop);
    table.Add("SON_", Servo);
    table.Add("SOF_", Servo);
    table.Add("STA_", StatusWord);
    table.Add("STA", AxisStatusList);
    table.Add(".IN", Inputs);
    table.Add(".OUT", Outputs);
    table.Add(".ERR", PositionErrors);
    table.Add(".HALT", HaltOrGo);
    table.Add(".GO", HaltOrGo);
    for (const char* word : {".VEL", ".ACC", ".FLI", ".FLIMIT", ".RLI", ".RLIMIT", ".ABS", ".FOR",
                             ".REV", ".HAL", ".STA"})
        table.Add(word, AxisCommand);
    table.Add(".POS", {FirmwareKind::Korvexia, FirmwareKind::Framework}, Positions);
}

}  // namespace orbiqa::sim
