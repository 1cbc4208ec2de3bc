/*
 * Turns a controller's error log into ErrorInfo records and explains their numbers. Text comes in
 * through FindErrors or PrepareLog, which call Begin, then Read once per line, then Finish. Read
 * works out each line's offset and hands the line to ReadLine, which picks a branch by the line's
 * prefix and updates the shared Working record. An "Error:" line hands the previous block over and
 * opens the next one, and an encoder line closes the block as complete. CloseBlock passes the
 * record to OnBlock when that is set, or else overwrites the slot pushed for it in Errors.
 */
#include "errors/ErrorLog.h"

#include <cstdio>

#include "base/TextFile.h"


namespace orbiqa {

namespace {

// In AxisName order: the same strings are matched as item prefixes and used in group captions.
const char* const AxisText[AxisNameCount] = {"T", "R", "R1", "R2", "Z", "Y", "K", "C", "V1"};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The value up to the next blank, removed from rest (with the blanks and "=" after it).
std::string TakeValue(std::string& rest, const char* stops = " ") {
    // With no stop character the whole of rest is the value and rest becomes empty; ReadLine
    // appends a blank to each line so that a stop is normally found.
    const size_t end = rest.find_first_of(stops);
    std::string value = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    return value;
}

// Accepts an optional sign and then digits only; on failure value is left unchanged. The loop
// allows 2147483648 so that "-2147483648" passes, and the check after negation rejects
// "2147483648".
bool Decimal(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') negative = text[i++] == '-';
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Stopping here keeps a long run of digits from overflowing v.
        if (v > 2147483648LL) return false;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL) return false;
    value = int32_t(v);
    return true;
}

// "0x" + text as a 32-bit number (values above 0x7FFFFFFF wrap to negative, as stored words do).
bool Hexadecimal(const std::string& text, int32_t& value) {
    // Leading zeros do not count toward the eight-digit limit: "0000000012345678" is accepted, and
    // a string of only zeros reads as 0.
    const size_t significant = text.find_first_not_of('0');
    if (text.empty() || (significant != std::string::npos && text.size() - significant > 8)) return false;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // At most eight significant digits fit in uint32_t, so v cannot overflow; "FFFFFFFF"
        // yields -1.
        v = v * 16 + uint32_t(d);
    }
    value = int32_t(v);
    return true;
}

std::string JoinLines(const std::vector<const char*>& texts) {
    std::string out;
    for (const char* t : texts) {
        if (!out.empty()) out += "\r\n";
        out += t;
    }
    return out;
}

// Shifting the unsigned value keeps bit 31 well defined.
bool Bit(int32_t word, int bit) { return (uint32_t(word) >> bit) & 1u; }

}  // namespace

std::string RemoveSpace(const std::string& text) {
    const size_t first = text.find_first_not_of(" =");
    return first == std::string::npos ? std::string() : text.substr(first);
}


// Kinds 0, 1 and 2 reset every column to -1, the hidden one, and build the base layout. Kinds 10,
// 20 and 30 append a column. Example: kind 0 then 10 gives K column 3 and caption 3; a further 20
// gives C column 4 and caption 4; a third add is refused once AxisCount is 5.
void TErrorLog::SetAxisLayout(int kind) {
    if (kind == 0 || kind == 1 || kind == 2) {
        for (int& c : AxisColumn) c = -1;
        AxisColumn[axT] = 0;
        GroupCaption[0] = "Axis T";
        if (kind == 1) {
            // In the dual-arm layout, R and R1 share column 1.
            AxisColumn[axR1] = AxisColumn[axR] = 1;
            AxisColumn[axR2] = 2;
            AxisColumn[axZ] = 3;
            GroupCaption[1] = "Axis R1";
            GroupCaption[2] = "Axis R2";
            GroupCaption[3] = "Axis Z";
            AxisCount = 4;
        } else {
            AxisColumn[axR] = 1;
            AxisColumn[axZ] = 2;
            GroupCaption[1] = "Axis R";
            GroupCaption[2] = "Axis Z";
            AxisCount = 3;
            if (kind == 2) {
                AxisColumn[axY] = 3;
                GroupCaption[3] = "Axis Y";
                AxisCount = 4;
            }
        }
        return;
    }
    const AxisName added = kind == 10 ? axK : kind == 20 ? axC : kind == 30 ? axV1 : AxisNameCount;
    // AxisCount is -1 after construction and after Begin, so an added axis is ignored until a base
    // kind has set the columns; unknown kinds do nothing.
    if (added == AxisNameCount || AxisCount >= 5 || AxisCount < 0) return;
    AxisColumn[added] = AxisCount;
    GroupCaption[AxisCount == 3 ? 3 : 4] = std::string("Axis ") + AxisText[added];
    AxisCount += 1;
}

