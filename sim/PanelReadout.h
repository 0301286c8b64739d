// What the front panel window shows of the unit, read from the model (the
// window's controls change it only through the console's commands): the
// power, the standby light, the cable, who holds the line, and for each
// chip what its flash holds and what it runs. Kept apart from the window so
// that it is the same, and tested, without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ProgramIdentity.h"
#include "sim/UnitModel.h"

namespace qen::sim {

struct ChipReadout {
  std::string kind;         // "AT89C51ED2/RD2"
  std::string holds;        // the banner, "blank" or "a program without a version text"
  std::string runs;         // "its bootloader", "its firmware", "nothing (no power)", ...
  std::string program;      // whose program and whether whole: "whole VFD program (...)"
  bool ownProgram = false;  // runs a whole program of its own kind
  uint8_t bootStatus = 0;
  bool jumper = false;  // the chip's jumper (UnitChip::jumper) is fitted
};

struct UnitReadout {
  std::string model;  // "K450S"
  bool powered = false;
  bool standbyLight = false;  // powered and in standby
  bool awake = false;         // out of standby: the display shows the model
  bool cableIn = true;
  std::string lineOwner;         // as "dump" names it
  bool firmwareAnswers = false;  // the running firmware holds the line and answers frames
  std::string firmwareRule;      // "strict", "lenient"
  std::string lineHolder;        // "VFD first", "AVR first"
  std::string atmelErase;        // "resets boot status and vector", ...
  std::string faults;            // the fault settings, bit errors among them
  uint32_t records = 0;
  ChipReadout chips[kUnitChipCount];  // indexed by Chip
};

UnitReadout ReadUnit(const UnitModel& unit);

}  // namespace qen::sim
