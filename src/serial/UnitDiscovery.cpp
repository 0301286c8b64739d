/*
 * Searches the scan list for the receiver and keeps a record of what happened on each port for the
 * not-found page. FindUnit clears that record, sets recording_, and calls ProbePort on the forced
 * port or on ports 1 upward until one succeeds. ProbePort opens the port through OpenPortNumber,
 * which appends a PortAttempt while recording. It then asks IdentifyUnit for the model name and
 * updates that last attempt through Current(). WhatHappened later turns the attempts into text.
 * The open port is ctx_.port, shared with the callers, and all status and log lines go through
 * ctx_.
 */
#include "serial/UnitDiscovery.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/PortAdvice.h"
#include "serial/ScanList.h"
#include "serial/UnitFrames.h"

namespace qen {

namespace {
// The one rate used both while searching and in OpenSelectedPort.
constexpr uint32_t kUnitBaud = 9600;
// The identification code, sent after UnitFrames::kQuery and expected back as the second byte of
// the reply.
constexpr uint8_t kIdentify = 0x14;

}  // namespace

// Port n is the n-th entry of the scan list on every system: the scan list
// is where the system's own names (device paths, COM ports) come in.
std::string UnitDiscovery::PortName(int n) const {
  // Numbers start at 1. Zero, negative numbers and numbers past the end give an empty string,
  // which OpenPortNumber treats as having no device: with two entries, PortName(3) is empty.
  if (n < 1 || static_cast<size_t>(n) > scanList_.size()) return std::string();
  return scanList_[static_cast<size_t>(n) - 1];
}

bool UnitDiscovery::FindUnit() {
  // Next stays disabled for the whole search and is enabled again whether or not a unit was found.
  ctx_.ui.EnableNext(false);
  // The attempts and noPorts_ describe only this search.
  attempts_.clear();
  noPorts_ = false;
  recording_ = true;
  bool found = false;
  // A forced number may lie past the end of the scan list; OpenPortNumber then records NoSuchPort
  // for it.
  if (forcedPort > 0) {
    ctx_.LogMessage("Scanning for unit on forced comport.\n");
    found = ProbePort(forcedPort);
  } else {
    ctx_.LogMessage("Scanning for units on com ports.\n");
    // The search is capped at kMaxScannedPorts. A list of three entries gives ports 1 to 3.
    const int last = static_cast<int>(std::min(scanList_.size(), kMaxScannedPorts));
    // With an empty list the loop does not run, and noPorts_ makes WhatHappened start with the
    // same advice.
    if (last == 0) {
      ctx_.LogMessage("No serial ports found; name the port with --port=NAME.\n");
      noPorts_ = true;
    }
    for (int n = 1; n <= last && !found; ++n) {
      // Cancel is checked before each port; a port that is already being probed finishes its own
      // checks.
      if (ctx_.cancel) break;
      found = ProbePort(n);
    }
  }
  // With recording_ cleared, later direct calls to ProbePort or OpenPortNumber leave the attempts
  // alone.
  recording_ = false;
  ctx_.ui.EnableNext(true);
  return found;
}

bool UnitDiscovery::ProbePort(int n) {
  // OpenPortNumber has already logged the failure and, while recording, added the attempt.
  if (!OpenPortNumber(n)) return false;
  if (ctx_.cancel) {
    ctx_.LogMessage(Format("Cancelling looking for unit on %s.\n", PortName(n).c_str()));
    ctx_.port.Close();
    // Only an opened port adds an attempt, so the last entry belongs to this port.
    if (recording_ && !attempts_.empty()) attempts_.pop_back();  // not tried after all
    return false;
  }
  char name[kNameBufferSize];
  // A unit that never answers keeps the attempt's default outcome, Silent.
  if (!IdentifyUnit(name)) {
    ctx_.port.Close();
    return false;
  }
  // Without a selectModel_, every name counts as unknown.
  if (!selectModel_ || !selectModel_(name)) {
    // Nothing is logged for a model we do not know; the page names it.
    if (PortAttempt* a = recording_ ? Current() : nullptr) {
      a->outcome = PortAttempt::Outcome::UnknownModel;
      // The raw name is stored here; WhatHappened masks its unprintable bytes.
      a->reason = name;
    }
    ctx_.port.Close();
    return false;
  }
  // The port is left open on success, as FindUnit promises.
  if (PortAttempt* a = recording_ ? Current() : nullptr) a->outcome = PortAttempt::Outcome::Found;
  modelName = name;
  portName = PortName(n);
  ctx_.LogMessage(Format("Found unit %s on %s.\n", modelName.c_str(), portName.c_str()));
  return true;
}

bool UnitDiscovery::IdentifyUnit(char* name) {
  // There is a 250 ms pause after opening, before the first query.
  ctx_.WaitPumping(250);
  ctx_.ShowStatus("IDing Unit");
  UnitFrames frames(ctx_);
  uint8_t reply[kNameBufferSize];
  for (int attempt = 0; attempt < 4 && !ctx_.cancel; ++attempt) {
    // Both directions are purged before each query, so bytes left from an earlier attempt cannot
    // be read as the reply.
    ctx_.port.Purge(SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
    ctx_.WaitPumping(100);
    // Consecutive queries at least a second apart.
    if (attempt > 0) ctx_.WaitPumping(900);
    frames.SendUnitQuery(kIdentify);
    // The limit is one less than the buffer because ReceiveUnitFrame needs limit + 1 bytes.
    const uint32_t n = frames.ReceiveUnitFrame(kIdentify, reply, kNameBufferSize - 1);
    // n is 0 or at least 2, and the name is the payload after 0x14 and the code. For n = 7, five
    // bytes are copied and name[5] becomes NUL; the largest n, 99, gives 97 bytes plus NUL, which
    // fits in 100.
    if (n >= 2) {
      std::copy(reply + 2, reply + n, name);
      name[n - 2] = '\0';
      ctx_.ShowStatus("Unit ID found");
      return true;
    }
  }
  ctx_.ShowStatus("Unable to find unit");
  return false;
}

bool UnitDiscovery::OpenPortNumber(int n) {
  // Numbers of zero or below only raise a message box; no attempt is recorded, even during a
  // search.
  if (n <= 0) {
    MessageBoxRequest box;
    box.text = "Invalid port number";
    ctx_.ui.MessageBox(box);
    return false;
  }
  const std::string name = PortName(n);
  // A number past the end of the scan list has no device to open.
  const std::string shown = name.empty() ? Format("port %d", n) : name;
  ctx_.ShowStatus(Format("Initializing %s", shown.c_str()));
  ctx_.LogMessage(Format("Attempting to initialize %s\n", shown.c_str()));
  PortAttempt attempt;
  attempt.port = shown;
  // The system error is cleared just before Open and read just after it, so err belongs to this
  // Open only.
  ClearSystemError();
  // An empty name skips Open entirely, and the port stays closed.
  const bool opened = !name.empty() && ctx_.port.Open(name, kUnitBaud);
  const int err = LastSystemError();
  if (opened) {
    // The attempt is added with the default outcome Silent; ProbePort changes it if the unit
    // answers.
    if (recording_) attempts_.push_back(attempt);  // Silent until it answers
    ctx_.ShowStatus(Format("%s opened successfully", shown.c_str()));
    ctx_.LogMessage(Format("Successfully initialized %s\n", shown.c_str()));
    return true;
  }
  ctx_.ShowStatus(Format("Cannot open %s", shown.c_str()));
  ctx_.LogMessage(Format("Unable to initialize %s\n", shown.c_str()));
  if (name.empty()) {
    attempt.outcome = PortAttempt::Outcome::NoSuchPort;
    attempt.hint = Format(
        "There is no port %d: %d serial port(s) to choose from; name the port with --port=NAME.", n,
        static_cast<int>(scanList_.size()));
    // This hint is logged here because ExplainOpenFailure is not called on this branch.
    ctx_.LogMessage(attempt.hint + "\n");
  } else {
    attempt.outcome = PortAttempt::Outcome::NotOpened;
    attempt.reason = OpenFailureReason(ctx_.port.LastOpenError(), err);
    // ExplainOpenFailure logs its own hint, and the hint is empty for errors other than Permission
    // and Busy.
    attempt.hint = ExplainOpenFailure(name);
  }
  if (recording_) attempts_.push_back(attempt);
  return false;
}

bool UnitDiscovery::OpenSelectedPort() {
  ctx_.LogMessage(Format("Attempting to initialize %s\n", portName.c_str()));
  ctx_.ShowStatus("Initialize COM Port");
  // The port combo shows a port with its description: open the device.
  if (ctx_.port.Open(PortDevice(portName), kUnitBaud)) {
    ctx_.ShowStatus("Comport Initialized Successfully");
    ctx_.LogMessage(Format("Successfully initialized %s\n", portName.c_str()));
    return true;
  }
  MessageBoxRequest box;
  box.text = "Error opening RS-232 port.";
  ctx_.ui.MessageBox(box);
  ctx_.LogMessage(Format("Unable to initialize %s\n", portName.c_str()));
  // Called for the hint line it logs; the returned string is not kept here.
  ExplainOpenFailure(portName);
  return false;
}

std::string UnitDiscovery::ExplainOpenFailure(const std::string& name) {
  std::string hint;
  // Only Permission and Busy produce a hint; any other error returns an empty string and logs
  // nothing.
  switch (ctx_.port.LastOpenError()) {
    case OpenError::Permission:
      hint = Format("No permission to use %s: %s.", name.c_str(), PermissionRemedy());
      break;
    case OpenError::Busy:
      hint = Format(
          "%s is in use by another program (a modem manager, for example): "
          "close or stop that program, then try again.",
          name.c_str());
      break;
    default:
      break;
  }
  if (!hint.empty()) ctx_.LogMessage(hint + "\n");
  return hint;
}

std::string UnitDiscovery::WhatHappened(const std::string& newline) const {
  std::vector<std::string> lines;
  if (noPorts_) lines.push_back("No serial ports found; name the port with --port=NAME.");
  for (const PortAttempt& a : attempts_) {
    switch (a.outcome) {
      case PortAttempt::Outcome::NoSuchPort:
        lines.push_back(a.port + ": " + a.hint);
        break;
      case PortAttempt::Outcome::NotOpened:
        lines.push_back(a.port + ": could not be opened (" + a.reason + ")." +
                        (a.hint.empty() ? "" : " " + a.hint));
        break;
      // Silent covers a port that opened but where IdentifyUnit got no valid reply.
      case PortAttempt::Outcome::Silent:
        lines.push_back(a.port + ": opened, but no unit answered.");
        break;
      case PortAttempt::Outcome::UnknownModel: {
        // Whatever the unit sent, the page shows only printable text.
        std::string name = a.reason;
        // Each byte outside 0x20 to 0x7E becomes '?', so "A", BEL, "B" shows as "A?B".
        for (char& c : name) {
          if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
        }
        lines.push_back(a.port + ": a unit answered as \"" + name +
                        "\", a model this program does not know.");
        break;
      }
      case PortAttempt::Outcome::Found:
        // A port where the unit was found adds no line.
        break;
    }
  }
  std::string text;
  // The separator goes only between lines, so a single line has none, and no lines give an empty
  // string.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? newline : "") + lines[i];
  return text;
}

}  // namespace qen
