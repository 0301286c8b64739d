#include "console/ConsoleFrontEnd.h"

#include <algorithm>
#include <cctype>

#include "serial/ScanList.h"
#include "services/StringTable.h"
#include "wizard/ControlIds.h"
#include "wizard/RecoveryChoiceDialog.h"
#include "wizard/Templates.h"
#include "wizard/UpgradeDialog.h"

namespace qen::console {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool IsCancelWord(const std::string& word) {
  return word == "x" || word == "exit" || word == "cancel" || word == "c" || word == "q" ||
         word == "quit";
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// The god-mode check boxes by the words that set them.
struct OptionWord {
  const char* word;
  int id;
};
constexpr OptionWord kOptions[] = {
    {"send-upg", ctl::kSendUpgCommand}, {"use-library", ctl::kUseLibrary},
    {"upgcmd-only", ctl::kUpgCmdOnly},  {"soft-reset", ctl::kSoftReset},
    {"set-bsb-zero", ctl::kSetBsbZero},
};

// The god-mode buttons by the words that press them.
struct ButtonWords {
  const char* words;
  int id;
};
constexpr ButtonWords kButtons[] = {
    {"program avr", ctl::kProgramAvr},
    {"program vfd", ctl::kProgramVfd},
    {"browse avr", ctl::kBrowseAvr},
    {"browse vfd", ctl::kBrowseVfd},
    {"test", ctl::kTest},
    {"test2", ctl::kTest2},
    {"-> adv", ctl::kToAdvanced},
    {"adv", ctl::kToAdvanced},
};

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(int inFd, int outFd)
    : console_(inFd, outFd), scheduler_(clock_), boxes_(kAppName, *this) {
  console_.Attach(clock_, [this] { Service(); });
}

ConsoleFrontEnd::~ConsoleFrontEnd() {
  console_.Detach();
}

// The window of one run: its controls in memory, printed as they change,
// and the loop that waits for the terminal.
class ConsoleFrontEnd::WindowRun : public WizardRunner::Window {
 public:
  explicit WindowRun(ConsoleFrontEnd& front) : front_(front), surface_(WizardTemplate(), front) {}

  DialogSurface& Surface() override { return surface_; }

  int Run(UpgradeDialog& dialog) override {
    struct Bind {
      ConsoleFrontEnd& f;
      Bind(ConsoleFrontEnd& front, UpgradeDialog& d, ConsoleSurface& s) : f(front) {
        f.dialog_ = &d;
        f.surface_ = &s;
      }
      ~Bind() {
        f.dialog_ = nullptr;
        f.surface_ = nullptr;
      }
    } bind(front_, dialog, surface_);

    Console& console = front_.console_;
    console.Line(std::string(kAppName) +
                 (front_.Interactive() ? " (type help for the commands)" : ""));
    if (dialog.GodMode()) console.Line("God mode: the advanced panel. help lists its commands.");
    dialog.OnInitDialog();
    while (!dialog.IsEnded()) {
      front_.Service();
      if (dialog.IsEnded()) break;
      front_.clock_.Wait(1000);
    }
    return dialog.Result();
  }

