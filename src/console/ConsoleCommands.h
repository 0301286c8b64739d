// The terminal's commands: a line typed or sent becomes the press of a
// button, a word for a god-mode box, or a line that says why it was not
// taken; and the line of keys that says what can be pressed now.
#pragma once

#include <string>

#include "console/ConsoleRun.h"

namespace qen::console {

class ConsoleCommands {
 public:
  explicit ConsoleCommands(ConsoleRun& run) : run_(run), console_(run.console) {}

  // One line of input, when the wizard waits for one.
  void Execute(const std::string& line);
  // Ctrl-C: the close box.
  void CloseBox();
  // The keys that act now, once each time they change or other lines
  // have pushed them up.
  void ShowKeys();

 private:
  bool GodModeCommand(const std::string& word, const std::string& rest);
  void Press(int id);
  void ShowHelp();
  ConsoleSurface& Window() const { return *run_.surface; }

  ConsoleRun& run_;
  Console& console_;
  std::string keys_;  // the key line as last printed
  long keysAt_ = -1;  // console lines written when it was
};

}  // namespace qen::console
