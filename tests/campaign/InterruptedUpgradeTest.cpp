// Shortest paths the fault campaign found, as fixtures. Each follows the
// wizard from a unit state an earlier run or a service visit left behind,
// watching the unit after every page: no chip may hold a row of the other
// chip's image, and the finished page may show only over both chips done.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/campaign/WizardCampaign.h"

namespace qen::test {
namespace {

using sim::Chip;

// Watches the unit whenever the instruction box changes.
struct Watch {
  Watch(FlowRig& rig, const std::string& model) : rig_(rig) {
    const ModelRecord* record = FindModel(model.c_str());
    vfd_ = record->Image(qen::Chip::Vfd);
    avr_ = record->Image(qen::Chip::Avr);
    rig.surface.onSetText = [this](int id, const std::string& text) {
      if (id != ctl::kInstructions) return;
      uint32_t at = 0;
      crossed |= campaign::HoldsOthersImage(rig_.unit.Flash(Chip::Avr), avr_, vfd_, at);
      crossed |= campaign::HoldsOthersImage(rig_.unit.Flash(Chip::Vfd), vfd_, avr_, at);
      removeJumpers |= text == StepMachine::kRemoveJumpers;
      if (rig_.Shows(str::kProgrammingComplete)) falseFinish |= !rig_.BothUpgraded();
    };
  }
  bool crossed = false;
  bool falseFinish = false;
  bool removeJumpers = false;

 private:
  FlowRig& rig_;
  FirmwareImage vfd_, avr_;
};

TEST(InterruptedUpgrade, AnAvrChipLeftMidUpgradeIsFinishedFirstAndNeverGetsTheVfdImage) {
  // The AVR chip half programmed and marked 0xC9; the VFD chip untouched.
  sim::UnitOptions options = Unit("K450S");
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;  // no soft reset: the user cycles the power
  const FirmwareImage avr = FindModel("K450S")->Image(qen::Chip::Avr);
  options.avr.flash = std::vector<uint8_t>(avr.data, avr.data + avr.size / 2);
  options.avr.bootStatus = sim::ChipByte(Chip::Avr);
  FlowRig rig(options);
  Watch watch(rig, "K450S");
  TestUser user(rig);
  rig.Open();
  ASSERT_TRUE(user.FollowToTheEnd());
  EXPECT_FALSE(watch.crossed);
  EXPECT_FALSE(watch.falseFinish);
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_TRUE(rig.Logged("The AVR chip's upgrade was interrupted: programming it first.\n"));
  EXPECT_TRUE(rig.Logged("The VFD chip is still to be programmed.\n"));
  EXPECT_TRUE(rig.Logged("Programming K450S VFD done.\n"));
}

TEST(InterruptedUpgrade, AForgottenPowerCycleAfterTheAvrChipWentFirstIsAskedForAgain) {
  // A Philips AVR chip keeps no mark once programmed: without the power
  // cycle it waits in its bootloader, unmarked, and answers the VFD stage.
  sim::UnitOptions options = Unit("K450");
  options.avr.kind = sim::ChipKind::Philips;
  options.avr.flash = std::vector<uint8_t>{};
  options.avr.bootStatus = sim::ChipByte(Chip::Avr);
  FlowRig rig(options);
  Watch watch(rig, "K450");
  rig.Open();
  rig.Next();  // the search finds no firmware to answer
  rig.Choose("K450");
  rig.Next();
  ASSERT_TRUE(rig.Shows(str::kPowerCyclePrompt));
  ASSERT_TRUE(rig.Holds(Chip::Avr));
  rig.Next();  // without the power cycle
  EXPECT_TRUE(rig.Shows(str::kPowerCyclePrompt));
  EXPECT_TRUE(
      rig.Logged("The chip that answered holds the other chip's image: not programming it.\n"));
  EXPECT_TRUE(rig.Holds(Chip::Avr));
  TestUser user(rig);
  ASSERT_TRUE(user.FollowToTheEnd());
  EXPECT_FALSE(watch.crossed);
  EXPECT_FALSE(watch.falseFinish);
  EXPECT_TRUE(rig.BothUpgraded());
}

TEST(InterruptedUpgrade, AVfdImageFoundInTheAvrChipSendsTheFlowBackToTheVfdChip) {
  // The AVR chip waits in its bootloader with a boot status this program
  // never writes and older firmware: nothing on the line tells it from the
  // VFD chip, and the VFD stage programs it. The AVR stage finds the VFD
  // image there, so the finished page waits for the VFD chip's own turn.
  sim::UnitOptions options = Unit("K430");
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;
  options.avr.bootStatus = 0xFF;
  FlowRig rig(UnitAsBefore(options));
  Watch watch(rig, "K430");
  TestUser user(rig);
  rig.Open();
  ASSERT_TRUE(user.FollowToTheEnd());
  EXPECT_FALSE(watch.falseFinish);
  EXPECT_TRUE(rig.Logged("The VFD image was found in the AVR chip.\n"));
  EXPECT_TRUE(rig.Logged("The VFD chip is still to be programmed.\n"));
  EXPECT_TRUE(rig.BothUpgraded());
}

struct JumperCase {
  const char* name;
  bool j1, j2;
  bool avrDone;  // the AVR chip already holds the model's image, boot status 0
};
void PrintTo(const JumperCase& c, std::ostream* os) {
  *os << c.name;
}

class JumperLeftFitted : public ::testing::TestWithParam<JumperCase> {};

// A jumper left fitted holds its chip in its bootloader through every power
// cycle: after the wrong chip answered twice, the page asks to remove them.
TEST_P(JumperLeftFitted, ThePageAsksToRemoveItAndTheUpgradeFinishes) {
  const JumperCase& c = GetParam();
  sim::UnitOptions options = Unit("K460");
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;
  options.jumperJ1 = c.j1;
  options.jumperJ2 = c.j2;
  if (c.avrDone) {
    const FirmwareImage avr = FindModel("K460")->Image(qen::Chip::Avr);
    options.avr.flash = std::vector<uint8_t>(avr.data, avr.data + avr.size);
  }
  FlowRig rig(options);
  Watch watch(rig, "K460");
  TestUser user(rig);
  rig.Open();
  ASSERT_TRUE(user.FollowToTheEnd());
  EXPECT_TRUE(watch.removeJumpers);
  EXPECT_FALSE(watch.crossed);
  EXPECT_FALSE(watch.falseFinish);
  EXPECT_TRUE(rig.BothUpgraded());
  EXPECT_FALSE(rig.unit.JumperFitted(Chip::Vfd));
}

INSTANTIATE_TEST_SUITE_P(Jumpers, JumperLeftFitted,
                         ::testing::Values(
                             // The VFD chip answers the AVR stage after every power cycle.
                             JumperCase{"J2", false, true, false},
                             // Then, with J2 off, the AVR chip held by J1 answers with boot
                             // status 0 and is told from the VFD chip by what it holds.
                             JumperCase{"J1AndJ2", true, true, false},
                             // J1 from an AVR recovery that finished: the AVR chip answers the
                             // VFD stage holding its own image.
                             JumperCase{"J1AfterTheAvrChipWasDone", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qen::test
