/*
 * Byte-level helpers for the fields, tokens, lines, numbers and names of reply texts; they act on
 * ASCII and leave other bytes as they are. GetField and SplitFields treat a run of separators as
 * one. The token functions cut words off the front of a text they change, and the number helpers
 * give NoValue, -1 or false for what cannot be read.
 */
#include "base/TextUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orbiqa {

namespace {

// Only ASCII letters change.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Punctuation and control bytes are class 0, digits 1, and ASCII letters and every byte from 0x80
// up 2; CompareNames orders by these classes.
int CharClass(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return 1;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80) return 2;
    return 0;
}

}  // namespace

// Field n, counted from 1, between runs of sep; a negative n gives field |n| with the rest of the
// text. sep is put in front so that each round erases up to the next sep and then the whole run.
// With "," the text "a,,b,c" gives "b" for 2 and "b,c" for -2; n = 0 or a field past the end gives
// an empty text.
std::string GetField(const std::string& text, const std::string& sep, int n) {
    if (sep.empty()) return n == 1 || n == -1 ? text : std::string();
    std::string t = sep + text;
    const bool negative = n < 0;
    n = std::abs(n);
    int i = 0;
    do {
        ++i;
        t.erase(0, t.find(sep));
        while (t.compare(0, sep.size(), sep) == 0) t.erase(0, sep.size());
    } while (i != n && t.find(sep) != std::string::npos);
    if (i != n) return {};
    const size_t at = t.find(sep);
    if (at == std::string::npos || negative) return t;
    return t.substr(0, at);
}

std::vector<std::string> SplitFields(const std::string& text, const std::string& sep) {
    std::vector<std::string> fields;
    if (sep.empty()) {
        if (!text.empty()) fields.push_back(text);
        return fields;
    }
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(sep, at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at) fields.push_back(text.substr(at, stop - at));
        if (end == std::string::npos) break;
        at = end + sep.size();
    }
    return fields;
}

// A position of npos takes all of text. A separator at 0 gives an empty token and leaves text
// unchanged; otherwise the token is taken and the separator dropped.
static std::string TakeToken(std::string& text, size_t at) {
    if (at == std::string::npos) {
        std::string token = std::move(text);
        text.clear();
        return token;
    }
    if (at == 0) return {};
    std::string token = text.substr(0, at);
    text.erase(0, at + 1);
    return token;
}

// Leading blanks go first. A blank ends the token, and a comma does so only when there is no
// blank: "  ab,cd ef" gives "ab,cd" and leaves "ef".
std::string NextToken(std::string& text) {
    text.erase(0, text.find_first_not_of(' '));
    size_t at = text.find(' ');
    if (at == std::string::npos) at = text.find(',');
    return TakeToken(text, at);
}

// ch comes before blank and comma: with ':' the text "a:b c" gives "a" and leaves "b c".
std::string NextTokenAt(std::string& text, char ch) {
    text.erase(0, text.find_first_not_of(' '));
    size_t at = text.find(ch);
    if (at == std::string::npos) at = text.find(' ');
    if (at == std::string::npos) at = text.find(',');
    return TakeToken(text, at);
}

// Bytes are replaced one by one, so the length stays the same.
std::string BlankCrLfEq(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '=') c = ' ';
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool IsCommandWord(const std::string& word) {
    if (word.empty()) return false;
    for (const unsigned char c : word)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// Digits are read from the right, with the weight growing by 16 each. A byte that is no hex digit
// counts as 0 but still takes its place, so "FF" gives 255 and "1g" gives 16. Beyond 16 digits the
// unsigned sum wraps.
int64_t HexToInt(const std::string& text) {
    uint64_t result = 0;
    uint64_t weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = Lower(*it);
        int digit = 0;
        if (c >= '1' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        result += uint64_t(digit) * weight;
        weight *= 16;
    }
    return int64_t(result);
}

// Collects every digit and skips other bytes, so "12a3" gives 123 and "-5" gives 5; there is no
// digit gives -1. Larger values stop at NoValue.
int DigitsToInt(const std::string& text) {
    int64_t value = -1;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        value = (value < 0 ? 0 : value) * 10 + (c - '0');
        if (value > NoValue) value = NoValue;  // saturate instead of overflowing
    }
    return int(value);
}

// The 1-based position of the n-th ch: NthCharPos(',', "a,b,c", 2) is 4. NoValue when there are
// fewer, or when n is not positive.
int NthCharPos(char ch, const std::string& text, int n) {
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ch && ++seen == n) return int(i) + 1;
    return NoValue;
}

int CountChar(char ch, const std::string& text) { return int(std::count(text.begin(), text.end(), ch)); }

std::string FormatText(const char* pattern, const std::string& first, const std::string& second) {
    // A first call without a buffer only measures. The second writes into the string, with one
    // extra byte for the terminator that std::string keeps past its size. A failed format gives an
    // empty text.
    const int size = std::snprintf(nullptr, 0, pattern, first.c_str(), second.c_str());
    std::string out(size_t(std::max(size, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, pattern, first.c_str(), second.c_str());
    return out;
}

std::string FormatValue(int n) { return n == NoValue ? "N/A" : std::to_string(n); }

std::string TrimCrLf(const std::string& s) {
    const size_t first = s.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of("\r\n") - first + 1);
}

// Blanks are skipped only in front; any other byte, a trailing blank too, fails. The limit allows
// 2147483648 while reading, so "-2147483648" passes, and "2147483648" is rejected by the range
// check after the sign.
bool TryStrToInt(const std::string& text, int& value) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > int64_t(2147483648)) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647 || v < -2147483648LL) return false;
    value = int(v);
    return true;
}

int StrToIntZero(const std::string& text) {
    int v = 0;
    return TryStrToInt(text, v) ? v : 0;
}

// By class first, then by lower-cased byte, then shorter name first: "[none]" comes before "abc"
// because '[' is class 0. Names equal but for case fall back to a byte compare.
int CompareNames(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = CharClass(a[i]), cb = CharClass(b[i]);
        if (ca != cb) return ca - cb;
        const unsigned char la = Lower(a[i]), lb = Lower(b[i]);
        if (la != lb) return la - lb;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);  // names differing only in case still get a stable order
}

int RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    // Compared before the conversion, which a value beyond int leaves undefined.
    const double rounded = std::nearbyint(value);
    if (rounded >= double(INT_MAX)) return INT_MAX;
    if (rounded <= double(INT_MIN)) return INT_MIN;
    return int(rounded);
}

std::string FormatGeneral(double value, int precision) {
    if (value == 0) return "0";
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    std::string s(buf);
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    // Zeros are cut only after a decimal point, so "100" stays as it is.
    auto stripZeros = [](std::string m) {
        if (m.find('.') != std::string::npos) {
            m.erase(m.find_last_not_of('0') + 1);
            if (!m.empty() && m.back() == '.') m.pop_back();
        }
        return m;
    };
    if (exponent < precision && std::fabs(value) >= 0.00001) {
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, precision - 1 - exponent), value);
        return stripZeros(buf);
    }
    // At least two exponent digits: a disk of 14950.4 MByte shows 1.5E04.
    const std::string digits = std::to_string(std::abs(exponent));
    return stripZeros(s.substr(0, e)) + "E" + (exponent < 0 ? "-" : "") + (digits.size() < 2 ? "0" : "") + digits;
}

}  // namespace orbiqa
