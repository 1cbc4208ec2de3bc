/*
 * Helpers shared by the connection code: a millisecond tick within the hour and waits built on it,
 * token and field splitting of reply text, number parsing, size and time texts, and the
 * little-endian records of the layout file. The only shared state is the tick source, guarded by
 * one mutex so SetTickSource may run while other threads read the tick. ElapsedMs reads that
 * source and Delay measures its wait with ElapsedMs, so a replaced source also drives every delay.
 * A layout record round-trips only when its fields are read in the order they were written.
 */
#include "connections/Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QIODevice>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "VersionInfo.h"

namespace orbiqa {

namespace {

// Held only while the tick source is swapped or called.
std::mutex g_tickMutex;
// Empty until SetTickSource fills it. While empty, ElapsedMs falls back to LocalTickNow.
TickSource g_tickSource;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Classes for CompareNames: 0 for punctuation and other ASCII, 1 for digits, 2 for letters and
// every byte from 0x80, so non-ASCII text sorts with the letters.
int CharClass(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return 1;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80) return 2;
    return 0;
}

}  // namespace

// --- Time -------------------------------------------------------------------

void SetTickSource(TickSource source) {
    std::lock_guard<std::mutex> lock(g_tickMutex);
    g_tickSource = std::move(source);
}

int LocalTickNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // Built from minutes, seconds and milliseconds, so the value restarts at 0 each hour.
    // 12:34:56.789 gives 34*60000 + 56*1000 + 789 = 2096789.
    return local.tm_min * 60000 + local.tm_sec * 1000 + int(ts.tv_nsec / 1000000);
}

int ElapsedMs(int since) {
    int now;
    {
        std::lock_guard<std::mutex> lock(g_tickMutex);
        // The source is called under the lock, so a concurrent SetTickSource cannot replace it
        // mid-call.
        now = g_tickSource ? g_tickSource() : LocalTickNow();
    }
    // Adding MsPerHour after the first % turns a negative remainder positive across the hour
    // change. A since of 3599000 and a now of 500 give -3598500, then 1500 ms.
    return int(((int64_t(now) - since) % MsPerHour + MsPerHour) % MsPerHour);
}

