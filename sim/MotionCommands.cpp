// Stop, servo and status; inputs, outputs and position errors; the axes and their motion.
#include <cstdio>
#include <functional>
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

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// In Text mode "NAME=value" lines, else the values separated by blanks.
std::string Listed(const Firmware& fw, const std::vector<std::pair<std::string, std::string>>& items) {
    const bool text = fw.InfoMode == 3;
    std::string out;
    for (const auto& [name, value] : items) {
        if (!out.empty()) out += text ? "\r\n" : " ";
        out += text ? name + "=" + value : value;
    }
    return out;
}

// One value per axis of ".pos", in its order; an optional axis the robot lacks reads "_NA".
std::string AxisList(const Firmware& fw, const std::function<std::string(const std::string&)>& value) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& axis : fw.AxisNames()) {
        const bool present = axis == UpperCase(axis) && fw.Positions.count(axis);
        items.push_back({axis, present ? value(axis) : "_NA"});
    }
    return Listed(fw, items);
}

// Inputs and outputs carry their number: "N:NAME=value" in Text mode, else "N:value".
std::string PointList(const Firmware& fw, const std::vector<std::pair<std::string, int>>& points) {
    std::vector<std::pair<std::string, std::string>> items;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string number = std::to_string(i + 1) + ":";
        const std::string value = std::to_string(points[i].second);
        items.push_back({number + points[i].first, fw.InfoMode == 3 ? value : number + value});
    }
    return Listed(fw, items);
}

std::string PositionText(const Firmware& fw, int position) {
    if (fw.InfoMode != 2) return std::to_string(position);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", unsigned(position));
    return hex;
}

// The argument of a command that names one axis: "A" reads, "A=n" sets.
struct AxisArgument {
    std::string Axis;  // upper case
    bool Setting = false;
    std::string Value;
};

AxisArgument ParseAxis(const std::string& argument) {
    AxisArgument a;
    const size_t eq = argument.find('=');
    a.Axis = UpperCase(Trimmed(argument.substr(0, eq)));
    a.Setting = eq != std::string::npos;
    if (a.Setting) a.Value = Trimmed(argument.substr(eq + 1));
    return a;
}

// ".sto", "STP_": every firmware takes a stop, and every axis stands still at once.
std::optional<std::string> Stop(CommandContext& c) {
    ++c.Fw.Stops;
    c.Fw.StopAll();
    return c.Ok("");
}

// "SON_", "SOF_": the servo loops; without them nothing moves.
std::optional<std::string> Servo(CommandContext& c) {
    if (c.Word == "SOF_") c.Fw.StopAll();
    c.Fw.ServoOn = c.Word == "SON_";
    return c.Ok("");
}

// "STA_": the controller's status word.
std::optional<std::string> StatusWord(CommandContext& c) {
    return c.Ok(Hex4(c.Fw.ControllerStatus()));
}

// "STA": the status of each axis the robot has, always as "NAME=XXXX" lines.
std::optional<std::string> AxisStatusList(CommandContext& c) {
    std::string out;
    for (const std::string& axis : c.Fw.PresentAxes()) {
        if (!out.empty()) out += "\r\n";
        out += axis + "=" + Hex4(c.Fw.AxisStatusOf(axis));
    }
    return c.Ok(out);
}

std::optional<std::string> Inputs(CommandContext& c) {
    if (!c.Argument.empty()) return std::nullopt;
    return c.Ok(PointList(c.Fw, c.Fw.Inputs));
}

// ".out" lists the outputs, ".out N 0|1" switches output N.
std::optional<std::string> Outputs(CommandContext& c) {
    std::vector<std::pair<std::string, int>>& outputs = c.Fw.Outputs;
    if (c.Argument.empty()) return c.Ok(PointList(c.Fw, outputs));
    const size_t blank = c.Argument.find(' ');
    int n = 0;
    if (blank == std::string::npos || !TryStrToInt(c.Argument.substr(0, blank), n) || n < 1 ||
        n > int(outputs.size()))
        return c.Error("");
    const std::string value = Trimmed(c.Argument.substr(blank + 1));
    if (value != "0" && value != "1") return c.Error("");
    outputs[size_t(n - 1)].second = value == "1";
    return c.Ok("");
}

// ".pos", ".err", ".vel", ".acc", ".FLI", ".RLI" without an axis: every axis's value.
std::optional<std::string> ValueList(CommandContext& c) {
    Firmware& fw = c.Fw;
    const std::string& w = c.Word;
    return c.Ok(AxisList(fw, [&](const std::string& axis) -> std::string {
        if (w == ".POS") return PositionText(fw, fw.Positions.at(axis));
        if (w == ".ERR") return std::to_string(fw.PositionError(axis));
        if (w == ".VEL") return std::to_string(fw.VelocityOf(axis));
        if (w == ".ACC") return std::to_string(fw.AccelerationOf(axis));
        const std::map<std::string, int>& limits = w == ".FLI" ? fw.ForwardLimit : fw.ReverseLimit;
        const auto it = limits.find(axis);
        return std::to_string(it == limits.end() ? 0 : it->second);
    }));
}

