/*
 * Defines the single table of station-file fields. Each field has a key, the robot feature it
 * needs and an accessor that returns a reference to one int member of a record. The table is built
 * once, and its HostOnly and Optional flags are set afterwards by key name. The lookups find
 * fields by comparing the address each accessor yields with the given reference, and bit i of a
 * record's Untaught mask stands for field i of this table.
 */
#include "stations/StationFields.h"

namespace orbiqa {

bool StationField::Applies(const StationFeatures& f) const {
    switch (Need) {
        case FieldNeed::Always: return true;
        case FieldNeed::Track: return f.Track;
        case FieldNeed::Yaw: return f.Yaw;
        case FieldNeed::DualArm: return f.DualArm;
        case FieldNeed::Elevator: return f.Elevator;
    }
    // Reached only for a Need value outside the listed enumerators, which then never applies.
    return false;
}

const std::vector<StationField>& StationFileFields() {
// Each accessor returns the member itself, so the same entry serves both reading and writing a
// record.
#define FIELD(key, need, expr) StationField{key, FieldNeed::need, [](TStationRecord& r) -> int& { return expr; }}
    // The immediately invoked lambda runs once, at the first call, to build the static table.
    static const std::vector<StationField> fields = [] {
        std::vector<StationField> f{
            FIELD("NumberOfSlots", Always, r.NumberOfSlots),
            FIELD("DefaultSlot", Always, r.DefaultSlot),
            FIELD("Pitch", Always, r.Pitch),
            FIELD("Stroke", Always, r.Stroke),
            FIELD("PickOffset", Always, r.PickOffset),
            FIELD("CenterOffset", Always, r.CenterOffset),
            FIELD("SrcPos", Always, r.SrcPos),
            FIELD("SrcBeg", Always, r.SrcBeg),
            FIELD("SrcDist", Always, r.SrcDist),
            FIELD("PickupPosT", Always, r.PickupPos[0]),
            FIELD("PickupPosR", Always, r.PickupPos[1]),
            FIELD("PickupPosZ", Always, r.PickupPos[2]),
            FIELD("RetractPos", Always, r.RetractPos),
            FIELD("PickupSpeed", Always, r.PickupSpeed),
            FIELD("PickupAccel", Always, r.PickupAccel),
            FIELD("PickupDelay", Always, r.PickupDelay),
            FIELD("VacuumTimeout", Always, r.VacuumTimeout),
            FIELD("EndEffectorNumber", Always, r.EndEffectorNumber),
            FIELD("EndEffectorOrientation", Always, r.EndEffectorOrientation),
            FIELD("RetractPosR", Always, r.RetractPosR),
            FIELD("RetractPosT", Always, r.RetractPosT),
            FIELD("PutGetTrajMode", Always, r.PutGetTrajMode),
            FIELD("InlineExitAngle", Always, r.InlineExitAngle),
            FIELD("InlineExitDist", Always, r.InlineExitDist),
            FIELD("InlineCornerRad", Always, r.InlineCornerRad),
            FIELD("InlineEELength", Always, r.InlineEELength),
            FIELD("ScanTLeft", Always, r.ScanLeft[0]),
            FIELD("ScanRLeft", Always, r.ScanLeft[1]),
            FIELD("ScanZLeft", Always, r.ScanLeft[2]),
            FIELD("ScanTCenter", Always, r.ScanCenter[0]),
            FIELD("ScanRCenter", Always, r.ScanCenter[1]),
            FIELD("ScanZCenter", Always, r.ScanCenter[2]),
            FIELD("ScanTRight", Always, r.ScanRight[0]),
            FIELD("ScanRRight", Always, r.ScanRight[1]),
            FIELD("ScanZRight", Always, r.ScanRight[2]),
            FIELD("ScanZLow", Always, r.ScanZLow),
            FIELD("ScanZHigh", Always, r.ScanZHigh),
            FIELD("ScanSpeed", Always, r.ScanSpeed),
            FIELD("PickupPosK", Track, r.PickupPos[3]),
            FIELD("ScanKLeft", Track, r.ScanLeft[3]),
            FIELD("ScanKCenter", Track, r.ScanCenter[3]),
            FIELD("ScanKRight", Track, r.ScanRight[3]),
            FIELD("PickupPosG", Yaw, r.PickupPos[3]),
            FIELD("ScanYLeft", Yaw, r.ScanLeft[3]),
            FIELD("ScanYCenter", Yaw, r.ScanCenter[3]),
            FIELD("ScanYRight", Yaw, r.ScanRight[3]),
            FIELD("statMappingEE", DualArm, r.statMappingEE),
            FIELD("RetractPosG", Yaw, r.RetractPosG),
            // Not in the files of earlier versions; a backup without it could never give a
            // yaw robot its approach offsets back.
            FIELD("ApproachOffsetG", Yaw, r.ApproachOffsetG),
            FIELD("ElevatorAxis", Elevator, r.ElevatorAxis),
            FIELD("PickupPosV", Elevator, r.PickupPosV),
        };
        // The flags are set by key name after construction, so they depend on those key strings
        // staying as listed.
        for (StationField& field : f) {
            const std::string key = field.Key;
            field.HostOnly = key == "SrcPos" || key == "SrcBeg" || key == "SrcDist";
            field.Optional = key == "ApproachOffsetG";
        }
        return f;
    }();
#undef FIELD
    return fields;
}

}  // namespace orbiqa

namespace orbiqa {

// The value must be a member of r itself; a reference into another record, or to a member outside
// the table, gives -1. The const_cast only lets Ref be called, and only the address is compared.
int StationFieldIndex(const TStationRecord& r, const int& value) {
    const std::vector<StationField>& fields = StationFileFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (&fields[i].Ref(const_cast<TStationRecord&>(r)) == &value) return int(i);
    return -1;
}

std::string StationFieldKey(const TStationRecord& r, const int& value) {
    const int index = StationFieldIndex(r, value);
    // For a shared member the first table entry wins: PickupPos[3] gives "PickupPosK", whatever
    // the robot's features.
    return index < 0 ? std::string() : StationFileFields()[size_t(index)].Key;
}

namespace {

// The bits of every key of that value: the fourth coordinate has one for a track and one
// for yaw.
uint64_t KeyBits(const TStationRecord& r, const int& value) {
    const std::vector<StationField>& fields = StationFileFields();
    uint64_t bits = 0;
    // One bit per field index, which holds only while the table has at most 64 fields (it has 51).
    // For example, ScanLeft[3] sets bit 39 (ScanKLeft) and bit 43 (ScanYLeft).
    for (size_t i = 0; i < fields.size(); ++i)
        if (&fields[i].Ref(const_cast<TStationRecord&>(r)) == &value) bits |= uint64_t(1) << i;
    return bits;
}

}  // namespace

// A value counts as taught when none of its keys' bits are set in Untaught; a member in no field
// gives no bits and so always counts as taught.
bool StationValueTaught(const TStationRecord& r, const int& value) { return (r.Untaught & KeyBits(r, value)) == 0; }

// Clears every bit of the value, so both the track and the yaw key of a shared fourth coordinate
// become taught together.
void MarkTaught(TStationRecord& r, const int& value) { r.Untaught &= ~KeyBits(r, value); }

}  // namespace orbiqa
