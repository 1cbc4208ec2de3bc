#include "stations/StationProtocol.h"

namespace orbiqa {

namespace {

constexpr int Framework = 5;
constexpr int Korvexia = 3;

struct KindCommands {
    const char* Current;
    const char* LegacyRead;
    const char* LegacyWrite;
    const char* LegacyAction;
};

// Kind by kind, 0..44 ("" = none).
constexpr KindCommands Kinds[StationKindCount] = {
    {"RSP_", "", "", "REP"},       // 0 action before all stations are read again
    {"SSP_", "", "", "SAV"},       // 1 action: store the stations in the controller
    {"TCH_", "", "NTC", ""},       // 2 write NumberOfSlots, first write of a station
    {"EOT_", "", "", "ENT 1"},     // 3 action after a station's parameters
    {"ENS_", "", "", ""},          // 4 the list of station letters
    {"NST_", "RNS", "", ""},       // 5 StationCount
    {"CST_", "", "ETM", ""},       // 6 the current station
    {"_CSS_", "", "", ""},         // 7 the current station set
    {"NSL_", "RMS", "NOS", ""},    // 8 NumberOfSlots
    {"CSL_", "RSN", "SSN", ""},    // 9 DefaultSlot
    {"EEN_", "RSE", "SSE", ""},    // 10 EndEffectorNumber
    {"EEO_", "RRE", "SRE", ""},    // 11 EndEffectorOrientation
    {"SPO_", "RSC", "-SPO ", ""},  // 12 PickupPos, written axis by axis
    {"RPO_", "RRP", "SRP", ""},    // 13 RetractPos
    {"COF_", "RDO", "SDO", ""},    // 14 CenterOffset
    {"PIT_", "RPI", "SPI", ""},    // 15 Pitch
    {"STR_", "RST", "SST", ""},    // 16 Stroke
    {"OFS_", "ROF", "SOF", ""},    // 17 PickOffset
    {"PUS_", "RPS", "SPS", ""},    // 18 PickupSpeed
    {"PUA_", "RPA", "SPA", ""},    // 19 PickupAccel
    {"PGD_", "RDL", "DLY", ""},    // 20 PickupDelay
    {"VTO_", "RVS", "SVS", ""},    // 21 VacuumTimeout
    {"IST_", "", "", ""},          // 22 PutGetTrajMode
    {"IRT_", "", "", ""},          // 23 RetractPosT
    {"IRR_", "", "", ""},          // 24 RetractPosR
    {"IRY_", "", "", ""},          // 25 RetractPosG
    {"ISG_", "", "", ""},          // 26 ApproachOffsetG
    {"ISD_", "RCD", "SCD", ""},    // 27 InlineExitDist
    {"ISA_", "", "", ""},          // 28 InlineExitAngle
    {"ISE_", "-.EePoleOffs[0]", "-.EePoleOffs[0]", ""},  // 29 InlineEELength
    {"ISR_", "", "", ""},          // 30 InlineCornerRad
    {"TCS_", "", "", ""},          // 31 action before a station's scanning positions
    {"EOT_", "", "", ""},          // 32 action after a station's scanning values
    {"_ST_", ".gScanType", ".gScanType", ""},  // 33 ScannerType
    {"_BT_", "", "", ""},          // 34 both beam thresholds
    {"_MT_", "", "", ""},          // 35 WaferThickness
    {"SZL_", "", "", ""},          // 36 ScanZLow
    {"SZH_", "", "", ""},          // 37 ScanZHigh
    {"_SS_", "-TSS Z", "-SSS Z,", ""},       // 38 ScanSpeed
    {"SCP_", "SCP $,1", "SCP $,1", ""},      // 39 ScanCenter, written axis by axis
    {"SLP_", "", "", ""},          // 40 ScanLeft
    {"SRP_", "", "", ""},          // 41 ScanRight
    {"SEE_", "", "", ""},          // 42 statMappingEE
    {"SEP_", "", "", ""},          // 43 PickupPosV
    {"SEN_", "", "", ""},          // 44 ElevatorAxis
};

constexpr KindCommands MotionKinds[] = {
    {"CPO_", "RCP", "", ""},  // 0 current position
    {"SPD_", "RSP", "SSP", ""},  // 1 speed
    {"ACL_", "RAC", "SAC", ""},  // 2 acceleration
};

std::string Pick(StationDialect dialect, const KindCommands& k, int direction) {
    if (dialect == StationDialect::Current) return k.Current;
    if (dialect != StationDialect::Legacy) return {};
    return direction == ForRead ? k.LegacyRead : direction == ForWrite ? k.LegacyWrite : k.LegacyAction;
}

}  // namespace

StationDialect DialectOf(int targetKind, int firmwareVariant) {
    if (targetKind == Framework && firmwareVariant == 1) return StationDialect::Legacy;
    if ((targetKind == Korvexia || targetKind == Framework) && firmwareVariant == 2) return StationDialect::Current;
    return StationDialect::None;
}

std::string StationMnemonic(StationDialect dialect, int kind, int direction) {
    if (kind < 0 || kind >= StationKindCount) return {};
    return Pick(dialect, Kinds[kind], direction);
}

std::string MotionMnemonic(StationDialect dialect, int kind, int direction) {
    if (kind < 0 || kind >= int(std::size(MotionKinds))) return {};
    return Pick(dialect, MotionKinds[kind], direction);
}

std::string BuildStationCommand(const std::string& mnemonic, const std::string& station, bool forWrite,
                                char separator) {
    const bool silentStation = !mnemonic.empty() && mnemonic[0] == '-';
    std::string text;
    if (station.empty()) text = mnemonic;
    else if (silentStation) text = mnemonic.substr(1);
    else if (const size_t at = mnemonic.find('$'); at != std::string::npos)
        text = mnemonic.substr(0, at) + station + mnemonic.substr(at + 1);
    else text = mnemonic + " " + station;
    if (forWrite) {
        if (!text.empty() && text[0] == '.') text += '=';
        else if (!silentStation) text += separator;
    }
    return text;
}

}  // namespace orbiqa