// The commands that name one axis. Reads answer the bare value ("_NA" for an optional axis
// the robot lacks); settings and motion answer the prompt alone.
std::optional<std::string> AxisCommand(CommandContext& c) {
    Firmware& fw = c.Fw;
    const std::string& word = c.Word;
    const bool listing = word == ".POS" || word == ".ERR" || word == ".VEL" || word == ".ACC" ||
                         word == ".FLI" || word == ".RLI";
    if (c.Argument.empty()) {
        if (listing) return ValueList(c);
        if (word == ".GO") return fw.GoAll() ? c.Ok("") : c.Error("");
        if (word == ".HAL") {
            fw.HaltAll();
            return c.Ok("");
        }
        return c.Error("");
    }
    const AxisArgument a = ParseAxis(c.Argument);
    const bool reading = !a.Setting && (listing || word == ".STA" || word == ".ABS");
    if (!c.HasAxis(a.Axis)) return reading && fw.IsAbsentAxis(a.Axis) ? c.Ok("_NA") : c.Error("");

    // Settings: velocity, acceleration, software limits and the target.
    std::map<std::string, int>* table = word == ".VEL"                        ? &fw.Velocity
                                        : word == ".ACC"                      ? &fw.Acceleration
                                        : word == ".FLI" || word == ".FLIMIT" ? &fw.ForwardLimit
                                        : word == ".RLI" || word == ".RLIMIT" ? &fw.ReverseLimit
                                        : word == ".ABS"                      ? &fw.Target
                                                                              : nullptr;
    if (a.Setting) {
        int value = 0;
        if (!table || !TryStrToInt(a.Value, value)) return c.Error("");
        if ((table == &fw.Velocity || table == &fw.Acceleration) && value < 1) return c.Error("");
        fw.UpdateMotion();  // a new velocity or limit holds from now on
        (*table)[a.Axis] = value;
        return c.Ok("");
    }
    if (word == ".POS") return c.Ok(PositionText(fw, fw.Positions.at(a.Axis)));
    if (word == ".ERR") return c.Ok(std::to_string(fw.PositionError(a.Axis)));
    if (word == ".STA") return c.Ok(Hex4(fw.AxisStatusOf(a.Axis)));
    if (word == ".VEL") return c.Ok(std::to_string(fw.VelocityOf(a.Axis)));
    if (word == ".ACC") return c.Ok(std::to_string(fw.AccelerationOf(a.Axis)));
    if (table) {
        // A target never set is where the axis is; a limit never set is none (0).
        const auto it = table->find(a.Axis);
        const int fallback = table == &fw.Target ? fw.Positions.at(a.Axis) : 0;
        return c.Ok(std::to_string(it == table->end() ? fallback : it->second));
    }

    // Motion.
    if (word == ".FOR" || word == ".REV") {
        fw.ArmJog(a.Axis, word == ".FOR" ? 1 : -1);
        return c.Ok("");
    }
    if (word == ".GO") return fw.Go(a.Axis) ? c.Ok("") : c.Error("");
    if (word == ".HAL") {
        fw.Halt(a.Axis);
        return c.Ok("");
    }
    return c.Error("");
}

// ".HALT": every axis brakes to a standstill.
std::optional<std::string> HaltAll(CommandContext& c) {
    c.Fw.HaltAll();
    return c.Ok("");
}

// "SIM_RESTART [ms]": the controller restarts at once; this line, and every line for the
// given time (250 ms without one), gets no answer.
std::optional<std::string> SimRestart(CommandContext& c) {
    int ms = 250;
    if (!c.Argument.empty() && (!TryStrToInt(c.Argument, ms) || ms < 0)) return c.Error("");
    c.Fw.Restart(ms);
    return std::string();
}

// "SIM_POWERCYCLE [ms]": as "SIM_RESTART", quiet for the given time (2000 ms without one),
// then the controller's start-up banner and prompt.
std::optional<std::string> SimPowerCycle(CommandContext& c) {
    int ms = 2000;
    if (!c.Argument.empty() && (!TryStrToInt(c.Argument, ms) || ms < 0)) return c.Error("");
    c.Fw.Restart(ms, true);
    return std::string();
}

// "SIM_NOJOG [A ...]": the axes that may not jog from now on (none without a name).
std::optional<std::string> SimNoJog(CommandContext& c) {
    std::set<std::string> axes;
    std::string rest = c.Argument;
    for (std::string axis = NextToken(rest); !axis.empty(); axis = NextToken(rest)) {
        if (!c.HasAxis(UpperCase(axis))) return c.Error("");
        axes.insert(UpperCase(axis));
    }
    c.Fw.NoJogAxes = axes;
    return c.Ok("");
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
    table.Add(".HALT", HaltAll);
    for (const char* word : {".ERR", ".VEL", ".ACC", ".FLI", ".FLIMIT", ".RLI", ".RLIMIT", ".ABS",
                             ".FOR", ".REV", ".GO", ".HAL", ".STA"})
        table.Add(word, AxisCommand);
    table.Add(".POS", {FirmwareKind::Korvexia, FirmwareKind::Framework}, AxisCommand);
    table.Add("SIM_RESTART", SimRestart);
    table.Add("SIM_POWERCYCLE", SimPowerCycle);
    table.Add("SIM_NOJOG", SimNoJog);
}

}  // namespace orbiqa::sim
