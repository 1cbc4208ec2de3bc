#include "tools/StatusWord.h"

#include <cstdio>

#include "connections/TConnectionObject.h"

namespace orbiqa {

const char* StatusBitText(bool robot, int bit) {
    // The controllers' own texts, spelling included.
    static const char* const robotTexts[16] = {
        "Unable to execute motion commands", "Previous command rerror", "Vacuum sensor ON", "Vacuum switch ON",
        "Motion or position error", "Motion limits violation", "Home procedure not executed",
        "Robot busy (macro running)", "Robot bysy (Motion in progress)", "Reserved", "Servo OFF on one or more axes",
        "In teach mode (TCH / EOT)", "In search mode (PGO)", "I/O File error", "In Teach Scan Position (TSP)",
        "Reserved"};
    static const char* const prealignerTexts[16] = {
        "Unable to execute motion commands", "Previous command error", "Chuck Vacuum sensor ON",
        "Chuck Vacuum switch ON", "Motion or position error", "Motion limits violation",
        "Home procedure not executed", "Prealigner busy (macro running)", "Prealigner busy (Motion in progress)",
        "Reserved", "Servo OFF on one or more axes", "Reserved", "Chuck/pins Vacuum timeout", "I/O File error",
        "Pins Vacuum sensor ON", "Pins Vacuum switch ON"};
    if (bit < 0 || bit > 15) return "";
    return robot ? robotTexts[bit] : prealignerTexts[bit];
}

std::string StatusWordText(uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(word));
    return text;
}

bool ReadStatusWord(TConnectionObject& c, uint16_t& word) {
    if (!c.Link || c.TargetKind != tkKorvexia) return false;
    word = uint16_t(uint32_t(c.QueryValue("STA_", true)) & 0xFFFF);
    return true;
}

}  // namespace orbiqa
