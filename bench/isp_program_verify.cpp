// ProgramChip + VerifyChip of the largest library image (56,541 bytes)
// against the simulated unit:
//  1. paced (every character takes its time at 57600 baud), in virtual time
//     in-process: the passes' time divided by the wire-time bound for the
//     same exchange. Target: at most 1.02.
//  2. the same in real time through the real serial backend, against
//     qen-unit-sim on a pseudo-terminal with pacing on (with --pty; about a
//     minute and a half).
//  3. unpaced, in-process: host time per record. Target: under 100 us.
//
// The bound counts, per record, every character each way at 57600 baud and
// 10 bits a character, the echo overlapping the record (its last character
// is on the wire while the unit already works on the record), and the
// unit's own processing time (its write time for a data record, its reply
// time for a read-back):
//   program record:   (43 + 3) characters + write time
//   read-back record: (21 + 41) characters + reply time
//
//   isp_program_verify [--pty [path of qen-unit-sim]]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "platform/PollClock.h"
#include "platform/posix/PosixSerial.h"
#include "tests/support/SimRig.h"
#include "tests/support/UnitSimProcess.h"
#include "wizard/ControlIds.h"
#include "wizard/Templates.h"
#include "wizard/WindowOperationUi.h"

namespace {

using qen::test::SimRig;

struct PassResult {
  bool ok = false;
  uint64_t virtualUs = 0;
  double hostSeconds = 0;
  double cpuSeconds = 0;
  uint32_t records = 0;
  double boundUs = 0;
};

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The wire-time bound of programming and verifying size bytes, for a unit
// that takes writeMs per data record and replyMs per read-back.
double BoundUs(uint32_t size, uint32_t writeMs, uint32_t replyMs) {
  const uint32_t blocks = (size + 15) / 16;
  const double charUs = 10.0 * 1e6 / 57600;
  const double programUs = (43 + 3) * charUs + writeMs * 1000.0;
  const double verifyUs = (21 + 41) * charUs + replyMs * 1000.0;
  return blocks * (programUs + verifyUs);
}

// Identify, erase and blank-check, then time the two passes.
PassResult Passes(qen::OperationContext& ctx, const qen::FirmwareImage& image) {
  PassResult r;
  qen::ChipMaintenance chip(ctx);
  if (!qen::ChipIdentification(ctx).DetectMicro() || !chip.ChipErase() || !chip.BlankCheck()) {
    return r;
  }
  qen::FlashProgramming flash(ctx);
  const uint32_t startMs = ctx.clock.NowMs();
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int programmed = flash.ProgramChip(image.Bytes());
  r.ok = programmed && flash.VerifyChip(image.Bytes());
  r.hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpuSeconds = CpuSeconds() - cpu;
  r.virtualUs = static_cast<uint64_t>(ctx.clock.NowMs() - startMs) * 1000;
  r.records = 2 * ((image.size + 15) / 16);
  return r;
}

PassResult RunOnPty(const std::string& program, const qen::FirmwareImage& image) {
  const uint32_t writeMs = 5, replyMs = 1;
  qen::test::UnitSimProcess unit(
      {"--model=K450S", "--model-code=88", "--pace", "--write-ms=" + std::to_string(writeMs),
       "--reply-ms=" + std::to_string(replyMs)},
      program);
  PassResult r;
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
  r = Passes(ctx, image);
  r.boundUs = BoundUs(image.size, writeMs, replyMs);
  port.Close();
  return r;
}

PassResult Run(const qen::FirmwareImage& image, bool pacing) {
  SimRig rig({}, pacing);
  if (!rig.HandOver(qen::sim::Chip::Avr)) return {};
  PassResult r = Passes(rig.ctx, image);
  const std::vector<uint8_t> bytes(image.data, image.data + image.size);
  r.ok = r.ok && rig.Holds(qen::sim::Chip::Avr, bytes);
  const auto& timing = rig.unit.Options().timing;
  r.boundUs = BoundUs(image.size, timing.writeRecordMs, timing.resultMs);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const qen::ModelRecord* model = qen::FindModel("K450S");
  if (!model) return 1;
  const qen::FirmwareImage image = model->Image(qen::Chip::Avr);
  std::printf("image: K450S AVR, %u bytes\n", image.size);

  const PassResult paced = Run(image, true);
  std::printf("paced:   %s, %u records, %.3f s virtual, wire-time bound %.3f s, ratio %.4f\n",
              paced.ok ? "programmed and verified" : "FAILED", paced.records, paced.virtualUs / 1e6,
              paced.boundUs / 1e6, paced.virtualUs / paced.boundUs);

  const PassResult unpaced = Run(image, false);
  std::printf("unpaced: %s, %u records, %.3f s host, %.2f us host per record\n",
              unpaced.ok ? "programmed and verified" : "FAILED", unpaced.records,
              unpaced.hostSeconds, unpaced.hostSeconds * 1e6 / unpaced.records);
  bool ptyOk = true;
  if (argc > 1 && std::strcmp(argv[1], "--pty") == 0) {
    std::string program = argc > 2 ? argv[2] : std::string(argv[0]);
    if (argc <= 2) program = program.substr(0, program.rfind('/') + 1) + "../sim/qen-unit-sim";
    const PassResult pty = RunOnPty(program, image);
    ptyOk = pty.ok;
    std::printf(
        "pty:     %s, %u records, %.3f s real, wire-time bound %.3f s, ratio %.4f, "
        "client CPU %.2f s\n",
        pty.ok ? "programmed and verified" : "FAILED", pty.records, pty.hostSeconds,
        pty.boundUs / 1e6, pty.hostSeconds * 1e6 / pty.boundUs, pty.cpuSeconds);
  }
  return paced.ok && unpaced.ok && ptyOk ? 0 : 1;
}