void TErrorLog::ReadLine(const std::string& raw, int32_t offset, int32_t next) {
    const std::string line = raw + " ";
    ErrorInfo& w = Working;
    // The items of a line in whatever order the controller wrote them, each name once: the
    // name that starts the rest of the line (the longest, so "R1" is no "R") is read next.
    auto axisItems = [&](std::string rest, ErrorInfo::Axes& target, bool hex, bool setsEnd, bool& readAny) {
        bool seen[AxisNameCount] = {};
        for (;;) {
            int name = -1;
            for (int candidate = 0; candidate < AxisNameCount; ++candidate)
                if (!seen[candidate] && StartsWith(rest, AxisText[candidate]) &&
                    (name < 0 || std::string(AxisText[candidate]).size() > std::string(AxisText[name]).size()))
                    name = candidate;
            if (name < 0) break;
            seen[name] = true;
            // This skips two characters, or three for V1, and RemoveSpace then drops any "=" or
            // blanks still in front, so both "T=5" and "R1=5" reach the value.
            rest = RemoveSpace(rest.substr(name == axV1 ? 3 : 2));
            int32_t value;
            if (!(hex ? Hexadecimal(TakeValue(rest), value) : Decimal(TakeValue(rest), value))) return std::string();
            rest = RemoveSpace(rest);
            // An axis that has no column is written to the hidden slot, because At maps column -1
            // to index 0.
            ErrorInfo::At(target, AxisColumn[name]) = value;
            readAny = true;
            // Only on the encoder line do Z, Y, K, C or V1 items stretch the block's end to the
            // start of the next line.
            if (setsEnd && (name == axZ || name == axY || name == axK || name == axC || name == axV1)) w.EndPos = next;
        }
        return rest;
    };
    bool readAny = false;
    if (StartsWith(line, "Error:")) {
        // The working record goes on from the block before: a value this block does not
        // carry keeps the earlier one.
        CloseBlock();
        BlockOpen = true;
        w.Complete = false;
        const size_t at = raw.find(" at ");
        // The time is looked for in raw and trimmed on both sides; RemoveSpace also drops a
        // leading "=".
        w.Time = at == std::string::npos ? std::string() : RemoveSpace(raw.substr(at + 4));
        while (!w.Time.empty() && w.Time.back() == ' ') w.Time.pop_back();
        w.StartPos = offset;
        w.EndPos = next;
        // Without OnBlock, a copy goes in now so that the block has its slot in Errors even if it
        // is cut short; CloseBlock later overwrites Errors.back().
        if (!OnBlock) Errors.push_back(w);
        std::string rest = RemoveSpace(line.substr(6));
        struct Item {
            const char* name;
            int32_t* field;
            bool hex;
        } items[] = {{"EC", &w.EC, false}, {"EA", &w.EA, false}, {"RC", &w.RC, true}, {"EL", &w.EL, false}};
        for (const Item& item : items) {
            if (!StartsWith(rest, item.name)) continue;
            rest = RemoveSpace(rest.substr(2));
            int32_t value;
            if (!(item.hex ? Hexadecimal(TakeValue(rest), value) : Decimal(TakeValue(rest), value))) return;
            *item.field = value;
            rest = RemoveSpace(rest);
        }
    } else if (StartsWith(line, "STA(axis):")) {
        if (!LayoutSet) {
            // The first axis-status line decides the columns for the whole text.
            LayoutSet = true;
            // K, C and V1 are appended in that order, whatever their order on the line.
            SetAxisLayout(line.find("R1=") != std::string::npos ? 1 : line.find("Y=") != std::string::npos ? 2 : 0);
            if (line.find("K=") != std::string::npos) SetAxisLayout(10);
            if (line.find("C=") != std::string::npos) SetAxisLayout(20);
            if (line.find("V1=") != std::string::npos) SetAxisLayout(30);
        }
        axisItems(RemoveSpace(line.substr(10)), w.Sta, true, false, readAny);
    } else if (StartsWith(line, "HWS(devic):")) {
        std::string rest = axisItems(RemoveSpace(line.substr(11)), w.Hws, true, false, readAny);
        int32_t value;
        // Both "628" and "952" record board 628. The four characters skipped are the number and
        // one separator, and std::min stops substr from throwing on a short rest. The status value
        // ends at "/" or a blank.
        if (StartsWith(rest, "628") || StartsWith(rest, "952")) {
            rest = rest.substr(std::min<size_t>(4, rest.size()));
            if (Hexadecimal(TakeValue(rest, "/ "), value)) {
                w.CtrlStat = value;
                w.Board = 628;
            }
        } else if (StartsWith(rest, "749")) {
            rest = rest.substr(std::min<size_t>(4, rest.size()));
            if (Hexadecimal(TakeValue(rest), value)) {
                w.CtrlStat = value;
                w.Board = 749;
            }
        }
    } else if (StartsWith(line, "POS(units):")) {
        axisItems(RemoveSpace(line.substr(11)), w.Pos, false, false, readAny);
    } else if (StartsWith(line, "ERR(enc.c):")) {
        axisItems(RemoveSpace(line.substr(11)), w.Err, false, false, readAny);
    } else if (StartsWith(line, "ENC(enc.c):")) {
        axisItems(RemoveSpace(line.substr(11)), w.Enc, false, true, readAny);
        // An encoder line closes the block only if it held an axis item and a block is open.
        if (readAny && BlockOpen) {
            w.Complete = true;
            CloseBlock();
        }
    } else if (StartsWith(line, "INP(syst):") || StartsWith(line, "OUT(syst):")) {
        // Input and output lines only stretch the block's end; lines with any other prefix are
        // ignored.
        w.EndPos = next;
    }
}

