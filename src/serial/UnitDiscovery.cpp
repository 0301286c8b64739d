#include "serial/UnitDiscovery.h"

#include <algorithm>

#include "platform/Format.h"
#include "serial/ScanList.h"
#include "serial/UnitFrames.h"

namespace qen {

namespace {
constexpr uint32_t kUnitBaud = 9600;
constexpr uint8_t kIdentify = 0x14;
}  // namespace

std::string UnitDiscovery::PortName(int n) const {
#ifdef _WIN32
  return Format("COM%i", n);
#else
  if (n < 1 || static_cast<size_t>(n) > scanList_.size()) return std::string();
  return scanList_[static_cast<size_t>(n) - 1];
#endif
}

bool UnitDiscovery::FindUnit() {
  ctx_.ui.EnableNext(false);
  bool found = false;
  if (forcedPort > 0) {
    ctx_.LogMessage("Scanning for unit on forced comport.\n");
    found = ProbePort(forcedPort) == 1;
  } else {
    ctx_.LogMessage("Scanning for units on com ports.\n");
#ifdef _WIN32
    const int last = static_cast<int>(kMaxScannedPorts);
#else
    const int last = static_cast<int>(std::min(scanList_.size(), kMaxScannedPorts));
    if (last == 0) ctx_.LogMessage("No serial ports found; name the port with --port=NAME.\n");
#endif
    for (int n = 1; n <= last && !found; ++n) {
      if (ctx_.cancel) break;
      found = ProbePort(n) == 1;
    }
  }
  ctx_.ui.EnableNext(true);
  return found;
}

int UnitDiscovery::ProbePort(int n) {
  if (!OpenPortNumber(n)) return 0;
  if (ctx_.cancel) {
    ctx_.LogMessage(Format("Cancelling looking for unit on %s.\n", PortName(n).c_str()));
    ctx_.port.Close();
    return 0;
  }
  char name[kNameBufferSize];
  if (!IdentifyUnit(name) || !selectModel_ || !selectModel_(name)) {
    ctx_.port.Close();
    return 0;
  }
  modelName = name;
  portName = PortName(n);
  ctx_.LogMessage(Format("Found unit %s on %s.\n", modelName.c_str(), portName.c_str()));
  return 1;
}

int UnitDiscovery::IdentifyUnit(char* name) {
  ctx_.WaitPumping(250);
  ctx_.ShowStatus("IDing Unit");
  UnitFrames frames(ctx_);
  uint8_t reply[kNameBufferSize];
  for (int attempt = 0; attempt < 4 && !ctx_.cancel; ++attempt) {
    ctx_.port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
    ctx_.WaitPumping(100);
    // Consecutive queries at least a second apart.
    if (attempt > 0) ctx_.WaitPumping(900);
    frames.SendUnitQuery(kIdentify);
    const uint32_t n = frames.ReceiveUnitFrame(kIdentify, reply, kNameBufferSize - 1);
    if (n >= 2) {
      std::copy(reply + 2, reply + n, name);
      name[n - 2] = '\0';
      ctx_.ShowStatus("Unit ID found");
      return 1;
    }
  }
  ctx_.ShowStatus("Unable to find unit");
  return 0;
}

int UnitDiscovery::OpenPortNumber(int n) {
  if (n <= 0) {
    MessageBoxRequest box;
    box.text = "Invalid port number";
    ctx_.ui.MessageBox(box);
    return 0;
  }
  const std::string name = PortName(n);
  // A number past the end of the scan list has no device to open.
  const std::string shown = name.empty() ? Format("port %d", n) : name;
  ctx_.ShowStatus(Format("Initializing %s", shown.c_str()));
  ctx_.LogMessage(Format("Attempting to initialize %s\n", shown.c_str()));
  if (!name.empty() && ctx_.port.Open(name, kUnitBaud)) {
    ctx_.ShowStatus(Format("%s opened successfully", shown.c_str()));
    ctx_.LogMessage(Format("Successfully initialized %s\n", shown.c_str()));
    return 1;
  }
  ctx_.ShowStatus(Format("Cannot open %s", shown.c_str()));
  ctx_.LogMessage(Format("Unable to initialize %s\n", shown.c_str()));
  if (name.empty()) {
    ctx_.LogMessage(
        Format("There is no port %d: %d serial port(s) to choose from; name the port "
               "with --port=NAME.\n",
               n, static_cast<int>(scanList_.size())));
  } else {
    ExplainOpenFailure(name);
  }
  return 0;
}

int UnitDiscovery::OpenSelectedPort() {
  ctx_.LogMessage(Format("Attempting to initialize %s\n", portName.c_str()));
  ctx_.ShowStatus("Initialize COM Port");
  // The port combo shows a port with its description: open the device.
  if (ctx_.port.Open(PortDevice(portName), kUnitBaud)) {
    ctx_.ShowStatus("Comport Initialized Successfully");
    ctx_.LogMessage(Format("Successfully initialized %s\n", portName.c_str()));
    return 1;
  }
  MessageBoxRequest box;
  box.text = "Error opening RS-232 port.";
  ctx_.ui.MessageBox(box);
  ctx_.LogMessage(Format("Unable to initialize %s\n", portName.c_str()));
  ExplainOpenFailure(portName);
  return 0;
}

void UnitDiscovery::ExplainOpenFailure(const std::string& name) {
  switch (ctx_.port.LastOpenError()) {
    case OpenError::Permission:
#ifdef __linux__
      ctx_.LogMessage(
          Format("No permission to use %s: add your user to the dialout group "
                 "(sudo usermod -a -G dialout $USER), then log out and in again.\n",
                 name.c_str()));
#else
      ctx_.LogMessage(
          Format("No permission to use %s: ask for access to the serial port.\n", name.c_str()));
#endif
      break;
    case OpenError::Busy:
      ctx_.LogMessage(
          Format("%s is in use by another program (a modem manager, for example): "
                 "close or stop that program, then try again.\n",
                 name.c_str()));
      break;
    default:
      break;
  }
}

}  // namespace qen
