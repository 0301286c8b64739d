#include "tests/support/campaign/WizardCampaign.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "services/UpgradeLog.h"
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
    case Invariant::ServiceCenterFromHealthy:
      return "service center from a healthy start";
    case Invariant::UntrueClaim:
      return "untrue page";
  }
  return "?";
}

std::string Violation::Describe() const {
  return "invariant " + std::to_string(Number(invariant)) + ": " + detail;
}

namespace {

// The program closed under the user, as when the PC loses its power: thrown
// from the clock, it unwinds whatever the program was doing.
struct ProgramClosed {};

class Runner {
 public:
  explicit Runner(const RunPlan& plan) : plan_(plan), rig_(plan.options), user_(rig_) {
    result_.plan = plan;
    record_ = FindModel(plan.model.c_str());
    family_ = FamilyOf(plan.start);
    armed_.assign(plan.faults.size(), false);
    NoteRowsHeld();
  }

  // Prints every page and status line as the run goes (a replay's detail).
  bool trace = false;

  // A unit left so by this program's own runs comes with the journal those
  // runs wrote, on this machine: what they saw and did, as they would have
  // written it. A unit damaged by something else has none.
  void SeedJournal() {
    if (!plan_.how.newerStarts) return;
    const sim::Chip chip = plan_.startChip;
    const qen::Chip named = chip == sim::Chip::Vfd ? qen::Chip::Vfd : qen::Chip::Avr;
    UnitJournal journal(rig_.journalFolder);
    auto metAndErased = [&] {
      const std::vector<uint8_t> older = sim::FactoryFirmware(chip, plan_.model);
      std::vector<uint8_t> start(older.begin(), older.begin() + std::min<size_t>(64, older.size()));
      start.resize(64, 0xFF);
      journal.Begin(plan_.model, false);
      journal.HandedOver(named);
      journal.Met(named, 3, sim::ChipByte(chip), start);
      journal.Begins(named, "erase");
    };
    switch (plan_.start) {
      case StartState::ChipHalf:
      case StartState::ChipMarkedBlank:
      case StartState::ChipErasedUnmarked:
        metAndErased();
        break;
      case StartState::HandedOver:
        journal.Begin(plan_.model, false);
        journal.HandedOver(named);
        break;
      case StartState::VfdDoneAvrNot:
        journal.Begin(plan_.model, false);
        journal.Finished(qen::Chip::Vfd);
        break;
      default:
        break;
    }
  }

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
    // Faults strike while the user follows the screen (some of them as the
    // window opens).
    for (const FaultEvent& f : plan_.faults) {
      if (f.inErase == 0) Schedule(f);
    }
    SeedJournal();
    Guarded([this] { rig_.Open(); });
    // While faults strike (the user's forgetting among them), a page that
    // gives up may be the fault's doing: the owner starts again.
    user_.stopWhenReferred = false;
    while (user_.presses < kFaultyPresses && !Failed()) {
      if (!Press(true)) {
        result_.finishedWhileFaulty = true;
        break;
      }
    }
    // The faults stop: the line is clean, the cable in, the power on, and
    // the user does what the pages ask (jumpers already misplaced stay).
    faulty_ = false;
    user_.stopWhenReferred = true;
    user_.nextJumperOn = TestUser::Header::AsAsked;
    user_.keepJumpersFor = 0;
    rig_.unit.SetFaults({});
    rig_.unit.SetCableConnected(true);
    rig_.unit.PowerOn();
    if (!result_.finishedWhileFaulty && !Failed()) {
      const int start = user_.presses;
      // The service-center page the last faulty press led to came while the
      // faults were on: the owner starts again from it, as from any other
      // such page before. Only one reached from here on counts.
      if (rig_.Instruction() == WayOut::kCannotTell) {
        user_.stopWhenReferred = false;
        (void)Press(false);
        user_.stopWhenReferred = true;
      }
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
    if (user_.referred) {
      CheckReferral();
      result_.referralCause = ReferralCause(rig_.unit, *record_);
      if (family_ == StartFamily::Healthy && plan_.how.newerInvariants) {
        Add(Invariant::ServiceCenterFromHealthy,
            std::string("the service-center page for a unit ") + FamilyName(family_) + " (" +
                result_.referralCause + ")\n" + rig_.unit.Dump());
      }
    }
    result_.referred = user_.referred;
    result_.family = family_;
    result_.wrongHeaders = user_.wrongHeaders;
    result_.jumpersKept = user_.jumpersKept;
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
      if (trace && id == ctl::kInstructions) {
        std::printf("%9.3f s page: %s\n", rig_.clock.NowUs() / 1e6, text.substr(0, 200).c_str());
      }
      if (trace && id == ctl::kStatusPane) {
        // Only what was added since the pane was last shown: the pane grows
        // by a line at a time, and is cut at its front when full.
        const size_t kept = std::min(tracedPane_.size(), text.size());
        size_t from = 0;
        for (size_t n = kept; n > 0; --n) {
          if (text.compare(0, n, tracedPane_, tracedPane_.size() - n, n) == 0) {
            from = n;
            break;
          }
        }
        std::printf("%s", text.substr(from).c_str());
        tracedPane_ = text;
      }
      if (id == ctl::kInstructions) {
        CheckChips();
        CountPage(text);
        if (const std::string untrue = UntrueClaim(text, rig_.unit, before_);
            !untrue.empty() && plan_.how.newerInvariants) {
          Once(Invariant::UntrueClaim,
               untrue + "; the page: \"" + text.substr(0, 80) + "\"\n" + rig_.unit.Dump());
        }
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
      // Asked whether this is the unit of an interrupted upgrade, the user
      // answers truly: it is, unless it was swapped in since the journal
      // was last the present unit's.
      if (box.text.rfind(kSameUnitQuestionStart, 0) == 0) {
        const bool same = sameUnit_;
        // Either answer makes the journal the present unit's.
        sameUnit_ = true;
        return same ? MbResult::Yes : MbResult::No;
      }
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
    if (piece.find("Starting chip erase.") != std::string::npos) {
      erasing_ = true;
      EraseBegan();
    } else if (piece.find("Chip erase successful.") != std::string::npos ||
               piece.find("Chip erase failed.") != std::string::npos) {
      erasing_ = false;
    }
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
      // A chip byte tells only where the chip agrees with it (blank, or part
      // of an image, which tells by itself): over an older program it may
      // be another tool's, and the line cannot say which.
      const bool marked =
          status == sim::ChipByte(sim::Chip::Vfd) || status == sim::ChipByte(sim::Chip::Avr);
      const bool blank =
          std::all_of(flash.begin(), flash.begin() + std::min<size_t>(64, flash.size()),
                      [](uint8_t b) { return b == 0xFF; });
      untellable =
          !(marked && blank) && !startsWith(vfd) && !startsWith(avr) && flash.size() >= avr.size;
    }
    if (!untellable) {
      Add(Invariant::NotRecovered,
          "sent to a service center while the chips can be told apart\n" + rig_.unit.Dump());
    }
  }