void TErrorLog::CloseBlock() {
    // BlockOpen is set only after the "Error:" branch has pushed, so Errors.back() exists here
    // whenever OnBlock is unset.
    if (!BlockOpen) return;
    BlockOpen = false;
    if (OnBlock) OnBlock(Working);
    else Errors.back() = Working;
}

void TErrorLog::Begin() {
    // AxisCount stays -1 until the first axis-status line sets the layout.
    AxisCount = -1;
    Errors.clear();
    Current = -1;
    LineStarts.clear();
    Working = ErrorInfo{};
    BlockOpen = false;
    LayoutSet = false;
    Offset = 0;
}

void TErrorLog::Read(const std::string& line) {
    if (!OnBlock) LineStarts.push_back(Offset);
    // Each line end counts as two characters whether or not the line had one. Example: lines "ab"
    // and "c" start at 0 and 4, and TextLength comes to 7.
    const int32_t next = Offset + int32_t(line.size()) + 2;
    ReadLine(line, Offset, next);
    Offset = next;
}

void TErrorLog::Finish() {
    // A block still open here is handed over cut short, with Complete false. Current becomes the
    // last index, or -1 when no block was found.
    CloseBlock();
    TextLength = Offset;
    Current = int(Errors.size()) - 1;
}

void TErrorLog::FindErrors(const std::vector<std::string>& lines) {
    Begin();
    LineStarts.reserve(lines.size());
    for (const std::string& line : lines) Read(line);
    Finish();
}

