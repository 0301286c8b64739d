// A record whose echo or reply comes back garbled is sent again, up to three
// times, before the operation fails: program, display and blank-check
// records, against the simulated unit. On a clean line nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "isp/ChipMaintenance.h"
#include "isp/ChipTypes.h"
#include "isp/FlashProgramming.h"
#include "tests/isp/FakeBootloader.h"
#include "tests/support/GarblingLine.h"

namespace qen {
namespace {

using test::BlankVfd;
using test::BootloaderRig;
using test::RecordGarbler;
using test::TestImage;
using Where = RecordGarbler::Where;

// The wire text of a record, written here again from the record format:
// ":", each byte as two upper-case digits, then the two's complement of
// their sum.
std::string Wire(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = ":";
  uint8_t sum = 0;
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
    sum = static_cast<uint8_t>(sum + b);
  }
  const uint8_t check = static_cast<uint8_t>(0x100 - sum);
  text += kHex[check >> 4];
  text += kHex[check & 15];
  return text;
}

std::string ProgramRecord(const std::vector<uint8_t>& image, uint32_t at) {
  std::vector<uint8_t> bytes = {0x10, static_cast<uint8_t>(at >> 8),
                                static_cast<uint8_t>(at & 0xFF), 0x00};
  for (uint32_t i = 0; i < 16; ++i) bytes.push_back(at + i < image.size() ? image[at + i] : 0xFF);
  return Wire(bytes);
}

std::string DisplayRecord(uint32_t at) {
  const uint32_t last = at + 15;
  return Wire({0x05, 0x00, 0x00, 0x04, static_cast<uint8_t>(at >> 8),
               static_cast<uint8_t>(at & 0xFF), static_cast<uint8_t>(last >> 8),
               static_cast<uint8_t>(last & 0xFF), 0x00});
}

const std::string kBlankCheckFull = ":050000040000FFFF01F8";

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

int CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

enum class Op { Program, Verify, BlankCheck };

struct GarbleCase {
  const char* name;
  Op op;
  Where where;
  uint32_t replyAt;  // which character of the reply
  int times;         // how often the record's answer is garbled
  const char* failureLine;
};

class GarbledRecord : public ::testing::TestWithParam<GarbleCase> {};

TEST_P(GarbledRecord, IsSentAgainUpToThreeTimes) {
  const GarbleCase& c = GetParam();
  BootloaderRig rig(BlankVfd());
  rig.ctx.chipType = ChipType::AT89C51ED2;
  rig.ctx.shortRecords = true;  // the 16-byte records are the ones resent
  const std::vector<uint8_t> image = TestImage(64);
  const char* what = c.op == Op::Program  ? "program"
                     : c.op == Op::Verify ? "display"
                                          : "blank check";
  const uint32_t address = c.op == Op::BlankCheck ? 0x0000 : 0x0010;
  const std::string record = c.op == Op::Program  ? ProgramRecord(image, address)
                             : c.op == Op::Verify ? DisplayRecord(address)
                                                  : kBlankCheckFull;
  if (c.op == Op::Verify) {
    ASSERT_TRUE(FlashProgramming(rig.ctx).ProgramChip(image));
  }
  const size_t before = rig.ToPeer().size();
  rig.status.ClearStatus();

  RecordGarbler garbler(record, c.where, c.times, c.replyAt);
  rig.wire.SetFilter(std::ref(garbler));
  bool ok = false;
  switch (c.op) {
    case Op::Program:
      ok = FlashProgramming(rig.ctx).ProgramChip(image);
      break;
    case Op::Verify:
      ok = FlashProgramming(rig.ctx).VerifyChip(image);
      break;
    case Op::BlankCheck:
      ok = ChipMaintenance(rig.ctx).BlankCheck();
      break;
  }
  const int sends = std::min(c.times, kMaxResends) + 1;
  EXPECT_EQ(ok, c.times <= kMaxResends);
  EXPECT_EQ(garbler.Garbled(), c.times);
  const std::string sent = rig.ToPeer().substr(before);
  EXPECT_EQ(Occurrences(sent, record), sends) << sent;

  const auto lines = rig.LinesWithoutPauses();
  EXPECT_EQ(CountLines(lines, "Resending "), sends - 1);
  for (int k = 1; k < sends; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "Resending %s record @0x%04X (%d of 3).\n", what, address, k);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(line)), 1) << line;
  }
  if (ok) {
    // Whatever went wrong on the line, the chip holds the image.
    if (c.op != Op::BlankCheck) {
      EXPECT_TRUE(rig.Holds(sim::Chip::Vfd, image));
    }
  } else {
    EXPECT_EQ(lines.back(), c.failureLine);
    // The pass stops at the record that failed.
    if (c.op != Op::BlankCheck) {
      EXPECT_EQ(sent.find(c.op == Op::Program ? ProgramRecord(image, 0x20) : DisplayRecord(0x20)),
                std::string::npos);
    }
  }
}

