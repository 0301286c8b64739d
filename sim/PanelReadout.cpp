#include "sim/PanelReadout.h"

#include <algorithm>
#include <cstring>

namespace qen::sim {

std::string FirmwareBanner(const std::vector<uint8_t>& flash) {
  static const char kMark[] = "QEN ";
  const size_t markSize = std::strlen(kMark);
  auto at = flash.begin();
  while (true) {
    at = std::search(at, flash.end(), kMark, kMark + markSize);
    if (at == flash.end()) return {};
    auto end = std::find_if(at, flash.end(), [](uint8_t b) { return b < 0x20 || b > 0x7E; });
    // A banner names at least a model after the mark; random code bytes
    // that happen to spell the mark do not count.
    if (end - at >= static_cast<std::ptrdiff_t>(markSize) + 4 && end - at <= 80) {
      return std::string(at, end);
    }
    at += static_cast<std::ptrdiff_t>(markSize);
  }
}

UnitReadout ReadUnit(const UnitModel& unit) {
  UnitReadout r;
  r.model = unit.Options().model;
  r.powered = unit.Powered();
  r.standbyLight = unit.Powered() && unit.Standby();
  r.awake = unit.Powered() && !unit.Standby();
  r.cableIn = unit.CableConnected();
  r.lineOwner = LineOwnerName(unit.Owner());
  r.records = unit.RecordsReceived();
  for (Chip c : {Chip::Vfd, Chip::Avr}) {
    ChipReadout& chip = r.chips[static_cast<int>(c)];
    chip.kind = KindInfo(unit.Options().chip(c).kind).description;
    const std::vector<uint8_t>& flash = unit.Flash(c);
    const std::string banner = FirmwareBanner(flash);
    if (!banner.empty()) {
      chip.holds = banner;
    } else if (std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; })) {
      chip.holds = "blank";
    } else {
      chip.holds = "a program without a version text";
    }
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
