// Text and reply helpers: fields and tokens of a controller's replies, number parsing and
// formatting, case rules for names. Texts are bytes (std::string), never QString.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orbiqa {

// The number that stands for "no value"; shown as "N/A".
constexpr int NoValue = 2147483647;

std::string GetField(const std::string& text, const std::string& sep, int n);
// Every field GetField gives for n = 1, 2, ... until the first empty one, in one pass: the
// pieces between runs of sep, without empty ones.
std::vector<std::string> SplitFields(const std::string& text, const std::string& sep);
std::string NextToken(std::string& text);
std::string NextTokenAt(std::string& text, char ch);
std::string BlankCrLfEq(std::string text);
// The lines of a text: a line ends at CR LF, a lone CR or a lone LF; a last piece without a
// line end is a line, a text ending in a line end has no empty line after it.
std::vector<std::string> SplitLines(const std::string& text);
// ASCII letters upper-cased; every other byte unchanged.
std::string UpperCase(std::string text);
// A word taken from a reply that can go back into a command as one word: printable ASCII
// without blanks, so that it can neither end the command line nor split the command.
bool IsCommandWord(const std::string& word);
int64_t HexToInt(const std::string& text);
int DigitsToInt(const std::string& text);
int NthCharPos(char ch, const std::string& text, int n);
int CountChar(char ch, const std::string& text);
std::string FormatValue(int n);
// The text without the CRs and LFs at either end.
std::string TrimCrLf(const std::string& s);
// A message from a pattern with one or two "%s" (the program's message texts such as "File %s not exists.").
std::string FormatText(const char* pattern, const std::string& first, const std::string& second = {});

// Strict decimal conversion (optional sign, digits, no blanks around); false when text is
// not a whole number in the 32-bit range.
bool TryStrToInt(const std::string& text, int& value);
// Decimal conversion that yields 0 for anything that is not a whole number.
int StrToIntZero(const std::string& text);

// Compares case-insensitively, with punctuation before digits before letters, so that
// "[none]" sorts before every connection name. Returns <0, 0 or >0.
int CompareNames(const std::string& a, const std::string& b);

// A number in the general format with the given significant digits ("1.5", "1.02E3");
// "NAN", "INF" or "-INF" for a value that is no number.
std::string FormatGeneral(double value, int precision);

// Rounds to the nearest integer, halves to even. A value beyond the int range gives the end
// of the range it is beyond (INT_MAX for an infinity or 1e300), NaN gives 0.
int RoundHalfEven(double value);

}  // namespace orbiqa
