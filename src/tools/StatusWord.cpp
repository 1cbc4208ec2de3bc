/*
 * Gives each of the sixteen bits of the controller's status word a short label and a longer
 * explanation, with one pair of tables for a robot and another for a prealigner, formats the word
 * as hexadecimal, and reads it from a connection. The two lookups index their tables by bit number
 * and share the same range rule, so a caller can loop over the bits and pair each label with its
 * explanation. ReadStatusWord asks only a linked tkKorvexia target and checks the kind again once
 * the query returns.
 */
#include "tools/StatusWord.h"

#include <cstdio>

#include "connections/TConnectionObject.h"

namespace orbiqa {

// The robot flag picks the table and the bit number is the index, so robotTexts[7] labels bit 7 of
// a robot's word.
const char* StatusBitText(bool robot, int bit) {
    // The controllers' own texts, spelling included.
    static const char* const robotTexts[16] = {
        "Unable to execute motion commands", "Previous command error", "Vacuum sensor ON", "Vacuum switch ON",
        "Motion or position error", "Motion limits violation", "Home procedure not executed",
        "Robot busy (macro running)", "Robot busy (Motion in progress)", "Reserved", "Servo OFF on one or more axes",
        "In teach mode (TCH / EOT)", "In search mode (PGO)", "I/O File error", "In Teach Scan Position (TSP)",
        "Reserved"};
    static const char* const prealignerTexts[16] = {
        "Unable to execute motion commands", "Previous command error", "Chuck Vacuum sensor ON",
        "Chuck Vacuum switch ON", "Motion or position error", "Motion limits violation",
        "Home procedure not executed", "Prealigner busy (macro running)", "Prealigner busy (Motion in progress)",
        "Reserved", "Servo OFF on one or more axes", "Reserved", "Chuck/pins Vacuum timeout", "I/O File error",
        "Pins Vacuum sensor ON", "Pins Vacuum switch ON"};
    // A bit outside 0..15 gives an empty string instead of reading past either 16-entry table: bit
    // 16 or -1 returns "".
    if (bit < 0 || bit > 15) return "";
    return robot ? robotTexts[bit] : prealignerTexts[bit];
}

const char* StatusBitMeaning(bool robot, int bit) {
    // Kept in the same order as the labels, so the entry at index n explains the label at index n.
    static const char* const robotMeanings[16] = {
        "The controller takes no motion command now.",
        "The previous command was refused or failed.",
        "The vacuum sensor reports vacuum: a wafer is held.",
        "The vacuum valve is switched on.",
        "A motion ended with an error, or an axis is off its position.",
        "A motion would pass a limit of an axis.",
        "The axes have not been homed since the controller started.",
        "A macro is running: the robot is busy.",
        "Axes are moving: the robot is busy.",
        "Not used.",
        "The servo loop of at least one axis is off.",
        "The robot is in teach mode (TCH or EOT).",
        "The robot is searching (PGO).",
        "A file on the controller's disk could not be read or written.",
        "The robot is at a teach scan position (TSP).",
        "Not used."};
    // These differ from the robot's meanings at bits 2, 3, 11, 12, 14 and 15; the busy bits 7 and
    // 8 differ only in naming the device.
    static const char* const prealignerMeanings[16] = {
        "The controller takes no motion command now.",
        "The previous command was refused or failed.",
        "The chuck's vacuum sensor reports vacuum: a wafer lies on the chuck.",
        "The chuck's vacuum valve is switched on.",
        "A motion ended with an error, or an axis is off its position.",
        "A motion would pass a limit of an axis.",
        "The axes have not been homed since the controller started.",
        "A macro is running: the prealigner is busy.",
        "Axes are moving: the prealigner is busy.",
        "Not used.",
        "The servo loop of at least one axis is off.",
        "Not used.",
        "The vacuum of the chuck or of the pins did not build up in time.",
        "A file on the controller's disk could not be read or written.",
        "The pins' vacuum sensor reports vacuum: a wafer lies on the pins.",
        "The pins' vacuum valve is switched on."};
    if (bit < 0 || bit > 15) return "";
    return robot ? robotMeanings[bit] : prealignerMeanings[bit];
}

std::string StatusWordText(uint16_t word) {
    // Eight bytes hold "0x", four digits and the terminator; a 16-bit word never needs more than
    // four digits, so 165 gives "0x00A5".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(word));
    return text;
}

// On a false return, word is left as it was.
bool ReadStatusWord(TConnectionObject& c, uint16_t& word) {
    if (!c.Link || c.TargetKind != tkKorvexia) return false;
    const int value = c.QueryValue("STA_", true);
    // A target that answered again after a silence is identified again before the query: one
    // of another kind gave no word.
    if (c.TargetKind != tkKorvexia) return false;
    // Only the low 16 bits are kept, so an unanswered query read as -1 becomes 0xFFFF, every bit
    // set.
    word = uint16_t(uint32_t(value) & 0xFFFF);
    return true;
}

}  // namespace orbiqa
