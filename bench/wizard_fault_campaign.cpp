// The whole wizard under seeded faults: N runs, each a unit left in a drawn
// state, one to three faults of the unit, the line or the user at drawn
// times (an owner's mistakes among them: the wrong header, a jumper left on,
// a forgotten power cycle, Cancel during an erase, the program closed by a
// power cut and started again, the unit swapped), the test user following
// the screen, and once the faults stop the same user bringing the unit to a
// finished upgrade. The invariants are checked on the simulated unit and the
// log file (tests/campaign). The unit is as strict as a real one, and which
// chip holds the line when both wait is drawn per run.
//
//   wizard_fault_campaign N [--seed S] [--keep-going] [--trace]
//                           [--line-holder=vfd|avr] [--handover=chip|01|ff]
//                           [--as-the-test]
//     N runs from seed S (default 1). Without --keep-going the campaign
//     stops at the first run that breaks an invariant, and its figures are
//     those of the runs made until then; with it every run is made and
//     every failing one counted. --trace prints every page and status line
//     of each run (for replaying one seed); --line-holder fixes which
//     bootloader holds the line when both wait, --handover what the
//     firmware writes into a chip's boot status when it hands the chip over
//     (drawn per unit otherwise); --as-the-test draws and judges as the
//     test's fixed slice does, without the newer mistakes, start states and
//     invariants 8 and 9 (WizardCampaign.h).
//
// A failing seed is printed with the command that replays it alone and,
// for the first few of each invariant, the shortest list of its faults that
// still fails. Exit status 1 when any run broke an invariant.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "tests/support/campaign/WizardCampaign.h"

namespace campaign = qen::test::campaign;

