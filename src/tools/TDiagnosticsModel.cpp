#include "tools/TDiagnosticsModel.h"

#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"
#include "tools/ToolReplies.h"

namespace orbiqa {

void TDiagnosticsModel::Clear() {
    Axes.clear();
    Inputs.clear();
    Outputs.clear();
    All.clear();
}

bool TDiagnosticsModel::BuildLists(TConnectionObject& c) {
    auto fail = [this] {
        Stopped = true;
        return false;
    };
    if (c.TargetKind != tkKorvexia) {
        // Asked anew: a controller found again after a restart counts like one never lost.
        const int kind = c.Identify();
        if (kind != tkLegacyPql && kind != tkKorvexia) return fail();
    }
    c.Ping();
    c.SetInfoMode(0, -1);
    if (c.Execute(".info text\r", 0).Body.find('?') != std::string::npos) return fail();
    auto section = [&](const char* header, const char* command, std::vector<DiagnosticRow>& list, int& first) {
        All.emplace_back(header);
        first = int(All.size());
        const std::string reply = c.Execute(command, 0).Body;
        ReplyWords values(reply);
        int place = 0;
        for (const std::string& name : ReplyNames(reply)) {
            values.SkipName();
            // An optional axis the robot lacks answers "_NA" for its position: no row, as
            // the control panel has none for it.
            const bool lacking = &list == &Axes && values.Next() == "_NA";
            if (!lacking) {
                list.emplace_back(name);
                list.back().Reply = place;
                All.push_back(list.back());
            }
            ++place;
        }
    };
    section(AxesHeader, ".pos\r", Axes, FirstAxisRow);
    section(InputsHeader, ".in\r", Inputs, FirstInputRow);
    section(OutputsHeader, ".out\r", Outputs, FirstOutputRow);
    for (size_t i = 0; i < Axes.size(); ++i) {
        for (DiagnosticRow* row : {&Axes[i], &All[size_t(FirstAxisRow) + i]}) {
            row->Position = row->Error = "0";
            row->Image = DiagnosticRow::Axis;
        }
    }
    c.Execute(".info n\r", 0);
    AllPageTurn = 0;
    return true;
}

void TDiagnosticsModel::RefreshRows(TConnectionObject& c, int kind, std::vector<DiagnosticRow>& rows, int count,
                                    int first) {
    static const char* const commands[] = {".in\r", ".out\r", ".pos\r"};
    const std::string reply = c.Execute(commands[kind], 1000).Body;
    const std::string errors = kind == AxesKind ? c.Execute(".err\r", 1000).Body : std::string();
    if (kind == AxesKind) AxesRead.clear();
    if (!c.IsOpen()) {
        // The device went away: the rows keep what they showed, and the polling ends.
        Stopped = true;
        return;
    }
    if (reply.empty()) return;  // no reading this time: nothing to change
    if (reply.find('?') != std::string::npos) {
        Stopped = true;
        return;
    }
    ReplyWords values(reply);
    const ReplyWords errorWords(errors);
    const bool named = values.Named();
    // The axes' values by their place in the reply: rows are kept only for the axes the
    // robot has.
    auto everyValue = [](ReplyWords words) {
        std::vector<std::string> out;
        for (;;) {
            words.SkipName();
            std::string word = words.Next();
            if (word.empty()) return out;
            out.push_back(std::move(word));
        }
    };
    const std::vector<std::string> positions = kind == AxesKind ? everyValue(values) : std::vector<std::string>{};
    const std::vector<std::string> errorTexts = kind == AxesKind ? everyValue(errorWords) : std::vector<std::string>{};
    for (int i = 0; i < count && first + i < int(rows.size()); ++i) {
        DiagnosticRow& row = rows[size_t(first + i)];
        if (kind == AxesKind) {
            const size_t place = size_t(row.Reply < 0 ? i : row.Reply);
            const std::string position = place < positions.size() ? positions[place] : std::string();
            const std::string error = place < errorTexts.size() ? errorTexts[place] : std::string();
            if (!AxisNumber(position)) continue;  // "_NA": the row stays as it was
            row.Position = position;
            if (AxisNumber(error)) row.Error = error;
            AxesRead.push_back(i);
            continue;
        }
        if (named) values.Next();
        else values.SkipNumber();
        const std::string v = values.Next();
        const std::string firstWord = row.Caption.substr(0, row.Caption.find(' '));
        if (v == "0") {
            row.Image = DiagnosticRow::Off;
        } else if (v == "1") {
            row.Image = DiagnosticRow::On;
        } else {
            // An analogue reading, or -1 for an input that has none: the value beside the name.
            row.Image = v == "-1" ? DiagnosticRow::Missing : DiagnosticRow::On;
            row.Caption = firstWord + " " + v;
        }
    }
}

bool TDiagnosticsModel::Tick(TConnectionObject& c, int page) {
    if (!c.IsOpen()) {
        // A device that went away is not learnt anew: the rows keep what they showed.
        Stopped = true;
        return false;
    }
    c.NoReply = false;
    // A short ping each tick: a silent target costs one short wait, not a rebuild of every
    // list at a full reply time-out a command; the wait lets a stop through meanwhile.
    const ExecReply ping = c.ExecuteLong("\r", PingMs);
    if (ping.PromptSeen.empty()) {
        Silent = true;
        return true;  // asked again at the next tick
    }
    if (Silent || !c.Link || ping.PromptSeen != c.Link->Prompt) {
        // Back after a silence (perhaps restarted), or answering in another way.
        Silent = false;
        Clear();
        BuildLists(c);
        if (Stopped) return false;
    }
    switch (page) {
        case InputsPage: RefreshRows(c, InputsKind, Inputs, int(Inputs.size()), 0); break;
        case OutputsPage: RefreshRows(c, OutputsKind, Outputs, int(Outputs.size()), 0); break;
        case AxesPage: RefreshRows(c, AxesKind, Axes, int(Axes.size()), 0); break;
        case AllPage:
            switch (AllPageTurn % 3) {
                case 0: RefreshRows(c, AxesKind, All, int(Axes.size()), FirstAxisRow); break;
                case 1: RefreshRows(c, InputsKind, All, int(Inputs.size()), FirstInputRow); break;
                default: RefreshRows(c, OutputsKind, All, int(Outputs.size()), FirstOutputRow); break;
            }
            ++AllPageTurn;
            break;
        default: break;
    }
    return !Stopped;
}

bool TDiagnosticsModel::IsOutputRow(int page, int row) const {
    if (page == OutputsPage) return row >= 0 && row < int(Outputs.size());
    if (page != AllPage) return false;
    return row >= FirstOutputRow && row < FirstOutputRow + int(Outputs.size()) && row <= 255;
}

std::optional<int> TDiagnosticsModel::OutputNumber(const std::string& caption) {
    std::string rest = caption;
    int number = 0;
    if (!TryStrToInt(NextTokenAt(rest, ':'), number)) return std::nullopt;
    return number;
}

bool TDiagnosticsModel::FlipOutput(TConnectionObject& c, DiagnosticRow& row) {
    const std::optional<int> n = OutputNumber(row.Caption);
    if (!n) return false;
    const bool lit = row.Image == DiagnosticRow::On;
    c.Execute(".out " + std::to_string(*n) + (lit ? " 0\r" : " 1\r"), 0);
    row.Image = lit ? DiagnosticRow::Off : DiagnosticRow::On;
    return true;
}

}  // namespace orbiqa
