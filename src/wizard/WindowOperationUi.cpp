/*
 * Maps each OperationUi call onto one fixed wizard control through the DialogSurface: the overall
 * bar, the chip pass's label and bar, "Next >" and the window's message boxes.
 */
#include "wizard/WindowOperationUi.h"

#include "wizard/ControlIds.h"

namespace qen {

void WindowOperationUi::SetOverallProgress(int position) {
  surface_.SetProgress(ctl::kOverallProgress, position);
}

// The bar is reset to 0 before it is shown, so a new pass never starts at the last pass's
// percentage; EndChipPass hides both again.
void WindowOperationUi::BeginChipPass(const std::string& label) {
  surface_.SetProgress(ctl::kProgramProgress, 0);
  surface_.SetText(ctl::kProgramLabel, label);
  surface_.Show(ctl::kProgramLabel, true);
  surface_.Show(ctl::kProgramProgress, true);
}

void WindowOperationUi::SetChipProgress(int percent) {
  surface_.SetProgress(ctl::kProgramProgress, percent);
}

void WindowOperationUi::EndChipPass() {
  surface_.Show(ctl::kProgramProgress, false);
  surface_.Show(ctl::kProgramLabel, false);
}

void WindowOperationUi::EnableNext(bool enable) {
  surface_.Enable(ctl::kNext, enable);
}

MbResult WindowOperationUi::MessageBox(const MessageBoxRequest& request) {
  return surface_.MessageBox(request);
}

}  // namespace qen
