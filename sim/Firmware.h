// The simulated controller firmware: a personality (which firmware, which robot) and the
// command interpreter that answers one command line at a time. No I/O here.
#pragma once

#include <array>
#include <climits>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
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
    bool StationSets = false;  // lower-case stations in four sets ("_CSS_")
    bool StationList = true;   // answers "ENS_" with the letters of its stations
};

// A station value that was never taught; answered as "_NA".
inline constexpr int UnknownValue = INT_MIN;

// Where a station lives: upper-case letters in set 0 (every set sees them), lower-case letters
// in one of the sets 1 to 4.
struct StationKey {
    int Set = 0;
    char Letter = 'A';
    auto operator<=>(const StationKey&) const = default;
};

// One taught station: its values by the mnemonic of the current dialect ("NSL_", "PIT_", ...).
// The positions SPO_, SCP_, SLP_ and SRP_ hold one value per station axis, in the order of
// Firmware::StationAxes().
struct Station {
    std::map<std::string, std::vector<int>> Values;

    // The value, or UnknownValue when it was never taught.
    int Get(const std::string& mnemonic, size_t index = 0) const;
    // Sets one value (UnknownValue forgets it).
    void Set(const std::string& mnemonic, int value, size_t index = 0);
    static bool IsPosition(const std::string& mnemonic);
};

// Every station of the controller and the globals that go with them.
struct StationTable {
    std::map<StationKey, Station> Stations;
    int ScannerType = 1;                        // "_ST_"
    std::array<int, 2> BeamThresholds{30, 40};  // "_BT_"
    int WaferThickness = 775;                   // "_MT_"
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

    // Leaves the KORVEXIA firmware for the controller's command line (".nos", then ".quit"):
    // from now on the firmware answers as FirmwareKind::CommandLine, with the command line's
    // version. There is no way back but a new Firmware.
    void SwitchToCommandLine();
    // The controller's disk is this host folder: writes ERROR.LOG unless it is there and, for
    // the command line and KORVEXIA, the protected files that are missing; the protected files
    // start locked (hidden from "dir").
    void SetDisk(const std::string& folder);
    // The files of the controller's own software, in the root of its disk.
    static const std::vector<std::string>& ProtectedFiles();

    // An error block in the controller's log format, for the axes of this robot.
    std::string ErrorBlock(int ec, int ea, int rc, int el) const;
    // Writes ERROR.LOG on the disk (a few blocks) unless it is there.
    void WriteErrorLog();

    // Axis names of the robot in reply order; absent optional axes are listed in lower case.
    std::vector<std::string> AxisNames() const;
    // The axes a station position holds, in reply order: T, R (R1 and R2 on a dual-arm robot),
    // Z, then Y on a robot with yaw and K on a track. None for a controller without stations.
    std::vector<std::string> StationAxes() const;

    // The set a letter lives in right now: 0 for upper case, else the current set.
    StationKey KeyOf(char letter) const;
    // A station of the working copy, by letter as a command names it or by set; nullptr when
    // it is not defined.
    Station* FindStation(char letter);
    Station* FindStation(int set, char letter);
    // Defines the station (the current set for a lower-case letter) with this many slots; a
    // new station knows nothing else.
    Station& TeachStation(char letter, int slotCount);
    void StoreStations() { StoredStations = WorkingStations; }
    void ReloadStations() { WorkingStations = StoredStations; }
    // A controller restart: what was not stored is gone, and set 1 is current again.
    void RestartStations();
    // The stations as they leave the factory, in both copies: this many upper-case stations
    // from A on (2 at start: A, and B without left and right scans), and on a robot with sets
    // a in set 1 and b in set 2. No two stations have the same pitch or positions.
    void TeachFactoryStations(int upperCaseCount);

    // The controller's own clock, kept as an offset from the host's.
    std::string ClockText(bool compact) const;
    bool SetClock(const std::string& date, const std::string& time);

    int InfoMode = 3;  // 0 none, 1 decimal, 2 hex, 3 text
    int InfoNumber = 0;
    std::map<std::string, int> Positions;
    // Inputs and outputs by name, in reply order (numbered from 1), and each axis's motion
    // settings. AIRP is analogue: the air supply in tenths of a bar, drifting with time; AIN2
    // has nothing connected and reads -1.
    std::vector<std::pair<std::string, int>> Inputs{{"VAC1", 1}, {"WAFER", 0}, {"DOOR", 1},
                                                    {"ESTOP", 0}, {"AIRP", 60}, {"AIN2", -1}};
    std::vector<std::pair<std::string, int>> Outputs{{"VAC1_ON", 1}, {"LAMP", 0}, {"VALVE", 0}};
    std::map<std::string, int> Velocity, Acceleration, ForwardLimit, ReverseLimit, Target;
    // The stations: the working copy every command reads and writes, and the stored copy that
    // survives a restart. Store copies working to stored, reload stored to working.
    StationTable WorkingStations, StoredStations;
    char CurrentStation = 'A';    // "CST_"
    int CurrentSet = 1;           // "_CSS_": the set lower-case letters resolve to
    char LastNamedStation = 'A';  // legacy dialect: the station of commands that name none
    // Fixed answers (prompt included) for exact command lines, ahead of everything else.
    std::map<std::string, std::string> Canned;
    int64_t ClockOffsetSeconds = 0;
    // "STA_": the controller's 16-bit status word at rest; motion, servo and limits add their
    // bits to it (see ControllerStatus).
    int StatusWord = 0x0002;
    // "STA", ".sta A": an axis's status word at rest, bits 8 and 10 set = motion complete; its
    // motion, the servo and the limits change it (see AxisStatusOf).
    int AxisStatus = 0x0500;
    int Stops = 0;              // stop commands received
    bool ServoOn = true;        // "SON_" and "SOF_" switch the servo loops
    // Axes that may not jog (bit 7 of their status); while the servo is off no axis may.
    std::set<std::string> NoJogAxes;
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
    bool NosReceived = false;  // ".nos" came: a ".quit" now leaves for the command line

