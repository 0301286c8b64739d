// What a USB serial adapter's latency timer costs an upgrade: ProgramChip +
// VerifyChip of the largest library image (K450S AVR, 56,541 bytes) in real
// time through the real serial backend, against qen-unit-sim on a
// pseudo-terminal with pacing on and its output delivered in bursts every
// N ms, as an adapter passes on what it received when its latency timer
// runs out. N = 1 is an adapter asked for low latency; N = 16 is the common
// default. For each N: the passes' real time divided by the wire-time bound
// of the same exchange (the bound of isp_program_verify). About a minute
// and a half for N = 1 and two minutes for N = 16.
//
//   adapter_latency [path of qen-unit-sim [N ...]]     default N: 1 16
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "platform/MemorySurface.h"
#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "serial/OperationContext.h"
#include "serial/SerialPort.h"
#include "services/StatusLog.h"
#include "tests/support/UnitSimProcess.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace {

constexpr uint32_t kWriteMs = 5;  // the unit's time for one data record
constexpr uint32_t kReplyMs = 1;  // and for a read-back

struct Result {
  bool ok = false;
  double seconds = 0;
  double boundSeconds = 0;
  uint32_t records = 0;
};

// Per record, every character each way at 57600 baud and 10 bits, the echo
// overlapping the record, plus the unit's own processing time.
double BoundSeconds(uint32_t size) {
  const uint32_t blocks = (size + 15) / 16;
  const double charUs = 10.0 * 1e6 / 57600;
  const double programUs = (43 + 3) * charUs + kWriteMs * 1000.0;
  const double verifyUs = (21 + 41) * charUs + kReplyMs * 1000.0;
  return blocks * (programUs + verifyUs) / 1e6;
}

Result Run(const std::string& program, uint32_t burstMs, const qen::FirmwareImage& image) {
  Result r;
  qen::test::UnitSimProcess unit(
      {"--model=K450S", "--model-code=88", "--pace", "--burst-ms=" + std::to_string(burstMs),
       "--write-ms=" + std::to_string(kWriteMs), "--reply-ms=" + std::to_string(kReplyMs)},
      program);
  if (unit.Slave().empty()) return r;
  qen::PollClock clock;
  qen::PosixSerialBackend backend(clock);
  qen::SerialPort port(backend);
  qen::MemorySurface surface{qen::WizardTemplate()};
  qen::StatusLog status(surface, qen::ctl::kStatusPane, nullptr, false);
  qen::WindowOperationUi ui{surface};
  qen::OperationContext ctx(port, clock, status, ui);
  const qen::ModelRecord* model = qen::FindModel("K450S");
  if (!port.Open(unit.Slave(), 9600) ||
      !qen::ChipIdentification(ctx).Synchronize(model->Command(qen::Chip::Avr), true)) {
    return r;
  }
  qen::ChipMaintenance chip(ctx);
  if (!qen::ChipIdentification(ctx).DetectMicro() || !chip.ChipErase() || !chip.BlankCheck()) {
    return r;
  }
  qen::FlashProgramming flash(ctx);
  const auto start = std::chrono::steady_clock::now();
  r.ok = flash.ProgramChip(image.Bytes()) && flash.VerifyChip(image.Bytes());
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.boundSeconds = BoundSeconds(image.size);
  r.records = 2 * ((image.size + 15) / 16);
  port.Close();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : std::string();
  if (program.empty()) {
    program = argv[0];
    program = program.substr(0, program.rfind('/') + 1) + "../sim/qen-unit-sim";
  }
  std::vector<uint32_t> bursts;
  for (int i = 2; i < argc; ++i) bursts.push_back(static_cast<uint32_t>(std::stoul(argv[i])));
  if (bursts.empty()) bursts = {1, 16};

  const qen::ModelRecord* model = qen::FindModel("K450S");
  if (!model) return 1;
  const qen::FirmwareImage image = model->Image(qen::Chip::Avr);
  std::printf("image: K450S AVR, %u bytes, program + verify on a pseudo-terminal at 57600\n",
              image.size);
  bool ok = true;
  for (uint32_t n : bursts) {
    const Result r = Run(program, n, image);
    ok = ok && r.ok;
    std::printf(
        "bursts every %2u ms: %s, %u records, %.1f s real, wire-time bound %.1f s, "
        "ratio %.3f\n",
        n, r.ok ? "programmed and verified" : "FAILED", r.records, r.seconds, r.boundSeconds,
        r.boundSeconds > 0 ? r.seconds / r.boundSeconds : 0.0);
    std::fflush(stdout);
  }
  return ok ? 0 : 1;
}
