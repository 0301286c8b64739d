// Drawing a run of the whole-wizard campaign from its seed: the unit, where
// it starts, and the faults and mistakes that come, with the words that
// describe them so a failing run can be replayed and shrunk.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SplitMix.h"
#include "tests/support/FlowRig.h"
#include "tests/support/campaign/WizardCampaign.h"

namespace qen::test::campaign {

const char* StartStateName(StartState s) {
  switch (s) {
    case StartState::Fresh:
      return "fresh";
    case StartState::VfdDoneAvrNot:
      return "VFD done, AVR not";
    case StartState::ChipHalf:
      return "chip half programmed";
    case StartState::ChipMarkedBlank:
      return "chip erased and marked";
    case StartState::ChipErasedUnmarked:
      return "chip erased, not marked";
    case StartState::HandedOver:
      return "chip handed over";
    case StartState::JumpersFitted:
      return "jumpers fitted";
    case StartState::BlankStatusZero:
      return "chip blank, status 0";
    case StartState::AvrHoldsVfdProgram:
      return "AVR chip holds the VFD program";
    case StartState::StatusSetElsewhere:
      return "status set by another tool";
    default:
      return "?";
  }
}

StartFamily FamilyOf(StartState s, bool swappedIn) {
  switch (s) {
    case StartState::BlankStatusZero:
    case StartState::AvrHoldsVfdProgram:
    case StartState::StatusSetElsewhere:
      return StartFamily::Damaged;
    case StartState::ChipMarkedBlank:
    case StartState::ChipErasedUnmarked:
    case StartState::HandedOver:
      // The chip holds nothing of the new image: blank, or its older
      // program. Without the journal of the run that left it so, it looks
      // like a unit some other tool left (a blank chip with status 0, a
      // status set elsewhere): only capacity may still tell which chip it
      // is, and the program must not guess.
      return swappedIn ? StartFamily::JournalElsewhere : StartFamily::Healthy;
    default:
      return StartFamily::Healthy;
  }
}

const char* FamilyName(StartFamily f) {
  switch (f) {
    case StartFamily::Healthy:
      return "healthy, or left so by our own runs";
    case StartFamily::Damaged:
      return "damaged by something else";
    default:
      return "left part-way by our runs on another computer";
  }
}

bool ApplyHandOver(HandOver value, sim::UnitOptions& options) {
  switch (value) {
    case HandOver::Drawn:
    case HandOver::ChipByte:
      options.handOverStatus = sim::HandOverStatus::ChipByte;
      break;
    case HandOver::One:
      options.handOverStatus = sim::HandOverStatus::One;
      break;
    case HandOver::AllOnes:
      options.handOverStatus = sim::HandOverStatus::AllOnes;
      break;
  }
  return true;
}

uint8_t HandOverValue(const sim::UnitOptions& options, sim::Chip chip) {
  switch (options.handOverStatus) {
    case sim::HandOverStatus::One:
      return 0x01;
    case sim::HandOverStatus::AllOnes:
      return 0xFF;
    case sim::HandOverStatus::ChipByte:
      break;
  }
  return sim::ChipByte(chip);
}

std::string FaultEvent::Describe() const {
  std::ostringstream s;
  if (kind == Unit || kind == Cancel || kind == Restart || kind == SwapUnit) {
    s << (inErase > 0
              ? std::to_string(atMs) + " ms after erase " + std::to_string(inErase) + " began: "
              : "at " + std::to_string(atMs) + " ms: ");
  } else {
    s << "press " << atPress << ": ";
  }
  switch (kind) {
    case Unit:
      s << unit.Describe();
      break;
    case Cancel:
      s << "the user presses Cancel";
      break;
    case ForgetPowerCycle:
      s << "the user forgets what the page asks";
      break;
    case WrongHeader:
      s << "the next jumper asked for goes on "
        << (bothHeaders ? "both headers" : "the other header");
      break;
    case KeepJumper:
      s << "the user leaves jumpers on through the next " << pages << " page(s) asking them off";
      break;
    case Restart:
      s << "the power is cut, the program closed and started again";
      break;
    case SwapUnit:
      s << "the power is cut, the program closed and started again with another unit: VFD "
        << sim::KindInfo(swapTo.vfd.kind).name << ", AVR " << sim::KindInfo(swapTo.avr.kind).name
        << ", start " << StartStateName(swapStart);
      if (!swapDetail.empty()) s << " (" << swapDetail << ")";
      break;
  }
  return s.str();
}

namespace {

uint64_t Pick(uint64_t& state, uint64_t n) {
  return n == 0 ? 0 : sim::SplitMix(state) % n;
}

// Chip kinds whose flash holds the image.
std::vector<sim::ChipKind> KindsFor(uint32_t imageSize) {
  std::vector<sim::ChipKind> out;
  for (sim::ChipKind k : sim::AllChipKinds()) {
    if (sim::KindInfo(k).flashSize >= imageSize) out.push_back(k);
  }
  return out;
}

// Everything about a unit of the model but where it starts: its chips and
// how it behaves. Every option of the simulated unit the campaign varies is
// drawn here, for the unit a run starts with and for one swapped in.
sim::UnitOptions DrawUnitOptions(uint64_t& rng, const std::string& model,
                                 const CampaignOptions& how) {
  const ModelRecord* record = FindModel(model.c_str());
  const auto vfdKinds = KindsFor(record->Image(qen::Chip::Vfd).size),
             avrKinds = KindsFor(record->Image(qen::Chip::Avr).size);
  sim::UnitOptions o = Unit(model);
  o.vfd.kind = vfdKinds[Pick(rng, vfdKinds.size())];
  o.avr.kind = avrKinds[Pick(rng, avrKinds.size())];
  // Which bootloader has the line when both wait: nothing in the wizard may
  // depend on it.
  o.lineHolder = Pick(rng, 2) ? sim::LineHolder::AvrFirst : sim::LineHolder::VfdFirst;
  (void)ApplyHandOver(how.handOver, o);
  if (how.harderUnit) {
    o.silentFirmware = Pick(rng, 8) == 0;
    o.eraseCut = Pick(rng, 2) ? sim::EraseCut::HalfWay : sim::EraseCut::Whole;
    o.philipsMarkClearsVector = Pick(rng, 2) != 0;
  }
  return o;
}

bool IsPhilips(sim::ChipKind kind) {
  return kind == sim::ChipKind::Philips;
}

// Leaves the unit of options as start says, one chip drawn where the state
// names one. detail: the words that tell which chip and how.
void DrawStart(uint64_t& rng, StartState start, const std::string& model, sim::UnitOptions& o,
               std::string& detail, const CampaignOptions& how, sim::Chip* drawn = nullptr) {
  const ModelRecord* record = FindModel(model.c_str());
  const FirmwareImage vfdImage = record->Image(qen::Chip::Vfd);
  const sim::Chip chip = Pick(rng, 2) ? sim::Chip::Avr : sim::Chip::Vfd;
  if (drawn != nullptr) *drawn = chip;
  const sim::Chip other = chip == sim::Chip::Vfd ? sim::Chip::Avr : sim::Chip::Vfd;
  const FirmwareImage own = record->Image(static_cast<qen::Chip>(sim::ChipByte(chip)));
  sim::ChipOptions& c = o.chip(chip);
  const bool philips = IsPhilips(c.kind);
  std::ostringstream s;
  auto hex = [](int value) {
    std::ostringstream h;
    h << "0x" << std::hex << value;
    return h.str();
  };
  switch (start) {
    case StartState::Fresh:
      break;
    case StartState::VfdDoneAvrNot:
      o.vfd.flash = std::vector<uint8_t>(vfdImage.data, vfdImage.data + vfdImage.size);
      break;
    case StartState::ChipHalf: {
      const uint32_t bytes = static_cast<uint32_t>(16 * (1 + Pick(rng, own.size / 16)));
      c.flash = std::vector<uint8_t>(own.data, own.data + std::min(bytes, own.size));
      c.bootStatus = sim::ChipByte(chip);
      s << sim::ChipName(chip) << ", " << std::min(bytes, own.size) << " bytes";
      break;
    }
    case StartState::ChipMarkedBlank:
      // Our mark on an Atmel part is the chip byte; on a Philips part it
      // erases the status and sets the boot vector, so it reads 0.
      c.flash = std::vector<uint8_t>{};
      c.bootStatus = philips && how.newerStarts ? 0 : sim::ChipByte(chip);
      s << sim::ChipName(chip) << ", status " << hex(c.bootStatus);
      break;
    case StartState::ChipErasedUnmarked:
      // An Atmel erase takes the status to 0xFF with it; a Philips part
      // keeps what the hand-over wrote.
      c.flash = std::vector<uint8_t>{};
      c.bootStatus = philips ? HandOverValue(o, chip) : 0xFF;
      s << sim::ChipName(chip) << ", status " << hex(c.bootStatus);
      break;
    case StartState::HandedOver:
      c.bootStatus = HandOverValue(o, chip);
      s << sim::ChipName(chip) << ", status " << hex(c.bootStatus);
      break;
    case StartState::JumpersFitted: {
      const uint64_t which = Pick(rng, 3);
      o.jumperJ2 = which != 1;
      o.jumperJ1 = which != 0;
      s << (o.jumperJ2 ? "J2 " : "") << (o.jumperJ1 ? "J1" : "");
      break;
    }
    case StartState::BlankStatusZero:
      c.flash = std::vector<uint8_t>{};
      c.bootStatus = 0;
      s << sim::ChipName(chip);
      break;
    case StartState::AvrHoldsVfdProgram:
      o.avr.flash = sim::FactoryFirmware(sim::Chip::Vfd, model);
      break;
    case StartState::StatusSetElsewhere: {
      // Values neither our mark nor this unit's hand-over leaves on a chip
      // that still holds its program.
      std::vector<uint8_t> values;
      for (uint8_t v : {uint8_t{0x01}, uint8_t{0xFF}, sim::ChipByte(other), uint8_t{0x5A}}) {
        if (!how.newerStarts && (v == sim::ChipByte(other) || v == 0x5A)) continue;
        if (v != sim::ChipByte(chip) && v != HandOverValue(o, chip)) values.push_back(v);
      }
      c.bootStatus = values[Pick(rng, values.size())];
      s << sim::ChipName(chip) << ", " << hex(c.bootStatus);
      break;
    }
    default:
      break;
  }
  detail = s.str();
}

StartState DrawStartState(uint64_t& rng, const CampaignOptions& how) {
  if (how.newerStarts) {
    return static_cast<StartState>(Pick(rng, static_cast<uint64_t>(StartState::kCount)));
  }
  static constexpr StartState kOlder[] = {
      StartState::Fresh,           StartState::VfdDoneAvrNot,      StartState::ChipHalf,
      StartState::ChipMarkedBlank, StartState::HandedOver,         StartState::JumpersFitted,
      StartState::BlankStatusZero, StartState::StatusSetElsewhere,
  };
  return kOlder[Pick(rng, std::size(kOlder))];
}

}  // namespace

RunPlan MakePlan(uint64_t seed, const CampaignOptions& how) {
  RunPlan plan;
  plan.seed = seed;
  plan.how = how;
  // The seed is mixed before it seeds the draw: seeds one apart would
  // otherwise draw the same sequence one step apart.
  uint64_t mixer = seed ^ 0x5EED;
  uint64_t rng = sim::SplitMix(mixer);
  const auto& names = ModelList();
  plan.model = names[Pick(rng, names.size())];
  const ModelRecord* record = FindModel(plan.model.c_str());
  plan.options = DrawUnitOptions(rng, plan.model, how);
  plan.vfdKind = plan.options.vfd.kind;
  plan.avrKind = plan.options.avr.kind;
  plan.start = DrawStartState(rng, how);
  DrawStart(rng, plan.start, plan.model, plan.options, plan.startDetail, how, &plan.startChip);

  // One to three faults. Record numbers count over the whole run: an
  // upgrade of both chips sends a few thousand.
  const uint32_t records =
      (record->Image(qen::Chip::Vfd).size + record->Image(qen::Chip::Avr).size) / 16 + 40;
  const int count = 1 + static_cast<int>(Pick(rng, 3));
  for (int i = 0; i < count; ++i) {
    FaultEvent f;
    // Without the newer mistakes the draw is the one the campaign has
    // always made: a Cancel, a forgotten page or a fault of the unit.
    const uint64_t what = Pick(rng, how.mistakes ? 16 : 10);
    // Half the Cancels and power cuts come during an erase (and the
    // moments after it, before the mark): the one window where they can
    // leave a chip blank and unmarked. The erase takes two seconds.
    auto when = [&] {
      if (Pick(rng, 2)) {
        f.inErase = 1 + static_cast<int>(Pick(rng, 2));
        f.atMs = Pick(rng, 2300);
      } else {
        f.atMs = Pick(rng, kFaultWindowMs);
      }
    };
    if (what == 0) {
      f.kind = FaultEvent::Cancel;
      f.atMs = Pick(rng, kFaultWindowMs);
    } else if (what == 1) {
      f.kind = FaultEvent::ForgetPowerCycle;
      f.atPress = 1 + static_cast<int>(Pick(rng, 6));
    } else if (how.mistakes && what >= 10) {
      switch (what) {
        case 10:
          f.kind = FaultEvent::Cancel;
          when();
          break;
        case 11:
          f.kind = FaultEvent::WrongHeader;
          f.atPress = 1 + static_cast<int>(Pick(rng, 8));
          f.bothHeaders = Pick(rng, 2) != 0;
          break;
        case 12:
          f.kind = FaultEvent::KeepJumper;
          f.atPress = 1 + static_cast<int>(Pick(rng, 8));
          f.pages = Pick(rng, 2) ? 1 : 2 + static_cast<int>(Pick(rng, 3));
          break;
        case 13:
        case 14:
          f.kind = FaultEvent::Restart;
          when();
          break;
        default:
          f.kind = FaultEvent::SwapUnit;
          when();
          f.swapTo = DrawUnitOptions(rng, plan.model, how);
          f.swapStart = DrawStartState(rng, how);
          DrawStart(rng, f.swapStart, plan.model, f.swapTo, f.swapDetail, how);
          break;
      }
    } else {
      f.kind = FaultEvent::Unit;
      f.atMs = Pick(rng, kFaultWindowMs);
      // Times of the unit's own fault count from when it is switched on.
      f.unit = sim::RandomFault(sim::SplitMix(rng), records, 60'000);
      if (f.unit.powerLossAtMs >= 0 || f.unit.powerLossAtRecord > 0) {
        // The power comes back by itself, or the user switches it on.
        f.unit.powerRestoreMs = Pick(rng, 2) ? static_cast<int64_t>(Pick(rng, 5000)) : -1;
      }
    }
    plan.faults.push_back(f);
  }
  return plan;
}

std::string DescribePlan(const RunPlan& plan) {
  std::ostringstream s;
  s << "seed " << plan.seed << ": " << plan.model << ", VFD " << sim::KindInfo(plan.vfdKind).name
    << ", AVR " << sim::KindInfo(plan.avrKind).name << ", start " << StartStateName(plan.start);
  if (!plan.startDetail.empty()) s << " (" << plan.startDetail << ")";
  for (const FaultEvent& f : plan.faults) s << "\n    " << f.Describe();
  if (plan.faults.empty()) s << "\n    no fault";
  return s.str();
}

}  // namespace qen::test::campaign
