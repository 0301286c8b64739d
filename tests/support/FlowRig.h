// The whole wizard on virtual time: the dialog on an in-memory surface, a
// simulated receiver on the wire of the one port it searches, and a test
// user who reads the instruction box and does what it says, as a careful
// owner would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "firmware/ModelCatalogue.h"
#include "platform/MemorySurface.h"
#include "platform/SimWire.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualScheduler.h"
#include "services/StringTable.h"
#include "sim/SimUnit.h"
#include "wizard/ControlIds.h"
#include "wizard/StepMachine.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace qen::test {

// Remembers every text the instruction box was given, in order, and when.
class FlowSurface : public MemorySurface {
 public:
  explicit FlowSurface(const VirtualClock& clock)
      : MemorySurface(WizardTemplate()), clock_(clock) {}
  void SetText(int id, const std::string& text) override {
    if (id == ctl::kInstructions) {
      instructions.push_back(text);
      times.push_back(clock_.NowUs());
    }
    MemorySurface::SetText(id, text);
    if (onSetText) onSetText(id, text);
  }
  std::optional<std::string> AskOpenFile(const std::string& initialName,
                                         const std::string& filter) override {
    fileQuestions.emplace_back(initialName, filter);
    return MemorySurface::AskOpenFile(initialName, filter);
  }
  // Every file question: the name it starts from and its filter.
  std::vector<std::pair<std::string, std::string>> fileQuestions;
  // A new program's window: every control as the template makes it, with
  // the rig's record of the instruction box and the test's answers kept.
  void NewWindow() {
    MemorySurface fresh(WizardTemplate());
    fresh.onMessageBox = std::move(onMessageBox);
    fresh.onRecoveryChoice = std::move(onRecoveryChoice);
    fresh.messageAnswers = std::move(messageAnswers);
    fresh.recoveryAnswers = std::move(recoveryAnswers);
    fresh.fileAnswers = std::move(fileAnswers);
    fresh.messageBoxes = std::move(messageBoxes);
    fresh.recoveryQuestions = std::move(recoveryQuestions);
    static_cast<MemorySurface&>(*this) = std::move(fresh);
  }
  std::vector<std::string> instructions;
  std::vector<uint64_t> times;
  // Told of every text set, after the control has it (the fault campaign
  // checks the unit whenever the instruction box changes).
  std::function<void(int id, const std::string& text)> onSetText;

 private:
  const VirtualClock& clock_;
};

// The code the unit's firmware expects in its unit commands: the third
// payload byte of the catalogue's stored frame (after 0x18 and the chip
// byte), unescaped.
inline uint8_t ModelCode(const std::string& model) {
  const ModelRecord* record = FindModel(model.c_str());
  if (record == nullptr) return 0x42;  // a model we do not know: any code
  const uint8_t* c = record->Command(Chip::Vfd);
  int i = 0;
  while (c[i] != 0x18) ++i;
  i += 2;
  return c[i] == 0x5E ? static_cast<uint8_t>(c[i + 1] ^ 0x40) : c[i];
}

inline sim::UnitOptions Unit(const std::string& model = "K450S") {
  sim::UnitOptions o;
  o.model = model;
  o.modelCode = ModelCode(model);
  return o;
}

