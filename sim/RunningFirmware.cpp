// The unit's running firmware: unit frames at 9600 baud. It answers the
// identification query and hands a chip to its bootloader on that chip's
// unit command; nothing else on the line is meant for it.
#include "sim/UnitModel.h"

namespace qen::sim {

namespace {

// The running firmware's framing: bytes below 0x14 and the escape character
// itself go out as 0x5E and the byte with bit 6 set.
void AppendEscaped(std::string& out, uint8_t b) {
  if (b < 0x14 || b == 0x5E) {
    out += static_cast<char>(0x5E);
    out += static_cast<char>(b | 0x40);
  } else {
    out += static_cast<char>(b);
  }
}

}  // namespace

void UnitModel::FirmwareByte(uint8_t b) {
  constexpr size_t kMaxPayload = 64;
  if (b == 0x01) {  // a start always begins a new frame
    frameState_ = FrameState::Payload;
    framePayload_.clear();
    frameSum_ = 0;
    frameEscape_ = false;
    return;
  }
  if (b == 0x02) {
    frameState_ = frameState_ == FrameState::Payload ? FrameState::Checksum : FrameState::Idle;
    frameEscape_ = false;
    return;
  }
  if (b == 0x5E && !frameEscape_) {
    frameEscape_ = true;
    return;
  }
  if (frameEscape_) b &= 0xBF;
  frameEscape_ = false;
  switch (frameState_) {
    case FrameState::Idle:
      break;
    case FrameState::Payload:
      if (framePayload_.size() >= kMaxPayload) {
        frameState_ = FrameState::Idle;  // nothing the firmware knows is this long
        break;
      }
      framePayload_.push_back(b);
      frameSum_ = static_cast<uint8_t>(frameSum_ + b);
      break;
    case FrameState::Checksum:
      frameState_ = FrameState::Idle;
      if (b == static_cast<uint8_t>(~frameSum_)) FirmwareFrame(framePayload_);
      break;
  }
}

void UnitModel::FirmwareFrame(const std::vector<uint8_t>& p) {
  // Firmware that is not its own chip's whole program hears the frame as
  // noise: no reply, no hand-over; a silent firmware answers nothing ever.
  if (!FirmwareAnswers()) return;
  if (p.size() == 2 && p[0] == 0x14 && p[1] == 0x14) {
    // Identification: 14 14 and the model name, no terminator.
    std::string frame(1, '\x01');
    uint8_t sum = 0;
    std::vector<uint8_t> payload = {0x14, 0x14};
    payload.insert(payload.end(), options_.model.begin(), options_.model.end());
    for (uint8_t b : payload) {
      AppendEscaped(frame, b);
      sum = static_cast<uint8_t>(sum + b);
    }
    frame += '\x02';
    AppendEscaped(frame, static_cast<uint8_t>(~sum));
    Later(options_.timing.firmwareReplyMs, [this, frame] { Emit(frame); });
    return;
  }
  if (p.size() == 5 && p[0] == 0x18 && p[2] == options_.modelCode && p[3] == 0x7C && p[4] == 0xB3) {
    for (Chip c : kUnitChips) {
      if (p[1] == UnitChipOf(c).chipByte) HandOver(c);
    }
  }
  // Anything else is not for this unit: ignored.
}

void UnitModel::HandOver(Chip chip) {
  // The firmware hands the chip over by writing a boot status that is not 0
  // (the command's chip byte unless the unit is set otherwise) and
  // restarting it: a non-zero boot status is what keeps
  // a bootloader of this family in charge after any reset, so the chip stays
  // in its bootloader through power cycles until a boot status of 0 is
  // written back. The line is dead until the bootloader has come up and the
  // firmware has let go of it.
  switch (options_.handOverStatus) {
    case HandOverStatus::ChipByte:
      State(chip).bootStatus = ChipByte(chip);
      break;
    case HandOverStatus::One:
      State(chip).bootStatus = 0x01;
      break;
    case HandOverStatus::AllOnes:
      State(chip).bootStatus = 0xFF;
      break;
  }
  State(chip).inBootloader = true;
  State(chip).oscillatorSet = false;
  standby_ = true;
  SetOwner(LineOwner::Nobody);
  ++epoch_;
  syncChars_ = 0;
  Later(options_.timing.handoverMs, [this, chip] { SetOwner(UnitChipOf(chip).bootloader); });
}

}  // namespace qen::sim
