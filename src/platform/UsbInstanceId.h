// The USB ids in the names Windows gives devices (device instance ids).
// Plain text work, kept apart from the Windows calls that read the names so
// that every system's tests can check it.
#pragma once

#include <string>

#include "platform/SystemPorts.h"

namespace qen {

// Fills port's ids and serial number from a device instance id; false when
// the id names no USB vendor and product. Two forms carry a serial port:
//   USB\VID_0403&PID_6001\A6008ISP           a USB device: its serial number
//                                             last, unless Windows made that
//                                             part up ("6&2B3C1D&0&1") for a
//                                             device without one
//   FTDIBUS\VID_0403+PID_6001+A6008ISPA\0000 the FTDI driver's: the serial
//                                             number with the port's letter
//                                             (A, B, ...) after it
// Windows writes the serial number in capitals, whatever the adapter says.
bool ParseDeviceInstanceId(const std::string& id, UsbSerialPort& port);

}  // namespace qen
