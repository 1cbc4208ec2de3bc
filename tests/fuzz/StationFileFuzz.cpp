// The station file reader (TStationFile::Load) on any text, and the file written back from
// what it read (SaveTable): read again, it gives the same table.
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
    FUZZ_CHECK(again.SetsEnabled == table.SetsEnabled && again.List == table.List);
    return 0;
}