GarbleCase Case(const char* name, Op op, Where where, uint32_t replyAt, int times) {
  const char* failure = op == Op::BlankCheck   ? "Blank check failed.\n"
                        : where == Where::Echo ? "Could not send write command @0x0010.\n"
                        : op == Op::Program    ? "Could not program @0x0010.\n"
                                               : "Failed verify @ 0x0010.\n";
  return {name, op, where, replyAt, times, failure};
}

// The program and blank-check replies are garbled in their ".", the
// display line in its leading CR.
INSTANTIATE_TEST_SUITE_P(
    Records, GarbledRecord,
    ::testing::Values(Case("ProgramEchoOnce", Op::Program, Where::Echo, 0, 1),
                      Case("ProgramEchoTwice", Op::Program, Where::Echo, 0, 2),
                      Case("ProgramEchoThrice", Op::Program, Where::Echo, 0, 3),
                      Case("ProgramEchoFourTimes", Op::Program, Where::Echo, 0, 4),
                      Case("ProgramReplyOnce", Op::Program, Where::Reply, 0, 1),
                      Case("ProgramReplyTwice", Op::Program, Where::Reply, 0, 2),
                      Case("ProgramReplyThrice", Op::Program, Where::Reply, 0, 3),
                      Case("ProgramReplyFourTimes", Op::Program, Where::Reply, 0, 4),
                      Case("DisplayEchoOnce", Op::Verify, Where::Echo, 0, 1),
                      Case("DisplayEchoTwice", Op::Verify, Where::Echo, 0, 2),
                      Case("DisplayEchoThrice", Op::Verify, Where::Echo, 0, 3),
                      Case("DisplayEchoFourTimes", Op::Verify, Where::Echo, 0, 4),
                      Case("DisplayReplyOnce", Op::Verify, Where::Reply, 0, 1),
                      Case("DisplayReplyTwice", Op::Verify, Where::Reply, 0, 2),
                      Case("DisplayReplyThrice", Op::Verify, Where::Reply, 0, 3),
                      Case("DisplayReplyFourTimes", Op::Verify, Where::Reply, 0, 4),
                      Case("DisplayDigitOnce", Op::Verify, Where::Reply, 20, 1),
                      Case("DisplayDigitThrice", Op::Verify, Where::Reply, 20, 3),
                      Case("BlankCheckEchoOnce", Op::BlankCheck, Where::Echo, 0, 1),
                      Case("BlankCheckEchoThrice", Op::BlankCheck, Where::Echo, 0, 3),
                      Case("BlankCheckEchoFourTimes", Op::BlankCheck, Where::Echo, 0, 4),
                      Case("BlankCheckReplyOnce", Op::BlankCheck, Where::Reply, 0, 1),
                      Case("BlankCheckReplyTwice", Op::BlankCheck, Where::Reply, 0, 2),
                      Case("BlankCheckReplyThrice", Op::BlankCheck, Where::Reply, 0, 3),
                      Case("BlankCheckReplyFourTimes", Op::BlankCheck, Where::Reply, 0, 4)),
    [](const auto& info) { return std::string(info.param.name); });

