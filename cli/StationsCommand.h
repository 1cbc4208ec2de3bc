// "orbiqa-cli stations export|import|diff FILE": a robot's stations backed up to a station
// file, restored from one, or compared with one.
#pragma once

#include <memory>
#include <string>

namespace orbiqa {

class TConnectionObject;
class TRobotStations;
class TStationFile;
class TStationTable;

class StationsCommand {
public:
    StationsCommand(std::string action, std::string path);
    ~StationsCommand();

    // Whether the action names one of the three.
    bool Known() const;
    // Reads the file an import or a diff needs, before anything is sent to the robot; false
    // (message on stderr) when it cannot be read.
    bool ReadFile();
    // Runs the action on an identified target; the exit code.
    int Run(TConnectionObject& target);

private:
    int Export(TConnectionObject& target);
    int Import(TConnectionObject& target);
    int Diff(TConnectionObject& target);
    // The robot's whole table; false (said on stderr) when it could not be read in full.
    bool ReadRobot(TConnectionObject& target, TStationTable& table);
    // Says what an import could not write and why; the exit code.
    int ImportFailed(TRobotStations& robot, TConnectionObject& target);

    std::string Action;
    std::string Path;
    std::unique_ptr<TStationTable> FileTable;
    std::unique_ptr<TStationFile> File;
};

}  // namespace orbiqa
