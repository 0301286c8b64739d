// The chip-type table against the simulated unit's own description of each
// chip it can play (written independently from the chips' data): every type
// identification can find claims no more flash than the chip has, checks no
// range beyond it, and offers soft reset exactly where the chip takes it.
#include <gtest/gtest.h>

#include "isp/ChipIdentification.h"
#include "isp/ChipTypes.h"
#include "sim/ChipKinds.h"
#include "tests/isp/FakeBootloader.h"

namespace qen {
namespace {

using test::BootloaderRig;

TEST(ChipTypes, EveryChipTheUnitCanHaveIsDescribedWithinItsMeans) {
  for (const sim::ChipKind kind : sim::AllChipKinds()) {
    const sim::ChipKindInfo& chip = sim::KindInfo(kind);
    SCOPED_TRACE(chip.description);
    sim::UnitOptions options;
    options.vfd.kind = kind;
    BootloaderRig rig(options);
    ASSERT_TRUE(ChipIdentification(rig.ctx).DetectMicro());
    const ChipTypeFacts& facts = Facts(rig.ctx.chipType);
    EXPECT_EQ(facts.type, rig.ctx.chipType);
    EXPECT_GT(facts.flashBytes, 0u);
    EXPECT_LE(facts.flashBytes, chip.flashSize);
    EXPECT_LT(facts.blankCheckLast, chip.flashSize);
    EXPECT_EQ(facts.softReset, chip.softReset);
    // Only the Philips kind needs its clock and keeps a boot vector.
    EXPECT_EQ(facts.bootMark == BootMark::BootVector, chip.needsOscillator);
  }
}

TEST(ChipTypes, TheChipBytesNameEachOther) {
  EXPECT_EQ(ChipOfByte(ChipByte(Chip::Vfd)), Chip::Vfd);
  EXPECT_EQ(ChipOfByte(ChipByte(Chip::Avr)), Chip::Avr);
  EXPECT_EQ(ChipOfByte(0x00), std::nullopt);
  EXPECT_EQ(OtherChip(Chip::Vfd), Chip::Avr);
  EXPECT_EQ(OtherChip(Chip::Avr), Chip::Vfd);
  // The simulated unit has its own numbers for them.
  EXPECT_EQ(ChipByte(Chip::Vfd), sim::ChipByte(sim::Chip::Vfd));
  EXPECT_EQ(ChipByte(Chip::Avr), sim::ChipByte(sim::Chip::Avr));
}

}  // namespace
}  // namespace qen