int64_t TErrorLog::CountBlocks(QIODevice& in) {
    int64_t count = 0;
    ReadTextLinesFrom(in, [&count](const std::string& line) {
        // Only the "Error:" prefix is tested, so no block is decoded.
        if (line.rfind("Error:", 0) == 0) ++count;
        return true;
    });
    return count;
}

// Offsets in Log count two characters per line end, as Read does, while Starts index the compacted
// text, where each line end is one LF.
PreparedLog PrepareLog(std::string bytes, const std::atomic<bool>* cancel, const std::function<void(int)>& progress) {
    PreparedLog out;
    bytes = WithoutBlockPadding(std::move(bytes));
    const size_t size = bytes.size();
    out.Starts.push_back(0);
    out.Log.Begin();
    // Line ends become single LFs in place: the text shrinks as it is read, never grows.
    std::string line;
    size_t write = 0, lineStart = 0, nextCheck = 0;
    for (size_t read = 0; read < size; ++read) {
        // Cancel and progress are checked once per 1 MiB read. The loop runs only when size is
        // above 0, so the division cannot be by zero. Example: 3 MiB read of 6 MiB reports 500.
        if (read >= nextCheck) {
            if (cancel && *cancel) {
                out.Cancelled = true;
                return out;
            }
            if (progress) progress(int(read * 1000 / size));
            nextCheck = read + (1 << 20);
        }
        const char c = bytes[read];
        if (c != '\r' && c != '\n') {
            bytes[write++] = c;
            continue;
        }
        line.assign(bytes, lineStart, write - lineStart);
        out.Log.Read(line);
        // CR LF makes one line end, and a lone CR or a lone LF also ends a line, so write never
        // passes read.
        if (c == '\r' && read + 1 < size && bytes[read + 1] == '\n') ++read;
        bytes[write++] = '\n';
        lineStart = write;
        out.Starts.push_back(int32_t(write));
    }
    // A last line without a line end is still read.
    if (lineStart < write) {
        line.assign(bytes, lineStart, write - lineStart);
        out.Log.Read(line);
    } else if (write > 0) {
        // A text that ends with a line end has no empty line after it.
        --write;
        out.Starts.pop_back();
    }
    bytes.resize(write);
    out.Text = std::move(bytes);
    out.Log.Finish();
    if (progress) progress(1000);
    return out;
}

// --- Explanations --------------------------------------------------------------------------

std::string ErrorTextEc(int32_t ec, int32_t rc) {
    // For -13, RC bit 0x1000 is tested before 0x2000; for -1, the whole RC value picks the text.
    switch (ec) {
        case -121: return "User-requested (Ctrl-C) break";
        case -93: return "Invalid Trajectory requested";
        case -91: return "Servo loop broken";
        case -90: return "Controller to servo device communication error";
        case -13:
            if (rc & 0x1000) return "Missing DSP Configuration";
            if (rc & 0x2000) return "Invalid DSP Configuration";
            return "Unable to turn servo loop on";
        case -1:
            if (rc == 7) return "Software limit violated";
            if (rc == 16) return "Guard condition met (wafer lost during transport)";
            return "Unknown error -1: Reason " + std::to_string(rc);
        default: return "Unknown error: " + std::to_string(ec);
    }
}

std::string ErrorTextSta(int32_t word) {
    // Texts come out in table order, joined by CR LF; a word of 0 gives an empty string.
    static const std::pair<int, const char*> table[] = {
        {0, "Wait for next index latching"}, {1, "Forward limit reached"}, {2, "Reverse limit reached"},
        {3, "Index pulse detected"}, {5, "Exceeding position error"}, {7, "Motor OFF"},
        {8, "Multiple latches, and more are present"}, {9, "Stop caused by position error"},
        {10, "Axis on target position"}, {11, "Velocity mode"}, {16, "User command error"},
        {17, "Macro execution error"}, {18, "Emergency stop pressed"}, {19, "Hardware servo loop error"},
        {23, "Guard condition evaluates to false"}, {27, "User macro is running"},
        {28, "628r board at GFault condition"}, {29, "User wants a break"}, {30, "No initialization of boards"},
        {31, "System has no power"}};
    std::vector<const char*> texts;
    for (const auto& [bit, text] : table)
        if (Bit(word, bit)) texts.push_back(text);
    return JoinLines(texts);
}

