// What the campaign reads off the simulated unit to judge a run: a chip
// holding the other chip's image, a page's claim that the unit shows
// untrue, and the state of a unit the wizard sent to a service center.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/ProgramIdentity.h"
#include "tests/support/campaign/WizardCampaign.h"

namespace qen::test::campaign {

bool HoldsOthersImage(const std::vector<uint8_t>& flash, const FirmwareImage& own,
                      const FirmwareImage& other, uint32_t& at, uint32_t from) {
  for (uint32_t row = from; row + 16 <= other.size && row + 16 <= flash.size(); row += 16) {
    const uint8_t* want = other.data + row;
    bool constant = true;
    for (int i = 1; i < 16; ++i) constant &= want[i] == want[0];
    if (constant) continue;
    if (!std::equal(want, want + 16, flash.begin() + row)) continue;
    if (row + 16 <= own.size && std::equal(own.data + row, own.data + row + 16, want)) continue;
    at = row;
    return true;
  }
  return false;
}

namespace {

// The words of a page that say the chip that answered was left as it was.
constexpr const char* kUnchangedClaim = "has left that chip as it was";

}  // namespace

std::string UntrueClaim(const std::string& page, const sim::UnitModel& unit,
                        const std::vector<uint8_t> (&before)[sim::kUnitChipCount]) {
  if (page.find(kUnchangedClaim) != std::string::npos) {
    // The chip that answered is the one whose bootloader holds the line;
    // with none holding it, both chips are held to the claim.
    const sim::LineOwner owner = unit.Owner();
    for (sim::Chip chip : sim::kUnitChips) {
      const bool answered = owner == (chip == sim::Chip::Vfd ? sim::LineOwner::VfdBootloader
                                                             : sim::LineOwner::AvrBootloader);
      const bool bootloaderHolds =
          owner == sim::LineOwner::VfdBootloader || owner == sim::LineOwner::AvrBootloader;
      if (bootloaderHolds && !answered) continue;
      if (unit.Flash(chip) != before[static_cast<int>(chip)]) {
        return std::string("the page says the program \"") + kUnchangedClaim + "\", but the " +
               sim::ChipName(chip) + " chip's flash changed since the press that led to it";
      }
    }
  }
  // "Remove jumper from J1", "remove jumper J2": the page takes the jumper
  // for fitted. ("Remove any jumper from J1" asks without saying so.)
  for (sim::Chip chip : sim::kUnitChips) {
    const std::string jumper = sim::UnitChipOf(chip).jumper;
    for (const std::string& words : {"Remove jumper from " + jumper, "remove jumper " + jumper}) {
      if (page.find(words) != std::string::npos && !unit.JumperFitted(chip)) {
        return "the page says \"" + words + "\", but no jumper is fitted on " + jumper;
      }
    }
  }
  return {};
}

namespace {

// What a chip's flash holds, in a few words, against the model's images
// and the programs the simulated unit knows by their version text.
std::string Holding(const std::vector<uint8_t>& flash, sim::Chip chip, const ModelRecord& record,
                    const sim::UnitModel& unit) {
  if (std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; })) {
    return "blank";
  }
  const sim::Chip other = chip == sim::Chip::Vfd ? sim::Chip::Avr : sim::Chip::Vfd;
  for (sim::Chip whose : {chip, other}) {
    const FirmwareImage image = record.Image(static_cast<qen::Chip>(sim::ChipByte(whose)));
    const std::string name = whose == chip ? "its" : "the other chip's";
    if (image.size < 16 || flash.size() < image.size ||
        !std::equal(image.data, image.data + 16, flash.begin())) {
      continue;
    }
    const bool whole =
        std::equal(image.data, image.data + image.size, flash.begin()) &&
        std::all_of(flash.begin() + image.size, flash.end(), [](uint8_t b) { return b == 0xFF; });
    return (whole ? "" : "part of ") + name + " image";
  }
  const sim::ProgramIdentity program = unit.Program(chip);
  const sim::ProgramKind ownKind = sim::UnitChipOf(chip).ownProgram;
  if (program.kind == ownKind)
    return program.whole ? "its older program" : "part of its older program";
  if (program.kind == sim::UnitChipOf(other).ownProgram) return "the other chip's older program";
  return "neither image";
}

}  // namespace

std::string ReferralCause(const sim::UnitModel& unit, const ModelRecord& record) {
  const sim::LineOwner owner = unit.Owner();
  if (owner != sim::LineOwner::VfdBootloader && owner != sim::LineOwner::AvrBootloader) {
    return std::string("no bootloader holds the line (") + sim::LineOwnerName(owner) + ")";
  }
  const sim::Chip chip = owner == sim::LineOwner::VfdBootloader ? sim::Chip::Vfd : sim::Chip::Avr;
  const sim::Chip other = chip == sim::Chip::Vfd ? sim::Chip::Avr : sim::Chip::Vfd;
  const uint8_t status = unit.BootStatus(chip);
  std::ostringstream s;
  s << sim::ChipName(chip) << " chip answers, ";
  if (status == sim::ChipByte(chip)) {
    s << "marked as itself";
  } else if (status == sim::ChipByte(other)) {
    s << "marked as the other chip";
  } else {
    s << "status 0x" << std::hex << int{status} << std::dec;
  }
  s << ", " << Holding(unit.Flash(chip), chip, record, unit);
  return s.str();
}

}  // namespace qen::test::campaign
