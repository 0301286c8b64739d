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
  enum Outcome { Untouched, CannotTell, Programmed, AskTheOwner } outcome;
  // What the run and the unit's journal know.
  enum Memory {
    Nothing,
    OtherVerified,    // the other chip was verified with its image
    OtherRuns,        // the other chip was seen running its program
    ErasedThis,       // this program began erasing the stage's chip, unfinished
    ErasedOther,      // ... the other chip
    OtherSeenAsItIs,  // the other chip was first met holding what answers now
    OtherSeenElse,    // ... holding something else, and left alone since
    JumperAsked,      // a page asked for the stage's chip's jumper
    ErasedThisSeen,   // the stage's chip, met holding what answers now, then erased
    HandedOverThis,   // the stage's chip answered right after its unit command
    // The other chip was verified, and first met holding what answers now
    // (a journal of another unit of the model, taken for this one's).
    OtherVerifiedSeenAsItIs,
  } memory = Nothing;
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
  const std::vector<uint8_t> seenElse = TestImage(64, 13);
  std::vector<uint8_t> seenAsItIs(before.begin(), before.begin() + 64);
  seenAsItIs.resize(64, 0xFF);
  switch (c.memory) {
    case HoldsCase::Nothing:
      break;
    case HoldsCase::OtherVerified:
      known.other.finished = true;
      break;
    case HoldsCase::OtherVerifiedSeenAsItIs:
      known.other.finished = true;
      known.other.seen = seenAsItIs;
      break;
    case HoldsCase::OtherRuns:
      known.other.runsItsProgram = true;
      break;
    case HoldsCase::ErasedThis:
      known.self.unfinished = true;
      break;
    case HoldsCase::ErasedOther:
      known.other.unfinished = true;
      break;
    case HoldsCase::OtherSeenAsItIs:
      known.other.seen = seenAsItIs;
      known.other.untouched = true;
      break;
    case HoldsCase::OtherSeenElse:
      known.other.seen = seenElse;
      known.other.untouched = true;
      break;
    case HoldsCase::JumperAsked:
      known.self.jumperAsked = true;
      break;
    case HoldsCase::HandedOverThis:
      known.self.handedOver = true;
      break;
    case HoldsCase::ErasedThisSeen:
      known.self.seen = seenAsItIs;
      known.self.unfinished = true;
      break;
  }
  upgrade.SetWhatTheRunKnows(known);
  const bool result = upgrade.UpgradeChip(image, test::SimRig::ClientChip(c.programming), 6);
  const auto lines = rig.LinesWithoutPauses();
  auto logged = [&](const char* line) {
    return std::find(lines.begin(), lines.end(), std::string(line)) != lines.end();
  };
  const ChipDecision& answered = upgrade.Answered();
  EXPECT_TRUE(answered.made);
  // Left alone as the other chip's upgrade by its mark.
  const bool otherMarked =
      c.outcome == HoldsCase::Untouched &&
      c.bootStatus == sim::ChipByte(c.programming == Chip::Vfd ? Chip::Avr : Chip::Vfd);
  EXPECT_EQ(answered.otherMarked, otherMarked);
  const bool holdsOther =
      c.content == HoldsCase::OtherImage || c.content == HoldsCase::OtherFirstRow;
  EXPECT_EQ(logged("The chip that answered holds the other chip's image: not programming it.\n"),
            c.outcome == HoldsCase::Untouched && holdsOther && !otherMarked);
  EXPECT_EQ(logged("Cannot tell which chip answered: not programming it.\n"),
            c.outcome == HoldsCase::CannotTell);
  EXPECT_EQ(answered.onlyTheJumperTells, c.outcome == HoldsCase::AskTheOwner);
  switch (c.outcome) {
    case HoldsCase::Untouched:
    case HoldsCase::CannotTell:
    case HoldsCase::AskTheOwner:
      EXPECT_EQ(answered.who,
                c.outcome == HoldsCase::Untouched ? Answerer::OtherChip : Answerer::Unknown);
      EXPECT_FALSE(result);
      EXPECT_EQ(rig.unit.Flash(c.answering), before);
      EXPECT_EQ(rig.unit.BootStatus(c.answering), c.bootStatus);
      break;
    case HoldsCase::Programmed:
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
        // Marked as this chip over the other chip's image: the mark may be
        // another tool's, and what it holds says it is the other chip.
        HoldsCase{"MarkedWithTheOtherImage", Chip::Avr, Chip::Avr, 0xC9, HoldsCase::OtherImage,
                  HoldsCase::Untouched},
        // Marked as this chip over an older program, with nothing this
        // program did to agree: another tool's byte is not trusted.
        HoldsCase{"MarkedByAnotherToolOverAnOlderProgram", Chip::Vfd, Chip::Avr, 0xC9,
                  HoldsCase::OldFirmware, HoldsCase::CannotTell},
        HoldsCase{"MarkedByItsOwnUnitCommand", Chip::Avr, Chip::Avr, 0xC9, HoldsCase::OldFirmware,
                  HoldsCase::Programmed, HoldsCase::HandedOverThis},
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
                  HoldsCase::Programmed, HoldsCase::OtherVerified},
        HoldsCase{"OtherChipVerifiedAndHoldingItsImage", Chip::Vfd, Chip::Avr, 0x00,
                  HoldsCase::OtherImage, HoldsCase::Untouched, HoldsCase::OtherVerified},
        // Another tool left the other chip's byte in this one: once the
        // other chip's upgrade has finished, that byte names no upgrade of
        // ours, and what the chip holds decides.
        HoldsCase{"MarkedAsTheOtherChipWhoseUpgradeFinished", Chip::Avr, Chip::Avr, 0xCA,
                  HoldsCase::OldFirmware, HoldsCase::Programmed, HoldsCase::OtherVerified},
        // Unless it is blank, holds part of that chip's image, or what that
        // chip held when met: as a command or an erase of ours leaves it,
        // whatever a journal (maybe another unit's) says of its upgrade.
        HoldsCase{"MarkedAsTheOtherChipWhoseUpgradeFinishedHoldingItsImage", Chip::Vfd, Chip::Avr,
                  0xCA, HoldsCase::OtherImage, HoldsCase::Untouched, HoldsCase::OtherVerified},
        HoldsCase{"MarkedAsTheOtherChipWhoseUpgradeFinishedBlank", Chip::Vfd, Chip::Avr, 0xCA,
                  HoldsCase::Erased, HoldsCase::Untouched, HoldsCase::OtherVerified},
        HoldsCase{"MarkedAsTheOtherChipWhoseUpgradeFinishedAsItWasMet", Chip::Vfd, Chip::Avr, 0xCA,
                  HoldsCase::OldFirmware, HoldsCase::Untouched, HoldsCase::OtherVerifiedSeenAsItIs},
        // The other chip was seen running its program and left alone since.
        HoldsCase{"OtherChipRunsItsProgram", Chip::Vfd, Chip::Vfd, 0xFF, HoldsCase::Erased,
                  HoldsCase::Programmed, HoldsCase::OtherRuns},
        // 16K of flash cannot hold a 20,000-byte AVR image: the VFD chip.
        HoldsCase{"TooSmallForTheAvrImageVfdStage", Chip::Vfd, Chip::Vfd, 0xFF, HoldsCase::Erased,
                  HoldsCase::Programmed, HoldsCase::Nothing, sim::ChipKind::AtmelRb2_16K, 20000},
        HoldsCase{"TooSmallForTheAvrImageAvrStage", Chip::Vfd, Chip::Avr, 0xFF, HoldsCase::Erased,
                  HoldsCase::CannotTell, HoldsCase::Nothing, sim::ChipKind::AtmelRb2_16K, 200},
        HoldsCase{"TooSmallForTheAvrImageIsNotTheAvrChip", Chip::Vfd, Chip::Avr, 0xFF,
                  HoldsCase::OldFirmware, HoldsCase::Untouched, HoldsCase::Nothing,
                  sim::ChipKind::AtmelRb2_16K, 20000},
        // Stale memory says the other chip runs its program, but the chip
        // that answered is too small to be the AVR chip: physics wins.
        HoldsCase{"CapacityOverrulesStaleMemory", Chip::Vfd, Chip::Avr, 0x00,
                  HoldsCase::OldFirmware, HoldsCase::Untouched, HoldsCase::OtherRuns,
                  sim::ChipKind::AtmelRb2_16K, 20000},
        // Another tool left the AVR chip's byte in a chip too small to be
        // the AVR chip: the mark decides nothing against its flash.
        HoldsCase{"TooSmallForTheImageOfTheChipItsMarkNames", Chip::Vfd, Chip::Vfd, 0xC9,
                  HoldsCase::OldFirmware, HoldsCase::Programmed, HoldsCase::Nothing,
                  sim::ChipKind::AtmelRb2_16K, 20000},
        // This program erased the chip and was cut before its mark (an
        // Atmel erase leaves 0xFF; a Philips part keeps no chip byte).
        HoldsCase{"ErasedByThisProgramUnmarked", Chip::Vfd, Chip::Vfd, 0xFF, HoldsCase::Erased,
                  HoldsCase::Programmed, HoldsCase::ErasedThis},
        HoldsCase{"OtherErasedByThisProgramUnmarked", Chip::Avr, Chip::Vfd, 0xFF, HoldsCase::Erased,
                  HoldsCase::Untouched, HoldsCase::ErasedOther},
        // An erase cut before it reached row 0: the chip still holds what
        // it held, its status 0xFF.
        HoldsCase{"EraseCutShortStillHoldsItsOldStart", Chip::Vfd, Chip::Vfd, 0xFF,
                  HoldsCase::OldFirmware, HoldsCase::Programmed, HoldsCase::ErasedThisSeen},
        // What the journal saw in each chip when first met.
        HoldsCase{"HoldsWhatTheOtherChipHeldWhenMet", Chip::Avr, Chip::Vfd, 0x00,
                  HoldsCase::OldFirmware, HoldsCase::Untouched, HoldsCase::OtherSeenAsItIs},
        HoldsCase{"TheOtherChipWasSeenHoldingSomethingElse", Chip::Vfd, Chip::Vfd, 0x00,
                  HoldsCase::OldFirmware, HoldsCase::Programmed, HoldsCase::OtherSeenElse},
        // Only the jumper asked for would tell: the owner is asked, and
        // without an answer (no one to ask here) nothing is erased.
        HoldsCase{"OnlyTheJumperTells", Chip::Vfd, Chip::Vfd, 0x00, HoldsCase::OldFirmware,
                  HoldsCase::AskTheOwner, HoldsCase::JumperAsked},
        HoldsCase{"ABlankChipWaitsWithoutItsJumper", Chip::Avr, Chip::Vfd, 0x00, HoldsCase::Erased,
                  HoldsCase::CannotTell, HoldsCase::JumperAsked}),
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

