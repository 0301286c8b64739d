// One serial port with the program's operations and time-out semantics, on
// whichever line the backend opens (the machine's ports, or a simulated wire).
// Reads, writes and waits pump user-interface events through the line's
// clock. SerialPort reports nothing: callers judge every result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/SerialLine.h"

namespace qen {

class SerialPort {
 public:
  static constexpr uint32_t kPurgeTxClear = qen::kPurgeTxClear;
  static constexpr uint32_t kPurgeRxClear = qen::kPurgeRxClear;

  explicit SerialPort(SerialBackend& backend) : backend_(&backend) {}
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Switches to another backend (only while closed).
  void SetBackend(SerialBackend& backend) { backend_ = &backend; }

  // False at once, port untouched, if already open. Opens the line with no
  // sharing, then Configure(baud); a failed Configure closes the port again.
  bool Open(const std::string& name, uint32_t baud);
  bool Close();
  bool IsOpen() const { return line_ != nullptr; }
  // Open on a line whose far end cannot be a receiver (see SerialLine).
  bool IsSimulated() const { return line_ && line_->IsSimulated(); }
  // 8-N-1 at baud, DTR on, RTS off, no flow control.
  bool Configure(uint32_t baud);
  // Changes the rate only; every other line setting stays as it was.
  bool SetBaudRate(uint32_t baud);
  bool Write(const uint8_t* data, uint32_t count, uint32_t& written);
  // count bytes or timeoutMs, whichever first; a short read still succeeds.
  bool Read(uint8_t* buf, uint32_t count, uint32_t& received, uint32_t timeoutMs);
  // Read count bytes within 1000 ms; true only if all came and equal expected.
  bool ReadAndCompare(uint8_t* buf, const uint8_t* expected, uint32_t count);
  // Write, then the peer must echo exactly those bytes within 1000 ms.
  // Nothing is read after a short write.
  bool WriteWithEcho(const uint8_t* data, uint8_t* echo, uint32_t count);
  bool Purge(uint32_t flags);

  // Why the last Open failed (None after a successful one).
  OpenError LastOpenError() const { return lastOpenError_; }
  // Name of the open port, empty when closed.
  const std::string& Name() const { return name_; }
  bool GetSettings(LineSettings& out) { return line_ && line_->GetSettings(out); }

 private:
  SerialBackend* backend_;
  std::unique_ptr<SerialLine> line_;
  std::string name_;
  OpenError lastOpenError_ = OpenError::None;
};

}  // namespace qen
