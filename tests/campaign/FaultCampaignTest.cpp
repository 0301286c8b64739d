// Seeded random faults from the simulated unit's menu during UpgradeChip:
// whatever happens, a success must be real, nothing may hang and virtual
// time stays bounded. bench/isp_fault_campaign runs thousands of seeds.
#include <gtest/gtest.h>

#include "tests/support/campaign/FaultCampaign.h"

namespace qen {
namespace {

TEST(FaultCampaign, NoFalseSuccessAndBoundedTime) {
  constexpr uint64_t kRuns = 150;
  int faults = 0, successes = 0, failures = 0;
  for (uint64_t seed = 1; seed <= kRuns; ++seed) {
    const test::CampaignRun run = test::RunCampaignOnce(seed);
    ASSERT_TRUE(run.handedOver) << "seed " << seed;
    faults += run.faultInjected;
    EXPECT_FALSE(run.falseSuccess) << "seed " << seed << ": " << run.fault;
    EXPECT_LT(run.upgradeUs, test::kUpgradeTimeBoundUs) << "seed " << seed << ": " << run.fault;
    (run.result == 1 ? successes : failures)++;
  }
  // Both outcomes occur, or the faults (or the checks) are not doing anything.
  EXPECT_EQ(faults, static_cast<int>(kRuns));
  EXPECT_GT(successes, 0);
  EXPECT_GT(failures, 0);
  std::printf("fault campaign: %d runs, %d faults injected, %d upgrades succeeded, %d failed\n",
              static_cast<int>(kRuns), faults, successes, failures);
}

}  // namespace
}  // namespace qen
