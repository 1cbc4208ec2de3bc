#include "StationsCommand.h"

#include "ExitCodes.h"

#include <cstdio>

#include <unistd.h>

#include "base/TextUtils.h"
#include "connections/TConnectionObject.h"
#include "stations/StationBackup.h"
#include "stations/TRobotStations.h"
#include "stations/TStationFile.h"

#include "DeviceLoss.h"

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
    // A file restored into a robot is read strictly: a value it does not hold as a number
    // would go to the robot as 0.
    const bool strict = Action == "import";
    if (File->Load(Path, *FileTable, nullptr, strict ? StationFileCheck::Strict : StationFileCheck::Lenient))
        return true;
    if (strict) std::fprintf(stderr, "orbiqa-cli: %s; nothing was sent\n", File->LastError().c_str());
    return false;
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

bool StationsCommand::ReadRobot(TConnectionObject& target, TStationTable& table) {
    ProgressLine progress;
    TRobotStations robot(target, table, &progress);
    robot.TakeRobot();
    table.FileMode = false;
    robot.ReadAllStations(false);
    if (!robot.Failed() && target.IsOpen()) return true;
    std::fprintf(stderr, "orbiqa-cli: the stations were not read in full%s%s\n", robot.Failed() ? ": " : "",
                 robot.Failed() ? robot.Failure().c_str() : "");
    ReportDeviceLoss(target);
    return false;
}

int StationsCommand::Export(TConnectionObject& target) {
    TStationTable table;
    if (!ReadRobot(target, table)) {
        // A backup with holes could never give the robot those values back.
        std::fprintf(stderr, "orbiqa-cli: %s is unchanged\n", Path.c_str());
        return ExitNoReply;
    }
    table.NumberInListOrder();
    TStationFile file;
    file.Create(Path, table);
    return file.SaveTable(table) ? ExitOk : ExitFile;
}

namespace {

// What a robot lacks of what a station file needs, or has that the file does not: "" when
// they match. A file without stations needs nothing.
std::string Mismatch(const TStationTable& file, const StationFeatures& robot, bool robotSets) {
    std::string out;
    auto differ = [&](const char* what, bool inFile, bool onRobot) {
        if (inFile == onRobot) return;
        out += std::string(out.empty() ? "" : "; ") + "the file " + (inFile ? "has " : "has no ") + what +
               ", the robot " + (onRobot ? "has" : "has none");
    };
    if (file.StationCount > 0) {
        const StationFeatures f = file.Features();
        differ("track", f.Track, robot.Track);
        differ("yaw", f.Yaw, robot.Yaw);
        differ("second arm", f.DualArm, robot.DualArm);
        differ("elevator", f.Elevator, robot.Elevator);
    }
    differ("station sets", file.SetsEnabled, robotSets);
    return out;
}

}  // namespace

int StationsCommand::Import(TConnectionObject& target) {
    TStationTable& table = *FileTable;
    ProgressLine progress;
    TRobotStations robot(target, table, &progress);
    // The file must be for a robot like this one: the same features and the same use of
    // sets, or its stations would land on other axes, arms or sets.
    const StationFeatures features = StationFeatures::FromDescription(target.TargetDescription);
    const int robotSet = robot.Exchange().ReadStationValueWithin("", 7, 1, StationSetCount);
    if (target.NoReply || !target.IsOpen()) {
        if (ReportDeviceLoss(target)) std::fprintf(stderr, "orbiqa-cli: nothing was written\n");
        else std::fprintf(stderr, "orbiqa-cli: the robot stopped answering; nothing was written\n");
        return ExitNoReply;
    }
    if (robot.Exchange().Fault() == StationFault::BadReply) {
        // A set no robot has: an answer that cannot be taken, as a garbled one.
        std::fprintf(stderr, "orbiqa-cli: %s; nothing was written\n", robot.Exchange().FaultText().c_str());
        return ExitNoReply;
    }
    if (const std::string why = Mismatch(table, features, robotSet != NoValue); !why.empty()) {
        std::fprintf(stderr, "orbiqa-cli: %s is not for this robot: %s; nothing was written\n", Path.c_str(),
                     why.c_str());
        return ExitNoStationDialect;
    }
    table.Axes = robot.AxisCount();
    table.FileMode = false;
    table.CurrentSet = robotSet == NoValue ? -1 : robotSet;
    if (!robot.WriteScanningGlobals()) return ImportFailed(robot, target);
    table.AnyChanged = false;
    for (TStationRecord& r : table.Rows) {
        r.Changed = r.Defined();
        table.AnyChanged = table.AnyChanged || r.Changed;
    }
    if (!table.AnyChanged) table.AnyChanged = true;  // nothing to write, but the store is asked all the same
    const bool stored = robot.SaveTable();
    if (!stored) return ImportFailed(robot, target);
    if (robotSet != NoValue) robot.SelectSet('a', robotSet);  // the robot is left in its own set
    return ExitOk;
}

int StationsCommand::ImportFailed(TRobotStations& robot, TConnectionObject& target) {
    const TStationTable& table = *FileTable;
    std::string left;
    for (const TStationRecord& r : table.Rows)
        if (r.Defined() && r.Changed) left += (left.empty() ? "" : " ") + table.DisplayName(r);
    const bool silent = robot.Unanswered() || !target.IsOpen();
    const bool lost = !DeviceLossText(target).empty();
    // A robot whose device went away refused nothing: the loss is said instead.
    if (robot.Failed() || !lost)
        std::fprintf(stderr, "orbiqa-cli: %s\n",
                     robot.Failed() ? robot.Failure().c_str() : "the robot did not accept storing its stations");
    ReportDeviceLoss(target);
    if (!left.empty()) std::fprintf(stderr, "orbiqa-cli: not written: %s\n", left.c_str());
    if (robot.StoreUnanswered())
        std::fprintf(stderr, "orbiqa-cli: every station was written; whether the robot stored them is not known\n");
    else
        std::fprintf(stderr, "orbiqa-cli: the stations were not stored; the robot keeps its stored copy\n");
    return silent ? ExitNoReply : ExitDiffers;
}

int StationsCommand::Diff(TConnectionObject& target) {
    TStationTable robot;
    if (!ReadRobot(target, robot)) return ExitNoReply;
    const std::vector<std::string> lines = StationDifferences(*FileTable, robot);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return lines.empty() ? ExitOk : ExitDiffers;
}

}  // namespace orbiqa
