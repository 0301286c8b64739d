// The operations' view of themselves on the wizard window's controls: the
// overall bar, the "Program:" label and bar, "Next >" and the window's
// message boxes.
#pragma once

#include "platform/DialogSurface.h"
#include "serial/OperationUi.h"

namespace qen {

class WindowOperationUi : public OperationUi {
 public:
  explicit WindowOperationUi(DialogSurface& surface) : surface_(surface) {}

  void SetOverallProgress(int position) override;
  void BeginChipPass(const std::string& label) override;
  void SetChipProgress(int percent) override;
  void EndChipPass() override;
  void EnableNext(bool enable) override;
  MbResult MessageBox(const MessageBoxRequest& request) override;

 private:
  DialogSurface& surface_;
};

}  // namespace qen
