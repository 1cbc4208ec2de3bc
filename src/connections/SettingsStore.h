// The per-user settings store: sections of typed keys in an INI file, the shared list of
// key names, the first-run defaults and the folders the rest of the system uses.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/IniText.h"

class QDateTime;

namespace orbiqa {

// The store is a text its owner may edit by hand: a write changes the line of the key it
// writes (or adds one) and leaves every other byte of the file as it was. Values written by
// earlier versions through Qt's settings class (quoted, escaped, "@ByteArray(...)", keys in
// percent escapes) read as they did. Other processes (the simulator registering a port) may
// write the same file: each write takes the file's lock, reads it afresh and replaces it whole.
class SettingsStore {
public:
    // Opens (creating when missing) the INI file at filePath.
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();

    // Where the store named by a path such as "Software\\Tarvex, Inc\\ZPR" lives for this
    // user: $XDG_CONFIG_HOME (or ~/.config) / organisation / application + ".ini".
    static QString FilePathFor(const std::string& storePath);

    QString FilePath() const { return Path; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    // A key holding a decimal text reads as its number; anything else yields fallback.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    // Days since 1899-12-30, the time of day as fraction.
    double ReadDateTime(const std::string& section, const std::string& key, double fallback) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteDateTime(const std::string& section, const std::string& key, const QDateTime& value);

    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> SectionKeys(const std::string& section) const;
    std::vector<std::string> Sections() const;
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // Picks up changes another process made (the simulator registering a port).
    void Reload();

    // Why the file cannot be given a new text: the path is a folder, the file or its folder
    // is marked read-only (a marking kept for every user, root too), or its folder cannot be
    // made; empty when it can.
    std::string WhyNotWritable() const;
    // From now on the store holds its keys in memory, starting with none: its file is neither
    // read nor written until Save puts what the store holds there.
    void KeepInMemory();
    // Writes what the store holds in memory as the file's whole text, under the file's lock,
    // and goes back to the file. False with the reason in why: the file stays as it was and
    // the store in memory.
    bool Save(std::string& why);

    // The device of serial port COMn: "Ports"/"COMn" when set, else /dev/ttyS(n-1).
    std::string PortDevice(int n) const;
    void RegisterPort(int n, const std::string& devicePath);

    static double ToDays(const QDateTime& when);

    // A value as the file holds it, and back (exposed for tests).
    static std::string EncodeValue(const std::string& value);
    static std::string DecodeValue(const std::string& written);

private:
    struct File;
    // The file's text, read again when it changed on disk.
    const IniText& Current() const;
    // Changes the file under its lock: edit gets the text as it is on disk now.
    void Change(const std::function<void(IniText&)>& edit);

    QString Path;
    std::unique_ptr<File> Text;
    mutable std::mutex Guard;
};

// --- The one store of the program -------------------------------------------------

void OpenSettings(const std::string& storePath);
// Opens the store in a given file (tests and tools that keep their own store).
void OpenSettingsFile(const QString& filePath);
void CloseSettings();
// The open store; nullptr before OpenSettings and after CloseSettings.
SettingsStore* Settings();

// Key names of one section, sorted (see CompareNames); replaced by each LoadSectionKeys.
std::vector<std::string>& ConnectionNames();
// Fills ConnectionNames with the keys of a section; keys that differ only in case count once.
void LoadSectionKeys(const std::string& section);
// The keys of a section that LoadSectionKeys leaves out for differing only in case.
std::vector<std::string> NamesDifferingInCaseOnly(const std::string& section);
// Names compare without regard to (ASCII) case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
void SortNames(std::vector<std::string>& names);

// The device of serial port COMn as the program's store maps it, read afresh so that a port
// registered a moment ago by another process is seen; /dev/ttyS(n-1) without a store.
std::string ResolvePortDevice(int n);

void EraseSettings();
void WriteDefaults();
// Copies the store's file beside itself with a time stamp in its name; the copy's path, or
// empty when the file is missing or empty or the copy failed.
std::string BackUpSettings();
// True when firstArgument is exactly "/i" or the store lacks "ConnectionTypes"/"RS-232".
bool IsFirstRun(const std::string& firstArgument);
// The start-up check: on a first run back the store up (saying where the copy is) and replace
// it whole with the defaults. A store that cannot be written (a folder, a read-only file or
// folder) is left as it is, with no copy: the message says so and the program goes on with
// the defaults in memory.
bool CheckFirstRun(const std::string& firstArgument);

// --- Folders (each ends with "/") --------------------------------------------

std::string AppDir();
std::string DocumentsDir();
// The program's own state (the window layout): $XDG_STATE_HOME/orbiqa/, else
// ~/.local/state/orbiqa/; made when missing (mode 0700).
std::string StateDir();
// A private per-user folder (mode 0700) under $TEMP, or under the system temporary
// folder when TEMP is unset, for the fixed temporary copies of target files.
std::string TempDir();

}  // namespace orbiqa
