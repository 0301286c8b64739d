// What every chip-operation test needs: virtual time, a simulated wire with
// the port open on it at the bootloader's rate, the in-memory window and the
// real status log, all wired into one OperationContext. The far end of the
// wire is whatever peer the test attaches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/OperationContext.h"
#include "serial/SerialPort.h"
#include "services/StatusLog.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace qen::test {

struct IspRig {
  IspRig()
      : wire(clock),
        port(backend),
        status(surface, ctl::kStatusPane, nullptr, false),
        ctx(port, clock, status, ui) {
    backend.Add("sim", &wire);
    wire.SetPeerBaud(57600);
    port.Open("sim", 57600);
  }

  // The status pane's lines as the operations wrote them: log lines keep
  // their "\n", status lines have none.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string& text = status.StatusText();
    size_t pos = 0;
    while (!text.empty()) {
      const size_t end = text.find("\r\n", pos);
      lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + 2;
    }
    return lines;
  }
  // Lines without the "Requested Time" lines of the pauses, which have
  // their own checks.
  std::vector<std::string> LinesWithoutPauses() const {
    std::vector<std::string> out;
    for (auto& l : Lines()) {
      if (l.rfind("Requested Time = ", 0) != 0) out.push_back(l);
    }
    return out;
  }
  // The requested times of the pauses, in order.
  std::vector<int> Pauses() const {
    std::vector<int> out;
    for (auto& l : Lines()) {
      int requested = 0;
      if (std::sscanf(l.c_str(), "Requested Time = %d", &requested) == 1) out.push_back(requested);
    }
    return out;
  }

  // Every character that reached the far end / the port, in order.
  std::string ToPeer() const { return Direction(WireDir::ToPeer); }
  std::string ToClient() const { return Direction(WireDir::ToClient); }
  std::string Direction(WireDir dir) const {
    std::string s;
    for (const auto& r : wire.Transcript()) {
      if (r.dir == dir && !r.dropped) s += static_cast<char>(r.received);
    }
    return s;
  }

  // A Cancel press (confirmed) at a virtual time.
  void CancelAtUs(uint64_t timeUs) {
    clock.At(timeUs, [this] { ctx.cancel = 1; });
  }

  VirtualClock clock;
  SimWire wire;
  SimSerialBackend backend;
  SerialPort port;
  MemorySurface surface{WizardTemplate()};
  StatusLog status;
  WindowOperationUi ui{surface};
  OperationContext ctx;
};

}  // namespace qen::test
