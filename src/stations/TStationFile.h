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

// How a station file is read. Lenient, as the editor shows it: a value that is missing or no
// number reads as 0 (and is marked never to be sent to a robot). Strict, before a file is
// restored into a robot: any such value is an error, and nothing is read.
enum class StationFileCheck { Lenient, Strict };

class TStationFile {
public:
    TStationFile();
    ~TStationFile();
    TStationFile(const TStationFile&) = delete;
    TStationFile& operator=(const TStationFile&) = delete;

    // Fills table from the file at path and attaches it. selection is the list entry to
    // select (-1 for none). False when the file cannot be read (Lenient: with a message;
    // Strict: LastError() names the file, section, key and value); the table is then left
    // as it was.
    bool Load(const std::string& path, TStationTable& table, int* selection = nullptr,
              StationFileCheck check = StationFileCheck::Lenient);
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
    // The reason of the last failed read or write.
    const std::string& LastError() const { return Error; }

private:
    bool Fail(const std::string& text);
    // Every defined station, numbered in list order, into the file.
    bool SaveStations(TStationTable& table);
    // The station's keys into the text kept in memory; false when it is outside the table.
    bool PutStation(TStationTable& table, char letter, int set, const TStationRecord& record);
    bool Commit();

    struct Ini;
    std::unique_ptr<Ini> Text;
    std::string FilePath;
    std::string Error;
};

}  // namespace orbiqa