// On a clean line the exchange is what it always was: each record once, in
// order, and no line about sending one again.
TEST(GarbledRecord, ACleanLineCarriesEachRecordOnce) {
  BootloaderRig rig(BlankVfd());
  rig.ctx.chipType = ChipType::AT89C51ED2;
  rig.ctx.shortRecords = true;  // the 16-byte records are the ones resent
  const std::vector<uint8_t> image = TestImage(50);
  ASSERT_TRUE(ChipMaintenance(rig.ctx).BlankCheck());
  ASSERT_TRUE(FlashProgramming(rig.ctx).ProgramChip(image));
  ASSERT_TRUE(FlashProgramming(rig.ctx).VerifyChip(image));
  std::string expected = kBlankCheckFull;
  for (uint32_t at = 0; at < 64; at += 16) expected += ProgramRecord(image, at);
  for (uint32_t at = 0; at < 64; at += 16) expected += DisplayRecord(at);
  EXPECT_EQ(rig.ToPeer(), expected);
  EXPECT_EQ(CountLines(rig.Lines(), "Resending "), 0);
}

// A chip that really holds something else shows the same line twice: that
// is believed after one more read, not three.
TEST(GarbledRecord, ALineThatDiffersTheSameWayTwiceFails) {
  BootloaderRig rig(BlankVfd());
  const std::vector<uint8_t> image = TestImage(48);
  std::vector<uint8_t> other = image;
  other[0x15] ^= 0x40;
  ASSERT_TRUE(FlashProgramming(rig.ctx).ProgramChip(other));
  const size_t before = rig.ToPeer().size();
  EXPECT_FALSE(FlashProgramming(rig.ctx).VerifyChip(image));
  const std::string sent = rig.ToPeer().substr(before);
  EXPECT_EQ(Occurrences(sent, DisplayRecord(0x10)), 2);
  EXPECT_EQ(Occurrences(sent, DisplayRecord(0x20)), 0);
  EXPECT_EQ(rig.Lines().back(), "Failed verify @ 0x0010.\n");
}

// No echo at all is what a record gets whose colon was garbled on its way
// (the chip ignores characters outside a record): sent again too. A unit
// that stays silent fails the record after the last of them, with the
// line it always had.
TEST(GarbledRecord, ARecordWithoutAnyEchoIsSentAgainToo) {
  BootloaderRig rig(BlankVfd());
  const std::vector<uint8_t> image = TestImage(64);
  rig.wire.SetFilter([](WireDir dir, uint8_t v, uint64_t i) {
    return ByteFate{dir == WireDir::ToClient && i >= 46, v, 0};
  });
  const uint64_t start = rig.clock.NowUs();
  EXPECT_FALSE(FlashProgramming(rig.ctx).ProgramChip(image));
  EXPECT_EQ(Occurrences(rig.ToPeer(), ProgramRecord(image, 0x10)), 4);
  EXPECT_EQ(CountLines(rig.Lines(), "Resending program record @0x0010"), 3);
  EXPECT_EQ(rig.Lines().back(), "Could not send write command @0x0010.\n");
  // Each send waits its second for the echo, and nothing more.
  EXPECT_LT(rig.clock.NowUs() - start, 4'100'000u);
}

// A garbled colon, once: the chip ignores the record, and the resent one
// programs it.
TEST(GarbledRecord, AColonGarbledOnItsWayIsSentAgain) {
  BootloaderRig rig(BlankVfd());
  const std::vector<uint8_t> image = TestImage(64);
  const uint64_t colonOfSecondRecord = 43;
  rig.wire.SetFilter([&](WireDir dir, uint8_t v, uint64_t i) {
    const bool hit = dir == WireDir::ToPeer && i == colonOfSecondRecord;
    return ByteFate{false, static_cast<uint8_t>(hit ? v ^ 0x02 : v), 0};
  });
  EXPECT_TRUE(FlashProgramming(rig.ctx).ProgramChip(image));
  EXPECT_TRUE(rig.Holds(sim::Chip::Vfd, image));
  EXPECT_EQ(CountLines(rig.Lines(), "Resending program record @0x0010 (1 of 3)."), 1);
}

}  // namespace
}  // namespace qen
