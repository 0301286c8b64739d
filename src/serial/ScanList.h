// Which device is "port n": the n-th entry of a scan list. That is the ports
// the user named with --port=NAME, in order, or else the machine's serial
// ports as the system lists them (USB and ACM adapters first on Linux, COM
// ports in numeric order on Windows), at most nine.
#pragma once

#include <string>
#include <vector>

#include "platform/SystemPorts.h"

namespace qen {

// given when it is not empty, else the machine's ports. A usb: name among
// the given is looked up among the adapters attached now, at every search,
// so a replugged adapter is found under its new port name.
std::vector<std::string> BuildScanList(const std::vector<std::string>& given);

// --port=usb:SERIAL, --port=usb:VID:PID and --port=usb:VID:PID:SERIAL (the
// ids in hex, as the system's USB listings show them): an adapter chosen by
// what it is, not by the port name the system happened to give it.
bool IsUsbSelector(const std::string& name);

// How an adapter is named by what it is: "usb:0403:6001:A6008isP", or
// without the serial number when it has none.
std::string UsbName(const UsbSerialPort& port);

// The names given, each usb: name replaced by the one attached port it
// matches (serial numbers matched without regard to case: Windows writes
// them in capitals). A usb: name that matches none or several, or is not
// written as one, stands for no port, and problems has a sentence for it
// that lists the adapters attached.
struct ResolvedPorts {
  std::vector<std::string> devices;
  std::vector<std::string> problems;  // "--port=usb:X: ..."
};
ResolvedPorts ResolvePortNames(const std::vector<std::string>& given,
                               const std::vector<UsbSerialPort>& attached);

// What the system says a port is, so that a user with several adapters can
// tell them apart ("FT232R USB UART, serial A50285BI"). Empty where the
// system does not say (built-in ports, pseudo-terminals).
std::string PortDescription(const std::string& device);

// How the port combo shows a port: "/dev/ttyUSB0 (FT232R USB UART)", or
// the path alone when there is no description.
std::string PortLabel(const std::string& devicePath, const std::string& description);

// The device that a port's label, or a name the user typed, stands for: the
// label's description taken off. A name that exists as it is stays whole.
std::string PortDevice(const std::string& text);

}  // namespace qen
