/*
 * Reads a chip's flash three ways. FirmwareBanner finds the version text, KindOfBanner takes its
 * chip word, and HasClosingSum checks the 16-bit sum that CloseWithSum writes. IdentifyProgram
 * joins the three, and DescribeProgram turns the result into one phrase.
 */
#include "sim/ProgramIdentity.h"

#include <algorithm>
#include <cstring>

namespace qen::sim {

// Each hit of the mark is extended to the first unprintable byte. A run of 8 to 80 characters is
// returned. A shorter or longer run is skipped, and the search goes on past that mark, so a stray
// "QEN " earlier in code does not hide a real banner later.
std::string FirmwareBanner(const std::vector<uint8_t>& flash) {
  static const char kMark[] = "QEN ";
  const size_t markSize = std::strlen(kMark);
  auto at = flash.begin();
  while (true) {
    at = std::search(at, flash.end(), kMark, kMark + markSize);
    if (at == flash.end()) return {};
    auto end = std::find_if(at, flash.end(), [](uint8_t b) { return b < 0x20 || b > 0x7E; });
    // A banner names at least a model after the mark; random code bytes
    // that happen to spell the mark do not count.
    if (end - at >= static_cast<std::ptrdiff_t>(markSize) + 4 && end - at <= 80) {
      return std::string(at, end);
    }
    at += static_cast<std::ptrdiff_t>(markSize);
  }
}

const char* ProgramKindName(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::Blank:
      return "blank";
    case ProgramKind::Vfd:
      return "VFD";
    case ProgramKind::Avr:
      return "AVR";
    case ProgramKind::Unknown:
      return "unknown";
  }
  return "?";
}

namespace {

// The chip the version text names: "QEN <model> <chip> firmware ...", the
// word before "firmware" (a model name may hold spaces of its own).
ProgramKind KindOfBanner(const std::string& banner) {
  // The four characters before the first " firmware" are compared. For "QEN K410 VFD firmware
  // v2.10", " firmware" is at 12, so substr(8, 4) gives " VFD". The firmware < 4 test keeps
  // firmware - 4 from wrapping.
  const size_t firmware = banner.find(" firmware");
  if (firmware == std::string::npos || firmware < 4) return ProgramKind::Unknown;
  const std::string chip = banner.substr(firmware - 4, 4);
  if (chip == " VFD") return ProgramKind::Vfd;
  if (chip == " AVR") return ProgramKind::Avr;
  return ProgramKind::Unknown;
}

// Sums every byte but the last two and compares the low 16 bits with those two, high byte first.
// Lengths under 3 or past the flash fail.
bool SumHoldsFor(const std::vector<uint8_t>& flash, size_t length) {
  if (length < 3 || length > flash.size()) return false;
  uint32_t sum = 0;
  for (size_t i = 0; i + 2 < length; ++i) sum += flash[i];
  return static_cast<uint16_t>(sum) ==
         static_cast<uint16_t>(flash[length - 2] << 8 | flash[length - 1]);
}

}  // namespace

// The sum's own bytes may be 0xFF and look erased. With a sum of 0x12FF, the last programmed byte
// is 0x12, so the true length is end + 1.
bool HasClosingSum(const std::vector<uint8_t>& flash) {
  auto last = std::find_if(flash.rbegin(), flash.rend(), [](uint8_t b) { return b != 0xFF; });
  if (last == flash.rend()) return false;
  const size_t end = static_cast<size_t>(flash.rend() - last);  // one past the last programmed
  for (size_t length = end; length <= end + 2; ++length) {
    if (SumHoldsFor(flash, length)) return true;
  }
  return false;
}

// Uses the same span as SumHoldsFor(image, image.size()), so a closed image passes at its full
// length.
void CloseWithSum(std::vector<uint8_t>& image) {
  if (image.size() < 3) return;
  uint32_t sum = 0;
  for (size_t i = 0; i + 2 < image.size(); ++i) sum += image[i];
  image[image.size() - 2] = static_cast<uint8_t>(sum >> 8);
  image[image.size() - 1] = static_cast<uint8_t>(sum);
}

ProgramIdentity IdentifyProgram(const std::vector<uint8_t>& flash) {
  ProgramIdentity id;
  // An all-0xFF or empty flash stays Blank, not whole, with no banner. Any other content is
  // Unknown unless a banner names a chip.
  if (std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; })) return id;
  id.banner = FirmwareBanner(flash);
  id.kind = id.banner.empty() ? ProgramKind::Unknown : KindOfBanner(id.banner);
  id.whole = HasClosingSum(flash);
  return id;
}

std::string DescribeProgram(const ProgramIdentity& id) {
  switch (id.kind) {
    case ProgramKind::Blank:
      return "blank";
    case ProgramKind::Vfd:
    case ProgramKind::Avr:
      return std::string(id.whole ? "whole " : "") + ProgramKindName(id.kind) + " program" +
             (id.whole ? "" : ", not whole") + " (" + id.banner + ")";
    case ProgramKind::Unknown:
      break;
  }
  return id.banner.empty() ? "a program without a version text"
                           : "a program of neither chip (" + id.banner + ")";
}

}  // namespace qen::sim
