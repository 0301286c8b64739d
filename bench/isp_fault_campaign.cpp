// The fault campaign at scale: for each seed, a simulated unit, its chip
// handed to the bootloader, one random fault from the unit's menu switched
// on, then UpgradeChip in virtual time. Counts runs, faults injected,
// successes and false successes (a result of 1 while the chip does not hold
// the image with boot status 0; must be 0), and the longest upgrade in
// virtual time.
//
//   isp_fault_campaign [runs] [first seed]      (default 5000 runs from seed 1)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/support/campaign/FaultCampaign.h"

int main(int argc, char** argv) {
  const uint64_t runs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5000;
  const uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  uint64_t faults = 0, successes = 0, falseSuccesses = 0, notHandedOver = 0, overBound = 0;
  uint64_t longestUs = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t seed = first; seed < first + runs; ++seed) {
    const qen::test::CampaignRun run = qen::test::RunCampaignOnce(seed);
    if (!run.handedOver) {
      ++notHandedOver;
      continue;
    }
    faults += run.faultInjected;
    successes += run.result == 1;
    if (run.falseSuccess) {
      ++falseSuccesses;
      std::printf("FALSE SUCCESS seed %llu: %s\n", static_cast<unsigned long long>(seed),
                  run.fault.c_str());
    }
    if (run.upgradeUs >= qen::test::kUpgradeTimeBoundUs) ++overBound;
    if (run.upgradeUs > longestUs) longestUs = run.upgradeUs;
  }
  const double host =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("runs %llu, faults injected %llu, upgrades succeeded %llu, false successes %llu\n",
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(faults),
              static_cast<unsigned long long>(successes),
              static_cast<unsigned long long>(falseSuccesses));
  std::printf(
      "longest upgrade %.1f s virtual (bound %.0f s, over it: %llu); not synchronised: %llu;"
      " host time %.2f s\n",
      longestUs / 1e6, qen::test::kUpgradeTimeBoundUs / 1e6,
      static_cast<unsigned long long>(overBound), static_cast<unsigned long long>(notHandedOver),
      host);
  return falseSuccesses == 0 && notHandedOver == 0 && overBound == 0 ? 0 : 1;
}
