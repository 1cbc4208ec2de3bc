/*
 * Fills VersionInfo from the build's macros, putting "Version " before the file version.
 */
#include "base/ProgramInfo.h"

#include "VersionInfo.h"

namespace orbiqa {

VersionInfo ReadVersionInfo() {
    return {ORBIQA_PRODUCT_NAME, std::string("Version ") + ORBIQA_FILE_VERSION, ORBIQA_COPYRIGHT,
            ORBIQA_TRADEMARKS};
}

}  // namespace orbiqa
