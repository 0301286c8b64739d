// The stand-in images of the default build are not firmware: they may go
// to the simulated receiver only. Every path that programs a library image
// asks here first, before anything is sent to the unit.
#pragma once

#include <string>

namespace qen {

class SerialPort;
class Reporter;
class DialogSurface;

// Whether a library image must not be programmed on this port: the library
// holds the generated stand-ins and the open port is not the simulated
// receiver. A closed port sends nothing, so nothing is refused on it.
bool StandInRefused(const SerialPort& port);

// StandInRefused, and when it refuses, the log line naming the port and the
// message box that explains why. True: nothing may be programmed.
bool RefuseStandIn(const SerialPort& port, const std::string& portName, Reporter& report,
                   DialogSurface& surface);

}  // namespace qen