    // --- Motion ------------------------------------------------------------------------
    // Bits of an axis's status word.
    static constexpr int AxisForwardLimit = 0x0010;  // stopped by its forward software limit
    static constexpr int AxisReverseLimit = 0x0020;  // stopped by its reverse software limit
    static constexpr int AxisMayNotJog = 0x0080;
    static constexpr int AxisEnabled = 0x0100;       // servo on
    static constexpr int AxisInPosition = 0x0400;    // at rest: motion complete
    static constexpr int AxisServoOff = 0x1000;
    // Bits the motion adds to the controller's status word.
    static constexpr int BusyMoving = 0x0100;
    static constexpr int LimitViolation = 0x0020;
    static constexpr int ServoOffBit = 0x0400;

    // What one axis is doing. Positions[axis] shows Exact rounded; a position written there
    // from outside is taken over at the next update.
    struct AxisMotion {
        enum Mode { Idle, ToGoal, Jog, Stopping };
        Mode State = Idle;
        double Exact = 0;   // units
        double Speed = 0;   // units/s, signed
        double Goal = 0;    // where ToGoal ends: the target when the move started
        int Shown = 0;      // what Positions last got
        int JogArmed = 0;   // +1 after ".For", -1 after ".Rev": the next ".Go A" jogs
        int JogDirection = 0;
        int AtLimit = 0;    // +1 or -1: the last motion ended at that software limit
    };

    // The time motion follows, in microseconds: the steady clock unless a source is set.
    void SetTimeSource(std::function<int64_t()> nowUs);
    // For tests: from the first call on, time stands still but for these steps.
    void AdvanceTime(int64_t ms);
    int64_t NowUs() const;
    // Brings every axis (and the analogue input) up to now. Every answer starts with it.
    void UpdateMotion();

    // The axes the robot has (upper-case names), and whether a name is one of the optional
    // axes it lacks (a lower-case name of AxisNames, in any case).
    std::vector<std::string> PresentAxes() const;
    bool IsAbsentAxis(const std::string& name) const;
    int VelocityOf(const std::string& axis) const;      // default 5000 units/s
    int AccelerationOf(const std::string& axis) const;  // default 20000 units/s^2
    const AxisMotion& MotionOf(const std::string& axis);
    bool IsMoving(const std::string& axis) const;
    bool AnyMoving() const;
    // The lag behind the commanded position: proportional to the speed, 0 at rest.
    int PositionError(const std::string& axis) const;
    int AxisStatusOf(const std::string& axis) const;
    int ControllerStatus() const;
    bool MayJog(const std::string& axis) const;

    // Motion commands; each brings the axes up to now first. A move heads for the axis's
    // Target (nothing without one); a jog goes on at the axis's velocity until halted or
    // stopped by a software limit.
    void ArmJog(const std::string& axis, int direction);
    // ".Go A": the jog armed by ".For"/".Rev", else the move to the target. False (nothing
    // moves) while the servo is off, or for a jog of an axis that may not jog.
    bool Go(const std::string& axis);
    // ".Go": every axis with a target moves to it; false while the servo is off.
    bool GoAll();
    void Halt(const std::string& axis);  // decelerates to a stop
    void HaltAll();
    void StopAll();  // stands still at once: stop commands, servo off, restart

    // A controller restart: motion stops, the info mode and number go back to Text and 0,
    // unstored stations are lost, the servo is on; for quietMs the controller answers
    // nothing at all, so the host's next prompt check fails.
    // With banner, the controller says it has started when the quiet time ends (a power
    // cycle): RequestedBanner holds the text, for the simulator to send then.
    void Restart(int quietMs = 250, bool banner = false);
    std::string RequestedBanner;
    int RequestedBannerAfterMs = 0;
    // Still starting up after a restart: no answer, no echo.
    bool Quiet() const;

private:
    AxisMotion& Axis(const std::string& axis);
    static void StartMove(AxisMotion& m, int target);
    void Step(const std::string& axis, AxisMotion& m, double seconds);

    std::function<int64_t()> TimeSource;  // empty: the steady clock
    bool ManualTime = false;
    int64_t ManualNowUs = 0;
    int64_t StartUs = 0;
    int64_t LastUpdateUs = 0;
    int64_t QuietUntilUs = 0;
    std::map<std::string, AxisMotion> Motion;

    Personality Me;
    std::shared_ptr<const CommandTable> Commands;  // built once, shared by copies
};

}  // namespace orbiqa::sim
