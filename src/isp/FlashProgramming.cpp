#include "isp/FlashProgramming.h"

#include <cctype>

#include "platform/Format.h"

namespace qen {
namespace {

constexpr uint32_t kRecordBytes = 16;
// The bar and event dispatch are touched every 20th record only.
constexpr uint32_t kProgressStep = 320;
constexpr uint32_t kDisplayLineChars = 41;

uint8_t ImageByte(const uint8_t* image, uint32_t count, uint32_t at) {
  return at < count ? image[at] : 0xFF;
}

}  // namespace

std::string FlashProgramming::ExpectedLine(const uint8_t* image, uint32_t count,
                                           uint32_t position) {
  std::string line = Format("\r\n%04X=", position);
  for (uint32_t i = 0; i < kRecordBytes; ++i) {
    line += Format("%02X", ImageByte(image, count, position + i));
  }
  line += "\r\n";
  return line;
}

void FlashProgramming::BeginPass(const char* label) {
  ctx_.ui.BeginChipPass(label);
}

void FlashProgramming::EndPass() {
  ctx_.ui.EndChipPass();
}

void FlashProgramming::ShowProgress(uint32_t position, uint32_t count) {
  if (position % kProgressStep != 0) return;
  const double percent = static_cast<double>(position) / static_cast<double>(count) * 100.0;
  ctx_.ui.SetChipProgress(static_cast<int>(percent));
  ctx_.WaitPumping(0);
}

bool FlashProgramming::ImageFits(uint32_t count) {
  if (count <= kMaxImageBytes) return true;
  ctx_.LogMessage(Format("Image too large for the chip (%u bytes).\n", count));
  return false;
}

int FlashProgramming::ProgramChip(const uint8_t* image, uint32_t count) {
  if (!ImageFits(count)) return 0;
  BeginPass("Programming:");
  ctx_.LogMessage("Starting programming.\n");
  int result = 1;
  uint32_t position = 0;
  while (position < count) {
    if (ctx_.cancel) break;
    uint8_t record[4 + kRecordBytes] = {static_cast<uint8_t>(kRecordBytes),
                                        static_cast<uint8_t>(position >> 8),
                                        static_cast<uint8_t>(position & 0xFF), 0x00};
    for (uint32_t i = 0; i < kRecordBytes; ++i) {
      record[4 + i] = ImageByte(image, count, position + i);
    }
    if (!records_.SendRecord(record, sizeof record)) {
      result = 0;
      ctx_.LogMessage(Format("Could not send write command @0x%04X.\n", position));
      break;
    }
    if (!records_.CheckBootLoaderResult(1000)) {
      result = 0;
      ctx_.LogMessage(Format("Could not program @0x%04X.\n", position));
      break;
    }
    ShowProgress(position, count);
    position += kRecordBytes;
  }
  // Also a cancel that came while the last record was on its way: the user
  // asked to stop, so the pass does not count as done.
  if (ctx_.cancel) {
    ctx_.LogMessage(Format("Cancelled programming at position 0x%04X.\n", position));
    result = 0;
  }
  EndPass();
  if (result) ctx_.LogMessage("Programming successful.\n");
  return result;
}

FlashProgramming::RowRead FlashProgramming::ReadRow(uint32_t position, uint8_t* line,
                                                    uint32_t& got) {
  const uint32_t last = position + kRecordBytes - 1;
  const uint8_t record[9] = {0x05,
                             0x00,
                             0x00,
                             0x04,
                             static_cast<uint8_t>(position >> 8),
                             static_cast<uint8_t>(position & 0xFF),
                             static_cast<uint8_t>(last >> 8),
                             static_cast<uint8_t>(last & 0xFF),
                             0x00};
  if (!records_.SendRecord(record, sizeof record)) return kRowNotSent;
  got = 0;
  if (!ctx_.port.Read(line, kDisplayLineChars, got, 1000)) return kRowNoReply;
  return kRowRead;
}

bool FlashProgramming::ReadRowText(uint32_t position, std::string& shown) {
  uint8_t line[kDisplayLineChars];
  uint32_t got = 0;
  if (ReadRow(position, line, got) != kRowRead || got < kDisplayLineChars) return false;
  shown.assign(reinterpret_cast<const char*>(line), kDisplayLineChars);
  // "\r\nAAAA=", 32 hexadecimal digits, "\r\n": a line in another shape
  // was garbled on its way.
  const std::string head = Format("\r\n%04X=", position);
  if (shown.compare(0, head.size(), head) != 0) return false;
  if (shown.compare(kDisplayLineChars - 2, 2, "\r\n") != 0) return false;
  for (size_t i = head.size(); i < kDisplayLineChars - 2; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(shown[i])) ||
        std::islower(static_cast<unsigned char>(shown[i]))) {
      return false;
    }
  }
  return true;
}

FlashProgramming::StartMatch FlashProgramming::CompareStart(const uint8_t* image, uint32_t count,
                                                            uint32_t rows) {
  bool imageRows = false;
  for (uint32_t row = 0; row < rows && row * kRecordBytes < count; ++row) {
    const uint32_t position = row * kRecordBytes;
    std::string shown;
    if (!ReadRowText(position, shown)) return StartMatch::Unread;
    if (shown == ExpectedLine(image, count, position)) {
      imageRows = true;
      continue;
    }
    // What decides against the image is read twice: a character changed on
    // the line must not pass for what the chip holds.
    std::string again;
    if (!ReadRowText(position, again) || again != shown) return StartMatch::Unread;
    // Programming runs upward from 0: an erased row is where an interrupted
    // pass stopped, and nothing was written after it.
    if (shown == ExpectedLine(nullptr, 0, position)) break;
    return StartMatch::Differs;
  }
  return imageRows ? StartMatch::Holds : StartMatch::Differs;
}

int FlashProgramming::VerifyChip(const uint8_t* image, uint32_t count) {
  if (!ImageFits(count)) return 0;
  BeginPass("Verifying:");
  ctx_.LogMessage("Starting verification of programming.\n");
  int result = 1;
  for (uint32_t position = 0; position < count; position += kRecordBytes) {
    if (ctx_.cancel) {
      result = 0;  // the programming sequence reports the cancel
      break;
    }
    const std::string expected = ExpectedLine(image, count, position);
    uint8_t line[kDisplayLineChars];
    uint32_t got = 0;
    const RowRead read = ReadRow(position, line, got);
    if (read == kRowNotSent) {
      result = 0;
      ctx_.LogMessage(Format("Could not send write command @0x%04X.\n", position));
      break;
    }
    if (read == kRowNoReply) {
      result = 0;
      ctx_.LogMessage(Format("Verify failed to read back @ 0x%04X.\n", position));
      break;
    }
    if (got < kDisplayLineChars ||
        expected.compare(0, kDisplayLineChars, reinterpret_cast<const char*>(line),
                         kDisplayLineChars) != 0) {
      result = 0;
      ctx_.LogMessage(Format("Failed verify @ 0x%04X.\n", position));
      break;
    }
    ShowProgress(position, count);
  }
  EndPass();
  if (result) ctx_.LogMessage("Verification successful.\n");
  return result;
}

}  // namespace qen
