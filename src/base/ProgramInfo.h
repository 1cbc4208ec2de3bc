// The program's name, version, copyright and trademarks, from the build.
#pragma once

#include <string>

namespace orbiqa {

struct VersionInfo {
    std::string ProductName;
    std::string Version;  // "Version " + file version
    std::string Copyright;
    std::string Trademarks;
};
VersionInfo ReadVersionInfo();

}  // namespace orbiqa
