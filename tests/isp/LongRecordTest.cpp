// Program records of a whole page on the chips whose bootloader takes them:
// what goes on the wire, what the chip holds afterwards, and the way back
// to 16-byte records when a chip does not take a long one. The records are
// read off the wire and decoded here, apart from the program's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "isp/ChipIdentification.h"
#include "isp/ChipTypes.h"
#include "isp/FlashProgramming.h"
#include "tests/isp/FakeBootloader.h"
#include "tests/support/SimRig.h"
#include "wizard/ControlIds.h"

namespace qen {
namespace {

using sim::Chip;
using test::BlankVfd;
using test::BootloaderRig;
using test::FakeBootloader;
using test::IspRig;
using test::TestImage;

struct Sent {
  uint32_t address;
  uint32_t length;
  bool operator==(const Sent&) const = default;
};
void PrintTo(const Sent& s, std::ostream* os) {
  *os << std::hex << "{0x" << s.address << ", " << std::dec << s.length << "}";
}

// The program records (type 00) among everything sent to the chip.
std::vector<Sent> ProgramRecords(const std::string& toChip) {
  std::vector<Sent> out;
  for (size_t at = toChip.find(':'); at != std::string::npos; at = toChip.find(':', at + 1)) {
    if (at + 9 > toChip.size()) break;
    auto field = [&](size_t from, size_t digits) {
      return static_cast<uint32_t>(std::stoul(toChip.substr(at + 1 + from, digits), nullptr, 16));
    };
    if (field(6, 2) == 0x00) out.push_back({field(2, 4), field(0, 2)});
  }
  return out;
}

// Records of length bytes from `from` up to `to`.
std::vector<Sent> Stride(uint32_t from, uint32_t to, uint32_t length) {
  std::vector<Sent> out;
  for (uint32_t a = from; a < to; a += length) out.push_back({a, std::min(length, to - a)});
  return out;
}
std::vector<Sent> operator+(std::vector<Sent> a, const std::vector<Sent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void ExpectWithinPages(const std::vector<Sent>& records) {
  for (const Sent& r : records) {
    EXPECT_LE(r.address % 128 + r.length, 128u) << "record at 0x" << std::hex << r.address;
  }
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

const char* const kFallBack =
    "The chip did not take a long record @0x%04X: programming the rest in 16-byte records.\n";
std::string FallBackAt(uint32_t address) {
  char text[128];
  std::snprintf(text, sizeof text, kFallBack, address);
  return text;
}

// A blank VFD chip of the unit in its bootloader, identified as the
// simulated unit reports it: an AT89C51ED2, which takes long records unless
// the unit is told otherwise.
struct BlankChipRig : BootloaderRig {
  explicit BlankChipRig(sim::LongRecords longRecords = sim::LongRecords::Taken)
      : BootloaderRig(With(longRecords)) {}
  static sim::UnitOptions With(sim::LongRecords longRecords) {
    sim::UnitOptions options = BlankVfd();
    options.vfd.longRecords = longRecords;
    return options;
  }
  void Identify() {
    ASSERT_TRUE(ChipIdentification(ctx).DetectMicro());
    ASSERT_EQ(ctx.chipType, ChipType::AT89C51ED2);
  }
  std::vector<Sent> Records() const { return ProgramRecords(ToPeer()); }
};

TEST(LongRecords, WholePagesAreWrittenAndEveryByteReadBack) {
  BlankChipRig rig;
  rig.Identify();
  // 1000 bytes: seven whole pages, then the rest filled up to a multiple of
  // 16 with 0xFF, as 16-byte records would have it.
  const std::vector<uint8_t> image = TestImage(1000);
  FlashProgramming flash(rig.ctx);
  ASSERT_TRUE(flash.ProgramChip(image));
  EXPECT_EQ(rig.Records(), Stride(0, 896, 128) + Stride(896, 1008, 112));
  EXPECT_TRUE(rig.Holds(Chip::Vfd, image));
  EXPECT_EQ(flash.DoubtfulRecords(), 0u);
  ASSERT_TRUE(flash.VerifyChip(image));
  // Read back by 16-byte display lines over the same bytes.
  const std::string sent = rig.ToPeer();
  EXPECT_NE(sent.find(":050000040000000F00"), std::string::npos);
  EXPECT_NE(sent.find(":0500000403E003EF00"), std::string::npos);
  EXPECT_EQ(sent.find(":0500000403F003FF00"), std::string::npos);
  for (const std::string& line : rig.Lines())
    EXPECT_EQ(line.find("long record"), std::string::npos);

  // A row the chip holds differently is still found by the read-back.
  std::vector<uint8_t> other = image;
  other[0x3A1] ^= 0x01;
  EXPECT_FALSE(flash.VerifyChip(other));
  EXPECT_EQ(rig.Lines().back(), "Failed verify @ 0x03A0.\n");
}

// However the chip says it does not take the first long record, it is
// programmed in 16-byte records from that record's address on, and reads
// back whole.
TEST(LongRecords, AChipThatDoesNotTakeThemIsProgrammedInShortRecords) {
  const struct {
    const char* name;
    sim::LongRecords answer;
    const char* replyLine;  // what the reply check logs, or "" when nothing came
  } cases[] = {
      {"refused", sim::LongRecords::Refused,
       "CheckBootLoaderResult has following in buffer (nActual = 3) => 0x50, 0x0D, 0x0A.\n"},
      {"checksum error", sim::LongRecords::Checksum, "Checksum error present in last command.\n"},
      {"no answer", sim::LongRecords::Ignored,
       "CheckBootLoaderResult has following in buffer (nActual = 0) => 0x00, 0x00, 0x00.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlankChipRig rig(c.answer);
    rig.Identify();
    const std::vector<uint8_t> image = TestImage(600, 3);
    FlashProgramming flash(rig.ctx);
    ASSERT_TRUE(flash.ProgramChip(image));
    const std::vector<Sent> records = rig.Records();
    EXPECT_EQ(records, Stride(0, 128, 128) + Stride(0, 608, 16));
    ExpectWithinPages(records);
    const std::vector<std::string> lines = rig.Lines();
    EXPECT_EQ(Count(lines, c.replyLine), 1);
    EXPECT_EQ(Count(lines, FallBackAt(0)), 1);
    EXPECT_EQ(lines.back(), "Programming successful.\n");
    // The chip may have written part of the record it did not take where
    // only a blank check past the image would find it.
    EXPECT_EQ(flash.DoubtfulRecords(), 1u);
    EXPECT_TRUE(rig.Holds(Chip::Vfd, image));
    EXPECT_TRUE(flash.VerifyChip(image));
  }
}

// A long record damaged on the line (its echo shows it, the chip answers
// "X") in the middle of the image: the pages before it stay as written, and
// 16-byte records start again at its own address.
TEST(LongRecords, TheFallBackStartsAtTheRecordThatWasNotTaken) {
  BlankChipRig rig;
  rig.Identify();
  std::string record;
  bool damaged = false;
  rig.wire.SetFilter([&](WireDir dir, uint8_t v, uint64_t) {
    ByteFate fate{false, v, 0};
    if (dir != WireDir::ToPeer) return fate;
    record = v == ':' ? std::string(1, ':') : record + static_cast<char>(v);
    // A data digit of the record for 0x0100.
    if (!damaged && record.size() == 20 && record.compare(0, 9, ":80010000") == 0) {
      fate.value = v == '0' ? '1' : '0';
      damaged = true;
    }
    return fate;
  });
  const std::vector<uint8_t> image = TestImage(700, 5);
  FlashProgramming flash(rig.ctx);
  ASSERT_TRUE(flash.ProgramChip(image));
  ASSERT_TRUE(damaged);
  const std::vector<Sent> records = rig.Records();
  EXPECT_EQ(records, Stride(0, 384, 128) + Stride(0x100, 704, 16));
  ExpectWithinPages(records);
  EXPECT_EQ(Count(rig.Lines(), FallBackAt(0x100)), 1);
  EXPECT_TRUE(rig.Holds(Chip::Vfd, image));
  EXPECT_TRUE(flash.VerifyChip(image));
}

// Which chips get long records: only the type whose bootloader takes them,
// and none at all with --short-records.
TEST(LongRecords, OnlyTheTypeThatTakesThemAndNeverWithShortRecords) {
  const struct {
    ChipType type;
    bool shortRecords;
    uint32_t longest;
  } cases[] = {
      {ChipType::AT89C51ED2, false, 128},    {ChipType::AT89C51ED2, true, 16},
      {ChipType::T89C51RD2, false, 16},      {ChipType::AT89C51RB2, false, 16},
      {ChipType::AT89C51RB2_32K, false, 16}, {ChipType::Philips, false, 16},
      {ChipType::None, false, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(Facts(c.type).name) + (c.shortRecords ? ", short records" : ""));
    IspRig rig;
    FakeBootloader chip(rig.wire);
    rig.ctx.chipType = c.type;
    rig.ctx.shortRecords = c.shortRecords;
    const std::vector<uint8_t> image = TestImage(1500, 11);
    ASSERT_TRUE(FlashProgramming(rig.ctx).ProgramChip(image));
    uint32_t longest = 0;
    for (const Sent& r : ProgramRecords(rig.ToPeer())) longest = std::max(longest, r.length);
    EXPECT_EQ(longest, c.longest);
    std::vector<uint8_t> expected(0x10000, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin());
    EXPECT_TRUE(chip.flash == expected);
  }
}

}  // namespace
}  // namespace qen
