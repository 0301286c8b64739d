// Shortest paths the fault campaign found, as fixtures. Each follows the
// wizard from a unit state an earlier run or a service visit left behind,
// watching the unit after every page: no chip may hold a row of the other
// chip's image, and the finished page may show only over both chips done.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/FlowRig.h"
#include "tests/support/campaign/WizardCampaign.h"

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
      removeJumpers |= text == WayOut::kRemoveJumpers ||
                       text == WayOut::NotToldApart(std::nullopt) || text == WayOut::kRemoveJ1;
      cannotTell += text.rfind("The program cannot tell which chip", 0) == 0;
      if (rig_.Shows(str::kProgrammingComplete)) falseFinish |= !rig_.BothUpgraded();
    };
  }
  bool crossed = false;
  bool falseFinish = false;
  bool removeJumpers = false;
  int cannotTell = 0;  // pages that say the chips cannot be told apart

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

// The AVR chip waits in its bootloader, unmarked and holding neither of the
// model's images: held by J1 fitted before the upgrade, or left with a boot
// status this program never writes, or blank. Nothing on the line tells it
// from the VFD chip held by J2, so the VFD stage erases nothing and asks to
// take off the jumpers nobody asked for; the owner who does finishes the
// upgrade, and where no jumper explains it the unit goes to a service center
// with both chips as they were.
struct UntoldCase {
  const char* name;
  bool j1;
  uint8_t avrStatus;
  bool avrBlank;
  bool finishes;
};
void PrintTo(const UntoldCase& c, std::ostream* os) {
  *os << c.name;
}
class AvrWaitsUntold : public ::testing::TestWithParam<UntoldCase> {};

TEST_P(AvrWaitsUntold, TheVfdImageNeverGoesIntoTheAvrChip) {
  const UntoldCase& c = GetParam();
  sim::UnitOptions options = Unit("K430");
  options.vfd.kind = sim::ChipKind::AtmelT89Rd2;
  options.jumperJ1 = c.j1;
  options.avr.bootStatus = c.avrStatus;
  if (c.avrBlank) options.avr.flash = std::vector<uint8_t>{};
  FlowRig rig(options);
  const std::vector<uint8_t> avrBefore = rig.unit.Flash(Chip::Avr);
  const std::vector<uint8_t> vfdBefore = rig.unit.Flash(Chip::Vfd);
  Watch watch(rig, "K430");
  TestUser user(rig);
  rig.Open();
  EXPECT_EQ(user.FollowToTheEnd(), c.finishes);
  EXPECT_FALSE(watch.crossed);
  EXPECT_FALSE(watch.falseFinish);
  EXPECT_TRUE(rig.Logged("Cannot tell which chip answered: not programming it.\n"));
  EXPECT_GE(watch.cannotTell, 1);
  if (c.finishes) {
    EXPECT_TRUE(rig.BothUpgraded());
    EXPECT_FALSE(rig.unit.JumperFitted(Chip::Avr));
  } else {
    EXPECT_TRUE(user.referred);
    EXPECT_EQ(rig.unit.Flash(Chip::Avr), avrBefore);
    EXPECT_EQ(rig.unit.Flash(Chip::Vfd), vfdBefore);
    EXPECT_EQ(watch.cannotTell, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, AvrWaitsUntold,
    ::testing::Values(UntoldCase{"J1FittedBeforeTheUpgrade", true, 0x00, false, true},
                      UntoldCase{"AStatusThisProgramNeverWrites", false, 0xFF, false, false},
                      UntoldCase{"BlankAndUnmarked", false, 0x00, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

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
// cycle: when the chip that answers cannot be told, or the other chip kept
// answering through three power cycles, the page asks to remove them.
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
                             // VFD stage holding its own image, is programmed first, and the
                             // page after it asks for J1 off.
                             JumperCase{"J1AfterTheAvrChipWasDone", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qen::test
