/*
 * Maps each Preferences field to a key of the "Preferences" section. Load falls back to the
 * struct's own defaults for any missing key. Check applies the value checks in a fixed order and
 * reports only the first failure. Save runs Check before writing anything. The static helpers read
 * or write single keys without going through a whole Preferences value.
 */
#include "connections/Preferences.h"

#include "connections/SettingsStore.h"

namespace orbiqa {

namespace {

const char* const Section = "Preferences";

}  // namespace

Preferences Preferences::Load(const SettingsStore& store) {
    // A default-constructed value, so every fallback comes from the member initializers in the
    // header.
    const Preferences d;
    auto text = [&](const char* key, const std::string& fallback) { return store.ReadString(Section, key, fallback); };
    auto number = [&](const char* key, int fallback) { return store.ReadInteger(Section, key, fallback); };
    // Only a stored 1 counts as true, so 2 or -1 reads as false. The fallback is passed as 1 or 0
    // so that a missing key yields the default.
    auto flag = [&](const char* key, bool fallback) { return store.ReadInteger(Section, key, fallback ? 1 : 0) == 1; };
    Preferences p;
    p.WorkDirectory = text("WorkDirectory", d.WorkDirectory);
    p.DeleteConfirm = flag("DeleteConfirm", d.DeleteConfirm);
    p.OverwriteConfirm = flag("OverwriteConfirm", d.OverwriteConfirm);
    p.CheckPrompts = flag("CheckPrompts", d.CheckPrompts);
    p.SaveFormsStates = flag("SaveFormsStates", d.SaveFormsStates);
    p.DefaultConnection = text("DefaultConnection", d.DefaultConnection);
    p.TerminalTimeOut = number("TerminalTimeOut", d.TerminalTimeOut);
    p.LftTimeOut1 = number("LftTimeOut1", d.LftTimeOut1);
    p.LftTimeOut2 = number("LftTimeOut2", d.LftTimeOut2);
    p.SyncDateToTarget = flag("SyncDateToTarget", d.SyncDateToTarget);
    p.BoostFileTransfer = flag("BoostFileTransfer", d.BoostFileTransfer);
    p.ReconnectAutomatically = flag("ReconnectAutomatically", d.ReconnectAutomatically);
    p.SeqMode = number("SeqMode", d.SeqMode);
    p.StatusCommand = text("StatusCommand", d.StatusCommand);
    p.StatusValue = text("StatusValue", d.StatusValue);
    p.SequencerDelay = number("SequencerDelay", d.SequencerDelay);
    p.SequencerPeriod = number("SequencerPeriod", d.SequencerPeriod);
    p.TimeOutToAbort = number("TimeOutToAbort", d.TimeOutToAbort);
    p.SequencerDefaultFile = text("SequencerDefaultFile", d.SequencerDefaultFile);
    p.DiagnosticPeriod = number("DiagnosticPeriod", d.DiagnosticPeriod);
    // Read under a hyphenated key; among the shown writes, only WriteFirstRunValues stores this
    // key.
    p.EnableSmtSbt = number("Enable-SMT-SBT", d.EnableSmtSbt);
    return p;
}

Preferences::Problem Preferences::Check() const {
    // Checks run in this order and the first failure wins. Example: TerminalTimeOut 400 with
    // DiagnosticPeriod 50 reports only the terminal message, on page 1.
    if (TerminalTimeOut < 500) return {"Terminal timeout must be at least 500ms", 1};
    if (LftTimeOut1 < 10) return {"LFT Timeout1 must be at least 10 ticks", 1};
    if (LftTimeOut2 < 50) return {"LFT Timeout2 must be at least 50 ticks", 1};
    // A store without a SequencerDelay key loads 0 and fails here on page 2; WriteFirstRunValues
    // stores 100 for this key.
    if (SequencerDelay <= 0 || SequencerPeriod <= 0) return {"Period must be > 0ms", 2};
    if (DiagnosticPeriod < 100) return {"Diagnostics period must be at least 100ms", 3};
    // An empty message with Page -1 means every value passed.
    return {};
}

std::string Preferences::Save(SettingsStore& store) const {
    // Because Check runs before the first write, a failing value leaves the store untouched; each
    // write below goes straight to the store.
    if (const Problem problem = Check(); !problem.Message.empty()) return problem.Message;
    auto text = [&](const char* key, const std::string& value) { store.WriteString(Section, key, value); };
    auto number = [&](const char* key, int value) { store.WriteInteger(Section, key, value); };
    auto flag = [&](const char* key, bool value) { store.WriteInteger(Section, key, value ? 1 : 0); };
    text("WorkDirectory", WorkDirectory);
    flag("DeleteConfirm", DeleteConfirm);
    flag("OverwriteConfirm", OverwriteConfirm);
    flag("CheckPrompts", CheckPrompts);
    flag("SaveFormsStates", SaveFormsStates);
    text("DefaultConnection", DefaultConnection);
    number("TerminalTimeOut", TerminalTimeOut);
    number("LftTimeOut1", LftTimeOut1);
    number("LftTimeOut2", LftTimeOut2);
    flag("SyncDateToTarget", SyncDateToTarget);
    flag("BoostFileTransfer", BoostFileTransfer);
    flag("ReconnectAutomatically", ReconnectAutomatically);
    number("SeqMode", SeqMode);
    text("StatusCommand", StatusCommand);
    text("StatusValue", StatusValue);
    number("SequencerDelay", SequencerDelay);
    number("SequencerPeriod", SequencerPeriod);
    number("TimeOutToAbort", TimeOutToAbort);
    text("SequencerDefaultFile", SequencerDefaultFile);
    number("DiagnosticPeriod", DiagnosticPeriod);
    return {};
}

int Preferences::TerminalTimeoutOfConnections(const SettingsStore& store) {
    // Reads only this key, falling back to the member default of 2000.
    return store.ReadInteger(Section, "TerminalTimeOut", Preferences().TerminalTimeOut);
}

void Preferences::SetDefaultConnection(SettingsStore& store, const std::string& name) {
    store.WriteString(Section, "DefaultConnection", name);
}

void Preferences::WriteFirstRunValues(SettingsStore& store, const std::string& documentsDir) {
    // Also writes a StatusMask key, which Load does not read.
    store.WriteString(Section, "DefaultConnection", "[none]");
    store.WriteString(Section, "StatusCommand", "STA");
    store.WriteString(Section, "StatusMask", "0002");
    store.WriteInteger(Section, "SequencerDelay", 100);
    store.WriteString(Section, "WorkDirectory", documentsDir);
    store.WriteInteger(Section, "Enable-SMT-SBT", 0);
}

}  // namespace orbiqa
