#include "stations/TRobotStations.h"

#include <algorithm>
#include <cmath>

#include "base/TextUtils.h"
#include "base/Timing.h"
#include "connections/TConnectionObject.h"
#include "stations/StationFields.h"

namespace orbiqa {

namespace {

constexpr int SetKind = 7;
constexpr int StoreCharsPerStation = 2000;

std::string Name(char letter) { return std::string(1, letter); }

// The values of a position reply, NoValue where the robot gave none.
std::vector<int> Unknown(size_t n) { return std::vector<int>(n, NoValue); }

}  // namespace

int StoreWaitMs(int stationCount, double msPerChar) {
    if (!std::isfinite(msPerChar) || msPerChar <= 0) return MaxStoreWaitMs;
    const int stations = std::clamp(stationCount, 1, RowsWithSets);
    const double ms = 5.0 * msPerChar * StoreCharsPerStation * stations;
    return int(std::clamp(ms, 1.0, double(MaxStoreWaitMs)));
}

class TRobotStations::Operation {
public:
    explicit Operation(TRobotStations& owner) : Owner(owner) {
        if (Owner.Depth++ == 0) {
            Owner.X.ClearFault();
            Owner.FailureText.clear();
            Owner.FailedField.clear();
            Owner.StoreNotAnswered = false;
        }
    }
    ~Operation() { --Owner.Depth; }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    TRobotStations& Owner;
};

bool TRobotStations::Bound() const { return X.Connection().IsOpen(); }

int TRobotStations::StoreWait() const {
    const TConnection* link = X.Connection().Link.get();
    return StoreWaitMs(T.StationCount, link ? link->MsPerChar : 0.0);
}

void TRobotStations::Conclude(char letter, const std::string& field) {
    if (X.Fault() == StationFault::None || !FailureText.empty()) return;
    std::string where;
    if (IsStationLetter(letter)) where = "station " + Name(letter);
    if (!field.empty()) where += (where.empty() ? "" : ", ") + field;
    FailureText = (where.empty() ? "" : where + ": ") + X.FaultText();
}

void TRobotStations::Show(int panel, const std::string& text) {
    if (Status) Status->ShowStatus(panel, text);
}

void TRobotStations::SelectSet(char letter, int set) {
    if (T.SetsEnabled && set != T.CurrentSet && IsLowerStation(letter)) {
        // Until the robot has taken the set, it is in none the table knows of.
        T.CurrentSet = X.WriteStationValue("", SetKind, set) ? set : -1;
    }
}

int TRobotStations::AxisCount() {
    std::vector<int> values;
    const int count = X.QueryMotionValues("", 0, 9, values);
    return count == NoValue ? 0 : count;
}

void TRobotStations::TakeRobot() {
    T.SetFeatures(StationFeatures::FromDescription(X.Connection().TargetDescription));
    T.Axes = AxisCount();
    T.StationCount = 0;
    T.SingleArmPositions = T.SingleArmScans = false;
}

bool TRobotStations::ReadStation(char letter, int set, TStationRecord& r) {
    if (T.FileMode || !Bound()) return false;
    Operation op(*this);
    const bool alone = !InFullRead;
    TConnectionObject& c = X.Connection();
    if (alone) {
        // Whatever the controller sent by itself goes, and its messages stay off meanwhile.
        // A full read has done this once for all its stations.
        c.DiscardInput();
        SleepMs(100);
        c.SetInfoMode(0, 0);
    }
    Show(1, "Station");
    Show(2, Name(letter) + " parameters...");
    const std::string s = Name(letter);
    r.Letter = letter;
    r.Set = set;
    SelectSet(letter, set);
    r.EndEffectorNumber = X.ReadStationValue(s, 10);
    const size_t arm = r.EndEffectorNumber == 1 ? 1 : 0;
    // A dual-arm robot's reply shape, known from each reply itself: fewer values than the
    // robot has axes carry one R only (T, R, Z, fourth), else T, R1, R2, Z, fourth.
    auto singleR = [&](int count, bool& flag) {
        if (count > 0 && count != NoValue && T.Axes > 0) flag = count < T.Axes;
        return flag;
    };

    // Pick coordinates.
    r.OtherArmR.fill(NoValue);
    if (T.WithDualArm) {
        std::vector<int> v = Unknown(10);
        if (singleR(X.ReadStationValues(s, 12, 9, v), T.SingleArmPositions)) {
            for (size_t i = 0; i < 4; ++i) r.PickupPos[i] = v[i];
            r.PickupPos[4] = NoValue;
        } else {
            r.PickupPos = {v[0], v[1 + arm], v[3], v[4], NoValue};
            r.OtherArmR[0] = v[2 - arm];
        }
    } else {
        std::vector<int> v = Unknown(5);
        X.ReadStationValues(s, 12, 4, v);
        for (size_t i = 0; i < r.PickupPos.size(); ++i) r.PickupPos[i] = v[i];
    }

    struct Single {
        int TStationRecord::*Field;
        int Kind;
    };
    static constexpr Single singles[] = {
        {&TStationRecord::RetractPos, 13},      {&TStationRecord::RetractPosR, 24},
        {&TStationRecord::RetractPosT, 23},     {&TStationRecord::PutGetTrajMode, 22},
        {&TStationRecord::InlineExitAngle, 28}, {&TStationRecord::InlineExitDist, 27},
        {&TStationRecord::InlineCornerRad, 30}, {&TStationRecord::InlineEELength, 29},
        {&TStationRecord::PickupSpeed, 18},     {&TStationRecord::PickupAccel, 19},
        {&TStationRecord::PickupDelay, 20},     {&TStationRecord::VacuumTimeout, 21},
        {&TStationRecord::DefaultSlot, 9},      {&TStationRecord::Pitch, 15},
        {&TStationRecord::Stroke, 16},          {&TStationRecord::PickOffset, 17},
        {&TStationRecord::CenterOffset, 14},
    };
    for (const Single& one : singles) r.*one.Field = X.ReadStationValue(s, one.Kind);
    r.SrcPos = -6000;
    r.SrcBeg = -6000;
    r.SrcDist = 2000;

    r.ScanZLow = X.ReadStationValue(s, 36);
    r.ScanZHigh = X.ReadStationValue(s, 37);
    r.ScanSpeed = X.ReadStationValue(s, 38);
    // A scanning position the firmware cannot report (the legacy dialect has the center
    // only) is not given: N/A, never 0.
    std::vector<int> left = Unknown(10), center = Unknown(10), right = Unknown(10);
    X.ReadStationValues(s, 40, 9, left);
    const int centerCount = X.ReadStationValues(s, 39, 9, center);
    X.ReadStationValues(s, 41, 9, right);
    if (T.WithDualArm) {
        r.statMappingEE = X.ReadStationValue(s, 42);
        if (!singleR(centerCount, T.SingleArmScans)) {
            // T, R1, R2, Z, fourth: the R of the station's end effector, then Z and the fourth.
            size_t point = 1;
            for (std::vector<int>* v : {&left, &center, &right}) {
                r.OtherArmR[point++] = (*v)[2 - arm];
                (*v)[1] = (*v)[1 + arm];
                (*v)[2] = (*v)[3];
                (*v)[3] = (*v)[4];
                (*v)[4] = NoValue;
            }
        }
    } else {
        r.EndEffectorOrientation = X.ReadStationValue(s, 11);
    }
    std::copy_n(left.begin(), r.ScanLeft.size(), r.ScanLeft.begin());
    std::copy_n(center.begin(), r.ScanCenter.size(), r.ScanCenter.begin());
    std::copy_n(right.begin(), r.ScanRight.size(), r.ScanRight.begin());
    if (T.WithYaw) {
        r.RetractPosG = X.ReadStationValue(s, 25);
        r.ApproachOffsetG = X.ReadStationValue(s, 26);
    }
    if (T.WithElevator) {
        r.ElevatorAxis = X.ReadStationValue(s, 44);
        r.PickupPosV = X.ReadStationValue(s, 43);
    }
    const bool whole = X.Fault() == StationFault::None;
    r.Loaded = whole;
    r.Changed = false;
    r.Untaught = 0;
    // The controller's messages come back as they were, unless a full read does that.
    if (alone && whole && Bound()) c.RestoreInfoMode();
    Conclude(letter, "");
    Show(1, "");
    Show(2, "");
    return whole;
}

bool TRobotStations::RevertStation(char letter, int set, TStationRecord& r) {
    Operation op(*this);
    if (!ReadStation(letter, set, r)) return false;
    // The slot count is the station's too; an edited one goes back as well.
    const int slotCount = X.ReadStationValue(Name(letter), 8);
    Conclude(letter, "");
    if (Failed()) return false;
    if (slotCount != NoValue) r.NumberOfSlots = slotCount;
    return true;
}

void TRobotStations::TakeListed(char letter, int set, bool lazy, int slotsIfNone, int& result) {
    TStationRecord* r = T.Row(StationIndex(letter, set));
    if (!r || X.Fault() != StationFault::None) return;
    r->NumberOfSlots = X.ReadStationValue(Name(letter), 8);
    if (r->NumberOfSlots == NoValue && slotsIfNone != 0) r->NumberOfSlots = slotsIfNone;
    if (r->NumberOfSlots <= 0) return;
    const std::string name = T.DisplayName(letter, set);
    T.List.push_back(name);
    if (letter == T.CurrentLetter && (set == CurrentSetRead || set == 0)) result = int(T.List.size()) - 1;
    r->Letter = letter;
    r->Set = set;
    if (lazy && letter != T.CurrentLetter) return;
    ReadStation(letter, set, *r);
    if (Status) Status->StationHandled(name, ++Handled, std::max(T.StationCount, int(T.List.size())));
}

int TRobotStations::ReadAllStations(bool lazy) {
    if (!Bound()) return -1;
    Operation op(*this);
    TConnectionObject& c = X.Connection();
    const int robotType = c.RobotType;
    c.Identify();
    if (c.RobotType != robotType && OnRobotChanged) OnRobotChanged();
    if (!Bound()) return -1;

    for (TStationRecord& r : T.Rows) r = TStationRecord{};
    T.StationCount = 0;
    T.CurrentIndex = -1;
    T.CurrentLetter = NoStationLetter;
    T.AnyChanged = false;
    T.List.clear();
    c.SetInfoMode(0, 0);
    InFullRead = true;
    Handled = 0;

    // A robot with sets answers with its current set; without, it has no such command. Asked
    // every time, so that every set's stations are listed whatever the table held before. A
    // set it cannot have ends the read as a bad reply.
    T.CurrentSet = X.ReadStationValueWithin("", SetKind, 1, StationSetCount);
    T.SetsEnabled = T.CurrentSet != NoValue;
    int passes = 1;
    if (T.SetsEnabled) {
        T.Size(true);
        passes = StationSetCount;
        X.WriteStationValue("", SetKind, 1);
    } else {
        T.Size(false);
        T.CurrentSet = 1;
    }
    const int count = X.ReadStationValue("", 5);
    T.ScannerType = X.ReadStationValue("", 33);
    T.WaferThickness = X.ReadStationValue("", 35);
    std::vector<int> thresholds = Unknown(2);
    X.ReadStationValues("", 34, 1, thresholds);
    T.BeamThreshold0 = thresholds[0];
    T.BeamThreshold1 = thresholds[1];

    int result = -1;
    // A robot that does not say how many stations it has is asked for them all the same.
    if (count > 0) {
        const std::string current = X.ReadStationText("", 6);
        T.CurrentLetter = current.empty() ? NoStationLetter : current[0];
        T.CurrentIndex = StationIndex(T.CurrentLetter, T.CurrentSet);
        if (T.CurrentIndex < 0) {
            T.CurrentIndex = 0;
            T.CurrentLetter = 'A';
        }
        if (!IsLowerStation(T.CurrentLetter)) T.CurrentSet = 1;
        // The set the robot was in: the current station's, and the one it is left in.
        const int robotSet = T.CurrentSet;
        CurrentSetRead = robotSet;
        std::string names = X.ReadStationText("", 4);
        if (!names.empty()) {
            for (int pass = 1; pass <= passes; ++pass) {
                if (pass > 1) {
                    X.WriteStationValue("", SetKind, pass);
                    names = X.ReadStationText("", 4);
                }
                // The robot is in this pass's set now, for every command of the pass.
                if (T.SetsEnabled) T.CurrentSet = pass;
                // A letter the list repeats names the same station: it is taken once, where
                // it first appears.
                std::string taken;
                for (char letter : names) {
                    if (!IsStationLetter(letter) || (pass > 1 && !IsLowerStation(letter))) continue;
                    if (taken.find(letter) != std::string::npos) continue;
                    taken += letter;
                    TakeListed(letter, pass, lazy, 0, result);
                }
            }
            if (T.SetsEnabled) SelectSet('a', robotSet);
        } else {
            // No station list command: every letter is asked for its slots.
            T.SetsEnabled = false;
            T.Size(false);
            for (int row = 0; row < RowsWithoutSets; ++row) TakeListed(StationLetter(row), 0, lazy, -1, result);
        }
    }
    // The stations listed are the ones the table has, whatever count the robot gave.
    T.StationCount = int(T.List.size());
    InFullRead = false;
    const bool whole = X.Fault() == StationFault::None;
    Conclude(NoStationLetter, "");
    if (whole && Bound()) c.RestoreInfoMode();
    // A table cut off by a device that went away has no current station to show.
    return Bound() ? result : -1;
}

bool TRobotStations::WriteStation(char letter, int set, TStationRecord& r) {
    if (!T.InTable(StationIndex(letter, set)) || T.FileMode || !Bound()) return false;
    Operation op(*this);
    Show(1, "Saving");
    Show(2, "station " + Name(r.Letter) + " parameters...");
    const std::string s = Name(r.Letter);
    // Each value is sent unless it was never given (NoValue) or the station file it came
    // from did not hold it; the first write that fails names its field.
    auto failed = [&](const int& field) {
        if (X.Fault() != StationFault::None && FailedField.empty()) FailedField = StationFieldKey(r, field);
    };
    auto value = [&](int kind, const int& field) {
        if (StationValueTaught(r, field) && !X.WriteStationValue(s, kind, field)) failed(field);
    };
    auto axis = [&](int kind, const char* name, const int& field) {
        if (StationValueTaught(r, field) && !X.WriteStationAxis(s, name, field, kind)) failed(field);
    };
    SelectSet(letter, set);
    value(2, r.NumberOfSlots);
    axis(12, "T", r.PickupPos[0]);
    // A dual-arm station's R is the R of its own paddle: R1 for the primary, R2 for the
    // secondary; the other paddle's R stays as the robot has it.
    const std::string armR = "R" + std::to_string(r.EndEffectorNumber == 1 ? 2 : 1);
    const char* rName = T.WithDualArm ? armR.c_str() : "R";
    axis(12, rName, r.PickupPos[1]);
    if (!T.WithDualArm) value(11, r.EndEffectorOrientation);
    axis(12, "Z", r.PickupPos[2]);
    if (T.WithTrack) axis(12, "K", r.PickupPos[3]);
    struct Single {
        int TStationRecord::*Field;
        int Kind;
    };
    static constexpr Single singles[] = {
        {&TStationRecord::EndEffectorNumber, 10}, {&TStationRecord::RetractPos, 13},
        {&TStationRecord::RetractPosR, 24},       {&TStationRecord::RetractPosT, 23},
        {&TStationRecord::PutGetTrajMode, 22},    {&TStationRecord::InlineExitAngle, 28},
        {&TStationRecord::InlineExitDist, 27},    {&TStationRecord::InlineCornerRad, 30},
        {&TStationRecord::InlineEELength, 29},    {&TStationRecord::PickupSpeed, 18},
        {&TStationRecord::PickupAccel, 19},       {&TStationRecord::PickupDelay, 20},
        {&TStationRecord::VacuumTimeout, 21},     {&TStationRecord::DefaultSlot, 9},
        {&TStationRecord::Pitch, 15},             {&TStationRecord::Stroke, 16},
        {&TStationRecord::PickOffset, 17},        {&TStationRecord::CenterOffset, 14},
    };
    for (const Single& one : singles) value(one.Kind, r.*one.Field);
    if (T.WithYaw) {
        axis(12, "Y", r.PickupPos[3]);
        value(26, r.ApproachOffsetG);
        value(25, r.RetractPosG);
    }
    if (T.WithElevator) {
        value(44, r.ElevatorAxis);
        value(43, r.PickupPosV);
    }
    X.StationAction("", 3);
    X.StationAction("", 31);
    // The scanning positions axis by axis, each axis for center, left and right.
    const std::pair<int, StationPoint*> scans[] = {{39, &r.ScanCenter}, {40, &r.ScanLeft}, {41, &r.ScanRight}};
    for (const auto& [kind, point] : scans) axis(kind, "T", (*point)[0]);
    for (const auto& [kind, point] : scans) axis(kind, rName, (*point)[1]);
    if (T.WithDualArm) value(42, r.statMappingEE);
    for (const auto& [kind, point] : scans) axis(kind, "Z", (*point)[2]);
    if (T.WithTrack)
        for (const auto& [kind, point] : scans) axis(kind, "K", (*point)[3]);
    if (T.WithYaw)
        for (const auto& [kind, point] : scans) axis(kind, "Y", (*point)[3]);
    value(36, r.ScanZLow);
    value(37, r.ScanZHigh);
    value(38, r.ScanSpeed);
    X.StationAction("", 32);
    // Written only when the robot took everything: a station cut off by a refusal, a silent
    // robot or a device that went away stays to be saved again.
    const bool written = X.Fault() == StationFault::None && Bound();
    if (written) r.Changed = false;
    Conclude(r.Letter, FailedField);
    Show(1, "");
    Show(2, "");
    return written;
}

bool TRobotStations::SaveTable() {
    if (T.FileMode || !Bound()) return false;
    if (!T.AnyChanged) return true;
    Operation op(*this);
    TConnectionObject& c = X.Connection();
    c.SetInfoMode(0, 0);
    Handled = 0;
    int changed = 0;
    for (const TStationRecord& r : T.Rows) changed += r.Changed ? 1 : 0;
    bool written = true;
    for (int row = 0; row < T.RowCount() && written; ++row) {
        TStationRecord& r = T.Rows[size_t(row)];
        if (!r.Changed) continue;
        written = WriteStation(r.Letter, r.Set, r);
        if (written && Status) Status->StationHandled(T.DisplayName(r), ++Handled, changed);
    }
    // Stations written only in part are not stored: the controller's stored copy stays the
    // one it had, and the stations still to write stay changed.
    const bool stored = written && X.StationActionWithin("", 1, StoreWait());
    StoreNotAnswered = written && !stored && Unanswered();
    T.AnyChanged = !stored;
    Conclude(NoStationLetter, "");
    if (!Unanswered() && Bound()) c.RestoreInfoMode();
    return stored;
}

int TRobotStations::ListChosenRobot() {
    TConnectionObject& c = X.Connection();
    for (int i = 0; i < 2 && !c.JobCancelled(); ++i) {
        c.DiscardInput();
        for (int waited = 0; waited < 500 && !c.JobCancelled(); waited += 10) SleepMs(10);
    }
    c.DiscardInput();
    TakeRobot();
    return ReadAllStations(true);
}

int TRobotStations::Reload() {
    Operation op(*this);
    X.StationActionWithin("", 0, StoreWait());
    // Cancelled, refused or unanswered: the table stays as it was.
    if (X.Fault() != StationFault::None) {
        Conclude(NoStationLetter, "");
        return -1;
    }
    return ReadAllStations(false);
}

bool TRobotStations::WriteScanningGlobals() {
    if (!Bound()) return false;
    Operation op(*this);
    X.WriteStationValue("", 33, T.ScannerType);
    X.WriteStationValue("", 35, T.WaferThickness);
    X.WriteStationPair("", 34, T.BeamThreshold0, T.BeamThreshold1);
    Conclude(NoStationLetter, "");
    return !Failed();
}

bool TRobotStations::DeleteStation(char letter, int set) {
    if (!Bound()) return false;
    Operation op(*this);
    if (X.Dialect() != StationDialect::Current) {
        FailureText = "This robot's firmware has no command that deletes a station; station " + Name(letter) +
                      " stays on the robot.";
        return false;
    }
    if (T.SetsEnabled && IsLowerStation(letter)) {
        // Later writes must know which set the robot is in.
        T.CurrentSet = X.WriteStationValue("", SetKind, set) ? set : -1;
        Conclude(letter, "");
        if (Failed()) return false;
    }
    const std::string command = "CSP_ " + Name(letter);
    const ExecReply reply = X.Connection().Execute(command + "\r", 1000);
    if (reply.PromptSeen.find('>') != std::string::npos) return true;
    FailureText = "station " + Name(letter) + ": the robot " +
                  (X.Connection().NoReply || !Bound() ? "did not answer" : "refused") + " \"" + command + "\"";
    return false;
}

}  // namespace orbiqa
