// What the diagnostics window shows and how it keeps it fresh: the axes, inputs and outputs a
// target names, refreshed on a timer one page (or one section of the "All" page) a tick. The
// window draws these rows; all talking to the target happens here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbiqa {

class TConnectionObject;

struct DiagnosticRow {
    enum Image { None = -1, Off = 0, On = 1, Axis = 3, Missing = 5 };
    DiagnosticRow() = default;
    explicit DiagnosticRow(std::string caption) : Caption(std::move(caption)) {}
    std::string Caption;
    int Image = None;
    std::string Position;  // axes only
    std::string Error;
    int Reply = -1;  // an axis's place in the position reply
};

class TDiagnosticsModel {
public:
    // The pages by the number that selects what a tick refreshes.
    enum Page { InputsPage = 0, OutputsPage = 1, AxesPage = 2, AllPage = 3 };
    // What RefreshRows reads.
    enum Kind { InputsKind = 0, OutputsKind = 1, AxesKind = 2 };
    static constexpr const char* AxesHeader = "  ______ AXES ______";
    static constexpr const char* InputsHeader = "  ______ INPUTS ______";
    static constexpr const char* OutputsHeader = "  ______ OUTPUTS ______";

    std::vector<DiagnosticRow> Axes, Inputs, Outputs, All;
    int FirstAxisRow = 0;
    int FirstInputRow = 0;
    int FirstOutputRow = 0;
    int AllPageTurn = 0;
    bool Stopped = false;  // the target refused a query: no more ticks until Run
    // The last tick's ping got no reply: the lists stay as they were, and are learnt anew
    // once the target answers again.
    bool Silent = false;
    static constexpr int PingMs = 300;  // the ping's wait for its prompt
    // The axes (0-based) whose position the last refresh of axes read; an axis that gave
    // none kept its row as it was and is not among them.
    std::vector<int> AxesRead;

    void Clear();
    // Learns the target's axes, inputs and outputs; false (Stopped) when the target refuses.
    bool BuildLists(TConnectionObject& c);
    // Refreshes count rows of rows from first with the values of one query kind.
    void RefreshRows(TConnectionObject& c, int kind, std::vector<DiagnosticRow>& rows, int count, int first);
    // One timer tick on the given page: a target that lost its prompt (restarted, silent)
    // is learnt anew; else the page is refreshed. False when the timer must stay off.
    bool Tick(TConnectionObject& c, int page);

    // The output a row of a list names, when it is one: in the "All" list only rows of the
    // outputs section up to 255 count. The number is the caption up to the first ":" (or
    // blank, or comma); nullopt when it does not start with one.
    bool IsOutputRow(int page, int row) const;
    static std::optional<int> OutputNumber(const std::string& caption);
    // Flips the output of a row: sends ".out N 0" for a lit row, ".out N 1" else, and
    // changes the row's image. False when the caption names no output (nothing is sent).
    bool FlipOutput(TConnectionObject& c, DiagnosticRow& row);
};

}  // namespace orbiqa
