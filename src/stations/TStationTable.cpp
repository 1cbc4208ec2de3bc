/*
 * Keeps the station rows, the display list and StationCount in step, and numbers stations by their
 * file Position. Creating, cloning and removing a station take Position from StationCount or shift
 * the positions of the others. NumberInListOrder and InListOrder tie positions to the order of
 * List. Row() returns nullptr outside the table. The methods taking a row then do nothing, except
 * MarkChanged, which still sets AnyChanged.
 */
#include "stations/TStationTable.h"

#include <algorithm>


namespace orbiqa {

StationFeatures StationFeatures::FromDescription(const std::string& description) {
    // These are plain, case-sensitive substring tests: "Yaw" and "Dual" must start upper-case,
    // "track" and "elevator" lower-case.
    auto has = [&](const char* word) { return description.find(word) != std::string::npos; };
    StationFeatures f;
    f.Track = has("track");
    f.Yaw = has("Yaw");
    f.DualArm = has("Dual");
    f.Elevator = has("elevator");
    return f;
}

void TStationTable::Size(bool withSets) {
    // Every row becomes a default record with 0 slots, so no station stays defined. List and
    // StationCount are not touched.
    Rows.assign(size_t(withSets ? RowsWithSets : RowsWithoutSets), TStationRecord{});
}

void TStationTable::SetFeatures(const StationFeatures& f) {
    WithTrack = f.Track;
    WithYaw = f.Yaw;
    WithDualArm = f.DualArm;
    WithElevator = f.Elevator;
}

int TStationTable::ListIndexOf(const std::string& name) const {
    const auto it = std::find(List.begin(), List.end(), name);
    return it == List.end() ? -1 : int(it - List.begin());
}

void TStationTable::RebuildList() {
    List.clear();
    for (const TStationRecord& r : Rows)
        if (r.Defined()) List.push_back(DisplayName(r));
    // The count becomes the number of defined rows, in the order the rows are stored.
    StationCount = int(List.size());
}

void TStationTable::ParseListName(const std::string& name, bool setsEnabled, char& letter, int& set) {
    letter = name.empty() ? NoStationLetter : name[0];
    set = 1;
    // Without sets, or without a digit after the letter, the set is 1. "b3" gives 'b' and 3, "b"
    // gives 'b' and 1. An empty name gives NoStationLetter, for which StationIndex returns -1.
    if (setsEnabled && name.size() > 1 && name[1] >= '0' && name[1] <= '9') set = name[1] - '0';
}

void TStationTable::MakeNewStation(int row, char letter, int set) {
    TStationRecord* r = Row(row);
    if (!r) return;
    r->NumberOfSlots = 1;
    r->DefaultSlot = 1;
    r->Pitch = 2500;
    r->PickOffset = 100;
    r->Stroke = 50;
    // Loaded is set, so selecting the new station never asks a robot for its parameters.
    r->Changed = r->Loaded = true;
    r->Letter = letter;
    r->Set = set;
    // The caller raises StationCount after this call. With 3 stations the new one takes section 3.
    r->Position = StationCount;
}

void TStationTable::CloneCurrentTo(int row, char letter, int set) {
    const TStationRecord* from = Current();
    TStationRecord* to = Row(row);
    if (!from || !to) return;
    // The position is read before the copy, which would overwrite it with the source's Position.
    const int position = to->Defined() ? to->Position : StationCount;
    *to = *from;
    to->Letter = letter;
    to->Set = set;
    to->Position = position;
    // The flags of the source, Loaded among them, come along with the copy. Only Changed is forced
    // on.
    to->Changed = true;
}

void TStationTable::RemoveStation(int row, bool renumber) {
    TStationRecord* r = Row(row);
    if (!r) return;
    const int index = ListIndexOf(DisplayName(*r));
    if (index >= 0) List.erase(List.begin() + index);
    // The count drops whether or not the name was found in the list.
    --StationCount;
    r->NumberOfSlots = 0;
    if (!renumber) return;
    for (TStationRecord& other : Rows) {
        // r->Position still holds the removed station's place, since only its slots were cleared.
        // With positions 0 to 4 and 2 removed, 3 and 4 become 2 and 3.
        if (other.Defined() && other.Position > r->Position) {
            --other.Position;
            other.Changed = true;
        }
    }
}

void TStationTable::NumberInListOrder() {
    int position = 0;
    std::vector<const TStationRecord*> numbered;
    for (const std::string& name : List) {
        char letter;
        int set;
        ParseListName(name, SetsEnabled, letter, set);
        TStationRecord* r = Row(StationIndex(letter, set));
        // A name listed twice (a file with two sections of one station) is one station.
        if (!r || !r->Defined() || std::find(numbered.begin(), numbered.end(), r) != numbered.end()) continue;
        // Positions follow list order from 0. Skipped entries leave no gap.
        r->Position = position++;
        numbered.push_back(r);
    }
    // Entries that name no defined row are skipped, so the count can end below the list's size.
    StationCount = position;
}

bool TStationTable::InListOrder() const {
    int position = 0;
    for (const std::string& name : List) {
        char letter;
        int set;
        ParseListName(name, SetsEnabled, letter, set);
        const TStationRecord* r = Row(StationIndex(letter, set));
        // Example: the list "A","C" needs A at position 0 and C at 1. An undefined or missing row
        // fails at once.
        if (!r || !r->Defined() || r->Position != position++) return false;
    }
    // This is also false when StationCount differs from the listed entries, for instance a defined
    // station that is not in the list.
    return StationCount == position;
}

void TStationTable::MarkChanged(int row) {
    if (TStationRecord* r = Row(row)) r->Changed = true;
    AnyChanged = true;
}

}  // namespace orbiqa
