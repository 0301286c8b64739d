// Wire filters that change bits of what the unit sends back or what reaches
// it, for the tests and the benchmark of records sent again.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "platform/SimWire.h"

namespace qen::test {

// Garbles the answer to one record, the first `times` times it is sent: its
// echo (the record's sixth character) or a character of its reply. Each
// time a different bit flips, as noise would not repeat itself.
// The record is told by its wire text. The wire filters a character when it
// is sent, so the whole record has passed before its echo starts back.
class RecordGarbler {
 public:
  enum class Where { Echo, Reply };

  // replyAt counts the reply's characters from 0.
  RecordGarbler(std::string record, Where where, int times, uint32_t replyAt = 0)
      : record_(std::move(record)), where_(where), times_(times), replyAt_(replyAt) {}

  ByteFate operator()(WireDir dir, uint8_t value, uint64_t) {
    if (dir == WireDir::ToPeer) {
      if (value == ':') sending_.clear();
      sending_ += static_cast<char>(value);
      if (sending_ == record_ && done_ < times_) {
        armed_ = true;
        back_ = 0;
      }
      return {false, value, 0};
    }
    if (!armed_) return {false, value, 0};
    const size_t at = where_ == Where::Echo ? 5 : record_.size() + replyAt_;
    if (back_++ == at) {
      armed_ = false;
      return {false, static_cast<uint8_t>(value ^ (1u << (done_++ % 7))), 0};
    }
    return {false, value, 0};
  }

  int Garbled() const { return done_; }

 private:
  std::string record_;
  Where where_;
  int times_;
  uint32_t replyAt_;
  std::string sending_;
  bool armed_ = false;
  size_t back_ = 0;
  int done_ = 0;
};

// A noisy line: each byte, in either direction, has one bit flipped with
// probability 1 / bytesPerError, from a seeded generator.
class NoisyLine {
 public:
  NoisyLine(uint32_t bytesPerError, uint64_t seed) : oneIn_(bytesPerError), rng_(seed) {}

  ByteFate operator()(WireDir dir, uint8_t value, uint64_t) {
    if (std::uniform_int_distribution<uint32_t>(0, oneIn_ - 1)(rng_) != 0) {
      return {false, value, 0};
    }
    ++(dir == WireDir::ToPeer ? toUnit_ : toHost_);
    const int bit = std::uniform_int_distribution<int>(0, 7)(rng_);
    return {false, static_cast<uint8_t>(value ^ (1u << bit)), 0};
  }

  uint64_t ToUnit() const { return toUnit_; }
  uint64_t ToHost() const { return toHost_; }

 private:
  uint32_t oneIn_;
  std::mt19937_64 rng_;
  uint64_t toUnit_ = 0;
  uint64_t toHost_ = 0;
};

}  // namespace qen::test
