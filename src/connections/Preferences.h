// The "Preferences" section of the settings store as one value: loaded with the defaults a
// missing key has, checked, and saved in the fixed order in which a failed check stops the
// save. The keys' defaults live here and nowhere else.
#pragma once

#include <string>

namespace orbiqa {

class SettingsStore;

struct Preferences {
    std::string WorkDirectory;
    bool DeleteConfirm = true;
    bool OverwriteConfirm = true;
    // Learn the target's prompts on every open instead of assuming "\r\n>" and "\r\n?".
    bool CheckPrompts = false;
    bool SaveFormsStates = false;
    std::string DefaultConnection;
    int TerminalTimeOut = 1000;  // as the preferences dialog shows a missing key
    int LftTimeOut1 = 50;        // the file manager's CharTimeout of transfers
    int LftTimeOut2 = 150;       // and BlockTimeout
    bool SyncDateToTarget = false;
    bool BoostFileTransfer = false;
    int SeqMode = 0;  // 0 unconditional, 1 motion complete, 2 other condition
    std::string StatusCommand;
    std::string StatusValue;
    int SequencerDelay = 0;  // as the dialog shows a missing key; the sequencer has its own
    int SequencerPeriod = 600;
    int TimeOutToAbort = 60000;
    std::string SequencerDefaultFile;
    int DiagnosticPeriod = 600;
    int EnableSmtSbt = 0;

    // A connection object's terminal time-out when the key is missing.
    static constexpr int ConnectionTerminalTimeOut = 2000;

    static Preferences Load(const SettingsStore& store);
    // Writes the keys in their fixed order, each at once, checking as it goes; at the first
    // failed check it stops (the keys before it stay written) and returns its message.
    // Returns an empty text when everything was saved.
    std::string Save(SettingsStore& store) const;

    // The terminal time-out of the connection objects: the key, or 2000 when it is missing.
    static int TerminalTimeoutOfConnections(const SettingsStore& store);
    // Changes the default connection alone (a rename keeps it in step).
    static void SetDefaultConnection(SettingsStore& store, const std::string& name);
    // The first-run values of the section.
    static void WriteFirstRunValues(SettingsStore& store, const std::string& documentsDir);
};

}  // namespace orbiqa
