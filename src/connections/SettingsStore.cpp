#include "connections/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/TextUtils.h"
#include "base/ProgramInfo.h"
#include "base/WholeFile.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"

namespace orbiqa {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

bool IsUtf8(const std::string& s) {
    const QByteArray bytes(s.data(), qsizetype(s.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendCodePoint(std::string& out, char32_t code) {
    const QString text = QString::fromUcs4(&code, 1);
    out += text.toUtf8().toStdString();
}

// A section or key name as written, percent escapes and all ("Time%20Stamps", "%5Bnone%5D",
// "%U00E9"), as the name it stands for; a name written plainly stands for itself.
std::string NameOf(const std::string& written) {
    std::string name;
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\\') {
            name += '/';
        } else if (c == '%' && i + 5 < written.size() && written[i + 1] == 'U' && HexDigit(written[i + 2]) >= 0 &&
                   HexDigit(written[i + 3]) >= 0 && HexDigit(written[i + 4]) >= 0 && HexDigit(written[i + 5]) >= 0) {
            char32_t code = 0;
            for (int k = 2; k <= 5; ++k) code = code * 16 + char32_t(HexDigit(written[i + size_t(k)]));
            AppendCodePoint(name, code);
            i += 5;
        } else if (c == '%' && i + 2 < written.size() && HexDigit(written[i + 1]) >= 0 && HexDigit(written[i + 2]) >= 0) {
            AppendCodePoint(name, char32_t(HexDigit(written[i + 1]) * 16 + HexDigit(written[i + 2])));
            i += 2;
        } else {
            name += c;
        }
    }
    return name;
}

// A name as the file writes a new one: letters, digits, "_", "-" and "." as they are, every
// other character in a percent escape (what earlier versions wrote and read).
std::string WrittenName(const std::string& name) {
    std::string out;
    for (const char32_t code : Q(name).toUcs4()) {
        char buffer[8];
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == '_' ||
            code == '-' || code == '.')
            out += char(code);
        else if (code == '/')
            out += '\\';
        else if (code <= 0xFF)
            std::snprintf(buffer, sizeof buffer, "%%%02X", unsigned(code)), out += buffer;
        else if (code <= 0xFFFF)
            std::snprintf(buffer, sizeof buffer, "%%U%04X", unsigned(code)), out += buffer;
    }
    return out;
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::unique_ptr<SettingsStore> g_store;
std::vector<std::string> g_connectionNames;

}  // namespace

// The file's text with the stamp of the file it was read from: a write by another process
// gives the file a new inode, size or time. A store kept in memory has only the text.
struct SettingsStore::File {
    IniText Text;
    struct stat Stamp {};
    bool Read = false;
    bool Memory = false;
};

namespace {

IniText ParseStore(const std::string& text) { return IniText(text, NameOf); }

// The lock Qt's settings class takes on the same file, for one scope: writers in other
// processes wait (five seconds at most, then the write goes on without it).
class StoreLock {
public:
    explicit StoreLock(const QString& path) : Lock(path + ".lock") {
        Lock.setStaleLockTime(10000);
        Held = Lock.tryLock(5000);
    }
    ~StoreLock() {
        if (Held) Lock.unlock();
    }

private:
    QLockFile Lock;
    bool Held = false;
};

// The store's whole new text, in place of the file at once; false with the reason in why.
bool WriteStore(const QString& path, const std::string& text, std::string& why) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        CommitWhole(file, file.write(text.data(), qint64(text.size())) == qint64(text.size()), why))
        return true;
    if (why.empty()) why = S(file.errorString());
    return false;
}

bool SameStamp(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

}  // namespace

