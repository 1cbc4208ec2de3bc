#include "stations/TRobotStations.h"

#include "base/TextUtils.h"
#include "base/Timing.h"
#include "connections/TConnectionObject.h"

namespace orbiqa {

namespace {

constexpr int SetKind = 7;

std::string Name(char letter) { return std::string(1, letter); }

}  // namespace

bool TRobotStations::Bound() const { return X.Connection().IsOpen(); }

void TRobotStations::Show(int panel, const std::string& text) {
    if (Status) Status->ShowStatus(panel, text);
}

void TRobotStations::SelectSet(char letter, int set) {
    if (T.SetsEnabled && set != T.CurrentSet && IsLowerStation(letter)) {
        X.WriteStationValue("", SetKind, set);
        T.CurrentSet = set;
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

void TRobotStations::ReadStation(char letter, int set, TStationRecord& r) {
    if (T.FileMode || !Bound()) return;
    if (!InFullRead) {
        // Whatever the controller sent by itself goes, and its messages stay off meanwhile.
        // A full read has done this once for all its stations.
        TConnectionObject& c = X.Connection();
        c.DiscardInput();
        Delay(100);
        c.SetInfoMode(0, 0);
    }
    Show(1, "Station");
    Show(2, Name(letter) + " parameters...");
    PumpMessages();
    const std::string s = Name(letter);
    r.Letter = letter;
    r.Set = set;
    SelectSet(letter, set);
    r.EndEffectorNumber = X.ReadStationValue(s, 10);
    const int arm = r.EndEffectorNumber == 1 ? 1 : 0;

    // Pick coordinates.
    if (T.WithDualArm) {
        std::vector<int> v(10, 0);
        for (size_t i = 0; i < r.PickupPos.size(); ++i) v[i] = r.PickupPos[i];
        X.ReadStationValues(s, 12, 9, v);
        if (T.SingleArmPositions) {
            for (size_t i = 0; i < 4; ++i) r.PickupPos[i] = v[i];
        } else {
            r.PickupPos[0] = v[0];
            r.PickupPos[1] = v[size_t(1 + arm)];
            r.PickupPos[2] = v[3];
            r.PickupPos[3] = v[4];
        }
    } else {
        std::vector<int> v(r.PickupPos.begin(), r.PickupPos.end());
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
    std::vector<int> left(r.ScanLeft.begin(), r.ScanLeft.end());
    std::vector<int> center(r.ScanCenter.begin(), r.ScanCenter.end());
    std::vector<int> right(r.ScanRight.begin(), r.ScanRight.end());
    X.ReadStationValues(s, 40, 4, left);
    X.ReadStationValues(s, 39, 4, center);
    X.ReadStationValues(s, 41, 4, right);
    auto keep = [](const std::vector<int>& from, StationPoint& to) {
        for (size_t i = 0; i < to.size() && i < from.size(); ++i) to[i] = from[i];
    };
    if (T.WithDualArm) {
        r.statMappingEE = X.ReadStationValue(s, 42);
        if (!T.SingleArmScans) {
            // T, R1, R2, Z, fourth: the R of the station's end effector, then Z and the fourth.
            for (std::vector<int>* v : {&left, &center, &right}) {
                v->resize(std::max<size_t>(v->size(), 5), 0);
                (*v)[1] = (*v)[size_t(1 + arm)];
                (*v)[2] = (*v)[3];
                (*v)[3] = (*v)[4];
            }
        }
    } else {
        r.EndEffectorOrientation = X.ReadStationValue(s, 11);
    }
    keep(left, r.ScanLeft);
    keep(center, r.ScanCenter);
    keep(right, r.ScanRight);
    if (T.WithYaw) {
        r.RetractPosG = X.ReadStationValue(s, 25);
        r.ApproachOffsetG = X.ReadStationValue(s, 26);
    }
    if (T.WithElevator) {
        r.ElevatorAxis = X.ReadStationValue(s, 44);
        r.PickupPosV = X.ReadStationValue(s, 43);
    }
    r.Loaded = true;
    r.Changed = false;
    Show(1, "");
    Show(2, "");
    PumpMessages();
}

void TRobotStations::TakeListed(char letter, int set, bool lazy, int slotsIfNone, int& result) {
    TStationRecord* r = T.Row(StationIndex(letter, set));
    if (!r) return;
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
    if (Status) Status->StationHandled(name, ++Handled, T.StationCount);
}

int TRobotStations::ReadAllStations(bool lazy) {
    if (!Bound()) return -1;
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
    c.SetInfoMode(0, 0);
    InFullRead = true;
    Handled = 0;

    if (T.SetsEnabled) {
        T.CurrentSet = X.ReadStationValue("", SetKind);
        T.SetsEnabled = T.CurrentSet != NoValue;
    }
    int passes = 1;
    if (T.SetsEnabled) {
        T.Size(true);
        passes = StationSetCount;
        X.WriteStationValue("", SetKind, 1);
    } else {
        T.Size(false);
        T.CurrentSet = 1;
    }
    T.StationCount = X.ReadStationValue("", 5);
    T.ScannerType = X.ReadStationValue("", 33);
    T.WaferThickness = X.ReadStationValue("", 35);
    std::vector<int> thresholds{T.BeamThreshold0, T.BeamThreshold1};
    X.ReadStationValues("", 34, 1, thresholds);
    thresholds.resize(2, 0);
    T.BeamThreshold0 = thresholds[0];
    T.BeamThreshold1 = thresholds[1];

    int result = -1;
    if (T.StationCount > 0 && T.StationCount != NoValue) {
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
        if (lazy && T.WithDualArm) {
            std::vector<int> values;
            T.SingleArmPositions = X.ReadStationValues(Name(T.CurrentLetter), 12, 9, values) < T.Axes;
            values.clear();
            T.SingleArmScans = X.ReadStationValues(Name(T.CurrentLetter), 39, 9, values) < T.Axes;
        }
        T.List.clear();
        std::string names = X.ReadStationText("", 4);
        if (!names.empty()) {
            for (int pass = 1; pass <= passes; ++pass) {
                if (pass > 1) {
                    X.WriteStationValue("", SetKind, pass);
                    names = X.ReadStationText("", 4);
                }
                // The robot is in this pass's set now, for every command of the pass.
                if (T.SetsEnabled) T.CurrentSet = pass;
                for (char letter : names) {
                    if (!IsStationLetter(letter) || (pass > 1 && !IsLowerStation(letter))) continue;
                    TakeListed(letter, pass, lazy, 0, result);
                }
            }
            if (T.SetsEnabled) X.WriteStationValue("", SetKind, T.CurrentSet = robotSet);
        } else {
            // No station list command: every letter is asked for its slots.
            T.SetsEnabled = false;
            T.Size(false);
            for (int row = 0; row < RowsWithoutSets; ++row) TakeListed(StationLetter(row), 0, lazy, -1, result);
        }
    }
    InFullRead = false;
    c.RestoreInfoMode();
    // A table cut off by a device that went away has no current station to show.
    return Bound() ? result : -1;
}

void TRobotStations::WriteStation(char letter, int set, TStationRecord& r) {
    if (!T.InTable(StationIndex(letter, set)) || T.FileMode || !Bound()) return;
    Show(1, "Saving");
    Show(2, "station " + Name(r.Letter) + " parameters...");
    PumpMessages();
    const std::string s = Name(r.Letter);
    SelectSet(letter, set);
    X.WriteStationValue(s, 2, r.NumberOfSlots);
    X.WriteStationAxis(s, "T", r.PickupPos[0], 12);
    if (T.WithDualArm) {
        // The pick R is written as R1 whatever the end effector.
        X.WriteStationAxis(s, "R1", r.PickupPos[1], 12);
    } else {
        X.WriteStationAxis(s, "R", r.PickupPos[1], 12);
        X.WriteStationValue(s, 11, r.EndEffectorOrientation);
    }
    X.WriteStationAxis(s, "Z", r.PickupPos[2], 12);
    if (T.WithTrack) X.WriteStationAxis(s, "K", r.PickupPos[3], 12);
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
    for (const Single& one : singles) X.WriteStationValue(s, one.Kind, r.*one.Field);
    if (T.WithYaw) {
        X.WriteStationAxis(s, "Y", r.PickupPos[3], 12);
        X.WriteStationValue(s, 26, r.ApproachOffsetG);
        X.WriteStationValue(s, 25, r.RetractPosG);
    }
    if (T.WithElevator) {
        X.WriteStationValue(s, 44, r.ElevatorAxis);
        X.WriteStationValue(s, 43, r.PickupPosV);
    }
    X.StationAction("", 3);
    X.StationAction("", 31);
    // The scanning positions axis by axis, each axis for center, left and right.
    const std::pair<int, const StationPoint*> scans[] = {{39, &r.ScanCenter}, {40, &r.ScanLeft}, {41, &r.ScanRight}};
    for (const auto& [kind, point] : scans) X.WriteStationAxis(s, "T", (*point)[0], kind);
    for (const auto& [kind, point] : scans) X.WriteStationAxis(s, T.WithDualArm ? "R1" : "R", (*point)[1], kind);
    if (T.WithDualArm) X.WriteStationValue(s, 42, r.statMappingEE);
    for (const auto& [kind, point] : scans) X.WriteStationAxis(s, "Z", (*point)[2], kind);
    if (T.WithTrack)
        for (const auto& [kind, point] : scans) X.WriteStationAxis(s, "K", (*point)[3], kind);
    if (T.WithYaw)
        for (const auto& [kind, point] : scans) X.WriteStationAxis(s, "Y", (*point)[3], kind);
    X.WriteStationValue(s, 36, r.ScanZLow);
    X.WriteStationValue(s, 37, r.ScanZHigh);
    X.WriteStationValue(s, 38, r.ScanSpeed);
    X.StationAction("", 32);
    // Written only when the robot was there to the end: an edit cut off by a device that went
    // away stays to be saved again.
    if (Bound()) r.Changed = false;
    Show(1, "");
    Show(2, "");
    PumpMessages();
}

bool TRobotStations::SaveTable() {
    if (T.FileMode || !Bound()) return false;
    if (!T.AnyChanged) return true;
    TConnectionObject& c = X.Connection();
    c.SetInfoMode(0, 0);
    Handled = 0;
    int changed = 0;
    for (const TStationRecord& r : T.Rows) changed += r.Changed ? 1 : 0;
    for (int row = 0; row < T.RowCount(); ++row) {
        TStationRecord& r = T.Rows[size_t(row)];
        if (!r.Changed) continue;
        WriteStation(r.Letter, r.Set, r);
        if (Status) Status->StationHandled(T.DisplayName(r), ++Handled, changed);
    }
    const bool stored = X.StationActionLong("", 1, std::max(1, T.StationCount) * 2000);
    T.AnyChanged = !stored;
    c.RestoreInfoMode();
    return stored;
}

int TRobotStations::Reload() {
    X.StationActionLong("", 0, std::max(1, T.StationCount) * 2000);
    return ReadAllStations(false);
}

void TRobotStations::WriteScanningGlobals() {
    if (!Bound()) return;
    X.WriteStationValue("", 33, T.ScannerType);
    X.WriteStationValue("", 35, T.WaferThickness);
    X.WriteStationPair("", 34, T.BeamThreshold0, T.BeamThreshold1);
}

bool TRobotStations::DeleteStation(char letter, int set) {
    if (!Bound()) return false;
    if (T.SetsEnabled && IsLowerStation(letter)) {
        X.WriteStationValue("", SetKind, set);
        T.CurrentSet = set;  // later writes must know which set the robot is in
    }
    const ExecReply reply = X.Connection().Execute("CSP_ " + Name(letter) + "\r", 1000);
    return reply.PromptSeen.find('>') != std::string::npos;
}

}  // namespace orbiqa
