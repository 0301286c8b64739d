// Which device is "port n": the n-th entry of a scan list. That is the ports
// the user named with --port=NAME, in order, or else the machine's serial
// ports as the system lists them (USB and ACM adapters first on Linux, COM
// ports in numeric order on Windows), at most nine.
#pragma once

#include <string>
#include <vector>

#include "platform/SystemPorts.h"

namespace qen {

// given when it is not empty, else the machine's ports.
std::vector<std::string> BuildScanList(const std::vector<std::string>& given);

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
