/*
 * Wraps one line opened by the backend and gives it the program's fixed line settings and checked
 * read and write helpers. Open asks the backend for a line, records the name and then runs
 * Configure, so the port counts as open exactly while line_ is non-null. Every other method
 * returns false while closed. WriteWithEcho is built on Write and on ReadAndCompare, which is Read
 * with a fixed 1000 ms timeout.
 */
#include "serial/SerialPort.h"

#include <cstring>

namespace qen {

bool SerialPort::Open(const std::string& name, uint32_t baud) {
  // Returning before lastOpenError_ is reset keeps the error of the previous failed Open.
  if (IsOpen()) return false;
  // Reset first so the backend can store its own reason through the reference it is given.
  lastOpenError_ = OpenError::None;
  line_ = backend_->Open(name, lastOpenError_);
  if (!line_) {
    // A null line with no reason from the backend still reports Other, so a failed Open never
    // leaves None behind.
    if (lastOpenError_ == OpenError::None) lastOpenError_ = OpenError::Other;
    return false;
  }
  name_ = name;
  if (!Configure(baud)) {
    // Close clears name_, which was set just above. Other is stored after Close so the caller sees
    // why this Open failed.
    Close();
    lastOpenError_ = OpenError::Other;
    return false;
  }
  return true;
}

bool SerialPort::Close() {
  if (!IsOpen()) return false;
  line_.reset();
  name_.clear();
  return true;
}

bool SerialPort::Configure(uint32_t baud) {
  if (!line_) return false;
  // Every field not set below keeps its LineSettings default.
  LineSettings s;  // everything else off
  s.baud = baud;
  s.dataBits = 8;
  s.parity = Parity::None;
  s.stopBits = 1;
  s.dtr = true;
  s.rts = false;
  return line_->ApplySettings(s);
}

bool SerialPort::SetBaudRate(uint32_t baud) {
  if (!line_) return false;
  LineSettings s;
  // The current settings are read first so that only the rate changes; if that read fails, nothing
  // is applied.
  if (!line_->GetSettings(s)) return false;
  s.baud = baud;
  return line_->ApplySettings(s);
}

bool SerialPort::Write(const uint8_t* data, uint32_t count, uint32_t& written) {
  // written is zeroed before the closed check, so a caller always gets a defined count.
  written = 0;
  if (!line_) return false;
  return line_->Write(data, count, written);
}

bool SerialPort::Read(uint8_t* buf, uint32_t count, uint32_t& received, uint32_t timeoutMs) {
  received = 0;
  if (!line_) return false;
  return line_->Read(buf, count, received, timeoutMs);
}

bool SerialPort::ReadAndCompare(uint8_t* buf, const uint8_t* expected, uint32_t count) {
  // A zero count succeeds without reading, so there is no 1000 ms wait.
  if (count == 0) return true;
  uint32_t received = 0;
  if (!Read(buf, count, received, 1000)) return false;
  // Read succeeds on a short read, so the count is checked here: asking for 5 and getting 3 gives
  // false.
  return received == count && std::memcmp(buf, expected, count) == 0;
}

bool SerialPort::WriteWithEcho(const uint8_t* data, uint8_t* echo, uint32_t count) {
  uint32_t written = 0;
  // On a short write the echo buffer is never read into.
  if (!Write(data, count, written) || written < count) return false;
  return ReadAndCompare(echo, data, count);
}

bool SerialPort::Purge(uint32_t flags) {
  if (!line_) return false;
  return line_->Purge(flags);
}

}  // namespace qen
