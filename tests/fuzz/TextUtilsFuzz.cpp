// The reply and number helpers: fields, tokens, lines, case, number parsing and formatting,
// name order. The input is two texts split at its first zero byte (the second one also serves
// as a separator and as the bytes of numbers); each helper is checked against what it promises.
#include <cmath>
#include <cstring>

#include "FuzzSupport.h"
#include "base/TextUtils.h"

using namespace orbiqa;

namespace {

// Optional blanks, an optional sign, one digit or more, and a value within 32 bits.
bool ReferenceStrToInt(const std::string& text, int& value) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i == text.size() || text.find_first_not_of("0123456789", i) != std::string::npos) return false;
    const size_t first = text.find_first_not_of('0', i);
    const std::string digits = first == std::string::npos ? "0" : text.substr(first);
    if (digits.size() > 10) return false;
    const long long v = (negative ? -1 : 1) * std::stoll(digits);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int(v);
    return true;
}

int Sign(int n) { return (n > 0) - (n < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string a = input.substr(0, zero);
    const std::string b = zero == std::string::npos ? std::string() : input.substr(zero + 1);

    // Fields: SplitFields gives what GetField gives for n = 1, 2, ... (kept short: GetField
    // walks the text once per field).
    const std::string sep = b.substr(0, 3);
    if (a.size() <= 512) {
        const std::vector<std::string> fields = SplitFields(a, sep);
        for (size_t n = 1; n <= fields.size(); ++n) FUZZ_CHECK(GetField(a, sep, int(n)) == fields[n - 1]);
        FUZZ_CHECK(GetField(a, sep, int(fields.size()) + 1).empty());
        (void)GetField(a, sep, -1 - int(b.size() % 4));
    }

    // Tokens: a token taken makes the text shorter by at least the token.
    for (const char at : {'\0', ',', '='}) {
        std::string rest = a;
        for (int i = 0; i < 1000 && !rest.empty(); ++i) {
            const size_t before = rest.size();
            const std::string token = at ? NextTokenAt(rest, at) : NextToken(rest);
            FUZZ_CHECK(rest.size() + token.size() <= before);
            if (token.empty() && rest.size() == before) break;  // the text starts with a separator
        }
    }

    // Lines: none holds a line end; the pieces and the line ends make up the text.
    size_t length = 0;
    for (const std::string& line : SplitLines(a)) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        length += line.size();
    }
    FUZZ_CHECK(length == a.size() - size_t(std::count(a.begin(), a.end(), '\r') + std::count(a.begin(), a.end(), '\n')));

    const std::string upper = UpperCase(a);
    FUZZ_CHECK(upper.size() == a.size() && upper.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
    FUZZ_CHECK(BlankCrLfEq(a).find_first_of("\r\n=") == std::string::npos);

    // Numbers.
    (void)HexToInt(a);
    const int digits = DigitsToInt(a);
    FUZZ_CHECK(digits >= -1 && digits <= NoValue);
    const char ch = b.empty() ? ' ' : b[0];
    const int nth = NthCharPos(ch, a, int(b.size() % 8));
    FUZZ_CHECK(nth == NoValue || (nth >= 1 && size_t(nth) <= a.size() && a[size_t(nth) - 1] == ch));
    FUZZ_CHECK(CountChar(ch, a) >= 0);
    int value = 0, reference = 0;
    const bool ok = TryStrToInt(a, value);
    FUZZ_CHECK(ok == ReferenceStrToInt(a, reference));
    if (ok) FUZZ_CHECK(value == reference && StrToIntZero(a) == value);
    else FUZZ_CHECK(StrToIntZero(a) == 0);

    // Formatting, with the bytes of b as the numbers.
    int32_t n = 0;
    std::memcpy(&n, b.data(), std::min<size_t>(b.size(), sizeof n));
    FUZZ_CHECK(FormatValue(n) == (n == NoValue ? "N/A" : std::to_string(n)));
    double d = 0;
    if (b.size() >= 4 + sizeof d) std::memcpy(&d, b.data() + 4, sizeof d);
    (void)FormatGeneral(d, 1 + int(uint8_t(ch) % 17));
    if (std::isfinite(d) && std::fabs(d) < 2e9) FUZZ_CHECK(std::fabs(RoundHalfEven(d) - d) <= 0.5);

    // Name order: reflexive and antisymmetric.
    FUZZ_CHECK(CompareNames(a, a) == 0);
    FUZZ_CHECK(Sign(CompareNames(a, b)) == -Sign(CompareNames(b, a)));
    return 0;
}
