// The "Preferences" section of the settings store as one value: loaded with the defaults a
// missing key has, checked, and saved whole or not at all. The keys' defaults live here and
// nowhere else.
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
    int TerminalTimeOut = 2000;  // ms a terminal command may go without its prompt
    int LftTimeOut1 = 50;        // the file manager's CharTimeout of transfers
    int LftTimeOut2 = 150;       // and BlockTimeout
    bool SyncDateToTarget = false;
    bool BoostFileTransfer = false;
    // A connection whose device went away opens again by itself when the device is back.
    bool ReconnectAutomatically = true;
    int SeqMode = 0;  // 0 unconditional, 1 motion complete, 2 other condition
    std::string StatusCommand;
    std::string StatusValue;
    int SequencerDelay = 0;  // as the dialog shows a missing key; the sequencer has its own
    int SequencerPeriod = 600;
    int TimeOutToAbort = 60000;
    std::string SequencerDefaultFile;
    int DiagnosticPeriod = 600;
    int EnableSmtSbt = 0;

    static Preferences Load(const SettingsStore& store);

    // The first value that fails its check, and the page of the preferences dialog that
    // shows it (0 General, 1 Connection, 2 Sequencer, 3 Diagnostic); an empty message when
    // every value passes.
    struct Problem {
        std::string Message;
        int Page = -1;
    };
    Problem Check() const;
    // Writes every key when all values pass their checks; otherwise writes nothing and
    // returns the message of the first failure. Empty when saved.
    std::string Save(SettingsStore& store) const;

    // The terminal time-out of the connection objects: the key, or its default.
    static int TerminalTimeoutOfConnections(const SettingsStore& store);
    // Changes the default connection alone (a rename keeps it in step).
    static void SetDefaultConnection(SettingsStore& store, const std::string& name);
    // The first-run values of the section.
    static void WriteFirstRunValues(SettingsStore& store, const std::string& documentsDir);
};

}  // namespace orbiqa
