#include "console/ConsoleEcho.h"

#include "serial/ScanList.h"
#include "wizard/ControlIds.h"
#include "wizard/UpgradeDialog.h"

namespace qen::console {

void ConsoleEcho::PageSet(const std::string& text) {
  box_ = text;
  // The same text again is no new page: what is printed stands, and what
  // is appended next follows it.
  extendsPrinted_ = box_ == printed_;
  ShowInstructions();
}

void ConsoleEcho::TextAppended(const std::string& text) {
  box_ += text;
  ShowInstructions();
}

void ConsoleEcho::InstructionsShown(bool shown) {
  if (shown) ShowInstructions();
}

void ConsoleEcho::ShowInstructions() {
  // Hidden, the box is printed when it is shown again.
  if (!run_.surface || !Window().IsShown(ctl::kInstructions) || box_ == printed_) return;
  if (extendsPrinted_ && !printed_.empty()) {
    // Appended to what is on the screen already: only the new part.
    console_.Wrapped(box_.substr(printed_.size()));
  } else if (!box_.empty()) {
    console_.Line("");
    console_.Wrapped(box_);
  }
  printed_ = box_;
  extendsPrinted_ = true;
}

void ConsoleEcho::Changed(int id) {
  if (!run_.surface) return;
  // The instruction box comes from the wizard's view (PageSet and the
  // rest), which says whether a text replaced the page or was appended.
  if (id == ctl::kStatusPane) {
    if (!Window().IsShown(ctl::kStatusPane)) return;
    const std::string text = Window().Text(ctl::kStatusPane);
    std::string fresh = text;
    if (text.compare(0, status_.size(), status_) == 0) fresh = text.substr(status_.size());
    status_ = text;
    size_t start = 0;
    while (start <= fresh.size()) {
      size_t end = fresh.find_first_of("\r\n", start);
      if (end == std::string::npos) end = fresh.size();
      if (end > start) console_.Line("| " + fresh.substr(start, end - start));
      start = end + 1;
    }
  } else if (id == ctl::kModelCombo || id == ctl::kPortCombo) {
    ShowSelectionHint();
  } else if (id == ctl::kBlinkingPrompt) {
    // Once when it appears; its blinking is the window's business.
    const bool shown = Window().IsShown(ctl::kBlinkingPrompt);
    if (shown && !promptShown_) console_.Highlight(UpgradeDialog::kPowerPrompt);
    promptShown_ = shown;
  } else if (id == ctl::kProgramLabel) {
    chipStep_ = -1;
    ShowProgress();
  } else if (id == ctl::kOverallProgress || id == ctl::kProgramProgress) {
    ShowProgress();
  }
}

void ConsoleEcho::ShowProgress() {
  const int overall = Window().Progress(ctl::kOverallProgress);
  const bool chip = Window().IsShown(ctl::kProgramProgress);
  const int chipPercent = Window().Progress(ctl::kProgramProgress);
  const std::string label = Window().Text(ctl::kProgramLabel);
  if (console_.OutputIsTerminal()) {
    std::string text = "Overall Progress: " + std::to_string(overall) + "%";
    if (chip) text += "   " + label + " " + std::to_string(chipPercent) + "%";
    if (text == progress_) return;
    progress_ = text;
    console_.Progress(text);
    return;
  }
  // Not a terminal: plain lines, one each time a bar passes a tenth.
  if (overall / 10 != overallStep_) {
    overallStep_ = overall / 10;
    console_.Line("Overall Progress: " + std::to_string(overall) + "%");
  }
  if (!chip) {
    chipStep_ = -1;
  } else if (chipPercent / 10 != chipStep_) {
    chipStep_ = chipPercent / 10;
    console_.Line(label + " " + std::to_string(chipPercent) + "%");
  }
}

void ConsoleEcho::ShowSelectionHint() {
  // The window shows its model and port boxes under the not-found page; a
  // terminal user must learn the words that fill them, without help.
  const bool selecting = !run_.dialog->GodMode() && Window().IsShown(ctl::kModelCombo) &&
                         Window().IsShown(ctl::kPortCombo);
  if (!selecting) {
    selectionHinted_ = false;
    return;
  }
  if (selectionHinted_) return;
  selectionHinted_ = true;
  const std::vector<std::string> models = Window().Items(ctl::kModelCombo);
  const std::vector<std::string> ports = Window().Items(ctl::kPortCombo);
  const std::string model = models.empty() ? "K450S" : models.back();
  const std::string port = ports.empty() ? "/dev/ttyUSB0" : PortDevice(ports.front());
  console_.Line("");
  console_.Wrapped("Choose the unit's model with \"model NAME\" (for example \"model " + model +
                   "\") and its serial port with \"port NAME\" (for example \"port " + port +
                   "\"), then " + (run_.Interactive() ? "press Enter" : "send next") + ".");
}

}  // namespace qen::console
