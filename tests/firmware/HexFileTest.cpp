/*
 * Tests the Intel HEX reader by writing text to a scratch folder per test, reading it into an
 * image framed by guard bytes, and checking the returned flag, the reported length, the image
 * bytes and the Reporter's messages. The fixture fills the whole buffer, guards included, with
 * 0xA5; the reader's fill byte then covers the image, and TearDown checks that both guards are
 * unchanged. Cases cover accepted line variants, later records overwriting earlier ones, checksum
 * and malformed lines, records past the top, a missing end record, files that cannot be opened or
 * read (through a fopencookie stream), and files made by srec_cat from random binaries.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "firmware/HexFile.h"

namespace qen {
namespace {

namespace fs = std::filesystem;

// Keeps status and log lines apart, so a test can require one status line naming the failure while
// nothing is logged.
class StatusRecorder : public Reporter {
 public:
  void LogMessage(const std::string& text) override { logged.push_back(text); }
  void ShowStatus(const std::string& text) override { status.push_back(text); }
  std::vector<std::string> logged;
  std::vector<std::string> status;
};

// A scratch folder per test, and a 64 KiB image with guard bytes on both
// sides that the reader must never touch.
class HexFileTest : public ::testing::Test {
 protected:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  // Every byte starts as 0xA5, so an image byte that differs afterwards was set by the reader, by
  // fill or by a record.
  HexFileTest() : memory_(kHexImageSize + 2 * kGuard, kGuardByte) {
    // The pid and the test's name give each test and each run its own folder, so parallel runs
    // never share image.hex.
    dir_ = fs::temp_directory_path() /
           ("qen-hex-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  ~HexFileTest() override {
    // Errors from remove_all go to ec, so the destructor cannot throw.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void TearDown() override {
    // TearDown runs after every test body, so a stray write fails the test even when all its own
    // checks passed.
    for (size_t i = 0; i < kGuard; ++i) {
      ASSERT_EQ(memory_[i], kGuardByte) << "written before the image at " << i;
      ASSERT_EQ(memory_[kGuard + kHexImageSize + i], kGuardByte) << "written past the image";
    }
  }

  uint8_t* image() { return memory_.data() + kGuard; }

  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps CR LF endings and NUL bytes in the content exactly as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Reads content through a file; returns the result.
  int Read(const std::string& content, uint8_t fill = 0xFF) {
    // path_ is kept so tests can compare messages that name the file.
    path_ = WriteFile("image.hex", content);
    // The reader returns 1 on success and 0 on failure, and sets length each time.
    return ReadHexFile(report, path_, image(), length, fill);
  }

  // The bytes of the image from address for count bytes.
  std::vector<uint8_t> At(uint32_t address, uint32_t count) {
    // No range check; callers keep address + count within kHexImageSize.
    return std::vector<uint8_t>(image() + address, image() + address + count);
  }
  bool AllEqual(uint32_t from, uint32_t to, uint8_t value) {
    for (uint32_t a = from; a < to; ++a)
      if (image()[a] != value) return false;
    return true;
  }

  fs::path dir_;
  std::string path_;
  std::vector<uint8_t> memory_;
  StatusRecorder report;
  // A value no case expects, so every check on length proves the reader set it, even to 0.
  uint32_t length = 12345;
};

// Count 00, address 0000, type 01; the checksum FF is the two's complement of their sum, 01.
const std::string kEof = ":00000001FF\n";
// 16 bytes 00..0F at 0x1000.
const std::string kData1000 = ":10100000000102030405060708090A0B0C0D0E0F68\n";

// The cast wraps at 256, so Counting(250, 8) ends 255, 0, 1.
std::vector<uint8_t> Counting(uint8_t from, int n) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(from + i));
  return v;
}

TEST_F(HexFileTest, EndOfFileAloneIsAnEmptyImage) {
  EXPECT_EQ(Read(kEof), 1);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(AllEqual(0, kHexImageSize, 0xFF));
  EXPECT_TRUE(report.status.empty());
  EXPECT_TRUE(report.logged.empty());
}

TEST_F(HexFileTest, DataRecordLandsAtItsAddressAndSetsTheLength) {
  EXPECT_EQ(Read(kData1000 + kEof), 1);
  // One past the highest byte written: 0x1000 + 16 = 0x1010.
  EXPECT_EQ(length, 0x1010u);
  EXPECT_TRUE(AllEqual(0, 0x1000, 0xFF));
  EXPECT_EQ(At(0x1000, 16), Counting(0, 16));
  EXPECT_TRUE(AllEqual(0x1010, kHexImageSize, 0xFF));
}

TEST_F(HexFileTest, AcceptedFileVariants) {
  struct Case {
    const char* what;
    std::string content;
    uint32_t length;
  };
  // The length is the highest record end seen, not the last record's: the empty record at 0x2000
  // raises it to 0x2000 without writing a byte, while records at 0 and 2 after the one at 0x1000
  // leave it at 0x1010.
  const Case cases[] = {
      {"lower-case digits", ":10100000000102030405060708090a0b0c0d0e0f68\n:00000001ff\n", 0x1010},
      {"CR LF line ends", ":10100000000102030405060708090A0B0C0D0E0F68\r\n:00000001FF\r\n", 0x1010},
      {"last line without a line end", kData1000 + ":00000001FF", 0x1010},
      {"extended linear address skipped, data at 16-bit address",
       ":020000040001F9\n" + kData1000 + kEof, 0x1010},
      {"segment and start address records skipped",
       ":020000021000EC\n:0400000500001234B1\n" + kData1000 + kEof, 0x1010},
      {"lines after end of file never read", kData1000 + kEof + "garbage\n:1000\n", 0x1010},
      {"end-of-file checksum not checked", kData1000 + ":00000001AB\n", 0x1010},
      {"trailing blanks", ":10100000000102030405060708090A0B0C0D0E0F68  \n:00000001FF\t\n", 0x1010},
      {"empty data record raises the length to its address", kData1000 + ":00200000E0\n" + kEof,
       0x2000},
      {"records in any order", ":020000000000FE\n" + kData1000 + ":020002001122C9\n" + kEof,
       0x1010},
  };
  // Each Read fills the image anew, so after the loop it holds only the last case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    report.status.clear();
    EXPECT_EQ(Read(c.content), 1);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(At(0x1000, 16), Counting(0, 16));
    EXPECT_TRUE(report.status.empty());
  }
  // The last case also wrote 00 00 at 0 and 11 22 at 2.
  EXPECT_EQ(At(0, 5), (std::vector<uint8_t>{0x00, 0x00, 0x11, 0x22, 0xFF}));
}

TEST_F(HexFileTest, LaterRecordOverwritesAndFillByteIsTheCallers) {
  // The second record puts AA at 0x1005, over the 05 the first wrote there; its checksum 40
  // negates 01+10+05+00+AA = C0.
  EXPECT_EQ(Read(kData1000 + ":01100500AA40\n" + kEof, 0x00), 1);
  EXPECT_EQ(At(0x1004, 3), (std::vector<uint8_t>{0x04, 0xAA, 0x06}));
  EXPECT_TRUE(AllEqual(0, 0x1000, 0x00));
  EXPECT_TRUE(AllEqual(0x1010, kHexImageSize, 0x00));
}

TEST_F(HexFileTest, ChecksumErrorStopsWithTheBadRecordStored) {
  // Second record's checksum off by one (4A is right); the third line is never read.
  EXPECT_EQ(Read(kData1000 + ":04200000DEADBEEF4B\n:0430000001020304C2\n" + kEof), 0);
  ASSERT_EQ(report.status.size(), 1u);
  EXPECT_EQ(report.status[0], "Checksum error in HEX file: " + path_);
  EXPECT_EQ(length, 0x1010u);  // from the good record only
  // The bad record's bytes are already in the image when its checksum fails; only the length
  // leaves them out.
  EXPECT_EQ(At(0x2000, 4), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_TRUE(AllEqual(0x3000, 0x3004, 0xFF));
}

TEST_F(HexFileTest, MissingEndOfFileIsInvalid) {
  // Without an end record the file is invalid, yet the data before it stays in the image and the
  // length.
  EXPECT_EQ(Read(kData1000), 0);
  EXPECT_EQ(report.status, std::vector<std::string>{"Invalid HEX file: " + path_});
  EXPECT_EQ(length, 0x1010u);
  EXPECT_EQ(At(0x1000, 16), Counting(0, 16));

  report.status.clear();
  // An empty file gives the same message, with length 0.
  EXPECT_EQ(Read(""), 0);
  EXPECT_EQ(report.status, std::vector<std::string>{"Invalid HEX file: " + path_});
  EXPECT_EQ(length, 0u);
}

TEST_F(HexFileTest, MalformedLineMakesTheFileInvalid) {
  const std::string lines[] = {
      "",                                               // blank line
      "10100000000102030405060708090A0B0C0D0E0F68",     // no colon
      ":1010000000010203",                              // fewer bytes than the count
      ":10100000000102030405060708090A0B0C0D0E0F6",     // checksum cut short
      ":10100000000102030405060708090A0B0C0D0E0F6800",  // more than the count
      ":1010000000010203040506070809GA0B0C0D0E0F68",    // not a hex digit
      ": 0100000AA55",                                  // blank inside
      ":+1000000AA55",                                  // sign, as a scanf would take
      ":0100",                                          // header cut short
      std::string(":01000000") + '\0' + "AFF",          // NUL inside
      ":FF000000" + std::string(600, '0'),              // longer than any record
  };
  for (const std::string& bad : lines) {
    SCOPED_TRACE(bad);
    report.status.clear();
    // A good record after the bad line must not be read.
    EXPECT_EQ(Read(bad + "\n" + kData1000 + kEof), 0);
    EXPECT_EQ(report.status, std::vector<std::string>{"Invalid HEX file: " + path_});
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(AllEqual(0, kHexImageSize, 0xFF));
  }
}

TEST_F(HexFileTest, RecordsMustStayBelowTheTopOfTheImage) {
  // 16 bytes at 0xFFF0 end exactly at the top.
  EXPECT_EQ(Read(":10FFF000000102030405060708090A0B0C0D0E0F89\n" + kEof), 1);
  EXPECT_EQ(length, 0x10000u);
  EXPECT_EQ(At(0xFFF0, 16), Counting(0, 16));

  // At 0xFFF8 they would run 8 bytes past it: rejected, nothing written.
  report.status.clear();
  // 0xFFF8 + 16 = 0x10008; the record is refused before any byte lands, and the length is 0.
  EXPECT_EQ(Read(":10FFF800000102030405060708090A0B0C0D0E0F81\n" + kEof), 0);
  EXPECT_EQ(report.status, std::vector<std::string>{"Invalid HEX file: " + path_});
  EXPECT_TRUE(AllEqual(0, kHexImageSize, 0xFF));
  EXPECT_EQ(length, 0u);
}

TEST_F(HexFileTest, FileThatCannotBeOpenedLeavesTheBufferUntouched) {
  // A marker fill proves a file that cannot be opened gets no fill, while the length is still
  // reset to 0.
  std::fill(image(), image() + kHexImageSize, 0x3C);
  const std::string missing = (dir_ / "no-such.hex").string();
  EXPECT_EQ(ReadHexFile(report, missing, image(), length, 0xFF), 0);
  EXPECT_EQ(report.status, std::vector<std::string>{"Could not open file: " + missing});
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(AllEqual(0, kHexImageSize, 0x3C));
}

// A stream that delivers its text and then fails, like a disk or network
// share that goes away in the middle of the file.
struct FailingSource {
  std::string text;
  size_t pos = 0;
};

// Copies up to size bytes from pos; once the text runs out it returns -1 with EIO instead of 0, so
// the stream reports an error rather than end of file.
ssize_t FailingRead(void* cookie, char* buf, size_t size) {
  auto* src = static_cast<FailingSource*>(cookie);
  if (src->pos >= src->text.size()) {
    errno = EIO;
    return -1;
  }
  const size_t n = std::min(size, src->text.size() - src->pos);
  std::copy_n(src->text.data() + src->pos, n, buf);
  src->pos += n;
  return static_cast<ssize_t>(n);
}

TEST_F(HexFileTest, ReadErrorGivesZeroAndNamesTheFile) {
  // The text breaks off inside the second record, so the error comes after kData1000 was stored:
  // hence length 0x1010.
  FailingSource source{kData1000 + ":0400000001"};
  cookie_io_functions_t io{};
  io.read = FailingRead;
  // fopencookie wraps source as a FILE* that calls FailingRead with &source; source outlives the
  // stream, which is closed below.
  std::FILE* file = fopencookie(&source, "r", io);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadHexStream(report, file, "firmware/avr.hex", image(), length, 0xFF), 0);
  std::fclose(file);
  EXPECT_EQ(report.status, std::vector<std::string>{"Error reading HEX file: firmware/avr.hex"});
  EXPECT_EQ(length, 0x1010u);

  // A folder opens but cannot be read.
  report.status.clear();
  // A directory opens for reading but each read from it fails, so the read-error message is
  // expected, not the open one.
  EXPECT_EQ(ReadHexFile(report, dir_.string(), image(), length, 0xFF), 0);
  EXPECT_EQ(report.status, std::vector<std::string>{"Error reading HEX file: " + dir_.string()});
}

// Files written by srec_cat, an Intel HEX writer from elsewhere, from random
// binaries: the reader's image and length must match the binary exactly.
TEST_F(HexFileTest, ReadsWhatAnIndependentWriterProduces) {
  struct Case {
    uint32_t offset;
    uint32_t size;
    const char* options;  // srec_cat output options
  };
  const Case cases[] = {
      {0x0000, 65536, "-output_block_size=16"},
      {0x0000, 8096, "-output_block_size=32 -address-length=2"},
      {0x0100, 47464, "-output_block_size=255"},
      {0x1234, 3001, "-output_block_size=1"},
      {0x0000, 10495, "-output_block_size=7 -address-length=3 -execution-start-address=0x100"},
      {0x8000, 32768, "-line-length=44 -execution-start-address=0x8000"},
      {0xFFFF, 1, ""},
  };
  // A fixed seed makes the random binaries, and any failure, repeat from run to run.
  std::mt19937 rng(2024);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("offset ") + std::to_string(c.offset) + " size " +
                 std::to_string(c.size) + " " + c.options);
    std::string bytes(c.size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    const std::string bin = WriteFile("in.bin", bytes);
    const std::string hex = (dir_ / "out.hex").string();
    // -offset places the binary; the options vary record size, address width and start address
    // records.
    const std::string cmd = "srec_cat " + bin + " -binary -offset " + std::to_string(c.offset) +
                            " -o " + hex + " -intel " + c.options + " 2>&1";
    // A missing srec_cat makes std::system return nonzero, failing the test rather than skipping
    // it.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    report.status.clear();
    EXPECT_EQ(ReadHexFile(report, hex, image(), length, 0xFF), 1);
    EXPECT_TRUE(report.status.empty());
    // The length is offset plus size: 0x1234 + 3001 gives 7661, and 0xFFFF + 1 the top, 0x10000.
    EXPECT_EQ(length, c.offset + c.size);
    EXPECT_TRUE(AllEqual(0, c.offset, 0xFF));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image()) + c.offset, c.size), bytes);
    EXPECT_TRUE(AllEqual(c.offset + c.size, kHexImageSize, 0xFF));
  }
}

// Two blocks with a gap, merged by srec_cat into one file.
TEST_F(HexFileTest, GapsBetweenBlocksKeepTheFillByte) {
  const std::string a = WriteFile("a.bin", std::string(300, '\x11'));
  const std::string b = WriteFile("b.bin", std::string(70, '\x22'));
  const std::string hex = (dir_ / "ab.hex").string();
  // The 300 bytes at 0x40 end at 0x16C and the 70 at 0x4000 end at 0x4046, so the gap from 0x16C
  // to 0x4000 must still hold the fill 0x00.
  const std::string cmd = "srec_cat " + a + " -binary -offset 0x40 " + b +
                          " -binary -offset 0x4000 -o " + hex + " -intel 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_EQ(ReadHexFile(report, hex, image(), length, 0x00), 1);
  EXPECT_EQ(length, 0x4000u + 70);
  EXPECT_TRUE(AllEqual(0, 0x40, 0x00));
  EXPECT_TRUE(AllEqual(0x40, 0x40 + 300, 0x11));
  EXPECT_TRUE(AllEqual(0x40 + 300, 0x4000, 0x00));
  EXPECT_TRUE(AllEqual(0x4000, 0x4000 + 70, 0x22));
}

}  // namespace
}  // namespace qen