bool HaveEventLoopHere() {
    auto* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

void PumpMessages() {
    if (HaveEventLoopHere()) QCoreApplication::processEvents();
}

void Delay(int ms) {
    // ElapsedMs(0) is the current tick itself, used here as the start of the wait.
    const int tick = ElapsedMs(0);
    // The elapsed time is measured again after each wait, so a timer or sleep that ends early only
    // leads to another wait for the rest. An ms of 0 or less returns at once.
    for (int elapsed = ElapsedMs(tick); elapsed < ms; elapsed = ElapsedMs(tick)) {
        const int remaining = ms - elapsed;
        if (HaveEventLoopHere()) {
            // Events run while we wait; the timer ends the nested loop when time is up.
            QEventLoop loop;
            QTimer::singleShot(remaining, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(remaining));
        }
    }
}

std::string FormatDateTime(const QDateTime& when, int part, bool compact) {
    const QString date = when.toString(compact ? "yyyyMMdd" : "yyyy-MM-dd");
    const QString time = when.toString(compact ? "hhmmss" : "hh:mm:ss");
    switch (part) {
        case 0: return (date + " " + time).toStdString();
        case 1: return date.toStdString();
        case 2: return time.toStdString();
        // Any part other than 0, 1 or 2 yields this text instead of a date.
        default: return "Invalid request";
    }
}

std::string FormatNow(int part, bool compact) {
    return FormatDateTime(QDateTime::currentDateTime(), part, compact);
}

// --- Text -------------------------------------------------------------------

std::string GetField(const std::string& text, const std::string& sep, int n) {
    // With no separator the whole text is its only field, reachable as 1 or -1.
    if (sep.empty()) return n == 1 || n == -1 ? text : std::string();
    // Prefixing sep lets the first pass treat field 1 like every later field.
    std::string t = sep + text;
    const bool negative = n < 0;
    n = std::abs(n);
    int i = 0;
    do {
        ++i;
        // Each pass drops the text up to the next separator and then every separator in a row.
        // Leading and repeated separators therefore never make empty fields.
        t.erase(0, t.find(sep));
        while (t.compare(0, sep.size(), sep) == 0) t.erase(0, sep.size());
    } while (i != n && t.find(sep) != std::string::npos);
    // Fewer than n fields, or an n of 0, gives empty. GetField("a,,b,c", ",", 2) passes through
    // "a,,b,c" and then "b,c" and returns "b"; with -2 it returns the rest, "b,c".
    if (i != n) return {};
    const size_t at = t.find(sep);
    if (at == std::string::npos || negative) return t;
    return t.substr(0, at);
}

static std::string TakeToken(std::string& text, size_t at) {
    // With no delimiter, the whole rest is the token and text is emptied.
    if (at == std::string::npos) {
        std::string token = std::move(text);
        text.clear();
        return token;
    }
    // A delimiter at the very start gives an empty token and leaves text as it is.
    if (at == 0) return {};
    std::string token = text.substr(0, at);
    // at + 1 also drops the delimiter itself.
    text.erase(0, at + 1);
    return token;
}

std::string NextToken(std::string& text) {
    text.erase(0, text.find_first_not_of(' '));
    // A comma ends a token only when no blank remains. "A,B C" yields "A,B", while "A,B" yields
    // "A" and leaves "B".
    size_t at = text.find(' ');
    if (at == std::string::npos) at = text.find(',');
    return TakeToken(text, at);
}

std::string NextTokenAt(std::string& text, char ch) {
    text.erase(0, text.find_first_not_of(' '));
    // ch is tried before the blank and the comma, so with ch '=' the text "K=V W" yields "K" and
    // leaves "V W".
    size_t at = text.find(ch);
    if (at == std::string::npos) at = text.find(' ');
    if (at == std::string::npos) at = text.find(',');
    return TakeToken(text, at);
}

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
        // Skipping the LF of a CR LF keeps it from closing a second, empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

int64_t HexToInt(const std::string& text) {
    uint64_t result = 0;
    uint64_t weight = 1;
    // Digits are weighed from the right, 16 per place: "1F" gives 15 + 1*16 = 31.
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

int DigitsToInt(const std::string& text) {
    int64_t value = -1;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        // Only digits count, so "1,234" gives 1234. The value stays -1 when there are none.
        value = (value < 0 ? 0 : value) * 10 + (c - '0');
        if (value > NoValue) value = NoValue;  // saturate instead of overflowing
    }
    return int(value);
}

int NthCharPos(char ch, const std::string& text, int n) {
    int seen = 0;
    // Positions are 1-based. Fewer than n occurrences, or an n below 1, gives NoValue.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ch && ++seen == n) return int(i) + 1;
    return NoValue;
}

int CountChar(char ch, const std::string& text) { return int(std::count(text.begin(), text.end(), ch)); }

std::string FormatText(const char* pattern, const std::string& first, const std::string& second) {
    // This first call, with no buffer, only measures the output.
    const int size = std::snprintf(nullptr, 0, pattern, first.c_str(), second.c_str());
    std::string out(size_t(std::max(size, 0)), '\0');
    // size + 1 leaves room for the closing null, which lands in the string's own terminator slot.
    // A negative measure gives an empty result.
    std::snprintf(out.data(), out.size() + 1, pattern, first.c_str(), second.c_str());
    return out;
}

std::string FormatValue(int n) { return n == NoValue ? "N/A" : std::to_string(n); }

bool TryStrToInt(const std::string& text, int& value) {
    // Leading blanks are skipped, but any other non-digit fails, trailing blanks included.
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
        // Stopping past 2147483648 keeps the 64-bit sum from overflowing while still admitting
        // -2147483648.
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

int CompareNames(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = CharClass(a[i]), cb = CharClass(b[i]);
        // Class decides before letter case, so "[none]" precedes "1a", which precedes "abc", from
        // the first byte.
        if (ca != cb) return ca - cb;
        const unsigned char la = Lower(a[i]), lb = Lower(b[i]);
        if (la != lb) return la - lb;
    }
    // A name that is a prefix of the other sorts first.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);  // names differing only in case still get a stable order
}

// --- Sizes and times --------------------------------------------------------

int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

std::string FormatGeneral(double value, int precision) {
    if (value == 0) return "0";
    char buf[64];
    // The %e form with precision - 1 decimals rounds to precision significant digits, and its
    // exponent then picks the layout.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    std::string s(buf);
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    auto stripZeros = [](std::string m) {
        if (m.find('.') != std::string::npos) {
            m.erase(m.find_last_not_of('0') + 1);
            if (!m.empty() && m.back() == '.') m.pop_back();
        }
        return m;
    };
    // Fixed notation is used when the integer part fits in precision digits and the value is not
    // tiny. For example, 1.5 with 3 digits prints "1.50", stripped to "1.5".
    if (exponent < precision && std::fabs(value) >= 0.00001) {
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, precision - 1 - exponent), value);
        return stripZeros(buf);
    }
    // 1047552 bytes / 1024 = 1023 gives "1.02e+03"; exponent 3 is not below 3, so the result is
    // "1.02E3".
    return stripZeros(s.substr(0, e)) + "E" + (exponent < 0 ? "-" : "") +
           std::to_string(std::abs(exponent));
}

