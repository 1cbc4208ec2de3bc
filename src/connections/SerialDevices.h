// The serial devices of this machine, for choosing a port: the stable names under
// serial/by-id (USB adapters by vendor, product and serial number) with the devices they
// stand for, and the ttyS, ttyUSB and ttyACM devices present.
#pragma once

#include <string>
#include <vector>

namespace orbiqa {

struct SerialDevice {
    std::string Device;    // the device node ("/dev/ttyUSB0")
    std::string ById;      // its name under serial/by-id ("usb-FTDI_FT232R_USB_UART_A12345-if00-port0"); empty when none
    std::string ByIdPath;  // the full path of that name; empty when none

    // What a connection should name: the by-id path when there is one, since it stays the
    // same whichever order adapters are plugged in; else the device.
    const std::string& Path() const { return ByIdPath.empty() ? Device : ByIdPath; }
    // "/dev/ttyUSB0 — usb-FTDI_FT232R_USB_UART_A12345-if00-port0", or the device alone.
    std::string Label() const;
};

// The serial devices under devRoot (normally "/dev"): one entry per device, with its by-id
// name when it has one; a by-id name whose device is missing is listed under its link's
// target. Sorted by device, numbers in numeric order (ttyS2 before ttyS10).
std::vector<SerialDevice> ScanSerialDevices(const std::string& devRoot = "/dev");

}  // namespace orbiqa
