#include "wizard/AdvancedPanel.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <span>
#include <vector>

#include "firmware/BackupShelf.h"
#include "firmware/HexFile.h"
#include "firmware/ModelCatalogue.h"
#include "isp/BootloaderRecords.h"
#include "isp/ChipIdentification.h"
#include "isp/ChipMaintenance.h"
#include "isp/ChipUpgrade.h"
#include "platform/Format.h"
#include "serial/UnitDiscovery.h"
#include "wizard/ChipBackup.h"
#include "wizard/ControlIds.h"
#include "wizard/StandInGuard.h"
#include "wizard/WizardControls.h"

namespace qen {
namespace {

// The first seven bytes of the K470's VFD unit command: a record that no
// bootloader takes, for looking at the line with a scope or a sniffer.
constexpr uint8_t kTestRecord[7] = {0x55, 0x90, 0xDC, 0x6D, 0x6D, 0x4F, 0xA6};

// Whether two images program the same bytes: erased cells at their ends
// do not count (a HEX file leaves them out, a library image may not).
bool SameProgram(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  auto used = [](std::span<const uint8_t> image) {
    size_t n = image.size();
    while (n > 0 && image[n - 1] == 0xFF) --n;
    return image.first(n);
  };
  const auto ua = used(a), ub = used(b);
  return !ua.empty() && std::equal(ua.begin(), ua.end(), ub.begin(), ub.end());
}

// Reads of backups that only add evidence: one that cannot be read is
// passed over without a line.
class Unheard : public Reporter {
 public:
  void LogMessage(const std::string&) override {}
  void ShowStatus(const std::string&) override {}
};

}  // namespace

void AdvancedPanel::OnAdvanced() {
  view_.ShowAdvancedControls(true);
  view_.ShowInstructions(false);
  view_.EnableNext(true);
}

void AdvancedPanel::UpdateData(bool save) {
  DialogSurface& surface = view_.Surface();
  WizardSession::PanelOptions& options = session_.panel;
  struct Option {
    int id;
    bool* value;
  };
  const Option boxes[] = {
      {ctl::kSendUpgCommand, &options.sendUpgCommand}, {ctl::kUseLibrary, &options.useLibrary},
      {ctl::kUpgCmdOnly, &options.upgCmdOnly},         {ctl::kSoftReset, &options.softReset},
      {ctl::kSetBsbZero, &options.setBsbZero},
  };
  if (save) {
    session_.portName = view_.ChosenPort();
    session_.modelName = view_.ChosenModel();
    for (const auto& o : boxes) *o.value = surface.IsChecked(o.id);
  } else {
    surface.SetText(ctl::kPortCombo, session_.portName);
    surface.SetText(ctl::kModelCombo, session_.modelName);
    for (const auto& o : boxes) surface.SetChecked(o.id, *o.value);
  }
}

void AdvancedPanel::OnCommand(int id) {
  switch (id) {
    case ctl::kProgramAvr:
      ManualProgram(Chip::Avr);
      break;
    case ctl::kProgramVfd:
      ManualProgram(Chip::Vfd);
      break;
    case ctl::kBrowseAvr:
      BrowseHexFile(files_[Chip::Avr], ctl::kAvrFile);
      break;
    case ctl::kBrowseVfd:
      BrowseHexFile(files_[Chip::Vfd], ctl::kVfdFile);
      break;
    case ctl::kTest2:
      SendTestRecord();
      break;
    case ctl::kRestore:
      OnRestore();
      break;
    default:
      break;
  }
}

void AdvancedPanel::EnableRunButtons(bool enable) {
  for (const int id : {ctl::kProgramAvr, ctl::kProgramVfd, ctl::kRestore}) {
    view_.Surface().Enable(id, enable);
  }
}

void AdvancedPanel::SetOverall(int position) {
  view_.SetOverall(position);
}

void AdvancedPanel::ManualProgram(Chip chip) {
  RunProgram(chip, nullptr);
}

void AdvancedPanel::OnRestore() {
  UpdateData(true);
  if (FindModel(session_.modelName.c_str()) == nullptr) {
    view_.ShowStatus(kChooseModel);
    return;
  }
  const std::string& folder = session_.backups.Folder();
  const std::string start =
      folder.empty() ? std::string() : (std::filesystem::path(folder) / "").string();
  const std::optional<std::string> chosen =
      view_.Surface().AskOpenFile(start, BackupShelf::Filter(session_.modelName));
  if (chosen) Restore(*chosen);
}

void AdvancedPanel::Restore(const std::string& path) {
  UpdateData(true);
  const std::optional<BackupName> name = BackupShelf::ParseName(path);
  if (!name) {
    view_.LogMessage("Not a backup: " + path +
                     " (a backup's name says its model and chip, MODEL-CHIP-TIME.hex). "
                     "Nothing was sent.\n");
    return;
  }
  if (name->model != session_.modelName) {
    view_.LogMessage(Format("The backup %s is of a %s, not of the %s chosen. Nothing was sent.\n",
                            path.c_str(), name->model.c_str(), session_.modelName.c_str()));
    return;
  }
  const std::optional<std::vector<uint8_t>> backup = BackupShelf::Load(view_.Status(), path);
  if (!backup) return;
  view_.LogMessage(
      Format("Putting back the %s chip's backup %s.\n", ChipName(name->chip), path.c_str()));
  RunProgram(name->chip, &*backup);
}

void AdvancedPanel::RunProgram(Chip chip, const std::vector<uint8_t>* restore) {
  DialogSurface& surface = view_.Surface();
  OperationContext& ctx = session_.ctx;

  view_.ClearStatus();
  EnableRunButtons(false);
  // It stays "Cancel" after the run, until the Cancel handler puts "Exit"
  // back.
  surface.SetText(ctl::kCancel, "Cancel");
  UpdateData(true);
  const WizardSession::PanelOptions options = session_.panel;

  if (!session_.SelectModel(session_.modelName)) {
    // Without a model there is no unit command and no library image to
    // fall back on: nothing is opened or sent.
    view_.ShowStatus(kChooseModel);
    EnableRunButtons(true);
    return;
  }
  const uint8_t* unitCommand = session_.Model()->Command(chip);

  // No file of its own for this chip: the library image, whatever the
  // check box says.
  const std::string& file = files_[chip];
  const bool useLibrary = restore == nullptr && (options.useLibrary || file.empty());
  view_.LogMessage(Format("Now programming %s in god mode.\n", ChipName(chip)));

  ctx.cancel = false;
  UnitDiscovery discovery(ctx, {}, nullptr);
  discovery.portName = session_.portName;
  const bool opened = discovery.OpenSelectedPort();

  if (opened && (options.upgCmdOnly || options.softReset || options.setBsbZero)) {
    Maintain(unitCommand, options.softReset, options.setBsbZero);
  } else {
    Program(chip, opened, options.sendUpgCommand, useLibrary, restore);
  }

  ctx.port.Close();
  EnableRunButtons(true);
}

void AdvancedPanel::Maintain(const uint8_t* unitCommand, bool softReset, bool setBsbZero) {
  OperationContext& ctx = session_.ctx;
  if (!ChipIdentification(ctx).Synchronize(unitCommand, true)) return;
  // "UPGCMD Only" alone: the chip is left in its bootloader. Nothing more
  // either when the user closed the window while we synchronised.
  if ((!softReset && !setBsbZero) || view_.WindowClosed()) return;
  // Both actions write boot status 0, the soft reset before its reset.
  if (!MayClearMark()) return;
  ChipMaintenance maintenance(ctx);
  if (setBsbZero) (void)maintenance.SetBootStatus(0);  // its own lines say how it went
  if (softReset) {
    // A chip not identified has no soft reset in the table either.
    (void)ChipIdentification(ctx).DetectMicro();
    if (Facts(ctx.chipType).softReset) {
      (void)maintenance.SoftReset();  // its own lines say how it went
    } else {
      // Cleared, the boot status lets the chip start its program at the
      // next power cycle, which the user has to do instead.
      (void)maintenance.SetBootStatus(0);  // its own lines say how it went
      view_.ShowStatus(kNoSoftReset);
    }
  }
}

bool AdvancedPanel::MayClearMark() {
  OperationContext& ctx = session_.ctx;
  // A chip that this run's command handed over carries what the firmware
  // wrote, not an upgrade's mark: so where the firmware answered before the
  // command, no bootloader having waited unheard.
  if (ctx.syncOrigin == OperationContext::SyncOrigin::AfterCommand && ctx.firmwareAnswered) {
    return true;
  }
  const std::optional<uint8_t> status = BootloaderRecords(ctx).GetBootLoaderValue(kReadBootStatus);
  const std::optional<Chip> marked = status ? ChipOfByte(*status) : std::nullopt;
  if (!marked) return true;
  MessageBoxRequest box;
  box.text = Format(kClearMarkQuestion, ChipName(*marked), static_cast<unsigned>(*status),
                    ChipName(*marked));
  box.buttons = MbButtons::YesNo;
  box.icon = MbIcon::Warning;
  box.defaultButton = MbResult::No;
  const bool clear = view_.Surface().MessageBox(box) == MbResult::Yes;
  view_.LogMessage(Format(clear ? "Clearing the %s chip's upgrade mark at the technician's word.\n"
                                : "The %s chip's upgrade mark is left in place: nothing written.\n",
                          ChipName(*marked)));
  return clear;
}

void AdvancedPanel::Program(Chip chip, bool opened, bool sendCommand, bool useLibrary,
                            const std::vector<uint8_t>* restore) {
  OperationContext& ctx = session_.ctx;
  const ModelRecord& model = *session_.Model();
  const FirmwareImage library = model.Image(chip);

  SetOverall(5);
  // A run that will take the library image asks before anything is sent:
  // the unit command alone leaves a real chip in its bootloader.
  const bool refused =
      useLibrary && RefuseStandIn(ctx.port, session_.portName, view_.Status(), view_.Surface());
  bool synchronised = false;
  if (opened && !refused) {
    // Nothing tells the panel whether a bootloader waits unheard: the
    // firmware is asked before the command.
    synchronised =
        ChipIdentification(ctx).Synchronize(sendCommand ? model.Command(chip) : nullptr, true);
  }

  const uint8_t* image = library.data;
  uint32_t size = library.size;
  // Lives to the end of the run: programming reads from it.
  std::vector<uint8_t> buffer;
  bool fromFile = false;
  if (restore != nullptr) {
    image = restore->data();
    size = static_cast<uint32_t>(restore->size());
    fromFile = true;
  } else if (!useLibrary) {
    buffer.resize(kHexImageSize);
    uint32_t length = 0;
    if (ReadHexFile(view_.Status(), files_[chip], buffer.data(), length, 0xFF)) {
      view_.LogMessage(Format("Filesize = %i bytes.\n", static_cast<int>(length)));
      SetOverall(2);
      image = buffer.data();
      size = length;
      fromFile = true;
      ctx.cancel = false;
    } else {
      view_.LogMessage(kHexFallback);
    }
  }
  SetOverall(10);

  // The user may have closed the window while we synchronised (Cancel asks
  // to exit then): no chip is started on for a window that is gone.
  if (!opened || !synchronised || refused || view_.WindowClosed()) return;
  // A file that could not be read falls back on the library, which must
  // pass the same check (the unit command is already sent by now).
  if (!fromFile && RefuseStandIn(ctx.port, session_.portName, view_.Status(), view_.Surface())) {
    return;
  }
  // Whatever image was chosen, the model's image of the other chip tells
  // when the other chip answered; and it is never this chip's image, in
  // whichever box its file was chosen.
  const FirmwareImage other = model.Image(OtherChip(chip));
  if (SameProgram({image, size}, other.Bytes())) {
    view_.LogMessage(
        Format("Refused: the image for the %s chip is the %s's %s image. Nothing "
               "was erased.\n",
               ChipName(chip), model.name, ChipName(OtherChip(chip))));
    MessageBoxRequest box;
    box.text = Format(kOtherChipsImage, ChipName(chip), model.name, ChipName(OtherChip(chip)),
                      ChipName(chip));
    box.buttons = MbButtons::Ok;
    box.icon = MbIcon::Stop;
    view_.Surface().MessageBox(box);
    view_.ShowStatus(Format("Programming %s %s failed", model.name, ChipName(chip)));
    return;
  }
  ctx.busy = true;
  ChipUpgrade upgrade(ctx);
  WhatTheRunKnows known;
  known.otherImage = other.Bytes();
  upgrade.SetWhatTheRunKnows(known);
  // What each chip is known to have held: the model's images and the
  // backups of each chip. A backup of one chip never goes into the other.
  // A deque: the spans below keep pointing at what it holds as it grows.
  std::deque<std::vector<uint8_t>> held;
  upgrade.modelImage = library.Bytes();
  upgrade.thisChipHeld.push_back(library.Bytes());
  upgrade.otherChipHeld.push_back(other.Bytes());
  for (const Chip c : {chip, OtherChip(chip)}) {
    for (const std::string& path : session_.backups.List(model.name, c)) {
      Unheard quiet;
      std::optional<std::vector<uint8_t>> bytes = BackupShelf::Load(quiet, path);
      if (!bytes) continue;
      held.push_back(std::move(*bytes));
      (c == chip ? upgrade.thisChipHeld : upgrade.otherChipHeld).push_back(held.back());
    }
  }
  if (session_.backups.On()) {
    upgrade.keepBackup = [this](Chip c, const ChipContents& contents, uint8_t bootStatus) {
      return KeepBackup(session_, view_, nullptr, c, contents, bootStatus);
    };
  }
  // A technician at the bench may know which chip is on the line (the
  // jumper fitted, the chip taken out) when nothing on it says so.
  upgrade.askWhenUnknown = [this](Chip answered) {
    MessageBoxRequest box;
    box.text = Format(kWhichChipQuestion, ChipName(answered), ChipName(answered));
    box.buttons = MbButtons::YesNo;
    box.icon = MbIcon::Warning;
    box.defaultButton = MbResult::No;
    return view_.Surface().MessageBox(box) == MbResult::Yes;
  };
  const bool programmed = upgrade.UpgradeChip({image, size}, chip, 6);
  const char* name = model.name;
  view_.ShowStatus(
      Format("Programming %s %s %s", name, ChipName(chip), programmed ? "done" : "failed"));
  ctx.busy = false;
}

void AdvancedPanel::BrowseHexFile(std::string& path, int editId) {
  DialogSurface& surface = view_.Surface();
  path = surface.Text(editId);
  if (const auto chosen = surface.AskOpenFile(path, kHexFilter)) {
    surface.SetText(editId, *chosen);
    path = *chosen;
  }
  surface.FocusAndSelectAll(editId);
}

void AdvancedPanel::SendTestRecord() {
  // Whatever the line answers does not matter here; with no port open
  // nothing is sent.
  // Only the bytes on the line matter to this test; the echo is in the trace.
  (void)BootloaderRecords(session_.ctx).SendRecord(kTestRecord);
  MessageBoxRequest box;
  box.text = kTestRecordReply;
  box.buttons = MbButtons::Ok;
  box.icon = MbIcon::None;
  view_.Surface().MessageBox(box);
}

}  // namespace qen
