#include "isp/FlashProgramming.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "isp/ChipTypes.h"
#include "platform/Format.h"

namespace qen {
namespace {

// Rows of the display and records of the older tools; every chip takes a
// program record of this size.
constexpr uint32_t kRecordBytes = kShortRecordBytes;
// The bar and event dispatch are touched every 20th record only.
constexpr uint32_t kProgressStep = 320;
constexpr uint32_t kDisplayLineChars = 41;
// What is left of the answer to a garbled record comes within a few
// milliseconds; when nothing comes, the record did not reach the chip whole.
constexpr uint32_t kDrainMs = 200;
// At most what a bootloader says after a record it did not take: the rest
// of its echo and its answer.
constexpr uint32_t kAnswerTail = 64;

uint8_t ImageByte(std::span<const uint8_t> image, uint32_t at) {
  return at < image.size() ? image[at] : 0xFF;
}

uint32_t Size(std::span<const uint8_t> image) {
  return static_cast<uint32_t>(image.size());
}

// A reply to a program record that is neither its "." nor the bootloader's
// refusal ("P"): damaged on its way, as is one whose record arrived damaged
// ("X"). Nothing at all is not garbled: the chip did not answer.
bool GarbledProgramReply(const BootloaderRecords::Result& result) {
  return result.checksumError || (result.got > 0 && result.chars[0] != 'P');
}

// The program record for the length bytes at position.
std::vector<uint8_t> DataRecord(std::span<const uint8_t> image, uint32_t position,
                                uint32_t length) {
  std::vector<uint8_t> record = {static_cast<uint8_t>(length), static_cast<uint8_t>(position >> 8),
                                 static_cast<uint8_t>(position & 0xFF), 0x00};
  for (uint32_t i = 0; i < length; ++i) record.push_back(ImageByte(image, position + i));
  return record;
}

}  // namespace

std::string FlashProgramming::ExpectedLine(std::span<const uint8_t> image, uint32_t position) {
  std::string line = Format("\r\n%04X=", position);
  for (uint32_t i = 0; i < kRecordBytes; ++i) {
    line += Format("%02X", ImageByte(image, position + i));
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

void FlashProgramming::ShowProgress(uint32_t position, uint32_t length, uint32_t count) {
  // A 16-byte record holds a multiple of the step only at its start; a
  // long one may hold one anywhere, and never two.
  const uint32_t step = (position + kProgressStep - 1) / kProgressStep * kProgressStep;
  if (step >= position + length) return;
  const double percent = static_cast<double>(step) / static_cast<double>(count) * 100.0;
  ctx_.ui.SetChipProgress(static_cast<int>(percent));
  ctx_.WaitPumping(0);
}

bool FlashProgramming::ImageFits(std::span<const uint8_t> image) {
  if (image.size() <= kMaxImageBytes) return true;
  ctx_.LogMessage(Format("Image too large for the chip (%zu bytes).\n", image.size()));
  return false;
}

bool FlashProgramming::ProgramRecord(std::span<const uint8_t> image, uint32_t position,
                                     uint32_t length) {
  const std::vector<uint8_t> record = DataRecord(image, position, length);
  for (int resend = 0;; ++resend) {
    const BootloaderRecords::Echo echo = records_.SendRecordEcho(record);
    if (echo == BootloaderRecords::Echo::NotSent) {
      ctx_.LogMessage(Format("Could not send write command @0x%04X.\n", position));
      return false;
    }
    const bool sent = echo == BootloaderRecords::Echo::Exact;
    if (sent) {
      const BootloaderRecords::Result result = records_.ReadResult(1000);
      if (result.accepted) return true;
      if (!GarbledProgramReply(result)) {
        ctx_.LogMessage(Format("Could not program @0x%04X.\n", position));
        return false;
      }
    }
    if (resend == kMaxResends) {
      ctx_.LogMessage(
          Format(sent ? "Could not program @0x%04X.\n" : "Could not send write command @0x%04X.\n",
                 position));
      return false;
    }
    // After a garbled echo the chip's result is still to come.
    const bool resultDue = echo == BootloaderRecords::Echo::Garbled;
    if (resultDue) ++doubtfulRecords_;
    records_.PrepareResend("program", position, resend + 1, resultDue ? 3 : 0, kDrainMs);
  }
}

bool FlashProgramming::ProgramLongRecord(std::span<const uint8_t> image, uint32_t position,
                                         uint32_t length) {
  const BootloaderRecords::Echo echo = records_.SendRecordEcho(
      DataRecord(image, position, length), BootloaderRecords::kMaxLongRecordBytes);
  if (echo == BootloaderRecords::Echo::Exact && records_.ReadResult(1000).accepted) return true;
  // Refused, a checksum error, no answer, or an echo that was not the
  // record's (a bootloader that stops reading at the length byte answers in
  // the middle of it). Not sent again: a chip that does not take long
  // records would not take it the second time either, and a line that
  // garbles them garbles short ones less. What is left of the answer is
  // read off so it does not land in the next echo.
  records_.Drain(echo == BootloaderRecords::Echo::Exact ? 0 : kAnswerTail, kDrainMs);
  ++doubtfulRecords_;
  ctx_.LogMessage(Format(
      "The chip did not take a long record @0x%04X: programming the rest in 16-byte records.\n",
      position));
  return false;
}

bool FlashProgramming::ProgramChip(std::span<const uint8_t> image) {
  if (!ImageFits(image)) return false;
  const uint32_t count = Size(image);
  // Records run to the same end whatever their size, so the chip holds
  // the same bytes as after 16-byte records.
  const uint32_t end = EndOfRecords(image);
  uint32_t recordBytes = ctx_.shortRecords
                             ? kRecordBytes
                             : std::max(kRecordBytes, Facts(ctx_.chipType).maxProgramRecord);
  doubtfulRecords_ = 0;
  BeginPass("Programming:");
  ctx_.LogMessage("Starting programming.\n");
  bool result = true;
  uint32_t position = 0;
  while (position < count) {
    if (ctx_.cancel) break;
    // Up to the end of the page: a long record never crosses one.
    const uint32_t length = std::min(recordBytes - position % recordBytes, end - position);
    if (length > kRecordBytes) {
      if (!ProgramLongRecord(image, position, length)) {
        recordBytes = kRecordBytes;  // for the rest of this chip, from this address
        continue;
      }
    } else if (!ProgramRecord(image, position, length)) {
      result = false;
      break;
    }
    ShowProgress(position, length, count);
    position += length;
  }
  // Also a cancel that came while the last record was on its way: the user
  // asked to stop, so the pass does not count as done.
  if (ctx_.cancel) {
    ctx_.LogMessage(Format("Cancelled programming at position 0x%04X.\n", position));
    result = false;
  }
  EndPass();
  if (result) ctx_.LogMessage("Programming successful.\n");
  return result;
}

uint32_t FlashProgramming::EndOfRecords(std::span<const uint8_t> image) {
  return (Size(image) + kRecordBytes - 1) / kRecordBytes * kRecordBytes;
}

FlashProgramming::RowRead FlashProgramming::ReadRow(uint32_t position, uint8_t* line,
                                                    uint32_t& got) {
  const uint32_t last = position + kRecordBytes - 1;
  const std::array<uint8_t, 9> record = RangeRecord(position, last, RangeMode::Display);
  got = 0;
  const BootloaderRecords::Echo echo = records_.SendRecordEcho(record);
  if (echo == BootloaderRecords::Echo::NotSent) return kRowNotSent;
  if (echo == BootloaderRecords::Echo::Missing) return kRowNoEcho;
  if (echo == BootloaderRecords::Echo::Garbled) return kRowGarbledEcho;
  if (!ctx_.port.Read(line, kDisplayLineChars, got, 1000)) return kRowNoReply;
  return kRowRead;
}

bool FlashProgramming::ReadRowText(uint32_t position, std::string& shown) {
  // Not sent again when garbled: what decides is read twice by the caller,
  // and a row that cannot be read leaves the chip untouched.
  uint8_t line[kDisplayLineChars];
  uint32_t got = 0;
  if (ReadRow(position, line, got) != kRowRead || got < kDisplayLineChars) return false;
  shown.assign(reinterpret_cast<const char*>(line), kDisplayLineChars);
  return WellFormed(shown, position);
}

bool FlashProgramming::WellFormed(const std::string& shown, uint32_t position) {
  // "\r\nAAAA=", 32 hexadecimal digits, "\r\n": a line in another shape
  // was garbled on its way.
  if (shown.size() != kDisplayLineChars) return false;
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

bool FlashProgramming::ReadStart(uint32_t rows, std::span<const std::span<const uint8_t>> known,
                                 std::vector<uint8_t>& start) {
  start.clear();
  for (uint32_t row = 0; row < rows; ++row) {
    const uint32_t position = row * kRecordBytes;
    std::string shown;
    if (!ReadRowText(position, shown)) return false;
    bool expected = false;
    for (const std::span<const uint8_t> image : known) {
      if (position < image.size() && shown == ExpectedLine(image, position)) expected = true;
    }
    std::string again;
    if (!expected && (!ReadRowText(position, again) || again != shown)) return false;
    // "\r\nAAAA=" then two hexadecimal digits a byte.
    for (uint32_t i = 0; i < kRecordBytes; ++i) {
      start.push_back(static_cast<uint8_t>(std::stoul(shown.substr(7 + 2 * i, 2), nullptr, 16)));
    }
  }
  return true;
}

FlashProgramming::StartMatch FlashProgramming::MatchStart(std::span<const uint8_t> start,
                                                          std::span<const uint8_t> image) {
  bool imageRows = false;
  for (uint32_t at = 0; at + kRecordBytes <= start.size() && at < image.size();
       at += kRecordBytes) {
    bool same = true, erased = true;
    for (uint32_t i = 0; i < kRecordBytes; ++i) {
      const uint8_t want = at + i < image.size() ? image[at + i] : 0xFF;
      same = same && start[at + i] == want;
      erased = erased && start[at + i] == 0xFF;
    }
    if (same) {
      imageRows = true;
      continue;
    }
    // Programming runs upward from 0: an erased row is where an interrupted
    // pass stopped, and nothing was written after it.
    if (erased) return imageRows ? StartMatch::Holds : StartMatch::Blank;
    return StartMatch::Differs;
  }
  return imageRows ? StartMatch::Holds : StartMatch::Differs;
}

bool FlashProgramming::VerifyRow(std::span<const uint8_t> image, uint32_t position) {
  const std::string expected = ExpectedLine(image, position);
  // A line that differs is believed when the same line comes twice: a
  // character changed on the line would not change the same way again.
  std::string previous;
  for (int resend = 0;; ++resend) {
    uint8_t line[kDisplayLineChars];
    uint32_t got = 0;
    const RowRead read = ReadRow(position, line, got);
    if (read == kRowNotSent) {
      ctx_.LogMessage(Format("Could not send write command @0x%04X.\n", position));
      return false;
    }
    if (read == kRowNoReply) {
      ctx_.LogMessage(Format("Verify failed to read back @ 0x%04X.\n", position));
      return false;
    }
    if (read == kRowRead) {
      const std::string shown(reinterpret_cast<const char*>(line), got);
      if (shown == expected) return true;
      if (got == 0 || shown == previous) {
        ctx_.LogMessage(Format("Failed verify @ 0x%04X.\n", position));
        return false;
      }
      previous = shown;
    }
    if (resend == kMaxResends) {
      ctx_.LogMessage(Format(read == kRowRead ? "Failed verify @ 0x%04X.\n"
                                              : "Could not send write command @0x%04X.\n",
                             position));
      return false;
    }
    records_.PrepareResend("display", position, resend + 1,
                           read == kRowGarbledEcho ? kDisplayLineChars : 0, kDrainMs);
  }
}

bool FlashProgramming::VerifyChip(std::span<const uint8_t> image) {
  if (!ImageFits(image)) return false;
  const uint32_t count = Size(image);
  BeginPass("Verifying:");
  ctx_.LogMessage("Starting verification of programming.\n");
  bool result = true;
  for (uint32_t position = 0; position < count; position += kRecordBytes) {
    if (ctx_.cancel) {
      result = false;  // the programming sequence reports the cancel
      break;
    }
    if (!VerifyRow(image, position)) {
      result = false;
      break;
    }
    ShowProgress(position, kRecordBytes, count);
  }
  EndPass();
  if (result) ctx_.LogMessage("Verification successful.\n");
  return result;
}

}  // namespace qen
