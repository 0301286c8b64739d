// The whole wizard under seeded faults: N runs, each a unit left in a drawn
// state, one to three faults of the unit, the line or the user at drawn
// times, the test user following the screen, and once the faults stop the
// same user bringing the unit to a finished upgrade. The invariants are
// checked on the simulated unit and the log file (tests/campaign). The unit
// is as strict as a real one, and which chip holds the line when both wait
// is drawn per run.
//
//   wizard_fault_campaign N [--seed S] [--trace] [--line-holder=vfd|avr]
//     N runs from seed S (default 1); --trace prints every page and status
//     line of each run (for replaying one seed); --line-holder fixes which
//     bootloader holds the line when both wait (drawn per run otherwise)
//
// A failing seed is printed with the command that replays it alone and the
// shortest list of its faults that still fails. Exit status 1 when any run
// broke an invariant.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "tests/support/campaign/WizardCampaign.h"

namespace campaign = qen::test::campaign;

int main(int argc, char** argv) {
  uint64_t runs = 1000, first = 1;
  bool trace = false;
  int holder = -1;  // drawn per run
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      first = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
      first = std::strtoull(argv[i] + 7, nullptr, 10);
    } else if (std::strcmp(argv[i], "--trace") == 0) {
      trace = true;
    } else if (std::strcmp(argv[i], "--line-holder=vfd") == 0) {
      holder = 0;
    } else if (std::strcmp(argv[i], "--line-holder=avr") == 0) {
      holder = 1;
    } else if (argv[i][0] != '-') {
      runs = std::strtoull(argv[i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s N [--seed S] [--trace] [--line-holder=vfd|avr]\n", argv[0]);
      return 2;
    }
  }

  uint64_t faults = 0, userFaults = 0, finishedWhileFaulty = 0, recoveries = 0, failed = 0;
  uint64_t withJumper = 0, referred = 0;
  uint64_t violations[std::size(campaign::kInvariants) + 1] = {};  // by number
  uint64_t holders[2] = {}, noisy = 0;
  uint64_t referredFrom[static_cast<int>(campaign::StartState::kCount)] = {};
  int longestPresses = 0;
  uint64_t longestPressesSeed = 0, longestUs = 0, longestUsSeed = 0;
  uint64_t starts[static_cast<int>(campaign::StartState::kCount)] = {};
  const char* holderOption =
      holder < 0 ? "" : (holder == 1 ? " --line-holder=avr" : " --line-holder=vfd");
  const auto hostStart = std::chrono::steady_clock::now();
  for (uint64_t seed = first; seed < first + runs; ++seed) {
    campaign::RunPlan plan = campaign::MakePlan(seed);
    if (holder >= 0) {
      plan.options.lineHolder =
          holder == 1 ? qen::sim::LineHolder::AvrFirst : qen::sim::LineHolder::VfdFirst;
    }
    const campaign::RunResult r = campaign::RunOnce(plan, trace);
    ++starts[static_cast<int>(plan.start)];
    ++holders[plan.options.lineHolder == qen::sim::LineHolder::AvrFirst ? 1 : 0];
    bool noisyLine = false;
    for (const auto& f : plan.faults) {
      ++faults;
      userFaults += f.kind != campaign::FaultEvent::Unit;
      noisyLine |= f.unit.bitErrorsToUnit > 0 || f.unit.bitErrorsToClient > 0;
    }
    noisy += noisyLine;
    referred += r.referred;
    if (r.referred) ++referredFrom[static_cast<int>(plan.start)];
    finishedWhileFaulty += r.finishedWhileFaulty;
    recoveries += r.recovered;
    withJumper += r.finishedWithJumper;
    if (r.finishedWithJumper) {
      std::printf("finished page shown with a jumper fitted: %s\n  replay: %s 1 --seed %llu%s\n",
                  campaign::DescribePlan(plan).c_str(), argv[0],
                  static_cast<unsigned long long>(seed), holderOption);
    }
    if (r.presses > longestPresses) {
      longestPresses = r.presses;
      longestPressesSeed = seed;
    }
    if (r.virtualUs > longestUs) {
      longestUs = r.virtualUs;
      longestUsSeed = seed;
    }
    if (!r.Failed()) continue;
    ++failed;
    for (const campaign::Violation& v : r.violations) ++violations[campaign::Number(v.invariant)];
    std::printf("FAILED %s\n", campaign::DescribePlan(plan).c_str());
    for (const campaign::Violation& v : r.violations) std::printf("  %s\n", v.Describe().c_str());
    const campaign::RunPlan shortest = campaign::Shrink(plan);
    std::printf("  shortest failing fault list: %s\n", campaign::DescribePlan(shortest).c_str());
    std::printf("  replay: %s 1 --seed %llu%s\n", argv[0], static_cast<unsigned long long>(seed),
                holderOption);
    std::fflush(stdout);
  }
  const double host =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();

  std::printf("runs %llu (seeds %llu to %llu), faults injected %llu (%llu of them the user's)\n",
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(first + runs - 1),
              static_cast<unsigned long long>(faults), static_cast<unsigned long long>(userFaults));
  std::printf("start states:");
  for (int s = 0; s < static_cast<int>(campaign::StartState::kCount); ++s) {
    std::printf(" %s %llu%s", campaign::StartStateName(static_cast<campaign::StartState>(s)),
                static_cast<unsigned long long>(starts[s]),
                s + 1 < static_cast<int>(campaign::StartState::kCount) ? "," : "\n");
  }
  std::printf(
      "line holder when both chips wait: VFD first %llu, AVR first %llu; noisy lines %llu\n",
      static_cast<unsigned long long>(holders[0]), static_cast<unsigned long long>(holders[1]),
      static_cast<unsigned long long>(noisy));
  std::printf(
      "reached the finished page: %llu while faults were on, %llu after they stopped "
      "(recoveries); sent to a service center (chips that cannot be told apart): %llu; runs "
      "that broke an invariant: %llu\n",
      static_cast<unsigned long long>(finishedWhileFaulty),
      static_cast<unsigned long long>(recoveries), static_cast<unsigned long long>(referred),
      static_cast<unsigned long long>(failed));
  std::printf("sent to a service center, by start state:");
  for (int s = 0; s < static_cast<int>(campaign::StartState::kCount); ++s) {
    std::printf(" %s %llu%s", campaign::StartStateName(static_cast<campaign::StartState>(s)),
                static_cast<unsigned long long>(referredFrom[s]),
                s + 1 < static_cast<int>(campaign::StartState::kCount) ? "," : "\n");
  }
  std::printf("violations:");
  for (const campaign::Invariant i : campaign::kInvariants) {
    const int n = campaign::Number(i);
    std::printf("%s %d %s %llu", n == 1 ? "" : ",", n, campaign::ShortName(i),
                static_cast<unsigned long long>(violations[n]));
  }
  std::printf("\n");
  std::printf("finished pages shown with a jumper still fitted: %llu\n",
              static_cast<unsigned long long>(withJumper));
  std::printf("longest run: %d presses (seed %llu), %.1f s virtual (seed %llu); host time %.1f s\n",
              longestPresses, static_cast<unsigned long long>(longestPressesSeed), longestUs / 1e6,
              static_cast<unsigned long long>(longestUsSeed), host);
  return failed == 0 ? 0 : 1;
}