std::string SettingsStore::EncodeValue(const std::string& value) {
    // Text a person can read and would write stays as it is: commas need no quotes, as the
    // connections show ("RS-232,COM1,9600,8,,").
    const bool text = IsUtf8(value);
    bool plain = text && (value.empty() || (value.front() != ' ' && value.back() != ' ' && value.front() != '@'));
    for (const unsigned char c : value)
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == ';') plain = false;
    if (plain) return value;
    // Anything else in quotes with escapes; bytes that are no UTF-8 text as a byte array.
    const std::string body = text ? value : "@ByteArray(" + value + ")";
    std::string out = "\"";
    bool escapeHexDigit = false;  // "\x41" reads every hex digit after it: one more is escaped too
    for (const unsigned char c : body) {
        char buffer[8];
        const bool raw = text ? c >= 0x20 && c != 0x7F : c >= 0x20 && c < 0x7F;
        if (c == '"' || c == '\\') {
            out += '\\', out += char(c);
            escapeHexDigit = false;
        } else if (!raw || (escapeHexDigit && HexDigit(char(c)) >= 0)) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
            out += buffer;
            escapeHexDigit = true;
        } else {
            out += char(c);
            escapeHexDigit = false;
        }
    }
    return out + "\"";
}

std::string SettingsStore::DecodeValue(const std::string& written) {
    // What a person wrote plainly is the value, commas, semicolons and all.
    if (written.find_first_of("\"\\") == std::string::npos && (written.empty() || written.front() != '@')) return written;
    // The form Qt's settings class writes: quoted pieces with escapes, a list when a comma
    // stands outside quotes (read back joined by commas), "@" forms for other kinds.
    std::vector<char32_t> codes;
    bool quoted = false;
    size_t i = 0;
    const QString text = QString::fromUtf8(written.data(), qsizetype(written.size()));
    const QList<uint> all = text.toUcs4();
    auto at = [&all](size_t k) { return k < size_t(all.size()) ? char32_t(all[qsizetype(k)]) : char32_t(0); };
    auto hex = [](char32_t c) { return c < 128 ? HexDigit(char(c)) : -1; };
    size_t pieceStart = 0;  // where the current list item began in codes
    while (i < size_t(all.size())) {
        const char32_t c = at(i++);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i < size_t(all.size())) {
            const char32_t e = at(i++);
            switch (e) {
                case 'a': codes.push_back('\a'); break;
                case 'b': codes.push_back('\b'); break;
                case 'f': codes.push_back('\f'); break;
                case 'n': codes.push_back('\n'); break;
                case 'r': codes.push_back('\r'); break;
                case 't': codes.push_back('\t'); break;
                case 'v': codes.push_back('\v'); break;
                case 'x': {
                    char32_t code = 0;
                    while (hex(at(i)) >= 0) code = code * 16 + char32_t(hex(at(i++)));
                    codes.push_back(code);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        char32_t code = e - '0';
                        while (at(i) >= '0' && at(i) <= '7') code = code * 8 + (at(i++) - '0');
                        codes.push_back(code);
                    } else {
                        codes.push_back(e);
                    }
            }
        } else if (!quoted && c == ',') {
            while (codes.size() > pieceStart && (codes.back() == ' ' || codes.back() == '\t')) codes.pop_back();
            codes.push_back(',');
            while (at(i) == ' ' || at(i) == '\t') ++i;
            pieceStart = codes.size();
        } else if (!quoted && c == ';') {
            break;
        } else {
            codes.push_back(c);
        }
    }
    std::string value;
    for (const char32_t code : codes) AppendCodePoint(value, code);
    const std::string array = "@ByteArray(";
    if (value.compare(0, array.size(), array) == 0 && value.back() == ')') {
        // Each character of a byte array is one byte.
        std::string bytes;
        for (size_t k = array.size(); k + 1 < codes.size(); ++k) bytes += char(codes[k]);
        return bytes;
    }
    if (value.compare(0, 2, "@@") == 0) return value.substr(1);
    if (value == "@Invalid()") return {};
    return value;
}

SettingsStore::SettingsStore(const QString& filePath) : Path(filePath), Text(std::make_unique<File>()) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::FilePathFor(const std::string& storePath) {
    // "Software\\Tarvex, Inc\\ZPR": the last two words name the folder and the file.
    QStringList words = Q(storePath).split('\\', Qt::SkipEmptyParts);
    while (words.size() < 2) words.prepend("Orbiqa");
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/" + words[words.size() - 2] + "/" + words.last() + ".ini";
}

const IniText& SettingsStore::Current() const {
    if (Text->Memory) return Text->Text;
    struct stat now {};
    const bool exists = stat(QFile::encodeName(Path).constData(), &now) == 0;
    if (!exists) now = {};
    if (!Text->Read || !SameStamp(now, Text->Stamp)) {
        Text->Text = ParseStore(exists ? ReadWhole(Path) : std::string());
        Text->Stamp = now;
        Text->Read = true;
    }
    return Text->Text;
}

