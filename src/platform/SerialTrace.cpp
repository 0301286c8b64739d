/*
 * Writes a millisecond-stamped text trace of serial lines. TracingSerialBackend opens through
 * another backend, logs the open or its failure, and wraps each line in a TracingLine that
 * forwards every call to the inner line and records bytes moved, settings changes, purges,
 * shortfalls and the close. All lines share one SerialTrace, which stamps each entry relative to
 * its creation and flushes it at once.
 */
#include "platform/SerialTrace.h"

#include <cinttypes>

namespace qen {
namespace {

// None and any value not listed give N.
const char* ParityName(Parity p) {
  switch (p) {
    case Parity::Odd:
      return "O";
    case Parity::Even:
      return "E";
    case Parity::None:
      break;
  }
  return "N";
}

// For 9600 baud, 8 data bits, no parity, 1 stop bit, DTR on, RTS off and no flow control this
// gives "9600 baud 8N1 DTR on RTS off".
std::string Describe(const LineSettings& s) {
  return std::to_string(s.baud) + " baud " + std::to_string(s.dataBits) + ParityName(s.parity) +
         std::to_string(s.stopBits) + (s.dtr ? " DTR on" : " DTR off") +
         (s.rts ? " RTS on" : " RTS off") + (s.hardwareFlow ? " CTS/RTS flow" : "") +
         (s.softwareFlow ? " XON/XOFF flow" : "");
}

class TracingLine : public SerialLine {
 public:
  TracingLine(std::unique_ptr<SerialLine> inner, SerialTrace& trace, std::string name)
      : inner_(std::move(inner)), trace_(trace), name_(std::move(name)) {}
  // The inner line is released first, so the close entry follows the actual close.
  ~TracingLine() override {
    inner_.reset();
    trace_.Event("close " + name_);
  }

  bool GetSettings(LineSettings& out) override { return inner_->GetSettings(out); }

  bool ApplySettings(const LineSettings& settings) override {
    const bool ok = inner_->ApplySettings(settings);
    // The first application logs as settings, a later baud change as rate, any other change as
    // settings, and identical settings log nothing. last_ moves only on success, so after a
    // failure the next call is compared with what is really in force.
    if (!applied_ || settings.baud != last_.baud) {
      trace_.Event((applied_ ? "rate " : "settings ") + Describe(settings) +
                   (ok ? "" : " (failed)"));
    } else if (!(settings == last_)) {
      trace_.Event("settings " + Describe(settings) + (ok ? "" : " (failed)"));
    }
    if (ok) {
      applied_ = true;
      last_ = settings;
    }
    return ok;
  }

  bool Write(const uint8_t* data, uint32_t count, uint32_t& written) override {
    const bool ok = inner_->Write(data, count, written);
    // Only what written reports is logged, even when the write failed part way.
    if (written > 0) trace_.Bytes("tx", data, written);
    if (!ok || written < count) {
      trace_.Event("write " + std::to_string(written) + " of " + std::to_string(count) +
                   (ok ? " bytes (timed out)" : " bytes (failed)"));
    }
    return ok;
  }

  bool Read(uint8_t* buf, uint32_t count, uint32_t& received, uint32_t timeoutMs) override {
    const bool ok = inner_->Read(buf, count, received, timeoutMs);
    if (received > 0) trace_.Bytes("rx", buf, received);
    if (!ok) {
      trace_.Event("read failed after " + std::to_string(received) + " of " +
                   std::to_string(count) + " bytes");
    } else if (received < count) {
      trace_.Event("read " + std::to_string(received) + " of " + std::to_string(count) +
                   " bytes in " + std::to_string(timeoutMs) + " ms");
    }
    return ok;
  }

  bool Purge(uint32_t flags) override {
    const bool ok = inner_->Purge(flags);
    std::string what = "purge";
    if (flags & kPurgeRxClear) what += " input";
    if (flags & kPurgeTxClear) what += " output";
    trace_.Event(what + (ok ? "" : " (failed)"));
    return ok;
  }

  bool IsSimulated() const override { return inner_->IsSimulated(); }

 private:
  std::unique_ptr<SerialLine> inner_;
  SerialTrace& trace_;
  std::string name_;
  bool applied_ = false;
  LineSettings last_;
};

}  // namespace

// startMs_ is read at construction, and the uint32_t subtraction in each stamp stays right across
// a wrap of NowMs.
SerialTrace::SerialTrace(const std::string& path, Clock& clock)
    : clock_(clock), startMs_(clock.NowMs()), file_(std::fopen(path.c_str(), "w")) {
  if (file_) {
    std::fputs(
        "# serial trace: milliseconds since start, then an event, or tx (to the unit) /\n"
        "# rx (from the unit) and the bytes in hexadecimal\n",
        file_);
    std::fflush(file_);
  }
}

SerialTrace::~SerialTrace() {
  if (file_) std::fclose(file_);
}

void SerialTrace::Event(const std::string& what) {
  if (!file_) return;
  std::fprintf(file_, "%" PRIu32 " %s\n", static_cast<uint32_t>(clock_.NowMs() - startMs_),
               what.c_str());
  std::fflush(file_);
}

void SerialTrace::Bytes(const char* direction, const uint8_t* data, uint32_t count) {
  if (!file_) return;
  std::string line = std::to_string(static_cast<uint32_t>(clock_.NowMs() - startMs_));
  line += ' ';
  line += direction;
  static const char kHex[] = "0123456789ABCDEF";
  for (uint32_t i = 0; i < count; ++i) {
    line += ' ';
    // High nibble first: 0x3A gives "3A".
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 15];
  }
  line += '\n';
  std::fputs(line.c_str(), file_);
  std::fflush(file_);
}

std::unique_ptr<SerialLine> TracingSerialBackend::Open(const std::string& name, OpenError& error) {
  auto line = inner_.Open(name, error);
  if (!line) {
    // Indexed by OpenError, so None and Other both read as failed.
    static const char* const kWhy[] = {"failed", "not found", "permission denied", "busy", "failed"};
    trace_.Event("open " + name + " failed: " + kWhy[static_cast<int>(error)]);
    return nullptr;
  }
  trace_.Event("open " + name);
  return std::make_unique<TracingLine>(std::move(line), trace_, name);
}

}  // namespace qen
