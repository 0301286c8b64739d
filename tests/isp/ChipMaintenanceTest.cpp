// Erase, blank check, boot status and soft reset, against the simulated
// unit's bootloader, or the fake one for a habit the simulated chips do not
// have.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "isp/ChipMaintenance.h"
#include "tests/isp/FakeBootloader.h"
#include "tests/support/IspRig.h"

namespace qen {
namespace {

using sim::Chip;
using sim::ChipKind;
using test::BlankVfd;
using test::BootloaderRig;
using test::FakeBootloader;
using test::IspRig;
using Lines = std::vector<std::string>;

const char kNoReply[] =
    "CheckBootLoaderResult has following in buffer (nActual = 0) => 0x00, 0x00, 0x00.\n";
const char kRefused[] =
    "CheckBootLoaderResult has following in buffer (nActual = 3) => 0x50, 0x0D, 0x0A.\n";

// The erase's "." is awaited for eight seconds.
struct EraseCase {
  const char* name;
  uint32_t eraseMs;  // the chip's time from the erase record to its "."
  int result;
  uint64_t nowUs;  // when ChipErase returns
  Lines lines;
};

class ChipEraseTime : public ::testing::TestWithParam<EraseCase> {};

TEST_P(ChipEraseTime, TheDotCountsWithinEightSeconds) {
  const EraseCase& c = GetParam();
  sim::UnitOptions options;
  options.timing.eraseMs = c.eraseMs;
  BootloaderRig rig(options);
  EXPECT_EQ(ChipMaintenance(rig.ctx).ChipErase(), c.result);
  EXPECT_EQ(rig.clock.NowUs(), c.nowUs);
  EXPECT_EQ(rig.ToPeer(), ":0100000307F5");
  EXPECT_EQ(rig.Lines(), c.lines);
  if (c.result == 1) {
    EXPECT_TRUE(rig.Holds(Chip::Vfd, {}));  // the old firmware is gone
  }
}

INSTANTIATE_TEST_SUITE_P(Times, ChipEraseTime,
                         ::testing::Values(EraseCase{"SevenSeconds",
                                                     7000,
                                                     1,
                                                     7'000'000,
                                                     {"Starting chip erase.\n", "Start Chip Erase",
                                                      "Chip erase successful.\n"}},
                                           EraseCase{"EightPointOneSeconds",
                                                     8100,
                                                     0,
                                                     8'000'000,
                                                     {"Starting chip erase.\n", "Start Chip Erase",
                                                      kNoReply, "Chip erase failed.\n"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChipErase, TheReplyDecidesEvenWhenTheEchoWasDamaged) {
  BootloaderRig rig;
  // The fourth echoed character comes back wrong; the record itself arrived.
  rig.wire.SetFilter([](WireDir dir, uint8_t v, uint64_t i) {
    return ByteFate{false, dir == WireDir::ToClient && i == 3 ? uint8_t('7') : v, 0};
  });
  EXPECT_EQ(ChipMaintenance(rig.ctx).ChipErase(), 1);
}

struct BlankCase {
  ChipType chipType;
  const char* record;
};

class BlankCheckRange : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankCheckRange, RecordByChipType) {
  BootloaderRig rig(BlankVfd());
  rig.ctx.chipType = GetParam().chipType;
  EXPECT_EQ(ChipMaintenance(rig.ctx).BlankCheck(), 1);
  EXPECT_EQ(rig.ToPeer(), GetParam().record);
  EXPECT_EQ(rig.Lines(), (Lines{"Ensuring chip is blank\n", "Chip is blank.\n"}));
}

INSTANTIATE_TEST_SUITE_P(
    Types, BlankCheckRange,
    ::testing::Values(BlankCase{ChipType::AT89C51ED2, ":050000040000FFFF01F8"},      // 0000-FFFF
                      BlankCase{ChipType::AT89C51RB2, ":0500000400003FFF01B8"},      // 0000-3FFF
                      BlankCase{ChipType::AT89C51RB2_32K, ":0500000400007FFF0178"},  // 0000-7FFF
                      BlankCase{ChipType::T89C51RD2, ":050000040000FBFF01FC"},       // 0000-FBFF
                      BlankCase{ChipType::Philips, ":050000040000FBFF01FC"},         // 0000-FBFF
                      BlankCase{ChipType::None, ":050000040000FBFF01FC"}));          // 0000-FBFF

TEST(BlankCheck, ANotBlankAnswerFails) {
  BootloaderRig rig;  // the chip holds its firmware
  rig.ctx.chipType = ChipType::AT89C51ED2;
  EXPECT_EQ(ChipMaintenance(rig.ctx).BlankCheck(), 0);
  EXPECT_EQ(rig.Lines().back(), "Blank check failed.\n");
}

// With the port closed nothing reaches the chip: the operation says so,
// still waits for a result, and fails.
struct PortClosedCase {
  const char* name;
  std::function<int(OperationContext&)> run;
  Lines lines;
};

class PortClosed : public ::testing::TestWithParam<PortClosedCase> {};

TEST_P(PortClosed, IsReportedAndTheOperationFails) {
  IspRig rig;
  rig.port.Close();
  EXPECT_EQ(GetParam().run(rig.ctx), 0);
  EXPECT_EQ(rig.Lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PortClosed,
    ::testing::Values(PortClosedCase{"BlankCheck",
                                     [](OperationContext& ctx) {
                                       return ChipMaintenance(ctx).BlankCheck();
                                     },
                                     {"Ensuring chip is blank\n", "Com Port not open!\n", kNoReply,
                                      "Blank check failed.\n"}},
                      PortClosedCase{"SetBootStatus",
                                     [](OperationContext& ctx) {
                                       ctx.chipType = ChipType::AT89C51ED2;
                                       return ChipMaintenance(ctx).SetBootStatus(0);
                                     },
                                     {"Setting boot status.\n", "Com Port not open!\n", kNoReply,
                                      "Unable to set boot status.\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetBootStatus, AtmelWritesTheValue) {
  BootloaderRig rig;
  rig.ctx.chipType = ChipType::AT89C51ED2;
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0x55), 1);
  EXPECT_EQ(rig.ToPeer(), ":030000030600559F");
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0x55);
  EXPECT_EQ(rig.Lines(), (Lines{"Setting boot status.\n", "Boot status set correctly.\n"}));
}

TEST(SetBootStatus, AtmelRefused) {
  sim::UnitOptions options;
  options.faults.refuseFromRecord = 1;  // and every record after it
  BootloaderRig rig(options);
  rig.ctx.chipType = ChipType::AT89C51RB2;
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.Lines(),
            (Lines{"Setting boot status.\n", kRefused, "Unable to set boot status.\n"}));
}

// Deliberately stricter than "the reply alone decides": a record whose echo
// differs may have reached the bootloader damaged, so an accepted reply
// does not show that the chip holds the value asked for.
TEST(SetBootStatus, AWrongEchoDoesNotCountAsSet) {
  BootloaderRig rig;
  rig.ctx.chipType = ChipType::AT89C51ED2;
  rig.wire.SetFilter([](WireDir dir, uint8_t v, uint64_t i) {
    return ByteFate{false, dir == WireDir::ToClient && i == 14 ? uint8_t('5') : v, 0};
  });
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.Lines().back(), "Unable to set boot status.\n");
}

// The Philips records go to the fake: a simulated Philips chip, like a real
// one, refuses them until identification has set its oscillator frequency.
TEST(SetBootStatus, PhilipsErasesTheVectorThenWritesFC) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = ChipType::Philips;
  chip.bootVector = 0x00;
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0xC9), 1);  // the value plays no part
  EXPECT_EQ(rig.ToPeer(), ":020000030400F7:030000030601FCF7");
  EXPECT_EQ(chip.bootVector, 0xFC);
  EXPECT_EQ(rig.Lines(),
            (Lines{"Setting boot status.\n", "Requested Time = 1500\tActual Time = 1500\n",
                   "Now setting boot vector in Phillips chip.\n", "Boot status set correctly.\n"}));
}