void SettingsStore::Reload() {
    const std::lock_guard<std::mutex> hold(Guard);
    Text->Read = false;
}

void SettingsStore::Change(const std::function<void(IniText&)>& edit) {
    const std::lock_guard<std::mutex> hold(Guard);
    if (Text->Memory) {
        edit(Text->Text);
        return;
    }
    QDir().mkpath(QFileInfo(Path).absolutePath());
    const StoreLock lock(Path);
    QFile current(Path);
    if (current.exists() && !current.open(QIODevice::ReadOnly)) {
        // Never a file written from nothing over one that could not be read.
        std::fprintf(stderr, "Cannot read the settings file %s: %s\n", S(Path).c_str(), S(current.errorString()).c_str());
        return;
    }
    IniText text = ParseStore(current.isOpen() ? current.readAll().toStdString() : std::string());
    current.close();
    const std::string before = text.Text();
    edit(text);
    const std::string after = text.Text();
    std::string why;
    if (after != before && !WriteStore(Path, after, why))
        std::fprintf(stderr, "Cannot write the settings file %s: %s\n", S(Path).c_str(), why.c_str());
    Text->Read = false;
}

std::string SettingsStore::WhyNotWritable() const {
    struct stat st {};
    const QByteArray file = QFile::encodeName(Path);
    if (stat(file.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        if ((st.st_mode & 0222) == 0 || access(file.constData(), W_OK) != 0) return "the file is read-only";
    }
    // A new text is written beside the file and renamed over it: the file's folder, or the
    // nearest folder above it where the missing ones would be made, must take new files.
    QString dir = QFileInfo(Path).absolutePath();
    for (QString up = QFileInfo(dir).absolutePath(); !QFileInfo::exists(dir) && up != dir; up = QFileInfo(dir).absolutePath())
        dir = up;
    const QByteArray folder = QFile::encodeName(dir);
    if (stat(folder.constData(), &st) != 0) {
        const std::string error = std::strerror(errno);
        return "its folder " + S(dir) + " cannot be reached: " + error;
    }
    if (!S_ISDIR(st.st_mode)) return S(dir) + " is a file, not a folder";
    if ((st.st_mode & 0222) == 0 || access(folder.constData(), W_OK | X_OK) != 0)
        return "its folder " + S(dir) + " is read-only";
    return {};
}

void SettingsStore::KeepInMemory() {
    const std::lock_guard<std::mutex> hold(Guard);
    Text->Text = ParseStore(std::string());
    Text->Memory = true;
}

bool SettingsStore::Save(std::string& why) {
    const std::lock_guard<std::mutex> hold(Guard);
    if (!Text->Memory) return true;
    const QString dir = QFileInfo(Path).absolutePath();
    if (!QDir().mkpath(dir)) {
        why = "its folder " + S(dir) + " cannot be made";
        return false;
    }
    const StoreLock lock(Path);
    if (!WriteStore(Path, Text->Text.Text(), why)) return false;
    Text->Memory = false;
    Text->Read = false;
    return true;
}

std::string SettingsStore::ReadString(const std::string& section, const std::string& key,
                                      const std::string& fallback) const {
    const std::lock_guard<std::mutex> hold(Guard);
    const std::optional<std::string> written = Current().Value(section, key);
    return written ? DecodeValue(*written) : fallback;
}

int SettingsStore::ReadInteger(const std::string& section, const std::string& key,
                               int fallback) const {
    int value = 0;
    if (ValueExists(section, key) && TryStrToInt(S(Q(ReadString(section, key, "")).trimmed()), value)) return value;
    return fallback;
}

double SettingsStore::ReadDateTime(const std::string& section, const std::string& key,
                                   double fallback) const {
    bool ok = false;
    const double days = Q(ReadString(section, key, "")).toDouble(&ok);
    return ok ? days : fallback;
}

void SettingsStore::WriteString(const std::string& section, const std::string& key,
                                const std::string& value) {
    const std::string written = EncodeValue(value);
    // A key already in the file keeps its name as written there; a new one is written as
    // earlier versions wrote it.
    Change([&](IniText& text) { text.Set(WrittenName(section), WrittenName(key), written); });
}

void SettingsStore::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

double SettingsStore::ToDays(const QDateTime& when) {
    // Whole days from the calendar and the time of day from the clock, as the clock shows
    // them: counting elapsed milliseconds would take a change of daylight-saving time along.
    const qint64 days = QDate(1899, 12, 30).daysTo(when.date());
    return double(days) + double(when.time().msecsSinceStartOfDay()) / 86400000.0;
}

void SettingsStore::WriteDateTime(const std::string& section, const std::string& key,
                                  const QDateTime& value) {
    WriteString(section, key, S(QString::number(ToDays(value), 'f', 10)));
}

bool SettingsStore::ValueExists(const std::string& section, const std::string& key) const {
    const std::lock_guard<std::mutex> hold(Guard);
    return Current().Value(section, key).has_value();
}

std::vector<std::string> SettingsStore::SectionKeys(const std::string& section) const {
    const std::lock_guard<std::mutex> hold(Guard);
    std::vector<std::string> keys;
    for (const std::string& written : Current().Keys(section)) keys.push_back(NameOf(written));
    return keys;
}

std::vector<std::string> SettingsStore::Sections() const {
    const std::lock_guard<std::mutex> hold(Guard);
    std::vector<std::string> names;
    for (const std::string& written : Current().Sections()) names.push_back(NameOf(written));
    return names;
}

void SettingsStore::EraseSection(const std::string& section) {
    Change([&](IniText& text) { text.EraseSection(section); });
}

void SettingsStore::DeleteKey(const std::string& section, const std::string& key) {
    Change([&](IniText& text) { text.EraseKey(section, key); });
}

std::string SettingsStore::PortDevice(int n) const {
    const std::string device = ReadString("Ports", "COM" + std::to_string(n), "");
    return device.empty() ? "/dev/ttyS" + std::to_string(n - 1) : device;
}

void SettingsStore::RegisterPort(int n, const std::string& devicePath) {
    WriteString("Ports", "COM" + std::to_string(n), devicePath);
}

// --- The one store of the program -------------------------------------------------

void OpenSettings(const std::string& storePath) { OpenSettingsFile(SettingsStore::FilePathFor(storePath)); }

void OpenSettingsFile(const QString& filePath) {
    g_store = std::make_unique<SettingsStore>(filePath);
    g_connectionNames.clear();
}

void CloseSettings() {
    g_connectionNames.clear();
    g_store.reset();
}

SettingsStore* Settings() { return g_store.get(); }

std::vector<std::string>& ConnectionNames() { return g_connectionNames; }

void SortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> NamesDifferingInCaseOnly(const std::string& section) {
    std::vector<std::string> names = g_store ? g_store->SectionKeys(section) : std::vector<std::string>{};
    SortNames(names);
    std::vector<std::string> dropped;
    for (size_t i = 1; i < names.size(); ++i)
        if (SameNameIgnoringCase(names[i], names[i - 1])) dropped.push_back(names[i]);
    return dropped;
}

void LoadSectionKeys(const std::string& section) {
    g_connectionNames = g_store ? g_store->SectionKeys(section) : std::vector<std::string>{};
    SortNames(g_connectionNames);
    // Names are one name whatever their case: of keys that differ in case only, the first
    // in sort order stands for all of them.
    g_connectionNames.erase(std::unique(g_connectionNames.begin(), g_connectionNames.end(), SameNameIgnoringCase),
                            g_connectionNames.end());
}

std::string ResolvePortDevice(int n) {
    if (!g_store) return "/dev/ttyS" + std::to_string(n - 1);
    g_store->Reload();
    return g_store->PortDevice(n);
}

void EraseSettings() {
    if (!g_store) return;
    for (const std::string& section : g_store->Sections()) g_store->EraseSection(section);
}

void WriteDefaults() {
    if (!g_store) return;
    SettingsStore& s = *g_store;
    std::string version = ReadVersionInfo().Version;
    NextToken(version);  // drop the word "Version"
    s.WriteString("System", "Version", version);
    s.WriteDateTime("System", "DateCreation", QDateTime::currentDateTime());
    s.WriteInteger("ConnectionTypes", "RS-232", 1);
    s.WriteString("Connections", "[none]", "");
    s.WriteString("Connections", "RS232-COM1", "RS-232,COM1,9600,8,,");
    s.WriteString("Connections", "RS232-COM1-115200", "RS-232,COM1,115200,8,,");
    s.WriteString("Connections", "RS232-COM2", "RS-232,COM2,9600,8,,");
    s.WriteString("Connections", "RS232-COM2-115200", "RS-232,COM2,115200,8,,");
    Preferences::WriteFirstRunValues(s, DocumentsDir());
}

bool IsFirstRun(const std::string& firstArgument) {
    if (firstArgument == "/i") return true;
    return !g_store || g_store->ReadInteger("ConnectionTypes", "RS-232", -1) == -1;
}

std::string BackUpSettings() {
    if (!g_store) return {};
    const QString path = g_store->FilePath();
    // Every byte the file holds is kept, those outside any section (a binary file) too.
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0) return {};
    const QString stamp = path + "." + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    QString copy = stamp + ".bak";
    for (int n = 2; QFile::exists(copy) && n < 100; ++n) copy = stamp + "-" + QString::number(n) + ".bak";
    return QFile::copy(path, copy) ? S(copy) : std::string();
}

