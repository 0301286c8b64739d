// The serial-line seam: one open line, on the machine's serial ports or on a
// simulated wire. SerialPort keeps its operation names and time-out semantics
// on top of whichever line it drives, so the protocol above cannot tell them
// apart. Every blocking call waits through the Clock, so events keep flowing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qen {

enum class Parity : uint8_t { None, Odd, Even };

struct LineSettings {
  uint32_t baud = 0;
  uint8_t dataBits = 8;
  Parity parity = Parity::None;
  uint8_t stopBits = 1;
  bool dtr = false;
  bool rts = false;
  bool hardwareFlow = false;  // CTS/RTS
  bool softwareFlow = false;  // XON/XOFF
  bool operator==(const LineSettings&) const = default;
};

// Bits of SerialLine::Purge, with the values the protocol code uses.
constexpr uint32_t kPurgeTxClear = 4;
constexpr uint32_t kPurgeRxClear = 8;

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  virtual bool GetSettings(LineSettings& out) = 0;
  virtual bool ApplySettings(const LineSettings& settings) = 0;

  // Writes count bytes, waiting (and pumping) until they are handed to the
  // line or until count x 1000 ms have passed. written says how many went.
  virtual bool Write(const uint8_t* data, uint32_t count, uint32_t& written) = 0;

  // Reads until count bytes have arrived or timeoutMs has passed since the
  // call began. A short or empty read is still a success; false means the
  // read itself failed (for example the device vanished).
  virtual bool Read(uint8_t* buf, uint32_t count, uint32_t& received, uint32_t timeoutMs) = 0;

  // Drops unread input (kPurgeRxClear) and/or unsent output (kPurgeTxClear).
  virtual bool Purge(uint32_t flags) = 0;

  // True only when the far end cannot be a receiver: a simulated wire, or a
  // pseudo-terminal that the simulated receiver's program vouches it serves
  // (platform/SimulatedPty.h). Any other line, a pseudo-terminal of some
  // other program's included, may be a real unit, which is what the answer
  // guards.
  virtual bool IsSimulated() const { return false; }
};

// Why an open failed, so the caller can tell the user what to do.
enum class OpenError : uint8_t { None, NotFound, Permission, Busy, Other };

// Opens lines by name ("/dev/ttyUSB0", or a simulated port's name).
class SerialBackend {
 public:
  virtual ~SerialBackend() = default;
  virtual std::unique_ptr<SerialLine> Open(const std::string& name, OpenError& error) = 0;
};

}  // namespace qen
