// The table of all stations a stations editor works on, read from a robot or from a station
// file, with the table-wide values, the robot's features and the station list as shown.
#pragma once

#include <string>
#include <vector>

#include "stations/TStationRecord.h"

namespace orbiqa {

// Robot features that decide which station fields exist.
struct StationFeatures {
    bool Track = false;
    bool Yaw = false;
    bool DualArm = false;
    bool Elevator = false;
    // From a target's description, by the words identification puts there.
    static StationFeatures FromDescription(const std::string& description);
};

class TStationTable {
public:
    TStationTable() { Size(false); }

    std::vector<TStationRecord> Rows;
    int StationCount = 0;
    int Axes = 0;
    bool SetsEnabled = false;
    int ScannerType = 0;     // 0 reflective, 1 thru-beam
    int WaferThickness = 0;  // 0.001 inch
    int BeamThreshold0 = 0;  // 0.0001 inch
    int BeamThreshold1 = 0;
    bool WithTrack = false;
    bool WithYaw = false;
    bool WithDualArm = false;
    bool WithElevator = false;
    int CurrentIndex = -1;
    char CurrentLetter = NoStationLetter;
    int CurrentSet = -1;
    bool AnyChanged = false;
    bool FileMode = false;
    // A dual-arm robot's position and scan replies carry one R value only.
    bool SingleArmPositions = false;
    bool SingleArmScans = false;
    // The station list as the editor shows it: display names in the order added.
    std::vector<std::string> List;

    // Empties every row and sizes the table: 130 rows with sets, 52 without.
    void Size(bool withSets);
    int RowCount() const { return int(Rows.size()); }
    bool InTable(int index) const { return index >= 0 && index < RowCount(); }
    TStationRecord* Row(int index) { return InTable(index) ? &Rows[size_t(index)] : nullptr; }
    const TStationRecord* Row(int index) const { return InTable(index) ? &Rows[size_t(index)] : nullptr; }
    TStationRecord* Current() { return Row(CurrentIndex); }
    void SetFeatures(const StationFeatures& f);
    StationFeatures Features() const { return {WithTrack, WithYaw, WithDualArm, WithElevator}; }
    // The fourth coordinate exists (a track or yaw).
    bool HasFourthAxis() const { return WithTrack || WithYaw; }

    std::string DisplayName(char letter, int set) const { return StationDisplayName(letter, set, SetsEnabled); }
    std::string DisplayName(const TStationRecord& r) const { return DisplayName(r.Letter, r.Set); }
    // Position of name in the list, -1 when it is not there.
    int ListIndexOf(const std::string& name) const;
    // The list made anew from every defined row in table order; StationCount follows it.
    void RebuildList();
    // The row and set a list entry names: the letter, and the digit after it with sets
    // (else set 1).
    static void ParseListName(const std::string& name, bool setsEnabled, char& letter, int& set);

    // Fills row as a station the user creates; Position takes the count before it was added.
    void MakeNewStation(int row, char letter, int set);
    // Copies the current station onto row under letter and set: the copy keeps that row's
    // Position when it was a station, else takes StationCount.
    void CloneCurrentTo(int row, char letter, int set);
    // Takes a station out of the table (its slots become 0) and out of the list. With
    // renumber, the file positions above it move down and those stations count as changed.
    void RemoveStation(int row, bool renumber);
    // Marks a row edited.
    void MarkChanged(int row);
    // Gives the defined stations the file positions of their order in the station list, and
    // makes the station count that of the list: the table then saves as a fresh station file.
    void NumberInListOrder();
    // Every listed station sits at the file position of its place in the list.
    bool InListOrder() const;
};

}  // namespace orbiqa
