// Any bytes arriving on the line while a reply frame is awaited: the
// receiver must never write past limit + 1, must only accept a frame that
// starts 0x14, code, and must give up when the bytes run out.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/SerialPort.h"
#include "serial/UnitFrames.h"

namespace {

class NullReporter : public qen::Reporter {
 public:
  void LogMessage(const std::string&) override {}
  void ShowStatus(const std::string&) override {}
};

// Frames show nothing on the window.
class NullUi : public qen::OperationUi {
 public:
  void SetOverallProgress(int) override {}
  void BeginChipPass(const std::string&) override {}
  void SetChipProgress(int) override {}
  void EndChipPass() override {}
  void EnableNext(bool) override {}
  qen::MbResult MessageBox(const qen::MessageBoxRequest& r) override { return r.defaultButton; }
};

class SilentPeer : public qen::WirePeer {
 public:
  void OnByte(uint8_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the limit and the expected code.
  const uint32_t limit = data[0] % 120;
  const uint8_t code = data[1];
  data += 2;
  size -= 2;

  qen::VirtualClock clock;
  qen::SimWire wire(clock);
  SilentPeer peer;
  wire.AttachPeer(&peer);
  qen::SimSerialBackend backend;
  backend.Add("unit", &wire);
  qen::SerialPort port(backend);
  if (!port.Open("unit", 9600)) std::abort();
  NullReporter reporter;
  NullUi ui;
  qen::OperationContext ctx(port, clock, reporter, ui);
  qen::UnitFrames frames(ctx);

  wire.PeerSend(data, size);
  // Exactly limit + 1 bytes on the heap, so AddressSanitizer sees any overrun.
  std::vector<uint8_t> buffer(limit + 1);
  const uint32_t n = frames.ReceiveUnitFrame(code, buffer.data(), limit);
  if (n != 0 && (n < 2 || n >= limit || buffer[0] != 0x14 || buffer[1] != code)) std::abort();
  return 0;
}
