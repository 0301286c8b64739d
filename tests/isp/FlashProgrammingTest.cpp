// ProgramChip and VerifyChip: records, fill, progress, cancel and the
// read-back comparison, against the simulated unit's bootloader (a blank
// chip), or the fake one where a test needs a habit the simulated chips do
// not have.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "isp/ChipTypes.h"
#include "isp/FlashProgramming.h"
#include "tests/isp/FakeBootloader.h"
#include "tests/support/IspRig.h"
#include "wizard/ControlIds.h"

namespace qen {
namespace {

using sim::Chip;
using test::BlankVfd;
using test::BootloaderRig;
using test::FakeBootloader;
using test::IspRig;
using Lines = std::vector<std::string>;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 7) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

// The chip's flash as it must be after programming image: the image, then
// erased bytes.
void ExpectFlashHolds(const FakeBootloader& chip, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> expected(0x10000, 0xFF);
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_TRUE(chip.flash == expected);
}

TEST(ProgramAndVerify, EmptyImageSendsNothingAndSucceeds) {
  BootloaderRig rig(BlankVfd());
  FlashProgramming flash(rig.ctx);
  EXPECT_EQ(flash.ProgramChip({}), 1);
  EXPECT_EQ(flash.VerifyChip({}), 1);
  EXPECT_EQ(rig.ToPeer(), "");
  EXPECT_EQ(rig.Lines(),
            (Lines{"Starting programming.\n", "Programming successful.\n",
                   "Starting verification of programming.\n", "Verification successful.\n"}));
}

TEST(ProgramAndVerify, SeventeenBytesMakeTwoRecordsFilledWithFF) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  FlashProgramming flash(rig.ctx);
  std::vector<uint8_t> image(17, 0x11);
  image[16] = 0xAB;
  EXPECT_EQ(flash.ProgramChip({image.data(), 17}), 1);
  EXPECT_EQ(rig.ToPeer(),
            ":1000000011111111111111111111111111111111E0"
            ":10001000ABFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF44");
  EXPECT_EQ(flash.VerifyChip({image.data(), 17}), 1);
  EXPECT_EQ(chip.log,
            (Lines{"write 0000", "write 0010", "display 0000-000F", "display 0010-001F"}));
  ExpectFlashHolds(chip, image);
  // Verification expects 0xFF in the last 15 places: a chip that holds
  // something else there fails.
  chip.flash[0x1F] = 0xFE;
  EXPECT_EQ(flash.VerifyChip({image.data(), 17}), 0);
  EXPECT_EQ(rig.Lines().back(), "Failed verify @ 0x0010.\n");
}

TEST(ProgramAndVerify, FullAddressSpaceEndsAtFFF0) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  FlashProgramming flash(rig.ctx);
  const std::vector<uint8_t> image = Pattern(0x10000);
  EXPECT_EQ(flash.ProgramChip({image.data(), 0x10000}), 1);
  EXPECT_EQ(flash.VerifyChip({image.data(), 0x10000}), 1);
  ASSERT_EQ(chip.log.size(), 2u * 4096);
  EXPECT_EQ(chip.log[4095], "write FFF0");
  EXPECT_EQ(chip.log.back(), "display FFF0-FFFF");
  ExpectFlashHolds(chip, image);
}

TEST(ProgramAndVerify, ImageBeyondTheAddressSpaceIsRefusedUnsent) {
  BootloaderRig rig(BlankVfd());
  FlashProgramming flash(rig.ctx);
  const std::vector<uint8_t> image = Pattern(0x10001);
  EXPECT_EQ(flash.ProgramChip({image.data(), 0x10001}), 0);
  EXPECT_EQ(flash.VerifyChip({image.data(), 0x10001}), 0);
  EXPECT_EQ(rig.ToPeer(), "");
  EXPECT_EQ(rig.Lines().back(), "Image too large for the chip (65537 bytes).\n");
}

TEST(VerifyChip, ExpectedLineIsUpperCaseWithCrLf) {
  const std::vector<uint8_t> image = {0x00, 0x1A, 0xBC};
  EXPECT_EQ(FlashProgramming::ExpectedLine({image.data(), 3}, 0),
            "\r\n0000=001ABCFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n");
}

TEST(VerifyChip, LowerCaseDigitsFailAtThatLine) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  std::vector<uint8_t> image(64, 0xAB);
  std::copy(image.begin(), image.end(), chip.flash.begin());
  chip.lowerCaseLineAt = 0x20;
  EXPECT_EQ(FlashProgramming(rig.ctx).VerifyChip({image.data(), 64}), 0);
  // The same line twice is what the chip holds, not the line's doing.
  EXPECT_EQ(chip.log, (Lines{"display 0000-000F", "display 0010-001F", "display 0020-002F",
                             "display 0020-002F"}));
  EXPECT_EQ(rig.Lines().back(), "Failed verify @ 0x0020.\n");
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramProgress));
}

