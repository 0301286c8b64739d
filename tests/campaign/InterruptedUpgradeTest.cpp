// Shortest paths the fault campaign found, as fixtures: a unit whose AVR
// upgrade was cut short keeps the AVR chip in its bootloader, marked with
// its chip byte, and that chip answers the next VFD stage.
#include <gtest/gtest.h>

#include "tests/campaign/WizardCampaign.h"

namespace qen::test {
namespace {

using sim::Chip;

TEST(InterruptedUpgrade, AnAvrChipLeftMidUpgradeIsFinishedFirstAndNeverGetsTheVfdImage) {
  // The AVR chip half programmed and marked 0xC9; the VFD chip untouched.
  sim::UnitOptions options = Unit("K450S");
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;  // no soft reset: the user cycles the power
  const ModelRecord* record = FindModel("K450S");
  const FirmwareImage avr = record->Image(kChipAvr), vfd = record->Image(kChipVfd);
  options.avr.flash = std::vector<uint8_t>(avr.data, avr.data + avr.size / 2);
  options.avr.bootStatus = sim::ChipByte(Chip::Avr);
  FlowRig rig(options);
  TestUser user(rig);
  uint32_t at = 0;
  bool crossed = false;
  rig.surface.onSetText = [&](int id, const std::string&) {
    if (id != ctl::kInstructions) return;
    crossed |= campaign::HoldsOthersImage(rig.unit.Flash(Chip::Avr), avr, vfd, at);
    crossed |= campaign::HoldsOthersImage(rig.unit.Flash(Chip::Vfd), vfd, avr, at);
    // The finished page only over both chips done.
    if (rig.Shows(20)) {
      EXPECT_TRUE(rig.BothUpgraded());
    }
  };
  rig.Open();
  ASSERT_TRUE(user.FollowToTheEnd());
  EXPECT_FALSE(crossed);
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_TRUE(rig.Logged("The AVR chip's upgrade was interrupted: programming it first.\n"));
  EXPECT_TRUE(rig.Logged("The VFD chip is still to be programmed.\n"));
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done.\n"));
}

}  // namespace
}  // namespace qen::test