namespace qen::test {
namespace {

using sim::Chip;

// A chip marked as this one whose flash cannot hold the image: refused
// before its erase, whatever the address space would allow, so the chip is
// not left half written.
TEST(ChipUpgradeCapacity, AnImageLargerThanTheIdentifiedFlashErasesNothing) {
  sim::UnitOptions options;
  options.vfd.kind = sim::ChipKind::AtmelRb2_16K;
  SimRig rig(options);
  ASSERT_TRUE(rig.HandOver(Chip::Vfd));
  const std::vector<uint8_t> before = rig.unit.Flash(Chip::Vfd);
  const std::vector<uint8_t> image = TestImage(20000, 3);
  EXPECT_FALSE(ChipUpgrade(rig.ctx).UpgradeChip(image, qen::Chip::Vfd, 6));
  const auto lines = rig.LinesWithoutPauses();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "The image (20000 bytes) does not fit the 16384 bytes of flash of the chip "
                      "that answered: not programming it.\n"),
            lines.end());
  EXPECT_EQ(rig.unit.Flash(Chip::Vfd), before);
}

// Programmed on a technician's word alone, a chip is marked 0xFF, never with
// a chip byte: the byte is trusted before anything else ever after, and the
// word may have been wrong.
TEST(ChipUpgradeToldByHand, MarksTheChipWithoutAChipByte) {
  sim::UnitOptions options;
  options.avr.flash = TestImage(300, 11);  // older firmware: nothing tells
  options.jumperJ1 = true;
  SimRig rig(options);
  ASSERT_TRUE(ChipIdentification(rig.ctx).Synchronize(nullptr));
  ChipUpgrade upgrade(rig.ctx);
  upgrade.askWhenUnknown = [](qen::Chip) { return true; };
  std::vector<uint8_t> marks;
  upgrade.onStep = [&](qen::Chip, const std::string& step, const char* result) {
    if (result != nullptr && step.rfind("mark", 0) == 0) {
      marks.push_back(rig.unit.BootStatus(Chip::Avr));
    }
  };
  const std::vector<uint8_t> image = TestImage(256, 3);
  EXPECT_TRUE(upgrade.UpgradeChip(image, qen::Chip::Avr, 56));
  EXPECT_EQ(marks, std::vector<uint8_t>{0xFF});
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), 0);
}

}  // namespace
}  // namespace qen::test
