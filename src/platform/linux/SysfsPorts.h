// The Linux side of SystemPorts.h: the kernel's tty class folder, read
// (never opening a port). The folders are parameters so that tests can hand
// in a made-up tree.
#pragma once

#include <string>
#include <vector>

#include "platform/SystemPorts.h"

namespace qen {

// ttyUSB and ttyACM first, then built-in UARTs that have hardware behind
// them, each group in numeric order, as device paths under devDir. A port
// that carries the system console is left out.
std::vector<std::string> SysfsSerialPorts(const std::string& ttyClassDir = "/sys/class/tty",
                                          const std::string& devDir = "/dev");

// The product name of the USB adapter behind the port, with its serial number
// when it has one. The device may be given by a link to it
// (/dev/serial/by-id/...).
std::string SysfsPortDescription(const std::string& devicePath,
                                 const std::string& ttyClassDir = "/sys/class/tty");

// The ports on USB adapters (ttyUSB, ttyACM), each with the ids of the USB
// device it lies under, as device paths under devDir.
std::vector<UsbSerialPort> SysfsUsbSerialPorts(const std::string& ttyClassDir = "/sys/class/tty",
                                               const std::string& devDir = "/dev");

}  // namespace qen
