/*
 * A simulated bootloader that takes the client's bytes one at a time, echoes each one, gathers the
 * hex digits of each record that starts with ':', checks the record's length and checksum, and
 * hands the decoded bytes to Execute. Execute acts on the flash and chip state and answers. Send
 * puts a reply on the wire now or later on the wire's clock. Take logs each request and applies
 * the test's hooks.
 */
#include "tests/isp/FakeBootloader.h"

#include <cctype>
#include <cstdio>

namespace qen::test {
namespace {

// Only upper-case digits count; anything else, lower case included, gives -1, which OnByte treats
// as a bad record.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(unsigned v, int width) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%0*X", width, v);
  return buf;
}

}  // namespace

void FakeBootloader::Send(const std::string& s, uint64_t delayUs) {
  // The lambda copies this pointer and the string, so a delayed reply still reaches the wire after
  // Send has returned.
  SimWire* wire = &wire_;
  if (delayUs == 0) {
    wire->PeerSend(s);
  } else {
    wire_.clock().After(delayUs, [wire, s] { wire->PeerSend(s); });
  }
}

bool FakeBootloader::Take(const std::string& what) {
  log.push_back(what);
  if (onRecord) onRecord(what);
  if (refuse && refuse(what)) {
    Send("P\r\n");
    return false;
  }
  return true;
}

void FakeBootloader::OnByte(uint8_t byte) {
  // After the reset record, one zero byte from the client is dropped without an echo.
  if (swallowNextZero_ && byte == 0) {
    swallowNextZero_ = false;
    return;
  }
  wire_.PeerSend(&byte, 1);  // echo
  if (!inRecord_) {
    if (byte == ':') {
      inRecord_ = true;
      digits_.clear();
    }
    return;  // "U" comes back as its echo
  }
  digits_ += static_cast<char>(byte);
  if (Nibble(static_cast<char>(byte)) < 0) {
    inRecord_ = false;
    Send("X\r\n");
    return;
  }
  if (digits_.size() < 2) return;
  const size_t length = static_cast<size_t>(Nibble(digits_[0]) * 16 + Nibble(digits_[1]));
  // A record is a length byte, two address bytes, a type, the data bytes and a checksum, so it has
  // length + 5 bytes at two digits each. For example, length 0x10 needs 42 digits.
  if (digits_.size() < 2 * (length + 5)) return;
  inRecord_ = false;
  std::vector<uint8_t> r;
  uint8_t sum = 0;
  for (size_t i = 0; i < digits_.size(); i += 2) {
    const uint8_t b = static_cast<uint8_t>(Nibble(digits_[i]) * 16 + Nibble(digits_[i + 1]));
    r.push_back(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  // All the bytes, the checksum included, must add up to zero modulo 256.
  if (sum != 0) {
    Send("X\r\n");
    return;
  }
  r.pop_back();  // checksum
  Execute(r);
}

void FakeBootloader::Execute(const std::vector<uint8_t>& r) {
  const unsigned address = r[1] * 256u + r[2];
  const uint8_t type = r[3];
  const uint8_t* d = r.data() + 4;
  const size_t n = r[0];
  if (type == 0x00) {
    if (!Take("write " + Hex(address, 4))) return;
    // The data is ANDed in, so bits only go from 1 to 0 and only an erase brings back 0xFF. The
    // address wraps at 64K.
    for (size_t i = 0; i < n; ++i) flash[(address + i) & 0xFFFF] &= d[i];
    Send(".\r\n", writeUs);
  } else if (type == 0x02 && n == 1) {
    if (!Take("osc")) return;
    Send(".\r\n");
  } else if (type == 0x03 && n == 1 && d[0] == 0x07) {
    if (!Take("erase")) return;
    flash.assign(flash.size(), 0xFF);
    Send(".\r\n", eraseUs);
  } else if (type == 0x03 && n == 3 && d[0] == 0x06 && d[1] == 0x00) {
    if (!Take("status " + Hex(d[2], 2))) return;
    bootStatus = d[2];
    Send(".\r\n");
  } else if (type == 0x03 && n == 2 && d[0] == 0x04) {
    if (!Take("vector erase")) return;
    bootStatus = 0xFF;
    bootVector = 0xFF;
    Send(".\r\n");
  } else if (type == 0x03 && n == 3 && d[0] == 0x06 && d[1] == 0x01) {
    if (!Take("vector " + Hex(d[2], 2))) return;
    bootVector = d[2];
    Send(".\r\n");
  } else if (type == 0x03 && n == 2 && d[0] == 0x03) {
    if (!Take("reset")) return;
    swallowNextZero_ = true;
    Send(softResetReply);
  } else if (type == 0x04 && n == 5) {
    const unsigned from = d[0] * 256u + d[1];
    const unsigned to = d[2] * 256u + d[3];
    if (d[4] == 0x00) {
      if (!Take("display " + Hex(from, 4) + "-" + Hex(to, 4))) return;
      std::string line = "\r\n" + Hex(from, 4) + "=";
      for (unsigned a = from; a <= to; ++a) line += Hex(flash[a & 0xFFFF], 2);
      if (static_cast<int>(from) == lowerCaseLineAt) {
        // Starting at index 7 skips the "\r\n" and the "XXXX=" prefix, so only the data digits
        // become lower case.
        for (size_t i = 7; i < line.size(); ++i) line[i] = static_cast<char>(std::tolower(line[i]));
      }
      Send(line + "\r\n");
    } else {
      if (!Take("blank " + Hex(from, 4) + "-" + Hex(to, 4))) return;
      unsigned a = from;
      while (a <= to && flash[a] == 0xFF) ++a;
      if (blankCheckFailures > 0) {
        --blankCheckFailures;
        // Each forced failure reports the range's first address as not blank.
        a = from;
      }
      // Not blank: the bootloader names the first byte that is not.
      Send(a > to ? ".\r\n" : Hex(a, 4) + "\r\n");
    }
  } else if (type == 0x05 && n == 2) {
    if (!Take("read " + Hex(d[0], 2) + Hex(d[1], 2))) return;
    int value = -1;
    if (d[0] == 0x00 && d[1] == 0x00) value = maker;
    if (d[0] == 0x00 && d[1] == 0x02) value = device;
    if (d[0] == 0x07 && d[1] == 0x01) value = bootStatus;
    Send(value < 0 ? "P\r\n" : Hex(static_cast<unsigned>(value), 2) + ".\r\n");
  } else {
    // Unknown records skip Take, so refuse and onRecord never see them.
    log.push_back("unknown");
    Send("P\r\n");
  }
}

}  // namespace qen::test
