// The station fields as station files name them, in the order the files keep them, with
// the robot features each needs. One list serves reading, writing and comparing.
#pragma once

#include <string>
#include <vector>

#include "stations/TStationTable.h"

namespace orbiqa {

enum class FieldNeed { Always, Track, Yaw, DualArm, Elevator };

struct StationField {
    const char* Key;
    FieldNeed Need;
    int& (*Ref)(TStationRecord&);
    // Kept by the program rather than the robot ("SrcPos", "SrcBeg", "SrcDist").
    bool HostOnly = false;
    // A key older station files lack ("ApproachOffsetG"): absent, it reads as NoValue (not
    // given), and NoValue is not written.
    bool Optional = false;

    int Get(const TStationRecord& r) const { return Ref(const_cast<TStationRecord&>(r)); }
    bool Applies(const StationFeatures& f) const;
};

// Every key of a station section after "StationName" and "StationSet", in file order.
const std::vector<StationField>& StationFileFields();

// The position in StationFileFields() of the field that value is of record r; -1 for none.
int StationFieldIndex(const TStationRecord& r, const int& value);
// The file key of that field, or "" for none.
std::string StationFieldKey(const TStationRecord& r, const int& value);
// Whether a value of r may go to a robot: it is not a key the station file lacked.
bool StationValueTaught(const TStationRecord& r, const int& value);
// The user gave that value: it may go to a robot from now on.
void MarkTaught(TStationRecord& r, const int& value);

}  // namespace orbiqa