std::string ErrorTextHws(int32_t word) {
    struct Row {
        const char* text;
        std::vector<int> set, clear;
        bool fiveOrSix;  // also needs bit 5 or bit 6
    };
    static const Row withBit16[] = {
        {"Servo On", {3, 10}, {4}, false},       {"Axis Off", {3}, {4, 10}, false},
        {"Stopped", {0, 4, 8}, {3, 10}, true},   {"Overload", {0, 4, 8}, {3, 5, 6, 10}, false},
        {"Encoder Error", {0, 4, 6}, {3, 5, 8, 10}, false}, {"Position Error", {0, 3, 4}, {10}, false}};
    static const Row withoutBit16[] = {
        {"Axis Off", {0, 3, 5, 6, 8}, {10}, false},
        {"ErrHALL", {0}, {8, 10}, false},
        {"ErrEEPROM", {8}, {0, 10}, false},
        {"Axis OFF\r\nSystem Stop", {0, 3, 6, 8}, {5, 10}, false},
        {"Axis OFF\r\nSystem Stop", {0, 4, 5, 8}, {3, 6, 10}, false}};
    std::string result;
    // A row matches when all of its set bits are 1 and all of its clear bits are 0. A later
    // matching row overrides an earlier one. Example: bits 0, 3, 4 and 16 match only "Position
    // Error".
    auto test = [&](const Row& row) {
        for (int b : row.set)
            if (!Bit(word, b)) return false;
        for (int b : row.clear)
            if (Bit(word, b)) return false;
        return !row.fiveOrSix || Bit(word, 5) || Bit(word, 6);
    };
    if (Bit(word, 16)) {
        for (const Row& row : withBit16)
            if (test(row)) result = row.text;
    } else {
        for (const Row& row : withoutBit16)
            if (test(row)) result = row.text;
    }
    if (result.empty() && word != 0) {
        // A combination no row explains: the technician is told which bits are set.
        result = "Unexplained bits:";
        // Bit 16 is listed too when it is set.
        for (int b = 0; b < 32; ++b)
            if (Bit(word, b)) result += " " + std::to_string(b);
    }
    return result;
}

std::string ErrorText628(int32_t word) {
    // The board's other texts ("Motor Power Off", "Power Drop", "No Motor Power") have no bit
    // of the word that selects them, so they are not shown.
    std::vector<const char*> texts;
    if (!Bit(word, 22)) texts.push_back("Servo Reset");
    if (Bit(word, 12) || Bit(word, 20)) texts.push_back("Emergency Stop");
    if (Bit(word, 13)) texts.push_back("Ac Down");
    if (Bit(word, 10)) texts.push_back("Output Short");
    if (Bit(word, 11) && Bit(word, 19)) texts.push_back("Motor Short");
    // Bit 19 alone gives "Overheat"; with bit 11 also set, "Motor Short" comes before it.
    if (Bit(word, 19)) texts.push_back("Overheat");
    return JoinLines(texts);
}

std::string ErrorAxisText(int32_t ea) {
    static const char letters[] = "TRZKY";
    std::string text = std::to_string(ea) + " (";
    // A negative ea shows "T" and an ea above 4 shows empty parentheses: -1 gives "-1 (T)", and 7
    // gives "7 ()".
    if (ea <= 4) text += letters[ea < 0 ? 0 : ea];
    return text + ")";
}

std::string Hex8(int32_t value) {
    char buffer[16];
    // The cast to uint32_t prints negatives as their 32-bit pattern: -1 gives "FFFFFFFF".
    std::snprintf(buffer, sizeof buffer, "%08X", uint32_t(value));
    return buffer;
}

}  // namespace orbiqa
