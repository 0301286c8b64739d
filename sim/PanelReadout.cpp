/*
 * Builds the panel's UnitReadout as a snapshot of one UnitModel. Settings and line state are
 * copied or turned into names. For each chip in kUnitChips, the flash and its ProgramIdentity give
 * the holds and program texts, while the power and the chip's mode give the runs text. The model
 * is only read.
 */
#include "sim/PanelReadout.h"

#include <algorithm>

namespace qen::sim {

UnitReadout ReadUnit(const UnitModel& unit) {
  UnitReadout r;
  r.model = unit.Options().model;
  r.powered = unit.Powered();
  // Both lights need power, so an unpowered unit shows neither standby nor awake.
  r.standbyLight = unit.Powered() && unit.Standby();
  r.awake = unit.Powered() && !unit.Standby();
  r.cableIn = unit.CableConnected();
  r.lineOwner = LineOwnerName(unit.Owner());
  r.records = unit.RecordsReceived();
  r.firmwareAnswers = unit.FirmwareAnswers();
  r.firmwareRule = FirmwareRuleName(unit.Options().firmware);
  r.lineHolder = LineHolderName(unit.Options().lineHolder);
  r.atmelErase = AtmelEraseName(unit.Options().atmelErase);
  r.faults = unit.Options().faults.Describe();
  for (Chip c : kUnitChips) {
    ChipReadout& chip = r.chips[static_cast<int>(c)];
    chip.kind = KindInfo(unit.Options().chip(c).kind).description;
    const std::vector<uint8_t>& flash = unit.Flash(c);
    const ProgramIdentity program = unit.Program(c);
    chip.program = DescribeProgram(program);
    chip.ownProgram = unit.RunsOwnProgram(c);
    const std::string& banner = program.banner;
    // A version text wins over the byte test. An empty flash passes all_of and reads as blank.
    if (!banner.empty()) {
      chip.holds = banner;
    } else if (std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; })) {
      chip.holds = "blank";
    } else {
      chip.holds = "a program without a version text";
    }
    // Power is tested first, so without it no chip reads as being in its bootloader or firmware.
    if (!unit.Powered()) {
      chip.runs = "nothing (no power)";
    } else if (unit.InBootloader(c)) {
      chip.runs = "its bootloader";
    } else if (unit.RunsFirmware(c)) {
      chip.runs = "its firmware";
    } else {
      chip.runs = "nothing (no valid program)";
    }
    chip.bootStatus = unit.BootStatus(c);
    chip.jumper = unit.JumperFitted(c);
  }
  return r;
}

}  // namespace qen::sim
