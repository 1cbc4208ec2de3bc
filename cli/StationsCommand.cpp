#include "StationsCommand.h"

#include "ExitCodes.h"

#include <cstdio>

#include <unistd.h>

#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"
#include "stations/StationBackup.h"
#include "stations/TRobotStations.h"
#include "stations/TStationFile.h"

namespace orbiqa {

namespace {

using namespace cli;
constexpr int ExitDiffers = ExitErrorPrompt;

// "station A 1/12" on a terminal's standard error while stations are read or written.
class ProgressLine : public IStationStatus {
public:
    ProgressLine() : Shown(isatty(2)) {}
    ~ProgressLine() override {
        if (Drawn) std::fputs("\n", stderr);
    }
    void ShowStatus(int, const std::string&) override {}
    void StationHandled(const std::string& name, int done, int total) override {
        if (!Shown) return;
        std::fprintf(stderr, "\rstation %s %d/%d\x1b[K", name.c_str(), done, total);
        Drawn = true;
    }

private:
    bool Shown;
    bool Drawn = false;
};

}  // namespace

StationsCommand::StationsCommand(std::string action, std::string path)
    : Action(std::move(action)), Path(std::move(path)) {}
StationsCommand::~StationsCommand() = default;

bool StationsCommand::Known() const { return Action == "export" || Action == "import" || Action == "diff"; }

bool StationsCommand::ReadFile() {
    if (Action == "export") return true;
    FileTable = std::make_unique<TStationTable>();
    File = std::make_unique<TStationFile>();
    return File->Load(Path, *FileTable);
}

int StationsCommand::Run(TConnectionObject& target) {
    if (DialectOf(target.TargetKind, target.FirmwareVariant) == StationDialect::None) {
        std::fprintf(stderr, "orbiqa-cli: %s speaks no station commands\n",
                     target.TargetDescription.empty() ? "the target" : target.TargetDescription.c_str());
        return ExitNoStationDialect;
    }
    if (Action == "export") return Export(target);
    if (Action == "import") return Import(target);
    return Diff(target);
}

void StationsCommand::ReadRobot(TConnectionObject& target, TStationTable& table) {
    ProgressLine progress;
    TRobotStations robot(target, table, &progress);
    robot.TakeRobot();
    table.FileMode = false;
    // A number for the current set means the robot uses sets: the read asks when sets are on.
    table.SetsEnabled = true;
    robot.ReadAllStations(false);
}

int StationsCommand::Export(TConnectionObject& target) {
    TStationTable table;
    ReadRobot(target, table);
    if (target.NoReply || !target.IsOpen()) {
        std::fprintf(stderr, "orbiqa-cli: the robot stopped answering; %s is unchanged\n", Path.c_str());
        return ExitNoReply;
    }
    NumberInListOrder(table);
    TStationFile file;
    file.Create(Path, table);
    return file.SaveTable(table) ? ExitOk : ExitFile;
}

int StationsCommand::Import(TConnectionObject& target) {
    TStationTable& table = *FileTable;
    ProgressLine progress;
    TRobotStations robot(target, table, &progress);
    // The robot's features are the file's; the set the robot is in decides the first
    // selection a lower-case station needs.
    table.FileMode = false;
    int robotSet = NoValue;
    if (table.SetsEnabled) {
        robotSet = robot.Exchange().ReadStationValue("", 7);
        table.CurrentSet = robotSet == NoValue ? -1 : robotSet;
    }
    robot.WriteScanningGlobals();
    table.AnyChanged = false;
    for (TStationRecord& r : table.Rows) {
        r.Changed = r.Defined();
        table.AnyChanged = table.AnyChanged || r.Changed;
    }
    if (!table.AnyChanged) table.AnyChanged = true;  // nothing to write, but the store is asked all the same
    const bool stored = robot.SaveTable();
    if (robotSet != NoValue) robot.SelectSet('a', robotSet);  // the robot is left in its own set
    if (target.NoReply) {
        std::fprintf(stderr, "orbiqa-cli: the robot stopped answering\n");
        return ExitNoReply;
    }
    if (!stored) std::fprintf(stderr, "orbiqa-cli: the robot did not accept storing its stations\n");
    return stored ? ExitOk : ExitDiffers;
}

int StationsCommand::Diff(TConnectionObject& target) {
    TStationTable robot;
    ReadRobot(target, robot);
    if (target.NoReply || !target.IsOpen()) {
        std::fprintf(stderr, "orbiqa-cli: the robot stopped answering\n");
        return ExitNoReply;
    }
    const std::vector<std::string> lines = StationDifferences(*FileTable, robot);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return lines.empty() ? ExitOk : ExitDiffers;
}

}  // namespace orbiqa
