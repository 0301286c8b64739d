// The unit as a whole: power, standby, jumpers, the cable, which face holds
// the line, and the timers its work runs on. What each face does with the
// bytes it hears lives in RunningFirmware.cpp and RomBootloader.cpp, the
// state file in StateFile.cpp.
#include "sim/UnitModel.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "sim/HexText.h"

namespace qen::sim {

using hex::Hex2;

// "?" is reached only by a value outside the four listed.
const char* LineOwnerName(LineOwner owner) {
  switch (owner) {
    case LineOwner::Nobody:
      return "nobody";
    case LineOwner::AvrFirmware:
      return "AVR firmware";
    case LineOwner::VfdBootloader:
      return "VFD bootloader";
    case LineOwner::AvrBootloader:
      return "AVR bootloader";
  }
  return "?";
}

const char* FirmwareRuleName(FirmwareRule rule) {
  return rule == FirmwareRule::Strict ? "strict" : "lenient";
}

const char* LineHolderName(LineHolder holder) {
  return holder == LineHolder::VfdFirst ? "VFD first" : "AVR first";
}

const char* HandOverStatusName(HandOverStatus status) {
  switch (status) {
    case HandOverStatus::ChipByte:
      return "chip byte";
    case HandOverStatus::One:
      return "01";
    case HandOverStatus::AllOnes:
      return "FF";
  }
  return "?";
}

const char* EraseCutName(EraseCut cut) {
  return cut == EraseCut::Whole ? "whole" : "half way";
}

const char* AtmelEraseName(AtmelErase erase) {
  return erase == AtmelErase::ResetsBootBytes ? "resets boot status and vector"
                                              : "keeps boot status and vector";
}

// madeUs_ is taken first because fault times count from it. Each flash starts fully erased at its
// kind's size, and the configured or factory contents fill it from address 0: a shorter image
// leaves the rest at 0xFF, a longer one throws. Nobody listens (baud 0) until PowerOn gives the
// line an owner.
UnitModel::UnitModel(UnitLink& link, UnitOptions options)
    : link_(link), options_(std::move(options)) {
  madeUs_ = link_.NowUs();
  for (Chip c : kUnitChips) {
    const ChipOptions& o = options_.chip(c);
    ChipState& s = State(c);
    const uint32_t size = Info(c).flashSize;
    s.flash.assign(size, 0xFF);
    // The factory program of the unit's model is used when the options give no flash.
    std::vector<uint8_t> initial = o.flash ? *o.flash : FactoryFirmware(c, options_.model);
    if (initial.size() > size) {
      throw std::invalid_argument(std::string(ChipName(c)) + " flash contents of " +
                                  std::to_string(initial.size()) + " bytes exceed the " +
                                  KindInfo(o.kind).description + "'s " + std::to_string(size));
    }
    std::copy(initial.begin(), initial.end(), s.flash.begin());
    s.bootStatus = o.bootStatus;
    s.bootVector = o.bootVector;
  }
  connected_ = true;
  link_.SetBaud(0);
  ScheduleFaultTimers();
  if (options_.poweredOn) PowerOn();
}

// Only fault timers are cancelled here; every other timer goes through Timer, whose callback
// checks alive_.
UnitModel::~UnitModel() {
  for (auto id : faultTimers_) link_.Cancel(id);
}

// Times count from when the unit was made, not from this call, and a time already past fires at
// once. For example, a unit made at 1,000,000 us with cablePullAtMs 500, set at 2,000,000 us, gets
// a delay of 0.
void UnitModel::ScheduleFaultTimers() {
  for (auto id : faultTimers_) link_.Cancel(id);
  faultTimers_.clear();
  const UnitFaults& f = options_.faults;
  const uint64_t now = link_.NowUs();
  auto at = [&](int64_t ms, std::function<void()> fn) {
    const uint64_t when = madeUs_ + static_cast<uint64_t>(ms) * 1000;
    faultTimers_.push_back(Timer(when > now ? when - now : 0, std::move(fn)));
  };
  if (f.cablePullAtMs >= 0) at(f.cablePullAtMs, [this] { SetCableConnected(false); });
  if (f.powerLossAtMs >= 0) {
    at(f.powerLossAtMs, [this] {
      PowerOff();
      // The restore timer joins faultTimers_, so a later SetFaults cancels it too. Its delay
      // counts from the power loss, and it is read from the options in force when the loss fires.
      if (options_.faults.powerRestoreMs >= 0) {
        faultTimers_.push_back(Timer(static_cast<uint64_t>(options_.faults.powerRestoreMs) * 1000,
                                     [this] { PowerOn(); }));
      }
    });
  }
}

// The callback holds only a weak_ptr to alive_, which dies with the model, so timers that fire
// after the model is gone do nothing.
UnitLink::TimerId UnitModel::Timer(uint64_t delayUs, std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  return link_.After(delayUs, [alive, fn = std::move(fn)] {
    if (!alive.expired()) fn();
  });
}

void UnitModel::SetFaults(const UnitFaults& faults) {
  options_.faults = faults;
  ScheduleFaultTimers();
}

const std::vector<uint8_t>& UnitModel::Flash(Chip chip) const {
  return State(chip).flash;
}
uint8_t UnitModel::BootStatus(Chip chip) const {
  return State(chip).bootStatus;
}
uint8_t UnitModel::BootVector(Chip chip) const {
  return State(chip).bootVector;
}
// Unpowered, no chip counts as in its bootloader, whatever its state says.
bool UnitModel::InBootloader(Chip chip) const {
  return powered_ && State(chip).inBootloader;
}
bool UnitModel::JumperFitted(Chip chip) const {
  return options_.*UnitChipOf(chip).jumperFitted;
}

bool UnitModel::HasValidProgram(Chip chip) const {
  const auto& flash = State(chip).flash;
  // A validProgram option replaces the built-in test entirely.
  if (options_.validProgram) return options_.validProgram(flash);
  // An erased reset vector means nothing was ever programmed from 0.
  return !flash.empty() && flash[0] != 0xFF;
}

bool UnitModel::RunsFirmware(Chip chip) const {
  return powered_ && !State(chip).inBootloader && HasValidProgram(chip);
}

ProgramIdentity UnitModel::Program(Chip chip) const {
  return IdentifyProgram(State(chip).flash);
}

bool UnitModel::RunsOwnProgram(Chip chip) const {
  return RunsFirmware(chip) && Program(chip).OwnProgramOf(chip);
}

// The main controller's firmware speaks on the line and passes the VFD
// chip's command on to that chip, so both must run their own code for a
// frame to get anywhere: an AVR chip running front-panel code does not
// understand the frames at all, and a front-panel chip running the main
// controller's code fights it for the line.
bool UnitModel::FirmwareAnswers() const {
  // Only the firmware holding the line can answer, and never when the silent firmware option is
  // set.
  if (!powered_ || owner_ != LineOwner::AvrFirmware || options_.silentFirmware) return false;
  if (options_.firmware == FirmwareRule::Lenient) return true;
  return std::all_of(std::begin(kUnitChips), std::end(kUnitChips),
                     [this](Chip c) { return RunsOwnProgram(c); });
}

// Any one of the three is enough: a boot status other than 0, no valid program, or a fitted
// jumper.
bool UnitModel::StartsInBootloader(Chip chip) const {
  return State(chip).bootStatus != 0 || !HasValidProgram(chip) || JumperFitted(chip);
}

// Resets the frame and record parsing and busy_, so half a frame heard by the old owner is not
// carried over. The owner also sets the rate: 0 for nobody, 9600 for the firmware, 57600 for
// either bootloader.
void UnitModel::SetOwner(LineOwner owner) {
  owner_ = owner;
  frameState_ = FrameState::Idle;
  frameEscape_ = false;
  inRecord_ = false;
  recordText_.clear();
  busy_ = false;
  switch (owner) {
    case LineOwner::Nobody:
      link_.SetBaud(0);
      break;
    case LineOwner::AvrFirmware:
      link_.SetBaud(kFirmwareBaud);
      break;
    default:
      link_.SetBaud(kBootloaderBaud);
      break;
  }
}

// A chip in its bootloader holds the line, otherwise the AVR firmware has it.
// With both chips in their bootloaders the line holder option decides; a
// real receiver gives no promise either way, so the client must not count
// on one.
void UnitModel::TakeLineFromChips() {
  std::optional<Chip> holder;
  for (Chip c : kUnitChips) {
    if (!State(c).inBootloader) continue;
    // The first chip in its bootloader is taken, and a later one replaces it only if its row holds
    // the line under the current option. For example, with both waiting and AvrFirst the AVR ends
    // up holding the line; with VfdFirst the VFD keeps it.
    if (!holder || UnitChipOf(c).holdsLine == options_.lineHolder) holder = c;
  }
  SetOwner(holder ? UnitChipOf(*holder).bootloader : LineOwner::AvrFirmware);
}

// Does nothing if the power is already on. Bumping epoch_ drops work queued by Later before the
// cut, and each chip picks bootloader or firmware from its stored boot bytes, flash and jumper,
// with its oscillator setting forgotten.
void UnitModel::PowerOn() {
  if (powered_) return;
  powered_ = true;
  standby_ = true;
  ++epoch_;
  syncChars_ = 0;
  for (Chip c : kUnitChips) {
    State(c).inBootloader = StartsInBootloader(c);
    State(c).oscillatorSet = false;
  }
  TakeLineFromChips();
}

// Bumping epoch_ makes every pending Later callback a no-op.
void UnitModel::PowerOff() {
  if (!powered_) return;
  powered_ = false;
  standby_ = true;
  ++epoch_;
  for (auto& s : chips_) s.inBootloader = false;
  SetOwner(LineOwner::Nobody);
}

// The power comes back through Timer, not Later, so PowerOff's epoch bump does not cancel it. If
// the power is already on when the timer fires, PowerOn does nothing.
void UnitModel::PowerCycle(uint32_t offMs) {
  PowerOff();
  if (offMs == 0) {
    PowerOn();
  } else {
    Timer(static_cast<uint64_t>(offMs) * 1000, [this] { PowerOn(); });
  }
}

// Only stored here; the chip reads it at the next power-on through StartsInBootloader.
void UnitModel::SetJumper(Chip chip, bool fitted) {
  options_.*UnitChipOf(chip).jumperFitted = fitted;
}

void UnitModel::SetCableConnected(bool connected) {
  connected_ = connected;
  link_.SetConnected(connected);
}

// Nothing here puts the unit back into standby; only PowerOn and PowerOff set it again.
bool UnitModel::PressButton() {
  // The same chips that answer the line run the display and the standby
  // logic: a unit whose firmware would not answer does not wake either.
  const bool strict = options_.firmware == FirmwareRule::Strict;
  const bool works = std::all_of(std::begin(kUnitChips), std::end(kUnitChips), [&](Chip c) {
    return strict ? RunsOwnProgram(c) : RunsFirmware(c);
  });
  if (powered_ && works) standby_ = false;
  return powered_ && !standby_;
}

void UnitModel::Emit(const std::string& bytes) {
  // The silent fault is read on each call, so SetFaults takes effect on the very next reply.
  if (!powered_ || options_.faults.silent || bytes.empty()) return;
  link_.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Captures the epoch, so a power loss or reset before the delay ends drops fn. A power cycle that
// finishes in the meantime also drops it, because its epoch has changed.
void UnitModel::Later(uint32_t delayMs, std::function<void()> fn) {
  const uint64_t epoch = epoch_;
  Timer(static_cast<uint64_t>(delayMs) * 1000, [this, epoch, fn = std::move(fn)] {
    if (epoch == epoch_ && powered_) fn();
  });
}

// Nobody holding the line means the byte is heard by no one.
void UnitModel::OnByte(uint8_t byte) {
  if (!powered_) return;
  switch (owner_) {
    case LineOwner::Nobody:
      return;
    case LineOwner::AvrFirmware:
      FirmwareByte(byte);
      return;
    case LineOwner::VfdBootloader:
      BootloaderByte(Chip::Vfd, byte);
      return;
    case LineOwner::AvrBootloader:
      BootloaderByte(Chip::Avr, byte);
      return;
  }
}

// Only reads state, so it can be called at any time, powered or not.
std::string UnitModel::Dump() const {
  std::ostringstream s;
  s << "model " << options_.model << " (code 0x" << Hex2(options_.modelCode) << ")\n";
  s << "power " << (powered_ ? "on" : "off") << ", " << (standby_ ? "standby" : "awake")
    << ", cable " << (connected_ ? "in" : "out") << "\n";
  s << "line owner " << LineOwnerName(owner_) << "\n";
  s << "firmware " << FirmwareRuleName(options_.firmware) << ", "
    << (FirmwareAnswers() ? "answers unit frames" : "answers no unit frame")
    << "; both in bootloaders: " << LineHolderName(options_.lineHolder) << "; Atmel erase "
    << AtmelEraseName(options_.atmelErase) << "\n";
  s << "hand-over status " << HandOverStatusName(options_.handOverStatus) << "; firmware "
    << (options_.silentFirmware ? "silent" : "speaks") << "; erase cut "
    << EraseCutName(options_.eraseCut) << "; Philips erase "
    << (options_.philipsMarkClearsVector ? "clears" : "keeps") << " boot status and vector\n";
  for (Chip c : kUnitChips) {
    const ChipState& st = State(c);
    s << ChipName(c) << ": " << KindInfo(options_.chip(c).kind).description << ", boot status 0x"
      << Hex2(st.bootStatus) << ", boot vector 0x" << Hex2(st.bootVector) << ", "
      << (InBootloader(c) ? "in bootloader" : (RunsFirmware(c) ? "running firmware" : "stopped"))
      << ", " << (HasValidProgram(c) ? "valid program" : "no valid program") << ", jumper "
      << UnitChipOf(c).jumper << ' ' << (JumperFitted(c) ? "fitted" : "off") << "\n";
    s << ChipName(c) << " flash: " << DescribeProgram(Program(c)) << "; "
      << (RunsOwnProgram(c) ? "runs its own program" : "runs no whole program of its own") << "\n";
  }
  s << "faults: " << options_.faults.Describe() << "\n";
  // The record count is never reset by power cycles; it counts from when the unit was made.
  s << "records received " << records_ << "\n";
  return s.str();
}

}  // namespace qen::sim
