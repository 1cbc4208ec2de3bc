// The serial-port link: parses "COMn,rate,..." (or a device path), opens the port
// exclusively in raw 8N1, and reads whatever the port has queued without waiting.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "link/TConnection.h"

namespace orbiqa {

// A port or rate field that is not a whole number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the owner of a serial link decides for it: the link itself reads no settings.
struct LinkOptions {
    // The device of "COMn"; when empty, COMn means /dev/ttyS(n-1).
    std::function<std::string(int)> ResolvePort;
    // Learn the target's prompts right after the open instead of assuming "\r\n>" and "\r\n?".
    bool DetectPrompts = false;
};

class TRS232Connection : public TConnection {
public:
    explicit TRS232Connection(LinkOptions options = {}) : Options(std::move(options)) {}
    ~TRS232Connection() override;

    // The descriptor of the open port and its rate: the status bar reads them from the window
    // thread while the line thread works.
    std::atomic<int> PortHandle{-1};
    int PortNumber = 1;
    std::atomic<int> BaudRate{-1};
    int PreviousBaudRate = -1;
    bool ReadBusy = false;
    std::string DevicePath;  // the device the port resolved to
    // The last open failed for want of the right to the device (LastError says how to get it).
    bool PermissionDenied = false;

    bool Open(const std::string& spec) override;
    void Close() override;
    bool HasInput() override { return InputCount() > 0; }
    void Purge() override;
    bool WriteString(const std::string& text) override;
    std::string ReadString(bool singleChar) override;
    bool WriteBuffer(const uint8_t* buffer, int count) override;
    int ReadBuffer(uint8_t* buffer, int maxCount) override;
    void ChangeTargetDir(const std::string& path, bool plainCd) override;
    bool IsOpen() const override { return PortHandle >= 0; }
    std::string DeviceName() const override { return DevicePath; }
    void WaitForInput(int timeoutMs) override;
    int Descriptor() const override { return PortHandle; }
    bool CheckHangUp() override;

    // Throws EConvertError when the port or rate field is not a whole number.
    bool OpenPort(const std::string& spec);
    bool SetBaudRate(int baud);
    int InputCount();

    // The device of COMn through the options' resolver.
    std::string ResolvePort(int n) const;
    // The device of COMn when nobody says otherwise: /dev/ttyS(n-1).
    static std::string DefaultPortDevice(int n);
    // The ten line rates of the automatic search, in ascending order.
    static const int SearchRates[10];

private:
    LinkOptions Options;
    bool HungUp();
    // Whole writes: a stop written from the window thread never lands inside a command that
    // the line thread is writing.
    std::mutex WriteLock;

    bool WriteAll(const uint8_t* data, size_t count);
    void DeviceVanished(const std::string& why);
};

}  // namespace orbiqa
