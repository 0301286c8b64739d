// The command line of qen-unit-sim: the unit it simulates, the faults it
// injects, where it links and records. Parsed here, apart from the program,
// so it can be tested without starting a process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/UnitModel.h"

namespace qen::sim {

// Everything the command line sets.
struct SimSettings {
  UnitOptions unit;
  std::string link, state, transcript;
  bool pacing = false;
  // Output held and delivered every burstMs (0: as it comes), as a USB
  // serial adapter's latency timer does.
  uint32_t burstMs = 0;
  // The front panel window (qen-unit-sim built with Qt).
  bool panel = false;
  bool help = false;
};

// Fills settings from the arguments (the program's name not among them); on
// a bad one, says which and why.
bool ParseSimOptions(const std::vector<std::string>& args, SimSettings& settings,
                     std::string& error);

// What --help prints.
const char* SimHelp();
// The part of it about the console, which the "help" command prints.
const char* SimConsoleHelp();

// "strict" or "lenient"; "vfd" or "avr" (the command line's and the
// console's words); false for anything else.
bool ParseFirmwareRule(const std::string& text, FirmwareRule& out);
bool ParseLineHolder(const std::string& text, LineHolder& out);
// "chip", "01" or "ff"; "whole" or "half".
bool ParseHandOverStatus(const std::string& text, HandOverStatus& out);
bool ParseEraseCut(const std::string& text, EraseCut& out);

// A number without a sign, in the given base; false for anything else.
bool ParseUnsigned(const std::string& text, uint64_t& out, int base = 10);

}  // namespace qen::sim
