// Reading a chip back whole before its erase, against the simulated unit:
// every layout comes back byte for byte, and a noisy line either gives the
// very bytes the chip holds or no reading at all, never a changed one.
#include <gtest/gtest.h>

#include <vector>

#include "isp/ChipContents.h"
#include "isp/ChipIdentification.h"
#include "tests/support/GarblingLine.h"
#include "tests/support/SimRig.h"

namespace qen {
namespace {

using sim::Chip;
using test::SimRig;
using test::TestImage;

struct Layout {
  const char* name;
  sim::ChipKind kind;
  // Programmed stretches: start and length.
  std::vector<std::pair<uint32_t, uint32_t>> used;
};

std::vector<uint8_t> Flash(const Layout& l) {
  std::vector<uint8_t> flash;
  for (const auto& [at, n] : l.used) {
    if (flash.size() < at + n) flash.resize(at + n, 0xFF);
    const std::vector<uint8_t> bytes = TestImage(n, at + 1);
    std::copy(bytes.begin(), bytes.end(), flash.begin() + at);
  }
  return flash;
}

class ReadBack : public ::testing::TestWithParam<Layout> {};

TEST_P(ReadBack, GivesEveryByteTheChipHolds) {
  const Layout& l = GetParam();
  sim::UnitOptions options;
  options.vfd.kind = l.kind;
  options.vfd.flash = Flash(l);
  options.vfd.bootStatus = 0xFF;  // waiting in its bootloader, whatever it holds
  SimRig rig(options);
  ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
  ASSERT_TRUE(ChipIdentification(rig.ctx).DetectMicro());
  ChipReading reading(rig.ctx);
  const std::optional<ChipContents> contents = reading.Read({});
  ASSERT_TRUE(contents);
  const std::vector<uint8_t>& flash = rig.unit.Flash(Chip::Vfd);
  // Up to the last address the chip type's blank check covers.
  ASSERT_LE(contents->bytes.size(), flash.size());
  EXPECT_TRUE(std::equal(contents->bytes.begin(), contents->bytes.end(), flash.begin()));
  EXPECT_EQ(contents->Blank(), l.used.empty());
  // A small program costs about its own read, not the chip's.
  uint32_t used = 0;
  for (const auto& stretch : l.used) used += stretch.second;
  EXPECT_LT(reading.Characters(), 200 + 6 * (static_cast<uint64_t>(used) + 512 * l.used.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadBack,
    ::testing::Values(
        Layout{"Blank", sim::ChipKind::AtmelEd2, {}},
        Layout{"ProgramFromZero", sim::ChipKind::AtmelEd2, {{0, 5000}}},
        Layout{"GapsAndTheTopRow", sim::ChipKind::AtmelEd2, {{0, 300}, {0x4010, 16}, {0xFFF0, 16}}},
        Layout{"NotAtZero", sim::ChipKind::AtmelRb2_16K, {{0x1000, 40}}},
        Layout{"PhilipsBelowItsBootloader", sim::ChipKind::Philips, {{0, 64}, {0xFBF0, 16}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadBackOnANoisyLine, NeverGivesAChangedByte) {
  int whole = 0;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    sim::UnitOptions options;
    options.vfd.flash = TestImage(3000, 99);
    options.vfd.bootStatus = 0xFF;
    SimRig rig(options);
    ASSERT_EQ(rig.HandOver(Chip::Vfd), 1);
    ASSERT_TRUE(ChipIdentification(rig.ctx).DetectMicro());
    test::NoisyLine noise(1000, seed);
    rig.wire.SetFilter([&](WireDir dir, uint8_t v, uint64_t at) { return noise(dir, v, at); });
    const std::optional<ChipContents> contents = ChipReading(rig.ctx).Read({});
    rig.wire.SetFilter(nullptr);
    ASSERT_GT(noise.ToHost(), 0u) << seed;
    if (!contents) continue;
    ++whole;
    const std::vector<uint8_t>& flash = rig.unit.Flash(Chip::Vfd);
    EXPECT_TRUE(std::equal(contents->bytes.begin(), contents->bytes.end(), flash.begin()))
        << "seed " << seed;
  }
  // Resends and second reads get most readings through.
  EXPECT_GT(whole, 6);
}

TEST(ChipContents, TellsWhatItHoldsAgainstAnImage) {
  const std::vector<uint8_t> image = {1, 2, 3, 4};
  struct Case {
    std::vector<uint8_t> bytes;
    bool exactly, onlyPart, blank;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 0xFF, 0xFF}, true, true, false},
      {{1, 2, 0xFF, 0xFF, 0xFF, 0xFF}, false, true, false},  // programming stopped
      {{1, 2, 3, 4, 0xFF, 0x00}, false, false, false},       // something past the image
      {{1, 2, 3, 5, 0xFF, 0xFF}, false, false, false},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, true, true},
  };
  for (const Case& c : cases) {
    ChipContents contents{c.bytes};
    EXPECT_EQ(contents.HoldsExactly(image), c.exactly);
    EXPECT_EQ(contents.HoldsOnlyPartOf(image), c.onlyPart);
    EXPECT_EQ(contents.Blank(), c.blank);
  }
}

}  // namespace
}  // namespace qen
