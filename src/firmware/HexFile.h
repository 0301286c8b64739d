// Intel HEX files for the advanced panel: 16-bit addressing only, data and
// end-of-file records; every other record type is passed over. The image is
// a flat 64 KiB buffer, filled first so that unwritten addresses keep the
// fill byte, and its length is one past the highest address written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/Reporter.h"

namespace qen {

inline constexpr uint32_t kHexImageSize = 65536;

// 1 when the file was read up to its end-of-file record with no bad record;
// 0 otherwise, with one status line naming the file:
//   "Could not open file: "        (buffer untouched, length 0)
//   "Checksum error in HEX file: " (the bad record's bytes are in the buffer)
//   "Invalid HEX file: "           a line that is no well-formed record, a data
//                                  record reaching past 0xFFFF, or no
//                                  end-of-file record
//   "Error reading HEX file: "     the file could not be read to its end
// image must hold 65,536 bytes; nothing outside it or the line is touched.
int ReadHexFile(Reporter& report, const std::string& path, uint8_t* image, uint32_t& length,
                uint8_t fill);

// The same over a stream already open for reading; path only names it in
// the status lines.
int ReadHexStream(Reporter& report, std::FILE* file, const std::string& path, uint8_t* image,
                  uint32_t& length, uint8_t fill);

// The Intel HEX text of image (at most 65,536 bytes, from address 0): a
// data record of 16 bytes for each row that holds a byte other than 0xFF,
// then the end-of-file record, lines ended by CR LF. Read back with the fill
// 0xFF it gives the same bytes (the length up to the last row written).
std::string HexText(std::span<const uint8_t> image);

}  // namespace qen