  // A unit damaged by another tool may start with a chip holding rows of
  // the other chip's program: those rows are not the wizard's doing.
  void NoteRowsHeld() {
    for (sim::Chip chip : sim::kUnitChips) {
      auto& held = heldAtStart_[static_cast<int>(chip)];
      held.clear();
      const FirmwareImage own = record_->Image(static_cast<qen::Chip>(sim::ChipByte(chip)));
      const FirmwareImage other = record_->Image(static_cast<qen::Chip>(
          sim::ChipByte(chip == sim::Chip::Vfd ? sim::Chip::Avr : sim::Chip::Vfd)));
      for (uint32_t at = 0, from = 0; HoldsOthersImage(rig_.unit.Flash(chip), own, other, at, from);
           from = at + 16) {
        held.insert(at);
      }
    }
  }

  void CheckChips() {
    for (sim::Chip chip : sim::kUnitChips) {
      const sim::Chip other = chip == sim::Chip::Vfd ? sim::Chip::Avr : sim::Chip::Vfd;
      const FirmwareImage own = record_->Image(static_cast<qen::Chip>(sim::ChipByte(chip))),
                          theirs = record_->Image(static_cast<qen::Chip>(sim::ChipByte(other)));
      const auto& held = heldAtStart_[static_cast<int>(chip)];
      for (uint32_t at = 0, from = 0;
           HoldsOthersImage(rig_.unit.Flash(chip), own, theirs, at, from); from = at + 16) {
        if (held.count(at) != 0) continue;
        Once(Invariant::OtherChipsImage, std::string("the ") + sim::ChipName(chip) +
                                             " chip holds the " + sim::ChipName(other) +
                                             " image's row at " + std::to_string(at));
        break;
      }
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

  // Faults drawn against an erase wait for the log to show it begin.
  void EraseBegan() {
    ++erases_;
    for (const FaultEvent& f : plan_.faults) {
      if (f.inErase == erases_ && faulty_) Schedule(f);
    }
  }

  void Schedule(const FaultEvent& f) {
    // The user's own mistakes come at their presses.
    if (f.kind == FaultEvent::ForgetPowerCycle || f.kind == FaultEvent::WrongHeader ||
        f.kind == FaultEvent::KeepJumper) {
      return;
    }
    const uint64_t when = rig_.clock.NowUs() + f.atMs * 1000;
    rig_.clock.At(when, [this, f] {
      if (!faulty_) return;
      if (f.kind == FaultEvent::Cancel) {
        result_.cancelsInErase += erasing_;
        rig_.Cancel();
        return;
      }
      if (f.kind == FaultEvent::Restart || f.kind == FaultEvent::SwapUnit) {
        // The power goes from the unit and the PC together: the program
        // stops wherever it was.
        rig_.unit.PowerOff();
        closedBy_ = f;
        throw ProgramClosed{};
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

  // Runs what may reach the program; where a power cut closes it, the user
  // starts it again (with another unit on the cable, if one was swapped
  // in) and the run goes on from its start page.
  template <typename Action>
  void Guarded(Action action) {
    try {
      action();
      return;
    } catch (const ProgramClosed&) {
    }
    for (;;) {
      try {
        StartAgain();
        return;
      } catch (const ProgramClosed&) {
      }
    }
  }

  void StartAgain() {
    const bool swap = closedBy_.kind == FaultEvent::SwapUnit;
    ++result_.restarts;
    if (trace) {
      std::printf("%9.3f s the program is closed and started again%s\n", rig_.clock.NowUs() / 1e6,
                  swap ? ", with another unit on the cable" : "");
    }
    if (swap) {
      ++result_.swaps;
      rig_.SwapUnit(closedBy_.swapTo);
      family_ = FamilyOf(closedBy_.swapStart, true);
      NoteRowsHeld();
      // What the run watches for is the new unit's now.
      pageShows_.clear();
    }
    // The power is back; the question about an interrupted upgrade is
    // about the unit the closed program was working on.
    rig_.unit.PowerOn();
    // The journal left open is of the unit that was on the cable then: a
    // unit swapped in is not that unit until the question has been
    // answered, over as many restarts as come before it. A closed journal
    // is nobody's: the next one begun is the present unit's.
    if (swap) {
      sameUnit_ = !UnitJournal(rig_.journalFolder).Interrupted(rig_.unit.Options().model);
    }
    erasing_ = false;
    pane_.clear();
    lastWasShownCancel_ = false;
    rig_.Restart([this](UpgradeDialog& dialog) { dialog.SetUpgradeLog(&log_); });
  }

  // One press of the user; false once the finished page shows.
  bool Press(bool faulty) {
    if (rig_.Shows(str::kProgrammingComplete)) return false;
    sim::UnitModel& unit = rig_.unit;
    const int press = user_.presses + 1;
    bool forget = false;
    if (faulty) {
      for (size_t i = 0; i < plan_.faults.size(); ++i) {
        const FaultEvent& f = plan_.faults[i];
        forget |= f.kind == FaultEvent::ForgetPowerCycle && f.atPress == press;
        if (armed_[i] || f.atPress > press) continue;
        if (f.kind == FaultEvent::WrongHeader) {
          armed_[i] = true;
          user_.nextJumperOn = f.bothHeaders ? TestUser::Header::Both : TestUser::Header::Other;
        } else if (f.kind == FaultEvent::KeepJumper) {
          armed_[i] = true;
          user_.keepJumpersFor = f.pages;
        }
      }
    }
    // What a page may claim was left unchanged is what the chips hold now.
    for (sim::Chip chip : sim::kUnitChips) before_[static_cast<int>(chip)] = unit.Flash(chip);
    bool more = true;
    Guarded([&] {
      if (forget) {
        ++user_.presses;
        rig_.Next();
        return;
      }
      // A careful owner: a unit that is off is switched on, and after a
      // failed upgrade ("check the cable") the cable is pushed home.
      if (!rig_.unit.Powered()) rig_.unit.PowerOn();
      if (rig_.Shows(str::kUpgradeFailed)) rig_.unit.SetCableConnected(true);
      more = user_.Act();
    });
    if (trace) {
      std::printf("%9.3f s press %d done; model box \"%s\"\n", rig_.clock.NowUs() / 1e6,
                  user_.presses, rig_.surface.Text(ctl::kModelCombo).c_str());
    }
    return more;
  }

  std::string tracedPane_;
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
  // The unit on the cable: the family of its start, and whether it is the
  // one the program last worked on.
  StartFamily family_ = StartFamily::Healthy;
  bool sameUnit_ = true;
  // Erases the log has shown begin; one is under way.
  int erases_ = 0;
  bool erasing_ = false;
  // The user's mistakes of the plan already waiting for their page.
  std::vector<bool> armed_;
  // The power cut that closed the program last.
  FaultEvent closedBy_;
  // Both chips' flash at the user's last press.
  std::vector<uint8_t> before_[sim::kUnitChipCount];
  // Rows of the other chip's image each chip held when it came on the cable.
  std::set<uint32_t> heldAtStart_[sim::kUnitChipCount];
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

}  // namespace qen::test::campaign
