// The station table exchanged with a live robot: read all stations (lazily or in full), read
// or write one, store the table in the controller, reload it, write the scanning globals,
// delete a station. What happens is reported through a small status interface, shown on a
// window's status bar or printed by the command-line tool.
#pragma once

#include <functional>
#include <string>

#include "stations/TStationExchange.h"
#include "stations/TStationTable.h"

namespace orbiqa {

class IStationStatus {
public:
    virtual ~IStationStatus() = default;
    // A status bar panel: 0 the activity ("Reading"), 1 what ("Station", "Saving"), 2 which.
    virtual void ShowStatus(int panel, const std::string& text) = 0;
    // A station was read or written: its display name, how many so far, of how many.
    virtual void StationHandled(const std::string& name, int done, int total) {
        (void)name, (void)done, (void)total;
    }
};

// How long a store or reload waits for the controller's answer, in ms, on a line of msPerChar
// ms a character. The controller answers once it has written its stations away, which takes
// the longer the more stations it has: the allowance of a reply of 2000 characters a station
// (10.4 s a station at 9600 bit/s), for 1 to 130 stations whatever count is given, and never
// more than MaxStoreWaitMs. A controller that has not answered by then is not storing: it is
// silent, and the store or reload ends as unanswered.
constexpr int MaxStoreWaitMs = 60000;
int StoreWaitMs(int stationCount, double msPerChar);

class TRobotStations {
public:
    TRobotStations(TConnectionObject& connection, TStationTable& table, IStationStatus* status = nullptr)
        : X(connection), T(table), Status(status) {}

    TStationExchange& Exchange() { return X; }
    // Runs when a full read finds the robot changed since the table was set up.
    std::function<void()> OnRobotChanged;

    // The features from the target's description, the axis count, the dual-arm flags reset:
    // what choosing a robot for the table takes first.
    void TakeRobot();
    // The number of axes in the current-position reply (at most 10).
    int AxisCount();
    // Reads the table; returns the current station's position in the station list, or -1.
    // Whether the robot has station sets is asked every time.
    int ReadAllStations(bool lazy);
    // The robot was just chosen: what its controller said by itself before is dropped (it is
    // no reply), then the robot is taken and its stations are listed lazily. Returns as
    // ReadAllStations; a cancel of the job ends the pauses.
    int ListChosenRobot();
    // Reads one station; false when the read was cut short (Failure() says why).
    bool ReadStation(char letter, int set, TStationRecord& record);
    // Reads one station again with its slot count: what the editor's Revert shows.
    bool RevertStation(char letter, int set, TStationRecord& record);
    // Writes one station; true when the robot took every value. A station the robot did not
    // take in full stays changed.
    bool WriteStation(char letter, int set, TStationRecord& record);
    // Writes every changed station and stores them in the controller; true when every write
    // and the store action were taken (or nothing had changed). The first write that fails
    // ends it, before the store. The store waits StoreWaitMs for its answer; a store the
    // robot refused fails with Failed(), one it did not answer in that time with
    // StoreUnanswered() too.
    bool SaveTable();
    // The last SaveTable wrote every station, but the robot did not answer the store in
    // time: whether it stored them is not known (Unanswered() holds too).
    bool StoreUnanswered() const { return StoreNotAnswered; }
    // The controller reloads its stored stations (waiting as a store does), then the whole
    // table is read.
    int Reload();
    bool WriteScanningGlobals();
    // Deletes a station in the controller; true when the reply ended on a ">" prompt. A
    // robot whose firmware has no command for it is refused with Failure() saying so.
    bool DeleteStation(char letter, int set);

    // Why the last operation did not end as it should (the station and field, the command
    // and what the robot did); empty when it did.
    const std::string& Failure() const { return FailureText; }
    bool Failed() const { return !FailureText.empty(); }
    // The robot stopped answering during the last operation: a command, a store or a reload
    // got no answer in its time.
    bool Unanswered() const { return X.Fault() == StationFault::NoReply; }
    // Stops the running operation before its next command; safe to call from the window
    // thread while the operation runs on the line thread.
    void Cancel() { X.Cancel(); }
    // Selects a set on the robot (with sets, for a lower-case station) when it is not the
    // current one.
    void SelectSet(char letter, int set);

private:
    // An operation the caller started, as against one that another runs for it: the first
    // clears what the last one left.
    class Operation;
    // Ends an operation: the failure text from the exchange's fault, naming station and field.
    void Conclude(char letter, const std::string& field);
    bool Bound() const;
    void Show(int panel, const std::string& text);
    // A listed station: its slot count, then its name in the list and its values (or, read
    // lazily, only its letter). slotsIfNone replaces a NoValue answer when not 0.
    void TakeListed(char letter, int set, bool lazy, int slotsIfNone, int& result);
    // The wait of a store or reload on this connection's line.
    int StoreWait() const;

    TStationExchange X;
    TStationTable& T;
    IStationStatus* Status;
    bool InFullRead = false;
    int Depth = 0;  // operations running, one inside another
    std::string FailureText;
    std::string FailedField;  // the file key of the value whose write failed
    bool StoreNotAnswered = false;
    int CurrentSetRead = 1;  // the robot's set when a full read began
    int Handled = 0;
};

}  // namespace orbiqa
