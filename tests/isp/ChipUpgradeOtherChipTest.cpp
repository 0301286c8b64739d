// Before a chip is erased, the stage decides which chip answered. A chip
// marked with the other chip's byte is the other chip, left in its bootloader
// by an interrupted upgrade: its flash is not for this image, so nothing is
// erased or written. Unmarked, what it holds and what the run knows decide.
#include <gtest/gtest.h>

#include <algorithm>

#include "isp/BootloaderRecords.h"
#include "isp/ChipDecision.h"
#include "isp/ChipUpgrade.h"
#include "tests/support/SimRig.h"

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
// left in it, answers a stage. Which chip it is comes from its mark, what
// it holds against the two images, what the run knows of the other chip,
// and its capacity; when none of them tells, nothing is erased.
struct HoldsCase {
  const char* name;
  Chip answering;
  Chip programming;  // the stage's chip; its byte is the boot status value
  uint8_t bootStatus;
  enum Content { OtherImage, OtherFirstRow, OwnImage, OldFirmware, Erased } content;
  enum Outcome { Untouched, CannotTell, Programmed, ProgrammedOverOtherImage } outcome;
  bool otherVerified = false;
  bool otherRuns = false;
  sim::ChipKind kind = sim::ChipKind::AtmelEd2;
  size_t avrImageBytes = 200;  // the other image when the stage is the VFD chip's
};
void PrintTo(const HoldsCase& c, std::ostream* os) {
  *os << c.name;
}

class WhatTheChipHolds : public ::testing::TestWithParam<HoldsCase> {};

