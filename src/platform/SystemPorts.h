// The serial ports the machine has, as the operating system lists them, and
// what the system says each one is. The scan list (src/serial) is built on
// these; which system answers is chosen when the program is built: the
// kernel's tty class folder on Linux (linux/SysfsPorts.cpp), the serial drivers'
// registrations and Device Manager's names on Windows (win/WinPorts.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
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

// A serial port on a USB adapter, with the adapter's USB ids: what stays the
// same whichever socket it is plugged into and in whatever order.
struct UsbSerialPort {
  std::string device;  // the name that opens it ("/dev/ttyUSB0", "COM3")
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string serial;  // the adapter's serial number; empty when it has none
};

// Every serial port on a USB adapter attached now (not only the first
// nine), in the order SystemSerialPorts lists ports. Never opens a port.
std::vector<UsbSerialPort> SystemUsbSerialPorts();

}  // namespace qen
