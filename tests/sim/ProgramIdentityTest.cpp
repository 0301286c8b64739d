// What the unit reads from a chip's flash: whose program it is (the chip its
// version text names) and whether it is whole (the closing sum), which the
// strict firmware, the dump and the panel all go by.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/ProgramIdentity.h"
#include "tests/support/SimTestSupport.h"

namespace qen::sim::test {
namespace {

// image in a 64K flash, erased beyond it.
std::vector<uint8_t> InFlash(const std::vector<uint8_t>& image) {
  // Everything past the image stays 0xFF, as an erased flash reads.
  std::vector<uint8_t> flash(0x10000, 0xFF);
  std::copy(image.begin(), image.end(), flash.begin());
  return flash;
}

// An image whose closing sum comes out as `sum`, by changing filler bytes
// past the version text: the sum's trailing 0xFF bytes look erased.
std::vector<uint8_t> WithSum(std::vector<uint8_t> image, uint16_t sum) {
  // The closing sum is taken over every byte before the last two.
  uint32_t now = 0;
  const size_t end = image.size() - 2;
  for (size_t i = 0; i < end; ++i) now += image[i];
  // The 16-bit difference still to add, from 0 to 65535. For example, bytes summing to 0x...1200
  // with a wanted sum of 0x12FF give a needed value of 0xFF.
  uint32_t needed = static_cast<uint16_t>(sum - static_cast<uint16_t>(now));
  // Filler bytes from 0x200 onward, past the version text, are each raised by at most up to 0xFF
  // until the difference is used up.
  for (size_t i = 0x200; i < end && needed > 0; ++i) {
    const uint32_t add = std::min<uint32_t>(needed, 0xFFu - image[i]);
    image[i] = static_cast<uint8_t>(image[i] + add);
    needed -= add;
  }
  // The sum is stored high byte first in the last two bytes. A sum of 0x12FF is written as 12 FF.
  image[end] = static_cast<uint8_t>(sum >> 8);
  image[end + 1] = static_cast<uint8_t>(sum);
  return image;
}

TEST(ProgramIdentity, WhoseProgramAndWhetherItIsWhole) {
  const auto vfd = StandInImage("VFD", 8096), avr = StandInImage("AVR", 47464);
  // Erases every byte from keep to the end, as a write stopped part way would leave the flash.
  auto cut = [](std::vector<uint8_t> image, size_t keep) {
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(keep), image.end(), 0xFF);
    return image;
  };
  // Programming flash can only clear bits, so writing b over a leaves a & b.
  auto over = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) a[i] &= b[i];
    return a;
  };
  // Zeroes the bytes at 0x80 to 0xA0, where the text sits, then makes the sum whole again. The
  // image is whole but names no chip.
  auto noText = [] {
    auto image = StandInImage("VFD", 4000);
    std::fill(image.begin() + 0x80, image.begin() + 0xA0, 0x00);
    return WithSum(image, 0x1234);
  };
  // The FF-sum rows matter because a sum's trailing 0xFF bytes look erased. With a sum of FFFF,
  // cutting the last three bytes leaves the sum as it was and loses only the byte before it, and
  // that must still read as not whole.
  const struct {
    const char* what;
    std::vector<uint8_t> flash;
    ProgramKind kind;
    bool whole;
  } rows[] = {
      {"blank", std::vector<uint8_t>(0x10000, 0xFF), ProgramKind::Blank, false},
      {"the VFD image", InFlash(vfd), ProgramKind::Vfd, true},
      {"the AVR image", InFlash(avr), ProgramKind::Avr, true},
      {"an AVR image of another model", InFlash(StandInImage("AVR", 30000, "K490")),
       ProgramKind::Avr, true},
      {"the image alone, no flash after it", avr, ProgramKind::Avr, true},
      {"the AVR image cut after half its bytes", InFlash(cut(avr, avr.size() / 2)),
       ProgramKind::Avr, false},
      {"the VFD image without its last byte", InFlash(cut(vfd, vfd.size() - 1)), ProgramKind::Vfd,
       false},
      {"the VFD image with one byte programmed over", InFlash(over(vfd, {0x02, 0x01, 0x00, 0x00})),
       ProgramKind::Vfd, false},
      {"the AVR image written over the VFD image", InFlash(over(avr, vfd)), ProgramKind::Unknown,
       false},
      {"sum ending in FF", InFlash(WithSum(vfd, 0x12FF)), ProgramKind::Vfd, true},
      {"sum FFFF", InFlash(WithSum(avr, 0xFFFF)), ProgramKind::Avr, true},
      {"sum FFFF, the byte before it lost", InFlash(cut(WithSum(avr, 0xFFFF), avr.size() - 3)),
       ProgramKind::Avr, false},
      {"a whole program without a version text", InFlash(noText()), ProgramKind::Unknown, true},
      {"a version text naming neither chip", InFlash(StandInImage("DSP", 4000)),
       ProgramKind::Unknown, true},
      {"factory firmware of the VFD chip", InFlash(FactoryFirmware(Chip::Vfd, "K450S")),
       ProgramKind::Vfd, true},
      {"factory firmware of the AVR chip", InFlash(FactoryFirmware(Chip::Avr)), ProgramKind::Avr,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ProgramIdentity id = IdentifyProgram(row.flash);
    EXPECT_EQ(ProgramKindName(id.kind), std::string(ProgramKindName(row.kind)));
    EXPECT_EQ(id.whole, row.whole);
    // A chip runs its own program only when the image is whole and names that chip.
    const bool own[2] = {row.whole && row.kind == ProgramKind::Vfd,
                         row.whole && row.kind == ProgramKind::Avr};
    EXPECT_EQ(id.OwnProgramOf(Chip::Vfd), own[0]);
    EXPECT_EQ(id.OwnProgramOf(Chip::Avr), own[1]);
  }
  // The model given to FactoryFirmware appears in the banner text.
  EXPECT_EQ(FirmwareBanner(FactoryFirmware(Chip::Avr, "K450S")), "QEN K450S AVR firmware v2.10");
}

TEST(ProgramIdentity, DescriptionSaysWhoseAndWhetherWhole) {
  auto avr = StandInImage("AVR", 5000);
  EXPECT_EQ(DescribeProgram(IdentifyProgram(avr)),
            "whole AVR program (QEN K410 AVR firmware v2.14)");
  // Flipping one bit of the last byte breaks the sum but leaves the text, so the description keeps
  // the banner and says not whole.
  avr.back() ^= 1;
  EXPECT_EQ(DescribeProgram(IdentifyProgram(avr)),
            "AVR program, not whole (QEN K410 AVR firmware v2.14)");
  EXPECT_EQ(DescribeProgram(IdentifyProgram(std::vector<uint8_t>(64, 0xFF))), "blank");
  // Bytes that are not 0xFF count as a program, even with no version text.
  EXPECT_EQ(DescribeProgram(IdentifyProgram(std::vector<uint8_t>(64, 0x02))),
            "a program without a version text");
}

}  // namespace
}  // namespace qen::sim::test
