#include "console/RunOutcome.h"

#include "services/StringTable.h"

namespace qen::console {

void RunOutcome::OnInstruction(const std::string& text) {
  // A search starts a new upgrade: until it ends, the run has not succeeded.
  if (text == LoadString(str::kSearching)) {
    status_ = kOther;
  } else if (text == LoadString(str::kProgrammingComplete)) {
    status_ = kComplete;
  } else if (text == LoadString(str::kCancelledPage) ||
             text.rfind("Cancelled looking for units", 0) == 0) {
    status_ = kCancelled;
  }
}

}  // namespace qen::console
