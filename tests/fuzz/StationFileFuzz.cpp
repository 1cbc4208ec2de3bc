// The station file reader (TStationFile::Load) on any text, and the file written back from
// what it read (SaveTable): read again, it gives the same table and the same stations.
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
    FUZZ_CHECK(again.SetsEnabled == table.SetsEnabled && again.List.size() == table.List.size());
    // The list shows a station's name as the file has it, and a station is written back under
    // its letter alone: only the letters are the same (see README.md, findings).
    for (size_t i = 0; i < table.List.size(); ++i)
        FUZZ_CHECK(again.List[i].substr(0, 1) == table.List[i].substr(0, 1));
    return 0;
}
