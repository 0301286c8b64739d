/*
 * Runs one chip-level fault trial drawn from its seed: the seed picks the chip and its kind, a
 * SimRig hands that chip to its bootloader, a random fault is armed, then UpgradeChip runs and its
 * result is checked against the chip's flash and boot status.
 */
#include "tests/support/campaign/FaultCampaign.h"

#include <cstdint>
#include <string>
#include <vector>

#include "isp/ChipUpgrade.h"
#include "sim/SimUnit.h"
#include "tests/support/SimRig.h"

namespace qen::test {

CampaignRun RunCampaignOnce(uint64_t seed, uint32_t imageBytes) {
  CampaignRun run;
  run.seed = seed;
  // Odd seeds pick the AVR chip; seed 5 gives the AVR with kind index 2 modulo the kind count.
  const sim::Chip chip = seed % 2 ? sim::Chip::Avr : sim::Chip::Vfd;
  sim::UnitOptions options;
  const std::vector<sim::ChipKind>& kinds = sim::AllChipKinds();
  options.chip(chip).kind = kinds[(seed / 2) % kinds.size()];
  SimRig rig(options);
  const std::vector<uint8_t> image = TestImage(imageBytes, static_cast<uint32_t>(seed));
  // A failed hand-over returns with no fault drawn.
  if (!rig.HandOver(chip)) return run;
  run.handedOver = true;

  // Records of one upgrade, and its length so far plus its own, bound the
  // fault's record number and time (times count from the unit's making).
  const uint32_t records = 2 * ((imageBytes + 15) / 16) + 12;
  const uint32_t durationMs = rig.clock.NowMs() + 8000;
  sim::UnitFaults faults = sim::RandomFault(seed, records, durationMs);
  // Zero leaves that fault off; nonzero record numbers are shifted past the records the hand-over
  // already sent.
  faults.cablePullAtRecord += faults.cablePullAtRecord ? rig.unit.RecordsReceived() : 0;
  faults.powerLossAtRecord += faults.powerLossAtRecord ? rig.unit.RecordsReceived() : 0;
  faults.refuseFromRecord += faults.refuseFromRecord ? rig.unit.RecordsReceived() : 0;
  run.faultInjected = faults.Any();
  run.fault = faults.Describe();
  rig.unit.SetFaults(faults);

  const uint64_t start = rig.clock.NowUs();
  run.result = ChipUpgrade(rig.ctx).UpgradeChip(
      {image.data(), imageBytes}, test::SimRig::ClientChip(chip), chip == sim::Chip::Vfd ? 6 : 56);
  run.upgradeUs = rig.clock.NowUs() - start;
  run.chipHoldsImage = rig.Holds(chip, image) && rig.unit.BootStatus(chip) == 0;
  run.falseSuccess = run.result == 1 && !run.chipHoldsImage;
  return run;
}

}  // namespace qen::test