 private:
  ConsoleFrontEnd& front_;
  ConsoleSurface surface_;
};

std::unique_ptr<WizardRunner::Window> ConsoleFrontEnd::OpenWindow() {
  return std::make_unique<WindowRun>(*this);
}

bool ConsoleFrontEnd::Idle() const {
  // The outermost loop's wait (depth 1), or the loop itself (0): nothing
  // runs and no posted call (the wizard's start) is due.
  return clock_.Depth() <= 1 && !scheduler_.HasPosted();
}

void ConsoleFrontEnd::Service() {
  // A question takes its own answers.
  if (!dialog_ || questions_ > 0) return;
  while (!dialog_->IsEnded()) {
    if (console_.TakeInterrupt()) {
      CloseBox();
      continue;
    }
    const bool idle = Idle();
    if (!console_.HasLine()) {
      if (console_.AtEnd() && idle) {
        console_.Line("End of input: the program ends.");
        quitting_ = true;
        dialog_->EndDialog(static_cast<int>(MbResult::Cancel));
      } else if (idle && !console_.AtEnd()) {
        ShowKeys();
      }
      return;
    }
    // A script's next line waits until the wizard waits for one, so it
    // never lands on a button that the running stage has disabled, and an
    // "exit" written for the end never cancels the stage before it. On a
    // terminal a key acts when it is typed, as a click does in the window.
    if (!Interactive() && !idle) return;
    Execute(console_.TakeLine());
  }
}

void ConsoleFrontEnd::ShowSelectionHint() {
  // The window shows its model and port boxes under the not-found page; a
  // terminal user must learn the words that fill them, without help.
  const bool selecting = !dialog_->GodMode() && surface_->IsShown(ctl::kModelCombo) &&
                         surface_->IsShown(ctl::kPortCombo);
  if (!selecting) {
    selectionHinted_ = false;
    return;
  }
  if (selectionHinted_) return;
  selectionHinted_ = true;
  const std::vector<std::string> models = surface_->Items(ctl::kModelCombo);
  const std::vector<std::string> ports = surface_->Items(ctl::kPortCombo);
  const std::string model = models.empty() ? "K450S" : models.back();
  const std::string port = ports.empty() ? "/dev/ttyUSB0" : PortDevice(ports.front());
  console_.Line("");
  console_.Wrapped("Choose the unit's model with \"model NAME\" (for example \"model " + model +
                   "\") and its serial port with \"port NAME\" (for example \"port " + port +
                   "\"), then " + (Interactive() ? "press Enter" : "send next") + ".");
}

void ConsoleFrontEnd::ShowKeys() {
  if (quitting_) return;
  const bool next = surface_->IsShown(ctl::kNext) && surface_->IsEnabled(ctl::kNext);
  const bool cancel = surface_->IsShown(ctl::kCancel) && surface_->IsEnabled(ctl::kCancel);
  std::string keys;
  if (Interactive()) {
    if (next) keys += "Enter: " + Quoted(surface_->Text(ctl::kNext)) + "   ";
    if (cancel) keys += "x: " + Quoted(surface_->Text(ctl::kCancel)) + "   ";
    keys += "help: the commands";
  } else {
    keys = "Waiting for a command:";
    if (next) keys += " next (" + Quoted(surface_->Text(ctl::kNext)) + ")";
    if (cancel)
      keys +=
          std::string(next ? "," : "") + " cancel (" + Quoted(surface_->Text(ctl::kCancel)) + ")";
  }
  if (keys == keys_ && keysAt_ == console_.Written()) return;
  console_.Line(keys);
  keys_ = keys;
  keysAt_ = console_.Written();
}

void ConsoleFrontEnd::ShowHelp() {
  console_.Line("Commands (one per line):");
  console_.Line(Interactive() ? "  Enter, next        press \"Next >\""
                              : "  next               press \"Next >\"");
  console_.Line("  x, exit, cancel    press \"Exit\" / \"Cancel\" (Ctrl-C: the close box)");
  console_.Line("  help               this list");
  console_.Line("At a question: yes, no, ok (Enter: the default button), or a choice number.");
  console_.Line("Advanced panel (god mode) and the unit/port selection:");
  console_.Line("  model NAME         choose the model in the model box");
  console_.Line("  port NAME          the serial port, e.g. /dev/ttyUSB0");
  console_.Line("  avr-file PATH      the AVR HEX file;  vfd-file PATH: the VFD HEX file");
  console_.Line("  browse avr|vfd     press \"...\" beside a file box");
  console_.Line("  send-upg on|off, use-library on|off, upgcmd-only on|off,");
  console_.Line("  soft-reset on|off, set-bsb-zero on|off      the option boxes");
  console_.Line("  program avr, program vfd, test, test2, adv  press those buttons");
}

void ConsoleFrontEnd::Press(int id) {
  if (!surface_->IsShown(id) || !surface_->IsEnabled(id)) {
    console_.Line(Quoted(surface_->Text(id)) + " is not available now.");
    return;
  }
  dialog_->OnCommand(id);
}

void ConsoleFrontEnd::CloseBox() {
  // The window ignores its close box while Exit/Cancel is disabled (the
  // unit search); so does the terminal, and says so.
  if (!surface_->IsEnabled(ctl::kCancel)) {
    console_.Line("Ctrl-C: the unit search cannot be cancelled; it ends by itself.");
    return;
  }
  dialog_->OnCommand(ctl::kCancel);
}

void ConsoleFrontEnd::Quit() {
  if (quitting_) return;
  quitting_ = true;
  console_.Line("Ctrl-C again: the program ends.");
  if (dialog_) {
    dialog_->StopOperations();
    dialog_->EndDialog(static_cast<int>(MbResult::Cancel));
  }
}

void ConsoleFrontEnd::Execute(const std::string& input) {
  const std::string line = Trim(input);
  const size_t space = line.find(' ');
  const std::string word = Lower(line.substr(0, space));
  const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space + 1));

