// How the run went, for the exit status a script reads: 0 when the last
// upgrade of the run reached "Programming complete.", 2 when it was
// cancelled, 1 otherwise (none finished, or the last one failed). Both
// front ends feed it the instruction box's text whenever that changes.
#pragma once

#include <string>

namespace qen::console {

class RunOutcome {
 public:
  static constexpr int kComplete = 0;
  static constexpr int kOther = 1;
  static constexpr int kCancelled = 2;

  void OnInstruction(const std::string& text);
  int ExitStatus() const { return status_; }

 private:
  int status_ = kOther;
};

}  // namespace qen::console
