// What the operations below the wizard show of themselves: the overall
// progress bar, the chip's progress bar with its pass label, whether
// "Next >" can be pressed, and message boxes. The wizard realises it on its
// window's controls; the operations never know a control.
#pragma once

#include <string>

#include "platform/DialogSurface.h"

namespace qen {

class OperationUi {
 public:
  virtual ~OperationUi() = default;

  // Overall progress of the upgrade, 0 to 100.
  virtual void SetOverallProgress(int position) = 0;

  // One pass over the chip ("Programming:", "Verifying:"): the chip's bar
  // starts at 0 with the label beside it, both shown until the pass ends.
  virtual void BeginChipPass(const std::string& label) = 0;
  virtual void SetChipProgress(int percent) = 0;
  virtual void EndChipPass() = 0;

  // "Next >" is disabled while the unit is searched for.
  virtual void EnableNext(bool enable) = 0;

  virtual MbResult MessageBox(const MessageBoxRequest& request) = 0;
};

}  // namespace qen
