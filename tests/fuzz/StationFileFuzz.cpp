// The station file reader (TStationFile::Load) on any text, and the file written back from
// what it read (SaveTable): read again, it gives the same table and the same stations (those
// with slots: a listed station without any is no station, and saving leaves it out).
#include <algorithm>

#include "FuzzSupport.h"
#include "stations/TStationFile.h"

using namespace orbiqa;
using namespace orbiqa::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallSilentPrompts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteScratchFile("stations.ini", data, size);
    TStationTable table;
    TStationFile file;
    int selection = -2;
    FUZZ_CHECK(file.Load(path, table, &selection));
    FUZZ_CHECK(table.RowCount() == (table.SetsEnabled ? 130 : 52));
    FUZZ_CHECK(selection >= -1 && selection < int(table.List.size()));
    FUZZ_CHECK(table.CurrentIndex == -1 || table.InTable(table.CurrentIndex));

    if (!file.SaveTable(table)) return 0;
    TStationTable again;
    TStationFile reread;
    FUZZ_CHECK(reread.Load(path, again));
    FUZZ_CHECK(again.StationCount == table.StationCount && again.Axes == table.Axes);
    FUZZ_CHECK(again.SetsEnabled == table.SetsEnabled);
    // The defined stations, each once, in the order of the list.
    std::vector<std::string> kept;
    std::vector<const TStationRecord*> seen;
    for (const std::string& name : table.List) {
        char letter;
        int set;
        TStationTable::ParseListName(name, table.SetsEnabled, letter, set);
        const TStationRecord* r = table.Row(StationIndex(letter, set));
        if (!r || !r->Defined() || std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
        seen.push_back(r);
        kept.push_back(name);
    }
    FUZZ_CHECK(again.List == kept);
    return 0;
}