  if (word.empty()) {
    if (Interactive()) Press(ctl::kNext);
    return;
  }
  if (word == "next" || word == "n") {
    Press(ctl::kNext);
  } else if (IsCancelWord(word)) {
    // Escape and the close box come as the Exit/Cancel button.
    if (!surface_->IsEnabled(ctl::kCancel)) {
      console_.Line(Quoted(surface_->Text(ctl::kCancel)) + " is not available now.");
    } else {
      dialog_->OnCommand(ctl::kCancel);
    }
  } else if (word == "help" || word == "?") {
    ShowHelp();
  } else if (word == "yes" || word == "no" || word == "ok" || word == "y" ||
             std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit(c) != 0; })) {
    console_.Line("No question is open now: " + Quoted(line) + " is not taken.");
  } else if (!GodModeCommand(word, rest)) {
    console_.Line("Unknown command " + Quoted(line) + "; help lists the commands.");
  }
}

bool ConsoleFrontEnd::GodModeCommand(const std::string& word, const std::string& rest) {
  const std::string phrase = rest.empty() ? word : word + " " + Lower(rest);
  for (const ButtonWords& b : kButtons) {
    if (phrase == b.words) {
      Press(b.id);
      return true;
    }
  }
  auto shownOrSay = [this](int id, const std::string& what) {
    if (surface_->IsShown(id)) return true;
    console_.Line("The " + what + " is not on the screen now.");
    return false;
  };
  if (word == "model") {
    if (!shownOrSay(ctl::kModelCombo, "model box")) return true;
    const std::vector<std::string> items = surface_->Items(ctl::kModelCombo);
    for (size_t i = 0; i < items.size(); ++i) {
      if (Lower(items[i]) == Lower(rest)) {
        surface_->SelectItem(ctl::kModelCombo, static_cast<int>(i));
        console_.Line("Model: " + items[i]);
        return true;
      }
    }
    std::string known;
    for (const auto& item : items) known += " " + item;
    console_.Line("No model " + Quoted(rest) + " in the list; it holds:" + known);
    return true;
  }
  if (word == "port") {
    if (!shownOrSay(ctl::kPortCombo, "port box")) return true;
    if (rest.empty()) {
      console_.Line("port takes the serial device, e.g. port /dev/ttyUSB0");
      return true;
    }
    surface_->SetText(ctl::kPortCombo, rest);
    console_.Line("Port: " + rest);
    return true;
  }
  if (word == "avr-file" || word == "vfd-file") {
    const int id = word == "avr-file" ? ctl::kAvrFile : ctl::kVfdFile;
    if (!shownOrSay(id, word == "avr-file" ? "AVR file box" : "VFD file box")) return true;
    surface_->SetText(id, rest);
    console_.Line((word == "avr-file" ? "AVR file: " : "VFD file: ") + rest);
    return true;
  }
  for (const OptionWord& o : kOptions) {
    if (word != o.word) continue;
    const std::string value = Lower(rest);
    if (value != "on" && value != "off") {
      console_.Line(std::string(o.word) + " takes on or off.");
      return true;
    }
    if (!shownOrSay(o.id, Quoted(surface_->Text(o.id)) + " box")) return true;
    surface_->SetChecked(o.id, value == "on");
    console_.Line(surface_->Text(o.id) + ": " + value);
    return true;
  }
  return false;
}

void ConsoleFrontEnd::Changed(int id) {
  if (!surface_) return;
  if (id == ctl::kInstructions) {
    const std::string text = surface_->Text(ctl::kInstructions);
    if (!surface_->IsShown(ctl::kInstructions) || text == instruction_) return;
    if (!instruction_.empty() && text.size() > instruction_.size() &&
        text.compare(0, instruction_.size(), instruction_) == 0) {
      // Appended to what is on the screen already: only the new part.
      console_.Wrapped(text.substr(instruction_.size()));
    } else if (!text.empty()) {
      console_.Line("");
      console_.Wrapped(text);
    }
    instruction_ = text;
  } else if (id == ctl::kStatusPane) {
    if (!surface_->IsShown(ctl::kStatusPane)) return;
    const std::string text = surface_->Text(ctl::kStatusPane);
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
    const bool shown = surface_->IsShown(ctl::kBlinkingPrompt);
    if (shown && !promptShown_) console_.Highlight(UpgradeDialog::kPowerPrompt);
    promptShown_ = shown;
  } else if (id == ctl::kProgramLabel) {
    chipStep_ = -1;
    ShowProgress();
  } else if (id == ctl::kOverallProgress || id == ctl::kProgramProgress) {
    ShowProgress();
  }
}

