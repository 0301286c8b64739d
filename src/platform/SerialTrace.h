// The byte trace a technician sends in: every byte on the serial line, in
// each direction, with the milliseconds since the trace began, and the
// events that explain them (open, close, a rate change, a purge). It wraps
// whichever backend the front end uses, so the protocol above is the same
// with or without it; nothing is traced unless a front end installs it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/SerialLine.h"

namespace qen {

class SerialTrace {
 public:
  // Opens (truncates) the trace file; IsOpen says whether that worked.
  SerialTrace(const std::string& path, Clock& clock);
  ~SerialTrace();
  SerialTrace(const SerialTrace&) = delete;
  SerialTrace& operator=(const SerialTrace&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  // One line: "<ms> <what>", flushed at once so a trace survives a crash.
  void Event(const std::string& what);
  // One line per direction and call: "<ms> tx 3A 30 ..." or "<ms> rx ...".
  void Bytes(const char* direction, const uint8_t* data, uint32_t count);

 private:
  Clock& clock_;
  uint32_t startMs_;
  std::FILE* file_ = nullptr;
};

// Opens lines through another backend and traces everything on them.
class TracingSerialBackend : public SerialBackend {
 public:
  TracingSerialBackend(SerialBackend& inner, SerialTrace& trace) : inner_(inner), trace_(trace) {}
  std::unique_ptr<SerialLine> Open(const std::string& name, OpenError& error) override;

 private:
  SerialBackend& inner_;
  SerialTrace& trace_;
};

}  // namespace qen
