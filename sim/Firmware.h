// The simulated controller firmware: a personality (which firmware, which robot) and the
// command interpreter that answers one command line at a time. No I/O here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TargetDisk.h"

namespace orbiqa::sim {

class CommandTable;

enum class FirmwareKind { Unknown = 0, LegacyPql = 1, Korvexia = 3, CommandLine = 4, Framework = 5 };

struct Personality {
    std::string Name;
    FirmwareKind Kind = FirmwareKind::Korvexia;
    int Variant = 2;    // Korvexia: 2 robot, 3 prealigner; Framework: 1 legacy, 2 current
    int RobotType = 1;  // 1 standard, 2 dual-arm, 3 with yaw
    bool Track = false;
    bool PrealignerAxis = false;
    bool Elevator = false;
    bool Echo = false;
    std::string PromptName;  // the prompt is "\r\n" + name + ">"
    std::string Version;
    std::string Summary;
    int Board = 628;  // the board model named in the hardware-status line: 628, 952 or 749
};

// The named personalities, in the order `orbiqa-sim --list` shows them.
const std::vector<Personality>& Personalities();
bool FindPersonality(const std::string& name, Personality& out);

// Answers command lines as the firmware of one personality does, and keeps its state.
class Firmware {
public:
    explicit Firmware(Personality personality);

    const Personality& Who() const { return Me; }
    void SetEcho(bool on) { Me.Echo = on; }
    void SetPromptName(const std::string& name) { Me.PromptName = name; }
    std::string PromptText() const { return "\r\n" + Me.PromptName + ">"; }
    std::string ErrorPromptText() const { return "\r\n?"; }

    // The complete answer to one command line (without its CR): "\r\n" + text + prompt.
    std::string Answer(const std::string& line);

    // An error block in the controller's log format, for the axes of this robot.
    std::string ErrorBlock(int ec, int ea, int rc, int el) const;
    // Writes ERROR.LOG on the disk (a few blocks) unless it is there.
    void WriteErrorLog();

    // Axis names of the robot in reply order; absent optional axes are listed in lower case.
    std::vector<std::string> AxisNames() const;

    // The controller's own clock, kept as an offset from the host's.
    std::string ClockText(bool compact) const;
    bool SetClock(const std::string& date, const std::string& time);

    int InfoMode = 3;  // 0 none, 1 decimal, 2 hex, 3 text
    int InfoNumber = 0;
    std::map<std::string, int> Positions;
    // Inputs and outputs by name, in reply order, and each axis's motion settings.
    std::vector<std::pair<std::string, int>> Inputs{{"VAC1", 1}, {"WAFER", 0}, {"DOOR", 1}, {"ESTOP", 0}};
    std::vector<std::pair<std::string, int>> Outputs{{"VAC1_ON", 1}, {"LAMP", 0}, {"VALVE", 0}};
    std::map<std::string, int> Velocity, Acceleration, ForwardLimit, ReverseLimit, Target;
    // Taught stations (current dialect): per letter, each parameter's values; SPO_ holds one
    // value per axis.
    std::map<char, std::map<std::string, std::vector<int>>> Stations;
    std::map<std::string, std::vector<int>> StationGlobals{{"_ST_", {1}}, {"_BT_", {30, 40}}, {"_MT_", {775}}, {"_CSS_", {1}}};
    char CurrentStation = 'A';
    // Fixed answers (prompt included) for exact command lines, ahead of everything else.
    std::map<std::string, std::string> Canned;
    int64_t ClockOffsetSeconds = 0;
    int StatusWord = 0x0002;    // "STA_": the controller's 16-bit status word
    int AxisStatus = 0x0500;    // "STA": per axis, bits 8 and 10 set = motion complete
    int Stops = 0;              // stop commands received
    bool ServoOn = true;        // "SON_" and "SOF_" switch the servo loops
    // A "pconfig HOST:rate" asks the line to change to this rate after the answer (0 = none).
    int RequestedRate = 0;
    // A transfer command asks the line to run a block transfer after the answer.
    struct TransferRequest {
        bool Active = false;
        bool ToHost = false;  // the controller sends the file
        std::string Name;
    };
    TransferRequest RequestedTransfer;
    TargetDisk Disk;

private:
    Personality Me;
    std::shared_ptr<const CommandTable> Commands;  // built once, shared by copies
};

}  // namespace orbiqa::sim
