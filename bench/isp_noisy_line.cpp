// Programming and verifying the largest library image (K450S AVR, 56,541
// bytes) over a noisy line: one bit in bytesPerError flipped, each way, on
// the paced simulated unit in virtual time. A record whose echo or reply
// comes back garbled is sent again (up to three times); a pass that fails
// all the same is tried again from the erase, up to five attempts. Prints,
// per seed, the attempts, the records sent again and the time against the
// same exchange on a clean line.
//
//   isp_noisy_line [runs (5)] [bytes per bit error (2000)]
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "platform/Reporter.h"
#include "tests/support/GarblingLine.h"
#include "tests/support/SimRig.h"

namespace {

using qen::test::SimRig;

constexpr int kAttempts = 5;

// Counts the lines that matter here and keeps nothing else: a noisy run
// logs thousands.
class CountingReporter : public qen::Reporter {
 public:
  void LogMessage(const std::string& text) override {
    if (text.rfind("Resending program", 0) == 0) ++programResent;
    if (text.rfind("Resending display", 0) == 0) ++displayResent;
    if (text.rfind("Resending blank check", 0) == 0) ++blankResent;
    if (text.rfind("Could not", 0) == 0 || text.rfind("Failed verify", 0) == 0 ||
        text.rfind("Verify failed", 0) == 0 || text.find(" failed.") != std::string::npos) {
      if (!failures.empty()) failures += "; ";
      failures += text.substr(0, text.size() - 1);
    }
  }
  void ShowStatus(const std::string&) override {}

  int programResent = 0;
  int displayResent = 0;
  int blankResent = 0;
  std::string failures;  // what ended each attempt that failed
};

struct Run {
  bool ok = false;
  int attempts = 0;
  double seconds = 0;  // virtual time from the first erase to the verified image
  CountingReporter lines;
  uint64_t flippedToUnit = 0;
  uint64_t flippedToHost = 0;
};

// bytesPerError 0: a clean line.
Run Upgrade(const qen::FirmwareImage& image, uint32_t bytesPerError, uint64_t seed) {
  Run run;
  SimRig rig({}, true);
  if (!rig.HandOver(qen::sim::Chip::Avr)) return run;
  qen::OperationContext ctx(rig.port, rig.clock, run.lines, rig.ui);
  if (!qen::ChipIdentification(ctx).DetectMicro()) return run;
  qen::test::NoisyLine noise(bytesPerError, seed);
  if (bytesPerError != 0) rig.wire.SetFilter(std::ref(noise));
  const uint64_t start = rig.clock.NowMs();
  qen::ChipMaintenance chip(ctx);
  qen::FlashProgramming flash(ctx);
  while (!run.ok && run.attempts < kAttempts) {
    ++run.attempts;
    ctx.port.Purge(qen::SerialPort::kPurgeTxClear | qen::SerialPort::kPurgeRxClear);
    run.ok = chip.ChipErase() && chip.BlankCheck() && flash.ProgramChip(image.Bytes()) &&
             flash.VerifyChip(image.Bytes());
  }
  run.seconds = static_cast<double>(rig.clock.NowMs() - start) / 1000.0;
  // The verify pass reads everything back; the simulated flash says the same.
  rig.wire.SetFilter(nullptr);
  const std::vector<uint8_t> bytes(image.data, image.data + image.size);
  run.ok = run.ok && rig.Holds(qen::sim::Chip::Avr, bytes);
  run.flippedToUnit = noise.ToUnit();
  run.flippedToHost = noise.ToHost();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const uint32_t oneIn =
      argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 2000;
  const qen::ModelRecord* model = qen::FindModel("K450S");
  if (!model || runs < 1 || oneIn < 1) return 1;
  const qen::FirmwareImage image = model->Image(qen::Chip::Avr);
  std::printf("image: K450S AVR, %u bytes, %u records each pass\n", image.size,
              (image.size + 15) / 16);

  const Run clean = Upgrade(image, 0, 0);
  std::printf("clean line: %s, %d attempt(s), %.1f s virtual\n",
              clean.ok ? "programmed and verified" : "FAILED", clean.attempts, clean.seconds);
  std::printf("noisy line: 1 bit in %u bytes flipped each way\n", oneIn);
  int finished = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    const Run r = Upgrade(image, oneIn, static_cast<uint64_t>(seed));
    finished += r.ok ? 1 : 0;
    std::printf(
        "  seed %d: %s, %d attempt(s), records resent: %d program, %d display, %d blank check; "
        "bits flipped %llu to the unit, %llu to the host; %.1f s virtual (%.3f x clean)\n",
        seed, r.ok ? "programmed and verified" : "FAILED", r.attempts, r.lines.programResent,
        r.lines.displayResent, r.lines.blankResent,
        static_cast<unsigned long long>(r.flippedToUnit),
        static_cast<unsigned long long>(r.flippedToHost), r.seconds, r.seconds / clean.seconds);
    if (!r.lines.failures.empty())
      std::printf("    attempts ended by: %s\n", r.lines.failures.c_str());
  }
  std::printf("finished: %d of %d\n", finished, runs);
  return clean.ok && finished == runs ? 0 : 1;
}
