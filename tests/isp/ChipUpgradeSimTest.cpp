// UpgradeChip and its steps against the simulated receiver, in virtual time.
// After every successful upgrade the chip itself is looked at: its flash
// must hold the image (0xFF beyond it) and its boot status must be 0.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/ChipUpgrade.h"
#include "isp/FlashProgramming.h"
#include "tests/support/SimRig.h"
#include "wizard/ControlIds.h"

namespace qen {
namespace {

using sim::Chip;
using sim::ChipKind;
using test::SimRig;
using test::TestImage;
using Lines = std::vector<std::string>;

int Count(const Lines& lines, const std::string& s) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), s));
}

struct KindCase {
  const char* name;
  Chip chip;
  ChipKind kind;
  ChipType chipType;
  uint32_t imageBytes;
};

class UpgradeOnTheUnit : public ::testing::TestWithParam<KindCase> {};

TEST_P(UpgradeOnTheUnit, ProgramsVerifiesAndClearsTheBootStatus) {
  const KindCase& c = GetParam();
  sim::UnitOptions options;
  options.chip(c.chip).kind = c.kind;
  SimRig rig(options);
  const std::vector<uint8_t> image = TestImage(c.imageBytes);
  ASSERT_EQ(rig.HandOver(c.chip), 1);
  rig.status.ClearStatus();
  const int base = c.chip == Chip::Vfd ? 6 : 56;
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), c.imageBytes},
                                             test::SimRig::ClientChip(c.chip), base),
            1);
  EXPECT_EQ(rig.ctx.chipType, c.chipType);
  EXPECT_TRUE(rig.Holds(c.chip, image));
  EXPECT_EQ(rig.unit.BootStatus(c.chip), 0);
  if (c.kind == ChipKind::Philips) {
    EXPECT_EQ(rig.unit.BootVector(c.chip), 0xFC);
  }
  EXPECT_EQ(rig.surface.ProgressHistory(ctl::kOverallProgress),
            (std::vector<int>{base, base + 1, base + 3, base + 6, base + 9, base + 24, base + 39}));
  // Only the Philips boot vector has pauses, after each erase of it.
  const std::vector<int> pauses =
      c.kind == ChipKind::Philips ? std::vector<int>{1500, 1500} : std::vector<int>{};
  EXPECT_EQ(rig.Pauses(), pauses);
  EXPECT_EQ(Count(rig.Lines(), "Verification successful.\n"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UpgradeOnTheUnit,
    ::testing::Values(
        KindCase{"VfdEd2", Chip::Vfd, ChipKind::AtmelEd2, ChipType::AT89C51ED2, 3000},
        KindCase{"AvrEd2", Chip::Avr, ChipKind::AtmelEd2, ChipType::AT89C51ED2, 3000},
        KindCase{"Rb2_16K", Chip::Vfd, ChipKind::AtmelRb2_16K, ChipType::AT89C51RB2, 3000},
        KindCase{"Rb2_32K", Chip::Avr, ChipKind::AtmelRb2_32K, ChipType::AT89C51RB2_32K, 3000},
        KindCase{"T89Rd2", Chip::Vfd, ChipKind::AtmelT89Rd2, ChipType::T89C51RD2, 3000},
        // device 0x12: taken as an AT89C51ED2/RD2
        KindCase{"UnknownDevice", Chip::Avr, ChipKind::AtmelUnknown, ChipType::AT89C51ED2, 3000},
        KindCase{"Philips", Chip::Avr, ChipKind::Philips, ChipType::Philips, 3000},
        KindCase{"SeventeenBytes", Chip::Vfd, ChipKind::AtmelEd2, ChipType::AT89C51ED2, 17},
        KindCase{"EmptyImage", Chip::Vfd, ChipKind::AtmelEd2, ChipType::AT89C51ED2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeOnTheUnit, WholeAddressSpaceEndsWithTheRecordsAtFFF0) {
  SimRig rig;
  const std::vector<uint8_t> image = TestImage(0x10000);
  ASSERT_EQ(rig.HandOver(Chip::Avr), 1);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 0x10000}, qen::Chip::Avr, 56), 1);
  EXPECT_TRUE(rig.Holds(Chip::Avr, image));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), 0);
  // An AT89C51ED2: the last record is the last page's, and no program
  // record follows it.
  const std::string sent = rig.ToPeer();
  const size_t lastWrite = sent.find(":80FF8000");
  ASSERT_NE(lastWrite, std::string::npos);
  EXPECT_EQ(sent.find(":80", lastWrite + 1), std::string::npos);
  EXPECT_EQ(sent.find(":10", lastWrite + 1), std::string::npos);
  EXPECT_NE(sent.find(":05000004FFF0FFFF000A"), std::string::npos);  // read back FFF0 to FFFF
}