TEST(VerifyChip, AShortLineFails) {
  BootloaderRig rig(BlankVfd());
  std::vector<uint8_t> image(16, 0xFF);
  // The last character of the line is lost, each time it is asked for.
  rig.wire.SetFilter([](WireDir dir, uint8_t v, uint64_t i) {
    return ByteFate{dir == WireDir::ToClient && i % (21 + 41) == 21 + 40, v, 0};
  });
  EXPECT_EQ(FlashProgramming(rig.ctx).VerifyChip({image.data(), 16}), 0);
  EXPECT_EQ(rig.Lines().back(), "Failed verify @ 0x0000.\n");
}

// "P" is the bootloader's own refusal, not the line's doing: the record is
// not sent again (the garbled ones are, in GarbledRecordTest).
TEST(ProgramChip, ARefusedRecordStopsThePassWithoutBeingSentAgain) {
  sim::UnitOptions options = BlankVfd();
  options.faults.refuseFromRecord = 2;  // the record for 0x0010
  options.faults.refuseCount = 1;
  BootloaderRig rig(options);
  const std::vector<uint8_t> image = Pattern(64);
  EXPECT_EQ(FlashProgramming(rig.ctx).ProgramChip({image.data(), 64}), 0);
  EXPECT_EQ(rig.unit.RecordsReceived(), 2u);  // nothing after the refused one
  const Lines lines = rig.Lines();
  EXPECT_EQ(lines[lines.size() - 2],
            "CheckBootLoaderResult has following in buffer (nActual = 3) => 0x50, 0x0D, "
            "0x0A.\n");
  EXPECT_EQ(lines.back(), "Could not program @0x0010.\n");
}

TEST(ProgramAndVerify, ProgressEveryTwentiethRecordTruncated) {
  struct Case {
    uint32_t count;
    std::vector<int> values;
  };
  // Long records move the bar to the same values: each multiple of 320
  // falls in one record.
  for (const Case& c :
       {Case{1000, {0, 0, 32, 64, 96}}, Case{3000, {0, 0, 10, 21, 32, 42, 53, 64, 74, 85, 96}}})
    for (const ChipType type : {ChipType::None, ChipType::AT89C51ED2}) {
      SCOPED_TRACE(Facts(type).maxProgramRecord);
      BootloaderRig rig(BlankVfd());
      rig.ctx.chipType = type;
      const std::vector<uint8_t> image = Pattern(c.count);
      EXPECT_EQ(FlashProgramming(rig.ctx).ProgramChip({image.data(), c.count}), 1);
      EXPECT_EQ(rig.surface.ProgressHistory(ctl::kProgramProgress), c.values);
      EXPECT_EQ(FlashProgramming(rig.ctx).VerifyChip({image.data(), c.count}), 1);
      std::vector<int> both = c.values;
      both.insert(both.end(), c.values.begin(), c.values.end());
      EXPECT_EQ(rig.surface.ProgressHistory(ctl::kProgramProgress), both);
    }
}

TEST(ProgramAndVerify, BarAndLabelShowOnlyDuringAPass) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  rig.wire.SetPacing(true);  // so the passes take time and can be looked at
  std::vector<std::string> seen;
  chip.onRecord = [&](const std::string& what) {
    if (what != "write 0100" && what != "display 0100-010F") return;
    seen.push_back(rig.surface.Text(ctl::kProgramLabel) + " " +
                   (rig.surface.IsShown(ctl::kProgramLabel) ? "label" : "-") + " " +
                   (rig.surface.IsShown(ctl::kProgramProgress) ? "bar" : "-"));
  };
  const std::vector<uint8_t> image = Pattern(1024);
  ASSERT_FALSE(rig.surface.IsShown(ctl::kProgramProgress));
  EXPECT_EQ(FlashProgramming(rig.ctx).ProgramChip({image.data(), 1024}), 1);
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramProgress));
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramLabel));
  EXPECT_EQ(FlashProgramming(rig.ctx).VerifyChip({image.data(), 1024}), 1);
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramProgress));
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramLabel));
  EXPECT_EQ(seen, (Lines{"Programming: label bar", "Verifying: label bar"}));
}

TEST(ProgramChip, CancelBeforeTheFirstRecord) {
  BootloaderRig rig(BlankVfd());
  rig.ctx.cancel = 1;
  const std::vector<uint8_t> image = Pattern(100);
  EXPECT_EQ(FlashProgramming(rig.ctx).ProgramChip({image.data(), 100}), 0);
  EXPECT_EQ(rig.ToPeer(), "");
  EXPECT_EQ(rig.Lines(),
            (Lines{"Starting programming.\n", "Cancelled programming at position 0x0000.\n"}));
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramProgress));
}

