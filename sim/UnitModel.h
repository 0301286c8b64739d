// The simulated receiver: its running firmware, the two chips with their ROM
// bootloaders, power, standby, jumpers and seeded faults. The model knows
// nothing about how bytes travel: it talks through a UnitLink, so the same
// model runs on the in-process wire on virtual time (SimUnit.h) and on a
// pseudo-terminal in real time (the qen-unit-sim program).
//
// The model is written from the wire formats alone and shares no code with
// the client's frame and record code, so a mistake cannot hide on both sides.
//
// What the unit answers:
// - running firmware (9600): identification 01 [14 14] 02 ck -> a frame with
//   14 14 and the model name; a valid unit command 18 <chip> <model code>
//   7C B3 -> <chip> becomes that chip's boot status and the chip restarts
//   in its bootloader, which owns the line (at 57600) after
//   UnitTiming::handoverMs. Anything else is ignored. As on a real
//   receiver, the firmware answers only while each chip runs a whole
//   program of its own kind (FirmwareRule::Strict, ProgramIdentity.h): a
//   main controller running front-panel code, or a chip left half written,
//   answers nothing.
// - bootloader (57600): "U" -> "U"; every record character is echoed as it
//   arrives; then ".\r\n" (done), "X\r\n" (checksum error) or "P\r\n"
//   (refused: unknown record, past the flash, not supported by the chip);
//   value reads "HH.\r\n"; displays "\r\n" and lines "AAAA=<hex>\r\n" of 16
//   bytes; a blank check that finds data "AAAA\r\n" (first used address);
//   soft reset: the echo, then E0 FF FF FF, then the running firmware.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SimWire.h"
#include "sim/ChipKinds.h"
#include "sim/ProgramIdentity.h"
#include "sim/UnitChips.h"
#include "sim/UnitFaults.h"

namespace qen::sim {

// ---------------------------------------------------------------------------
// Timing of the unit's own work (the wire's own character time is the
// transport's business). Defaults are realistic and well inside the client's
// time-outs.

struct UnitTiming {
  uint32_t handoverMs = 1500;    // unit command -> chip's bootloader owns the line
  uint32_t firmwareReplyMs = 5;  // identification query -> first byte of the reply
  uint32_t eraseMs = 2000;       // whole-chip erase
  uint32_t blankCheckMs = 500;   // blank check of the whole range asked
  uint32_t writeRecordMs = 5;    // one data record (any length up to 128 bytes)
  uint32_t bootStatusMs = 20;    // boot status / boot vector writes and erases
  uint32_t resultMs = 1;         // any other record -> its reply
  uint32_t resetMs = 50;         // soft reset -> running firmware back on the line
};

// ---------------------------------------------------------------------------
// The unit

// When the running firmware answers unit frames (and the front-panel button
// wakes the unit).
enum class FirmwareRule : uint8_t {
  // Only while both chips run a whole program of their own kind, as a real
  // receiver does.
  Strict,
  // Whenever the chips run anything that starts with a program: whatever
  // the flashes hold. Older tests were written against this unit.
  Lenient,
};

// Which bootloader holds the line when both chips wait in theirs. Nothing
// the client does may depend on it, so tests try both.
enum class LineHolder : uint8_t { VfdFirst, AvrFirst };

// What a full-chip erase does to the boot status and boot vector of the
// Atmel kinds (Philips parts keep both either way).
enum class AtmelErase : uint8_t {
  // Boot status 0xFF and boot vector 0xFC, as the chip family's
  // documentation says: an upgrade cut between its erase and its boot
  // status write leaves no chip byte behind.
  ResetsBootBytes,
  // Both kept, as this unit did before.
  KeepsBootBytes,
};

// The boot status the running firmware writes into a chip when its unit
// command hands it over. Nothing says a real firmware writes the chip byte;
// only that a handed-over chip's status is not 0. So the client must not
// count on the value.
enum class HandOverStatus : uint8_t {
  ChipByte,  // the command's chip byte (0xCA, 0xC9), as this unit always did
  One,       // 0x01
  AllOnes,   // 0xFF
};

// What a power cut during a full-chip erase leaves behind.
enum class EraseCut : uint8_t {
  // The whole flash is erased (and the boot bytes reset as the erase says)
  // the moment the record arrives; the erase time is only the wait for its
  // reply. A cut at any moment of it leaves an erased chip, as this unit
  // always did.
  Whole,
  // The erase works from the bottom up for its whole time: the lower half
  // of the used range goes (and an Atmel part's boot status turns 0xFF) at
  // once, the upper half only when the erase finishes. A cut in between
  // leaves the upper half still programmed: a partly erased chip that is
  // neither blank nor a whole program.
  HalfWay,
};

const char* FirmwareRuleName(FirmwareRule rule);        // "strict", "lenient"
const char* LineHolderName(LineHolder holder);          // "VFD first", "AVR first"
const char* AtmelEraseName(AtmelErase erase);           // "resets boot status and vector", ...
const char* HandOverStatusName(HandOverStatus status);  // "chip byte", "01", "FF"
const char* EraseCutName(EraseCut cut);                 // "whole", "half way"

struct UnitOptions {
  std::string model = "K410";
  uint8_t modelCode = 0x05;
  ChipOptions vfd;
  ChipOptions avr;
  bool jumperJ1 = false;  // AVR chip to its bootloader at power-on
  bool jumperJ2 = false;  // VFD chip to its bootloader at power-on
  bool poweredOn = true;  // power on when the unit is made
  FirmwareRule firmware = FirmwareRule::Strict;
  LineHolder lineHolder = LineHolder::VfdFirst;
  AtmelErase atmelErase = AtmelErase::ResetsBootBytes;
  HandOverStatus handOverStatus = HandOverStatus::ChipByte;
  // A firmware that never answers unit frames, neither the identification
  // query nor the unit commands: the chips reach their bootloaders only by a
  // jumper, a boot status that is not 0, or a blank flash.
  bool silentFirmware = false;
  EraseCut eraseCut = EraseCut::Whole;
  // A Philips part keeps its boot status and boot vector through a
  // full-chip erase; the client's mark that follows the erase (its "erase
  // boot vector and status" record, then the boot vector 0xFC) clears the
  // status to 0 on every Philips unit. So the only chip byte a Philips chip
  // can carry, the one the firmware's hand-over wrote, is gone from the mark
  // on, and between the erase and the mark it is still there.
  // With this set the erase of a Philips part clears the boot status and
  // vector with the flash, as the mark would: the chip carries no chip byte
  // from its erase on, and until its row 0 is written nothing in it tells
  // which chip it is (it is blank, and starts in its bootloader only
  // because it is). A cut between the erase and the mark is where the two
  // differ.
  bool philipsMarkClearsVector = false;
  UnitTiming timing;
  UnitFaults faults;
  // Whether a flash holds a valid program; default: not blank and a jump
  // instruction at the reset vector.
  std::function<bool(const std::vector<uint8_t>& flash)> validProgram;

