// Writing an image into a chip's flash and reading it back, one record
// outstanding at a time. Programming sends 16 data bytes per record, or,
// on a chip whose bootloader takes them, records of up to a whole page
// (never across one); the read-back always goes by 16-byte display lines.
// Both passes fill past the end of the image with 0xFF (erased flash) up to
// the next multiple of 16, whatever the record size, so the chip ends up
// holding the same bytes either way. The program progress bar and its label
// show only while a pass runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "isp/BootloaderRecords.h"
#include "serial/OperationContext.h"

namespace qen {

// Chip addresses are 16 bits wide.
constexpr uint32_t kMaxImageBytes = 0x10000;
// Rows read back to tell which chip answered by what it holds: past the
// reset vector into the start of the code, and well under a second.
constexpr uint32_t kIdentityRows = 4;

class FlashProgramming {
 public:
  explicit FlashProgramming(OperationContext& ctx) : ctx_(ctx), records_(ctx) {}

  // True when every record was written and acknowledged and no cancel was
  // requested. A record whose echo or reply comes back garbled is sent
  // again, up to kMaxResends times.
  [[nodiscard]] bool ProgramChip(std::span<const uint8_t> image);
  // True when every line the bootloader displayed matched the image. A line
  // that comes back garbled is asked for again, up to kMaxResends times,
  // and a line that differs is believed only when it is read twice.
  [[nodiscard]] bool VerifyChip(std::span<const uint8_t> image);

  // The chip's first rows, read back without a log line or a progress bar,
  // into start (16 bytes a row). A row that is one of the rows of known
  // (images, or what a chip was seen holding) is taken as it comes; any
  // other, an erased row included, only when it reads the same twice: a
  // character changed on the line must not pass for what the chip holds.
  // False when the bootloader did not display them.
  [[nodiscard]] bool ReadStart(uint32_t rows, std::span<const std::span<const uint8_t>> known,
                               std::vector<uint8_t>& start);

  // How a chip's first rows (as ReadStart read them) compare with the
  // start of an image.
  enum class StartMatch {
    Holds,    // the image's rows up to where programming stopped, erased after
    Blank,    // erased from address 0
    Differs,  // something else
  };
  static StartMatch MatchStart(std::span<const uint8_t> start, std::span<const uint8_t> image);

  // Program records of the last ProgramChip whose echo came back garbled
  // and that were sent again: the bootloader may have taken a damaged one
  // whose checksum still held, and written it where its address pointed.
  // A long record the chip did not take counts too: a bootloader that
  // cannot hold it may have written part of it anywhere in its page.
  uint32_t DoubtfulRecords() const { return doubtfulRecords_; }

  // The first address after the records that program image.
  static uint32_t EndOfRecords(std::span<const uint8_t> image);

  // The 41 characters the bootloader displays for the 16 bytes at position
  // (0xFF past the end of the image).
  static std::string ExpectedLine(std::span<const uint8_t> image, uint32_t position);

  // An image larger than the chip's address space would wrap round onto its
  // start: false, with a log line, so it is refused before anything is sent.
  [[nodiscard]] bool ImageFits(std::span<const uint8_t> image);

 private:
  void BeginPass(const char* label);
  void EndPass();
  // For the bytes [position, position + length) just done: the bar moves
  // where they hold a multiple of kProgressStep.
  void ShowProgress(uint32_t position, uint32_t length, uint32_t count);
  // Sends the record for the length (at most 16) bytes at position and has
  // it accepted, resending it while its echo or reply comes back garbled.
  // False with the pass's failure line logged.
  bool ProgramRecord(std::span<const uint8_t> image, uint32_t position, uint32_t length);
  // Sends one long record and has it accepted. False when the chip did not
  // take it, for whatever reason: the answer is read off, and the caller
  // goes on in 16-byte records from the same address.
  bool ProgramLongRecord(std::span<const uint8_t> image, uint32_t position, uint32_t length);
  // Reads the row at position back until it matches, resending the display
  // record while the line comes back garbled. False with the pass's failure
  // line logged.
  bool VerifyRow(std::span<const uint8_t> image, uint32_t position);
  // Asks the bootloader to display the 16 bytes at position and reads the
  // line into line (41 characters): kRowRead with got set, or why not.
  enum RowRead { kRowRead, kRowNotSent, kRowNoEcho, kRowGarbledEcho, kRowNoReply };
  RowRead ReadRow(uint32_t position, uint8_t* line, uint32_t& got);
  // The same, into shown, once; false unless a whole line of the displayed
  // shape for that position came back.
  bool ReadRowText(uint32_t position, std::string& shown);
  // Whether shown is a whole display line for position: "\r\nAAAA=", 32
  // upper-case hexadecimal digits and "\r\n".
  static bool WellFormed(const std::string& shown, uint32_t position);

  uint32_t doubtfulRecords_ = 0;
  OperationContext& ctx_;
  BootloaderRecords records_;
};

}  // namespace qen
