/*
 * Converts between a ConnectionSpec and its comma-separated text. Parse splits the text with
 * SplitFields and pads the result to six fields, and Format joins Type with LinkSpec.
 */
#include "connections/ConnectionSpec.h"

#include <algorithm>

namespace orbiqa {

std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Example: "a,,b" gives "a", "", "b", and empty text gives one empty field.
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

ConnectionSpec ConnectionSpec::Parse(const std::string& text) {
    std::vector<std::string> f = SplitFields(text);
    // Example: "RS-232,COM1" is padded from two fields to six, so the last four are empty; fields
    // beyond the sixth are ignored.
    f.resize(std::max<size_t>(f.size(), 6));
    return {f[0], f[1], f[2], f[3], f[4], f[5]};
}

ConnectionSpec ConnectionSpec::Serial(const std::string& port, int rate) {
    // Only Port and Rate are set; the other fields keep their member defaults.
    ConnectionSpec spec;
    spec.Port = port;
    spec.Rate = std::to_string(rate);
    return spec;
}

std::string ConnectionSpec::LinkSpec() const { return Port + "," + Rate + "," + DataBits + "," + Parity + "," + StopBits; }

std::string ConnectionSpec::Format() const { return Type + "," + LinkSpec(); }

}  // namespace orbiqa
