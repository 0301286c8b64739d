// A fixed slice of the whole-wizard fault campaign (the benchmark runs it
// by the thousand): the same seeds every time, so a run that breaks an
// invariant is a regression, replayed alone with
//   bench/wizard_fault_campaign 1 --seed S --as-the-test --trace
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/support/campaign/WizardCampaign.h"

namespace qen::test::campaign {
namespace {

// Three hundred seeds in slices of thirty, so that they run side by side
// and each stays well within the time-out under the sanitizers, where the
// build asks for fewer (tests/campaign/CMakeLists.txt).
#ifndef QEN_CAMPAIGN_SEEDS
#define QEN_CAMPAIGN_SEEDS 300
#endif
constexpr uint64_t kSeeds = QEN_CAMPAIGN_SEEDS;
constexpr uint64_t kSliceSeeds = 30;
// This slice draws the parts the campaign has always drawn, with the
// invariants it has always checked; the full campaign's slice follows.
CampaignOptions SliceOptions() {
  CampaignOptions how;
  how.mistakes = false;
  how.newerStarts = false;
  how.newerInvariants = false;
  how.harderUnit = false;
  return how;
}
class WizardCampaign : public ::testing::TestWithParam<uint64_t> {};

TEST_P(WizardCampaign, FixedSliceKeepsEveryInvariant) {
  const uint64_t first = GetParam();
  int finished = 0, referred = 0;
  for (uint64_t seed = first; seed < first + kSliceSeeds; ++seed) {
    const RunPlan plan = MakePlan(seed, SliceOptions());
    const RunResult r = RunOnce(plan);
    finished += r.finishedWhileFaulty || r.recovered;
    referred += r.referred;
    for (const Violation& v : r.violations) {
      ADD_FAILURE() << DescribePlan(plan) << "\n" << v.Describe();
    }
  }
  // Every run of the slice reaches the finished page once the faults stop,
  // or the service-center page where the chips cannot be told apart (which
  // the run checks against the unit).
  EXPECT_EQ(finished + referred, static_cast<int>(kSliceSeeds));
  std::printf("seeds %llu to %llu: %d finished, %d sent to a service center\n",
              static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(first + kSliceSeeds - 1), finished, referred);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WizardCampaign,
                         ::testing::Range<uint64_t>(1, kSeeds + 1, kSliceSeeds));

// The campaign as the benchmark runs it, every part drawn (the user's newer
// mistakes, the newer starts, the harder unit, invariants 8 and 9), once
// for each value the firmware may write into a chip it hands over: fewer
// seeds, in slices of ten.
#ifndef QEN_FULL_CAMPAIGN_SEEDS
#define QEN_FULL_CAMPAIGN_SEEDS 100
#endif
constexpr uint64_t kFullSliceSeeds = 10;
// As the benchmark's --handover names it, for the tests' names.
std::string HandOverName(HandOver h) {
  return h == HandOver::One ? "01" : h == HandOver::AllOnes ? "ff" : "chip";
}
class FullCampaign : public ::testing::TestWithParam<std::tuple<HandOver, uint64_t>> {};

TEST_P(FullCampaign, SliceKeepsEveryInvariant) {
  CampaignOptions how;
  how.handOver = std::get<0>(GetParam());
  const uint64_t first = std::get<1>(GetParam());
  for (uint64_t seed = first; seed < first + kFullSliceSeeds; ++seed) {
    const RunPlan plan = MakePlan(seed, how);
    for (const Violation& v : RunOnce(plan).violations) {
      ADD_FAILURE() << DescribePlan(plan) << "\n" << v.Describe();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, FullCampaign,
    ::testing::Combine(::testing::Values(HandOver::ChipByte, HandOver::One, HandOver::AllOnes),
                       ::testing::Range<uint64_t>(1, QEN_FULL_CAMPAIGN_SEEDS + 1, kFullSliceSeeds)),
    [](const auto& info) {
      const uint64_t first = std::get<1>(info.param);
      return "HandOver_" + HandOverName(std::get<0>(info.param)) + "_Seeds" +
             std::to_string(first) + "To" + std::to_string(first + kFullSliceSeeds - 1);
    });

// Runs of the whole campaign that once broke an invariant, with all its
// parts drawn: each is the smallest known case of its fault.
struct FoundRun {
  uint64_t seed;
  HandOver handOver;
  const char* fault;
};
void PrintTo(const FoundRun& r, std::ostream* os) {
  *os << "seed " << r.seed << ": " << r.fault;
}
class FoundByTheCampaign : public ::testing::TestWithParam<FoundRun> {};

TEST_P(FoundByTheCampaign, KeepsEveryInvariant) {
  CampaignOptions how;
  how.handOver = GetParam().handOver;
  const RunPlan plan = MakePlan(GetParam().seed, how);
  const RunResult r = RunOnce(plan);
  for (const Violation& v : r.violations) {
    ADD_FAILURE() << DescribePlan(plan) << "\n" << v.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, FoundByTheCampaign,
    ::testing::Values(
        // Cut after the VFD command went out: the chip waited marked, with no
        // word of the command in the journal.
        FoundRun{2362, HandOver::ChipByte, "power cut after the unit command"},
        // J1 fitted from the start and J2 asked for: the finished page came
        // for a moment before the chip J1 held was caught.
        FoundRun{2721, HandOver::ChipByte, "finished page with a jumper fitted"},
        // Another tool's VFD byte in the AVR chip, the VFD chip upgraded:
        // the AVR stage said "the other chip's upgrade" over and over.
        FoundRun{4295, HandOver::One, "the other chip's byte after its upgrade finished"}),
    [](const auto& info) {
      return "Seed" + std::to_string(info.param.seed) + "_HandOver_" +
             HandOverName(info.param.handOver);
    });

}  // namespace
}  // namespace qen::test::campaign
