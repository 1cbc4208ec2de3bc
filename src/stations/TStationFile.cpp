#include "stations/TStationFile.h"

#include <QFile>
#include <QSaveFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>


#include "base/TextUtils.h"
#include "base/WholeFile.h"
#include "connections/Prompts.h"
#include "base/IniText.h"
#include "stations/StationFields.h"

namespace orbiqa {

namespace {

constexpr const char* General = "General";

std::string SectionName(int position) { return "Station." + std::to_string(position); }

}  // namespace

struct TStationFile::Ini {
    IniText Data;

    int Read(const std::string& section, const char* key, int def = 0) const {
        const auto value = Data.Value(section, key);
        return value ? StrToIntZero(*value) : def;
    }
    // The value as a whole 32-bit number; false when it is missing or anything else.
    bool ReadExact(const std::string& section, const char* key, int& out) const {
        const auto value = Data.Value(section, key);
        return value && TryStrToInt(*value, out);
    }
    std::string ReadText(const std::string& section, const char* key) const {
        return Data.Value(section, key).value_or("");
    }
    // A number is written only where the file does not already say it, so that a key's own
    // spelling ("007", a comment after it) stays while its value does.
    void Write(const std::string& section, const char* key, int value) {
        int now = 0;
        if (!ReadExact(section, key, now) || now != value) Data.Set(section, key, std::to_string(value));
    }
    // The value a read of the file gives a station's field: the key's number, nothing for an
    // optional key that is not there, else the number its text begins with.
    int Loaded(const std::string& section, const StationField& field) const {
        int value = 0;
        if (ReadExact(section, field.Key, value)) return value;
        if (field.Optional && !Data.Value(section, field.Key)) return NoValue;
        return Read(section, field.Key);
    }
    void Write(const std::string& section, const char* key, const std::string& value) { Data.Set(section, key, value); }
    bool HasSection(const std::string& section) const { return Data.HasSection(section); }
    // The set 1..4 a section's StationSet names (the file counts 0..3; missing or no number
    // reads as 0); 0 for a number outside 0..3.
    int Set(const std::string& section) const {
        const int stored = Read(section, "StationSet");
        return stored >= 0 && stored < StationSetCount ? stored + 1 : 0;
    }
};

namespace {

// The station sections of a file below count, by number: "Station.N" with N in decimal.
// Only the sections that are there are looked at, whatever count the file claims.
std::map<int, std::string> StationSections(const IniText& text, int count) {
    std::map<int, std::string> out;
    for (const std::string& name : text.Sections()) {
        if (name.size() < 9 || UpperCase(name.substr(0, 8)) != "STATION.") continue;
        int n = -1;
        if (!TryStrToInt(name.substr(8), n) || n < 0 || n >= count || SectionName(n) != "Station." + name.substr(8))
            continue;
        out.emplace(n, name);  // the first of repeated sections counts, as for every key
    }
    return out;
}

std::string Quoted(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : std::string("missing");
}

}  // namespace

TStationFile::TStationFile() : Text(std::make_unique<Ini>()) {}
TStationFile::~TStationFile() = default;

bool TStationFile::Fail(const std::string& text) {
    Error = text;
    return false;
}

bool TStationFile::Load(const std::string& path, TStationTable& out, int* selection, StationFileCheck check) {
    const bool strict = check == StationFileCheck::Strict;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        Error = path + ": " + file.errorString().toStdString();
        if (!strict) Prompts().Message(MsgKind::Error, "Cannot read file " + path + ": " + file.errorString().toStdString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (strict && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")))
        return Fail(path + ": the file is UTF-16 text (it begins with its byte order mark); save it as plain text");
    auto text = std::make_unique<Ini>();
    text->Data = IniText(bytes.toStdString());
    const Ini& in = *text;
    // "FILE: [Section] Key=value: reason", for a strict read that stops.
    auto bad = [&](const std::string& section, const char* key, const char* reason) {
        return Fail(path + ": [" + section + "] " + key + " " + Quoted(in.Data.Value(section, key)) + ": " + reason);
    };
    // A key of a strict read: a whole 32-bit number, or the read stops.
    auto exact = [&](const std::string& section, const char* key, int& value) {
        return in.ReadExact(section, key, value) ||
               bad(section, key, in.Data.Value(section, key) ? "not a whole 32-bit number" : "required");
    };

    TStationTable table;
    table.FileMode = true;
    int count = 0, axes = 0, sets = 0;
    if (strict) {
        if (!in.HasSection(General)) return Fail(path + ": no [General] section; this is not a station file");
        if (!exact(General, "Stations", count)) return false;
        if (count < 0) return bad(General, "Stations", "not a station count");
        if (in.Data.Value(General, "Axes") && !exact(General, "Axes", axes)) return false;
        if (in.Data.Value(General, "EnableSets") && !exact(General, "EnableSets", sets)) return false;
        for (const auto& [key, field] : {std::pair{"ScannerType", &table.ScannerType},
                                         {"WaferThickness", &table.WaferThickness},
                                         {"BeamThreshold.0", &table.BeamThreshold0},
                                         {"BeamThreshold.1", &table.BeamThreshold1}}) {
            int value = 0;
            if (!exact(General, key, value)) return false;
            *field = value;
        }
    } else {
        count = in.Read(General, "Stations");
        axes = in.Read(General, "Axes");
        sets = in.Read(General, "EnableSets");
    }
    table.StationCount = std::max(count, 0);  // a lenient read takes a negative count as none
    table.Axes = axes;
    const std::map<int, std::string> sections = StationSections(in.Data, table.StationCount);
    // The robot's features are the keys of the first station the file holds, whichever
    // number it has (the first may have been deleted); without stations, a fourth axis is a
    // track.
    StationFeatures f;
    if (sections.empty()) {
        f.Track = table.Axes > 3;
    } else {
        const std::string& first = sections.begin()->second;
        auto present = [&](const char* key) { return in.Data.Value(first, key).has_value(); };
        f.Track = present("PickupPosK");
        f.Yaw = present("PickupPosG");
        f.DualArm = present("statMappingEE");
        f.Elevator = present("ElevatorAxis");
    }
    table.SetFeatures(f);
    table.SetsEnabled = sets > 0;
    table.Size(table.SetsEnabled);
    if (!strict) {
        table.ScannerType = in.Read(General, "ScannerType");
        table.WaferThickness = in.Read(General, "WaferThickness");
        table.BeamThreshold0 = in.Read(General, "BeamThreshold.0");
        table.BeamThreshold1 = in.Read(General, "BeamThreshold.1");
    }

    if (strict && int(sections.size()) < table.StationCount) {
        int missing = 0;
        while (sections.count(missing)) ++missing;
        return Fail(path + ": [General] Stations \"" + std::to_string(table.StationCount) + "\": there is no [" +
                    SectionName(missing) + "]");
    }
    std::vector<std::string> longNames;
    std::unordered_map<std::string, bool> listed;  // display name -> its repeat was said
    for (const auto& [n, section] : sections) {
        const std::string name = in.ReadText(section, "StationName");
        const char letter = name.empty() ? '#' : name[0];
        if (strict && !IsStationLetter(letter)) return bad(section, "StationName", "not a station letter");
        if (name.size() > 1) longNames.push_back(name);
        // An upper-case station is in set 0 whatever the file says.
        int set = 0;
        if (table.SetsEnabled && IsLowerStation(letter)) {
            int stored = 0;
            if (strict && !exact(section, "StationSet", stored)) return false;
            set = in.Set(section);
            if (set == 0) {
                if (strict) return bad(section, "StationSet", "not a set 0..3");
                set = 1;
            }
        }
        // A longer name is the station of its first letter: the one a robot knows it by.
        const std::string display = StationDisplayName(letter, set, table.SetsEnabled);
        const int row = StationIndex(letter, set);
        TStationRecord* r = table.Row(row);
        if (!r) continue;
        *r = TStationRecord{};
        r->Position = n;
        r->Letter = letter;
        r->Set = set;
        r->ApproachOffsetG = NoValue;  // older files do not hold it: not given, not sent
        const std::vector<StationField>& fields = StationFileFields();
        for (size_t i = 0; i < fields.size(); ++i) {
            const StationField& field = fields[i];
            if (!field.Applies(f)) continue;
            int value = 0;
            const bool present = in.Data.Value(section, field.Key).has_value();
            if (in.ReadExact(section, field.Key, value)) {
                field.Ref(*r) = value;
            } else if (field.Optional && !present) {
                field.Ref(*r) = NoValue;
            } else if (strict && (present || !field.HostOnly)) {
                return bad(section, field.Key, present ? "not a whole 32-bit number" : "required");
            } else {
                field.Ref(*r) = in.Read(section, field.Key);
                r->Untaught |= uint64_t(1) << i;
            }
        }
        r->Loaded = true;
        if (const auto seen = listed.emplace(display, false); !seen.second) {
            if (strict) return bad(section, "StationName", "a second station of that name");
            if (!std::exchange(seen.first->second, true))  // said once a name
                Prompts().TitledMessage(MsgKind::Error, "Error", "Duplicated Station: " + display);
        }
        table.List.push_back(display);
        table.CurrentIndex = row;
        table.CurrentLetter = letter;
        table.CurrentSet = set;
    }
    if (!longNames.empty()) {
        std::string names;
        for (const std::string& name : longNames) names += (names.empty() ? "" : ", ") + name;
        Prompts().Message(MsgKind::Warning, path + ": station names are one letter; " + names +
                                                " listed under the first letter");
    }
    if (int(sections.size()) < table.StationCount) {
        // A count beyond the sections there are names stations that do not exist; the table
        // counts the ones it has, so that a new station cannot land on another's number.
        Prompts().Message(MsgKind::Warning, path + ": the file names " + std::to_string(table.StationCount) +
                                                " stations but holds " + std::to_string(sections.size()));
        table.StationCount = int(table.List.size());
    }
    int selected = -1;
    if (!table.List.empty()) {
        selected = std::min(table.StationCount, int(table.List.size())) - 1;
    } else {
        table.CurrentLetter = NoStationLetter;
        table.CurrentIndex = -1;
        table.CurrentSet = -1;
    }
    if (selection) *selection = selected;
    table.AnyChanged = false;
    Text = std::move(text);
    FilePath = path;
    out = std::move(table);
    return true;
}

void TStationFile::Create(const std::string& path, const TStationTable& table) {
    Text = std::make_unique<Ini>();
    FilePath = path;
    // The keys of [General] in their usual order; EnableSets is written here only, as
    // saving a table keeps whatever the file says.
    Text->Write(General, "Stations", table.StationCount);
    Text->Write(General, "Axes", table.Axes);
    Text->Write(General, "EnableSets", table.SetsEnabled ? 1 : 0);
}

bool TStationFile::PutStation(TStationTable& table, char letter, int set, const TStationRecord& record) {
    if (!table.InTable(StationIndex(letter, set))) return false;
    Ini& out = *Text;
    const std::string section = SectionName(record.Position);
    out.Write(General, "Stations", table.StationCount);
    if (record.NumberOfSlots == 0 && out.HasSection(section)) {
        out.Data.EraseSection(section);
        return true;
    }
    // A station already in the file gets the keys whose value changed and no others: a key
    // the table holds as the file reads it (missing, unreadable, an upper-case station's set)
    // stays as it is written.
    const bool known = out.HasSection(section);
    const std::string name = out.ReadText(section, "StationName");
    if (!known || name.empty() || name[0] != letter) out.Write(section, "StationName", std::string(1, letter));
    if (table.SetsEnabled && (!known || IsLowerStation(letter))) {
        const int stored = out.Set(section);
        if (!known || (stored != 0 ? stored : 1) != set)
            out.Write(section, "StationSet", IsLowerStation(letter) ? set - 1 : set);
    }
    const StationFeatures f = table.Features();
    for (const StationField& field : StationFileFields()) {
        const int value = field.Get(record);
        if (!field.Applies(f)) continue;
        if (field.Optional && value == NoValue) {
            // Not given: a value of the station that had the section before goes with it.
            if (known && out.Loaded(section, field) != NoValue) out.Data.EraseKey(section, field.Key);
            continue;
        }
        if (!known || out.Loaded(section, field) != value) out.Write(section, field.Key, value);
    }
    return true;
}

bool TStationFile::Commit() {
    const std::string text = Text->Data.Text();
    // Replaced whole or not at all; a folder the user cannot write in refuses the save.
    QSaveFile file(QString::fromStdString(FilePath));
    if (!file.open(QIODevice::WriteOnly)) Error = file.errorString().toStdString();
    else if (CommitWhole(file, file.write(text.data(), qint64(text.size())) == qint64(text.size()), Error)) return true;
    Prompts().Message(MsgKind::Error, "Cannot write file " + FilePath + ": " + Error);
    return false;
}

bool TStationFile::WriteStation(TStationTable& table, char letter, int set, TStationRecord& record) {
    if (!Attached()) return false;
    if (!table.InTable(StationIndex(letter, set))) return true;  // outside the table: nothing to write
    // A station saved with no slots loses its section, wherever the others are.
    if (record.NumberOfSlots != 0 && !table.InListOrder()) return SaveStations(table);
    PutStation(table, letter, set, record);
    if (!Commit()) return false;
    record.Changed = false;
    return true;
}

bool TStationFile::SaveStations(TStationTable& table) {
    // A station taken out of the table, or one added after it, leaves the sections out of
    // the list's order: every station goes to the section of its place in the list, so that
    // the count in [General] reaches each of them and none lands on another's section.
    table.NumberInListOrder();
    Text->Write(General, "Stations", table.StationCount);
    for (TStationRecord& r : table.Rows)
        if (r.Defined()) PutStation(table, r.Letter, r.Set, r);
    if (!Commit()) return false;
    for (TStationRecord& r : table.Rows)
        if (r.Defined()) r.Changed = false;
    return true;
}

bool TStationFile::SaveTable(TStationTable& table) {
    if (!Attached()) return false;
    Ini& out = *Text;
    out.Write(General, "Stations", table.StationCount);  // in its place; the count follows the renumbering
    out.Write(General, "Axes", table.Axes);
    out.Write(General, "ScannerType", table.ScannerType);
    out.Write(General, "WaferThickness", table.WaferThickness);
    out.Write(General, "BeamThreshold.0", table.BeamThreshold0);
    out.Write(General, "BeamThreshold.1", table.BeamThreshold1);
    if (!SaveStations(table)) return false;
    table.AnyChanged = false;
    return true;
}

}  // namespace orbiqa