// Every character takes its real time: the passes must not trip over
// characters still on their way (the CR LF after a value, for one).
TEST(UpgradeOnTheUnit, AtTheTrueLineRate) {
  SimRig rig({}, true);
  const std::vector<uint8_t> image = TestImage(2000);
  ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 2000}, qen::Chip::Vfd, 6), 1);
  EXPECT_TRUE(rig.Holds(Chip::Vfd, image));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
}

TEST(SynchronizeOnTheUnit, AChipThatAnswersOnlyOnAttemptTwoOrThree) {
  for (uint32_t k : {2u, 3u}) {
    sim::UnitOptions options;
    options.faults.syncAnswersOnAttempt = k;
    SimRig rig(options);
    EXPECT_EQ(rig.HandOver(Chip::Vfd), 1);
    EXPECT_EQ(rig.LinesWithoutPauses().back(),
              k == 2 ? "Synchronization successful(2).\n" : "Synchronization successful(3).\n");
    const std::vector<uint8_t> image = TestImage(500);
    EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 500}, qen::Chip::Vfd, 6), 1);
    EXPECT_TRUE(rig.Holds(Chip::Vfd, image));
    EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
  }
}

TEST(SynchronizeOnTheUnit, SilentUnitFailsAfterThreeAttemptsAt57600) {
  sim::UnitOptions options;
  options.faults.silent = true;
  SimRig rig(options);
  EXPECT_EQ(rig.HandOver(Chip::Vfd), 0);
  EXPECT_EQ(rig.Lines().back(), "Synchronization failed. (nActual = 0) 0x00\n");
  LineSettings s;
  rig.port.GetSettings(s);
  EXPECT_EQ(s.baud, 57600u);
}

// The unit only makes Atmel and Philips chips; a maker id of 0x00 is made on
// the line, from the "58" of the reply to the maker read.
TEST(DetectMicroOnTheUnit, MakerZeroAndDevice12AreTakenAsAnEd2) {
  sim::UnitOptions options;
  options.vfd.kind = ChipKind::AtmelUnknown;
  options.vfd.unknownDeviceId = 0x12;
  SimRig rig(options);
  ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
  std::string recent;
  int zeroLeft = 0;
  rig.wire.SetFilter([&](WireDir dir, uint8_t v, uint64_t) {
    ByteFate fate{false, v, 0};
    if (dir != WireDir::ToClient) return fate;
    if (zeroLeft > 0) {
      --zeroLeft;
      fate.value = '0';
    }
    recent = (recent + static_cast<char>(v)).substr(recent.size() >= 15 ? 1 : 0);
    if (recent == ":020000050000F9") zeroLeft = 2;  // the maker read's echo
    return fate;
  });
  rig.status.ClearStatus();
  const std::vector<uint8_t> image = TestImage(600);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 600}, qen::Chip::Vfd, 6), 1);
  EXPECT_EQ(rig.ctx.chipType, ChipType::AT89C51ED2);
  const Lines lines = rig.Lines();
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6),
            (Lines{"Attempting to detect chip type inside unit.\n", "Getting Boot Loader",
                   "Assuming chip manufacturer: ATMEL\n", "Getting Boot Loader",
                   "Assuming chip type: AT89C51ED2/RD2.\n", "DetectMicro Success"}));
  EXPECT_TRUE(rig.Holds(Chip::Vfd, image));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
}

