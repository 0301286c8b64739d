// One run of the chip-level fault campaign: a unit whose chip has been
// handed to its bootloader, one random fault from the simulated unit's menu
// switched on, then UpgradeChip. Shared by the test (a modest count) and
// the benchmark (thousands). A result of 1 must mean the chip really holds
// the image with boot status 0; anything else is a false success.
#pragma once

#include <cstdint>
#include <string>

namespace qen::test {

struct CampaignRun {
  uint64_t seed = 0;
  bool handedOver = false;  // synchronised before the fault was switched on
  bool faultInjected = false;
  int result = 0;
  bool chipHoldsImage = false;
  bool falseSuccess = false;
  uint64_t upgradeUs = 0;  // virtual time UpgradeChip took
  std::string fault;
};

// Virtual time an UpgradeChip may take whatever the fault: four
// identifications, two erases and two blank checks at their full time-outs,
// and one record timing out, with room to spare.
constexpr uint64_t kUpgradeTimeBoundUs = 120'000'000;

CampaignRun RunCampaignOnce(uint64_t seed, uint32_t imageBytes = 2048);

}  // namespace qen::test
