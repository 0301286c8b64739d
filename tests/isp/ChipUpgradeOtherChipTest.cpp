// A chip that answers marked with the other chip's byte is the other chip,
// left in its bootloader by an interrupted upgrade: its flash is not for
// this image, so nothing is erased or written.
#include <gtest/gtest.h>

#include <algorithm>

#include "isp/ChipUpgrade.h"
#include "tests/isp/SimRig.h"

namespace qen::test {
namespace {

using sim::Chip;

struct OtherChipCase {
  const char* name;
  Chip waiting;      // the chip left in its bootloader, marked with its byte
  Chip programming;  // the chip the stage means to program
  bool refused;
};
void PrintTo(const OtherChipCase& c, std::ostream* os) {
  *os << c.name;
}

class OtherChipAnswers : public ::testing::TestWithParam<OtherChipCase> {};

TEST_P(OtherChipAnswers, ItsFlashIsLeftAlone) {
  const OtherChipCase& c = GetParam();
  SimRig rig;
  // The running firmware hands the chip over, marking it with its chip byte,
  // as an upgrade of that chip does before it is interrupted.
  ASSERT_TRUE(rig.HandOver(c.waiting));
  ASSERT_EQ(rig.unit.BootStatus(c.waiting), sim::ChipByte(c.waiting));
  const std::vector<uint8_t> before = rig.unit.Flash(c.waiting);
  const std::vector<uint8_t> image = TestImage(256, 3);

  const int result =
      ChipUpgrade(rig.ctx).UpgradeChip(image.data(), 256, sim::ChipByte(c.programming), 6);
  const auto lines = rig.LinesWithoutPauses();
  const std::string refusal = std::string("The chip that answered is marked 0x") +
                              (c.waiting == Chip::Vfd ? "CA" : "C9") +
                              ", the other chip's upgrade: not programming it.\n";
  const bool logged = std::find(lines.begin(), lines.end(), refusal) != lines.end();
  if (c.refused) {
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(logged);
    EXPECT_EQ(rig.unit.Flash(c.waiting), before);
    EXPECT_EQ(rig.unit.BootStatus(c.waiting), sim::ChipByte(c.waiting));
  } else {
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(logged);
    EXPECT_TRUE(rig.Holds(c.waiting, image));
    EXPECT_EQ(rig.unit.BootStatus(c.waiting), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, OtherChipAnswers,
    ::testing::Values(OtherChipCase{"AvrWaitsVfdStage", Chip::Avr, Chip::Vfd, true},
                      OtherChipCase{"VfdWaitsAvrStage", Chip::Vfd, Chip::Avr, true},
                      OtherChipCase{"VfdWaitsVfdStage", Chip::Vfd, Chip::Vfd, false},
                      OtherChipCase{"AvrWaitsAvrStage", Chip::Avr, Chip::Avr, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qen::test
