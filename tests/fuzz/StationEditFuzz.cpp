// A station file edited as the stations editor edits it: read (TStationFile::Load, lenient),
// one field of one station changed, the station saved (WriteStation) or the whole table
// (SaveTable). Read again, the file holds the same stations with the same values, the new
// one included, and the same table-wide values; the same save again, of the table read back
// and of the table in memory, changes no byte. A save says nothing and succeeds.
//
// Four leading bytes choose the station (among the defined ones, in list order), the field
// (among those the file's robot has), how the value changes and the save; the rest is the
// file.
#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "stations/StationFields.h"
#include "stations/TStationFile.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

namespace {

std::string FileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

// The defined stations of the list, each once, in its order.
std::vector<int> ListedRows(const TStationTable& table) {
    std::vector<int> rows;
    for (const std::string& name : table.List) {
        char letter;
        int set;
        TStationTable::ParseListName(name, table.SetsEnabled, letter, set);
        const int row = StationIndex(letter, set);
        const TStationRecord* r = table.Row(row);
        if (r && r->Defined() && std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ListedNames(const TStationTable& table) {
    std::vector<std::string> names;
    for (const int row : ListedRows(table)) names.push_back(table.DisplayName(*table.Row(row)));
    return names;
}

// The table read back holds what the table saved held: the table-wide values, the robot's
// features, and every defined station with every field, nothing else.
void CheckSameStations(const TStationTable& saved, const TStationTable& read) {
    FUZZ_CHECK(read.SetsEnabled == saved.SetsEnabled && read.RowCount() == saved.RowCount());
    FUZZ_CHECK(read.Axes == saved.Axes && read.ScannerType == saved.ScannerType);
    FUZZ_CHECK(read.WaferThickness == saved.WaferThickness);
    FUZZ_CHECK(read.BeamThreshold0 == saved.BeamThreshold0 && read.BeamThreshold1 == saved.BeamThreshold1);
    FUZZ_CHECK(read.WithTrack == saved.WithTrack && read.WithYaw == saved.WithYaw);
    FUZZ_CHECK(read.WithDualArm == saved.WithDualArm && read.WithElevator == saved.WithElevator);
    FUZZ_CHECK(read.List == ListedNames(saved));
    for (int i = 0; i < saved.RowCount(); ++i) {
        const TStationRecord& s = *saved.Row(i);
        const TStationRecord& r = *read.Row(i);
        FUZZ_CHECK(r.Defined() == s.Defined());
        if (!s.Defined()) continue;
        FUZZ_CHECK(r.Letter == s.Letter && r.Set == s.Set);
        for (const StationField& field : StationFileFields()) FUZZ_CHECK(field.Get(r) == field.Get(s));
    }
}

bool Save(TStationFile& file, TStationTable& table, int row, bool whole) {
    TStationRecord& r = table.Rows[size_t(row)];
    return whole ? file.SaveTable(table) : file.WriteStation(table, r.Letter, r.Set, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScopedPrompts prompts;
    InputReader in(data, size);
    const uint8_t stationChoice = in.Byte();
    const uint8_t fieldChoice = in.Byte();
    const uint8_t how = in.Byte();
    const uint8_t amount = in.Byte();
    const bool whole = how & 4;

    const std::string path = WriteScratchFile("edited.ini", in.Rest(), in.RestSize());
    TStationTable table;
    TStationFile file;
    if (!file.Load(path, table)) return 0;
    const std::vector<int> rows = ListedRows(table);
    if (rows.empty()) return 0;
    const int row = rows[stationChoice % rows.size()];
    TStationRecord& station = table.Rows[size_t(row)];
    std::vector<const StationField*> fields;
    for (const StationField& field : StationFileFields())
        if (field.Applies(table.Features())) fields.push_back(&field);
    const StationField& field = *fields[fieldChoice % fields.size()];

    // The value as the editor's box gives it: any 32-bit number.
    int& value = field.Ref(station);
    static const int64_t picked[] = {0, 1, -1, 2500, 999999, INT_MIN, NoValue - 1, 123456789};
    int64_t wanted = value;
    switch (how & 3) {
        case 0: break;  // left as it was
        case 1: wanted += int8_t(amount); break;
        case 2: wanted = picked[amount % 8]; break;
        default: wanted = -int64_t(amount) * 1000; break;
    }
    wanted = std::clamp<int64_t>(wanted, INT_MIN, INT_MAX);
    // A station of no slots is no station: saving it takes it out of the file.
    if (&value == &station.NumberOfSlots) wanted = std::max<int64_t>(wanted, 1);
    // NoValue in an optional field is "not given", which a save does not write.
    if (field.Optional && wanted == NoValue && value != NoValue) wanted = 0;
    value = int(wanted);
    MarkTaught(station, value);
    table.MarkChanged(row);

    const TStationTable saved = table;
    prompts.Errors = prompts.Messages = 0;
    FUZZ_CHECK(Save(file, table, row, whole));
    FUZZ_CHECK(prompts.Messages == 0);
    const std::string written = FileBytes(path);

    TStationTable read;
    TStationFile again;
    FUZZ_CHECK(again.Load(path, read));
    CheckSameStations(saved, read);

    // Saved again unchanged, from the file read back and from the table in memory.
    const TStationRecord* same = read.Row(row);
    FUZZ_CHECK(same && same->Defined());
    FUZZ_CHECK(Save(again, read, row, whole));
    FUZZ_CHECK(FileBytes(path) == written);
    FUZZ_CHECK(Save(file, table, row, whole));
    FUZZ_CHECK(FileBytes(path) == written);
    FUZZ_CHECK(prompts.Errors == 0);
    return 0;
}