TEST_P(WhatTheChipHolds, DecidesWhichChipAnsweredBeforeErasing) {
  const HoldsCase& c = GetParam();
  const bool vfdStage = c.programming == Chip::Vfd;
  const std::vector<uint8_t> image = TestImage(vfdStage ? 256 : c.avrImageBytes, 3);
  const std::vector<uint8_t> other = TestImage(vfdStage ? c.avrImageBytes : 256, 5);
  sim::UnitOptions options;
  sim::ChipOptions& chip = options.chip(c.answering);
  chip.kind = c.kind;
  switch (c.content) {
    case HoldsCase::OtherImage:
      chip.flash = other;
      break;
    case HoldsCase::OtherFirstRow:
      chip.flash = std::vector<uint8_t>(other.begin(), other.begin() + 16);
      break;
    case HoldsCase::OwnImage:
      chip.flash = image;
      break;
    case HoldsCase::OldFirmware:
      chip.flash = TestImage(300, 11);
      break;
    case HoldsCase::Erased:
      chip.flash = std::vector<uint8_t>{};
      break;
  }
  chip.bootStatus = c.bootStatus;
  (c.answering == Chip::Vfd ? options.jumperJ2 : options.jumperJ1) = true;
  SimRig rig(options);
  ASSERT_TRUE(ChipIdentification(rig.ctx).Synchronize(nullptr));
  const std::vector<uint8_t> before = rig.unit.Flash(c.answering);

  ChipUpgrade upgrade(rig.ctx);
  WhatTheRunKnows known;
  known.otherImage = other;
  known.otherVerified = c.otherVerified;
  known.otherRunsItsProgram = c.otherRuns;
  upgrade.SetWhatTheRunKnows(known);
  const bool result = upgrade.UpgradeChip(image, test::SimRig::ClientChip(c.programming), 6);
  const auto lines = rig.LinesWithoutPauses();
  auto logged = [&](const char* line) {
    return std::find(lines.begin(), lines.end(), std::string(line)) != lines.end();
  };
  const ChipDecision& answered = upgrade.Answered();
  EXPECT_TRUE(answered.made);
  EXPECT_FALSE(answered.otherMarked);
  EXPECT_EQ(answered.heldOtherImage, c.outcome == HoldsCase::ProgrammedOverOtherImage);
  const bool holdsOther =
      c.content == HoldsCase::OtherImage || c.content == HoldsCase::OtherFirstRow;
  EXPECT_EQ(logged("The chip that answered holds the other chip's image: not programming it.\n"),
            c.outcome == HoldsCase::Untouched && holdsOther);
  EXPECT_EQ(logged("Cannot tell which chip answered: not programming it.\n"),
            c.outcome == HoldsCase::CannotTell);
  switch (c.outcome) {
    case HoldsCase::Untouched:
    case HoldsCase::CannotTell:
      EXPECT_EQ(answered.who,
                c.outcome == HoldsCase::Untouched ? Answerer::OtherChip : Answerer::Unknown);
      EXPECT_FALSE(result);
      EXPECT_EQ(rig.unit.Flash(c.answering), before);
      EXPECT_EQ(rig.unit.BootStatus(c.answering), c.bootStatus);
      break;
    case HoldsCase::Programmed:
    case HoldsCase::ProgrammedOverOtherImage:
      EXPECT_EQ(answered.who, Answerer::ThisChip);
      EXPECT_TRUE(result);
      EXPECT_TRUE(rig.Holds(c.answering, image));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Contents, WhatTheChipHolds,
    ::testing::Values(
        // An AVR chip whose upgrade finished waits unmarked; a user forgot
        // the power cycle after it.
        HoldsCase{"UnmarkedWithTheOtherImage", Chip::Avr, Chip::Vfd, 0x00, HoldsCase::OtherImage,
                  HoldsCase::Untouched},
        // Programming stopped after the first record.
        HoldsCase{"UnmarkedWithItsFirstRow", Chip::Avr, Chip::Vfd, 0xFF, HoldsCase::OtherFirstRow,
                  HoldsCase::Untouched},
        HoldsCase{"VfdChipWithTheAvrImage", Chip::Vfd, Chip::Avr, 0x01, HoldsCase::OtherImage,
                  HoldsCase::Untouched},
        // Its own command marked it: an earlier stage gave it the wrong image.
        HoldsCase{"MarkedWithTheOtherImage", Chip::Avr, Chip::Avr, 0xC9, HoldsCase::OtherImage,
                  HoldsCase::ProgrammedOverOtherImage},
        HoldsCase{"MarkedAndErased", Chip::Vfd, Chip::Vfd, 0xCA, HoldsCase::Erased,
                  HoldsCase::Programmed},
        // Holding this stage's image already, it is this chip.
        HoldsCase{"UnmarkedWithItsOwnImage", Chip::Vfd, Chip::Vfd, 0x00, HoldsCase::OwnImage,
                  HoldsCase::Programmed},
        // A jumper on J1 and older AVR firmware, or a blank chip: the VFD
        // stage cannot tell it from the VFD chip held by J2, and erases
        // neither.
        HoldsCase{"AvrWithOldFirmwareAnswersTheVfdStage", Chip::Avr, Chip::Vfd, 0x00,
                  HoldsCase::OldFirmware, HoldsCase::CannotTell},
        HoldsCase{"VfdWithOldFirmwareAnswersTheVfdStage", Chip::Vfd, Chip::Vfd, 0x00,
                  HoldsCase::OldFirmware, HoldsCase::CannotTell},
        HoldsCase{"ErasedUnmarked", Chip::Vfd, Chip::Vfd, 0xFF, HoldsCase::Erased,
                  HoldsCase::CannotTell},
        HoldsCase{"VfdHeldByJ2AnswersTheAvrStage", Chip::Vfd, Chip::Avr, 0x00,
                  HoldsCase::OldFirmware, HoldsCase::CannotTell},
        // The other chip was verified with its image in this run: a chip
        // that does not hold that image is this one.
        HoldsCase{"OtherChipVerified", Chip::Avr, Chip::Avr, 0x00, HoldsCase::OldFirmware,
                  HoldsCase::Programmed, true},
        HoldsCase{"OtherChipVerifiedAndHoldingItsImage", Chip::Vfd, Chip::Avr, 0x00,
                  HoldsCase::OtherImage, HoldsCase::Untouched, true},
        // The other chip was seen running its program and left alone since.
        HoldsCase{"OtherChipRunsItsProgram", Chip::Vfd, Chip::Vfd, 0xFF, HoldsCase::Erased,
                  HoldsCase::Programmed, false, true},
        // 16K of flash cannot hold a 20,000-byte AVR image: the VFD chip.
        HoldsCase{"TooSmallForTheAvrImageVfdStage", Chip::Vfd, Chip::Vfd, 0xFF, HoldsCase::Erased,
                  HoldsCase::Programmed, false, false, sim::ChipKind::AtmelRb2_16K, 20000},
        HoldsCase{"TooSmallForTheAvrImageAvrStage", Chip::Vfd, Chip::Avr, 0xFF, HoldsCase::Erased,
                  HoldsCase::CannotTell, false, false, sim::ChipKind::AtmelRb2_16K, 200},
        HoldsCase{"TooSmallForTheAvrImageIsNotTheAvrChip", Chip::Vfd, Chip::Avr, 0xFF,
                  HoldsCase::OldFirmware, HoldsCase::Untouched, false, false,
                  sim::ChipKind::AtmelRb2_16K, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// A read the decision needs that the line keeps losing is a failure of the
// line, not a chip that cannot be told: nothing is erased either way.
struct UnreadCase {
  const char* name;
  uint8_t avrStatus;
  bool afterStatusRead;  // the refusals start after the boot status was read
  const char* line;
};
void PrintTo(const UnreadCase& c, std::ostream* os) {
  *os << c.name;
}
class UnreadDecision : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadDecision, LeavesTheChipAlone) {
  const UnreadCase& c = GetParam();
  // The AVR chip, held by J1 and marked, holds the VFD image an earlier
  // stage gave it, or is erased.
  const std::vector<uint8_t> image = TestImage(256, 3), other = TestImage(200, 5);
  sim::UnitOptions options;
  options.avr.flash = c.afterStatusRead ? other : std::vector<uint8_t>{};
  options.avr.bootStatus = c.avrStatus;
  options.jumperJ1 = true;
  uint32_t before = 0;  // records up to identification, or to the status read
  {
    SimRig probe(options);
    ASSERT_TRUE(ChipIdentification(probe.ctx).Synchronize(nullptr));
    ASSERT_TRUE(ChipIdentification(probe.ctx).DetectMicro());
    if (c.afterStatusRead) {
      ASSERT_TRUE(BootloaderRecords(probe.ctx).GetBootLoaderValue(kReadBootStatus).has_value());
    }
    before = probe.unit.RecordsReceived();
  }
  options.faults.refuseFromRecord = before + 1;
  options.faults.refuseCount = 3;  // every attempt the decision makes
  SimRig rig(options);
  ASSERT_TRUE(ChipIdentification(rig.ctx).Synchronize(nullptr));
  ChipUpgrade upgrade(rig.ctx);
  WhatTheRunKnows known;
  known.otherImage = c.afterStatusRead ? image : other;
  upgrade.SetWhatTheRunKnows(known);
  const auto& stageImage = c.afterStatusRead ? other : image;
  const Chip stage = c.afterStatusRead ? Chip::Avr : Chip::Vfd;
  EXPECT_FALSE(upgrade.UpgradeChip(stageImage, test::SimRig::ClientChip(stage), 6));
  EXPECT_FALSE(upgrade.Answered().made);
  EXPECT_EQ(upgrade.Answered().who, Answerer::Unknown);
  const auto lines = rig.LinesWithoutPauses();
  EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
  EXPECT_EQ(rig.unit.Flash(Chip::Avr), SimRig(options).unit.Flash(Chip::Avr));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), c.avrStatus);
}

INSTANTIATE_TEST_SUITE_P(Reads, UnreadDecision,
                         ::testing::Values(
                             // The mark that would tell is not known.
                             UnreadCase{"BootStatus", sim::ChipByte(Chip::Avr), false,
                                        "Unable to get boot status byte.\n"},
                             // Marked as this chip: erasing it unread would wipe the one sign
                             // that the VFD chip still waits for its image.
                             UnreadCase{
                                 "FirstRows", sim::ChipByte(Chip::Avr), true,
                                 "Could not read the chip back to tell which chip answered.\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qen::test