TEST(ProgramChip, CancelDuringTheLastRecordLetsItFinishButFails) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  // Cancel is pressed while the last record is on its way.
  chip.onRecord = [&](const std::string& what) {
    if (what == "write 0020") rig.ctx.cancel = 1;
  };
  const std::vector<uint8_t> image = Pattern(48);
  EXPECT_EQ(FlashProgramming(rig.ctx).ProgramChip({image.data(), 48}), 0);
  ExpectFlashHolds(chip, image);  // the record completed
  EXPECT_EQ(rig.Lines(),
            (Lines{"Starting programming.\n", "Cancelled programming at position 0x0030.\n"}));
}

TEST(VerifyChip, CancelStopsAtTheNextLineWithoutALine) {
  IspRig rig;
  FakeBootloader chip(rig.wire);
  const std::vector<uint8_t> image = Pattern(64);
  std::copy(image.begin(), image.end(), chip.flash.begin());
  chip.onRecord = [&](const std::string& what) {
    if (what == "display 0010-001F") rig.ctx.cancel = 1;
  };
  EXPECT_EQ(FlashProgramming(rig.ctx).VerifyChip({image.data(), 64}), 0);
  EXPECT_EQ(chip.log, (Lines{"display 0000-000F", "display 0010-001F"}));
  EXPECT_EQ(rig.Lines(), Lines{"Starting verification of programming.\n"});
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramProgress));
}

// ReadStart reads a chip's first rows back quietly, to tell which image it
// holds and what it held when first met: a row that is not one of the
// known images' rows must be read the same twice.
struct StartCase {
  const char* name;
  enum Flash { Image, FirstRowOnly, Erased, Other } flash;
  bool flipFirstRead;                                // the first line of row 0 comes back changed
  bool lowerCase;                                    // row 0 is displayed in lower case
  std::optional<FlashProgramming::StartMatch> want;  // nothing: unread
  Lines reads;
};
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ReadStart, ReadsEveryRowAndTwiceWhatIsNotKnown) {
  const StartCase& c = GetParam();
  IspRig rig;
  FakeBootloader chip(rig.wire);
  const std::vector<uint8_t> image = Pattern(64, 3), other = Pattern(64, 9);
  switch (c.flash) {
    case StartCase::Image:
      std::copy(image.begin(), image.end(), chip.flash.begin());
      break;
    case StartCase::FirstRowOnly:
      std::copy(image.begin(), image.begin() + 16, chip.flash.begin());
      break;
    case StartCase::Erased:
      break;
    case StartCase::Other:
      std::copy(other.begin(), other.end(), chip.flash.begin());
      break;
  }
  if (c.lowerCase) chip.lowerCaseLineAt = 0;
  int displays = 0;
  chip.onRecord = [&](const std::string& what) {
    if (!c.flipFirstRead || what != "display 0000-000F") return;
    // Changed for the first read only, as a character garbled on the line.
    if (displays++ < 2) chip.flash[0] ^= 0x01;
  };
  const std::span<const uint8_t> known[] = {image};
  std::vector<uint8_t> start;
  const bool read = FlashProgramming(rig.ctx).ReadStart(kIdentityRows, known, start);
  ASSERT_EQ(read, c.want.has_value());
  if (read) {
    EXPECT_EQ(FlashProgramming::MatchStart(start, image), *c.want);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), chip.flash.begin()));
  }
  EXPECT_EQ(chip.log, c.reads);
  EXPECT_TRUE(rig.Lines().empty());  // quiet: nothing logged
  EXPECT_FALSE(rig.surface.IsShown(ctl::kProgramProgress));
}

using M = FlashProgramming::StartMatch;
const Lines kEveryRowOnce = {"display 0000-000F", "display 0010-001F", "display 0020-002F",
                             "display 0030-003F"};
const Lines kEveryRowTwice = {"display 0000-000F", "display 0000-000F", "display 0010-001F",
                              "display 0010-001F", "display 0020-002F", "display 0020-002F",
                              "display 0030-003F", "display 0030-003F"};
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadStart,
    ::testing::Values(
        StartCase{"WholeImage", StartCase::Image, false, false, M::Holds, kEveryRowOnce},
        // An interrupted pass: the erased rows are read twice.
        StartCase{
            "FirstRowThenErased",
            StartCase::FirstRowOnly,
            false,
            false,
            M::Holds,
            {"display 0000-000F", "display 0010-001F", "display 0010-001F", "display 0020-002F",
             "display 0020-002F", "display 0030-003F", "display 0030-003F"}},
        StartCase{"Erased", StartCase::Erased, false, false, M::Blank, kEveryRowTwice},
        StartCase{"SomethingElse", StartCase::Other, false, false, M::Differs, kEveryRowTwice},
        // The image's first row garbled once: not taken for something else.
        StartCase{"GarbledOnce",
                  StartCase::Image,
                  true,
                  false,
                  std::nullopt,
                  {"display 0000-000F", "display 0000-000F"}},
        StartCase{"NotTheDisplayedShape",
                  StartCase::Image,
                  false,
                  true,
                  std::nullopt,
                  {"display 0000-000F"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qen
