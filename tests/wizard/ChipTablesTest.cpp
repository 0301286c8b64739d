// The unit's chip table and the wizard's stage rows beside it. The flows no
// longer ask "which chip" where it matters, so a wrong row here would send
// a chip the other chip's command or image, or a flow to the wrong stage.
#include <gtest/gtest.h>

#include <string>

#include "firmware/ModelCatalogue.h"
#include "isp/ChipTypes.h"
#include "sim/ChipKinds.h"
#include "wizard/ChipStages.h"
#include "wizard/PromptSteps.h"

namespace qen {
namespace {

TEST(UnitChipTable, AgreesWithTheSimulatedUnitsOwnDescription) {
  const struct {
    Chip chip;
    sim::Chip simChip;
  } chips[] = {{Chip::Vfd, sim::Chip::Vfd}, {Chip::Avr, sim::Chip::Avr}};
  ASSERT_EQ(std::size(chips), kUnitChipCount);
  for (const auto& c : chips) {
    SCOPED_TRACE(ChipName(c.chip));
    EXPECT_STREQ(ChipName(c.chip), sim::ChipName(c.simChip));
    EXPECT_EQ(ChipByte(c.chip), sim::ChipByte(c.simChip));
    EXPECT_EQ(ChipOfByte(ChipByte(c.chip)), c.chip);
  }
  // J2 holds the VFD chip, J1 the AVR chip.
  EXPECT_STREQ(UnitChip(Chip::Vfd).jumper, "J2");
  EXPECT_STREQ(UnitChip(Chip::Avr).jumper, "J1");
}

// The capacity rule trusts the flag: the chip it names must have the
// largest image of every model.
TEST(UnitChipTable, TheLargestImageIsTheFlaggedChipsInEveryModel) {
  for (const ModelRecord& model : kModelCatalogue) {
    SCOPED_TRACE(model.name);
    for (const UnitChipFacts& large : kUnitChips) {
      if (!large.largestImage) continue;
      for (const UnitChipFacts& other : kUnitChips) {
        if (other.chip == large.chip) continue;
        EXPECT_GT(model.Image(large.chip).size, model.Image(other.chip).size);
      }
    }
  }
}

TEST(ChipStages, EveryChipHasItsThreeStagesLinkedByTheirFailures) {
  int base = -1;
  for (const UnitChipFacts& chip : kUnitChips) {
    SCOPED_TRACE(chip.name);
    // The progress of later chips starts further on.
    EXPECT_GT(WizardChip(chip.chip).progressBase, base);
    base = WizardChip(chip.chip).progressBase;
    const Step normal = StageStep(chip.chip, StageMode::Normal);
    const Step recovery1 = StageStep(chip.chip, StageMode::Recovery1);
    const Step recovery2 = StageStep(chip.chip, StageMode::Recovery2);
    for (const Step step : {normal, recovery1, recovery2}) {
      ASSERT_NE(RowOf(step), nullptr);
      EXPECT_EQ(RowOf(step)->chip, chip.chip);
      EXPECT_EQ(PromptOf(step), nullptr);
    }
    EXPECT_EQ(RowOf(normal)->nextOnSyncFailure, recovery1);
    EXPECT_EQ(RowOf(recovery1)->nextOnSyncFailure, recovery2);
    EXPECT_EQ(RowOf(recovery2)->nextOnSyncFailure, Step::Start);
  }
  EXPECT_EQ(StageStep(Chip::Vfd, StageMode::Normal), Step::Vfd);
  EXPECT_EQ(StageStep(Chip::Avr, StageMode::Recovery2), Step::AvrRecovery2);
  EXPECT_EQ(RowOf(Step::PowerCycleRecovery), nullptr);
}

TEST(PromptSteps, EachPromptLeadsToAStage) {
  for (const PromptStep& prompt : kPromptSteps) {
    SCOPED_TRACE(static_cast<int>(prompt.step));
    EXPECT_EQ(RowOf(prompt.step), nullptr);
    ASSERT_NE(RowOf(prompt.next), nullptr);
    EXPECT_EQ(prompt.progress, WizardChip(RowOf(prompt.next)->chip).progressBase);
  }
}

}  // namespace
}  // namespace qen
