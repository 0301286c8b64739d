// Which device is "port n". Windows names its ports COM1, COM2, ...; here
// there are no such names, so port n is the n-th entry of a scan list: the
// ports the user named with --port=NAME, in order, or else the machine's
// serial ports, USB and ACM adapters first (that is where a receiver's cable
// usually is), then the built-in ones, at most nine.
#pragma once

#include <string>
#include <vector>

namespace qen {

inline constexpr size_t kMaxScannedPorts = 9;

// The machine's serial ports as device paths, found by listing (never
// opening) the kernel's tty class folder: ttyUSB and ttyACM first, then
// built-in UARTs that have hardware behind them, each group in numeric order.
// A port that carries the system console is left out.
// The folders are parameters so that tests can hand in a made-up tree.
std::vector<std::string> MachineSerialPorts(const std::string& ttyClassDir = "/sys/class/tty",
                                            const std::string& devDir = "/dev");

// given when it is not empty, else MachineSerialPorts().
std::vector<std::string> BuildScanList(const std::vector<std::string>& given);

// What the system says a port is, so that a user with several adapters can
// tell them apart: the product name of the USB adapter behind it, with its
// serial number when it has one ("FT232R USB UART, serial A50285BI"). Empty
// where the system does not say (built-in ports, pseudo-terminals). The
// device may be given by a link to it (/dev/serial/by-id/...).
std::string PortDescription(const std::string& devicePath,
                            const std::string& ttyClassDir = "/sys/class/tty");

// How the port combo shows a port: "/dev/ttyUSB0 (FT232R USB UART)", or
// the path alone when there is no description.
std::string PortLabel(const std::string& devicePath, const std::string& description);

// The device that a port's label, or a name the user typed, stands for: the
// label's description taken off. A name that exists as it is stays whole.
std::string PortDevice(const std::string& text);

}  // namespace qen
