// The controller's 16-bit status word ("STA_") and what each bit means on a robot and on a
// prealigner.
#pragma once

#include <cstdint>
#include <string>

namespace orbiqa {

class TConnectionObject;

// The fixed text of a bit, as the status panel labels it (0..15).
const char* StatusBitText(bool robot, int bit);
// What a bit tells the technician, in plain words (0..15): the panel's tool tips.
const char* StatusBitMeaning(bool robot, int bit);
// "0x" and four upper-case hexadecimal digits.
std::string StatusWordText(uint16_t word);
// Reads the word; a target that does not answer gives 0xFFFF (every bit set). Only a
// KORVEXIA target with a link is asked: false for any other.
bool ReadStatusWord(TConnectionObject& c, uint16_t& word);

}  // namespace orbiqa
