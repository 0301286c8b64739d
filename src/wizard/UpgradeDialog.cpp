#include "wizard/UpgradeDialog.h"

#include "firmware/ModelCatalogue.h"
#include "platform/Format.h"
#include "serial/ScanList.h"
#include "services/StringTable.h"
#include "wizard/ControlIds.h"
#include "wizard/WizardControls.h"
#include "wizard/WizardFlags.h"

namespace qen {

UpgradeDialog::UpgradeDialog(uint8_t flags, DialogSurface& surface, Clock& clock,
                             Scheduler& scheduler, SerialBackend& backend)
    : surface_(surface),
      scheduler_(scheduler),
      godMode_((flags & flags::kGodMode) != 0),
      statusDisplay_((flags & flags::kStatus) != 0),
      loggingEnabled_((flags & flags::kUnlogged) == 0),
      port_(backend),
      status_(surface, ctl::kStatusPane, nullptr, false),
      ui_(surface),
      ctx_(port_, clock, status_, ui_),
      recovery_(*this),
      steps_(*this, recovery_),
      advanced_(*this),
      test_(*this) {
  prompt_.SetText(kPowerPrompt);
}

UpgradeDialog::~UpgradeDialog() {
  if (startMessage_ != 0) scheduler_.Cancel(startMessage_);
  prompt_.Detach();
}

bool UpgradeDialog::OnInitDialog() {
  UpdateData(false);
  RefreshPortList();
  surface_.SelectItem(ctl::kPortCombo, 0);
  surface_.SelectItem(ctl::kModelCombo, 0);
  surface_.Show(ctl::kOverallProgress, true);
  // The window's icons are the front end's: it sets them when it builds
  // the window.
  surface_.Show(ctl::kCancel, true);
  prompt_.Attach(surface_, scheduler_, ctl::kBlinkingPrompt);
  surface_.Show(ctl::kStatusPane, statusDisplay_);

  surface_.ClearItems(ctl::kModelCombo);
  for (const char* name : ModelList()) surface_.AddItem(ctl::kModelCombo, name);
  surface_.SelectItem(ctl::kModelCombo, 0);

  if (godMode_) {
    ShowControls(kAdvancedControls.data(), static_cast<int>(kAdvancedControls.size()));
    surface_.Show(ctl::kToAdvanced, true);
    surface_.Show(ctl::kInstructions, false);
  } else {
    HideControls(kAdvancedControls.data(), static_cast<int>(kAdvancedControls.size()));
    surface_.Show(ctl::kModelCombo, false);
    startMessage_ = scheduler_.Post([this] {
      startMessage_ = 0;
      OnStartWizard();
    });
  }
  return true;
}

void UpgradeDialog::UpdateData(bool saveAndValidate) {
  struct Option {
    int id;
    bool* value;
  };
  const Option options[] = {
      {ctl::kSendUpgCommand, &options_.sendUpgCommand}, {ctl::kUseLibrary, &options_.useLibrary},
      {ctl::kUpgCmdOnly, &options_.upgCmdOnly},         {ctl::kSoftReset, &options_.softReset},
      {ctl::kSetBsbZero, &options_.setBsbZero},
  };
  if (saveAndValidate) {
    portName_ = surface_.Text(ctl::kPortCombo);
    modelName_ = surface_.Text(ctl::kModelCombo);
    for (const auto& o : options) *o.value = surface_.IsChecked(o.id);
  } else {
    surface_.SetText(ctl::kPortCombo, portName_);
    surface_.SetText(ctl::kModelCombo, modelName_);
    for (const auto& o : options) surface_.SetChecked(o.id, *o.value);
  }
}

int UpgradeDialog::OnStartWizard() {
  ctx_.WaitPumping(500);
  // The user may have left during the wait: nothing starts in a closing
  // window.
  if (ended_) return 0;
  OnNext();
  return 0;
}

void UpgradeDialog::EndDialog(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  if (onEnd) onEnd(result);
}

void UpgradeDialog::OnCommand(int id) {
  // A disabled button cannot be pressed, whichever front end asks (Escape
  // and the close box come here as Exit/Cancel while that is disabled).
  if (surface_.HasControl(id) && !surface_.IsEnabled(id)) return;
  switch (id) {
    case ctl::kNext:
      OnNext();
      break;
    case ctl::kCancel:
      OnCancel();
      break;
    case ctl::kToAdvanced:
      OnAdvanced();
      break;
    case ctl::kTest:
      test_.OnTest();
      break;
    default:
      advanced_.OnCommand(id);
      break;
  }
}

std::vector<std::string> UpgradeDialog::RefreshPortList() {
  std::vector<std::string> ports = BuildScanList(portNames_);
#ifndef _WIN32
  // The combo offers what "port n" means here: the scan list's devices,
  // each with what the system says it is, so that a user with several
  // adapters can tell them apart; the description is taken off again when
  // the port is opened. A name typed into it is used as typed.
  const std::string typed = surface_.Text(ctl::kPortCombo);
  surface_.ClearItems(ctl::kPortCombo);
  for (const std::string& port : ports) {
    const std::string description = PortDescription(port);
    if (!description.empty()) {
      LogMessage(Format("Serial port %s is %s.\n", port.c_str(), description.c_str()));
    }
    surface_.AddItem(ctl::kPortCombo, PortLabel(port, description));
  }
  surface_.SetText(ctl::kPortCombo, typed);
#endif
  return ports;
}

void UpgradeDialog::BeginBusy() {
  surface_.Show(ctl::kBlinkingPrompt, false);
  surface_.Enable(ctl::kNext, false);
  surface_.Enable(ctl::kCancel, true);
  surface_.SetText(ctl::kCancel, "Cancel");
}

void UpgradeDialog::EndBusy(bool showPowerPrompt, bool enableNext) {
  if (showPowerPrompt) surface_.Show(ctl::kBlinkingPrompt, true);
  if (enableNext) surface_.Enable(ctl::kNext, true);
}

void UpgradeDialog::ShowSelectionControls(bool show) {
  for (int id : kSelectionControls) surface_.Show(id, show);
}

void UpgradeDialog::ShowControls(const int* ids, int count) {
  for (int i = 0; i < count; ++i) surface_.Show(ids[i], true);
}

void UpgradeDialog::HideControls(const int* ids, int count) {
  for (int i = 0; i < count; ++i) surface_.Show(ids[i], false);
}

void UpgradeDialog::ShowInstructionLoadFailure(const std::string& text) {
  MessageBoxRequest box;
  box.text = text;
  box.buttons = MbButtons::Ok;
  box.icon = MbIcon::None;
  surface_.MessageBox(box);
}

void UpgradeDialog::SetInstruction(int id) {
  const auto text = LoadString(id);
  if (!text) {
    ShowInstructionLoadFailure(Format("Unable to load string ID = %i", id));
    return;
  }
  SetInstructionText(*text);
}

void UpgradeDialog::AppendInstruction(int id) {
  const auto text = LoadString(id);
  if (!text) {
    ShowInstructionLoadFailure("Unable to load string from table!");
    return;
  }
  AppendInstructionText(*text);
}

void UpgradeDialog::SetInstructionText(const std::string& text) {
  surface_.SetText(ctl::kInstructions, text);
}

void UpgradeDialog::AppendInstructionText(const std::string& text) {
  if (!surface_.HasControl(ctl::kInstructions)) return;
  surface_.SetText(ctl::kInstructions, surface_.Text(ctl::kInstructions) + text);
  // New text shows from the top; bring the end into view, keeping the last
  // ten lines at the top of the box.
  const int n = surface_.LineCount(ctl::kInstructions);
  if (n - 10 > 0) surface_.ScrollToLine(ctl::kInstructions, n - 10);
}

}  // namespace qen
