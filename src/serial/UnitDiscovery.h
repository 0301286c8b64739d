// Finding the receiver: open each port of the scan list in turn (or only
// the forced one) at 9600 baud, ask the running firmware for its model name
// with the identification query, and keep the first port whose unit names a
// model we support. A silent port costs 7,350 ms: 250 ms, then four
// attempts of 100 ms, 900 ms before each but the first, and 1000 ms of
// silence each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/OperationContext.h"

namespace qen {

class UnitDiscovery {
 public:
  // Answers 1 and makes the model current when the name is one we support,
  // 0 otherwise. The wizard's flow passes its own; ModelSelection (firmware)
  // has a stand-in.
  using SelectModelFn = std::function<int(const std::string& name)>;

  static constexpr size_t kNameBufferSize = 100;

  UnitDiscovery(OperationContext& ctx, std::vector<std::string> scanList, SelectModelFn selectModel)
      : ctx_(ctx), scanList_(std::move(scanList)), selectModel_(std::move(selectModel)) {}

  // Only a value above 0 forces a port.
  int32_t forcedPort = -1;
  // The port in use (a device path such as /dev/ttyUSB0); the port picked by
  // hand for OpenSelectedPort.
  std::string portName;
  // The model the unit reported.
  std::string modelName;

  // True when a supported unit was found: its port stays open at 9600 baud
  // and portName and modelName say which. False leaves no port open.
  [[nodiscard]] bool FindUnit();
  // True when a supported unit answers on port n (left open); false leaves
  // it closed.
  [[nodiscard]] bool ProbePort(int n);
  // True with the reported name, NUL-terminated, in name (room for 100
  // bytes).
  [[nodiscard]] bool IdentifyUnit(char* name);
  // True when port n opened at 9600 baud.
  [[nodiscard]] bool OpenPortNumber(int n);
  // True when the port named by portName opened at 9600 baud.
  [[nodiscard]] bool OpenSelectedPort();

  // What became of one port of the search, for the page that says why no
  // unit was found.
  struct PortAttempt {
    enum class Outcome { NoSuchPort, NotOpened, Silent, UnknownModel, Found };
    std::string port;  // as the log names it
    Outcome outcome = Outcome::Silent;
    std::string reason;  // NotOpened: the system's reason; UnknownModel: the name
    std::string hint;    // NotOpened, NoSuchPort: what to do about it
  };
  // The ports of the last FindUnit, in the order they were tried.
  const std::vector<PortAttempt>& Attempts() const { return attempts_; }
  // One line per port tried (and one when there was no port to try),
  // separated by newline, for the user to read under the not-found page.
  // Empty when nothing was tried.
  std::string WhatHappened(const std::string& newline = "\r\n") const;

  // The device behind port number n ("COMn" on Windows); empty when the
  // scan list has no such entry.
  std::string PortName(int n) const;
  const std::vector<std::string>& ScanList() const { return scanList_; }

 private:
  // One line that tells the user what to do about a port that would not
  // open because of its permissions or because another program holds it.
  // Returns the line without its newline, for the not-found page.
  std::string ExplainOpenFailure(const std::string& name);
  PortAttempt* Current() { return attempts_.empty() ? nullptr : &attempts_.back(); }

  OperationContext& ctx_;
  std::vector<std::string> scanList_;
  SelectModelFn selectModel_;
  std::vector<PortAttempt> attempts_;
  bool recording_ = false;  // inside FindUnit
  bool noPorts_ = false;    // the scan list was empty
};

}  // namespace qen
