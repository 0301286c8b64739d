// What a chip's flash holds, as the unit itself would find out by running
// it: whose program it is and whether it is all there. The strict running
// firmware answers the line only while each chip runs a whole program of its
// own kind, and the front panel and the state dump show the same reading.
//
// The reading comes from the flash alone, never from the program's own
// library or catalogue code. Every firmware image this unit knows (the
// stand-in library images and the unit's own factory programs) carries a
// version text "QEN <model> <chip> firmware v<version>" and ends with a
// 16-bit sum of all the bytes before it, so:
// - the chip word of the version text says whose program it is;
// - the closing sum says the image is whole: a write cut short, or another
//   image written over it without an erase, leaves a sum that does not
//   hold (only by a 1-in-65536 chance does it hold anyway).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ChipKinds.h"
#include "sim/UnitChips.h"

namespace qen::sim {

// The version text a firmware image carries ("QEN K450S AVR firmware
// v2.14"): the first run of printable characters that starts with "QEN ";
// empty when there is none.
std::string FirmwareBanner(const std::vector<uint8_t>& flash);

enum class ProgramKind : uint8_t {
  Blank,    // erased throughout
  Vfd,      // its version text names the VFD chip
  Avr,      // its version text names the AVR chip
  Unknown,  // something, but no version text naming a chip
};
const char* ProgramKindName(ProgramKind kind);  // "blank", "VFD", "AVR", "unknown"

struct ProgramIdentity {
  ProgramKind kind = ProgramKind::Blank;
  bool whole = false;  // the closing sum holds at the end of the programmed bytes
  std::string banner;

  // A whole program written for that chip.
  bool OwnProgramOf(Chip chip) const { return whole && kind == UnitChipOf(chip).ownProgram; }
};

ProgramIdentity IdentifyProgram(const std::vector<uint8_t>& flash);

// One phrase for the dump and the panel: "blank", "whole VFD program (QEN
// K410 VFD firmware v2.10)", "AVR program, not whole (...)", ...
std::string DescribeProgram(const ProgramIdentity& id);

// Whether the programmed bytes end with the 16-bit sum of everything before
// it. The image's own length is not known: it ends at the last programmed
// byte, or one or two bytes later when the sum's low byte or both of its
// bytes happen to be 0xFF.
bool HasClosingSum(const std::vector<uint8_t>& flash);

// Puts the closing sum into the last two bytes of image: what makes an image
// whole to IdentifyProgram.
void CloseWithSum(std::vector<uint8_t>& image);

}  // namespace qen::sim
