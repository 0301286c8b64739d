// Erase, blank check, boot status and soft reset against a bootloader with
// one habit at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "tests/isp/FakeBootloader.h"
#include "tests/isp/IspRig.h"

namespace qen {
namespace {

using test::FakeBootloader;
using test::IspRig;
using Lines = std::vector<std::string>;

const char kNoReply[] =
    "CheckBootLoaderResult has following in buffer (nActual = 0) => 0x00, 0x00, 0x00.\n";
const char kRefused[] =
    "CheckBootLoaderResult has following in buffer (nActual = 3) => 0x50, 0x0D, 0x0A.\n";

TEST(ChipErase, TakesADotThatComesSevenSecondsLater) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.flash[0x1234] = 0x00;
  chip.eraseUs = 7'000'000;
  EXPECT_EQ(ChipMaintenance(rig.ctx).ChipErase(), 1);
  EXPECT_EQ(rig.clock.NowUs(), 7'000'000u);
  EXPECT_EQ(chip.flash[0x1234], 0xFF);
  EXPECT_EQ(rig.ToPeer(), ":0100000307F5");
  EXPECT_EQ(rig.Lines(),
            (Lines{"Starting chip erase.\n", "Start Chip Erase", "Chip erase successful.\n"}));
}

TEST(ChipErase, NoResultWithinEightSecondsFails) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.eraseUs = 8'100'000;
  EXPECT_EQ(ChipMaintenance(rig.ctx).ChipErase(), 0);
  EXPECT_EQ(rig.clock.NowUs(), 8'000'000u);
  EXPECT_EQ(rig.Lines(), (Lines{"Starting chip erase.\n", "Start Chip Erase", kNoReply,
                                "Chip erase failed.\n"}));
}

TEST(ChipErase, TheReplyDecidesEvenWhenTheEchoWasDamaged) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  // The fourth echoed character comes back wrong; the record itself arrived.
  rig.wire.SetFilter([](WireDir dir, uint8_t v, uint64_t i) {
    return ByteFate{false, dir == WireDir::ToClient && i == 3 ? uint8_t('7') : v, 0};
  });
  EXPECT_EQ(ChipMaintenance(rig.ctx).ChipErase(), 1);
}

struct BlankCase {
  int chipType;
  const char* record;
  const char* range;
};

class BlankCheckRange : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankCheckRange, RecordByChipType) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = GetParam().chipType;
  EXPECT_EQ(ChipMaintenance(rig.ctx).BlankCheck(), 1);
  EXPECT_EQ(rig.ToPeer(), GetParam().record);
  EXPECT_EQ(chip.log, Lines{std::string("blank ") + GetParam().range});
  EXPECT_EQ(rig.Lines(), (Lines{"Ensuring chip is blank\n", "Chip is blank.\n"}));
}

INSTANTIATE_TEST_SUITE_P(Types, BlankCheckRange,
                         ::testing::Values(BlankCase{3, ":050000040000FFFF01F8", "0000-FFFF"},
                                           BlankCase{4, ":0500000400003FFF01B8", "0000-3FFF"},
                                           BlankCase{2, ":050000040000FBFF01FC", "0000-FBFF"},
                                           BlankCase{0x15, ":050000040000FBFF01FC", "0000-FBFF"},
                                           BlankCase{-1, ":050000040000FBFF01FC", "0000-FBFF"}));

TEST(BlankCheck, ANotBlankAnswerFails) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 3;
  chip.flash[0x0100] = 0x12;
  EXPECT_EQ(ChipMaintenance(rig.ctx).BlankCheck(), 0);
  EXPECT_EQ(rig.Lines().back(), "Blank check failed.\n");
}

TEST(BlankCheck, PortClosedIsReportedAndTheCheckFails) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.port.Close();
  EXPECT_EQ(ChipMaintenance(rig.ctx).BlankCheck(), 0);
  EXPECT_EQ(rig.Lines(), (Lines{"Ensuring chip is blank\n", "Com Port not open!\n", kNoReply,
                                "Blank check failed.\n"}));
}

TEST(SetBootStatus, AtmelWritesTheValue) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 3;
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0x55), 1);
  EXPECT_EQ(rig.ToPeer(), ":030000030600559F");
  EXPECT_EQ(chip.bootStatus, 0x55);
  EXPECT_EQ(rig.Lines(), (Lines{"Setting boot status.\n", "Boot status set correctly.\n"}));
}

TEST(SetBootStatus, AtmelRefused) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 4;
  chip.refuse = [](const std::string&) { return true; };
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.Lines(),
            (Lines{"Setting boot status.\n", kRefused, "Unable to set boot status.\n"}));
}

