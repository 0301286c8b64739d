// Upper-case hexadecimal as the bootloaders print it and read it, shared by
// the parts of the model (records, displays, the dump); written here rather
// than borrowed from the client, so a mistake cannot hide on both sides.
#pragma once

#include <cstdint>
#include <string>

namespace qen::sim::hex {

inline std::string Hex2(uint8_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[v >> 4], kDigits[v & 15]};
}

inline std::string Hex4(uint32_t v) {
  return Hex2(static_cast<uint8_t>(v >> 8)) + Hex2(v & 0xFF);
}

// The value of one hexadecimal digit, either case; -1 for anything else.
inline int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace qen::sim::hex
