// Commands that work the serial line itself: a long output and a change of line rate.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "CommandContext.h"
#include "CommandTable.h"
#include "base/TextUtils.h"

namespace orbiqa::sim {

namespace {

// A long output, as a trace or listing prints: n lines (3000 when not given).
std::optional<std::string> Trace(CommandContext& c) {
    const std::string& argument = c.Argument;
    const int n =
        argument.empty() ? 3000 : std::max(0, std::min(1000000, std::atoi(argument.c_str())));
    std::string out;
    out.reserve(size_t(n) * 48);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) out += "\r\n";
        out += "trace " + std::to_string(i) + ": T=" + std::to_string(1000 + i) +
               " R=" + std::to_string(3500 - i);
    }
    return c.Ok(out);
}

// "pconfig HOST:rate": accepted at the current rate; the line changes after the answer.
std::optional<std::string> LineRate(CommandContext& c) {
    if (UpperCase(c.Line).rfind("PCONFIG HOST:", 0) != 0) return std::nullopt;
    const int rate = std::atoi(c.Line.c_str() + 13);
    static const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (std::find(std::begin(rates), std::end(rates), rate) == std::end(rates)) return c.Error("");
    c.Fw.RequestedRate = rate;
    return c.Ok("");
}

}  // namespace

void AddLineCommands(CommandTable& table) {
    table.Add("TRACE", Trace);
    table.Add("PCONFIG", LineRate);
}

}  // namespace orbiqa::sim
