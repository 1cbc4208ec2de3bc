/*
 * Maps a station's letter and set to its row in the station table and back, and builds the name
 * the station list shows. Upper-case letters fill rows 0 to 25, then each set adds 26 rows of
 * lower-case letters.
 */
#include "stations/TStationRecord.h"

namespace orbiqa {

bool IsStationLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLowerStation(char c) { return c >= 'a' && c <= 'z'; }

// Example: 'c' in set 3 is 2 + 26 × 3 = row 80. Set 0 is 2 + 26 = row 28, the same row as set 1.
// Sets 2 to 4 lie beyond a 52-row table, where Row() returns nullptr.
int StationIndex(char letter, int set) {
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    // A set no robot has (a robot's reply, a file's key) is no row either.
    if (letter >= 'a' && letter <= 'z' && set >= 0 && set <= StationSetCount)
        return (letter - 'a') + StationsPerSet * (set == 0 ? 1 : set);
    return -1;
}

char StationLetter(int index) {
    if (index >= 0 && index < StationsPerSet) return char('A' + index);
    // The reverse gives back only the letter and drops the set: row 80 is 80 % 26 = 2, so 'c'.
    if (index >= StationsPerSet && index < RowsWithSets) return char('a' + index % StationsPerSet);
    return NoStationLetter;
}

std::string StationDisplayName(char letter, int set, bool setsEnabled) {
    std::string name(1, letter);
    if (setsEnabled) name += IsLowerStation(letter) ? char('0' + set) : '0';
    return name;
}

}  // namespace orbiqa