void ConsoleFrontEnd::ShowProgress() {
  const int overall = surface_->Progress(ctl::kOverallProgress);
  const bool chip = surface_->IsShown(ctl::kProgramProgress);
  const int chipPercent = surface_->Progress(ctl::kProgramProgress);
  const std::string label = surface_->Text(ctl::kProgramLabel);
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

ConsoleFrontEnd::Reply ConsoleFrontEnd::Answer(const std::string& prompt, std::string& line) {
  ++questions_;
  console_.Line(prompt);
  Reply reply;
  for (;;) {
    if (console_.TakeInterrupt()) {
      reply = Reply::Interrupt;
      break;
    }
    if (console_.HasLine()) {
      line = Lower(Trim(console_.TakeLine()));
      reply = Reply::Line;
      break;
    }
    if (console_.AtEnd() || quitting_) {
      reply = Reply::End;
      break;
    }
    clock_.Wait(1000);
  }
  --questions_;
  return reply;
}

MbResult ConsoleFrontEnd::AskBox(const MessageBoxRequest& request) {
  const bool yesNo = request.buttons == MbButtons::YesNo;
  // Nobody to answer (the input has ended, or Ctrl-C at a question): the
  // safest button, which never interrupts programming.
  const MbResult safest = yesNo ? MbResult::No : MbResult::Ok;
  if (quitting_) return safest;
  console_.Line("");
  console_.Wrapped("[" + request.caption + "] " + request.text);
  std::string prompt;
  if (yesNo) {
    prompt = request.defaultButton == MbResult::No ? "yes or no? (Enter: No)"
                                                   : "yes or no? (Enter: Yes)";
  } else {
    prompt = "ok? (Enter: OK)";
  }
  for (;;) {
    std::string line;
    const Reply reply = Answer(prompt, line);
    if (reply == Reply::End) return safest;
    if (reply == Reply::Interrupt) {
      Quit();
      return safest;
    }
    if (yesNo) {
      if (line.empty()) return request.defaultButton == MbResult::No ? MbResult::No : MbResult::Yes;
      if (line == "y" || line == "yes") return MbResult::Yes;
      if (line == "n" || line == "no") return MbResult::No;
      console_.Line("Answer yes or no.");
    } else {
      if (line.empty() || line == "ok" || line == "o" || line == "y" || line == "yes") {
        return MbResult::Ok;
      }
      console_.Line("Press Enter or type ok.");
    }
  }
}

RecoveryAnswer ConsoleFrontEnd::AskRecovery(bool recoveryMode1) {
  ConsoleSurface window(RecoveryTemplate(), *this);
  RecoveryChoiceDialog question(window);
  question.mode1 = recoveryMode1 ? 1 : 0;
  question.OnInitDialog();
  RecoveryAnswer answer;
  if (quitting_) return answer;  // Cancel
  for (bool show = true;;) {
    if (show) {
      console_.Line("");
      console_.Wrapped("[" + std::string(RecoveryTemplate().caption) + "] " +
                       window.Text(ctl::kRecoveryText));
      console_.Wrapped("  1) " + window.Text(ctl::kRecoveryChoice1), "     ");
      console_.Wrapped("  2) " + window.Text(ctl::kRecoveryChoice2), "     ");
      show = false;
    }
    std::string line;
    const Reply reply = Answer("Choose 1 or 2 (or cancel):", line);
    // Nobody to answer: the question is left with Cancel; nothing runs
    // yet, so that interrupts no programming.
    if (reply == Reply::End) return answer;
    if (reply == Reply::Interrupt) {
      Quit();
      return answer;
    }
    if (line == "1" || line == "2") {
      window.SetChecked(ctl::kRecoveryChoice1, line == "1");
      window.SetChecked(ctl::kRecoveryChoice2, line == "2");
      if (question.OnOk()) {
        answer.result = MbResult::Ok;
        answer.choice = question.choice;
        return answer;
      }
    } else if (IsCancelWord(line)) {
      if (question.OnCancel()) {
        answer.choice = question.choice;
        return answer;
      }
      show = true;
    } else {
      console_.Line("Type 1 or 2, or cancel.");
    }
  }
}

std::optional<std::string> ConsoleFrontEnd::AskFile(const std::string& initialName,
                                                    const std::string& filter) {
  if (quitting_) return std::nullopt;
  const std::string kinds = filter.substr(0, filter.find('|'));
  console_.Line("");
  console_.Line("[Open] " + kinds + (initialName.empty() ? "" : " (now: " + initialName + ")"));
  ++questions_;
  console_.Line("Path of the file (an empty line cancels):");
  std::optional<std::string> path;
  for (;;) {
    if (console_.TakeInterrupt()) {
      --questions_;
      Quit();
      return std::nullopt;
    }
    if (console_.HasLine()) {
      const std::string line = Trim(console_.TakeLine());
      if (!line.empty()) path = line;
      break;
    }
    if (console_.AtEnd() || quitting_) break;
    clock_.Wait(1000);
  }
  --questions_;
  return path;
}

}  // namespace qen::console