// A folder of its own for one rig, made when the rig is and removed with
// everything in it when the rig goes: what the program keeps between its
// runs must not leak from one test into the next, nor between tests that
// run side by side.
class TempFolder {
 public:
  TempFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          (ec ? std::filesystem::path(".") : base) / ("qen-rig-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.string();
    }
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Empty when no folder could be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct FlowRig {
  static constexpr const char* kPort = "/dev/ttyUSB0";

  explicit FlowRig(sim::UnitOptions options = Unit(), bool pacing = false)
      : unit(wire, std::move(options), pacing), pacing_(pacing) {
    backend.Add(kPort, &wire);
    MakeDialog();
  }

  // The program closed and started again, as after the PC lost its power:
  // the old window and all it knew are gone, a new one opens on the same
  // unit, port and journal folder. Call it between presses, never from
  // inside one. beforeOpen: what the test gives the new program before its
  // window opens (its log).
  void Restart(const std::function<void(UpgradeDialog&)>& beforeOpen = {}) {
    dialog.reset();
    surface.NewWindow();
    MakeDialog();
    if (beforeOpen) beforeOpen(*dialog);
    Open();
  }

  // The unit on the cable replaced by another (the same model or not): the
  // old one is gone with whatever it was doing, the new one stands in its
  // state from options. The program is not told.
  void SwapUnit(sim::UnitOptions options) {
    // The unit is a member the flows and tests name directly, so the new
    // one takes the old one's place.
    unit.~SimUnit();
    ::new (static_cast<void*>(&unit)) sim::SimUnit(wire, std::move(options), pacing_);
  }

  // Opens the window and lets the posted start show the start page.
  void Open() {
    dialog->OnInitDialog();
    clock.Advance(600'000);
  }
  void Next() { dialog->OnCommand(ctl::kNext); }
  void Cancel() { dialog->OnCommand(ctl::kCancel); }

  Step CurrentStep() const { return dialog->Session().CurrentStep(); }
  std::string Instruction() const { return surface.Text(ctl::kInstructions); }
  bool Shows(int id) const { return Instruction() == LoadString(id).value_or("?"); }
  // Whether the instruction box was ever given string id.
  bool Showed(int id) const {
    const std::string text = LoadString(id).value_or("?");
    for (const auto& t : surface.instructions) {
      if (t == text) return true;
    }
    return false;
  }
  std::vector<int> Progress() { return surface.ProgressHistory(ctl::kOverallProgress); }
  const std::string& Status() { return dialog->Status().StatusText(); }
  bool Logged(const std::string& line) { return Status().find(line) != std::string::npos; }

  // Every byte that reached the unit, in order.
  std::string ToUnit() const {
    std::string s;
    for (const auto& r : wire.Transcript()) {
      if (r.dir == WireDir::ToPeer) s += static_cast<char>(r.sent);
    }
    return s;
  }
  // How often the chip's unit command was sent.
  int CommandsSent(sim::Chip chip) const {
    const ModelRecord* record = FindModel(unit.Options().model.c_str());
    const uint8_t* c = record->Command(static_cast<qen::Chip>(sim::ChipByte(chip)));
    const std::string command(reinterpret_cast<const char*>(c), 9);
    const std::string sent = ToUnit();
    int n = 0;
    for (size_t at = sent.find(command); at != std::string::npos; at = sent.find(command, at + 1)) {
      ++n;
    }
    return n;
  }

  // Picks the model and the rig's port in the selection group.
  void Choose(const std::string& model) {
    const auto models = surface.Items(ctl::kModelCombo);
    for (size_t i = 0; i < models.size(); ++i) {
      if (models[i] == model) surface.SelectItem(ctl::kModelCombo, static_cast<int>(i));
    }
    surface.SetText(ctl::kPortCombo, kPort);
  }

  // With the unit switched off, fits (true) or removes (false) the jumper
  // of each chip named, then switches it on again.
  void SetJumpers(std::initializer_list<sim::Chip> chips, bool fitted) {
    unit.PowerOff();
    for (sim::Chip chip : chips) unit.SetJumper(chip, fitted);
    unit.PowerOn();
  }

  // The chip holds the model's library image from address 0, 0xFF beyond.
  bool Holds(sim::Chip chip) const {
    const ModelRecord* record = FindModel(unit.Options().model.c_str());
    const FirmwareImage image = record->Image(static_cast<qen::Chip>(sim::ChipByte(chip)));
    const std::vector<uint8_t>& flash = unit.Flash(chip);
    if (flash.size() < image.size) return false;
    for (size_t i = 0; i < flash.size(); ++i) {
      const uint8_t want = i < image.size ? image.data[i] : 0xFF;
      if (flash[i] != want) return false;
    }
    return true;
  }
  bool BothUpgraded() const {
    return Holds(sim::Chip::Vfd) && Holds(sim::Chip::Avr) && unit.BootStatus(sim::Chip::Vfd) == 0 &&
           unit.BootStatus(sim::Chip::Avr) == 0;
  }

  VirtualClock clock;
  VirtualScheduler scheduler{clock};
  SimWire wire{clock};
  SimSerialBackend backend;
  FlowSurface surface{clock};
  sim::SimUnit unit;
  // Where the program keeps what must outlast it (the unit's journal): one
  // folder per rig, kept across Restart, removed with the rig.
  TempFolder journal;
  const std::string journalFolder = journal.Path();
  std::unique_ptr<UpgradeDialog> dialog;

 private:
  // Every program the rig starts is made here, the first and each restart.
  void MakeDialog() {
    dialog = std::make_unique<UpgradeDialog>(0, surface, clock, scheduler, backend);
    dialog->SetPortNames({kPort});
    dialog->SetJournalFolder(journalFolder);
  }

  bool pacing_ = false;
};

// What an owner who looks answers to the questions about the unit itself:
// nothing for any other question.
inline std::optional<MbResult> TrueAnswer(const sim::UnitModel& unit,
                                          const MessageBoxRequest& box) {
  for (const UnitChipFacts& facts : kUnitChips) {
    if (box.text != StageRunner::JumperQuestion(facts.chip)) continue;
    const sim::Chip chip = facts.chip == Chip::Vfd ? sim::Chip::Vfd : sim::Chip::Avr;
    const sim::Chip other = chip == sim::Chip::Vfd ? sim::Chip::Avr : sim::Chip::Vfd;
    return unit.JumperFitted(chip) && !unit.JumperFitted(other) ? MbResult::Yes : MbResult::No;
  }
  return std::nullopt;
}

// A careful owner in front of the wizard: reads the instruction box, does
// to the unit what it asks (power cycles, jumpers, the cable), answers the
// recovery question by what the unit really did, and presses "Next >".
class TestUser {
 public:
  explicit TestUser(FlowRig& rig) : rig_(rig) {
    rig_.surface.onRecoveryChoice = [this](bool) {
      // "Please cycle the power of the unit. Then press a button on the
      // front panel."
      rig_.unit.PowerCycle();
      const bool cameOut = rig_.unit.PressButton();
      ++questions;
      return RecoveryAnswer{MbResult::Ok, cameOut ? 0 : 1};
    };
    rig_.surface.onMessageBox = [this](const MessageBoxRequest& box) {
      return TrueAnswer(rig_.unit, box).value_or(box.defaultButton);
    };
  }

  // One action and one press; false once the finished page shows, or the
  // page that sends the unit to a service center.
  bool Act() {
    sim::UnitModel& unit = rig_.unit;
    const std::string text = rig_.Instruction();
    if (rig_.Shows(str::kProgrammingComplete)) return false;
    if (text == WayOut::kCannotTell && stopWhenReferred) {
      referred = true;
      return false;
    }
    if (rig_.Shows(str::kVfdDone) || rig_.Shows(str::kPowerCyclePrompt)) {
      unit.PowerCycle();
    } else if (rig_.Shows(str::kVfdDoneRemoveJumper)) {
      if (!KeepsJumper()) unit.SetJumper(sim::Chip::Vfd, false);
      unit.PowerCycle();
    } else if (rig_.Shows(str::kVfdSyncFailed) || rig_.Shows(str::kAvrSyncFailed) ||
               rig_.Shows(str::kCheckCable)) {
      unit.SetCableConnected(true);
      unit.PowerCycle();
    } else if (rig_.Shows(str::kVfdRecovery1SyncFailed)) {
      FitJumper(sim::Chip::Vfd);
    } else if (text == WayOut::kRemoveJ1) {
      RemoveJumpers({sim::Chip::Avr});
    } else if (text == WayOut::kRemoveJumpers || text == WayOut::NotToldApart(std::nullopt)) {
      RemoveJumpers({sim::Chip::Vfd, sim::Chip::Avr});
    } else if (text == WayOut::NotToldApart(Chip::Avr)) {
      RemoveJumpers({sim::Chip::Vfd});
    } else if (text == WayOut::NotToldApart(Chip::Vfd)) {
      RemoveJumpers({sim::Chip::Avr});
    } else if (text == WayOut::JumperNeeded(Chip::Vfd)) {
      unit.PowerOff();
      unit.SetJumper(sim::Chip::Avr, false);
      unit.SetJumper(sim::Chip::Vfd, true);
      unit.PowerOn();
    } else if (text == WayOut::JumperNeeded(Chip::Avr)) {
      unit.PowerOff();
      unit.SetJumper(sim::Chip::Vfd, false);
      unit.SetJumper(sim::Chip::Avr, true);
      unit.PowerOn();
    } else if (rig_.Shows(str::kAvrRecovery1SyncFailed)) {
      FitJumper(sim::Chip::Avr);
    } else if (text.rfind("Can't Find", 0) == 0 || text.rfind("Cancelled looking", 0) == 0 ||
               text == StepMachine::kChooseModel) {
      unit.PowerCycle();
      Choose(unit.Options().model);
    }
    ++presses;
    rig_.Next();
    return true;
  }

  // Follows the wizard to the finished page; false when it takes more than
  // maxPresses.
  bool FollowToTheEnd(int maxPresses = 30) {
    while (presses < maxPresses) {
      if (!Act()) return !referred;
    }
    return false;
  }

  void Choose(const std::string& model) { rig_.Choose(model); }

  // Mistakes an owner makes, each set by the test before the page it
  // spoils. The next page that asks for a jumper gets it on the other
  // header (Other) or on both (Both):
  enum class Header : uint8_t { AsAsked, Other, Both };
  Header nextJumperOn = Header::AsAsked;
  // The next so many pages that ask for jumpers to come off leave them on
  // (the power is still cycled).
  int keepJumpersFor = 0;
  // How often each mistake was made.
  int wrongHeaders = 0;
  int jumpersKept = 0;

  int presses = 0;
  int questions = 0;
  // The wizard could not tell the chips apart and sent the unit to a
  // service center: the owner stops there, unless stopWhenReferred is off
  // (an owner who knows a step was missed starts again instead).
  bool referred = false;
  bool stopWhenReferred = true;

 private:
  // Fits the jumper of the chip the page names, unless the owner's mistake
  // puts it elsewhere.
  void FitJumper(sim::Chip asked) {
    const sim::Chip other = asked == sim::Chip::Vfd ? sim::Chip::Avr : sim::Chip::Vfd;
    const Header on = nextJumperOn;
    nextJumperOn = Header::AsAsked;
    wrongHeaders += on != Header::AsAsked;
    if (on == Header::Other) {
      rig_.SetJumpers({other}, true);
    } else if (on == Header::Both) {
      rig_.SetJumpers({asked, other}, true);
    } else {
      rig_.SetJumpers({asked}, true);
    }
  }
  // Takes off the jumpers the page names, unless the owner leaves them on;
  // the power is cycled either way.
  void RemoveJumpers(std::initializer_list<sim::Chip> chips) {
    if (KeepsJumper()) {
      rig_.SetJumpers({}, false);
    } else {
      rig_.SetJumpers(chips, false);
    }
  }
  bool KeepsJumper() {
    if (keepJumpersFor <= 0) return false;
    --keepJumpersFor;
    ++jumpersKept;
    return true;
  }

  FlowRig& rig_;
};

}  // namespace qen::test
