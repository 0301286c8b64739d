// A chip that answers marked with the other chip's byte is the other chip,
// left in its bootloader by an interrupted upgrade: its flash is not for
// this image, so nothing is erased or written. Unmarked, what it holds
// tells: the start of the other chip's image makes it the other chip too.
#include <gtest/gtest.h>

#include <algorithm>

#include "isp/BootloaderRecords.h"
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

  const int result = ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 256},
                                                      test::SimRig::ClientChip(c.programming), 6);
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

// A chip held in its bootloader by its jumper, holding what an earlier run
// left in it, answers a stage that knows the other chip's image.
struct HoldsCase {
  const char* name;
  Chip answering;
  Chip programming;  // the stage's chip; its byte is the boot status value
  uint8_t bootStatus;
  enum Content { OtherImage, OtherFirstRow, OldFirmware, Erased } content;
  enum Outcome { Untouched, Programmed, ProgrammedOverOtherImage } outcome;
};
void PrintTo(const HoldsCase& c, std::ostream* os) {
  *os << c.name;
}

class WhatTheChipHolds : public ::testing::TestWithParam<HoldsCase> {};

TEST_P(WhatTheChipHolds, TellsWhetherItIsTheOtherChip) {
  const HoldsCase& c = GetParam();
  const std::vector<uint8_t> image = TestImage(256, 3), other = TestImage(200, 5);
  sim::UnitOptions options;
  switch (c.content) {
    case HoldsCase::OtherImage:
      options.chip(c.answering).flash = other;
      break;
    case HoldsCase::OtherFirstRow:
      options.chip(c.answering).flash = std::vector<uint8_t>(other.begin(), other.begin() + 16);
      break;
    case HoldsCase::OldFirmware:
      options.chip(c.answering).flash = TestImage(300, 11);
      break;
    case HoldsCase::Erased:
      options.chip(c.answering).flash = std::vector<uint8_t>{};
      break;
  }
  options.chip(c.answering).bootStatus = c.bootStatus;
  (c.answering == Chip::Vfd ? options.jumperJ2 : options.jumperJ1) = true;
  SimRig rig(options);
  ASSERT_TRUE(ChipIdentification(rig.ctx).Synchronize(nullptr));
  const std::vector<uint8_t> before = rig.unit.Flash(c.answering);

  ChipUpgrade upgrade(rig.ctx);
  upgrade.SetOtherChipsImage(other);
  const bool result = upgrade.UpgradeChip(image, test::SimRig::ClientChip(c.programming), 6);
  const auto lines = rig.LinesWithoutPauses();
  auto logged = [&](const char* line) {
    return std::find(lines.begin(), lines.end(), std::string(line)) != lines.end();
  };
  EXPECT_FALSE(upgrade.OtherChipAnswered());
  EXPECT_EQ(upgrade.OtherImageAnswered(), c.outcome == HoldsCase::Untouched);
  EXPECT_EQ(upgrade.HeldOtherImage(), c.outcome == HoldsCase::ProgrammedOverOtherImage);
  EXPECT_EQ(logged("The chip that answered holds the other chip's image: not programming it.\n"),
            c.outcome == HoldsCase::Untouched);
  EXPECT_EQ(logged("The chip holds the other chip's image: programming its own over it.\n"),
            c.outcome == HoldsCase::ProgrammedOverOtherImage);
  if (c.outcome == HoldsCase::Untouched) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rig.unit.Flash(c.answering), before);
    EXPECT_EQ(rig.unit.BootStatus(c.answering), c.bootStatus);
  } else {
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(rig.Holds(c.answering, image));
  }
}