TEST(DetectMicroOnTheUnit, PhilipsRefusingTheOscillatorRecordThenAcceptingIt) {
  sim::UnitOptions options;
  options.avr.kind = ChipKind::Philips;
  options.faults.refuseFromRecord = 2;  // 1: the maker read, 2: the frequency
  options.faults.refuseCount = 1;
  SimRig rig(options);
  ASSERT_EQ(rig.HandOver(Chip::Avr), 1);
  EXPECT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 0);
  EXPECT_EQ(rig.ctx.chipType, ChipType::None);
  EXPECT_EQ(rig.Lines().back(), "Unable to set oscillator frequency.\n");
  // The upgrade's next identification goes through.
  const std::vector<uint8_t> image = TestImage(700);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 700}, qen::Chip::Avr, 56), 1);
  EXPECT_EQ(rig.ctx.chipType, ChipType::Philips);
  EXPECT_TRUE(rig.Holds(Chip::Avr, image));
}

TEST(ChipEraseOnTheUnit, ADotSevenSecondsLaterIsTakenEightAndAHalfIsNot) {
  for (uint32_t eraseMs : {7000u, 8500u}) {
    sim::UnitOptions options;
    options.timing.eraseMs = eraseMs;
    SimRig rig(options);
    ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
    const std::vector<uint8_t> image = TestImage(300);
    const int result = ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 300}, qen::Chip::Vfd, 6);
    const Lines lines = rig.Lines();
    if (eraseMs == 7000) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Count(lines, "Chip erase successful.\n"), 1);
      EXPECT_TRUE(rig.Holds(Chip::Vfd, image));
      EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Count(lines, "Chip erase failed.\n"), 1);
      EXPECT_EQ(lines[lines.size() - 2], "Unable to erase chip.");
    }
  }
}

TEST(BlankCheckOnTheUnit, FailingOnceIsErasedAgainFailingAlwaysIsCodeFour) {
  sim::UnitOptions options;
  options.faults.failBlankCheck[0] = true;
  SimRig rig(options);
  ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
  const std::vector<uint8_t> image = TestImage(300);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 300}, qen::Chip::Vfd, 6), 0);
  const Lines lines = rig.Lines();
  EXPECT_EQ(Count(lines, "Error: Blank check failed. Trying to erase again.\n"), 1);
  EXPECT_EQ(lines[lines.size() - 2], "Blank check failed.");
  // Erased twice, marked after each: left in its bootloader, still telling
  // which chip it is.
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0xCA);
}

// A display line in lower case: the bootloader's text would mean the same
// bytes, but the comparison is exact.
TEST(VerifyOnTheUnit, ALowerCaseLineFailsAtItsPosition) {
  SimRig rig;
  ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
  std::string recent;
  int lowerLeft = 0;
  rig.wire.SetFilter([&](WireDir dir, uint8_t v, uint64_t) {
    ByteFate fate{false, v, 0};
    if (dir != WireDir::ToClient) return fate;
    if (lowerLeft > 0) {
      --lowerLeft;
      fate.value = static_cast<uint8_t>(std::tolower(v));
    }
    recent = (recent + static_cast<char>(v)).substr(recent.size() >= 7 ? 1 : 0);
    if (recent == "\r\n0040=") lowerLeft = 32;
    return fate;
  });
  const std::vector<uint8_t> image(200, 0xAB);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 200}, qen::Chip::Vfd, 6), 0);
  const Lines lines = rig.Lines();
  EXPECT_EQ(Count(lines, "Failed verify @ 0x0040.\n"), 1);
  EXPECT_EQ(lines[lines.size() - 2], "Verification of programming failed.");
  EXPECT_TRUE(rig.Holds(Chip::Vfd, image));  // programmed all right, only not verified
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0xCA);
}