bool CheckFirstRun(const std::string& firstArgument) {
    if (!IsFirstRun(firstArgument)) return false;
    if (!g_store) return true;
    SettingsStore& s = *g_store;
    const std::string path = S(s.FilePath());
    const QFileInfo file(s.FilePath());
    const bool held = file.isFile() && file.size() > 0;
    std::string why = s.WhyNotWritable();
    // What a damaged or hand-edited file held is kept beside it before the defaults replace
    // it; without that copy the file is not replaced.
    std::string copy;
    if (why.empty() && held) {
        copy = BackUpSettings();
        if (copy.empty()) why = "no copy of what it holds can be kept beside it";
    }
    // The defaults are gathered in memory and replace the file whole: nothing of the old
    // file stays in the new one, not even the bytes outside any section.
    s.KeepInMemory();
    WriteDefaults();
    if (why.empty() && !s.Save(why) && !copy.empty()) {
        // The file is as it was: a copy of it would only pile up, one more each start.
        QFile::remove(Q(copy));
        copy.clear();
    }
    if (why.empty()) {
        if (!copy.empty())
            Prompts().Message(MsgKind::Information,
                              "The settings were set back to their defaults. The earlier settings are kept in " + copy + ".");
        return true;
    }
    // Nothing is written: the store stays as it is and the defaults live in memory.
    const std::string rest = " The program goes on with the default settings, which are not saved.";
    if (file.isDir())
        Prompts().Message(MsgKind::Warning, "The settings store " + path + " is a folder, not a file: it is left alone." + rest);
    else if (held && firstArgument != "/i")
        Prompts().Message(MsgKind::Warning, "The settings store " + path + " is damaged and cannot be written: " + why + "." + rest);
    else
        Prompts().Message(MsgKind::Warning, "The settings store " + path + " cannot be written: " + why + "." + rest);
    return true;
}

// --- Folders -------------------------------------------------------------------

std::string AppDir() {
    if (QCoreApplication::instance()) return WithSlash(S(QCoreApplication::applicationDirPath()));
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, size_t(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string DocumentsDir() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || !QDir(docs).exists()) docs = QDir::homePath();
    if (docs.isEmpty()) return AppDir();
    return WithSlash(S(docs));
}

std::string StateDir() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    const QString dir = base + "/orbiqa";
    if (!QDir(dir).exists() && QDir().mkpath(dir)) QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return WithSlash(S(dir));
}

std::string TempDir() {
    std::string base = qEnvironmentVariable("TEMP").toStdString();
    if (base.empty()) base = S(QDir::tempPath());
    const std::string dir = WithSlash(base) + "orbiqa-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    // Only a real folder of ours, closed to others, is trusted: never a planted symbolic link.
    struct stat st {};
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
        if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
        return dir + "/";
    }
    static std::string fallback;
    if (fallback.empty()) {
        std::string pattern = WithSlash(base) + "orbiqa-XXXXXX";
        if (mkdtemp(pattern.data())) fallback = pattern + "/";
    }
    return fallback;
}

}  // namespace orbiqa