std::string FormatByteSize(int64_t n) {
    if (n < 0) return {};
    // 0 and 1 take the singular unit.
    if (n < 2) return std::to_string(n) + " Byte";
    if (n < 1024) return std::to_string(n) + " Bytes";
    if (n < 1048576) return FormatGeneral(double(n) / 1024, 3) + " KByte";
    return FormatGeneral(double(n) / 1048576, 3) + " MByte";
}

std::string FormatKBMB(bool isFolder, int64_t n) {
    if (isFolder || n < 0) return {};
    // Sizes below one KB show as 1 KB, as in FormatKB.
    if (n < 1024) n = 1024;
    const int64_t k = n / 1024;
    // Below 524288 KB (512 MB) the size stays in KB. 629145600 bytes gives k = 614400 and "600
    // MB".
    if (k < 524288) return std::to_string(k) + " KB";
    return std::to_string(k / 1024) + " MB";
}

std::string FileTimeText(const QDateTime& fileTime) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Seconds are removed from the locale's short time format, with either a ":" or a "." before
    // them.
    timeFormat.remove(":ss").remove(".ss");
    const QDateTime local = fileTime.toLocalTime();
    return (locale.toString(local.date(), QLocale::ShortFormat) + "  " +
            locale.toString(local.time(), timeFormat))
        .toStdString();
}

// --- Program information and the layout file's helpers ----------------------

VersionInfo ReadVersionInfo() {
    return {ORBIQA_PRODUCT_NAME, std::string("Version ") + ORBIQA_FILE_VERSION, ORBIQA_COPYRIGHT,
            ORBIQA_TRADEMARKS};
}

bool WriteShortString(QIODevice& stream, const std::string& s) {
    // Texts over 255 bytes are cut so their length fits the single length byte.
    const size_t len = std::min<size_t>(s.size(), 255);
    const char lengthByte = char(uint8_t(len));
    return stream.write(&lengthByte, 1) == 1 && stream.write(s.data(), qint64(len)) == qint64(len);
}

bool ReadShortString(QIODevice& stream, std::string& s) {
    char lengthByte = 0;
    if (stream.read(&lengthByte, 1) != 1) return false;
    const int len = uint8_t(lengthByte);
    // s is sized first so read fills it in place; a short read returns false.
    s.resize(len);
    return stream.read(s.data(), len) == len;
}

static void PutLe32(char* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = char((u >> (8 * i)) & 0xFF);
}

static int32_t GetLe32(const char* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(p[i])) << (8 * i);
    // Converting back through uint32_t restores negative values.
    return int32_t(u);
}

bool WriteInt32(QIODevice& stream, int32_t value) {
    char bytes[4];
    PutLe32(bytes, value);
    return stream.write(bytes, 4) == 4;
}

bool ReadInt32(QIODevice& stream, int32_t& value) {
    char bytes[4];
    if (stream.read(bytes, 4) != 4) return false;
    value = GetLe32(bytes);
    return true;
}

bool WriteWindowPlacement(QIODevice& stream, const WindowPlacement& placement) {
    // Offsets 0, 4, 8 and 12 hold top, left, height and width, and byte 16 holds the state.
    char record[WindowPlacementSize];
    PutLe32(record, placement.Top);
    PutLe32(record + 4, placement.Left);
    PutLe32(record + 8, placement.Height);
    PutLe32(record + 12, placement.Width);
    record[16] = char(placement.State);
    return stream.write(record, WindowPlacementSize) == WindowPlacementSize;
}

bool ReadWindowPlacement(QIODevice& stream, WindowPlacement& placement) {
    char record[WindowPlacementSize];
    // A short read returns false before placement is touched, so placement keeps its old values.
    if (stream.read(record, WindowPlacementSize) != WindowPlacementSize) return false;
    placement.Top = GetLe32(record);
    placement.Left = GetLe32(record + 4);
    placement.Height = GetLe32(record + 8);
    placement.Width = GetLe32(record + 12);
    placement.State = uint8_t(record[16]);
    return true;
}

}  // namespace orbiqa