// Two characters of one program record damaged on the line so that its
// checksum still holds: the record for 0x0010 arrives as one for another
// address, past the 64-byte image. The bootloader writes it there; its echo
// shows the damage, so the record is sent again and the image reads back
// whole. Only a blank check past the image finds the stray row: the chip is
// not reported as finished, and keeps its mark. The 32 KB AT89C51RB2
// reports the 16 KB part's device family: a check that stopped at the
// smaller part's end would miss a row in the upper half.
struct StrayCase {
  const char* name;
  ChipKind kind;
  uint32_t flashBytes;
  size_t digit;       // which address digit of ":10" "0010" is damaged (0-based in the text)
  char becomes;       // into what
  int checksumHigh;   // what the checksum's high digit gains, modulo 16, to still hold
  uint32_t strayAt;   // where the record lands
  const char* found;  // the identification line
};

class StrayRecord : public ::testing::TestWithParam<StrayCase> {};

TEST_P(StrayRecord, IsFoundPastTheImageBeforeTheFinish) {
  const StrayCase& c = GetParam();
  sim::UnitOptions options;
  options.vfd.kind = c.kind;
  SimRig rig(options);
  // The damage is aimed at the second 16-byte record; an ED2 would
  // otherwise take the whole image in one long record.
  rig.ctx.shortRecords = true;
  ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
  std::string record, sent;
  bool damaged = false;
  rig.wire.SetFilter([&](WireDir dir, uint8_t v, uint64_t) {
    ByteFate fate{false, v, 0};
    if (dir != WireDir::ToPeer) return fate;
    record = v == ':' ? std::string(1, ':') : record + static_cast<char>(v);
    // ":10" "0010" "00" 32 data digits, then the checksum at 41 and 42. The
    // record after the one for 0x0000 is the one for 0x0010.
    if (!damaged && record.size() == c.digit + 1 && sent.find(":10000000") != std::string::npos) {
      fate.value = static_cast<uint8_t>(c.becomes);
    } else if (!damaged && record.size() == 42 && record.compare(0, 9, ":10001000") == 0) {
      const int digit = std::isdigit(v) ? v - '0' : v - 'A' + 10;
      fate.value = static_cast<uint8_t>("0123456789ABCDEF"[(digit + c.checksumHigh) % 16]);
      damaged = true;
    }
    sent += static_cast<char>(v);
    return fate;
  });
  const std::vector<uint8_t> image = TestImage(64, 9);
  EXPECT_FALSE(ChipUpgrade(rig.ctx).UpgradeChip(image, qen::Chip::Vfd, 6));
  ASSERT_TRUE(damaged);
  const Lines lines = rig.Lines();
  EXPECT_EQ(Count(lines, c.found), 1);
  EXPECT_EQ(Count(lines, "Resending program record @0x0010 (1 of 3).\n"), 1);
  EXPECT_EQ(Count(lines, "Verification successful.\n"), 1);
  EXPECT_EQ(Count(lines, "A record may have been damaged on the line: checking past the image.\n"),
            1);
  EXPECT_EQ(lines[lines.size() - 2], "Verification of programming failed.");
  // The stray row is there, and the chip still says it is not finished.
  const std::vector<uint8_t>& flash = rig.unit.Flash(Chip::Vfd);
  ASSERT_EQ(flash.size(), c.flashBytes);
  EXPECT_TRUE(std::equal(image.begin() + 16, image.begin() + 32, flash.begin() + c.strayAt));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0xCA);
}

