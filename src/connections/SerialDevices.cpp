/*
 * Lists the serial devices under a device root. It collects entries named ttyS*, ttyUSB* or
 * ttyACM*, together with the resolved targets of the links in serial/by-id. A map keyed by device
 * path merges both sources, so each device appears once with at most one by-id name. The result is
 * sorted so that trailing numbers compare as numbers.
 */
#include "connections/SerialDevices.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <map>

namespace orbiqa {

namespace {

// "ttyS10" sorts after "ttyS2": the trailing number compares as a number.
bool DeviceOrder(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        // Strips trailing digits. Example: "ttyS10" gives ("ttyS", 10) and "ttyS2" gives ("ttyS",
        // 2), so 2 sorts first. A name without digits gets -1 and sorts before numbered names with
        // the same prefix. At most nine digits are read, which keeps stol in range.
        size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
        const std::string number = s.substr(digits);
        return std::make_pair(s.substr(0, digits), number.empty() ? -1L : std::stol(number.substr(0, 9)));
    };
    return split(a) < split(b);
}

}  // namespace

std::string SerialDevice::Label() const { return ById.empty() ? Device : Device + " \u2014 " + ById; }

std::vector<SerialDevice> ScanSerialDevices(const std::string& devRoot) {
    const QString root = QString::fromStdString(devRoot);
    std::map<std::string, SerialDevice> byDevice;
    for (const char* pattern : {"ttyS*", "ttyUSB*", "ttyACM*"}) {
        // QDir::System is needed because device nodes are not regular files and would otherwise
        // not be listed.
        for (const QString& name : QDir(root).entryList({pattern}, QDir::System | QDir::Files, QDir::Name)) {
            const std::string device = QDir::cleanPath(root + "/" + name).toStdString();
            byDevice[device].Device = device;
        }
    }
    const QDir byId(root + "/serial/by-id");
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        // The links are relative ("../../ttyUSB0"); the device is what they resolve to.
        QString target = link.canonicalFilePath();
        // canonicalFilePath is empty when the link's target does not exist, so the cleaned link
        // target is used instead.
        if (target.isEmpty()) target = QDir::cleanPath(link.symLinkTarget());
        // An entry that resolves to nothing is skipped.
        if (target.isEmpty()) continue;
        // Keying by the resolved path merges a by-id link with the device the scan found; a target
        // outside the name patterns adds a new device.
        SerialDevice& d = byDevice[target.toStdString()];
        d.Device = target.toStdString();
        // One by-id name per device; an adapter with several (if00, if01 ...) keeps the first.
        if (d.ById.empty()) {
            d.ById = link.fileName().toStdString();
            d.ByIdPath = QDir::cleanPath(link.absoluteFilePath()).toStdString();
        }
    }
    std::vector<SerialDevice> devices;
    for (auto& [device, d] : byDevice) devices.push_back(d);
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return DeviceOrder(a.Device, b.Device); });
    return devices;
}

}  // namespace orbiqa
