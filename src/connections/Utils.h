// Shared helpers: the millisecond tick, reply text splitting and number parsing,
// size and time texts, version information and the layout file's record helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QIODevice;
class QDateTime;

namespace orbiqa {

// The number that stands for "no value"; shown as "N/A".
constexpr int NoValue = 2147483647;
constexpr int MsPerHour = 3600000;

// --- Time -------------------------------------------------------------------

// Source of the tick: the millisecond within the current hour (0..3599999).
using TickSource = std::function<int()>;
// Replaces the tick source (tests shift the clock); an empty function restores local time.
void SetTickSource(TickSource source);
// Millisecond within the hour of the local time now.
int LocalTickNow();

// ElapsedMs(0) is the current tick; ElapsedMs(tick) the milliseconds since tick,
// correct across the change of the hour for waits shorter than an hour.
int ElapsedMs(int since);

// Lets pending events run until ms milliseconds have passed. Sleeps between events.
void Delay(int ms);

// Lets the event loop of this thread process pending events once (no-op without one).
void PumpMessages();
// True when this thread runs the application's event loop, so waits may let events run.
bool HaveEventLoopHere();

// part 0: date + " " + time, 1: date, 2: time; compact drops the separators.
std::string FormatNow(int part, bool compact);
std::string FormatDateTime(const QDateTime& when, int part, bool compact);

// --- Text -------------------------------------------------------------------

std::string GetField(const std::string& text, const std::string& sep, int n);
std::string NextToken(std::string& text);
std::string NextTokenAt(std::string& text, char ch);
std::string BlankCrLfEq(std::string text);
// The lines of a text: a line ends at CR LF, a lone CR or a lone LF; a last piece without a
// line end is a line, a text ending in a line end has no empty line after it.
std::vector<std::string> SplitLines(const std::string& text);
// ASCII letters upper-cased; every other byte unchanged.
std::string UpperCase(std::string text);
int64_t HexToInt(const std::string& text);
int DigitsToInt(const std::string& text);
int NthCharPos(char ch, const std::string& text, int n);
int CountChar(char ch, const std::string& text);
std::string FormatValue(int n);
// A message from a pattern with one or two "%s" (texts of the Parts such as "File %s not exists.").
std::string FormatText(const char* pattern, const std::string& first, const std::string& second = {});

// Strict decimal conversion (optional sign, digits, no blanks around); false when text is
// not a whole number in the 32-bit range.
bool TryStrToInt(const std::string& text, int& value);
// Decimal conversion that yields 0 for anything that is not a whole number.
int StrToIntZero(const std::string& text);

// Compares case-insensitively, with punctuation before digits before letters, so that
// "[none]" sorts before every connection name. Returns <0, 0 or >0.
int CompareNames(const std::string& a, const std::string& b);

// --- Sizes and times --------------------------------------------------------

std::string FormatByteSize(int64_t n);
std::string FormatKBMB(bool isFolder, int64_t n);
std::string FileTimeText(const QDateTime& fileTime);
// A number in the general format with the given significant digits ("1.5", "1.02E3").
std::string FormatGeneral(double value, int precision);

// Rounds to the nearest integer, halves to even.
int RoundHalfEven(double value);

// --- Program information and the layout file's helpers ----------------------

struct VersionInfo {
    std::string ProductName;
    std::string Version;  // "Version " + file version
    std::string Copyright;
    std::string Trademarks;
};
VersionInfo ReadVersionInfo();

// One length byte (0..255) and that many bytes; longer texts are cut to 255.
bool WriteShortString(QIODevice& stream, const std::string& s);
// false on a short read (the stream ended inside the record).
bool ReadShortString(QIODevice& stream, std::string& s);

// A 32-bit integer, little-endian; false on a short read or write.
bool WriteInt32(QIODevice& stream, int32_t value);
bool ReadInt32(QIODevice& stream, int32_t& value);

// The 17-byte window record of the layout file: top, left, height, width as little-endian
// 32-bit integers and one byte of window state (0 normal, 1 minimised, 2 maximised).
struct WindowPlacement {
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    uint8_t State = 0;
};
constexpr int WindowPlacementSize = 17;
bool WriteWindowPlacement(QIODevice& stream, const WindowPlacement& placement);
bool ReadWindowPlacement(QIODevice& stream, WindowPlacement& placement);

}  // namespace orbiqa
