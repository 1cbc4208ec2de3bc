/*
 * Renders a decoded error log in two forms: a text report for people and JSON for programs.
 * ErrorReportText runs ErrorBlockText once per error, and Indented lines up the multi-line
 * explanations under their hex values. ErrorReportJson runs ErrorBlockJson once per error, and
 * JsonString and JsonLines turn strings and multi-line explanations into JSON. Both block
 * functions take their columns from the log (at most five, and no more than AxisCount) and their
 * explanations from the ErrorText functions. Because a block needs only the log and one error, a
 * report can be written block by block while the log is still being read.
 */
#include "errors/ErrorReport.h"

#include <cstdio>

namespace orbiqa {

namespace {

// Continuation lines of a multi-line explanation, indented under its first line.
std::string Indented(const std::string& text, const std::string& indent) {
    // Empty text gives an empty string, so a value without an explanation gets nothing after it.
    // Otherwise the result starts with two spaces as a gap after the value. Carriage returns are
    // dropped and each newline is followed by indent, so "A\r\nB" becomes two spaces, "A", a
    // newline, the indent, then "B".
    if (text.empty()) return {};
    std::string out = "  ";
    for (char c : text) {
        if (c == '\r') continue;
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // The bytes are read unsigned so that the range test below sees 0x80 to 0xFF as large values
    // and not as negative chars.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x80) {
                    // Log bytes are 8-bit text: each byte is its Latin-1 character.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

std::string ErrorBlockText(const TErrorLog& log, const ErrorInfo& e, int64_t number, int64_t total) {
    // Example: number 2, total 5, an empty Time, StartPos 120 and Complete give "Error 2 of 5 (at
    // character 120)".
    std::string out = "Error " + std::to_string(number) + " of " + std::to_string(total) + " (" +
                      (e.Time.empty() ? "" : e.Time + ", ") + "at character " + std::to_string(e.StartPos) +
                      (e.Complete ? ")\n" : "; incomplete: the block ends before its encoder line)\n");
    out += "  Error code   " + std::to_string(e.EC) + "  " + ErrorTextEc(e.EC, e.RC) + "\n";
    out += "  Axis         " + ErrorAxisText(e.EA) + "\n";
    char rc[16];
    // The reason is shown as upper-case hex of its unsigned 32-bit value, so an RC of -1 prints as
    // FFFFFFFF; the JSON form keeps the signed decimal.
    std::snprintf(rc, sizeof rc, "%X", uint32_t(e.RC));
    out += "  Reason       " + std::string(rc) + "\n";
    out += "  Line         " + std::to_string(e.EL) + "\n";
    out += "  Controller   " + Hex8(e.CtrlStat);
    // Only board 628 gets a decoded controller status; on other boards the hex value stands alone.
    if (e.Board == 628) out += Indented(ErrorText628(e.CtrlStat), std::string(25, ' '));
    out += "\n";
    // At most five axis columns, and no more than the log reports, each under its caption from
    // GroupCaption.
    for (int column = 0; column < log.AxisCount && column < 5; ++column) {
        const int32_t sta = ErrorInfo::At(e.Sta, column), hws = ErrorInfo::At(e.Hws, column);
        out += "  " + log.GroupCaption[column] + "\n";
        out += "    status     " + Hex8(sta) + Indented(ErrorTextSta(sta), std::string(27, ' ')) + "\n";
        out += "    hardware   " + Hex8(hws) + Indented(ErrorTextHws(hws), std::string(27, ' ')) + "\n";
        out += "    position   " + std::to_string(ErrorInfo::At(e.Pos, column)) + "  error " +
               std::to_string(ErrorInfo::At(e.Err, column)) + "  encoder " + std::to_string(ErrorInfo::At(e.Enc, column)) +
               "\n";
    }
    // The closing blank line separates one block from the next.
    return out + "\n";
}

std::string ErrorReportText(const TErrorLog& log) {
    std::string out;
    const size_t total = log.Errors.size();
    for (size_t i = 0; i < total; ++i) out += ErrorBlockText(log, log.Errors[i], int64_t(i + 1), int64_t(total));
    // This is reached only when the loop added nothing, so the sentence replaces an empty report.
    if (total == 0) out = "No errors in this log.\n";
    return out;
}

namespace {

// A text of several lines as a JSON array of its lines.
std::string JsonLines(const std::string& text) {
    std::string out = "[";
    // A separator goes before every element but the first: out holds just "[" until an element is
    // added.
    for (const std::string& line : SplitLines(text)) out += (out.size() > 1 ? ", " : "") + JsonString(line);
    return out + "]";
}

}  // namespace

std::string ErrorBlockJson(const TErrorLog& log, const ErrorInfo& e) {
    std::string out = "{\"ec\": " + std::to_string(e.EC) + ", \"ea\": " + std::to_string(e.EA) +
                      ", \"rc\": " + std::to_string(e.RC) + ", \"el\": " + std::to_string(e.EL) +
                      ", \"board\": " + std::to_string(e.Board) + ", \"ctrlStat\": " + std::to_string(e.CtrlStat) +
                      ", \"ecText\": " + JsonString(ErrorTextEc(e.EC, e.RC)) +
                      ", \"ctrlText\": " + JsonLines(e.Board == 628 ? ErrorText628(e.CtrlStat) : std::string()) +
                      ", \"time\": " + JsonString(e.Time) + ", \"at\": " + std::to_string(e.StartPos) +
                      ", \"complete\": " + (e.Complete ? "true" : "false") +
                      ", \"axes\": [";
    // Same column limit as the text block: per axis, the caption, the raw status words with their
    // explanations, and the three positions.
    for (int column = 0; column < log.AxisCount && column < 5; ++column) {
        const int32_t sta = ErrorInfo::At(e.Sta, column), hws = ErrorInfo::At(e.Hws, column);
        out += column ? ", " : "";
        out += "{\"caption\": " + JsonString(log.GroupCaption[column]) + ", \"sta\": " + std::to_string(sta) +
               ", \"staText\": " + JsonLines(ErrorTextSta(sta)) + ", \"hws\": " + std::to_string(hws) +
               ", \"hwsText\": " + JsonLines(ErrorTextHws(hws)) + ", \"pos\": " + std::to_string(ErrorInfo::At(e.Pos, column)) +
               ", \"err\": " + std::to_string(ErrorInfo::At(e.Err, column)) +
               ", \"enc\": " + std::to_string(ErrorInfo::At(e.Enc, column)) + "}";
    }
    return out + "]}";
}

std::string ErrorReportJson(const TErrorLog& log) {
    std::string out = "[";
    // Each object goes on its own line after a newline and a space, with a comma before every one
    // but the first; an empty log gives "[]" and a newline.
    for (size_t i = 0; i < log.Errors.size(); ++i) out += (i ? ",\n " : "\n ") + ErrorBlockJson(log, log.Errors[i]);
    return out + (log.Errors.empty() ? "]\n" : "\n]\n");
}

}  // namespace orbiqa
