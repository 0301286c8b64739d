/*
 * Keeps the library's generated images off real hardware: StandInRefused combines the library
 * check with the port state, and RefuseStandIn adds a log line and a stop box; callers ask before
 * anything is sent.
 */
#include "wizard/StandInGuard.h"

#include "firmware/ModelCatalogue.h"
#include "platform/DialogSurface.h"
#include "platform/Format.h"
#include "platform/Reporter.h"
#include "serial/SerialPort.h"

namespace qen {

bool StandInRefused(const SerialPort& port) {
  // A closed port or the simulated receiver is never refused, whatever the library holds.
  return LibraryHoldsStandIns() && port.IsOpen() && !port.IsSimulated();
}

bool RefuseStandIn(const SerialPort& port, const std::string& portName, Reporter& report,
                   DialogSurface& surface) {
  // False lets the caller go on; on true it skips synchronising and programming.
  if (!StandInRefused(port)) return false;
  report.LogMessage(Format(
      "Refused: this build carries stand-in firmware images, which are never programmed into "
      "a real unit (%s is not the simulated receiver).\n",
      portName.c_str()));
  MessageBoxRequest box;
  box.text =
      "This build of the program carries stand-in firmware images, not the receivers' "
      "firmware, so it upgrades only the simulated receiver.\n\nTo upgrade a real unit, build "
      "the program with the real images (README, section \"Firmware images\": configure with "
      "-DQEN_FIRMWARE_DIR=<folder of the 24 images>).";
  box.buttons = MbButtons::Ok;
  box.icon = MbIcon::Stop;
  surface.MessageBox(box);
  return true;
}

}  // namespace qen
