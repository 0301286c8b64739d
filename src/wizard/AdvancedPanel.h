// The advanced panel of god mode: programming one chip by hand from the
// library or a HEX file, the maintenance actions, and "Test2".
#pragma once

#include <string>

namespace qen {

class UpgradeDialog;

class AdvancedPanel {
 public:
  explicit AdvancedPanel(UpgradeDialog& dialog) : dialog_(dialog) {}

  // "-> Adv": leaves the wizard for the panel.
  void OnAdvanced();
  // The panel's own buttons, by control id; others are ignored.
  void OnCommand(int id);

 private:
  UpgradeDialog& dialog_;
};

}  // namespace qen