namespace {

unsigned long long U(uint64_t v) {
  return static_cast<unsigned long long>(v);
}

// The list "name n, name n" of counts indexed like names.
template <typename Name>
void PrintCounts(const char* title, const uint64_t* counts, int n, Name name) {
  std::printf("%s:", title);
  for (int i = 0; i < n; ++i) std::printf("%s %s %llu", i ? "," : "", name(i), U(counts[i]));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t runs = 1000, first = 1;
  bool trace = false, keepGoing = false;
  int holder = -1;  // drawn per run
  campaign::CampaignOptions how;
  std::string extra;  // the options a replay repeats
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      first = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg.rfind("--seed=", 0) == 0) {
      first = std::strtoull(argv[i] + 7, nullptr, 10);
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--keep-going") {
      keepGoing = true;
    } else if (arg == "--as-the-test") {
      how.mistakes = false;
      how.newerStarts = false;
      how.newerInvariants = false;
      how.harderUnit = false;
      extra += " " + arg;
    } else if (arg == "--line-holder=vfd" || arg == "--line-holder=avr") {
      holder = arg == "--line-holder=avr" ? 1 : 0;
      extra += " " + arg;
    } else if (arg == "--handover=chip" || arg == "--handover=01" || arg == "--handover=ff") {
      how.handOver = arg == "--handover=chip" ? campaign::HandOver::ChipByte
                     : arg == "--handover=01" ? campaign::HandOver::One
                                              : campaign::HandOver::AllOnes;
      qen::sim::UnitOptions probe;
      if (!campaign::ApplyHandOver(how.handOver, probe)) {
        std::fprintf(stderr, "%s: the simulated unit of this build cannot be told %s\n", argv[0],
                     arg.c_str());
        return 2;
      }
      extra += " " + arg;
    } else if (arg[0] != '-') {
      runs = std::strtoull(argv[i], nullptr, 10);
    } else {
      std::fprintf(stderr,
                   "usage: %s N [--seed S] [--keep-going] [--trace] [--line-holder=vfd|avr] "
                   "[--handover=chip|01|ff] [--as-the-test]\n",
                   argv[0]);
      return 2;
    }
  }

  constexpr int kStarts = static_cast<int>(campaign::StartState::kCount);
  constexpr int kFamilies = static_cast<int>(campaign::StartFamily::kCount);
  constexpr int kShrunkPerInvariant = 3;  // failing runs shrunk per invariant
  uint64_t made = 0, faults = 0, userFaults = 0, finishedWhileFaulty = 0, recoveries = 0;
  uint64_t failed = 0, withJumper = 0, referred = 0;
  uint64_t broke[std::size(campaign::kInvariants) + 1] = {};  // runs, by invariant number
  uint64_t holders[2] = {}, noisy = 0;
  uint64_t starts[kStarts] = {}, referredFrom[kStarts] = {};
  uint64_t families[kFamilies] = {}, referredFamily[kFamilies] = {};
  std::map<std::pair<int, std::string>, uint64_t> causes;  // (family, cause) of referrals
  uint64_t cancelsInErase = 0, restarts = 0, swaps = 0, wrongHeaders = 0, jumpersKept = 0;
  int longestPresses = 0;
  uint64_t longestPressesSeed = 0, longestUs = 0, longestUsSeed = 0;
  const auto hostStart = std::chrono::steady_clock::now();
  for (uint64_t seed = first; seed < first + runs; ++seed) {
    campaign::RunPlan plan = campaign::MakePlan(seed, how);
    if (holder >= 0) {
      plan.options.lineHolder =
          holder == 1 ? qen::sim::LineHolder::AvrFirst : qen::sim::LineHolder::VfdFirst;
    }
    const campaign::RunResult r = campaign::RunOnce(plan, trace);
    ++made;
    ++starts[static_cast<int>(plan.start)];
    ++families[static_cast<int>(campaign::FamilyOf(plan.start))];
    ++holders[plan.options.lineHolder == qen::sim::LineHolder::AvrFirst ? 1 : 0];
    bool noisyLine = false;
    for (const auto& f : plan.faults) {
      ++faults;
      userFaults += f.kind != campaign::FaultEvent::Unit;
      noisyLine |= f.unit.bitErrorsToUnit > 0 || f.unit.bitErrorsToClient > 0;
    }
    noisy += noisyLine;
    cancelsInErase += static_cast<uint64_t>(r.cancelsInErase);
    restarts += static_cast<uint64_t>(r.restarts);
    swaps += static_cast<uint64_t>(r.swaps);
    wrongHeaders += static_cast<uint64_t>(r.wrongHeaders);
    jumpersKept += static_cast<uint64_t>(r.jumpersKept);
    referred += r.referred;
    if (r.referred) {
      ++referredFrom[static_cast<int>(plan.start)];
      ++referredFamily[static_cast<int>(r.family)];
      ++causes[{static_cast<int>(r.family), r.referralCause}];
    }
    finishedWhileFaulty += r.finishedWhileFaulty;
    recoveries += r.recovered;
    withJumper += r.finishedWithJumper;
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
    // The first few failures of an invariant are shrunk; the rest are
    // counted and named, each with its replay.
    bool shrink = false;
    for (const campaign::Invariant i : campaign::Broken(r)) {
      shrink |= broke[campaign::Number(i)]++ < kShrunkPerInvariant;
    }
    std::printf("FAILED %s\n", campaign::DescribePlan(plan).c_str());
    for (const campaign::Violation& v : r.violations) std::printf("  %s\n", v.Describe().c_str());
    if (shrink) {
      const campaign::RunPlan shortest = campaign::Shrink(plan);
      std::printf("  shortest failing fault list: %s\n", campaign::DescribePlan(shortest).c_str());
    }
    std::printf("  replay: %s 1 --seed %llu%s\n", argv[0], U(seed), extra.c_str());
    std::fflush(stdout);
    if (!keepGoing) break;
  }
  const double host =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();

  if (!keepGoing && failed > 0) {
    std::printf(
        "stopped at the first failing run (seed %llu): the figures below are of the %llu runs "
        "made; --keep-going makes all %llu and counts every failing one\n",
        U(first + made - 1), U(made), U(runs));
  }
  std::printf("runs %llu (seeds %llu to %llu), faults injected %llu (%llu of them the user's)\n",
              U(made), U(first), U(first + made - 1), U(faults), U(userFaults));
  std::printf(
      "the user's mistakes that came: Cancels during an erase %llu, restarts after a power cut "
      "%llu (units swapped %llu), jumpers on the wrong header %llu, jumpers left on %llu\n",
      U(cancelsInErase), U(restarts), U(swaps), U(wrongHeaders), U(jumpersKept));
  PrintCounts("start states", starts, kStarts,
              [](int s) { return campaign::StartStateName(static_cast<campaign::StartState>(s)); });
  auto family = [](int f) { return campaign::FamilyName(static_cast<campaign::StartFamily>(f)); };
  PrintCounts("start families", families, kFamilies, family);
  std::printf(
      "line holder when both chips wait: VFD first %llu, AVR first %llu; noisy lines %llu\n",
      U(holders[0]), U(holders[1]), U(noisy));
  std::printf(
      "reached the finished page: %llu while faults were on, %llu after they stopped "
      "(recoveries); sent to a service center: %llu; runs that broke an invariant: %llu\n",
      U(finishedWhileFaulty), U(recoveries), U(referred), U(failed));
  PrintCounts("sent to a service center, by start state", referredFrom, kStarts,
              [](int s) { return campaign::StartStateName(static_cast<campaign::StartState>(s)); });
  PrintCounts("sent to a service center, by the family of the unit at the end", referredFamily,
              kFamilies, family);
  std::printf("sent to a service center, by family and by the state of the unit then:\n");
  for (const auto& [key, n] : causes) {
    std::printf("  %6llu  %s: %s\n", U(n), family(key.first), key.second.c_str());
  }
  std::printf("runs that broke each invariant:");
  for (const campaign::Invariant i : campaign::kInvariants) {
    const int n = campaign::Number(i);
    std::printf("%s %d %s %llu", n == 1 ? "" : ",", n, campaign::ShortName(i), U(broke[n]));
  }
  std::printf("\n");
  std::printf("finished pages shown with a jumper still fitted: %llu\n", U(withJumper));
  std::printf("longest run: %d presses (seed %llu), %.1f s virtual (seed %llu); host time %.1f s\n",
              longestPresses, U(longestPressesSeed), longestUs / 1e6, U(longestUsSeed), host);
  return failed == 0 ? 0 : 1;
}
