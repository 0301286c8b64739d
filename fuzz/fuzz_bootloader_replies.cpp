// Whatever a bootloader answers: a peer on the wire that answers every
// character the client sends with bytes taken from the input (an echo or
// not, and any reply), while the client runs the reads that trust those
// answers: the result and value checks, identification, the blank check,
// verification of a small image against the lines it displays, and the
// read-back of a chip's first rows that tells which chip answered. The
// client must stay inside its buffers, never wait for ever, report a
// verification passed only when every line it read was the expected one,
// and find an image's start only where the peer displayed its first row.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "serial/SerialPort.h"

namespace {

class NullReporter : public qen::Reporter {
 public:
  void LogMessage(const std::string&) override {}
  void ShowStatus(const std::string&) override {}
};

class NullUi : public qen::OperationUi {
 public:
  void SetOverallProgress(int) override {}
  void BeginChipPass(const std::string&) override {}
  void SetChipProgress(int) override {}
  void EndChipPass() override {}
  void EnableNext(bool) override {}
  qen::MbResult MessageBox(const qen::MessageBoxRequest& r) override { return r.defaultButton; }
};

// For each character that reaches it, one control byte of the input: bit 0
// echoes the character, bits 1-3 give how many further input bytes follow
// it on the line (0-7), bit 4 keeps a copy of everything it sent so that
// a verification passed can be checked against it.
class FuzzedPeer : public qen::WirePeer {
 public:
  FuzzedPeer(qen::SimWire& wire, const uint8_t* data, size_t size)
      : wire_(wire), data_(data), size_(size) {}
  void OnByte(uint8_t byte) override {
    if (at_ >= size_) return;  // out of input: a silent chip
    const uint8_t control = data_[at_++];
    std::string out;
    if (control & 1) out += static_cast<char>(byte);
    const size_t more = (control >> 1) & 7;
    for (size_t i = 0; i < more && at_ < size_; ++i) out += static_cast<char>(data_[at_++]);
    sent += out;
    if (!out.empty()) wire_.PeerSend(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  }
  std::string sent;

 private:
  qen::SimWire& wire_;
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses which reads run, so each gets inputs of its own.
  const uint8_t which = data[0];
  ++data;
  --size;

  qen::VirtualClock clock;
  qen::SimWire wire(clock);
  FuzzedPeer peer(wire, data, size);
  wire.AttachPeer(&peer);
  qen::SimSerialBackend backend;
  backend.Add("unit", &wire);
  qen::SerialPort port(backend);
  if (!port.Open("unit", 57600)) std::abort();
  NullReporter reporter;
  NullUi ui;
  qen::OperationContext ctx(port, clock, reporter, ui);
  qen::BootloaderRecords records(ctx);

  // A bound on virtual time: every read has a time-out, so however the
  // peer answers, the reads below end well within it.
  const uint64_t start = clock.NowUs();
  int r = 0;
  switch (which % 6) {
    case 0: {
      // The erase record, then its result.
      static const uint8_t kErase[] = {0x01, 0x00, 0x00, 0x03, 0x07, 0xF5};
      if (records.SendRecord(kErase)) r = records.CheckBootLoaderResult(100);
      break;
    }
    case 1:
      r = records.GetBootLoaderValue(qen::kReadBootStatus).has_value();
      break;
    case 2:
      r = qen::ChipIdentification(ctx).DetectMicro();
      break;
    case 3:
      // Types the table does not know as well as those it does.
      ctx.chipType = static_cast<qen::ChipType>(which / 5 % 6);
      r = qen::ChipMaintenance(ctx).BlankCheck();
      break;
    case 4: {
      // Three rows of image: a match needs the first row shown as expected.
      std::vector<uint8_t> image(48);
      for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + which);
      // The rows read back are what the peer showed: a row taken as the
      // image's must have been shown as such.
      const std::span<const uint8_t> known[] = {image};
      std::vector<uint8_t> start;
      if (qen::FlashProgramming(ctx).ReadStart(qen::kIdentityRows, known, start) &&
          qen::FlashProgramming::MatchStart(start, image) ==
              qen::FlashProgramming::StartMatch::Holds &&
          peer.sent.find(qen::FlashProgramming::ExpectedLine(image, 0)) == std::string::npos) {
        std::abort();
      }
      break;
    }
    default: {
      // Two records' worth of image: the displayed lines must match it.
      std::vector<uint8_t> image(32);
      for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + which);
      r = qen::FlashProgramming(ctx).VerifyChip(image);
      if (r == 1) {
        // Passed: the peer must have shown both expected lines.
        for (uint32_t at = 0; at < image.size(); at += 16) {
          const std::string line = qen::FlashProgramming::ExpectedLine(image, at);
          if (peer.sent.find(line) == std::string::npos) std::abort();
        }
      }
      break;
    }
  }
  if (r != 0 && r != 1) std::abort();
  if (clock.NowUs() - start > 3'600'000'000ull) std::abort();
  return 0;
}
