// A station file: an INI text holding a whole station table, on the host or fetched from the
// controller's disk. The table keeps the file attached after reading it; every write goes to
// the file at once, as a whole new text written beside it and renamed over it, so a crash,
// a full disk or a pulled stick never leaves half a file. Other sections and keys stay as
// they were; names match without regard to case.
#pragma once

#include <memory>
#include <string>

#include "stations/TStationTable.h"

namespace orbiqa {

class TStationFile {
public:
    TStationFile();
    ~TStationFile();
    TStationFile(const TStationFile&) = delete;
    TStationFile& operator=(const TStationFile&) = delete;

    // Fills table from the file at path and attaches it. selection is the list entry to
    // select (-1 for none). False, with a message, when the file cannot be read; the table
    // is then left as it was.
    bool Load(const std::string& path, TStationTable& table, int* selection = nullptr);
    // Attaches a file that does not exist yet (or is replaced whole): its first write
    // creates it with [General] "EnableSets" as the table has it.
    void Create(const std::string& path, const TStationTable& table);
    bool Attached() const { return !FilePath.empty(); }
    const std::string& Path() const { return FilePath; }

    // Writes one station into the file; false (with a message) when the file could not be
    // written, which leaves the file as it was and the station still changed.
    bool WriteStation(TStationTable& table, char letter, int set, TStationRecord& record);
    // Writes the [General] values and every defined station in table order.
    bool SaveTable(TStationTable& table);
    // The reason of the last failed write.
    const std::string& LastError() const { return Error; }

private:
    // The station's keys into the text kept in memory; false when it is outside the table.
    bool PutStation(TStationTable& table, char letter, int set, const TStationRecord& record);
    bool Commit();

    struct Ini;
    std::unique_ptr<Ini> Text;
    std::string FilePath;
    std::string Error;
};

}  // namespace orbiqa