struct PhilipsRefusalCase {
  const char* name;
  const char* refused;  // what the chip refuses, as the fake logs it
  const char* sent;
  Lines lines;
};

class PhilipsBootVectorRefused : public ::testing::TestWithParam<PhilipsRefusalCase> {};

TEST_P(PhilipsBootVectorRefused, StopsThereAndFails) {
  const PhilipsRefusalCase& c = GetParam();
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.ctx.chipType = ChipType::Philips;
  chip.refuse = [&c](const std::string& what) { return what == c.refused; };
  EXPECT_EQ(ChipMaintenance(rig.ctx).SetBootStatus(0), 0);
  EXPECT_EQ(rig.ToPeer(), c.sent);
  EXPECT_EQ(rig.Lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Records, PhilipsBootVectorRefused,
    ::testing::Values(
        // No second record after a refused first.
        PhilipsRefusalCase{
            "Erase", "vector erase", ":020000030400F7", {"Setting boot status.\n", kRefused}},
        PhilipsRefusalCase{"Write",
                           "vector FC",
                           ":020000030400F7:030000030601FCF7",
                           {"Setting boot status.\n", "Requested Time = 1500\tActual Time = 1500\n",
                            "Now setting boot vector in Phillips chip.\n", kRefused,
                            "Did not set boot status.\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoftReset, Ed2IsIdentifiedClearedAndReset) {
  sim::UnitOptions options;
  options.vfd.bootStatus = 0xCA;
  BootloaderRig rig(options);
  EXPECT_EQ(ChipMaintenance(rig.ctx).SoftReset(), 1);
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0x00);
  EXPECT_EQ(rig.unit.RecordsReceived(), 4u);  // maker, device, boot status, reset
  // 15 characters and a zero byte, raw.
  const std::string sent = rig.ToPeer();
  EXPECT_EQ(sent.substr(sent.size() - 16), std::string(":020000030300F8\0", 16));
  const Lines lines = rig.Lines();
  EXPECT_EQ(lines.front(), "Start Soft-Reset of chip.\n");
  EXPECT_EQ(lines.back(), "SoftReset Success.\n");
}

// Only chip types 3 and 4 (AT89C51ED2/RD2, AT89C51RB2) are soft-reset; any
// other chip is identified and left alone.
struct SoftResetCase {
  const char* name;
  ChipKind kind;
  int result;
  uint32_t records;  // what the chip was sent
  Lines tail;        // the last lines
};

class SoftResetByChip : public ::testing::TestWithParam<SoftResetCase> {};

TEST_P(SoftResetByChip, OnlyChipTypesThreeAndFour) {
  const SoftResetCase& c = GetParam();
  sim::UnitOptions options;
  options.vfd.kind = c.kind;
  BootloaderRig rig(options);
  EXPECT_EQ(ChipMaintenance(rig.ctx).SoftReset(), c.result);
  EXPECT_EQ(rig.unit.RecordsReceived(), c.records);
  const Lines lines = rig.Lines();
  ASSERT_GE(lines.size(), c.tail.size());
  EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()), lines.end()), c.tail);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, SoftResetByChip,
    ::testing::Values(
        // Identified, nothing more.
        SoftResetCase{
            "T89C51RD2",
            ChipKind::AtmelT89Rd2,
            0,
            2,
            {"Found chip type: T89C51RD2.\n", "DetectMicro Success",
             "Feature not supported on this micro...", "This chip cannot be soft-reset\n"}},
        SoftResetCase{"AT89C51RB2", ChipKind::AtmelRb2_16K, 1, 4, {"SoftReset Success.\n"}},
        // The maker read and the oscillator frequency.
        SoftResetCase{
            "Philips",
            ChipKind::Philips,
            0,
            2,
            {"Feature not supported on this micro...", "This chip cannot be soft-reset\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoftReset, UnidentifiedChipCannotBeReset) {
  IspRig rig;  // nobody on the line
  EXPECT_EQ(ChipMaintenance(rig.ctx).SoftReset(), 0);
  EXPECT_EQ(rig.Lines().back(), "This chip cannot be soft-reset\n");
}

// The fake answers the reset record in ways the simulated chips never do.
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
