// A robot's stations kept in a station file and compared with it: what backing a robot up
// before service and restoring it after needs beyond reading and writing.
#pragma once

#include <string>
#include <vector>

#include "stations/TStationTable.h"

namespace orbiqa {

// One line per difference between the stations of a file and those of a robot: first the
// scanning globals ("General KEY file=F robot=R"), then in table order "NAME FIELD file=F
// robot=R", "NAME only-in-file", "NAME only-on-robot". Fields are those the robot's features
// give; values the program keeps for itself are left out.
std::vector<std::string> StationDifferences(const TStationTable& file, const TStationTable& robot);

}  // namespace orbiqa
