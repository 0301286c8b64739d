// A bare client end for talking to the simulated receiver byte by byte: the
// wire's own client line, no protocol code of the program in between, so
// these tests check the unit against the wire formats alone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "sim/SimUnit.h"

namespace qen::sim::test {

inline std::string B(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// ":" and the bytes in upper-case hex with the two's-complement checksum:
// the record format, written here independently for data and display records.
inline std::string RecordText(std::initializer_list<int> head,
                              const std::vector<uint8_t>& data = {}) {
  static const char* h = "0123456789ABCDEF";
  std::string out = ":";
  uint8_t sum = 0;
  auto put = [&](uint8_t b) {
    out += h[b >> 4];
    out += h[b & 15];
    sum = static_cast<uint8_t>(sum + b);
  };
  for (int b : head) put(static_cast<uint8_t>(b));
  for (uint8_t b : data) put(b);
  put(static_cast<uint8_t>(0x100 - sum));
  return out;
}

inline std::string HexOf(const std::string& s) {
  static const char* h = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += h[c >> 4];
    out += h[c & 15];
  }
  return out;
}

// A firmware image as every image this unit knows is laid out, written here
// from that description: a jump at the reset vector, the version text
// "QEN <model> <chip> firmware v2.14" at 0x80, code-like bytes, and the
// 16-bit sum of everything before it in the last two bytes.
inline std::vector<uint8_t> StandInImage(const std::string& chip, size_t size = 6000,
                                         const std::string& model = "K410") {
  std::vector<uint8_t> image(size);
  uint64_t x = 0x5EED0000u + static_cast<uint64_t>(chip[0]) * 977 + size;
  for (auto& b : image) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    b = static_cast<uint8_t>(x >> 56);
  }
  image[0] = 0x02;
  image[1] = 0x01;
  image[2] = 0x00;
  const std::string text = "QEN " + model + " " + chip + " firmware v2.14";
  std::copy(text.begin(), text.end(), image.begin() + 0x80);
  image[0x80 + text.size()] = 0x00;
  uint32_t sum = 0;
  for (size_t i = 0; i + 2 < size; ++i) sum += image[i];
  image[size - 2] = static_cast<uint8_t>(sum >> 8);
  image[size - 1] = static_cast<uint8_t>(sum);
  return image;
}

class UnitFixture : public ::testing::Test {
 protected:
  VirtualClock clock;
  SimWire wire{clock};
  std::unique_ptr<SimUnit> unit;
  std::unique_ptr<SerialLine> line;

  void Make(UnitOptions options = {}, bool pacing = false) {
    line.reset();
    unit.reset();
    unit = std::make_unique<SimUnit>(wire, std::move(options), pacing);
    line = wire.OpenClient();
    SetBaud(kFirmwareBaud);
  }

  void SetBaud(uint32_t baud) {
    LineSettings s;
    line->GetSettings(s);
    s.baud = baud;
    line->ApplySettings(s);
  }

  void Send(const std::string& bytes) {
    uint32_t written = 0;
    line->Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                written);
  }

  // Up to count characters, or what came within timeoutMs.
  std::string Read(size_t count, uint32_t timeoutMs = 1000) {
    std::string buf(count, '\0');
    uint32_t got = 0;
    line->Read(reinterpret_cast<uint8_t*>(buf.data()), static_cast<uint32_t>(count), got,
               timeoutMs);
    buf.resize(got);
    return buf;
  }

  // Sends a bootloader record's text; checks that it comes back as sent and
  // returns what follows within timeoutMs (up to replyCount characters).
  std::string Record(const std::string& text, size_t replyCount = 64, uint32_t timeoutMs = 10000) {
    Send(text);
    EXPECT_EQ(Read(text.size()), text) << "echo of " << text;
    return Read(replyCount, timeoutMs);
  }

  // Runs the clock forward with nothing sent.
  void Idle(uint32_t ms) { clock.Advance(static_cast<uint64_t>(ms) * 1000); }

  // Options for a unit whose AVR chip sits in its bootloader at power-on
  // (jumper J1), so records can be sent straight away.
  static UnitOptions AvrInBootloader(ChipKind kind = ChipKind::AtmelEd2) {
    UnitOptions o;
    o.avr.kind = kind;
    o.jumperJ1 = true;
    return o;
  }
};

}  // namespace qen::sim::test
