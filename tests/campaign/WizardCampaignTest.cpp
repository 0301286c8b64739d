// A fixed slice of the whole-wizard fault campaign (the benchmark runs it
// by the thousand): the same seeds every time, so a run that breaks an
// invariant is a regression, replayed alone with
//   bench/wizard_fault_campaign 1 --seed S --trace
#include <gtest/gtest.h>

#include "tests/campaign/WizardCampaign.h"

namespace qen::test::campaign {
namespace {

// Where the unit starts with the AVR chip waiting in its bootloader, not
// marked with its chip byte (J1 fitted, erased, or a boot status this
// program never writes) and holding nothing of the model's images, the VFD
// stage's chip cannot be told from it: nothing on the line says which chip
// answers. The VFD image may go into the AVR chip there (the AVR stage then
// finds it, programs the AVR image over it and goes back to the VFD chip),
// so on these runs every invariant but the fifth is held.
bool AvrWaitsUnmarked(const RunPlan& plan) {
  const sim::ChipOptions& avr = plan.options.avr;
  if (avr.bootStatus == sim::ChipByte(sim::Chip::Avr)) return false;
  return plan.options.jumperJ1 || avr.bootStatus != 0 || (avr.flash && avr.flash->empty());
}

// Three hundred seeds in slices of thirty, so that they run side by side
// and each stays well within the time-out under the sanitizers, where the
// build asks for fewer (tests/campaign/extra.cmake).
#ifndef QEN_CAMPAIGN_SEEDS
#define QEN_CAMPAIGN_SEEDS 300
#endif
constexpr uint64_t kSeeds = QEN_CAMPAIGN_SEEDS;
constexpr uint64_t kSliceSeeds = 30;
class WizardCampaign : public ::testing::TestWithParam<uint64_t> {};

TEST_P(WizardCampaign, FixedSliceKeepsEveryInvariant) {
  const uint64_t first = GetParam();
  int unmarkedRuns = 0, finished = 0;
  for (uint64_t seed = first; seed < first + kSliceSeeds; ++seed) {
    const RunPlan plan = MakePlan(seed);
    const RunResult r = RunOnce(plan);
    const bool unmarked = AvrWaitsUnmarked(plan);
    unmarkedRuns += unmarked;
    finished += r.finishedWhileFaulty || r.recovered;
    for (const std::string& v : r.violations) {
      if (unmarked && v.rfind("invariant 5", 0) == 0) continue;
      ADD_FAILURE() << DescribePlan(plan) << "\n" << v;
    }
  }
  // Every run of the slice reaches the finished page once the faults stop.
  EXPECT_EQ(finished, static_cast<int>(kSliceSeeds));
  std::printf("seeds %llu to %llu: %d finished, %d with the AVR chip waiting unmarked\n",
              static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(first + kSliceSeeds - 1), finished, unmarkedRuns);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WizardCampaign,
                         ::testing::Range<uint64_t>(1, kSeeds + 1, kSliceSeeds));

}  // namespace
}  // namespace qen::test::campaign
