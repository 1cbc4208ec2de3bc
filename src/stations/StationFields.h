// The station fields as station files name them, in the order the files keep them, with
// the robot features each needs. One list serves reading, writing and comparing.
#pragma once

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

    int Get(const TStationRecord& r) const { return Ref(const_cast<TStationRecord&>(r)); }
    bool Applies(const StationFeatures& f) const;
};

// Every key of a station section after "StationName" and "StationSet", in file order.
const std::vector<StationField>& StationFileFields();

}  // namespace orbiqa
