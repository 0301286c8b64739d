// How the wizard's run went, as the wizard knows it: a script reads it as
// the program's exit status.
#pragma once

namespace qen {

enum class RunOutcome {
  Unfinished,  // no upgrade finished since the last search, or none was tried
  Finished,    // the last upgrade reached "Programming complete."
  Cancelled,   // the last upgrade (or search) was cancelled
};

// 0 finished, 2 cancelled, 1 otherwise.
constexpr int ExitStatus(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Finished:
      return 0;
    case RunOutcome::Cancelled:
      return 2;
    case RunOutcome::Unfinished:
      break;
  }
  return 1;
}

}  // namespace qen
