/*
 * Turns each request of the flows into calls on the dialog surface by control id, and tells the
 * listener, when one is set, what changed in the instruction box. Texts given by id come from the
 * string table; a missing one is reported in an OK box and changes nothing. The port box keeps a
 * list that maps each label to its device: RefreshPortList rebuilds it and ChosenPort reads it
 * back, so only labels from the last refresh are mapped.
 */
#include "wizard/WizardView.h"

#include "platform/Format.h"
#include "serial/ScanList.h"
#include "services/StringTable.h"
#include "wizard/ControlIds.h"
#include "wizard/WizardControls.h"

namespace qen {

void WizardView::OkBox(const std::string& text, MbIcon icon) {
  MessageBoxRequest box;
  box.text = text;
  box.buttons = MbButtons::Ok;
  box.icon = icon;
  surface_.MessageBox(box);
}

void WizardView::SetInstruction(int id) {
  const auto text = LoadString(id);
  // A missing string leaves the box as it was, and the listener is not told.
  if (!text) {
    OkBox(Format("Unable to load string ID = %i", id), MbIcon::None);
    return;
  }
  SetInstructionText(*text);
}

void WizardView::AppendInstruction(int id) {
  const auto text = LoadString(id);
  if (!text) {
    OkBox("Unable to load string from table!", MbIcon::None);
    return;
  }
  AppendInstructionText(*text);
}

void WizardView::SetInstructionText(const std::string& text) {
  surface_.SetText(ctl::kInstructions, text);
  if (listener_) listener_->PageSet(text);
}

void WizardView::AppendInstructionText(const std::string& text) {
  // Without the box there is nothing to append to, so the listener hears nothing either;
  // SetInstructionText makes no such check.
  if (!surface_.HasControl(ctl::kInstructions)) return;
  surface_.SetText(ctl::kInstructions, surface_.Text(ctl::kInstructions) + text);
  if (listener_) listener_->TextAppended(text);
  // New text shows from the top; bring the end into view, keeping the last
  // ten lines at the top of the box.
  const int n = surface_.LineCount(ctl::kInstructions);
  if (n - 10 > 0) surface_.ScrollToLine(ctl::kInstructions, n - 10);
}

void WizardView::ShowInstructions(bool show) {
  surface_.Show(ctl::kInstructions, show);
  if (listener_) listener_->InstructionsShown(show);
}

void WizardView::SetOverall(int position) {
  surface_.SetProgress(ctl::kOverallProgress, position);
}

void WizardView::ShowOverall() {
  surface_.Show(ctl::kOverallProgress, true);
}

void WizardView::BeginBusy() {
  surface_.Show(ctl::kBlinkingPrompt, false);
  surface_.Enable(ctl::kNext, false);
  surface_.Enable(ctl::kCancel, true);
  surface_.SetText(ctl::kCancel, "Cancel");
}

// Only turns things on: a false argument leaves the prompt and "Next >" as BeginBusy or later
// calls left them.
void WizardView::EndBusy(bool showPowerPrompt, bool enableNext) {
  if (showPowerPrompt) surface_.Show(ctl::kBlinkingPrompt, true);
  if (enableNext) surface_.Enable(ctl::kNext, true);
}

void WizardView::ShowPowerPrompt(bool show) {
  surface_.Show(ctl::kBlinkingPrompt, show);
}

void WizardView::EnableNext(bool enable) {
  surface_.Enable(ctl::kNext, enable);
}

void WizardView::EnableCancel(bool enable) {
  surface_.Enable(ctl::kCancel, enable);
}

void WizardView::SetNextCaption(const char* caption) {
  surface_.SetText(ctl::kNext, caption);
}

void WizardView::SetCancelCaption(const char* caption) {
  surface_.SetText(ctl::kCancel, caption);
}

void WizardView::ShowSelectionControls(bool show) {
  for (int id : kSelectionControls) surface_.Show(id, show);
}

void WizardView::ShowAdvancedControls(bool show) {
  for (int id : kAdvancedControls) surface_.Show(id, show);
}

void WizardView::HidePortChoice() {
  surface_.Show(ctl::kPortCombo, false);
  surface_.Show(ctl::kSelectPortLabel, false);
}

std::vector<std::string> WizardView::RefreshPortList(const std::vector<std::string>& portNames) {
  std::vector<std::string> ports = BuildScanList(portNames);
  // The box offers what "port n" means here: the scan list's devices, each
  // with what the system says it is, so that a user with several adapters
  // can tell them apart.
  const std::string typed = surface_.Text(ctl::kPortCombo);
  surface_.ClearItems(ctl::kPortCombo);
  ports_.clear();
  for (const std::string& port : ports) {
    const std::string description = PortDescription(port);
    if (!description.empty()) {
      // A port without a description is not logged, but it is still listed.
      LogMessage(Format("Serial port %s is %s.\n", port.c_str(), description.c_str()));
    }
    ports_.push_back({PortLabel(port, description), port});
    surface_.AddItem(ctl::kPortCombo, ports_.back().label);
  }
  surface_.SetText(ctl::kPortCombo, typed);
  return ports;
}

std::string WizardView::ChosenPort() const {
  const std::string text = surface_.Text(ctl::kPortCombo);
  for (const PortEntry& entry : ports_) {
    // The first entry whose label matches wins; any text that matches no label, an edited label
    // included, is returned as the device name.
    if (entry.label == text) return entry.device;
  }
  return text;
}

std::string WizardView::ChosenModel() const {
  return surface_.Text(ctl::kModelCombo);
}

void WizardView::ClearModelChoice() {
  surface_.SelectItem(ctl::kModelCombo, -1);
  surface_.SetText(ctl::kModelCombo, "");
}

void WizardView::Alert(const std::string& text) {
  OkBox(text, MbIcon::Stop);
}

}  // namespace qen
