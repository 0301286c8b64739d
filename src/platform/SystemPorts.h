// The serial ports the machine has, as the operating system lists them, and
// what the system says each one is. The scan list (src/serial) is built on
// these; which system answers is chosen when the program is built: the
// kernel's tty class folder on Linux (linux/SysfsPorts.cpp), the serial drivers'
// registrations and Device Manager's names on Windows (win/WinPorts.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qen {

// The scan tries nine ports at most, as many as COM1 to COM9.
inline constexpr size_t kMaxScannedPorts = 9;

// The machine's serial ports by the names that open them ("/dev/ttyUSB0",
// "COM3"), in the order worth trying: where a receiver's cable usually is
// comes first, at most kMaxScannedPorts of them. Never opens a port. Windows answers COM1 to COM9
// when the system lists none, so that a port whose driver registers nothing can still be found.
std::vector<std::string> SystemSerialPorts();

// What the system says the port is, so that a user with several adapters can
// tell them apart ("FT232R USB UART, serial A50285BI", "USB Serial Port").
// Empty where the system says nothing (built-in ports, pseudo-terminals).
std::string SystemPortDescription(const std::string& device);

}  // namespace qen
