#include "wizard/AdvancedPanel.h"

#include "wizard/ControlIds.h"
#include "wizard/UpgradeDialog.h"
#include "wizard/WizardControls.h"

namespace qen {

void AdvancedPanel::OnAdvanced() {
  dialog_.Steps().Restart();
  dialog_.ShowControls(kAdvancedControls.data(), static_cast<int>(kAdvancedControls.size()));
  dialog_.Surface().Show(ctl::kInstructions, false);
  dialog_.Surface().Enable(ctl::kNext, true);
}

void AdvancedPanel::OnCommand(int) {
  // Programming by hand, browsing for HEX files and "Test2" come with the
  // advanced-panel work; until then the panel's buttons do nothing.
}

}  // namespace qen
