// A station: one taught place the robot picks from and places to, with everything the
// controller keeps for it. Values are the controller's integers; NoValue is a value the
// robot did not give.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/TextUtils.h"

namespace orbiqa {

constexpr int StationSetCount = 4;    // lower-case stations belong to sets 1..4
constexpr int StationsPerSet = 26;    // letters per set
constexpr int RowsWithoutSets = 52;   // "A".."Z", then "a".."z" of set 1
constexpr int RowsWithSets = 130;     // "A".."Z", then "a".."z" of sets 1..4
constexpr char NoStationLetter = 64;  // the character before "A": names no station

// A coordinate as the robot reports it: T, R, Z, the fourth axis (track K or yaw), and a fifth
// value the robot may send that is not kept in files.
using StationPoint = std::array<int, 5>;

struct TStationRecord {
    int Position = 0;  // section number in a station file
    bool Changed = false;
    bool Loaded = false;  // holds the station's parameters, not just its name
    char Letter = 0;
    int Set = 0;
    int NumberOfSlots = 0;  // above 0: the station is defined
    int DefaultSlot = 0;
    int Pitch = 0;
    int Stroke = 0;
    int PickOffset = 0;
    int CenterOffset = 0;
    int SrcPos = 0;
    int SrcBeg = 0;
    int SrcDist = 0;
    StationPoint PickupPos{};
    int RetractPos = 0;
    int PickupSpeed = 0;
    int PickupAccel = 0;
    int PickupDelay = 0;
    int VacuumTimeout = 0;
    int EndEffectorNumber = 0;
    int EndEffectorOrientation = 0;
    int RetractPosR = 0;
    int RetractPosT = 0;
    int PutGetTrajMode = 0;
    int InlineExitAngle = 0;
    int InlineExitDist = 0;
    int InlineCornerRad = 0;
    int InlineEELength = 0;
    StationPoint ScanLeft{};
    StationPoint ScanCenter{};
    StationPoint ScanRight{};
    int ScanZLow = 0;
    int ScanZHigh = 0;
    int ScanSpeed = 0;
    int statMappingEE = 0;
    int RetractPosG = 0;
    int ApproachOffsetG = 0;  // exchanged with the robot only, never kept in files
    int ElevatorAxis = 0;
    int PickupPosV = 0;
    // A dual-arm robot keeps an R for each paddle; the record shows and writes the one of
    // EndEffectorNumber, and keeps the other paddle's here (pick, left, center, right scan)
    // so that choosing the other paddle shows that paddle's own R. NoValue: never read.
    std::array<int, 4> OtherArmR{NoValue, NoValue, NoValue, NoValue};
    // Station file keys (bit n for StationFileFields()[n]) that the file did not hold as a
    // number: shown as 0, but never sent to a robot unless the user types a value.
    uint64_t Untaught = 0;

    bool Defined() const { return NumberOfSlots > 0; }
};

// The row of a station in the table: "A".."Z" 0..25 whatever the set; "a".."z" 26 × set
// onwards (set 0 counts as 1); -1 for anything that is not a letter, and for "a".."z" of a
// set outside 0..4.
int StationIndex(char letter, int set);
// The letter of a row; NoStationLetter for a row outside 0..129.
char StationLetter(int index);
bool IsStationLetter(char c);
bool IsLowerStation(char c);
// The name the station list shows: the letter alone without sets; with sets the letter and
// a digit, "0" for an upper-case station and the set for a lower-case one ("A0", "b3").
std::string StationDisplayName(char letter, int set, bool setsEnabled);

}  // namespace orbiqa
