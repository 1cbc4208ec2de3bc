/*
 * Splits the bytes of a text into lines and joins them again, recording the first line end and
 * whether the last line had one; it also streams the lines of a device without holding the whole
 * text.
 */
#include "base/TextFile.h"

#include <QIODevice>

namespace orbiqa {

// "a\nb" gives lines "a" and "b", LineEnd "\n" and FinalLineEnd false; "a\r\n" gives "a" with
// FinalLineEnd true. An empty text gives no lines, keeps the default LineEnd and counts as ending
// in a line end.
TextLines ReadTextLines(const std::string& bytes) {
    TextLines result;
    bool endSeen = false;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        result.Lines.push_back(bytes.substr(start, i - start));
        const bool crLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (!endSeen) result.Layout.LineEnd = crLf ? "\r\n" : std::string(1, bytes[i]);
        endSeen = true;
        if (crLf) ++i;
        start = i + 1;
    }
    if (start < bytes.size()) result.Lines.push_back(bytes.substr(start));
    result.Layout.FinalLineEnd = bytes.empty() || start == bytes.size();
    return result;
}

// Every line but the last gets LineEnd, and the last gets it only with FinalLineEnd; no lines give
// an empty text.
std::string WriteTextLines(const std::vector<std::string>& lines, const TextLayout& layout) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || layout.FinalLineEnd) out += layout.LineEnd;
    }
    return out;
}

std::string WithoutBlockPadding(std::string bytes) {
    const size_t last = bytes.find_last_not_of('\x1A');
    // A text of padding only becomes empty.
    bytes.erase(last == std::string::npos ? 0 : last + 1);
    return bytes;
}

bool ReadTextLinesFrom(QIODevice& in, const std::function<bool(const std::string&)>& line) {
    std::string pending;   // the line so far
    bool skipLf = false;   // the piece before ended with a CR, whose LF may begin this one
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        // A failed read ends the text just as its end would.
        if (n <= 0) break;
        // A CR that closed the previous piece and an LF that opens this one are one line end, not
        // two.
        qint64 i = skipLf && buffer[0] == '\n' ? 1 : 0;
        skipLf = false;
        qint64 start = i;
        for (; i < n; ++i) {
            const char c = buffer[i];
            if (c != '\r' && c != '\n') continue;
            pending.append(buffer + start, size_t(i - start));
            if (!line(pending)) return false;
            pending.clear();
            if (c == '\r' && i + 1 < n && buffer[i + 1] == '\n') ++i;
            else if (c == '\r' && i + 1 == n) skipLf = true;
            start = i + 1;
        }
        pending.append(buffer + start, size_t(n - start));
    }
    // Only the last piece without a line end loses its padding, so "a\n" followed by padding hands
    // over "a" alone.
    pending = WithoutBlockPadding(std::move(pending));
    return pending.empty() || line(pending);
}

}  // namespace orbiqa