INSTANTIATE_TEST_SUITE_P(Damage, StrayRecord,
                         ::testing::Values(
                             // 0x0010 -> 0x00F0: the checksum less 0xE0, its high digit plus 2.
                             StrayCase{"JustPastTheImage", ChipKind::AtmelEd2, 0x10000, 5, 'F', 2,
                                       0xF0, "Found chip type: AT89C51ED2/RD2.\n"},
                             // 0x0010 -> 0x4010: the checksum less 0x40, its high digit minus 4.
                             StrayCase{"UpperHalfOfA32KChip", ChipKind::AtmelRb2_32K, 0x8000, 3,
                                       '4', 12, 0x4010, "Found chip type: AT89C51RB2 (32K).\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Brings a chip to the point where programming starts.
void PrepareForProgramming(SimRig& rig, Chip chip) {
  ASSERT_EQ(rig.HandOver(chip), 1);
  ASSERT_EQ(ChipIdentification(rig.ctx).DetectMicro(), 1);
  ChipMaintenance maintenance(rig.ctx);
  ASSERT_EQ(maintenance.ChipErase(), 1);
  ASSERT_EQ(maintenance.SetBootStatus(SimRig::ChipByte(chip)), 1);
  ASSERT_EQ(maintenance.BlankCheck(), 1);
}

TEST(CancelOnTheUnit, BeforeTheFirstRecordNothingIsWritten) {
  SimRig rig;
  PrepareForProgramming(rig, Chip::Vfd);
  const uint32_t records = rig.unit.RecordsReceived();
  rig.ctx.cancel = 1;
  const std::vector<uint8_t> image = TestImage(1000);
  EXPECT_EQ(FlashProgramming(rig.ctx).ProgramChip({image.data(), 1000}), 0);
  EXPECT_EQ(rig.unit.RecordsReceived(), records);
  EXPECT_EQ(rig.Lines().back(), "Cancelled programming at position 0x0000.\n");
  EXPECT_TRUE(rig.Holds(Chip::Vfd, {}));
}

TEST(CancelOnTheUnit, DuringTheLastRecordItCompletesAndTheUpgradeStops) {
  // 63 records of 16 bytes, the last at 0x03E0.
  const std::vector<uint8_t> image = TestImage(1000);
  // A run without Cancel tells when the last record goes out; virtual time
  // makes the second run the same up to the press.
  uint64_t lastRecordUs = 0;
  {
    SimRig rig;
    rig.ctx.shortRecords = true;
    ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
    ASSERT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 1000}, qen::Chip::Vfd, 6), 1);
    std::string text;
    for (const auto& r : rig.wire.Transcript()) {
      if (r.dir != WireDir::ToPeer) continue;
      text += static_cast<char>(r.received);
      if (text.size() >= 7 && text.compare(text.size() - 7, 7, ":1003E0") == 0) {
        lastRecordUs = r.timeUs;
      }
    }
    ASSERT_GT(lastRecordUs, 0u);
  }
  SimRig rig;
  rig.ctx.shortRecords = true;
  ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
  rig.status.ClearStatus();
  rig.CancelAtUs(lastRecordUs + 1000);  // while the chip writes the last record
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 1000}, qen::Chip::Vfd, 6), 0);
  const Lines lines = rig.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Cancelled programming at position 0x03F0.\n");
  EXPECT_EQ(lines[lines.size() - 2], "Programming returned - 0. Cancelling out.\n");
  EXPECT_EQ(lines[lines.size() - 1], "Programming returned - 0. Cancelling out.\n");
  EXPECT_TRUE(rig.Holds(Chip::Vfd, image));  // the last record was written
  EXPECT_EQ(rig.unit.BootStatus(Chip::Vfd), 0xCA);
  EXPECT_TRUE(rig.Pauses().empty());
}

TEST(UpgradeOnTheUnit, VerifiedButTheFinalBootStatusRefused) {
  const std::vector<uint8_t> image = TestImage(800);
  uint32_t records = 0;
  {
    SimRig rig;
    ASSERT_EQ(rig.HandOver(Chip::Avr), 1);
    ASSERT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 800}, qen::Chip::Avr, 56), 1);
    records = rig.unit.RecordsReceived();  // the last is the final boot status write
  }
  sim::UnitOptions options;
  options.faults.refuseFromRecord = records;
  options.faults.refuseCount = 1;
  SimRig rig(options);
  ASSERT_EQ(rig.HandOver(Chip::Avr), 1);
  EXPECT_EQ(ChipUpgrade(rig.ctx).UpgradeChip({image.data(), 800}, qen::Chip::Avr, 56), 0);
  const Lines lines = rig.Lines();
  EXPECT_EQ(Count(lines, "Verification successful.\n"), 1);
  EXPECT_EQ(lines.back(), "Unable to set boot status.\n");
  EXPECT_TRUE(rig.Holds(Chip::Avr, image));
  EXPECT_EQ(rig.unit.BootStatus(Chip::Avr), 0xC9);
}

}  // namespace
}  // namespace qen