  // The options of chip c (vfd or avr), as its row of UnitChips.h says.
  ChipOptions& chip(Chip c) { return this->*UnitChipOf(c).options; }
  const ChipOptions& chip(Chip c) const { return this->*UnitChipOf(c).options; }
};

// Who answers on the line.
enum class LineOwner : uint8_t { Nobody, AvrFirmware, VfdBootloader, AvrBootloader };
const char* LineOwnerName(LineOwner owner);

constexpr uint32_t kFirmwareBaud = 9600;
constexpr uint32_t kBootloaderBaud = 57600;

// How the model reaches the line. Bytes go out at the rate last set; the
// transport garbles what crosses between different rates.
class UnitLink {
 public:
  using TimerId = uint64_t;
  virtual ~UnitLink() = default;
  virtual uint64_t NowUs() = 0;
  // The rate the unit listens and sends at (0: nobody listens).
  virtual void SetBaud(uint32_t baud) = 0;
  virtual void Send(const uint8_t* data, size_t count) = 0;
  virtual TimerId After(uint64_t delayUs, std::function<void()> fn) = 0;
  virtual void Cancel(TimerId id) = 0;
  // Cable in or out: out, every character either way is lost.
  virtual void SetConnected(bool connected) = 0;
};

class UnitModel {
 public:
  UnitModel(UnitLink& link, UnitOptions options);
  virtual ~UnitModel();
  UnitModel(const UnitModel&) = delete;
  UnitModel& operator=(const UnitModel&) = delete;

  // One character reached the unit (already garbled by the transport when
  // the rates differ).
  void OnByte(uint8_t byte);

  // --- controls (tests schedule them with VirtualClock::At) ---
  void PowerOff();
  void PowerOn();
  // Off, then on again after offMs (0: at once).
  void PowerCycle(uint32_t offMs = 0);
  void SetJumper(Chip chip, bool fitted);  // the chip's jumper (UnitChip::jumper)
  // A front-panel button: brings the unit out of standby when both chips run
  // valid firmware. Returns whether the unit is now out of standby.
  bool PressButton();
  // Plugs the cable in or pulls it out (both directions lost while out).
  void SetCableConnected(bool connected);
  // Replaces the fault settings from now on (timers of the old ones cancelled).
  virtual void SetFaults(const UnitFaults& faults);
  // The firmware rule and the line holder from now on (a bootloader already
  // holding the line keeps it until the chips next change hands).
  void SetFirmwareRule(FirmwareRule rule) { options_.firmware = rule; }
  void SetLineHolder(LineHolder holder) { options_.lineHolder = holder; }
  // These from now on too (an erase already under way finishes as it began).
  void SetHandOverStatus(HandOverStatus status) { options_.handOverStatus = status; }
  void SetSilentFirmware(bool silent) { options_.silentFirmware = silent; }
  void SetEraseCut(EraseCut cut) { options_.eraseCut = cut; }
  void SetPhilipsMarkClearsVector(bool clears) { options_.philipsMarkClearsVector = clears; }

