// The older flow behind the "Test" button of god mode: one step per press,
// with its own texts and checks.
#pragma once

namespace qen {

class UpgradeDialog;

class TestFlow {
 public:
  explicit TestFlow(UpgradeDialog& dialog) : dialog_(dialog) {}

  void OnTest();

 private:
  [[maybe_unused]] UpgradeDialog& dialog_;
};

}  // namespace qen
