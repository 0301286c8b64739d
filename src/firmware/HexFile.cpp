#include "firmware/HexFile.h"

#include <algorithm>
#include <cstring>

namespace qen {

namespace {

// The longest well-formed record: ":", 255 data bytes and 5 header and
// checksum bytes as hex pairs. Anything longer is not a record.
constexpr size_t kMaxRecordChars = 1 + 2 * (255 + 5);

enum class LineRead { Line, End, Error };

// Reads one line into buf (without its LF, or CR LF). A line longer than a
// record is consumed to its end and flagged too long.
LineRead ReadLine(std::FILE* file, char* buf, size_t& len, bool& tooLong) {
  len = 0;
  tooLong = false;
  int c = std::fgetc(file);
  if (c == EOF) return std::ferror(file) ? LineRead::Error : LineRead::End;
  while (c != EOF && c != '\n') {
    if (len < kMaxRecordChars + 1) {
      buf[len++] = static_cast<char>(c);
    } else {
      tooLong = true;
    }
    c = std::fgetc(file);
  }
  if (c == EOF && std::ferror(file)) return LineRead::Error;
  if (len > 0 && buf[len - 1] == '\r') --len;
  if (len > kMaxRecordChars) tooLong = true;
  return LineRead::Line;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The pair of hex digits at text (both must be digits), or -1.
int HexPair(const char* text) {
  const int hi = HexDigit(text[0]);
  const int lo = HexDigit(text[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

struct Record {
  uint32_t count;
  uint32_t address;
  uint32_t type;
  uint8_t data[255];
  uint8_t checksum;
};

// A well-formed record is ":" and exactly 5 + count hex pairs, nothing else
// (trailing blanks aside).
bool ParseRecord(const char* line, size_t len, Record& r) {
  while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t')) --len;
  if (len < 11 || line[0] != ':') return false;
  const int count = HexPair(line + 1);
  if (count < 0 || len != 11 + 2 * static_cast<size_t>(count)) return false;
  const int addrHi = HexPair(line + 3);
  const int addrLo = HexPair(line + 5);
  const int type = HexPair(line + 7);
  if (addrHi < 0 || addrLo < 0 || type < 0) return false;
  for (int i = 0; i < count; ++i) {
    const int b = HexPair(line + 9 + 2 * i);
    if (b < 0) return false;
    r.data[i] = static_cast<uint8_t>(b);
  }
  const int checksum = HexPair(line + 9 + 2 * count);
  if (checksum < 0) return false;
  r.count = static_cast<uint32_t>(count);
  r.address = static_cast<uint32_t>(addrHi * 256 + addrLo);
  r.type = static_cast<uint32_t>(type);
  r.checksum = static_cast<uint8_t>(checksum);
  return true;
}

}  // namespace

int ReadHexStream(Reporter& report, std::FILE* file, const std::string& path, uint8_t* image,
                  uint32_t& length, uint8_t fill) {
  length = 0;
  std::memset(image, fill, kHexImageSize);
  char line[kMaxRecordChars + 1];
  Record record;
  for (;;) {
    size_t len = 0;
    bool tooLong = false;
    const LineRead got = ReadLine(file, line, len, tooLong);
    if (got == LineRead::Error) {
      report.ShowStatus("Error reading HEX file: " + path);
      return 0;
    }
    if (got == LineRead::End) break;
    if (tooLong || !ParseRecord(line, len, record)) break;
    if (record.type == 0x01) return 1;  // end of file; its checksum is not checked
    if (record.type != 0x00) continue;  // address extensions and start addresses
    // 16-bit addressing only: a record that would run past the top of the
    // buffer is no image of ours.
    if (record.address + record.count > kHexImageSize) break;
    uint32_t sum = record.count + (record.address >> 8) + (record.address & 0xFF) + record.type;
    for (uint32_t i = 0; i < record.count; ++i) {
      image[record.address + i] = record.data[i];
      sum += record.data[i];
    }
    sum += record.checksum;
    if ((sum & 0xFF) != 0) {
      report.ShowStatus("Checksum error in HEX file: " + path);
      return 0;
    }
    if (record.address + record.count > length) length = record.address + record.count;
  }
  report.ShowStatus("Invalid HEX file: " + path);
  return 0;
}

std::string HexText(std::span<const uint8_t> image) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  auto put = [&](uint8_t byte, uint8_t& sum) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
    sum = static_cast<uint8_t>(sum + byte);
  };
  const size_t size = std::min<size_t>(image.size(), kHexImageSize);
  for (size_t at = 0; at < size; at += 16) {
    const size_t count = std::min<size_t>(16, size - at);
    const auto row = image.subspan(at, count);
    if (std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0xFF; })) continue;
    uint8_t sum = 0;
    text += ':';
    put(static_cast<uint8_t>(count), sum);
    put(static_cast<uint8_t>(at >> 8), sum);
    put(static_cast<uint8_t>(at & 0xFF), sum);
    put(0x00, sum);
    for (const uint8_t byte : row) put(byte, sum);
    uint8_t ignored = 0;
    put(static_cast<uint8_t>(-sum), ignored);
    text += "\r\n";
  }
  text += ":00000001FF\r\n";
  return text;
}

int ReadHexFile(Reporter& report, const std::string& path, uint8_t* image, uint32_t& length,
                uint8_t fill) {
  length = 0;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    report.ShowStatus("Could not open file: " + path);
    return 0;
  }
  const int result = ReadHexStream(report, file, path, image, length, fill);
  std::fclose(file);
  return result;
}

}  // namespace qen
