#include "connections/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "base/TextUtils.h"
#include "base/ProgramInfo.h"
#include "connections/Preferences.h"
#include "connections/Prompts.h"

namespace orbiqa {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A value as the file holds it. Text a person wrote with commas and no quotes is read as a
// list: it is joined again, so "RS-232,COM3,9600,8,," reads as written. A value stored as
// bytes (one that is no UTF-8 text) comes back byte for byte.
std::string ValueText(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = v.toByteArray();
        return std::string(bytes.constData(), size_t(bytes.size()));
    }
    if (v.typeId() == QMetaType::QStringList) return S(v.toStringList().join(','));
    return S(v.toString());
}

// The values a person wrote plainly in the file (without the quotes, escapes or byte arrays
// that the store writes and reads itself), by "section/key": read through QSettings, commas
// in them would make a list and a ";" would cut them short.
std::map<std::string, std::string> PlainFileValues(const QString& path) {
    std::map<std::string, std::string> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return values;
    std::string section;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            section = QByteArray::fromPercentEncoding(trimmed.mid(1, trimmed.size() - 2)).toStdString();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const std::string key = section + "/" + QByteArray::fromPercentEncoding(line.left(eq).trimmed()).toStdString();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (value.startsWith('"') || value.startsWith('@') || value.contains('\\')) values.erase(key);
        else values[key] = value.toStdString();
    }
    return values;
}

// Text stays readable text in the file; any other bytes are stored as bytes, so that all 256
// byte values come back as they went in.
QVariant StoredValue(const std::string& value) {
    const QByteArray bytes(value.data(), qsizetype(value.size()));
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes) return text;
    return bytes;
}
QString KeyPath(const std::string& section, const std::string& key) { return Q(section + "/" + key); }

std::unique_ptr<SettingsStore> g_store;
std::vector<std::string> g_connectionNames;

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

SettingsStore::SettingsStore(const QString& filePath) : Store(filePath, QSettings::IniFormat) {}

QString SettingsStore::FilePathFor(const std::string& storePath) {
    // "Software\\Tarvex, Inc\\ZPR": the last two words name the folder and the file.
    QStringList words = Q(storePath).split('\\', Qt::SkipEmptyParts);
    while (words.size() < 2) words.prepend("Orbiqa");
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/" + words[words.size() - 2] + "/" + words.last() + ".ini";
}

const std::map<std::string, std::string>& SettingsStore::PlainValues() const {
    // Read again only when the file changed (by this store or by another process).
    const QFileInfo info(Store.fileName());
    const std::pair<qint64, qint64> stamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
    if (stamp != PlainStamp) {
        Plain = PlainFileValues(Store.fileName());
        PlainStamp = stamp;
    }
    return Plain;
}

std::string SettingsStore::ReadString(const std::string& section, const std::string& key,
                                      const std::string& fallback) const {
    const QVariant v = Store.value(KeyPath(section, key));
    if (!v.isValid()) return fallback;
    const std::map<std::string, std::string>& plain = PlainValues();
    if (const auto it = plain.find(section + "/" + key); it != plain.end()) return it->second;
    return ValueText(v);
}

int SettingsStore::ReadInteger(const std::string& section, const std::string& key,
                               int fallback) const {
    const QVariant v = Store.value(KeyPath(section, key));
    int value = 0;
    if (v.isValid() && TryStrToInt(S(Q(ValueText(v)).trimmed()), value)) return value;
    return fallback;
}

double SettingsStore::ReadDateTime(const std::string& section, const std::string& key,
                                   double fallback) const {
    const QVariant v = Store.value(KeyPath(section, key));
    bool ok = false;
    const double days = v.toString().toDouble(&ok);
    return v.isValid() && ok ? days : fallback;
}

void SettingsStore::WriteString(const std::string& section, const std::string& key,
                                const std::string& value) {
    Store.setValue(KeyPath(section, key), StoredValue(value));
    Store.sync();
    PlainStamp = {-1, -1};  // written: read the plain values again
}

void SettingsStore::WriteInteger(const std::string& section, const std::string& key, int value) {
    Store.setValue(KeyPath(section, key), QString::number(value));
    Store.sync();
    PlainStamp = {-1, -1};  // written: read the plain values again
}

double SettingsStore::ToDays(const QDateTime& when) {
    // Whole days from the calendar and the time of day from the clock, as the clock shows
    // them: counting elapsed milliseconds would take a change of daylight-saving time along.
    const qint64 days = QDate(1899, 12, 30).daysTo(when.date());
    return double(days) + double(when.time().msecsSinceStartOfDay()) / 86400000.0;
}

void SettingsStore::WriteDateTime(const std::string& section, const std::string& key,
                                  const QDateTime& value) {
    Store.setValue(KeyPath(section, key), QString::number(ToDays(value), 'f', 10));
    Store.sync();
    PlainStamp = {-1, -1};  // written: read the plain values again
}

bool SettingsStore::ValueExists(const std::string& section, const std::string& key) const {
    return Store.contains(KeyPath(section, key));
}

std::vector<std::string> SettingsStore::SectionKeys(const std::string& section) const {
    Store.beginGroup(Q(section));
    const QStringList keys = Store.childKeys();
    Store.endGroup();
    std::vector<std::string> result;
    for (const QString& k : keys) result.push_back(S(k));
    return result;
}

std::vector<std::string> SettingsStore::Sections() const {
    std::vector<std::string> result;
    for (const QString& g : Store.childGroups()) result.push_back(S(g));
    return result;
}

void SettingsStore::EraseSection(const std::string& section) {
    Store.remove(Q(section));
    Store.sync();
    PlainStamp = {-1, -1};  // written: read the plain values again
}

void SettingsStore::DeleteKey(const std::string& section, const std::string& key) {
    Store.remove(KeyPath(section, key));
    Store.sync();
    PlainStamp = {-1, -1};  // written: read the plain values again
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
    if (!g_store || g_store->Sections().empty()) return {};
    g_store->Reload();
    const QString path = g_store->FilePath();
    const QString copy = path + "." + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss") + ".bak";
    return QFile::copy(path, copy) ? S(copy) : std::string();
}

bool CheckFirstRun(const std::string& firstArgument) {
    if (!IsFirstRun(firstArgument)) return false;
    // What a damaged or hand-edited file held is kept beside it before the defaults replace it.
    const std::string copy = BackUpSettings();
    EraseSettings();
    WriteDefaults();
    if (!copy.empty())
        Prompts().Message(MsgKind::Information,
                          "The settings were set back to their defaults. The earlier settings are kept in " + copy + ".");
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
