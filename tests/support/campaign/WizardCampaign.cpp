#include "tests/support/campaign/WizardCampaign.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "services/UpgradeLog.h"
#include "sim/SplitMix.h"
#include "tests/support/FlowRig.h"

namespace qen::test::campaign {

const char* ShortName(Invariant i) {
  switch (i) {
    case Invariant::FalseFinish:
      return "false finish";
    case Invariant::Bounds:
      return "bounds";
    case Invariant::NotRecovered:
      return "not recovered";
    case Invariant::Log:
      return "log";
    case Invariant::OtherChipsImage:
      return "other chip's image";
    case Invariant::FinishedWithJumper:
      return "finished with a jumper";
    case Invariant::Loop:
      return "loop";
  }
  return "?";
}

std::string Violation::Describe() const {
  return "invariant " + std::to_string(Number(invariant)) + ": " + detail;
}

const char* StartStateName(StartState s) {
  switch (s) {
    case StartState::Fresh:
      return "fresh";
    case StartState::VfdDoneAvrNot:
      return "VFD done, AVR not";
    case StartState::ChipBlank:
      return "chip blank";
    case StartState::ChipHalf:
      return "chip half programmed";
    case StartState::BootStatusSet:
      return "boot status set";
    case StartState::JumpersFitted:
      return "jumpers fitted";
    default:
      return "?";
  }
}

std::string FaultEvent::Describe() const {
  std::ostringstream s;
  switch (kind) {
    case Unit:
      s << "at " << atMs << " ms: " << unit.Describe();
      break;
    case Cancel:
      s << "at " << atMs << " ms: the user presses Cancel";
      break;
    case ForgetPowerCycle:
      s << "press " << atPress << ": the user forgets what the page asks";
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

}  // namespace

RunPlan MakePlan(uint64_t seed) {
  RunPlan plan;
  plan.seed = seed;
  uint64_t rng = seed * 0x9E3779B97F4A7C15ull + 0x5EED;
  const auto& names = ModelList();
  plan.model = names[Pick(rng, names.size())];
  const ModelRecord* record = FindModel(plan.model.c_str());
  const FirmwareImage vfdImage = record->Image(qen::Chip::Vfd),
                      avrImage = record->Image(qen::Chip::Avr);
  const auto vfdKinds = KindsFor(vfdImage.size), avrKinds = KindsFor(avrImage.size);
  plan.vfdKind = vfdKinds[Pick(rng, vfdKinds.size())];
  plan.avrKind = avrKinds[Pick(rng, avrKinds.size())];

  sim::UnitOptions o = Unit(plan.model);
  o.vfd.kind = plan.vfdKind;
  o.avr.kind = plan.avrKind;
  // Which bootloader has the line when both wait: nothing in the wizard may
  // depend on it.
  o.lineHolder = Pick(rng, 2) ? sim::LineHolder::AvrFirst : sim::LineHolder::VfdFirst;
  plan.start = static_cast<StartState>(Pick(rng, static_cast<uint64_t>(StartState::kCount)));
  const sim::Chip chip = Pick(rng, 2) ? sim::Chip::Avr : sim::Chip::Vfd;
  const FirmwareImage own = chip == sim::Chip::Vfd ? vfdImage : avrImage;
  std::ostringstream detail;
  switch (plan.start) {
    case StartState::Fresh:
      break;
    case StartState::VfdDoneAvrNot:
      o.vfd.flash = std::vector<uint8_t>(vfdImage.data, vfdImage.data + vfdImage.size);
      break;
    case StartState::ChipBlank: {
      o.chip(chip).flash = std::vector<uint8_t>{};
      const bool marked = Pick(rng, 2) != 0;
      o.chip(chip).bootStatus = marked ? sim::ChipByte(chip) : 0;
      detail << sim::ChipName(chip) << ", boot status " << (marked ? "its chip byte" : "0");
      break;
    }
    case StartState::ChipHalf: {
      const uint32_t bytes = static_cast<uint32_t>(16 * (1 + Pick(rng, own.size / 16)));
      o.chip(chip).flash = std::vector<uint8_t>(own.data, own.data + std::min(bytes, own.size));
      o.chip(chip).bootStatus = sim::ChipByte(chip);
      detail << sim::ChipName(chip) << ", " << std::min(bytes, own.size) << " bytes";
      break;
    }
    case StartState::BootStatusSet: {
      const uint8_t values[] = {sim::ChipByte(chip), 0x01, 0xFF};
      o.chip(chip).bootStatus = values[Pick(rng, 3)];
      detail << sim::ChipName(chip) << ", 0x" << std::hex << int{o.chip(chip).bootStatus};
      break;
    }
    default: {
      const uint64_t which = Pick(rng, 3);
      o.jumperJ2 = which != 1;
      o.jumperJ1 = which != 0;
      detail << (o.jumperJ2 ? "J2 " : "") << (o.jumperJ1 ? "J1" : "");
      break;
    }
  }
  plan.startDetail = detail.str();
  plan.options = o;

  // One to three faults. Record numbers count over the whole run: an
  // upgrade of both chips sends a few thousand.
  const uint32_t records = (vfdImage.size + avrImage.size) / 16 + 40;
  const int count = 1 + static_cast<int>(Pick(rng, 3));
  for (int i = 0; i < count; ++i) {
    FaultEvent f;
    const uint64_t what = Pick(rng, 10);
    if (what == 0) {
      f.kind = FaultEvent::Cancel;
      f.atMs = Pick(rng, kFaultWindowMs);
    } else if (what == 1) {
      f.kind = FaultEvent::ForgetPowerCycle;
      f.atPress = 1 + static_cast<int>(Pick(rng, 6));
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

bool HoldsOthersImage(const std::vector<uint8_t>& flash, const FirmwareImage& own,
                      const FirmwareImage& other, uint32_t& at) {
  for (uint32_t row = 0; row + 16 <= other.size && row + 16 <= flash.size(); row += 16) {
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

class Runner {
 public:
  explicit Runner(const RunPlan& plan) : plan_(plan), rig_(plan.options), user_(rig_) {
    result_.plan = plan;
    record_ = FindModel(plan.model.c_str());
  }

  // Prints every page and status line as the run goes (a replay's detail).
  bool trace = false;

  RunResult Run() {
    const std::string path = LogPath();
    std::remove(path.c_str());
    log_.now = [] { return std::time_t{0}; };
    if (!log_.Open(path)) {
      Add(Invariant::Log, "the log file " + path + " cannot be opened");
      return result_;
    }
    log_.WriteOpeningBanner(kAppName);
    rig_.dialog->SetUpgradeLog(&log_);
    Watch();
    rig_.Open();

    // Faults strike while the user follows the screen.
    for (const FaultEvent& f : plan_.faults) Schedule(f);
    // While faults strike (the user's forgetting among them), a page that
    // gives up may be the fault's doing: the owner starts again.
    user_.stopWhenReferred = false;
    while (user_.presses < kFaultyPresses && !Failed()) {
      if (!Press(true)) {
        result_.finishedWhileFaulty = true;
        break;
      }
    }
    // The faults stop: the line is clean, the cable in, the power on.
    faulty_ = false;
    user_.stopWhenReferred = true;
    rig_.unit.SetFaults({});
    rig_.unit.SetCableConnected(true);
    rig_.unit.PowerOn();
    if (!result_.finishedWhileFaulty && !Failed()) {
      const int start = user_.presses;
      while (user_.presses - start < kRecoveryPresses && !Failed()) {
        if (!Press(false)) {
          result_.recovered = !user_.referred;
          break;
        }
      }
      if (!result_.recovered && !user_.referred && !Failed()) {
        Add(Invariant::NotRecovered, "not finished after " + std::to_string(kRecoveryPresses) +
                                         " presses once the faults stopped; the page shows \"" +
                                         rig_.Instruction().substr(0, 60) + "\"\n" +
                                         rig_.unit.Dump());
      }
    }
    if (user_.referred) CheckReferral();
    result_.referred = user_.referred;
    result_.presses = user_.presses;
    result_.virtualUs = rig_.clock.NowUs();
    if (result_.virtualUs > kRunBoundUs) {
      Add(Invariant::Bounds,
          "the run took " + std::to_string(result_.virtualUs / 1'000'000) + " s of virtual time");
    }
    CheckChips();

    rig_.dialog->SetUpgradeLog(nullptr);
    log_.WriteClosingBanner(kAppName);
    log_.Close();
    CheckLog(path);
    std::remove(path.c_str());
    return result_;
  }

 private:
  // A chip given the other chip's image does not end the run: the rest of
  // it shows whether the wizard finds out and still reaches an honest
  // finished page. Any other violation does.
  bool Failed() const {
    for (const Violation& v : result_.violations) {
      if (v.invariant != Invariant::OtherChipsImage) return true;
    }
    return false;
  }

  static std::string LogPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qen-wizard-campaign-" +
           std::to_string(::getpid()) + ".log";
  }

  // The surface tells of every text: the instruction box changes at the
  // end of every stage and page, the status pane with every line.
  void Watch() {
    rig_.surface.onSetText = [this](int id, const std::string& text) {
      if (trace && (id == ctl::kInstructions || id == ctl::kStatusPane)) {
        std::printf(
            "%9.3f s %s %s\n", rig_.clock.NowUs() / 1e6,
            id == ctl::kInstructions ? "page:" : "pane:",
            text.substr(text.size() > 200 && id != ctl::kInstructions ? text.size() - 200 : 0, 200)
                .c_str());
      }
      if (id == ctl::kInstructions) {
        CheckChips();
        CountPage(text);
        if (text == LoadString(str::kProgrammingComplete).value_or("?")) {
          ++result_.finishedPages;
          if (rig_.unit.JumperFitted(sim::Chip::Vfd) || rig_.unit.JumperFitted(sim::Chip::Avr)) {
            result_.finishedWithJumper = true;
            Once(Invariant::FinishedWithJumper,
                 "\"Programming complete.\" with a jumper fitted\n" + rig_.unit.Dump());
          }
          if (!rig_.BothUpgraded()) {
            Add(Invariant::FalseFinish,
                "\"Programming complete.\" while the unit holds\n" + rig_.unit.Dump());
          }
        }
      } else if (id == ctl::kStatusPane) {
        NoteStatus(text);
      }
    };
    rig_.surface.onMessageBox = [this](const MessageBoxRequest& box) {
      // The user means to stop what runs, never to close the program.
      if (box.text == UpgradeDialog::kExitQuestion) return MbResult::No;
      if (const std::optional<MbResult> answer = TrueAnswer(rig_.unit, box)) return *answer;
      if (box.icon == MbIcon::Warning && box.text.find("log") != std::string::npos) {
        Add(Invariant::Log, box.text);
      }
      return box.defaultButton;
    };
  }

  // Each line the pane gains; the lines ending in a line break are the ones
  // logged (a cancel line is shown and then logged: once in the log).
  void NoteStatus(const std::string& text) {
    std::string piece;
    if (!pane_.empty() && text.size() > pane_.size() + 2 &&
        text.compare(0, pane_.size(), pane_) == 0 && text.compare(pane_.size(), 2, "\r\n") == 0) {
      piece = text.substr(pane_.size() + 2);
    } else {
      piece = text;
    }
    pane_ = text;
    if (piece.empty() || piece.back() != '\n') return;
    if (!logged_.empty() && logged_.back() == piece &&
        piece.find("Cancelling out.") != std::string::npos && lastWasShownCancel_) {
      lastWasShownCancel_ = false;
      return;
    }
    lastWasShownCancel_ = piece.find("Cancelling out.") != std::string::npos;
    logged_.push_back(piece);
  }

  void CheckLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string got = buffer.str();
    const std::string stamp = UpgradeLog::Timestamp(0) + "\t";
    auto crlf = [](const std::string& s) {
      std::string out;
      for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
      }
      return out;
    };
    std::string want =
        stamp + crlf(std::string("Start Logging. Program name: \"") + kAppName + "\"\n");
    for (const std::string& line : logged_) want += stamp + crlf(line);
    want += stamp + crlf(std::string("End Logging. Program name: \"") + kAppName + "\"\n\n");
    if (got != want) {
      size_t at = 0;
      while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
      Add(Invariant::Log, "the log file differs at byte " + std::to_string(at) + ": has \"" +
                              got.substr(at, 60) + "\", the run logged \"" + want.substr(at, 60) +
                              "\"");
    }
  }

  // The chips as the wizard can change them, and the jumpers: what must
  // change for a page shown again to be progress.
  std::string UnitState() const {
    std::string state;
    for (sim::Chip chip : {sim::Chip::Vfd, sim::Chip::Avr}) {
      const std::vector<uint8_t>& flash = rig_.unit.Flash(chip);
      uint64_t h = 1469598103934665603ull;
      for (uint8_t b : flash) h = (h ^ b) * 1099511628211ull;
      state += std::to_string(h) + "/" + std::to_string(rig_.unit.BootStatus(chip)) + "/" +
               (rig_.unit.JumperFitted(chip) ? "J" : "-") + ";";
    }
    return state;
  }
  void CountPage(const std::string& text) {
    if (text.empty() || faulty_) return;
    const int shown = ++pageShows_[text + "\n" + UnitState()];
    if (shown > kSamePageBound) {
      Once(Invariant::Loop, "the page \"" + text.substr(0, 60) + "\" showed " +
                                std::to_string(shown) + " times over one unit state\n" +
                                rig_.unit.Dump());
    }
  }

  // The service-center page is honest only where nothing on the line tells
  // the chips apart.
  void CheckReferral() {
    const FirmwareImage vfd = record_->Image(qen::Chip::Vfd), avr = record_->Image(qen::Chip::Avr);
    // Only the bootloader that holds the line answers: the other chip, if
    // it waits too, says nothing.
    const sim::LineOwner owner = rig_.unit.Owner();
    bool untellable =
        owner == sim::LineOwner::VfdBootloader || owner == sim::LineOwner::AvrBootloader;
    if (untellable) {
      const sim::Chip chip =
          owner == sim::LineOwner::VfdBootloader ? sim::Chip::Vfd : sim::Chip::Avr;
      const uint8_t status = rig_.unit.BootStatus(chip);
      const std::vector<uint8_t>& flash = rig_.unit.Flash(chip);
      auto startsWith = [&](const FirmwareImage& image) {
        return flash.size() >= 16 && image.size >= 16 &&
               std::equal(image.data, image.data + 16, flash.begin());
      };
      untellable = status != sim::ChipByte(sim::Chip::Vfd) &&
                   status != sim::ChipByte(sim::Chip::Avr) && !startsWith(vfd) &&
                   !startsWith(avr) && flash.size() >= avr.size;
    }
    if (!untellable) {
      Add(Invariant::NotRecovered,
          "sent to a service center while the chips can be told apart\n" + rig_.unit.Dump());
    }
  }

  void CheckChips() {
    const FirmwareImage vfd = record_->Image(qen::Chip::Vfd), avr = record_->Image(qen::Chip::Avr);
    uint32_t at = 0;
    if (HoldsOthersImage(rig_.unit.Flash(sim::Chip::Vfd), vfd, avr, at)) {
      Once(Invariant::OtherChipsImage,
           "the VFD chip holds the AVR image's row at " + std::to_string(at));
    }
    if (HoldsOthersImage(rig_.unit.Flash(sim::Chip::Avr), avr, vfd, at)) {
      Once(Invariant::OtherChipsImage,
           "the AVR chip holds the VFD image's row at " + std::to_string(at));
    }
  }
  void Add(Invariant invariant, std::string detail) {
    result_.violations.push_back({invariant, plan_.seed, plan_.start, std::move(detail)});
  }
  // Some invariants are told once a run: the first time shows the fault.
  void Once(Invariant invariant, std::string detail) {
    for (const Violation& v : result_.violations) {
      if (v.invariant == invariant) return;
    }
    Add(invariant, std::move(detail));
  }

  void Schedule(const FaultEvent& f) {
    if (f.kind == FaultEvent::ForgetPowerCycle) return;  // at its press
    const uint64_t when = rig_.clock.NowUs() + f.atMs * 1000;
    rig_.clock.At(when, [this, f] {
      if (!faulty_) return;
      if (f.kind == FaultEvent::Cancel) {
        rig_.Cancel();
        return;
      }
      // The fault's times and record numbers count from now.
      sim::UnitFaults u = f.unit;
      const uint64_t nowMs = rig_.clock.NowUs() / 1000;
      if (u.cablePullAtMs >= 0) u.cablePullAtMs += static_cast<int64_t>(nowMs);
      if (u.powerLossAtMs >= 0) u.powerLossAtMs += static_cast<int64_t>(nowMs);
      const uint32_t received = rig_.unit.RecordsReceived();
      if (u.cablePullAtRecord) u.cablePullAtRecord += received;
      if (u.powerLossAtRecord) u.powerLossAtRecord += received;
      if (u.refuseFromRecord) u.refuseFromRecord += received;
      rig_.unit.SetFaults(u);
    });
  }

  // One press of the user; false once the finished page shows.
  bool Press(bool faulty) {
    if (rig_.Shows(str::kProgrammingComplete)) return false;
    sim::UnitModel& unit = rig_.unit;
    const int press = user_.presses + 1;
    bool forget = false;
    if (faulty) {
      for (const FaultEvent& f : plan_.faults) {
        forget |= f.kind == FaultEvent::ForgetPowerCycle && f.atPress == press;
      }
    }
    if (forget) {
      ++user_.presses;
      rig_.Next();
      return true;
    }
    // A careful owner: a unit that is off is switched on, and after a
    // failed upgrade ("check the cable") the cable is pushed home.
    if (!unit.Powered()) unit.PowerOn();
    if (rig_.Shows(str::kUpgradeFailed)) unit.SetCableConnected(true);
    const bool more = user_.Act();
    if (trace) {
      std::printf("%9.3f s press %d done; model box \"%s\"\n", rig_.clock.NowUs() / 1e6,
                  user_.presses, rig_.surface.Text(ctl::kModelCombo).c_str());
    }
    return more;
  }

  RunPlan plan_;
  FlowRig rig_;
  TestUser user_;
  const ModelRecord* record_ = nullptr;
  UpgradeLog log_;
  RunResult result_;
  bool faulty_ = true;
  std::string pane_;
  std::vector<std::string> logged_;
  std::map<std::string, int> pageShows_;
  bool lastWasShownCancel_ = false;
};

}  // namespace

RunResult RunOnce(const RunPlan& plan, bool trace) {
  Runner runner(plan);
  runner.trace = trace;
  return runner.Run();
}

std::vector<Invariant> Broken(const RunResult& r) {
  std::vector<Invariant> broken;
  for (const Violation& v : r.violations) {
    if (std::find(broken.begin(), broken.end(), v.invariant) == broken.end()) {
      broken.push_back(v.invariant);
    }
  }
  std::sort(broken.begin(), broken.end());
  return broken;
}

RunPlan Shrink(RunPlan plan) {
  const std::vector<Invariant> broken = Broken(RunOnce(plan));
  for (size_t i = 0; i < plan.faults.size();) {
    RunPlan fewer = plan;
    fewer.faults.erase(fewer.faults.begin() + static_cast<long>(i));
    if (Broken(RunOnce(fewer)) == broken) {
      plan = fewer;
    } else {
      ++i;
    }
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
