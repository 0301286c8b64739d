// Writing an image into a chip's flash and reading it back, 16 bytes per
// record, one record outstanding at a time. Both passes fill past the end of
// the image with 0xFF (erased flash), so the last record is always whole.
// The program progress bar and its label show only while a pass runs.
#pragma once

#include <cstdint>
#include <string>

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

  // 1 when every record was written and acknowledged and no cancel was
  // requested; 0 otherwise.
  int ProgramChip(const uint8_t* image, uint32_t count);
  // 1 when every line the bootloader displayed matched the image; 0 otherwise.
  int VerifyChip(const uint8_t* image, uint32_t count);

  // How the chip's first rows compare with the start of an image, read back
  // without a log line or a progress bar.
  enum class StartMatch {
    Holds,    // the image's rows up to where programming stopped, erased after
    Differs,  // erased from address 0, or something else (read the same twice)
    Unread,   // the bootloader did not display the rows
  };
  StartMatch CompareStart(const uint8_t* image, uint32_t count, uint32_t rows);

  // The 41 characters the bootloader displays for the 16 bytes at position.
  static std::string ExpectedLine(const uint8_t* image, uint32_t count, uint32_t position);

  // An image larger than the chip's address space would wrap round onto its
  // start: false, with a log line, so it is refused before anything is sent.
  bool ImageFits(uint32_t count);

 private:
  void BeginPass(const char* label);
  void EndPass();
  void ShowProgress(uint32_t position, uint32_t count);
  // Asks the bootloader to display the 16 bytes at position and reads the
  // line into line (41 characters): kRowRead with got set, or why not.
  enum RowRead { kRowRead, kRowNotSent, kRowNoReply };
  RowRead ReadRow(uint32_t position, uint8_t* line, uint32_t& got);
  // The same, into shown; false unless a whole line of the displayed shape
  // for that position came back.
  bool ReadRowText(uint32_t position, std::string& shown);

  OperationContext& ctx_;
  BootloaderRecords records_;
};

}  // namespace qen
