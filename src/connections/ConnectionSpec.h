// A connection string as the "Connections" section stores it: "TYPE,PORT,RATE,DATA,PARITY,
// STOP" ("RS-232,COM1,9600,8,,"). Fields keep their text as written: a stored value that is
// no number still shows as it is, and empty fields stay empty.
#pragma once

#include <string>
#include <vector>

namespace orbiqa {

struct ConnectionSpec {
    std::string Type = "RS-232";
    std::string Port = "COM1";
    std::string Rate = "9600";
    std::string DataBits = "8";
    std::string Parity;
    std::string StopBits;

    // Reads a stored string; missing fields are empty.
    static ConnectionSpec Parse(const std::string& text);
    // A serial connection on port (a "COMn" name or a device path) at rate.
    static ConnectionSpec Serial(const std::string& port, int rate);
    // The string to store.
    std::string Format() const;
    // What the link opens: the fields after the type ("COM1,9600,8,,").
    std::string LinkSpec() const;
    // The types a link can be opened for.
    bool IsSerial() const { return Type == "RS-232" || Type == "LOCAL"; }
};

// The comma-separated fields of a text, empty ones included ("a,,b" has three).
std::vector<std::string> SplitFields(const std::string& text);

}  // namespace orbiqa
