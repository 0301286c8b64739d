// Reading back everything a chip holds, before it is erased: a blank check
// finds where the first programmed byte is, display records read on from
// there in ranges of several rows, and a blank check again wherever a range
// ends in erased rows. So a chip holding a small program costs little more
// than that program's read, and a blank chip one blank check.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "isp/BootloaderRecords.h"
#include "serial/OperationContext.h"

namespace qen {

// What the read found, byte for byte from address 0 to the last address
// the chip type's blank check covers (erased cells 0xFF).
struct ChipContents {
  std::vector<uint8_t> bytes;
  // Every byte reads 0xFF.
  bool Blank() const;
  // Holds image from address 0 and nothing else (0xFF everywhere past it).
  bool HoldsExactly(std::span<const uint8_t> image) const;
  // Holds nothing but the start of image: every programmed byte is image's
  // byte at that address. A chip left part way through being programmed
  // with image: erasing it loses nothing.
  bool HoldsOnlyPartOf(std::span<const uint8_t> image) const;
};

class ChipReading {
 public:
  // Rows a display record asks for at once: long enough that the record's
  // own characters are a small part of the reply, short enough that a range
  // garbled on the line is cheap to ask for again.
  static constexpr uint32_t kRangeRows = 16;

  explicit ChipReading(OperationContext& ctx) : ctx_(ctx), records_(ctx) {}

  // Reads the identified chip (ctx.chipType). A row that is the same as the
  // row at its address in one of known (0xFF past each one's end) is taken
  // as it comes; any other only once two reads of it agree, so a character
  // changed on the line cannot pass for what the chip holds. Nothing when
  // the line did not give a whole reading, or Cancel was pressed.
  [[nodiscard]] std::optional<ChipContents> Read(std::span<const std::span<const uint8_t>> known);

  // Display-record characters this reading took on the line, both ways
  // (for the log line that says what the read cost).
  uint64_t Characters() const { return characters_; }

 private:
  // The first programmed address from first to last, last + 1 when the
  // range is blank; nothing when the line did not give an answer.
  std::optional<uint32_t> FirstProgrammed(uint32_t first, uint32_t last);
  // Reads rows [first, first + 16 * rows) into out, each row decided as
  // Read says.
  bool ReadRange(uint32_t first, uint32_t rows, std::span<const std::span<const uint8_t>> known,
                 uint8_t* out);
  using Row = std::array<uint8_t, 16>;
  // One display of the range: each row that came in the displayed shape;
  // nothing when the reply was not the whole display's length.
  std::optional<std::vector<std::optional<Row>>> DisplayOnce(uint32_t first, uint32_t rows);

  OperationContext& ctx_;
  BootloaderRecords records_;
  uint64_t characters_ = 0;
};

}  // namespace qen
