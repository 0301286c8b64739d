// ProgramChip + VerifyChip of the largest library image (56,541 bytes)
// against the simulated unit in virtual time:
//  1. paced (every character takes its time at 57600 baud): the passes'
//     time divided by the wire-time bound for the same exchange. Target:
//     at most 1.02.
//  2. unpaced: host time per record. Target: under 100 us.
//
// The bound counts, per record, every character each way at 57600 baud and
// 10 bits a character, the echo overlapping the record (its last character
// is on the wire while the unit already works on the record), and the
// unit's own processing time (its write time for a data record, its reply
// time for a read-back):
//   program record:   (43 + 3) characters + write time
//   read-back record: (21 + 41) characters + reply time
//
//   isp_program_verify
#include <chrono>
#include <cstdio>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipMaintenance.h"
#include "isp/FlashProgramming.h"
#include "tests/isp/SimRig.h"

namespace {

using qen::test::SimRig;

struct PassResult {
  bool ok = false;
  uint64_t virtualUs = 0;
  double hostSeconds = 0;
  uint32_t records = 0;
  double boundUs = 0;
};

PassResult Run(const qen::FirmwareImage& image, bool pacing) {
  PassResult r;
  SimRig rig({}, pacing);
  if (!rig.HandOver(qen::sim::Chip::Avr) || !qen::ChipIdentification(rig.ctx).DetectMicro()) {
    return r;
  }
  qen::ChipMaintenance chip(rig.ctx);
  if (!chip.ChipErase() || !chip.BlankCheck()) return r;

  qen::FlashProgramming flash(rig.ctx);
  const uint64_t startUs = rig.clock.NowUs();
  const auto start = std::chrono::steady_clock::now();
  const int programmed = flash.ProgramChip(image.data, image.size);
  const int verified = programmed && flash.VerifyChip(image.data, image.size);
  r.hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.virtualUs = rig.clock.NowUs() - startUs;
  const std::vector<uint8_t> bytes(image.data, image.data + image.size);
  r.ok = verified && rig.Holds(qen::sim::Chip::Avr, bytes);

  const uint32_t blocks = (image.size + 15) / 16;
  r.records = 2 * blocks;
  const double charUs = 10.0 * 1e6 / 57600;
  const auto& timing = rig.unit.Options().timing;
  const double programUs = (43 + 3) * charUs + timing.writeRecordMs * 1000.0;
  const double verifyUs = (21 + 41) * charUs + timing.resultMs * 1000.0;
  r.boundUs = blocks * (programUs + verifyUs);
  return r;
}

}  // namespace

int main() {
  const qen::ModelRecord* model = qen::FindModel("K450S");
  if (!model) return 1;
  const qen::FirmwareImage image = model->Image(qen::kChipAvr);
  std::printf("image: K450S AVR, %u bytes\n", image.size);

  const PassResult paced = Run(image, true);
  std::printf("paced:   %s, %u records, %.3f s virtual, wire-time bound %.3f s, ratio %.4f\n",
              paced.ok ? "programmed and verified" : "FAILED", paced.records, paced.virtualUs / 1e6,
              paced.boundUs / 1e6, paced.virtualUs / paced.boundUs);

  const PassResult unpaced = Run(image, false);
  std::printf("unpaced: %s, %u records, %.3f s host, %.2f us host per record\n",
              unpaced.ok ? "programmed and verified" : "FAILED", unpaced.records,
              unpaced.hostSeconds, unpaced.hostSeconds * 1e6 / unpaced.records);
  return paced.ok && unpaced.ok ? 0 : 1;
}