// Deliberately stricter than "the reply alone decides": a record whose echo
// differs may have reached the bootloader damaged, so an accepted reply
// does not show that the chip holds the value asked for.
TEST(SetBootStatus, AWrongEchoDoesNotCountAsSet) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 3;
  rig.wire.SetFilter([](WireDir dir, uint8_t v, uint64_t i) {
    return ByteFate{false, dir == WireDir::ToClient && i == 14 ? uint8_t('5') : v, 0};
  });
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.Lines().back(), "Unable to set boot status.\n");
}

TEST(SetBootStatus, PhilipsErasesTheVectorThenWritesFC) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 0x15;
  chip.bootVector = 0x00;
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0xC9), 1);  // the value plays no part
  EXPECT_EQ(rig.ToPeer(), ":020000030400F7:030000030601FCF7");
  EXPECT_EQ(chip.bootVector, 0xFC);
  EXPECT_EQ(rig.Lines(),
            (Lines{"Setting boot status.\n", "Requested Time = 1500\tActual Time = 1500\n",
                   "Now setting boot vector in Phillips chip.\n", "Boot status set correctly.\n"}));
}

TEST(SetBootStatus, PhilipsFirstRecordRefusedSendsNoSecond) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 0x15;
  chip.refuse = [](const std::string& what) { return what == "vector erase"; };
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.ToPeer(), ":020000030400F7");
  EXPECT_EQ(rig.Lines(), (Lines{"Setting boot status.\n", kRefused}));
}

TEST(SetBootStatus, PhilipsVectorRefused) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 0x15;
  chip.refuse = [](const std::string& what) { return what == "vector FC"; };
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.Lines().back(), "Did not set boot status.\n");
}

TEST(SetBootStatus, PortClosedIsReportedAndCarriesOn) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = 3;
  rig.port.Close();
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.Lines(), (Lines{"Setting boot status.\n", "Com Port not open!\n", kNoReply,
                                "Unable to set boot status.\n"}));
}

TEST(SoftReset, Ed2IsIdentifiedClearedAndReset) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.bootStatus = 0xCA;
  EXPECT_EQ(ChipMaintenance(rig.ctx).SoftReset(), 1);
  EXPECT_EQ(chip.bootStatus, 0x00);
  EXPECT_EQ(chip.log, (Lines{"read 0000", "read 0002", "status 00", "reset"}));
  // 15 characters and a zero byte, raw.
  const std::string sent = rig.ToPeer();
  EXPECT_EQ(sent.substr(sent.size() - 16), std::string(":020000030300F8\0", 16));
  const Lines lines = rig.Lines();
  EXPECT_EQ(lines.front(), "Start Soft-Reset of chip.\n");
  EXPECT_EQ(lines.back(), "SoftReset Success.\n");
}

TEST(SoftReset, OnlyChipTypesThreeAndFour) {
  for (uint8_t device : {0xFC, 0xFB}) {
    IspRig rig;
    FakeBootloader chip(rig.wire);
    chip.device = device;
    const int result = ChipMaintenance(rig.ctx).SoftReset();
    if (device == 0xFB) {
      EXPECT_EQ(result, 1);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chip.log, (Lines{"read 0000", "read 0002"}));  // identified, nothing more
    const Lines lines = rig.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "Found chip type: T89C51RD2.\n");
    EXPECT_EQ(lines[lines.size() - 1], "This chip cannot be soft-reset\n");
    EXPECT_EQ(lines[lines.size() - 2], "Feature not supported on this micro...");
  }
  IspRig rig;
  FakeBootloader chip(rig.wire);
  chip.maker = 0x15;
  EXPECT_EQ(ChipMaintenance(rig.ctx).SoftReset(), 0);
  EXPECT_EQ(rig.Lines().back(), "This chip cannot be soft-reset\n");
}

TEST(SoftReset, UnidentifiedChipCannotBeReset) {
  IspRig rig;  // nobody on the line
  EXPECT_EQ(ChipMaintenance(rig.ctx).SoftReset(), 0);
  EXPECT_EQ(rig.Lines().back(), "This chip cannot be soft-reset\n");
}

TEST(SoftReset, FifteenBytesAndThenNothingOrAWrongSixteenthFails) {
  for (const std::string& reply : {std::string(), std::string(1, '\0'), std::string("\xE1")}) {
    IspRig rig;
    FakeBootloader chip(rig.wire);
    chip.softResetReply = reply;
    EXPECT_EQ(ChipMaintenance(rig.ctx).SoftReset(), 0);
    EXPECT_EQ(rig.Lines().back(), "SoftReset Failed.\n");
  }
}

}  // namespace
}  // namespace qen