INSTANTIATE_TEST_SUITE_P(Contents, WhatTheChipHolds,
                         ::testing::Values(
                             // An AVR chip whose upgrade finished (or whose kind does not keep
                             // the mark) waits unmarked; a user forgot the power cycle after it.
                             HoldsCase{"UnmarkedWithTheOtherImage", Chip::Avr, Chip::Vfd, 0x00,
                                       HoldsCase::OtherImage, HoldsCase::Untouched},
                             // Programming stopped after the first record.
                             HoldsCase{"UnmarkedWithItsFirstRow", Chip::Avr, Chip::Vfd, 0xFF,
                                       HoldsCase::OtherFirstRow, HoldsCase::Untouched},
                             HoldsCase{"VfdChipWithTheAvrImage", Chip::Vfd, Chip::Avr, 0x01,
                                       HoldsCase::OtherImage, HoldsCase::Untouched},
                             // Its own command marked it: an earlier stage gave it the wrong image.
                             HoldsCase{"MarkedWithTheOtherImage", Chip::Avr, Chip::Avr, 0xC9,
                                       HoldsCase::OtherImage, HoldsCase::ProgrammedOverOtherImage},
                             // The VFD chip held by J2 with its old firmware, or erased: nothing
                             // of the other image, so it is programmed.
                             HoldsCase{"UnmarkedWithOldFirmware", Chip::Vfd, Chip::Vfd, 0x00,
                                       HoldsCase::OldFirmware, HoldsCase::Programmed},
                             HoldsCase{"UnmarkedAndErased", Chip::Vfd, Chip::Vfd, 0x00,
                                       HoldsCase::Erased, HoldsCase::Programmed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OtherChipAnswers, ABootStatusThatCannotBeReadLeavesTheChipAlone) {
  // The AVR chip left mid-upgrade, erased and marked 0xC9, answers the VFD
  // stage, and its boot status read is refused once: the mark that would
  // tell is not known, so nothing is erased or written.
  sim::UnitOptions options;
  options.avr.flash = std::vector<uint8_t>{};
  options.avr.bootStatus = sim::ChipByte(Chip::Avr);
  options.jumperJ1 = true;
  uint32_t identification = 0;  // records up to and including identification
  {
    SimRig probe(options);
    ASSERT_TRUE(ChipIdentification(probe.ctx).Synchronize(nullptr));
    ASSERT_TRUE(ChipIdentification(probe.ctx).DetectMicro());
    identification = probe.unit.RecordsReceived();
  }
  options.faults.refuseFromRecord = identification + 1;
  options.faults.refuseCount = 1;
  SimRig rig(options);
  ASSERT_TRUE(ChipIdentification(rig.ctx).Synchronize(nullptr));
  const std::vector<uint8_t> image = TestImage(256, 3), other = TestImage(200, 5);
  ChipUpgrade upgrade(rig.ctx);
  upgrade.SetOtherChipsImage(other);
  EXPECT_EQ(upgrade.UpgradeChip({image.data(), 256}, test::SimRig::ClientChip(Chip::Vfd), 6), 0);
  const auto lines = rig.LinesWithoutPauses();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to get boot status byte.\n"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Cannot tell which chip answered: not programming it.\n"),
            lines.end());
  EXPECT_TRUE(std::all_of(rig.unit.Flash(Chip::Avr).begin(), rig.unit.Flash(Chip::Avr).end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), sim::ChipByte(Chip::Avr));
}

TEST(WhatTheChipHolds, AChipMarkedAsThisOneIsNotErasedUnread) {
  // The AVR chip, marked by its own command, holds the VFD image an earlier
  // stage gave it; the line garbles the first row read back. Erasing it now
  // would wipe the one sign that the VFD chip still waits for its image.
  const std::vector<uint8_t> image = TestImage(256, 3), other = TestImage(200, 5);
  sim::UnitOptions options;
  options.avr.flash = other;
  options.avr.bootStatus = sim::ChipByte(Chip::Avr);
  options.jumperJ1 = true;
  uint32_t statusRead = 0;  // records up to and including the boot status read
  {
    SimRig probe(options);
    ASSERT_TRUE(ChipIdentification(probe.ctx).Synchronize(nullptr));
    ASSERT_TRUE(ChipIdentification(probe.ctx).DetectMicro());
    ASSERT_TRUE(BootloaderRecords(probe.ctx).GetBootLoaderValue(kReadBootStatus).has_value());
    statusRead = probe.unit.RecordsReceived();
  }
  options.faults.refuseFromRecord = statusRead + 1;
  options.faults.refuseCount = 1;
  SimRig rig(options);
  ASSERT_TRUE(ChipIdentification(rig.ctx).Synchronize(nullptr));
  ChipUpgrade upgrade(rig.ctx);
  upgrade.SetOtherChipsImage(other);
  EXPECT_EQ(upgrade.UpgradeChip({image.data(), 256}, test::SimRig::ClientChip(Chip::Avr), 56), 0);
  const auto lines = rig.LinesWithoutPauses();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Could not read the chip back to tell which chip answered.\n"),
            lines.end());
  EXPECT_TRUE(rig.Holds(Chip::Avr, other));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), sim::ChipByte(Chip::Avr));
}

}  // namespace
}  // namespace qen::test