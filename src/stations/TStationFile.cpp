#include "stations/TStationFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>


#include "base/TextUtils.h"
#include "base/WholeFile.h"
#include "connections/Prompts.h"
#include "stations/IniText.h"
#include "stations/StationFields.h"

namespace orbiqa {

namespace {

constexpr const char* General = "General";
constexpr int ProbeDefault = 99999999;  // an absent key, when asking whether a key is there

std::string SectionName(int position) { return "Station." + std::to_string(position); }

}  // namespace

struct TStationFile::Ini {
    IniText Data;

    int Read(const std::string& section, const char* key, int def = 0) const {
        const auto value = Data.Value(section, key);
        return value ? StrToIntZero(*value) : def;
    }
    std::string ReadText(const std::string& section, const char* key) const {
        return Data.Value(section, key).value_or("");
    }
    void Write(const std::string& section, const char* key, int value) { Data.Set(section, key, std::to_string(value)); }
    void Write(const std::string& section, const char* key, const std::string& value) { Data.Set(section, key, value); }
    bool HasSection(const std::string& section) const { return Data.HasSection(section); }
};

TStationFile::TStationFile() : Text(std::make_unique<Ini>()) {}
TStationFile::~TStationFile() = default;

bool TStationFile::Load(const std::string& path, TStationTable& table, int* selection) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        Error = file.errorString().toStdString();
        Prompts().Message(MsgKind::Error, "Cannot read file " + path + ": " + Error);
        return false;
    }
    const QByteArray bytes = file.readAll();
    Text = std::make_unique<Ini>();
    Text->Data = IniText(bytes.toStdString());
    FilePath = path;
    const Ini& in = *Text;

    table.FileMode = true;
    table.List.clear();
    table.StationCount = in.Read(General, "Stations");
    table.Axes = in.Read(General, "Axes");
    StationFeatures f;
    if (table.StationCount < 1) {
        f.Track = table.Axes > 3;
    } else {
        const std::string first = SectionName(0);
        auto present = [&](const char* key) { return in.Read(first, key, ProbeDefault) != ProbeDefault; };
        f.Track = present("PickupPosK");
        f.Yaw = present("PickupPosG");
        f.DualArm = present("statMappingEE");
        f.Elevator = present("ElevatorAxis");
    }
    table.SetFeatures(f);
    table.SetsEnabled = in.Read(General, "EnableSets") > 0;
    table.Size(table.SetsEnabled);
    table.ScannerType = in.Read(General, "ScannerType");
    table.WaferThickness = in.Read(General, "WaferThickness");
    table.BeamThreshold0 = in.Read(General, "BeamThreshold.0");
    table.BeamThreshold1 = in.Read(General, "BeamThreshold.1");
    table.CurrentIndex = -1;
    table.CurrentLetter = NoStationLetter;
    table.CurrentSet = -1;

    for (int n = 0; n < table.StationCount; ++n) {
        const std::string section = SectionName(n);
        if (!in.HasSection(section)) continue;
        const std::string name = in.ReadText(section, "StationName");
        const char letter = name.empty() ? '#' : name[0];
        int set = 0;
        std::string display = name;
        if (table.SetsEnabled) {
            set = in.Read(section, "StationSet") + 1;
            if (!IsLowerStation(letter)) set = 0;
            else if (set < 1 || set > StationSetCount) set = 1;
            display = StationDisplayName(letter, set, true);
        }
        const int row = StationIndex(letter, set);
        TStationRecord* r = table.Row(row);
        if (!r) continue;
        r->Position = n;
        r->Letter = letter;
        r->Set = set;
        for (const StationField& field : StationFileFields())
            if (field.Applies(f)) field.Ref(*r) = in.Read(section, field.Key);
        r->Loaded = true;
        if (table.ListIndexOf(display) >= 0)
            Prompts().TitledMessage(MsgKind::Error, "Error", "Duplicated Station: " + display);
        table.List.push_back(display);
        table.CurrentIndex = row;
        table.CurrentLetter = letter;
        table.CurrentSet = set;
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
    out.Write(section, "StationName", std::string(1, letter));
    if (table.SetsEnabled) out.Write(section, "StationSet", IsLowerStation(letter) ? set - 1 : set);
    const StationFeatures f = table.Features();
    for (const StationField& field : StationFileFields())
        if (field.Applies(f)) out.Write(section, field.Key, field.Get(record));
    return true;
}

bool TStationFile::Commit() {
    const std::string text = Text->Data.Text();
    QSaveFile file(QString::fromStdString(FilePath));
    if (!file.open(QIODevice::WriteOnly)) Error = file.errorString().toStdString();
    else if (CommitWhole(file, file.write(text.data(), qint64(text.size())) == qint64(text.size()), Error)) return true;
    Prompts().Message(MsgKind::Error, "Cannot write file " + FilePath + ": " + Error);
    return false;
}

bool TStationFile::WriteStation(TStationTable& table, char letter, int set, TStationRecord& record) {
    if (!Attached()) return false;
    if (!PutStation(table, letter, set, record)) return true;  // outside the table: nothing to write
    if (!Commit()) return false;
    record.Changed = false;
    return true;
}

bool TStationFile::SaveTable(TStationTable& table) {
    if (!Attached()) return false;
    Ini& out = *Text;
    out.Write(General, "Stations", table.StationCount);
    out.Write(General, "Axes", table.Axes);
    out.Write(General, "ScannerType", table.ScannerType);
    out.Write(General, "WaferThickness", table.WaferThickness);
    out.Write(General, "BeamThreshold.0", table.BeamThreshold0);
    out.Write(General, "BeamThreshold.1", table.BeamThreshold1);
    for (TStationRecord& r : table.Rows)
        if (r.Defined()) PutStation(table, r.Letter, r.Set, r);
    if (!Commit()) return false;
    for (TStationRecord& r : table.Rows)
        if (r.Defined()) r.Changed = false;
    table.AnyChanged = false;
    return true;
}

}  // namespace orbiqa
