// The whole two-chip upgrade through the wizard, on a line that flips bits
// each way, against the same upgrade on a clean line: the owner follows the
// screen (tests/support/FlowRig.h TestUser) until "Programming complete.", on virtual
// time, the simulated unit paced at the true line rate.
//
//   wizard_noisy_line [RUNS] [--chars N]
//     RUNS noisy runs (default 5, seeds 1..RUNS); one bit flipped in N
//     characters each way (default 2000)
//
// Per run: whether both chips were programmed and verified (read from the
// simulated unit), the presses it took, stages that had to be run again,
// records sent again, and the virtual time against the clean run. Exit status 1 when a run did not
// finish.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/FlowRig.h"

namespace {

using qen::test::FlowRig;
using qen::test::TestUser;

struct Run {
  bool finished = false;
  int presses = 0;
  int stagesRun = 0;
  int resent = 0;
  uint64_t virtualUs = 0;
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

Run Upgrade(double bitProbability, uint64_t seed) {
  qen::sim::UnitOptions options = qen::test::Unit();
  options.faults.seed = seed;
  options.faults.bitErrorsToUnit = bitProbability;
  options.faults.bitErrorsToClient = bitProbability;
  FlowRig rig(options, /*pacing=*/true);
  TestUser user(rig);
  rig.Open();
  Run r;
  r.finished = user.FollowToTheEnd(60) && rig.BothUpgraded();
  r.presses = user.presses;
  r.virtualUs = rig.clock.NowUs();
  const std::string status = rig.Status();
  r.stagesRun = Count(status, "Upgrading Model \"");
  r.resent = Count(status, "Resending ");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double chars = 2000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--chars") == 0 && i + 1 < argc) {
      chars = std::strtod(argv[++i], nullptr);
    } else if (argv[i][0] != '-') {
      runs = std::atoi(argv[i]);
    } else {
      std::fprintf(stderr, "usage: %s [RUNS] [--chars N]\n", argv[0]);
      return 2;
    }
  }
  const Run clean = Upgrade(0, 1);
  std::printf("clean line: %s, %d presses, %d stages run, %.1f s virtual\n",
              clean.finished ? "both chips programmed and verified" : "NOT FINISHED", clean.presses,
              clean.stagesRun, clean.virtualUs / 1e6);
  std::printf("noisy line: 1 bit in %.0f characters flipped each way\n", chars);
  int finished = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    const Run r = Upgrade(1.0 / (8 * chars), static_cast<uint64_t>(seed));
    finished += r.finished;
    std::printf(
        "  seed %d: %s, %d presses, %d stages run, records resent %d; %.1f s virtual (%.3f x "
        "clean)\n",
        seed, r.finished ? "both chips programmed and verified" : "NOT FINISHED", r.presses,
        r.stagesRun, r.resent, r.virtualUs / 1e6,
        static_cast<double>(r.virtualUs) / static_cast<double>(clean.virtualUs));
  }
  std::printf("finished: %d of %d\n", finished, runs);
  return clean.finished && finished == runs ? 0 : 1;
}