  // --- queries ---
  const UnitOptions& Options() const { return options_; }
  const std::vector<uint8_t>& Flash(Chip chip) const;  // always the chip's full flash size
  uint8_t BootStatus(Chip chip) const;
  uint8_t BootVector(Chip chip) const;
  bool InBootloader(Chip chip) const;
  bool RunsFirmware(Chip chip) const;  // powered, out of its bootloader, valid program
  bool JumperFitted(Chip chip) const;
  bool HasValidProgram(Chip chip) const;
  // Whose program the chip's flash holds and whether it is whole.
  ProgramIdentity Program(Chip chip) const;
  // Runs firmware, and that firmware is a whole program of its own kind.
  bool RunsOwnProgram(Chip chip) const;
  // Whether the running firmware holds the line and answers unit frames
  // under the firmware rule: what a client on the line would find.
  bool FirmwareAnswers() const;
  LineOwner Owner() const { return owner_; }
  bool Powered() const { return powered_; }
  bool Standby() const { return standby_; }
  bool CableConnected() const { return connected_; }
  uint32_t RecordsReceived() const { return records_; }
  // One line per fact, for the pty program's state dump.
  std::string Dump() const;

  // --- state file: both flashes, boot statuses and boot vectors ---
  bool SaveState(const std::string& path, std::string& error) const;
  // Takes effect at once on the stored state; the chips act on it at the
  // next power-on.
  bool LoadState(const std::string& path, std::string& error);

 private:
  struct ChipState {
    std::vector<uint8_t> flash;
    uint8_t bootStatus = 0;
    uint8_t bootVector = 0xFC;
    bool inBootloader = false;
    bool oscillatorSet = false;  // Philips: the frequency record was accepted
  };
  enum class FrameState : uint8_t { Idle, Payload, Checksum };

  ChipState& State(Chip chip) { return chips_[static_cast<int>(chip)]; }
  const ChipState& State(Chip chip) const { return chips_[static_cast<int>(chip)]; }
  const ChipKindInfo& Info(Chip chip) const { return KindInfo(options_.chip(chip).kind); }
  bool StartsInBootloader(Chip chip) const;
  void SetOwner(LineOwner owner);
  void TakeLineFromChips();
  void Emit(const std::string& bytes);
  // Runs fn after delayMs unless the power goes or a chip resets meanwhile.
  void Later(uint32_t delayMs, std::function<void()> fn);
  void ScheduleFaultTimers();
  // A timer that does nothing once the model is gone.
  UnitLink::TimerId Timer(uint64_t delayUs, std::function<void()> fn);

  // running firmware
  void FirmwareByte(uint8_t byte);
  void FirmwareFrame(const std::vector<uint8_t>& payload);
  void HandOver(Chip chip);

  // bootloader
  void BootloaderByte(Chip chip, uint8_t byte);
  void BootloaderRecord(Chip chip, const std::vector<uint8_t>& record);
  void Reply(uint32_t delayMs, const std::string& text);
  void SoftResetChip(Chip chip);
  // The full-chip erase record: the flash and, as the chip's kind and the
  // options say, its boot bytes; then its reply after the erase time.
  void EraseChip(Chip chip, bool fail);

  UnitLink& link_;
  UnitOptions options_;
  ChipState chips_[kUnitChipCount];  // indexed by Chip
  LineOwner owner_ = LineOwner::Nobody;
  bool powered_ = false;
  bool standby_ = true;
  bool connected_ = true;
  bool busy_ = false;       // a bootloader is erasing, writing or checking
  uint32_t records_ = 0;    // complete bootloader records since the unit was made
  uint32_t syncChars_ = 0;  // synchronisation characters since power-on
  uint64_t epoch_ = 0;      // bumped by power loss and resets: stale work is dropped
  uint64_t madeUs_ = 0;
  std::vector<UnitLink::TimerId> faultTimers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  FrameState frameState_ = FrameState::Idle;
  bool frameEscape_ = false;
  uint8_t frameSum_ = 0;
  std::vector<uint8_t> framePayload_;

  std::string recordText_;  // characters of the record being received, ":" first
  bool inRecord_ = false;
};

}  // namespace qen::sim
