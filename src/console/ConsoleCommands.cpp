/*
 * Turns each line of input into an action on the wizard's window. Execute splits off the first
 * word and lower-cases it. It tries the fixed words first (Enter or next, the cancel words, help,
 * stray answers), then hands the line to GodModeCommand, which matches button phrases, the model,
 * port and file boxes, restore and the option boxes. Every press checks the control's shown and
 * enabled state, so a command never reaches a control the window would not let a user click; a
 * refusal is a printed line, not an error. ShowKeys reprints the key line only when it has changed
 * or other lines have pushed it up.
 */
#include "console/ConsoleCommands.h"

#include <algorithm>
#include <cctype>

#include "wizard/ControlIds.h"
#include "wizard/UpgradeDialog.h"

namespace qen::console {
namespace {

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// The god-mode check boxes by the words that set them.
struct OptionWord {
  const char* word;
  int id;
};
// Each word is compared with the whole first word of a command after Lower, so these must stay
// lower case.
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
// Matched against the whole phrase: the word plus the lower-cased, trimmed rest, joined by one
// space. So "Program   AVR" matches "program avr", and "test" never matches "test2".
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

void ConsoleCommands::ShowKeys() {
  if (run_.quitting) return;
  // A button is offered only when it is both shown and enabled, the same test Press applies before
  // pressing it.
  const bool next = Window().IsShown(ctl::kNext) && Window().IsEnabled(ctl::kNext);
  const bool cancel = Window().IsShown(ctl::kCancel) && Window().IsEnabled(ctl::kCancel);
  std::string keys;
  if (run_.Interactive()) {
    if (next) keys += "Enter: " + Quoted(Window().Text(ctl::kNext)) + "   ";
    if (cancel) keys += "x: " + Quoted(Window().Text(ctl::kCancel)) + "   ";
    keys += "help: the commands";
  } else {
    keys = "Waiting for a command:";
    if (next) keys += " next (" + Quoted(Window().Text(ctl::kNext)) + ")";
    if (cancel)
      keys +=
          std::string(next ? "," : "") + " cancel (" + Quoted(Window().Text(ctl::kCancel)) + ")";
  }
  // keysAt_ starts at -1, so the first call always prints. It is set after Line, so it counts the
  // key line itself. If Written() was 5 then and one status line makes it 6, the same keys print
  // again below it. Progress redraws do not count, so they never trigger a reprint.
  if (keys == keys_ && keysAt_ == console_.Written()) return;
  console_.Line(keys);
  keys_ = keys;
  keysAt_ = console_.Written();
}

void ConsoleCommands::ShowHelp() {
  console_.Line("Commands (one per line):");
  console_.Line(run_.Interactive() ? "  Enter, next        press \"Next >\""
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
  console_.Line("  restore [FILE]     put a chip's backup back (without FILE: choose one)");
}

void ConsoleCommands::Press(int id) {
  // The refusal names the control by its own current label.
  if (!Window().IsShown(id) || !Window().IsEnabled(id)) {
    console_.Line(Quoted(Window().Text(id)) + " is not available now.");
    return;
  }
  run_.dialog->OnCommand(id);
}

void ConsoleCommands::CloseBox() {
  // The window ignores its close box while Exit/Cancel is disabled (the
  // unit search); so does the terminal, and says so.
  if (!Window().IsEnabled(ctl::kCancel)) {
    console_.Line("Ctrl-C: the unit search cannot be cancelled; it ends by itself.");
    return;
  }
  run_.dialog->OnCommand(ctl::kCancel);
}

void ConsoleCommands::Execute(const std::string& input) {
  const std::string line = Trim(input);
  const size_t space = line.find(' ');
  // Only the first word is lower-cased; rest keeps its case for paths and port names. For example,
  // "Model K450S" gives word "model" and rest "K450S".
  const std::string word = Lower(line.substr(0, space));
  const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space + 1));

  // A blank line is Enter on a terminal. From a script it does nothing.
  if (word.empty()) {
    if (run_.Interactive()) Press(ctl::kNext);
    return;
  }
  if (word == "next" || word == "n") {
    Press(ctl::kNext);
  } else if (IsCancelWord(word)) {
    // Escape and the close box come as the Exit/Cancel button.
    if (!Window().IsEnabled(ctl::kCancel)) {
      console_.Line(Quoted(Window().Text(ctl::kCancel)) + " is not available now.");
    } else {
      run_.dialog->OnCommand(ctl::kCancel);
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

bool ConsoleCommands::GodModeCommand(const std::string& word, const std::string& rest) {
  const std::string phrase = rest.empty() ? word : word + " " + Lower(rest);
  for (const ButtonWords& b : kButtons) {
    if (phrase == b.words) {
      Press(b.id);
      return true;
    }
  }
  // On false, the callers below still return true: the command was understood, and the line
  // printed here says why it was not carried out.
  auto shownOrSay = [this](int id, const std::string& what) {
    if (Window().IsShown(id)) return true;
    console_.Line("The " + what + " is not on the screen now.");
    return false;
  };
  if (word == "model") {
    if (!shownOrSay(ctl::kModelCombo, "model box")) return true;
    const std::vector<std::string> items = Window().Items(ctl::kModelCombo);
    for (size_t i = 0; i < items.size(); ++i) {
      // The comparison ignores case on both sides, and the first matching item is selected by its
      // index.
      if (Lower(items[i]) == Lower(rest)) {
        Window().SelectItem(ctl::kModelCombo, static_cast<int>(i));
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
    // The port text is set as typed; it is not checked against the box's list.
    Window().SetText(ctl::kPortCombo, rest);
    console_.Line("Port: " + rest);
    return true;
  }
  if (word == "restore") {
    // God mode's Restore: without a file, the open-file question asks for
    // one of the chosen model's backups.
    if (!Window().IsShown(ctl::kRestore) || !Window().IsEnabled(ctl::kRestore)) {
      console_.Line("Restore is not available now: it is a god-mode action.");
    } else if (rest.empty()) {
      run_.dialog->Advanced().OnRestore();
    } else {
      run_.dialog->Advanced().Restore(rest);
    }
    return true;
  }
  if (word == "avr-file" || word == "vfd-file") {
    const int id = word == "avr-file" ? ctl::kAvrFile : ctl::kVfdFile;
    if (!shownOrSay(id, word == "avr-file" ? "AVR file box" : "VFD file box")) return true;
    // An empty rest sets the box to empty text.
    Window().SetText(id, rest);
    console_.Line((word == "avr-file" ? "AVR file: " : "VFD file: ") + rest);
    return true;
  }
  for (const OptionWord& o : kOptions) {
    if (word != o.word) continue;
    const std::string value = Lower(rest);
    // The value is checked before visibility, so a bad value is reported even when the box is
    // hidden.
    if (value != "on" && value != "off") {
      console_.Line(std::string(o.word) + " takes on or off.");
      return true;
    }
    if (!shownOrSay(o.id, Quoted(Window().Text(o.id)) + " box")) return true;
    Window().SetChecked(o.id, value == "on");
    console_.Line(Window().Text(o.id) + ": " + value);
    return true;
  }
  return false;
}

}  // namespace qen::console
